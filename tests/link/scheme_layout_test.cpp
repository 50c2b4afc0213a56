// The default layout of the function-block scheme and the list of shown blocks it rebuilds.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/support/owner_demo.h"
#include "link/support/owner_fixture.h"

namespace {

using model::SchemeBlock;

// A block's expected rectangle. Y falls going down the scheme, so y is the top edge and the bottom
// edge is y - height.
struct Expected {
  const char* name;
  int x, y, width, height;
};

void ExpectPlace(const SchemeBlock& block, const Expected& e) {
  SCOPED_TRACE(e.name);
  EXPECT_EQ(block.X(), e.x);
  EXPECT_EQ(block.Y(), e.y);
  EXPECT_EQ(block.Width(), e.width);
  EXPECT_EQ(block.Height(), e.height);
}

// Works on a device whose blocks start without branches. A test binds the blocks it needs, calls
// ArrangeSchemeBlocks and then compares places or the shown list.
class SchemeLayoutTest : public ::testing::Test {
protected:
  Device& device() { return f.device(); }
  model::SchemeBlockSet& blocks() { return f.device().m_Blocks; }

  // Setting an element is what makes a block bound; the layout passes over blocks that have none.
  void Bind(SchemeBlock& block, const std::string& name) { block.SetElement(&f.Branch(name)); }
  // Every device block, and every sub-block, gets a branch.
  void BindAll() {
    // One running number serves the three loops, so no two blocks get a branch of the same name.
    int n = 0;
    blocks().ForEachDeviceBlock([&](SchemeBlock& block) { Bind(block, "блок " + std::to_string(++n)); });
    for (auto& channel : blocks().Channels()) {
      for (SchemeBlock* part : channel.SubBlocks()) Bind(*part, "часть " + std::to_string(++n));
    }
    // Set points belong to their converters and are bound on their own, besides the device blocks.
    for (auto& converter : blocks().Converters()) Bind(converter.SetPoint(), "уставка " + std::to_string(++n));
  }
  // A multiset keeps duplicates, so a block listed twice makes the comparison fail where a plain
  // set would hide it.
  std::multiset<const SchemeBlock*> Shown() {
    return {blocks().ShownBlocks().begin(), blocks().ShownBlocks().end()};
  }

  linktest::OwnerDevice f;
};

TEST_F(SchemeLayoutTest, EveryBoundBlockGetsItsDefaultRectangle) {
  BindAll();
  device().ArrangeSchemeBlocks();
  auto& b = blocks();
  // Blocks of a kind share x and size and step down by a fixed pitch. Inputs step by 175, so input
  // 10 stands at -160 - 9 * 175 = -1735; keys step by 150, so key 8 stands at -250 - 7 * 150 =
  // -1300. Switches and converters step by 700; alarms, zones, output elements and program tables
  // by 800.
  const std::pair<const SchemeBlock*, Expected> cases[] = {
      {&b.Inputs()[0], {"input 1", 170, -160, 44, 44}},
      {&b.Inputs()[1], {"input 2", 170, -335, 44, 44}},
      {&b.Inputs()[9], {"input 10", 170, -1735, 44, 44}},
      {&b.Alarms()[0], {"alarm 1", 1280, -180, 190, 150}},
      {&b.Alarms()[1], {"alarm 2", 1280, -980, 190, 150}},
      {&b.Switches()[0], {"switch 1", 1500, -180, 240, 240}},
      {&b.Switches()[1], {"switch 2", 1500, -880, 240, 240}},
      {&b.Converters()[0], {"converter 1", 1780, -500, 110, 325}},
      {&b.Converters()[1], {"converter 2", 1780, -1200, 110, 325}},
      {&b.Zones()[0], {"zone 1", 2140, -250, 150, 160}},
      {&b.Zones()[1], {"zone 2", 2140, -1050, 150, 160}},
      {&b.OutputElements()[0], {"output element 1", 2630, -250, 150, 170}},
      {&b.OutputElements()[1], {"output element 2", 2630, -1050, 150, 170}},
      {&b.ProgramTables()[0], {"program table 1", 700, -180, 60, 545}},
      {&b.ProgramTables()[1], {"program table 2", 700, -980, 60, 545}},
      {&b.Keys()[0], {"key 1", 2410, -250, 110, 140}},
      {&b.Keys()[1], {"key 2", 2410, -400, 110, 140}},
      {&b.Keys()[7], {"key 8", 2410, -1300, 110, 140}},
  };
  for (const auto& [block, expected] : cases) ExpectPlace(*block, expected);
}

TEST_F(SchemeLayoutTest, ChannelsStandInTheirColumnWithTheirPartsInside) {
  BindAll();
  device().ArrangeSchemeBlocks();
  int previousBottom = 0;
  for (std::size_t i = 0; i < blocks().Channels().size(); ++i) {
    SCOPED_TRACE(i);
    model::ChannelBlock& channel = blocks().Channels()[i];
    EXPECT_EQ(channel.X(), 365);
    EXPECT_EQ(channel.Height(), 840);
    const int top = channel.Y();
    const int bottom = top - channel.Height();
    EXPECT_LE(top, -100);  // where a move would keep it too
    if (i > 0) {
      // Strictly less, so neighbouring channels may not even touch.
      EXPECT_LT(top, previousBottom);  // no channel hides another
    }
    previousBottom = bottom;

    EXPECT_EQ(channel.Computer().X(), 380);
    // The casts give the braced list one element type, which the loop needs.
    for (const SchemeBlock* part : {static_cast<const SchemeBlock*>(&channel.Regulator()),
                                    static_cast<const SchemeBlock*>(&channel.Inspector()),
                                    static_cast<const SchemeBlock*>(&channel.Recorder())}) {
      EXPECT_EQ(part->X(), 820);
    }
    // Starting from the channel's top edge means that the first output part must lie strictly
    // below it.
    int previousPartBottom = top;
    for (const SchemeBlock* part : channel.SubBlocks()) {
      EXPECT_EQ(part->Width(), 55);
      EXPECT_LE(part->Y(), top);
      EXPECT_GE(part->Y() - part->Height(), bottom);
      // Parts at x 820 are compared in the order SubBlocks gives them, which therefore has to run
      // from top to bottom. The computer stands at x 380 beside them and is left out.
      if (part->X() == 820) {
        EXPECT_LT(part->Y(), previousPartBottom);  // the output side's parts do not overlap
        previousPartBottom = part->Y() - part->Height();
      }
    }
  }
}

TEST_F(SchemeLayoutTest, TheSetPointSitsAboveItsConverter) {
  BindAll();
  device().ArrangeSchemeBlocks();
  for (auto& converter : blocks().Converters()) {
    const SchemeBlock& setPoint = converter.SetPoint();
    EXPECT_EQ(setPoint.X(), converter.X());
    // The set point's bottom edge ends 50 above the converter's top: over converter 1, whose top
    // is -500, it lies at -450.
    EXPECT_EQ(setPoint.Y(), converter.Y() + setPoint.Height() + 50);
  }
}

// The list is rebuilt from the blocks that have an element. Leftovers go, a base block without an
// element is left out, and a second run gives the same result.
TEST_F(SchemeLayoutTest, TheShownListHoldsTheBoundBlocksOnceAndNothingElse) {
  auto& b = blocks();
  Bind(b.Inputs()[2], "Вход №3");
  Bind(b.Channels()[0], "Канал №1");
  Bind(b.Channels()[0].Computer(), "Вычислитель №1");
  Bind(b.Converters()[1], "Преобразователь сигналов №2");
  Bind(b.Converters()[1].SetPoint(), "Уставка ПВС №2");
  Bind(b.Converters()[0], "Преобразователь сигналов №1");  // its set point has no branch
  Bind(b.Keys()[5], "Ключ №6");
  SchemeBlock* base = b.AddBaseBlock(f.Branch("Объект №1"), 100, -50, 3000, 900);
  model::DescBranch& gone = f.Branch("Объект №2");
  SchemeBlock* emptyBase = b.AddBaseBlock(gone, 100, -950, 3000, 900);
  // A base block that has lost its element must drop out of the list, though it still exists in
  // the set.
  emptyBase->SetElement(nullptr);

  // Unbound blocks keep whatever place they had.
  b.Inputs()[3].SetPosition(11, -22);
  b.ShownBlocks().push_back(&b.Inputs()[3]);  // left over from before
  // Values unlike the defaults, to show that arranging overwrites them.
  device().m_SchemeLayout.objectBoundaryY = {-700, -1500};

  // The second round would reveal blocks appended to the old list instead of a rebuilt one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    device().ArrangeSchemeBlocks();
    // The bound computer of channel 1 is absent, as a channel's parts are not listed apart from
    // it. A converter's set point is listed by itself when it has a branch.
    const std::multiset<const SchemeBlock*> expected{&b.Inputs()[2],   &b.Channels()[0],
                                                     &b.Converters()[1], &b.Converters()[1].SetPoint(),
                                                     &b.Converters()[0], &b.Keys()[5],
                                                     base};
    // The boundaries come out as -900 and -1700 although the base blocks here end at -50 - 900 =
    // -950 and -950 - 900 = -1850, so they do not follow those rectangles.
    EXPECT_EQ(Shown(), expected);
    // The lower edges of the two objects' areas, whatever they were before.
    EXPECT_EQ(device().m_SchemeLayout, (SchemeLayoutValues{{-900, -1700}}));
  }
  // The set point is listed before its converter, as the converter collects them.
  const auto& shown = b.ShownBlocks();
  // If the set point were not in the list, find would give the end and the order check below would
  // fail.
  const auto setPoint = std::find(shown.begin(), shown.end(), &b.Converters()[1].SetPoint());
  const auto converter = std::find(shown.begin(), shown.end(), &b.Converters()[1]);
  EXPECT_LT(std::distance(shown.begin(), setPoint), std::distance(shown.begin(), converter));

  // Input 4 left the shown list but was not moved.
  EXPECT_EQ(b.Inputs()[3].X(), 11);
  EXPECT_EQ(b.Inputs()[3].Y(), -22);
  ExpectPlace(*base, {"base block", 100, -50, 3000, 900});
  // Third input: -160 - 2 * 175 = -510.
  ExpectPlace(b.Inputs()[2], {"input 3", 170, -510, 44, 44});
}

TEST(DemoSchemeLayoutTest, TheFullTreesBlocksAreAllShownInTheirPlaces) {
  linktest::OwnerDemo demo;
  ASSERT_TRUE(demo.ok()) << demo.error();
  Device& d = demo.device();
  d.ArrangeSchemeBlocks();
  model::SchemeBlockSet& b = d.m_Blocks;

  // The expected list is gathered from the elements themselves, so it does not rely on the list
  // under test.
  std::multiset<const SchemeBlock*> expected;
  for (const auto& base : b.BaseBlocks()) {
    if (base->Element()) expected.insert(base.get());
  }
  EXPECT_EQ(expected.size(), 2u);  // the two object areas
  for (SchemeBlock* block : b.DeviceBlocks()) {
    if (block->Element()) expected.insert(block);
  }
  // Set points are added separately because DeviceBlocks gives the converters without them.
  for (auto& converter : b.Converters()) {
    if (converter.SetPoint().Element()) expected.insert(&converter.SetPoint());
  }
  const std::multiset<const SchemeBlock*> shown(b.ShownBlocks().begin(), b.ShownBlocks().end());
  // The sum below comes to 42: two object areas, 38 device blocks and two set points.
  EXPECT_EQ(shown, expected);
  // The full tree binds every block of the device.
  EXPECT_EQ(shown.size(), 2u + 10 + 8 + 2 + 2 + 2 + 2 + 2 + 2 + 8 + 2);

  // The places must equal those the made-up branches gave, since they depend on a block's kind and
  // number and not on its branch.
  ExpectPlace(b.Inputs()[9], {"input 10", 170, -1735, 44, 44});
  ExpectPlace(b.Zones()[1], {"zone 2", 2140, -1050, 150, 160});
  ExpectPlace(b.Keys()[7], {"key 8", 2410, -1300, 110, 140});
  EXPECT_EQ(b.Channels()[7].X(), 365);
  EXPECT_EQ(b.Channels()[7].Recorder().X(), 820);
}

}  // namespace
