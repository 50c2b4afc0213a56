#pragma once
// What the tree reader needs of the device it builds a tree for: the parameter table the references
// point into, the five block-slot tables, the function blocks the branches are bound to (with the plain
// scheme blocks it makes), and the two branches the device remembers. The device
// implements it; the model never sees the device itself.

#include <array>
#include <cstddef>
#include <string_view>

namespace model {

class DescBranch;
class Parameter;
class SchemeBlockSet;

// The device's parameter table as the tree code sees it.
class ParameterTableView {
public:
  virtual int TableSize() const = 0;
  // The parameter at a 0-based position; null outside the table.
  virtual Parameter* TableParameter(int index) = 0;

protected:
  ~ParameterTableView() = default;
};

// The first entry of the table whose name equals `name` (Latin letters compared without case) and
// whose linear index equals `index` (a negative index matches any); null when none does.
Parameter* FindDeviceParameter(ParameterTableView& table, std::string_view name, int index);

// The geometry of the five slot tables (tables 1 to 5): rows numbered object * 120 + element.
struct SlotTableShape {
  int rows;
  int slotsPerRow;
};
inline constexpr std::array<SlotTableShape, 5> kSlotTableShapes{{{240, 16}, {240, 10}, {240, 2}, {960, 4}, {960, 1}}};

class TreeBuildTarget : public ParameterTableView {
public:
  // Puts the parameter into slot table 1 to 5 at `row` (object * 120 + element) and `slot` within the
  // row (table 5 has one slot per row and adds the slot to the row), and makes the parameter remember
  // its cell; false, placing nothing, when the device has no such cell.
  virtual bool PlaceInSlot(int table, int row, int slot, Parameter& parameter) = 0;
  // The device's function blocks, which branches are bound to by their element kind, and the list that
  // owns the plain blocks made for branches with a scheme position.
  virtual SchemeBlockSet& Blocks() = 0;
  // The branch of the device's own network settings (element kind 100).
  virtual void SetNetBranch(DescBranch* branch) = 0;
  // The target of the device initialisation (element kind 300).
  virtual void SetInitTree(DescBranch* branch) = 0;

protected:
  ~TreeBuildTarget() = default;
};

}  // namespace model
