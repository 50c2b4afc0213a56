/*
 * Feeds hand-made record streams to DescBranch::BuildFromTree and checks the tree, slot tables,
 * scheme blocks and record position that come out. The device in each build test supplies the
 * parameter table, slots and blocks, and the tree only refers to its parameters, so the device has
 * to be created first and outlive the tree. Later tests cut, corrupt and overfill the streams and
 * check that no pointer leads outside the device. The last group stores and loads branches through
 * the archive, which fills an existing tree and does not create one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/class_registry.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/scheme_blocks.h"
#include "model/support/tree_records_writer.h"
#include "model/support/tree_test_device.h"
#include "model/tree_record.h"
#include "platform/archive.h"

namespace model {
namespace {

using testing::Bytes;
using testing::TreeRecordsWriter;
using testing::TreeTestDevice;

// Builds a root "Корень" from the records, as the structure loader does.
struct BuiltTree {
  // Held by pointer, so the root keeps its address when the struct is moved, and blocks that refer
  // to it stay right.
  std::unique_ptr<DescBranch> root = std::make_unique<DescBranch>("Корень", 0, 0, 0, 0);
  // Counts records, not bytes; building moves it past the records it consumed.
  std::size_t position = 0;
};

BuiltTree Build(TreeTestDevice& device, const Bytes& records) {
  BuiltTree t;
  t.root->BuildFromTree(device, t.position, records);
  return t;
}

// Sets the name and the three counts and leaves the other fields at their defaults, so a test
// changes just the fields it is about.
TreeBranchRecord BranchRecord(std::string_view name, std::int32_t a, std::int32_t b, std::int32_t c) {
  TreeBranchRecord r;
  r.name = name;
  r.countA = a;
  r.countB = b;
  r.countC = c;
  return r;
}

// --- counts and nesting ---------------------------------------------------------------------------

TEST(DescBranchBuildTest, OnlyTheSumOfTheCountsDecidesAndABranchConsumesItsOwnContent) {
  TreeTestDevice device;
  device.Add("A");
  device.Add("B");
  TreeRecordsWriter w;
  // The counts 2, 0 and 1 add up to three children: a reference, the branch "Низ" and a second
  // reference. "Низ" takes the connector as its one child, so the reference after it falls to the
  // parent again.
  w.Branch(BranchRecord("Верх", 2, 0, 1))
      .Reference(0)
      .Branch(BranchRecord("Низ", 0, 1, 0))
      .Connector("К", "Вход_#", "A", 1, 8)
      .Reference(1)
      .Reference(0);  // not part of the tree any more
  BuiltTree t = Build(device, w.bytes());
  EXPECT_EQ(t.position, 5u);  // the parent's record and four after it
  EXPECT_EQ(t.root->GetName(), "Верх");
  ASSERT_EQ(t.root->ParameterCount(), 2u);
  EXPECT_EQ(t.root->Parameters()[0]->Name(), "A");
  EXPECT_EQ(t.root->Parameters()[1]->Name(), "B");
  ASSERT_EQ(t.root->SubBranches().size(), 1u);
  const DescBranch& sub = *t.root->SubBranches()[0];
  EXPECT_EQ(sub.GetName(), "Низ");
  EXPECT_EQ(sub.ParameterCount(), 0u);
  ASSERT_EQ(sub.Connectors().size(), 1u);
  EXPECT_FALSE(t.root->OwnsParameters());
  EXPECT_FALSE(sub.OwnsParameters());
}

// The first record decides: as it is a reference, the root stays untouched and the second record
// is not read.
TEST(DescBranchBuildTest, ARecordThatIsNoBranchConsumesOneRecordAndLeavesTheRootAsItWas) {
  TreeTestDevice device;
  device.Add("A");
  BuiltTree t = Build(device, TreeRecordsWriter().Reference(0).Reference(0).bytes());
  EXPECT_EQ(t.position, 1u);
  EXPECT_EQ(t.root->GetName(), "Корень");
  EXPECT_EQ(t.root->ParameterCount(), 0u);
}

TEST(DescBranchBuildTest, BranchFieldsComeFromTheRecord) {
  TreeTestDevice device;
  TreeBranchRecord r = BranchRecord("Вход №3", 0, 0, 0);
  r.number = 3;
  r.image = 5;
  r.selectedImage = 6;
  BuiltTree t = Build(device, TreeRecordsWriter().Branch(r).bytes());
  EXPECT_EQ(t.root->GetName(), "Вход №3");
  EXPECT_EQ(t.root->ElementNumber(), 3);
  EXPECT_EQ(t.root->GetImageIndex(), 5);
  EXPECT_EQ(t.root->GetSelectedImageIndex(), 6);
  EXPECT_EQ(t.root->FirstStoredInteger(), 0);
  EXPECT_EQ(t.root->GetTypeName(), "Визуальный элемент");
  EXPECT_EQ(t.root->GetRuntimeClass().name, "DescBranch");
  EXPECT_EQ(t.root->GetRuntimeClass().baseName, "InvisibleElement");
}

// --- parameter references ---------------------------------------------------------------------------

TEST(DescBranchBuildTest, ReferencesSetCaptionAndTreeEditabilityAndSkipOffs) {
  // The captions are set beforehand, as if left by an earlier build, so the test can tell a
  // cleared caption from one that was never touched.
  TreeTestDevice device;
  Parameter& a = device.Add("A");
  device.Add("OFFS");
  Parameter& b = device.Add("B");
  a.SetCaption("старая подпись");
  b.SetCaption("старая подпись");
  TreeRecordsWriter w;
  w.Branch("Ветвь", 3).Reference(0, 0, false, "").Reference(1).Reference(2, 0, true, "Новая подпись");
  // "OFFS" uses up one of the three counted records although it is not added, so the third
  // reference still belongs to this branch.
  BuiltTree t = Build(device, w.bytes());
  ASSERT_EQ(t.root->ParameterCount(), 2u);
  EXPECT_EQ(t.root->Parameters()[0], &a);
  EXPECT_EQ(t.root->Parameters()[1], &b);
  EXPECT_EQ(a.Caption(), "");  // an empty caption clears what an earlier build left
  EXPECT_TRUE(a.m_bEditableTree);
  EXPECT_EQ(b.Caption(), "Новая подпись");
  EXPECT_FALSE(b.m_bEditableTree);
  EXPECT_TRUE(b.m_bEditableTable);  // read-only in the tree only
}

// Both references name the same parameter and slot, and the second simply writes the same pointer
// into the same cell: 5 * 16 + 2 = 82.
TEST(DescBranchBuildTest, TheSameParameterFromTwoBranchesIsInBothAndInOneSlot) {
  TreeTestDevice device;
  Parameter& p = device.Add("n.PS", 5, 1);
  TreeRecordsWriter w;
  w.Branch("Корень дерева", 2).Branch("Один", 1).Reference(0, 2).Branch("Два", 1).Reference(0, 2);
  BuiltTree t = Build(device, w.bytes());
  ASSERT_EQ(t.root->SubBranches().size(), 2u);
  EXPECT_EQ(t.root->SubBranches()[0]->Parameters().at(0), &p);
  EXPECT_EQ(t.root->SubBranches()[1]->Parameters().at(0), &p);
  EXPECT_EQ(device.Slot(1, 5 * 16 + 2), &p);
  EXPECT_EQ(device.FilledSlots(), 1);
}

// The kind picks the table and the rule that turns the linear index into a row; the cell is the
// row times the row's width plus the slot. The slot is checked against the row's width, not just
// the table's end: for kind 1, index 5 and slot 16 would give 96, which is a real cell but belongs
// to row 6. Kind 5 has one cell per row, so there the slot shifts the row, and 959 + 1 already
// lies past the end.
TEST(DescBranchBuildTest, SlotTableKindsPlaceByTheirRowRule) {
  struct Case {
    int kind;
    int linearIndex;
    int slot;
    int table;     // 0: placed nowhere
    std::size_t entry;
  };
  const Case cases[] = {
      {1, 130, 5, 1, 130 * 16 + 5},
      {1, 239, 15, 1, 239 * 16 + 15},
      {2, 121, 1, 2, 121 * 10 + 1},
      {-2, 5, 3, 2, 1223},  // row (5 mod 2) * 120 + 5 div 2 = 122
      {-2, 4, 0, 2, 20},
      {3, 7, 1, 3, 15},
      {4, 7, 2, 4, 3 * 4 + 2},  // row 7 div 2 = 3
      {5, 10, 3, 5, 13},        // one slot per row: row + slot
      {0, 5, 0, 0, 0},
      {7, 5, 0, 0, 0},
      {200, 5, 0, 0, 0},
      // outside the tables: the reference stays in the branch but is placed nowhere
      {1, 5, 16, 0, 0},
      {1, 5, -1, 0, 0},
      {1, 240, 0, 0, 0},
      {1, -1, 0, 0, 0},
      {-2, -3, 0, 0, 0},
      {3, 7, 2, 0, 0},
      {4, 1920, 0, 0, 0},
      {5, 959, 1, 0, 0},
      {5, 3, -4, 0, 0},
  };
  for (const Case& c : cases) {
    // A new device for each row keeps the tables empty, so the number of filled slots speaks for
    // this one reference.
    TreeTestDevice device;
    Parameter& p = device.Add("P", c.linearIndex, c.kind);
    BuiltTree t = Build(device, TreeRecordsWriter().Branch("B", 1).Reference(0, c.slot).bytes());
    const std::string label = std::to_string(c.kind) + "/" + std::to_string(c.linearIndex) + "/" + std::to_string(c.slot);
    EXPECT_EQ(t.root->ParameterCount(), 1u) << label;
    if (c.table == 0) {
      EXPECT_EQ(device.FilledSlots(), 0) << label;
      // A parameter placed nowhere has no cell address; a placed one remembers the address of its
      // cell, as checked below.
      EXPECT_EQ(p.m_ppSlot, nullptr) << label;
      continue;
    }
    EXPECT_EQ(device.Slot(c.table, c.entry), &p) << label;
    EXPECT_EQ(device.FilledSlots(), 1) << label;
    EXPECT_EQ(p.m_ppSlot, device.SlotEntry(c.table, c.entry)) << label;
  }
}

TEST(DescBranchBuildTest, AParameterGoingAwayClearsItsSlot) {
  TreeTestDevice device;
  device.Add("n.PS", 3, 1);
  BuiltTree t = Build(device, TreeRecordsWriter().Branch("B", 1).Reference(0, 1).bytes());
  ASSERT_NE(device.Slot(1, 3 * 16 + 1), nullptr);
  // This destroys the parameter. The cell must be emptied along with it, or the slot table would
  // keep a pointer to a dead object.
  device.table.clear();
  EXPECT_EQ(device.Slot(1, 3 * 16 + 1), nullptr);
}

// The table has one entry, so the indices 1, -1 and the lowest 32-bit number all miss it. Such
// references still count as children: four of them and the branch record make position 5.
TEST(DescBranchBuildTest, ReferencesOutsideTheTableAreLeftOut) {
  TreeTestDevice device;
  device.Add("A");
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  BuiltTree t = Build(device, TreeRecordsWriter().Branch("B", 4).Reference(1).Reference(-1).Reference(kMin).Reference(0).bytes());
  EXPECT_EQ(t.position, 5u);
  ASSERT_EQ(t.root->ParameterCount(), 1u);
  EXPECT_EQ(t.root->Parameters()[0]->Name(), "A");
}

// --- connectors -------------------------------------------------------------------------------------

TEST(DescBranchBuildTest, ConnectorsTakeTheirFieldsAndTheBranchName) {
  TreeTestDevice device;
  BuiltTree t = Build(device, TreeRecordsWriter()
                                  .Branch("Регулятор №1", 2)
                                  .Connector("Ссылка на коммутатор", "Коммутатор_#", "OD.tP", 2, 3)
                                  .Connector("Второй", "X", "p", -5, 5)
                                  .bytes());
  ASSERT_EQ(t.root->Connectors().size(), 2u);
  const Connector& c = *t.root->Connectors()[0];
  EXPECT_EQ(c.m_strText, "Ссылка на коммутатор");
  EXPECT_EQ(c.m_strOwnerName, "Регулятор №1");
  EXPECT_EQ(c.m_strLinkText, "Коммутатор_#");
  EXPECT_EQ(c.m_strParameterName, "OD.tP");
  EXPECT_EQ(c.m_nMinimum, 2);
  EXPECT_EQ(c.m_nMaximum, 3);
  EXPECT_EQ(t.root->Connectors()[1]->m_nMinimum, -5);
  EXPECT_FALSE(t.root->ConnectorTextsApplied());
}

// With no name to pass on, the owner name falls back to what GetTypeName returns for a branch.
TEST(DescBranchBuildTest, ConnectorOfAnUnnamedBranchCarriesTheTypeName) {
  TreeTestDevice device;
  BuiltTree t = Build(device, TreeRecordsWriter().Branch("", 1).Connector("К", "L", "p", 1, 2).bytes());
  ASSERT_EQ(t.root->Connectors().size(), 1u);
  EXPECT_EQ(t.root->Connectors()[0]->m_strOwnerName, "Визуальный элемент");
}

// --- scheme place and block binding ---------------------------------------------------------------

TEST(DescBranchBuildTest, SchemeRectangleLabelAndBaseBlock) {
  struct Case {
    std::int32_t x, y, w, h;
    bool rect;
    bool baseBlock;
  };
  const Case cases[] = {
      {150, -120, 300, 80, true, true},
      {0, 0, 200, 0, true, false},  // a rectangle and a label, but no base block
      {0, -50, 0, 0, true, true},
      {0, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    TreeTestDevice device;
    TreeBranchRecord r = BranchRecord("Объект №1", 0, 0, 0);
    r.x = c.x, r.y = c.y, r.width = c.w, r.height = c.h;
    r.label = "Объект_№1_";
    BuiltTree t = Build(device, TreeRecordsWriter().Branch(r).bytes());
    const std::string label = std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.w);
    if (c.rect) {
      EXPECT_EQ(t.root->SchemeRect(), (SchemeRectangle{c.x, c.y, c.w, c.h})) << label;
      EXPECT_EQ(t.root->SchemeLabel(), "Объект №1 ") << label;
    } else {
      EXPECT_EQ(t.root->SchemeRect(), SchemeRectangle{}) << label;
      EXPECT_EQ(t.root->SchemeLabel(), "") << label;
    }
    ASSERT_EQ(device.blocks.BaseBlocks().size(), c.baseBlock ? 1u : 0u) << label;
    if (!c.baseBlock) {
      EXPECT_EQ(t.root->Block(), nullptr) << label;
      continue;
    }
    const SchemeBlock& block = *device.blocks.BaseBlocks()[0];
    EXPECT_EQ(block.Element(), t.root.get()) << label;
    EXPECT_EQ(t.root->Block(), &block) << label;
    EXPECT_EQ(block.X(), c.x) << label;
    EXPECT_EQ(block.Y(), c.y) << label;
    EXPECT_EQ(block.Width(), c.w) << label;
    EXPECT_EQ(block.Height(), c.h) << label;
    EXPECT_TRUE(block.IsVisible()) << label;
    EXPECT_FALSE(block.IsMovable()) << label;
  }
}

// The device remembers these two branches by their element kind, 100 and 300. It holds plain
// pointers into the tree, which still owns the branches.
TEST(DescBranchBuildTest, NetworkAndInitialisationBranchesAreRemembered) {
  TreeTestDevice device;
  BuiltTree t = Build(device, TreeRecordsWriter().Branch("Корень", 2).Branch("Сеть", 0, 100).Branch("Инициализация", 0, 300).bytes());
  ASSERT_EQ(t.root->SubBranches().size(), 2u);
  EXPECT_EQ(device.netBranch, t.root->SubBranches()[0].get());
  EXPECT_EQ(device.initTree, t.root->SubBranches()[1].get());
  EXPECT_EQ(t.root->SubBranches()[0]->Block(), nullptr);
}

TEST(DescBranchBuildTest, BlockKindsBindToTheFirstFreeBlockAndNoMoreThanTheDeviceHas) {
  TreeTestDevice device;
  TreeRecordsWriter w;
  // Eleven inputs, one channel with two computers, one key and one branch of an unknown kind make
  // 16 children. The indices below follow this order: 11 is the channel, 12 and 13 the computers,
  // 14 the key and 15 the unknown one.
  w.Branch("Корень", 11 + 3 + 1 + 1);
  for (int i = 1; i <= 11; ++i) w.Branch("Вход №" + std::to_string(i), 0, kKindInput, i);
  w.Branch("Канал №1", 0, kKindChannel, 1).Branch("Вычислитель №1", 0, kKindComputer, 1).Branch("Вычислитель №2", 0, kKindComputer, 2);
  w.Branch("Ключ №1", 0, kKindKey, 1);
  w.Branch("Неизвестный", 0, 199);
  BuiltTree t = Build(device, w.bytes());
  const auto& subs = t.root->SubBranches();
  ASSERT_EQ(subs.size(), 16u);
  for (std::size_t i = 0; i < SchemeBlockSet::kInputs; ++i) {
    EXPECT_EQ(device.blocks.Inputs()[i].Element(), subs[i].get()) << i;
    EXPECT_EQ(subs[i]->Block(), &device.blocks.Inputs()[i]) << i;
  }
  EXPECT_EQ(subs[10]->Block(), nullptr);  // the eleventh input finds no free block
  EXPECT_EQ(device.blocks.Channels()[0].Element(), subs[11].get());
  EXPECT_EQ(device.blocks.Channels()[0].Computer().Element(), subs[12].get());
  // Computers are taken from the channel blocks in order, whether or not the channel itself is
  // bound: the second computer sits in channel block 1, which has no branch of its own.
  EXPECT_EQ(device.blocks.Channels()[1].Computer().Element(), subs[13].get());
  EXPECT_EQ(device.blocks.Keys()[0].Element(), subs[14].get());
  EXPECT_EQ(subs[15]->Block(), nullptr);
}

// Having both a place and a block kind, the branch is bound twice. Block() gives the device's
// block, while the base block goes on pointing at the branch, so the end of the branch has to
// release both.
TEST(DescBranchBuildTest, ABlockBranchWithASchemePlaceKeepsItsBaseBlockBehindTheDeviceBlock) {
  TreeTestDevice device;
  TreeBranchRecord r = BranchRecord("Переключатель", 0, 0, 0);
  r.x = 1500;
  r.y = -180;
  r.elementKind = kKindSwitch;
  {
    // The inner scope ends the tree while the device lives on, which makes the released blocks
    // visible afterwards.
    BuiltTree t = Build(device, TreeRecordsWriter().Branch(r).bytes());
    ASSERT_EQ(device.blocks.BaseBlocks().size(), 1u);
    EXPECT_EQ(t.root->Block(), &device.blocks.Switches()[0]);
    EXPECT_EQ(device.blocks.Switches()[0].Element(), t.root.get());
    EXPECT_EQ(device.blocks.BaseBlocks()[0]->Element(), t.root.get());
  }
  // The branch is gone: no block refers to it any more.
  EXPECT_EQ(device.blocks.Switches()[0].Element(), nullptr);
  EXPECT_EQ(device.blocks.BaseBlocks()[0]->Element(), nullptr);
}

// --- damaged and crafted record streams ---------------------------------------------------------------

// A tree with every kind of record, references with slots, nesting and blocks.
Bytes SampleTree() {
  // Twelve records: the root has four children, the last being "Вход №1"; that has three, the last
  // being "Канал №1"; and the channel holds a reference, the computer with its own reference, and
  // one more reference. The seven references fall on seven different cells.
  TreeRecordsWriter w;
  TreeBranchRecord root = BranchRecord("Корень", 1, 1, 2);
  root.x = 150;
  root.y = -120;
  w.Branch(root).Reference(0, 1).Connector("К", "Вход_#", "in.", 0, 7).Reference(1, 3);
  w.Branch(BranchRecord("Вход №1", 1, 0, 2)).Reference(2, 0).Reference(3, 1);
  w.Branch("Канал №1", 3, kKindChannel, 1).Reference(0, 2).Branch("Вычислитель №1", 1, kKindComputer, 1).Reference(1, 4).Reference(2, 1);
  return w.bytes();
}

// The table the sample tree refers to, one parameter of each slot-table kind but 2 and 5.
struct SampleDevice : TreeTestDevice {
  SampleDevice() {
    // The order matters, since references address the table by index: "n.PS" is 0 and "Lim.I" is
    // 3.
    Add("n.PS", 3, 1);
    Add("SP.St", 5, -2);
    Add("Sw.PS", 7, 3);
    Add("Lim.I", 9, 4);
  }
};

// Compares parameter pointers by address with the entries of the device's table, so a stray
// pointer is found without being followed. The branch count is collected through the reference
// across the whole recursion. A failed depth check leaves just the current call, which stops the
// descent there.
void ExpectSoundTree(const DescBranch& branch, TreeTestDevice& device, int depth, std::size_t& branches) {
  ASSERT_LE(depth, kMaxTreeDepth);
  ++branches;
  for (const Parameter* p : branch.Parameters()) {
    bool inTable = false;
    for (const Parameter& q : device.table) inTable = inTable || &q == p;
    EXPECT_TRUE(inTable);
  }
  for (const auto& sub : branch.SubBranches()) ExpectSoundTree(*sub, device, depth + 1, branches);
}

void ExpectSoundBuild(TreeTestDevice& device, const Bytes& bytes, const std::string& label) {
  BuiltTree t = Build(device, bytes);
  EXPECT_LE(t.position, bytes.size() / kTreeRecordSize) << label;
  std::size_t branches = 0;
  ExpectSoundTree(*t.root, device, 0, branches);
  // A branch costs at least one record, so there cannot be more branches than whole records. The
  // root exists even without any data, hence the minimum of one.
  EXPECT_LE(branches, std::max<std::size_t>(1, bytes.size() / kTreeRecordSize)) << label;
  for (const auto& cells : device.slots) {
    for (const Parameter* p : cells) {
      if (!p) continue;
      bool inTable = false;
      for (const Parameter& q : device.table) inTable = inTable || &q == p;
      EXPECT_TRUE(inTable) << label;
    }
  }
}

TEST(DescBranchRobustnessTest, EveryTruncationGivesAShorterTree) {
  const Bytes full = SampleTree();
  {
    SampleDevice device;
    BuiltTree t = Build(device, full);
    EXPECT_EQ(t.position, full.size() / kTreeRecordSize);
    EXPECT_EQ(device.FilledSlots(), 7);
  }
  // Steps of 97 bytes are much shorter than a record, so the cuts fall inside records at many
  // places, and size 0 covers empty data.
  for (std::size_t size = 0; size < full.size(); size += 97) {
    SampleDevice device;
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    ExpectSoundBuild(device, cut, "size " + std::to_string(size));
  }
}

TEST(DescBranchRobustnessTest, CorruptedRecordsNeverReachOutsideTheDataTheTableOrTheSlots) {
  const Bytes full = SampleTree();
  // A fixed seed together with plain remainders instead of library distributions gives the same
  // sequence with any standard library, so the round number in a failure message is enough to
  // repeat it.
  std::mt19937 random(880);
  // The fields that steer the reader: kinds, counts, indices, slots, element kinds.
  const std::size_t hot[] = {0, 1, 2, 4, 5, 9, 12, 14, 17, 25, 26, 432, 436};
  for (int round = 0; round < 1500; ++round) {
    Bytes bytes = full;
    const int flips = 1 + static_cast<int>(random() % 6);
    for (int f = 0; f < flips; ++f) {
      const std::size_t record = random() % (bytes.size() / kTreeRecordSize);
      // About one change in three may hit any byte of the record; the others go to the steering
      // fields, where a random byte is more likely to send the reader astray.
      const std::size_t offset = random() % 3 == 0 ? random() % kTreeRecordSize : hot[random() % std::size(hot)];
      bytes[record * kTreeRecordSize + offset] = static_cast<std::uint8_t>(random());
    }
    // Roughly one round in four also shortens the data, possibly to nothing, so broken counts meet
    // an early end.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    SampleDevice device;
    ExpectSoundBuild(device, bytes, "round " + std::to_string(round));
  }
}

// With 20000 levels, a reader that called itself for each level could exhaust the stack. Levels
// beyond the cap are not built, but their records are still passed over, so the position ends at
// 20001.
TEST(DescBranchRobustnessTest, DeepNestingIsCappedAndSkippedWithoutRecursion) {
  constexpr int kLevels = 20000;
  TreeRecordsWriter w;
  for (int i = 0; i < kLevels; ++i) w.Branch("B", 1);
  w.Reference(0);
  TreeTestDevice device;
  device.Add("A");
  BuiltTree t = Build(device, w.bytes());
  EXPECT_EQ(t.position, static_cast<std::size_t>(kLevels) + 1);  // the skipped part is consumed whole
  int depth = 0;
  const DescBranch* b = t.root.get();
  while (!b->SubBranches().empty()) {
    b = b->SubBranches()[0].get();
    ++depth;
  }
  // The root is level 0, so the cap allows that many branches along one path, the root included.
  // The only reference belongs to the innermost, skipped branch, which is why the deepest one
  // built has no parameters.
  EXPECT_EQ(depth, kMaxTreeDepth - 1);
  EXPECT_EQ(b->ParameterCount(), 0u);
}

// Three times 2147483647 is 6442450941, more than 32 bits can hold, so a narrow sum would go
// wrong. The inner branch is just as greedy and takes the last reference, which leaves nothing
// more for the root.
TEST(DescBranchRobustnessTest, HugeCountsEndAtTheEndOfTheData) {
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  TreeTestDevice device;
  device.Add("A");
  TreeRecordsWriter w;
  w.Branch(BranchRecord("Корень", kMax, kMax, kMax)).Reference(0).Branch(BranchRecord("Под", kMax, 0, 0)).Reference(0);
  BuiltTree t = Build(device, w.bytes());
  EXPECT_EQ(t.position, 4u);
  EXPECT_EQ(t.root->ParameterCount(), 1u);
  ASSERT_EQ(t.root->SubBranches().size(), 1u);
  EXPECT_EQ(t.root->SubBranches()[0]->ParameterCount(), 1u);
}

// --- the archive layout -----------------------------------------------------------------------------

// "Ветвь" (first 7, number 9) with one parameter "A" = "5" and the sub-branch "Под" (0, 3) without
// parameters, written by hand: display name, parameter count, each parameter (name, value, description,
// has-index, linear index, address offset, two editable flags, status, three change flags, access,
// owner, privacy, scheme link), the two integers, then the sub-branch.
const Bytes kGoldenBranch = {
    0x05, 0xC2, 0xE5, 0xF2, 0xE2, 0xFC,  // "Ветвь"
    0x01, 0x00, 0x00, 0x00,              // one parameter
    0x01, 'A', 0x01, '5', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // its layout
    0x07, 0x00, 0x00, 0x00,              // first stored integer
    0x09, 0x00, 0x00, 0x00,              // element number
    0x03, 0xCF, 0xEE, 0xE4,              // "Под"
    0x00, 0x00, 0x00, 0x00,              // no parameters
    0x00, 0x00, 0x00, 0x00,              // first stored integer
    0x03, 0x00, 0x00, 0x00,              // element number
};

// The branch points at the member a, so an object of this type must stay where it was made.
// Declaring a first makes the branch go before its parameter.
struct ArchiveTree {
  Parameter a{"A"};
  DescBranch root;
  ArchiveTree(std::string_view name, std::int32_t first, std::int32_t number)
      : root(name, first, number, 0, 0) {
    // These fields are part of the stored layout, so they are set explicitly to match the expected
    // bytes.
    a.SetType("DEC_dot");
    a.SetDescription("");
    a.m_bHasIndex = false;
    a.m_nLinearIndex = 0;
    root.AddParameter(&a);
    // A tree made for loading passes number 0 and gets a sub-branch numbered 0, so a 3 seen after
    // loading can only have come from the archive.
    root.AddSubBranch(std::make_unique<DescBranch>("Под", 0, number == 0 ? 0 : 3, 0, 0));
  }
};

// Compares whole byte sequences, so any change in field order, width or byte order shows up.
// Strings carry their length in front, and the integers are stored with the low byte first, as 7
// and 9 show.
TEST(DescBranchArchiveTest, StoresTheHandWrittenLayout) {
  ArchiveTree tree("Ветвь", 7, 9);
  tree.a.SetValue("5");
  platform::ArchiveWriter out;
  tree.root.Store(out);
  EXPECT_EQ(out.bytes(), kGoldenBranch);
}

// The tree starts with another name, another value and zero integers. The stored name has to be
// read to reach what follows but is then dropped, and the counts at the end show that loading
// fills the present parameters and sub-branches and adds none.
TEST(DescBranchArchiveTest, LoadingRestoresValuesAndIntegersButNotTheName) {
  ArchiveTree tree("Другая", 0, 0);
  tree.a.SetValue("Нет данных");
  platform::ArchiveReader in(kGoldenBranch);
  tree.root.Load(in);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(tree.a.Value(), "5");
  EXPECT_EQ(tree.root.FirstStoredInteger(), 7);
  EXPECT_EQ(tree.root.ElementNumber(), 9);
  EXPECT_EQ(tree.root.SubBranches()[0]->ElementNumber(), 3);
  EXPECT_EQ(tree.root.GetName(), "Другая");
  EXPECT_EQ(tree.root.ParameterCount(), 1u);
  EXPECT_EQ(tree.root.SubBranches().size(), 1u);
}

// The archive is loaded into a tree of the same shape, so both are built from the same records on
// separate devices. Values 10 to 13 differ for each parameter, which would reveal a mix-up in the
// order.
TEST(DescBranchArchiveTest, RoundTripOfABuiltTree) {
  SampleDevice first;
  SampleDevice second;
  BuiltTree stored = Build(first, SampleTree());
  BuiltTree loaded = Build(second, SampleTree());
  for (std::size_t i = 0; i < first.table.size(); ++i) first.table[i].SetValue(std::to_string(10 + i));
  platform::ArchiveWriter out;
  stored.root->Store(out);
  platform::ArchiveReader in(out.bytes());
  loaded.root->Load(in);
  EXPECT_TRUE(in.AtEnd());
  for (std::size_t i = 0; i < second.table.size(); ++i) EXPECT_EQ(second.table[i].Value(), std::to_string(10 + i)) << i;
}

TEST(DescBranchArchiveTest, ATruncatedArchiveThrowsTheArchiveError) {
  ArchiveTree tree("Другая", 0, 0);
  // Three bytes less leave one byte of the last four-byte integer, the element number of "Под", so
  // the error must come from the very end of the read.
  const Bytes cut(kGoldenBranch.begin(), kGoldenBranch.end() - 3);
  platform::ArchiveReader in(cut);
  EXPECT_THROW(tree.root.Load(in), platform::ArchiveError);
}

// The name leads to an object held through its base class, and the cast confirms its real type.
// The registry is shared by the whole program, so registering a further class changes the expected
// number of names and perhaps the position of this one.
TEST(DescBranchArchiveTest, TheClassIsMadeByName) {
  RegisterDescBranchClass();
  const CreatedObject made = ClassRegistry::Instance().Create("DescBranch");
  const auto* element = std::get_if<std::unique_ptr<ObjectWithParameters>>(&made);
  ASSERT_NE(element, nullptr);
  ASSERT_NE(dynamic_cast<DescBranch*>(element->get()), nullptr);
  const auto names = ClassRegistry::Instance().Names();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names[2], "DescBranch");
}

}  // namespace
}  // namespace model
