#pragma once
// The demo data directory's parameter table and full-level main tree, built into a device as the
// structure build does it: the table loaded by name, the tree's records read by the tree reader
// against the device's table, slot tables and blocks.

#include <memory>
#include <string>

#include "link/device.h"
#include "link/support/table_archive.h"
#include "model/desc_branch.h"

namespace linktest {

// Reads the demo data directory's tree archive (e.g. "gvz880_max.tree.zip") into a new tree against
// the device's table, slot tables and blocks, as the structure build does; null, with the reason in
// `error`, when the archive cannot be read or the tree ends before its data.
std::unique_ptr<model::DescBranch> BuildDemoTree(Device& device, const std::string& treeFile, std::string& error);

class OwnerDemo {
public:
  // Loads "parameters.zip" and "gvz880_max.tree.zip" of the demo data; `ok()` tells whether both
  // were found and the whole tree was read.
  OwnerDemo();
  OwnerDemo(const OwnerDemo&) = delete;
  OwnerDemo& operator=(const OwnerDemo&) = delete;
  ~OwnerDemo();

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  Device& device() { return *device_; }
  model::DescBranch& tree() { return *tree_; }

  // Sets the value of the table's parameter of that name and linear index; false when there is none.
  bool Set(const std::string& name, int index, const std::string& value);

private:
  TableDataDir dir_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<model::DescBranch> tree_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace linktest
