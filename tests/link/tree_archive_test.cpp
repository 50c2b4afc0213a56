// The tree archives of the demo data directory, inflated and built against the device's own table,
// slot tables and blocks.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/gzip_input_stream.h"
#include "link/support/table_archive.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/tree_build_target.h"
#include "model/tree_record.h"

namespace {

using model::DescBranch;
using model::Parameter;

// The device as the tree reader sees it.
class DeviceTarget : public model::TreeBuildTarget {
public:
  explicit DeviceTarget(Device& device) : device_(device) {}
  int TableSize() const override { return device_.ParameterCount(); }
  // Gives a pointer into the device's own table, not a copy, so what the build does to a parameter
  // is done to the device's. An index below 0 or at ParameterCount() and beyond gives null and
  // does not reach ParameterAt.
  Parameter* TableParameter(int index) override {
    return index >= 0 && index < device_.ParameterCount() ? &device_.ParameterAt(index) : nullptr;
  }
  // The build counts tables from 1, the device from 0. The row holds object and element in one
  // number: row kRowsPerObject is object 1, element 0, and the row before it is the last element
  // of object 0.
  bool PlaceInSlot(int table, int row, int slot, Parameter& p) override {
    ++placed;
    return device_.SetBlockParameter(table - 1, row / Device::kRowsPerObject, row % Device::kRowsPerObject, slot, p);
  }
  model::SchemeBlockSet& Blocks() override { return device_.m_Blocks; }
  void SetNetBranch(DescBranch* branch) override { device_.m_pNetBranch = branch; }
  void SetInitTree(DescBranch* branch) override { device_.m_pInitTree = branch; }

  // Counts the calls of PlaceInSlot, including those the device answers with false.
  int placed = 0;

private:
  // Only a reference is held, so the device must outlive the target.
  Device& device_;
};

// A file that does not open is reported with EXPECT, since ASSERT cannot be used in a function
// that returns a value; the callers then work with whatever was read.
std::vector<std::uint8_t> Inflate(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path << ": is the demo_data target built?";
  GzipInputStream gzip(15, 4096, 4096, file);
  std::vector<std::uint8_t> bytes;
  // The last read usually falls short and fails, yet gcount() still tells how much arrived, so the
  // loop tests both. With 5000 inflated bytes it appends 4096, then 904 from the failed read, and
  // ends when gcount() is 0.
  char chunk[4096];
  while (gzip.read(chunk, sizeof chunk) || gzip.gcount() > 0) bytes.insert(bytes.end(), chunk, chunk + gzip.gcount());
  return bytes;
}

// Owns the branches but not the device's parameters they point to. Moving it out of Load keeps the
// root at its address, so pointers the device took to it during the build stay valid.
struct LoadedTree {
  // The name is a placeholder that the build has to replace with the one from the archive.
  std::unique_ptr<DescBranch> root = std::make_unique<DescBranch>("Корень", 0, 0, 0, 0);
  std::size_t records = 0;
  std::size_t consumed = 0;
};

// Only whole records are counted. BuildFromTree reports through t.consumed how many it used, and
// comparing that with t.records is left to the caller.
LoadedTree Load(DeviceTarget& target, const std::string& path) {
  LoadedTree t;
  const std::vector<std::uint8_t> bytes = Inflate(path);
  EXPECT_EQ(bytes.size() % model::kTreeRecordSize, 0u) << path;
  t.records = bytes.size() / model::kTreeRecordSize;
  t.root->BuildFromTree(target, t.consumed, bytes);
  return t;
}

// Depth first, a branch before its sub-branches, in their stored order.
void Walk(const DescBranch& branch, const std::function<void(const DescBranch&)>& visit) {
  visit(branch);
  for (const auto& sub : branch.SubBranches()) Walk(*sub, visit);
}

int CountParameters(const DescBranch& root) { return root.CountParameters(1); }

// The base is a file stem to which ".tree.zip", ".tree.op.zip" and ".tree.h.zip" are added. The
// level matters only when it is 2: such a set must bind exactly ten inputs.
struct TreeSet {
  const char* base;
  const char* table;
  int level;
};

// The sets of archives.txt.
const TreeSet kSets[] = {
    {"gvz880_max", "parameters.zip", 2},     {"gvz880_min", "parameters.zip", 0},
    {"gvz880_m_max", "parameters_m.zip", 2}, {"gvz880_m_min", "parameters_m.zip", 0},
    {"gvz880_m01", "parameters_m.zip", 1},   {"gvz880_m03", "parameters_m.zip", 1},
    {"gvz880_m04", "parameters_m.zip", 1},   {"gvz880_m05", "parameters_m.zip", 1},
    {"gvz880_m06", "parameters_m.zip", 1},   {"gvz880_m07", "parameters_m.zip", 1},
    {"gvz880_m08", "parameters_m.zip", 1},   {"gvz880_m09", "parameters_m.zip", 1},
    {"gvz880_m10", "parameters_m.zip", 1},   {"gvz880_m11", "parameters_m.zip", 1},
};

class TreeArchiveTest : public ::testing::Test {
protected:
  // Runs before the test body, so the directory is set before a Device is constructed.
  void SetUp() override { dir.PointAt(dataDir); }
  const std::string dataDir = std::string(GVZ_TEST_DATA_DIR) + "/";
  linktest::TableDataDir dir;
};

TEST_F(TreeArchiveTest, EveryDemoTreeSetBuildsWhole) {
  Device device;
  for (const TreeSet& set : kSets) {
    SCOPED_TRACE(set.base);
    // One device serves the sets in turn, so each starts from a reset device with its own table.
    // The trees of the previous round are local to the loop body and are gone by now, so no branch
    // is left holding parameters of the old table.
    device.Reset();
    device.LoadParameterTable(set.table);
    // With an empty table every lookup in TableParameter would give null and the build would have
    // nothing to refer to.
    ASSERT_GT(device.ParameterCount(), 0);
    DeviceTarget target(device);
    const std::string base = dataDir + set.base;
    LoadedTree main = Load(target, base + ".tree.zip");
    LoadedTree operative = Load(target, base + ".tree.op.zip");
    LoadedTree init = Load(target, base + ".tree.h.zip");

    for (const LoadedTree* t : {&main, &operative, &init}) {
      EXPECT_GT(t->records, 1u);
      EXPECT_EQ(t->consumed, t->records);  // the root's counts cover the whole archive
      EXPECT_NE(t->root->GetName(), "Корень");
      Walk(*t->root, [](const DescBranch& b) {
        for (const Parameter* p : b.Parameters()) EXPECT_FALSE(p->Name() == "offs") << b.GetName();
      });
    }
    // Fatal, because the next line dereferences the branch. Its at(0) throws on a branch without
    // parameters, which fails the test too.
    ASSERT_NE(device.m_pNetBranch, nullptr);
    EXPECT_NE(main.root->FindBranchOf(device.m_pNetBranch->Parameters().at(0)), nullptr);
    EXPECT_EQ(device.m_pInitTree, init.root.get());
    // The scan thread polls at most 63 parameters, so a larger operative tree would have some that
    // are not read.
    EXPECT_LE(CountParameters(*operative.root), 63);
    EXPECT_GT(target.placed, 0);

    // The inputs the set has are bound to the device's input blocks in order, and their branches
    // refer back.
    int boundInputs = 0;
    // Counting stops at the first input without an element, so an input bound after a gap is not
    // counted. That is how the order is checked: with a gap at the fourth, the count is 3 however
    // many follow.
    for (auto& input : device.m_Blocks.Inputs()) {
      if (!input.Element()) break;
      ++boundInputs;
      EXPECT_EQ(input.Element()->Block(), &input);
    }
    EXPECT_GT(boundInputs, 0);
    if (set.level == 2) {
      EXPECT_EQ(boundInputs, 10);
    }

    // Both graph branches of the network nodes hold "Node" where the structure loader looks for it.
    DescBranch* first = nullptr;
    DescBranch* second = nullptr;
    // A set without "Node" in its main tree skips this check. Otherwise the two searches, which
    // differ in the index 0 or 10, must report two different branches through their last argument.
    if (main.root->FindParameterRecursive("Node", 0, &first)) {
      ASSERT_NE(first, nullptr);
      EXPECT_NE(main.root->FindParameterRecursive("Node", 10, &second), nullptr);
      EXPECT_NE(first, second);
    }
  }
  device.Reset();
}

TEST_F(TreeArchiveTest, TheFullMainTreeFillsTheSlotTablesAndTheBlocks) {
  Device device;
  DeviceTarget target(device);
  LoadedTree main = Load(target, dataDir + "gvz880_max.tree.zip");
  // Holds addresses, so a different object with the same name would not pass the check below.
  std::set<const Parameter*> referenced;
  Walk(*main.root, [&](const DescBranch& b) {
    for (const Parameter* p : b.Parameters()) referenced.insert(p);
  });
  // Every parameter the tree placed is one of the table's, and it knows its cell.
  int filled = 0;
  // Goes through the cells by position and skips the empty ones, so only what is really placed has
  // to be referenced by a branch and know its slot.
  for (int table = 0; table < Device::kSlotTables; ++table) {
    for (int object = 0; object < 8; ++object) {
      for (int element = 0; element < Device::kRowsPerObject; ++element) {
        for (int entry = 0; entry < 16; ++entry) {
          const Parameter* p = device.GetBlockParameter(table, object, element, entry);
          if (!p) continue;
          ++filled;
          EXPECT_TRUE(referenced.count(p)) << p->Name();
          EXPECT_NE(p->m_ppSlot, nullptr) << p->Name();
        }
      }
    }
  }
  // Without this the loop above would also pass on tables that are entirely empty.
  EXPECT_GT(filled, 0);
  EXPECT_NE(device.m_Blocks.Channels()[0].Element(), nullptr);
  EXPECT_NE(device.m_Blocks.Channels()[0].Computer().Element(), nullptr);
  EXPECT_NE(device.m_Blocks.Converters()[0].SetPoint().Element(), nullptr);
  EXPECT_FALSE(device.m_Blocks.BaseBlocks().empty());  // the object branches have a scheme place
  // The tree goes while the device lives on. A block that kept its element would now point to
  // freed memory.
  main.root.reset();
  // The blocks forget the branches that went.
  EXPECT_EQ(device.m_Blocks.Channels()[0].Element(), nullptr);
  device.Reset();
}

// Storing a built tree and loading it into a tree built again from the same archive gives the values back.
TEST_F(TreeArchiveTest, ADemoTreeRoundTripsThroughItsArchiveLayout) {
  Device device;
  DeviceTarget target(device);
  LoadedTree main = Load(target, dataDir + "gvz880_m_max.tree.zip");
  // Rises with each number set, so neighbouring parameters differ and values loaded in the wrong
  // order show up.
  int n = 0;
  Walk(*main.root, [&](const DescBranch& b) {
    for (Parameter* p : b.Parameters()) {
      // Numbers only where the type takes them; an enumeration stores its item number.
      const auto kind = p->Kind();
      // An enumeration takes its last item; back() needs a list that is not empty.
      if (kind == model::ValueKind::Integer || kind == model::ValueKind::FixedPoint) p->SetValue(std::to_string(++n));
      else if (kind == model::ValueKind::Enumeration) p->SetValue(model::EnumerationItems(p->Type()).back());
    }
  });
  platform::ArchiveWriter out;
  main.root->Store(out);
  // Taken after the values are set and before they are cleared. Value() is compared with Value(),
  // so it does not matter how a type formats the number it was given.
  std::vector<std::string> values;
  for (const Parameter& p : device.Parameters()) values.push_back(p.Value());
  // Without clearing, a Load that did nothing would still pass the comparison. The same tree
  // object is cleared and then loaded.
  main.root->ClearValues();
  platform::ArchiveReader in(out.bytes());
  main.root->Load(in);
  // Load must read exactly as many bytes as Store wrote; a field left out on one side would leave
  // a remainder.
  EXPECT_TRUE(in.AtEnd());
  std::vector<std::string> again;
  // The whole table is compared, so parameters that the tree does not hold must come through
  // unchanged as well.
  for (const Parameter& p : device.Parameters()) again.push_back(p.Value());
  EXPECT_EQ(again, values);
  EXPECT_GT(n, 100);
  main.root.reset();
  device.Reset();
}

}  // namespace
