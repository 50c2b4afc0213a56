/*
 * Implements an in-memory device for tree tests and an exchange engine that answers from a script.
 * The slot cells point to parameters held in a deque, and a parameter's m_ppSlot points back to
 * its cell; PlaceInSlot updates both sides. The exchange calls share Record, which logs the call,
 * picks its result and can raise the cancel flag that later writes obey.
 */
#include "model/support/tree_test_device.h"

#include "model/desc_branch.h"

namespace model::testing {

TreeTestDevice::TreeTestDevice() {
  for (std::size_t t = 0; t < slots.size(); ++t) {
    const SlotTableShape shape = kSlotTableShapes[t];
    // The cells get their full number up front, because m_ppSlot holds cell addresses that a later
    // growth of the vector could invalidate.
    slots[t].assign(static_cast<std::size_t>(shape.rows * shape.slotsPerRow), nullptr);
  }
}

Parameter& TreeTestDevice::Add(std::string_view name, int linearIndex, int slotKind) {
  // A deque does not move its elements when one is added at the end, so references returned
  // earlier and pointers in the cells stay valid.
  Parameter& p = table.emplace_back(name);
  p.m_nLinearIndex = linearIndex;
  p.m_bHasIndex = linearIndex >= 0;
  p.m_nSlotKind = slotKind;
  return p;
}

Parameter* TreeTestDevice::TableParameter(int index) {
  if (index < 0 || index >= TableSize()) return nullptr;
  return &table[static_cast<std::size_t>(index)];
}

Parameter** TreeTestDevice::SlotEntry(int tableNumber, std::size_t entry) {
  if (tableNumber < 1 || tableNumber > 5) return nullptr;
  auto& cells = slots[static_cast<std::size_t>(tableNumber - 1)];
  return entry < cells.size() ? &cells[entry] : nullptr;
}

bool TreeTestDevice::PlaceInSlot(int tableNumber, int row, int slot, Parameter& parameter) {
  if (tableNumber < 1 || tableNumber > 5) return false;
  const SlotTableShape shape = kSlotTableShapes[static_cast<std::size_t>(tableNumber - 1)];
  // Table 5 is addressed by row + slot alone. With 4 slots per row, row 2 and slot 3 give entry 11
  // in another table, but 5 in table 5.
  const long entry = tableNumber == 5 ? row + slot : static_cast<long>(row) * shape.slotsPerRow + slot;
  if (entry < 0) return false;
  Parameter** cell = SlotEntry(tableNumber, static_cast<std::size_t>(entry));
  if (!cell) return false;
  // A parameter placed twice stays in its first cell but points back to the second, so the one
  // pushed out loses its back pointer only if that still names this cell.
  if (*cell && *cell != &parameter && (*cell)->m_ppSlot == cell) (*cell)->m_ppSlot = nullptr;
  *cell = &parameter;
  parameter.m_ppSlot = cell;
  return true;
}

Parameter* TreeTestDevice::Slot(int tableNumber, std::size_t entry) const {
  if (tableNumber < 1 || tableNumber > 5) return nullptr;
  const auto& cells = slots[static_cast<std::size_t>(tableNumber - 1)];
  return entry < cells.size() ? cells[entry] : nullptr;
}

int TreeTestDevice::FilledSlots() const {
  int n = 0;
  for (const auto& cells : slots)
    for (const Parameter* p : cells) n += p ? 1 : 0;
  return n;
}

int NodeWriteExchange::Record(char op, Parameter& p, int arg) {
  calls.push_back({op, p.Name(), p.Value(), arg, forceWriteAll});
  // The call is already logged, and it still returns its own scripted result; the cancel affects
  // what comes after it.
  if (cancelAfterCall != 0 && static_cast<int>(calls.size()) == cancelAfterCall) cancel = true;
  const auto found = results.find(p.Name() + "=" + p.Value());
  return found == results.end() ? 0 : found->second;
}

int NodeWriteExchange::CompareParameter(Parameter& p) { return Record('C', p, 0); }
int NodeWriteExchange::ReadParameter(Parameter& p, int groupFlag) { return Record('R', p, groupFlag); }

// A write refused after a cancel is not logged, so it takes no call number.
int NodeWriteExchange::WriteParameter(Parameter& p, int mode) {
  // Like the real engine: a cancelled write does not reach the device.
  if (cancel) return -1;
  return Record('W', p, mode);
}

int NodeWriteExchange::RestoreParameter(Parameter& p) { return Record('X', p, p.m_nLinearIndex); }

Parameter* NodeWriteExchange::FindTableParameter(std::string_view name, int index) {
  return FindDeviceParameter(device_, name, index);
}

std::vector<std::string> NodeWriteExchange::Lines() const {
  std::vector<std::string> lines;
  for (const Call& c : calls) lines.push_back(std::string(1, c.op) + " " + c.name + "=" + c.value);
  return lines;
}

}  // namespace model::testing
