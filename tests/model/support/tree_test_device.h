#pragma once
// A device for tree tests: a parameter table, the five slot tables, the block set and the two
// remembered branches, all visible to the test; and an exchange engine for branch writes that records
// each call with the value the parameter held at that moment.

#include <array>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/branch_operations.h"
#include "model/parameter.h"
#include "model/scheme_blocks.h"
#include "model/tree_build_target.h"

namespace model::testing {

class TreeTestDevice : public TreeBuildTarget {
public:
  TreeTestDevice();

  // Appends a parameter to the table and returns it.
  Parameter& Add(std::string_view name, int linearIndex = 0, int slotKind = 0);

  int TableSize() const override { return static_cast<int>(table.size()); }
  Parameter* TableParameter(int index) override;
  bool PlaceInSlot(int tableNumber, int row, int slot, Parameter& parameter) override;
  // The cell of slot table 1 to 5 by its flat position (row * slots per row + slot); null outside.
  Parameter** SlotEntry(int tableNumber, std::size_t entry);
  SchemeBlockSet& Blocks() override { return blocks; }
  void SetNetBranch(DescBranch* branch) override { netBranch = branch; }
  void SetInitTree(DescBranch* branch) override { initTree = branch; }

  // The cell of slot table 1 to 5 (for reading in a test); null outside.
  Parameter* Slot(int tableNumber, std::size_t entry) const;
  // Number of non-empty cells over all five tables.
  int FilledSlots() const;

  // Declared first, so that the parameters (which clear the cells that point to them) go before it.
  std::array<std::vector<Parameter*>, 5> slots;
  std::deque<Parameter> table;
  SchemeBlockSet blocks;
  DescBranch* netBranch = nullptr;
  DescBranch* initTree = nullptr;
};

class NodeWriteExchange : public BranchExchange {
public:
  struct Call {
    char op;            // 'C', 'R', 'W' (a write), 'X' (a restore)
    std::string name;
    std::string value;  // the value text at the call
    int arg;            // the write's mode; the linear index for a restore
    bool force;         // the force-write-all flag at the call
    bool operator==(const Call&) const = default;
  };

  explicit NodeWriteExchange(TreeTestDevice& device) : device_(device) {}

  int CompareParameter(Parameter& p) override;
  int ReadParameter(Parameter& p, int groupFlag) override;
  int WriteParameter(Parameter& p, int mode) override;
  bool CancelRequested() const override { return cancel; }
  bool ForceWriteAll() const override { return forceWriteAll; }
  void ShowProgressLine(const std::string&, bool, std::uint32_t, bool) override {}

  bool WritingAll() const override { return writingAll; }
  void SetForceWriteAll(bool on) override { forceWriteAll = on; }
  const DescBranch* NetworkNodeBranch(int node) const override { return nodes[static_cast<std::size_t>(node)]; }
  Parameter* FindTableParameter(std::string_view name, int index) override;
  int RestoreParameter(Parameter& p) override;

  // Result of a write or restore by "name=value" (a write of a value not listed returns 0).
  std::map<std::string, int> results;
  // Set the cancel request after the call with this number (1 = first; 0 = never).
  int cancelAfterCall = 0;

  bool cancel = false;
  bool forceWriteAll = false;
  bool writingAll = true;
  std::array<const DescBranch*, 2> nodes{};
  std::vector<Call> calls;

  // "W Node=0" style lines of the calls.
  std::vector<std::string> Lines() const;

private:
  int Record(char op, Parameter& p, int arg);
  TreeTestDevice& device_;
};

}  // namespace model::testing
