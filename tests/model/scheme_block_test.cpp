/*
 * Checks the blocks of the device scheme and the set that owns them: their defaults, captions and
 * movement, and how they are bound to branches, read, inserted into a tree and linked. A block and
 * its element refer to each other, and much of the code here verifies that neither side keeps a
 * pointer when the other goes away, in whatever order they are destroyed. Channels and converters
 * contain further blocks that are bound separately but follow their parent. Message boxes go to a
 * scripted prompt that records them and gives queued answers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/parameter.h"
#include "model/scheme_blocks.h"
#include "model/support/scheme_test_branch.h"
#include "model/support/scripted_exchange.h"
#include "platform/bridge.h"

namespace model {
namespace {

using testing::ExpandingTreeSink;
using testing::RecordingReadLauncher;
using testing::RecordingTreeSink;
using testing::SchemeTestBranch;

// The set is a member and outlives the branches declared in a test body, so these tests also
// depend on a dying branch releasing its block.
class SchemeBlockTest : public ::testing::Test {
protected:
  void SetUp() override {
    prompt = std::make_shared<platform::ScriptedPrompt>();
    // The prompt is global. The fixture keeps its own reference to look at the recorded boxes and
    // removes the global one in TearDown.
    platform::SetPrompt(prompt);
  }
  void TearDown() override { platform::SetPrompt(nullptr); }

  std::shared_ptr<platform::ScriptedPrompt> prompt;
  SchemeBlockSet set;
};

// --- defaults ----------------------------------------------------------------------------------------

TEST_F(SchemeBlockTest, EveryKindStartsWithItsDefaults) {
  // The insets shared by most kinds; inputs and set points are the exceptions in the table.
  const CaptionInsets base{1, -6, -1, 1};
  struct Row {
    const char* kind;
    SchemeBlock* block;
    CaptionInsets insets;
    int height;
    int width;
    bool movable;
    const SchemeBlock* parent;
  };
  SchemeBlock plain;
  ChannelBlock& channel = set.Channels()[0];
  ConverterBlock& converter = set.Converters()[1];
  // Most kinds have the same defaults. Set points are 120 high and 320 wide, program tables cannot
  // be moved, and the parts of a channel or converter name their owner as parent.
  const Row rows[] = {
      {"plain", &plain, base, 100, 500, true, nullptr},
      {"input", &set.Inputs()[0], {1, -6, -100, -100}, 100, 500, true, nullptr},
      {"channel", &channel, base, 100, 500, true, nullptr},
      {"computer", &channel.Computer(), base, 100, 500, true, &channel},
      {"regulator", &channel.Regulator(), base, 100, 500, true, &channel},
      {"inspector", &channel.Inspector(), base, 100, 500, true, &channel},
      {"recorder", &channel.Recorder(), base, 100, 500, true, &channel},
      {"alarm", &set.Alarms()[0], base, 100, 500, true, nullptr},
      {"switch", &set.Switches()[0], base, 100, 500, true, nullptr},
      {"converter", &converter, base, 100, 500, true, nullptr},
      {"set point", &converter.SetPoint(), {1, -30, -1, 1}, 120, 320, true, &converter},
      {"zone", &set.Zones()[0], base, 100, 500, true, nullptr},
      {"output element", &set.OutputElements()[0], base, 100, 500, true, nullptr},
      {"key", &set.Keys()[0], base, 100, 500, true, nullptr},
      {"program table", &set.ProgramTables()[0], base, 100, 500, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    EXPECT_EQ(row.block->Insets(), row.insets);
    EXPECT_EQ(row.block->X(), 0);
    EXPECT_EQ(row.block->Y(), 0);
    EXPECT_EQ(row.block->Height(), row.height);
    EXPECT_EQ(row.block->Width(), row.width);
    EXPECT_TRUE(row.block->IsVisible());
    EXPECT_EQ(row.block->IsMovable(), row.movable);
    EXPECT_EQ(row.block->Parent(), row.parent);
    EXPECT_EQ(row.block->Element(), nullptr);
  }
  EXPECT_EQ(set.Zones()[1].Polarity(), ActuatorZoneBlock::kPolarityUndefined);
  // The device is handed to a key when it is bound, so a free key has none.
  EXPECT_EQ(set.Keys()[7].GetDevice(), nullptr);
}

TEST_F(SchemeBlockTest, TheSetHoldsTheDeviceArraysInTheirOrder) {
  const std::vector<SchemeBlock*> blocks = set.DeviceBlocks();
  // 38 blocks. The four parts of each channel and the set points of the converters are not listed;
  // they are reached through their owners.
  ASSERT_EQ(blocks.size(), 10u + 8 + 2 + 2 + 2 + 2 + 2 + 2 + 8);
  struct Range {
    std::size_t first;
    SchemeBlock* block;
  };
  // First and last positions of the long arrays and the first of each pair, which is enough to fix
  // the order: channels, for example, fill positions 10 to 17.
  const Range ranges[] = {
      {0, &set.Inputs()[0]},      {9, &set.Inputs()[9]},          {10, &set.Channels()[0]},
      {17, &set.Channels()[7]},   {18, &set.Switches()[0]},       {20, &set.Converters()[0]},
      {22, &set.Zones()[0]},      {24, &set.OutputElements()[0]}, {26, &set.Alarms()[0]},
      {28, &set.ProgramTables()[0]}, {30, &set.Keys()[0]},        {37, &set.Keys()[7]},
  };
  for (const Range& range : ranges) EXPECT_EQ(blocks[range.first], range.block) << range.first;
}

// --- captions ----------------------------------------------------------------------------------------

TEST_F(SchemeBlockTest, CaptionsByKind) {
  SchemeTestBranch labelled("Вход 3", 3, "Датчик T1");
  SchemeTestBranch unlabelled("Вход 4", 4);
  // An element that is no branch has neither label nor number, so captions have to fall back to
  // its display name.
  VisibleElement notABranch("Элемент");
  SchemeTestBranch zone("Зона исполнительного механизма 2", 2, "Метка");
  ChannelBlock& channel = set.Channels()[0];

  struct Row {
    const char* what;
    SchemeBlock* block;
    VisibleElement* element;
    std::string caption;
  };
  // A label takes precedence over the display name. The channel and its four parts do not look at
  // their element at all: they show fixed texts, which is empty for the channel itself. A zone
  // ignores even its label and builds the caption from the branch's number.
  const Row rows[] = {
      {"no element", &set.Inputs()[0], nullptr, ""},
      {"label wins", &set.Inputs()[1], &labelled, "Датчик T1"},
      {"no label: display name", &set.Inputs()[2], &unlabelled, "Вход 4"},
      {"not a branch: display name", &set.Switches()[0], &notABranch, "Элемент"},
      {"channel: its own text", &channel, &labelled, ""},
      {"computer", &channel.Computer(), nullptr, "Вычислитель"},
      {"regulator", &channel.Regulator(), &unlabelled, "Регулятор"},
      {"inspector", &channel.Inspector(), nullptr, "Инспектор"},
      {"recorder", &channel.Recorder(), nullptr, "Регистратор"},
      {"zone numbered 2", &set.Zones()[0], &zone, "Зона   ИМ  №2"},
      {"zone without element", &set.Zones()[1], nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.block->SetElement(row.element);
    EXPECT_EQ(row.block->GetCaption(), row.caption);
    // Some branches serve two rows. Unbinding here keeps the second block from meeting an element
    // that is still bound to the first.
    row.block->SetElement(nullptr);
  }
  // A zone whose element is no branch has no number to show.
  set.Zones()[1].SetElement(&notABranch);
  EXPECT_EQ(set.Zones()[1].GetCaption(), "Элемент");
  set.Zones()[1].SetElement(nullptr);
}

TEST_F(SchemeBlockTest, TheElementAsksItsBlockForTheCaption) {
  SchemeTestBranch zone("Зона", 12);
  set.Zones()[0].SetElement(&zone);
  // The question goes from the element to its block and back to the element's number, 12, so both
  // directions of the binding are needed.
  EXPECT_EQ(zone.BlockCaptionOrName(), "Зона   ИМ  №12");
}

// --- geometry ----------------------------------------------------------------------------------------

TEST_F(SchemeBlockTest, RectangleGrowsDownFromTheUpperLeftCorner) {
  SchemeBlock block;
  block.SetPosition(170, -160);
  // Width comes first, then height. The y axis points up, so the lower edge is y minus height:
  // -160 - 30 = -190, and the right edge is 170 + 44 = 214.
  block.SetSize(44, 30);
  EXPECT_EQ(block.GetRect(), (ElementRect{170, -160, 214, -190}));
}

TEST_F(SchemeBlockTest, MovesKeepTheirColumn) {
  // Start position, requested offset, expected position and the offset that MoveBy reports as
  // really applied.
  struct Row {
    const char* what;
    SchemeBlock* block;
    int x, y, dx, dy;
    int wantX, wantY;
    SchemeOffset applied;
  };
  SchemeBlock plain;
  // A move is cut at the limits of the block's column, and the result is the part that was
  // applied. The first input wants to go from 200 to 700, is stopped at 250 and reports 50. No
  // block here gets above y = -100, and a plain block, which has no column, is held by that limit
  // as well. The program table cannot be moved and reports a zero offset.
  const Row rows[] = {
      {"input beyond its column", &set.Inputs()[0], 200, -150, 500, 50, 250, -100, {50, 50}},
      {"input left of the scheme", &set.Inputs()[1], 200, -300, -100, 0, 150, -300, {-50, 0}},
      {"plain: no column", &plain, 200, -150, 500, -20, 700, -170, {500, -20}},
      {"plain above the top", &plain, 400, -150, 0, 200, 400, -100, {0, 50}},
      {"alarm low", &set.Alarms()[0], 1280, -180, -100, 0, 1250, -180, {-30, 0}},
      {"alarm high", &set.Alarms()[1], 1280, -180, 100, -10, 1310, -190, {30, -10}},
      {"switch low", &set.Switches()[0], 1500, -180, -100, 0, 1460, -180, {-40, 0}},
      {"switch high", &set.Switches()[1], 1500, -180, 100, 0, 1520, -180, {20, 0}},
      {"converter low", &set.Converters()[0], 1780, -500, -100, 0, 1760, -500, {-20, 0}},
      {"converter high", &set.Converters()[1], 1780, -500, 100, 0, 1800, -500, {20, 0}},
      {"zone low", &set.Zones()[0], 2140, -250, -100, 0, 2130, -250, {-10, 0}},
      {"zone high", &set.Zones()[1], 2140, -250, 100, 0, 2185, -250, {45, 0}},
      {"output low", &set.OutputElements()[0], 2630, -250, -100, 0, 2620, -250, {-10, 0}},
      {"output high", &set.OutputElements()[1], 2630, -250, 100, 0, 2680, -250, {50, 0}},
      {"key low", &set.Keys()[0], 2410, -250, -100, 0, 2355, -250, {-55, 0}},
      {"key high", &set.Keys()[1], 2410, -250, 100, 0, 2460, -250, {50, 0}},
      {"key inside", &set.Keys()[2], 2410, -250, 20, -30, 2430, -280, {20, -30}},
      {"channel low", &set.Channels()[0], 365, -200, -200, 0, 300, -200, {-65, 0}},
      {"channel high", &set.Channels()[1], 365, -200, 200, 0, 400, -200, {35, 0}},
      {"program table stays", &set.ProgramTables()[0], 700, -180, 50, -50, 700, -180, {0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.block->SetPosition(row.x, row.y);
    EXPECT_EQ(row.block->MoveBy(row.dx, row.dy), row.applied);
    EXPECT_EQ(row.block->X(), row.wantX);
    EXPECT_EQ(row.block->Y(), row.wantY);
  }
}

TEST_F(SchemeBlockTest, BaseBlocksOfTheTreeReaderDoNotMove) {
  SchemeTestBranch branch("Сетевой фильтр");
  SchemeBlock* base = set.AddBaseBlock(branch, 600, -400, 80, 60);
  EXPECT_FALSE(base->IsMovable());
  // The offset is zero because the block is not movable, and the rectangle below still has its
  // original corner.
  EXPECT_EQ(base->MoveBy(100, 100), (SchemeOffset{0, 0}));
  EXPECT_EQ(base->GetRect(), (ElementRect{600, -400, 680, -460}));
}

TEST_F(SchemeBlockTest, AChannelMovesItsSubBlocksByItsCorrectedOffsets) {
  ChannelBlock& channel = set.Channels()[0];
  channel.SetPosition(365, -200);
  // In the order of SubBlocks: computer, regulator, inspector, recorder.
  const int startX[] = {380, 820, 380, 160};
  int i = 0;
  for (SchemeBlock* part : channel.SubBlocks()) part->SetPosition(startX[i++], -250);

  // The channel stops at 400, so 35 of the requested 100 remain. The parts get this corrected
  // offset and not the requested one, otherwise they would drift away from their channel: the
  // computer goes from 380 to 415.
  EXPECT_EQ(channel.MoveBy(100, 30), (SchemeOffset{35, 30}));
  EXPECT_EQ(channel.X(), 400);
  const int wantX[] = {415, 855, 415, 195};
  i = 0;
  for (SchemeBlock* part : channel.SubBlocks()) {
    EXPECT_EQ(part->X(), wantX[i]) << i;
    EXPECT_EQ(part->Y(), -220) << i;
    ++i;
  }

  // Each sub-block follows with the base rule: the recorder stops at the left edge of the scheme.
  EXPECT_EQ(channel.MoveBy(-100, 0), (SchemeOffset{-100, 0}));
  // From 195 the offset of -100 would lead to 95, left of the limit at 150. The computer has room
  // and moves the full way, from 415 to 315.
  EXPECT_EQ(channel.Recorder().X(), 150);
  EXPECT_EQ(channel.Computer().X(), 315);
}

TEST_F(SchemeBlockTest, AConverterPlacesItsBoundSetPointAboveItself) {
  ConverterBlock& converter = set.Converters()[0];
  converter.SetPosition(1780, -500);
  converter.SetPoint().SetPosition(5, 5);
  // Moves the converter to y = -520; the set point has no element yet and is left alone.
  converter.MoveBy(0, -20);
  EXPECT_EQ(converter.SetPoint().X(), 5) << "a set point without an element stays put";

  SchemeTestBranch point("Уставка");
  converter.SetPoint().SetElement(&point);
  // The requested 1820 is cut to 1800, the right end of the converter's column, and y becomes
  // -540.
  converter.MoveBy(40, -20);
  EXPECT_EQ(converter.X(), 1800);
  EXPECT_EQ(converter.SetPoint().X(), 1800);
  // The set point is placed anew and not shifted by the offset, so its old position does not
  // matter. Its top is at the converter's top plus its own height of 120 and a gap of 50: -370.
  EXPECT_EQ(converter.SetPoint().Y(), -540 + 120 + 50);
}

// --- binding -----------------------------------------------------------------------------------------

TEST_F(SchemeBlockTest, BindingTakesTheFirstFreeBlockOfTheKind) {
  struct Row {
    int code;
    std::function<SchemeBlock*(std::size_t)> block;  // the n-th block of the kind in binding order
    std::size_t count;
  };
  // A lambda cannot capture a member by name, so the rows capture this local reference to the set.
  auto& s = set;
  // Each kind has its own supply of blocks. The parts of a channel and the set point of a
  // converter are bound by their own codes, and filling one kind takes nothing from another, which
  // the rows prove by running on the same set.
  const Row rows[] = {
      {kKindInput, [&s](std::size_t n) -> SchemeBlock* { return &s.Inputs()[n]; }, 10},
      {kKindChannel, [&s](std::size_t n) -> SchemeBlock* { return &s.Channels()[n]; }, 8},
      {kKindComputer, [&s](std::size_t n) -> SchemeBlock* { return &s.Channels()[n].Computer(); }, 8},
      {kKindRegulator, [&s](std::size_t n) -> SchemeBlock* { return &s.Channels()[n].Regulator(); }, 8},
      {kKindInspector, [&s](std::size_t n) -> SchemeBlock* { return &s.Channels()[n].Inspector(); }, 8},
      {kKindRecorder, [&s](std::size_t n) -> SchemeBlock* { return &s.Channels()[n].Recorder(); }, 8},
      {kKindSwitch, [&s](std::size_t n) -> SchemeBlock* { return &s.Switches()[n]; }, 2},
      {kKindOutputElement, [&s](std::size_t n) -> SchemeBlock* { return &s.OutputElements()[n]; }, 2},
      {kKindAlarm, [&s](std::size_t n) -> SchemeBlock* { return &s.Alarms()[n]; }, 2},
      {kKindProgramTable, [&s](std::size_t n) -> SchemeBlock* { return &s.ProgramTables()[n]; }, 2},
      {kKindActuatorZone, [&s](std::size_t n) -> SchemeBlock* { return &s.Zones()[n]; }, 2},
      {kKindConverter, [&s](std::size_t n) -> SchemeBlock* { return &s.Converters()[n]; }, 2},
      {kKindSetPoint, [&s](std::size_t n) -> SchemeBlock* { return &s.Converters()[n].SetPoint(); }, 2},
      {kKindKey, [&s](std::size_t n) -> SchemeBlock* { return &s.Keys()[n]; }, 8},
  };
  // The branches have to stay alive to the end of the test: a destroyed branch frees its block,
  // and the search for a free one would then find it again.
  std::vector<std::unique_ptr<SchemeTestBranch>> branches;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    for (std::size_t n = 0; n < row.count; ++n) {
      branches.push_back(std::make_unique<SchemeTestBranch>("Ветвь"));
      SchemeBlock* bound = set.BindFree(row.code, *branches.back());
      ASSERT_EQ(bound, row.block(n)) << n;
      EXPECT_EQ(bound->Element(), branches.back().get());
      EXPECT_EQ(branches.back()->Block(), bound);
    }
    // One more finds every block of the kind taken and stays unbound.
    SchemeTestBranch extra("Лишняя");
    // A full kind returns null and must leave the branch untouched, without any back reference.
    EXPECT_EQ(set.BindFree(row.code, extra), nullptr);
    EXPECT_EQ(extra.Block(), nullptr);
  }
}

TEST_F(SchemeBlockTest, AFreedBlockIsTakenAgainBeforeLaterOnes) {
  SchemeTestBranch a("a"), c("c");
  // Held by pointer so that it can be destroyed while the other two stay bound.
  auto b = std::make_unique<SchemeTestBranch>("b");
  set.BindFree(kKindInput, a);
  set.BindFree(kKindInput, *b);
  set.BindFree(kKindInput, c);
  b.reset();
  SchemeTestBranch d("d");
  // The search starts from the beginning each time, so the gap left by b at position 1 is filled
  // before position 3 is reached.
  EXPECT_EQ(set.BindFree(kKindInput, d), &set.Inputs()[1]);
}

TEST_F(SchemeBlockTest, SubBlockKindsSkipChannelsWhoseSubBlockIsTaken) {
  SchemeTestBranch first("Регулятор 1"), second("Вычислитель 1"), third("Регулятор 2");
  // The search looks at the regulators alone; that channel 0 itself has no element does not
  // matter.
  EXPECT_EQ(set.BindFree(kKindRegulator, first), &set.Channels()[0].Regulator());
  // The channel itself and its other sub-blocks are still free.
  EXPECT_EQ(set.BindFree(kKindComputer, second), &set.Channels()[0].Computer());
  EXPECT_EQ(set.BindFree(kKindRegulator, third), &set.Channels()[1].Regulator());
  // Binding a part does not bind the channel that contains it.
  EXPECT_EQ(set.Channels()[0].Element(), nullptr);
}

TEST_F(SchemeBlockTest, CodesOutsideTheBlockKindsBindNothing) {
  SchemeTestBranch branch("Ветвь");
  // An unknown code is refused without a side effect: neither the branch nor any of the device
  // blocks is changed.
  for (int code : {0, 100, 199, 214, 300, -200}) {
    EXPECT_EQ(set.BindFree(code, branch), nullptr) << code;
  }
  EXPECT_EQ(branch.Block(), nullptr);
  for (SchemeBlock* block : set.DeviceBlocks()) EXPECT_EQ(block->Element(), nullptr);
}

TEST_F(SchemeBlockTest, AKeyGetsTheDeviceWhenBound) {
  int storage = 0;
  // The set just passes this pointer on, so any distinct address will do for the comparison.
  auto* device = reinterpret_cast<SchemeDevice*>(&storage);  // never dereferenced
  SchemeBlockSet withDevice(device);
  SchemeTestBranch key("Ключ 1");
  SchemeTestBranch input("Вход 1");
  withDevice.BindFree(kKindInput, input);
  // Binding another kind does not hand the device to the keys.
  EXPECT_EQ(withDevice.Keys()[0].GetDevice(), nullptr);
  EXPECT_EQ(withDevice.BindFree(kKindKey, key), &withDevice.Keys()[0]);
  EXPECT_EQ(withDevice.Keys()[0].GetDevice(), device);
  // The device goes to the key being bound and not to its neighbours.
  EXPECT_EQ(withDevice.Keys()[1].GetDevice(), nullptr);
}

// --- references between blocks and elements ---------------------------------------------------------

TEST_F(SchemeBlockTest, DestroyingEitherSideClearsTheOther) {
  {
    auto block = std::make_unique<InputBlock>();
    SchemeTestBranch branch("Вход");
    block->SetElement(&branch);
    // The block goes first here, and its destructor has to clear the pointer held by the branch.
    block.reset();
    EXPECT_EQ(branch.Block(), nullptr);
  }
  {
    InputBlock block;
    auto branch = std::make_unique<SchemeTestBranch>("Вход");
    block.SetElement(branch.get());
    // The opposite order: the branch clears the block, whose caption must then be empty instead of
    // being read from a destroyed element.
    branch.reset();
    EXPECT_EQ(block.Element(), nullptr);
    EXPECT_EQ(block.GetCaption(), "");
  }
  {
    // Binding another element lets go of the first one.
    InputBlock block;
    SchemeTestBranch first("1"), second("2");
    block.SetElement(&first);
    block.SetElement(&second);
    EXPECT_EQ(first.Block(), nullptr);
    EXPECT_EQ(second.Block(), &block);
  }
}

TEST_F(SchemeBlockTest, DestroyingAChannelClearsItsSubBlocksElements) {
  SchemeTestBranch channelBranch("Канал 1"), computer("Вычислитель 1"), recorder("Регистратор 1");
  SchemeTestBranch point("Уставка 1");
  {
    // The set is destroyed before the branches. The parts of a channel and the set point are
    // members of their owners and have to release their elements on their own.
    auto blocks = std::make_unique<SchemeBlockSet>();
    blocks->BindFree(kKindChannel, channelBranch);
    blocks->BindFree(kKindComputer, computer);
    blocks->BindFree(kKindRecorder, recorder);
    blocks->BindFree(kKindSetPoint, point);
  }
  for (const VisibleElement* e : {&channelBranch, &computer, &recorder, &point}) {
    EXPECT_EQ(e->Block(), nullptr) << e->GetName();
  }
}

// A branch with a scheme position gets a base block and is then bound to a device block: both show it.
class DisplacedBaseBlockTest : public SchemeBlockTest {
protected:
  void SetUp() override {
    // Needed first, because it installs the prompt that the base TearDown removes.
    SchemeBlockTest::SetUp();
    branch = std::make_unique<SchemeTestBranch>("Вход 1");
    // The base block binds the branch at once, which makes it the block the branch refers to.
    base = set.AddBaseBlock(*branch, 170, -160, 44, 44);
    ASSERT_EQ(branch->Block(), base);
    // The device block takes over the branch's reference, but the base block keeps its element.
    // From here on two blocks point to one branch, which itself points to one of them.
    input = set.BindFree(kKindInput, *branch);
    ASSERT_EQ(input, &set.Inputs()[0]);
  }
  // Held by pointer so that a test can destroy the branch while both blocks still exist.
  std::unique_ptr<SchemeTestBranch> branch;
  SchemeBlock* base = nullptr;
  SchemeBlock* input = nullptr;
};

TEST_F(DisplacedBaseBlockTest, BothBlocksShowTheElementWhichRefersToTheDeviceBlock) {
  EXPECT_EQ(branch->Block(), input);
  EXPECT_EQ(base->Element(), branch.get());
  EXPECT_EQ(input->Element(), branch.get());
}

TEST_F(DisplacedBaseBlockTest, TheElementGoingAwayClearsBothBlocks) {
  // The branch names just the device block as its own, yet it has to clear the base block too.
  // Otherwise GetCaption below would read a destroyed element.
  branch.reset();
  EXPECT_EQ(input->Element(), nullptr);
  EXPECT_EQ(base->Element(), nullptr);
  EXPECT_EQ(base->GetCaption(), "");
  // Removing the base blocks afterwards must not reach for the branch that is already gone.
  set.ResetBaseBlocks();
}

TEST_F(DisplacedBaseBlockTest, ResettingTheBaseBlocksLeavesTheDeviceBlockBound) {
  // Both blocks are put on the list of shown blocks, to see that the reset removes the base block
  // from it and leaves the device block in place.
  set.ShownBlocks().push_back(base);
  set.ShownBlocks().push_back(input);
  set.ResetBaseBlocks();
  EXPECT_TRUE(set.BaseBlocks().empty());
  EXPECT_EQ(set.ShownBlocks(), SchemeBlockList{input});
  EXPECT_EQ(branch->Block(), input);
  // The reference between branch and device block has to work after the reset as well, so the
  // branch still clears it when it dies.
  branch.reset();
  EXPECT_EQ(input->Element(), nullptr);
}

TEST_F(DisplacedBaseBlockTest, ADeviceBlockGoingAwayHandsTheElementBackToTheBaseBlock) {
  // Unbinding the device block does not leave the branch without a block: the base block that was
  // pushed aside still shows it and becomes its block again.
  input->SetElement(nullptr);
  EXPECT_EQ(branch->Block(), base);
  EXPECT_EQ(base->Element(), branch.get());
  branch.reset();
  EXPECT_EQ(base->Element(), nullptr);
}

TEST(SchemeBlockSetLifetime, ASetDestroyedBeforeItsBranchesLeavesNoReference) {
  SchemeTestBranch input("Вход 1"), zone("Зона 1");
  {
    // The input has a base block and a device block, the zone has just a base block. While the set
    // is destroyed, a branch handed back from one block to the other must not end up pointing to
    // one that dies as well.
    SchemeBlockSet blocks;
    blocks.AddBaseBlock(input, 170, -160, 44, 44);
    blocks.BindFree(kKindInput, input);
    blocks.AddBaseBlock(zone, 2140, -250, 150, 160);
  }
  EXPECT_EQ(input.Block(), nullptr);
  EXPECT_EQ(zone.Block(), nullptr);
}

// --- reading -----------------------------------------------------------------------------------------

TEST_F(SchemeBlockTest, ReadingWithoutABranchIsRefused) {
  RecordingReadLauncher launcher;
  VisibleElement notABranch("Элемент");
  // Switch 0 has no element at all, and switch 1 has one that is no branch. Both are refused in
  // the same way.
  set.Switches()[1].SetElement(&notABranch);
  for (SchemeBlock* block : {static_cast<SchemeBlock*>(&set.Switches()[0]), static_cast<SchemeBlock*>(&set.Switches()[1])}) {
    EXPECT_FALSE(block->ReadFromDevice(launcher));
  }
  EXPECT_TRUE(launcher.read.empty());
  // One message for each attempt, and the launcher is not reached.
  ASSERT_EQ(prompt->asked().size(), 2u);
  for (const platform::PromptRequest& box : prompt->asked()) {
    EXPECT_EQ(box.text, "Ветвь не определена (?)");
    EXPECT_EQ(box.caption, "Операция невозможна");
    EXPECT_EQ(box.icon, platform::PromptIcon::Error);
  }
}

TEST_F(SchemeBlockTest, ReadingABranchGivesTheLaunchersResult) {
  RecordingReadLauncher launcher;
  SchemeTestBranch branch("Коммутатор 1");
  set.Switches()[0].SetElement(&branch);
  for (bool ran : {true, false}) {
    launcher.result = ran;
    // The block returns what the launcher reports and shows no message of its own when a read
    // fails.
    EXPECT_EQ(set.Switches()[0].ReadFromDevice(launcher), ran);
  }
  EXPECT_EQ(launcher.read, (std::vector<VisibleElement*>{&branch, &branch}));
  EXPECT_TRUE(prompt->asked().empty());
}

TEST_F(SchemeBlockTest, AChannelReadsItselfAndEachBoundSubBlock) {
  RecordingReadLauncher launcher;
  ChannelBlock& channel = set.Channels()[0];
  SchemeTestBranch own("Канал 1"), regulator("Регулятор 1"), recorder("Регистратор 1");
  channel.SetElement(&own);
  channel.Regulator().SetElement(&regulator);
  channel.Recorder().SetElement(&recorder);
  EXPECT_TRUE(channel.ReadFromDevice(launcher));
  // The channel is read first and then its bound parts in their fixed order. The free computer and
  // inspector are skipped without a message.
  EXPECT_EQ(launcher.read, (std::vector<VisibleElement*>{&own, &regulator, &recorder}));
  EXPECT_TRUE(prompt->asked().empty());

  launcher.read.clear();
  // One failed read makes the whole result false, but the remaining reads are still carried out,
  // as the count of three shows.
  launcher.result = false;
  EXPECT_FALSE(channel.ReadFromDevice(launcher));
  EXPECT_EQ(launcher.read.size(), 3u);
}

TEST_F(SchemeBlockTest, AChannelWithoutItsOwnBranchStillReadsItsSubBlocks) {
  RecordingReadLauncher launcher;
  ChannelBlock& channel = set.Channels()[2];
  SchemeTestBranch computer("Вычислитель 3");
  channel.Computer().SetElement(&computer);
  // The channel's own read is refused with one message, but that does not count as a failure: the
  // result comes from the computer's read.
  EXPECT_TRUE(channel.ReadFromDevice(launcher));
  EXPECT_EQ(launcher.read, (std::vector<VisibleElement*>{&computer}));
  EXPECT_EQ(prompt->asked().size(), 1u);
}

TEST_F(SchemeBlockTest, ReadingThroughTheExchangeReadsTheBranchsParameters) {
  testing::ScriptedExchange device;
  ReadThroughExchange launcher(device);
  SchemeTestBranch branch("Вход 2");
  branch.AddValue("in.t", "Нет данных");
  branch.AddValue("in.F", "Нет данных");
  set.Inputs()[1].SetElement(&branch);
  EXPECT_TRUE(set.Inputs()[1].ReadFromDevice(launcher));
  // The values are requested in the order in which they were added to the branch.
  EXPECT_EQ(device.Names(), (std::vector<std::string>{"in.t", "in.F"}));
}

// --- tree insertion ----------------------------------------------------------------------------------

TEST_F(SchemeBlockTest, ABranchInsertedAtTheTopIsExpanded) {
  ExpandingTreeSink tree;
  SchemeTestBranch branch("Коммутатор 1");
  SchemeBlock& block = set.Switches()[0];
  block.SetElement(&branch);

  // The second argument is passed to the branch as the flag that shows linear indexes, and a null
  // parent means the top level of the tree.
  TreeItem top = block.AddToTree(tree, true, nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(tree.Find(top)->columns.at(0), "Коммутатор 1");
  ASSERT_EQ(branch.insertions.size(), 1u);
  EXPECT_EQ(branch.insertions[0].mode, -2);
  EXPECT_TRUE(branch.insertions[0].showLinearIndex);
  EXPECT_EQ(tree.expanded, std::vector<TreeItem>{top});

  TreeItem below = block.AddToTree(tree, false, top);
  EXPECT_EQ(tree.Find(below)->parent, top);
  EXPECT_FALSE(branch.insertions[1].showLinearIndex);
  EXPECT_EQ(tree.expanded.size(), 1u) << "an item under another is not expanded";

  // The branch was not inserted, so there is no item to expand; the count stays at one although
  // the parent is null.
  tree.RefuseNextInsert();
  EXPECT_EQ(block.AddToTree(tree, false, nullptr), nullptr);
  EXPECT_EQ(tree.expanded.size(), 1u);
}

TEST_F(SchemeBlockTest, TreeInsertionNeedsABranchAndWorksWithoutExpansion) {
  RecordingTreeSink plainTree;
  SchemeTestBranch branch("Коммутатор 2");
  // Without a branch the result is null, and the tree stays empty.
  EXPECT_EQ(set.Switches()[1].AddToTree(plainTree, false, nullptr), nullptr);
  EXPECT_TRUE(plainTree.Children(nullptr).empty());
  set.Switches()[1].SetElement(&branch);
  EXPECT_NE(set.Switches()[1].AddToTree(plainTree, false, nullptr), nullptr);
}

TEST_F(SchemeBlockTest, AChannelInsertsItsSubBlocksUnderItsOwnItem) {
  ExpandingTreeSink tree;
  ChannelBlock& channel = set.Channels()[0];
  SchemeTestBranch own("Канал 1"), computer("Вычислитель 1"), inspector("Инспектор 1");
  channel.SetElement(&own);
  channel.Computer().SetElement(&computer);
  channel.Inspector().SetElement(&inspector);

  // The item of the channel becomes the parent of its bound parts. Since the parts have a parent,
  // just the channel's item is expanded, and the unbound regulator and recorder add nothing.
  TreeItem item = channel.AddToTree(tree, false, nullptr);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(tree.Children(nullptr), std::vector<TreeItem>{item});
  const std::vector<TreeItem> children = tree.Children(item);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(tree.Find(children[0])->columns.at(0), "Вычислитель 1");
  EXPECT_EQ(tree.Find(children[1])->columns.at(0), "Инспектор 1");
  EXPECT_EQ(tree.expanded, std::vector<TreeItem>{item});
}

// --- shown blocks and linked data --------------------------------------------------------------------

TEST_F(SchemeBlockTest, CollectingPutsBlocksAtTheHeadAndTheSetPointFirst) {
  SchemeBlockList list;
  set.Inputs()[0].CollectInto(list);
  set.Converters()[0].CollectInto(list);
  // Blocks are put at the head, so the one collected last comes first. The first converter's set
  // point has no element and is left out.
  EXPECT_EQ(list, (SchemeBlockList{&set.Converters()[0], &set.Inputs()[0]}));

  SchemeTestBranch point("Уставка 2");
  set.Converters()[1].SetPoint().SetElement(&point);
  // The converter puts itself at the head and then its bound set point before it, giving set
  // point, converter, older blocks.
  set.Converters()[1].CollectInto(list);
  EXPECT_EQ(list, (SchemeBlockList{&set.Converters()[1].SetPoint(), &set.Converters()[1], &set.Converters()[0],
                                   &set.Inputs()[0]}));
}

TEST_F(SchemeBlockTest, LinkedDataComesFromTheSubBlocksBranches) {
  ChannelBlock& channel = set.Channels()[0];
  ConverterBlock& converter = set.Converters()[0];
  SchemeTestBranch own("Канал 1"), regulator("Регулятор 1"), recorder("Регистратор 1"), point("Уставка 1");
  Parameter& odtp = regulator.AddValue("OD.tP", "Нет данных");
  Parameter& opi = recorder.AddValue("OP.i", "1");
  Parameter& pcp = point.AddValue("PCP.i", "2");
  own.missingLinkedData = true;  // the channel's own branch is asked by the branch, not by the block
  channel.SetElement(&own);
  channel.Regulator().SetElement(&regulator);
  channel.Recorder().SetElement(&recorder);
  converter.SetElement(&own);
  converter.SetPoint().SetElement(&point);

  // The channel's own branch reports missing data and the answer is still false, because a block
  // asks the branches of its parts.
  EXPECT_FALSE(channel.HasMissingLinkedData());
  EXPECT_FALSE(converter.HasMissingLinkedData());
  recorder.missingLinkedData = true;
  point.missingLinkedData = true;
  EXPECT_TRUE(channel.HasMissingLinkedData());
  EXPECT_TRUE(converter.HasMissingLinkedData());
  EXPECT_FALSE(set.Inputs()[0].HasMissingLinkedData());

  regulator.linkedParameters = {&odtp};
  // odtp is offered by the regulator and again by the recorder; the collected list must hold it
  // once.
  recorder.linkedParameters = {&opi, &odtp};
  point.linkedParameters = {&pcp};
  std::vector<Parameter*> list;
  channel.CollectLinkedParameters(list);
  EXPECT_EQ(list, (std::vector<Parameter*>{&odtp, &opi}));
  // Collected into the same list: new parameters are appended and the earlier ones stay.
  converter.CollectLinkedParameters(list);
  EXPECT_EQ(list, (std::vector<Parameter*>{&odtp, &opi, &pcp}));
  set.Inputs()[0].CollectLinkedParameters(list);
  EXPECT_EQ(list.size(), 3u);
}

// --- context menu ------------------------------------------------------------------------------------

TEST_F(SchemeBlockTest, MenuItemsByKindAndChannelObject) {
  // Each group of commands starts with an empty item that sets it off from what is already in the
  // menu.
  const std::vector<SchemeMenuItem> toObjects{{}, {317, "В объект №1"}, {318, "В объект №2"}};
  const std::vector<SchemeMenuItem> switchOff{{}, {319, "Отключить"}};
  struct Row {
    const char* what;
    const char* object;  // value of the channel's "S.SAU"; null: the channel has no element
    bool movable;
    std::vector<SchemeMenuItem> items;
  };
  // The value of "S.SAU" decides: a channel assigned to an object can be switched off, and a free
  // or switched-off one can be assigned to either object. The comparison ignores case, Cyrillic
  // letters included. A channel that cannot be moved, or has no element to ask, adds nothing.
  const Row rows[] = {
      {"free channel", "Нет данных", true, toObjects},
      {"off channel", "Отключен", true, toObjects},
      {"object 1", "Объект №1", true, switchOff},
      {"object 2 in other case", "оБЪЕКТ №2", true, switchOff},
      {"not movable", "Объект №1", false, {}},
      {"no element", nullptr, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ChannelBlock channel;
    SchemeTestBranch branch("Канал");
    if (row.object) {
      branch.AddValue("S.SAU", row.object);
      channel.SetElement(&branch);
    }
    channel.SetMovable(row.movable);
    std::vector<SchemeMenuItem> menu;
    channel.AppendMenuItems(menu);
    EXPECT_EQ(menu, row.items);
  }

  std::vector<SchemeMenuItem> menu;
  set.Zones()[0].AppendMenuItems(menu);
  EXPECT_EQ(menu, (std::vector<SchemeMenuItem>{{}, {315, "Сменить полярность зоны"}}));
  // AppendMenuItems adds to the list and does not empty it, so it is cleared before each new kind.
  menu.clear();
  set.ProgramTables()[0].AppendMenuItems(menu);
  EXPECT_EQ(menu, (std::vector<SchemeMenuItem>{{}, {322, "Таблица программ объекта"}}));
  menu.clear();
  for (SchemeBlock* block : {static_cast<SchemeBlock*>(&set.Inputs()[0]), static_cast<SchemeBlock*>(&set.Keys()[0]),
                             static_cast<SchemeBlock*>(&set.Channels()[0].Computer())}) {
    block->AppendMenuItems(menu);
  }
  // Inputs, keys and computers add no commands, not even the empty item.
  EXPECT_TRUE(menu.empty());
}

// --- link questions that need no link rules -----------------------------------------------------------

// Records the link questions it is asked and allows every link.
class SpyChannel : public ChannelBlock {
public:
  // Keeps the partner of each call, so a test can tell which channel was asked and about which
  // block.
  bool Connect(SchemeBlock* other, bool& changed) override {
    connected.push_back(other);
    changed = true;
    return true;
  }
  bool IsConnectedTo(SchemeBlock* other) override {
    asked.push_back(other);
    return true;
  }
  std::vector<SchemeBlock*> connected;
  std::vector<SchemeBlock*> asked;
};

TEST_F(SchemeBlockTest, SubBlocksAnswerLinkQuestionsThroughTheirChannel) {
  SpyChannel channel;
  SpyChannel other;
  bool changed = false;
  for (SchemeBlock* part : {static_cast<SchemeBlock*>(&channel.Regulator()),
                            static_cast<SchemeBlock*>(&channel.Inspector()),
                            static_cast<SchemeBlock*>(&channel.Recorder())}) {
    // Regulator, inspector and recorder pass Connect and IsConnectedTo on to their channel with
    // the same partner. CanConnectTo is not passed on: it is false even though the spy would allow
    // the link.
    EXPECT_TRUE(part->Connect(&other, changed));
    EXPECT_TRUE(part->IsConnectedTo(&other));
    EXPECT_FALSE(part->CanConnectTo(&other));
  }
  EXPECT_EQ(channel.connected, (std::vector<SchemeBlock*>{&other, &other, &other}));
  EXPECT_EQ(channel.asked.size(), 3u);

  // The computer asks the other block to connect to its channel instead.
  EXPECT_TRUE(channel.Computer().Connect(&other, changed));
  EXPECT_EQ(other.connected, std::vector<SchemeBlock*>{&channel});
  EXPECT_EQ(channel.connected.size(), 3u);
  // The question about an existing link is not reversed; it goes to the computer's own channel as
  // the fourth call.
  EXPECT_TRUE(channel.Computer().IsConnectedTo(&other));
  EXPECT_EQ(channel.asked.size(), 4u);
  EXPECT_FALSE(channel.Computer().CanConnectTo(&other));
  EXPECT_TRUE(prompt->asked().empty());
}

TEST_F(SchemeBlockTest, BlocksAlwaysLinkedRefuseWithTheirMessage) {
  SchemeBlock other;
  // These blocks are linked by the scheme itself, so a link by hand is refused with an error box
  // that tells the user why.
  EXPECT_FALSE(set.Alarms()[0].CanConnectTo(&other));
  EXPECT_FALSE(set.Converters()[0].SetPoint().CanConnectTo(&other));
  ASSERT_EQ(prompt->asked().size(), 2u);
  EXPECT_EQ(prompt->asked()[0].text,
            "Блок принятия решений об аварии всегда соединен \nсо всеми инспекторами своего объекта. \nЭтот блок не "
            "нужно соединять или отсоединять вручную");
  EXPECT_EQ(prompt->asked()[1].text,
            "Уставка всегда соединена со своим Преобразователем Сигнала (ПС).\nЭтот блок не нужно соединять или "
            "отсоединять вручную");
  for (const auto& box : prompt->asked()) EXPECT_EQ(box.icon, platform::PromptIcon::Error);
  // Output elements and program tables refuse silently.
  EXPECT_FALSE(set.OutputElements()[0].CanConnectTo(&other));
  EXPECT_FALSE(set.ProgramTables()[0].CanConnectTo(&other));
  EXPECT_FALSE(set.OutputElements()[0].IsConnectedTo(&other));
  // Still the two boxes from the alarm and the set point: the three refusals above added none.
  EXPECT_EQ(prompt->asked().size(), 2u);
}

// Allows every link, so that the base connection step is reached.
class PermissiveBlock : public SchemeBlock {
public:
  bool CanConnectTo(SchemeBlock*) override { return true; }
};

TEST_F(SchemeBlockTest, TheBaseConnectionOnlyAsksForConfirmation) {
  PermissiveBlock a, b;
  SchemeTestBranch first("Канал 1"), second("Коммутатор 1");
  // Starts as true, so that the false below proves that Connect writes the flag even when it
  // refuses.
  bool changed = true;
  EXPECT_FALSE(a.Connect(&b, changed)) << "no elements";
  EXPECT_FALSE(changed);
  EXPECT_TRUE(prompt->asked().empty());

  a.SetElement(&first);
  b.SetElement(&second);
  // The answers are used up in this order: the first Connect is confirmed and the second is
  // declined.
  prompt->QueueAnswer(platform::IDYES);
  prompt->QueueAnswer(platform::IDNO);
  EXPECT_TRUE(a.Connect(&b, changed));
  EXPECT_FALSE(a.Connect(&b, changed));
  ASSERT_EQ(prompt->asked().size(), 2u);
  // The question names both elements so that the user can see which link is meant.
  EXPECT_NE(prompt->asked()[0].text.find("'Канал 1'"), std::string::npos);
  EXPECT_NE(prompt->asked()[0].text.find("'Коммутатор 1'"), std::string::npos);

  // A plain block may link to nothing, so it never asks.
  SchemeBlock plain;
  plain.SetElement(&first);
  // The plain block's own CanConnectTo refuses before the question is reached, so the count of
  // boxes stays at two although both blocks have elements.
  EXPECT_FALSE(plain.Connect(&b, changed));
  EXPECT_EQ(prompt->asked().size(), 2u);
}

}  // namespace
}  // namespace model
