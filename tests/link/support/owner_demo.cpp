/*
 * Inflates a tree archive into memory and lets the tree reader turn its records into branches,
 * with an adapter passing the reader's table lookups, slot placements and block access on to a
 * Device. The fixture loads the device's table first, since the tree's records refer to its
 * parameters, and records any failure as text instead of throwing.
 */
#include "link/support/owner_demo.h"

#include <fstream>
#include <vector>

#include "link/gzip_input_stream.h"
#include "model/parameter.h"
#include "model/tree_build_target.h"
#include "model/tree_record.h"

namespace linktest {

namespace {

class DeviceTarget : public model::TreeBuildTarget {
public:
  explicit DeviceTarget(Device& device) : device_(device) {}
  int TableSize() const override { return device_.ParameterCount(); }
  model::Parameter* TableParameter(int index) override {
    // An index outside the table gives null, not an out-of-range access.
    return index >= 0 && index < device_.ParameterCount() ? &device_.ParameterAt(index) : nullptr;
  }
  // Tables are numbered from 1 here and from 0 in the device. One running row number covers the
  // objects in turn: row kRowsPerObject + 2 becomes object 1, row 2.
  bool PlaceInSlot(int table, int row, int slot, model::Parameter& p) override {
    return device_.SetBlockParameter(table - 1, row / Device::kRowsPerObject, row % Device::kRowsPerObject, slot, p);
  }
  model::SchemeBlockSet& Blocks() override { return device_.m_Blocks; }
  void SetNetBranch(model::DescBranch* branch) override { device_.m_pNetBranch = branch; }
  void SetInitTree(model::DescBranch* branch) override { device_.m_pInitTree = branch; }

private:
  Device& device_;
};

bool Inflate(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  GzipInputStream gzip(15, 4096, 4096, file);
  // The last read usually comes up short and sets the fail state, yet gcount() still reports its
  // bytes, so the loop tests both and loses no tail.
  char chunk[4096];
  while (gzip.read(chunk, sizeof chunk) || gzip.gcount() > 0) bytes.insert(bytes.end(), chunk, chunk + gzip.gcount());
  return true;
}

}  // namespace

std::unique_ptr<model::DescBranch> BuildDemoTree(Device& device, const std::string& treeFile, std::string& error) {
  std::vector<std::uint8_t> records;
  const std::string treePath = std::string(GVZ_TEST_DATA_DIR) + "/" + treeFile;
  if (!Inflate(treePath, records) || records.empty()) {
    error = treePath + ": cannot be read";
    return nullptr;
  }
  auto tree = std::make_unique<model::DescBranch>();
  DeviceTarget target(device);
  std::size_t position = 0;
  tree->BuildFromTree(target, position, records);
  // The position counts records, not bytes, hence the multiplication. Leftover or partial records
  // make the sizes differ and the tree is rejected.
  if (position * model::kTreeRecordSize != records.size()) {
    error = treePath + ": the tree ended before its data";
    return nullptr;
  }
  return tree;
}

OwnerDemo::OwnerDemo() {
  const std::string dataDir = std::string(GVZ_TEST_DATA_DIR) + "/";
  // The directory must be set before the Device is constructed, which loads the table from it.
  dir_.PointAt(dataDir);
  device_ = std::make_unique<Device>();
  if (device_->ParameterCount() == 0) {
    error_ = dataDir + "parameters.zip: no parameters (is the demo_data target built?)";
    // Leaves tree_ null and ok_ false, so tree() must not be called before ok() has been checked.
    return;
  }
  tree_ = BuildDemoTree(*device_, "gvz880_max.tree.zip", error_);
  ok_ = tree_ != nullptr;
}

OwnerDemo::~OwnerDemo() {
  // The branches go before the device whose parameters and blocks they refer to.
  tree_.reset();
  device_.reset();
}

bool OwnerDemo::Set(const std::string& name, int index, const std::string& value) {
  model::Parameter* p = device_->FindParameter(name, index);
  if (!p) return false;
  p->SetValue(value);
  return true;
}

}  // namespace linktest
