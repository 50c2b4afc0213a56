// The operations and searches that run over a built tree, branch by branch, depth first.

#include "model/branch_operations.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/parameter_texts.h"
#include "model/tree_build_target.h"
#include "model/tree_texts.h"
#include "platform/text.h"

namespace model {
namespace {

namespace text = platform::text;

bool Holds(const std::vector<Parameter*>& list, const Parameter* p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

// A positive mode counts every parameter, 0 those with a change flag set, a negative one those
// with a default value.
bool CountedBy(const Parameter& p, int mode) {
  if (mode > 0) return true;
  if (mode == 0) return p.AnyChangeFlag();
  return !p.m_strDefault.empty();
}

bool IsFailureStatus(const std::string& status) { return !status.empty() && status != texts::kNotInitialised; }

bool IsSingleParameterLeaf(const DescBranch& b) {
  return b.SubBranches().empty() && b.Connectors().empty() && b.ParameterCount() == 1;
}

// The network node the branch is, or -1.
int NetworkNodeOf(const BranchExchange& device, const DescBranch* branch) {
  for (int node = 0; node < kNetworkNodeCount; ++node) {
    if (device.NetworkNodeBranch(node) == branch) return node;
  }
  return -1;
}

bool HoldsValue(const Parameter& p) {
  const std::string value = p.Value();
  return !value.empty() && value != texts::kNoData;
}

// Sets the device's force-write-all flag for as long as it lives.
class ForceWriteAllScope {
public:
  // The destructor sets the flag to false and does not bring back an earlier value, so two scopes
  // on one device must not overlap.
  explicit ForceWriteAllScope(BranchExchange& device) : device_(device) { device_.SetForceWriteAll(true); }
  ~ForceWriteAllScope() { device_.SetForceWriteAll(false); }
  ForceWriteAllScope(const ForceWriteAllScope&) = delete;
  ForceWriteAllScope& operator=(const ForceWriteAllScope&) = delete;

private:
  BranchExchange& device_;
};

// Passes every call on and remembers how the write of one parameter went.
class WriteWatch : public ExchangeContext {
public:
  WriteWatch(ExchangeContext& device, const Parameter& watched) : device_(device), watched_(watched) {}

  int CompareParameter(Parameter& p) override { return device_.CompareParameter(p); }
  int ReadParameter(Parameter& p, int groupFlag) override { return device_.ReadParameter(p, groupFlag); }
  int WriteParameter(Parameter& p, int mode) override {
    const int result = device_.WriteParameter(p, mode);
    if (&p == &watched_) {
      attempted = true;
      succeeded = result == 0;
    }
    return result;
  }
  bool CancelRequested() const override { return device_.CancelRequested(); }
  bool ForceWriteAll() const override { return device_.ForceWriteAll(); }
  void ShowProgressLine(const std::string& line, bool bold, std::uint32_t colour, bool italic) override {
    device_.ShowProgressLine(line, bold, colour, italic);
  }

  bool attempted = false;
  bool succeeded = false;

private:
  ExchangeContext& device_;
  const Parameter& watched_;
};

// Returns at the first active poll, since nothing ranks higher. std::max relies on kPollTimersOnly
// being greater than kPollNone: one idle timer deep in the tree lifts the result from none to
// timers only.
int PollStateOf(const DescBranch& branch) {
  int state = kPollNone;
  for (const Parameter* p : branch.Parameters()) {
    if (p->PollActive()) return kPollActive;
    if (p->HasPollTimer()) state = kPollTimersOnly;
  }
  for (const auto& sub : branch.SubBranches()) {
    const int s = PollStateOf(*sub);
    if (s == kPollActive) return kPollActive;
    state = std::max(state, s);
  }
  return state;
}

}  // namespace

// --- bulk operations ----------------------------------------------------------------------------

ExchangeCounts DescBranch::CompareAll(ExchangeContext& device) {
  // Cancel is checked anew on entry to each branch. Skipped branches add nothing, so after a
  // cancel the sum covers only what was done; ReadAll and WriteAll work the same way.
  if (device.CancelRequested()) return {};
  ExchangeCounts counts = InvisibleElement::CompareAll(device);
  for (const auto& sub : m_SubBranches) counts += sub->CompareAll(device);
  return counts;
}

ExchangeCounts DescBranch::ReadAll(ExchangeContext& device) {
  if (device.CancelRequested()) return {};
  ExchangeCounts counts = InvisibleElement::ReadAll(device);
  for (const auto& sub : m_SubBranches) counts += sub->ReadAll(device);
  return counts;
}

ExchangeCounts DescBranch::WriteAll(ExchangeContext& device, int mode) {
  if (device.CancelRequested()) return {};
  if (auto* exchange = dynamic_cast<BranchExchange*>(&device);
      exchange && exchange->WritingAll() && NetworkNodeOf(*exchange, this) >= 0) {
    Parameter* node = FindParameter(tree_texts::kNodeName);
    // Without a usable value there would be nothing to put back after the node is set to 0, so the
    // branch is then written the ordinary way.
    if (node && HoldsValue(*node)) return WriteNetworkNode(*exchange, mode, *node);
  }
  ExchangeCounts counts = InvisibleElement::WriteAll(device, mode);
  for (const auto& sub : m_SubBranches) counts += sub->WriteAll(device, mode);
  return counts;
}

// Writes the branch with its node switched off: node to 0, the group parameter, the sub-branches,
// and last the branch's own parameters with the kept node value. The caller has checked that the
// branch is a network node, so which is never -1.
ExchangeCounts DescBranch::WriteNetworkNode(BranchExchange& device, int mode, Parameter& node) {
  const int which = NetworkNodeOf(device, this);
  const std::string kept = node.Value();
  ForceWriteAllScope force(device);

  node.SetValue("0");
  // The results of this write and the group's are not counted; the node's outcome is taken from
  // the later pass.
  device.WriteParameter(node, 1);
  if (Parameter* group = device.FindTableParameter(tree_texts::kGroupName, which)) device.WriteParameter(*group, 1);
  // The sub-branches' counters are not part of the branch's result.
  for (const auto& sub : m_SubBranches) sub->WriteAll(device, mode);
  // Has to precede the next WriteAll, which would otherwise write 0 again.
  node.SetValue(kept);

  WriteWatch watch(device, node);
  ExchangeCounts counts = InvisibleElement::WriteAll(watch, mode);
  if (!watch.succeeded) {
    // Cancelled, failed or not due in this mode: the node must not stay switched off.
    const int result = device.RestoreParameter(node);
    // A tried but failed write is already in the counts. One never tried is not, so the restore
    // stands for it: 4 done becomes 5, and failed rises by one only if the restore fails.
    if (!watch.attempted) {
      ++counts.done;
      if (result != 0) ++counts.failed;
    }
  }
  return counts;
}

void DescBranch::ResetToNoData() {
  ObjectWithParameters::ResetToNoData();
  for (const auto& sub : m_SubBranches) sub->ResetToNoData();
}

void DescBranch::ExportDbf(std::vector<ParameterDbfRecord>& records) const {
  ObjectWithParameters::ExportDbf(records);
  for (const auto& sub : m_SubBranches) sub->ExportDbf(records);
}

// One counter and one list go through the whole subtree, so the missing parameters are gathered
// across branches and not per branch.
void DescBranch::ImportDbf(const DbfRecordMap& records, int listLimit, int& missingCount, std::string& missingList) {
  ObjectWithParameters::ImportDbf(records, listLimit, missingCount, missingList);
  for (const auto& sub : m_SubBranches) sub->ImportDbf(records, listLimit, missingCount, missingList);
}

// --- the tree-list control -----------------------------------------------------------------------

TreeItem DescBranch::AddBranchToTree(TreeSink& tree, TreeItem parent, int mode, const DescBranch* open,
                                     bool showLinearIndex) {
  // The branch gets an item of its own anew: no connector rows stand under it yet.
  m_bConnectorTextsApplied = false;
  if (mode == kInsertFresh) m_nFillPosition = 0;
  // The open branch passes -1, whatever the mode. On a fresh insert another branch passes 1,
  // lowered to 0 by the next line if it has sub-branches, whose rows stand under it anyway.
  int count = this == open ? -1 : mode == kInsertFresh ? 1 : mode;
  if (count == 1 && !m_SubBranches.empty()) count = 0;
  TreeItem item = InvisibleElement::AddToTree(tree, parent, count, showLinearIndex);
  if (!item) return nullptr;

  for (const auto& sub : m_SubBranches) {
    // A leaf with a single parameter gets no item of its own: the parameter's row takes the
    // branch's name and stands directly under this one. Such a leaf has no connectors, so its
    // connector texts count as applied.
    if (IsSingleParameterLeaf(*sub)) {
      Parameter& p = *sub->m_Parameters.front();
      p.SetCaption(sub->GetName());
      InsertParameterItem(tree, item, p, showLinearIndex);
      sub->m_bConnectorTextsApplied = true;
    } else {
      sub->AddBranchToTree(tree, item, mode, open, showLinearIndex);
    }
  }
  // A fill position of -1 means every parameter is in the tree already.
  if (m_nFillPosition < 0 || m_nFillPosition == static_cast<int>(m_Parameters.size())) ApplyConnectorTexts(tree, item);
  return item;
}

// --- walks and searches --------------------------------------------------------------------------

int DescBranch::CountParameters(int mode) const {
  int count = 0;
  for (const Parameter* p : m_Parameters) count += CountedBy(*p, mode) ? 1 : 0;
  for (const auto& sub : m_SubBranches) count += sub->CountParameters(mode);
  return count;
}

void DescBranch::ClearValues() {
  for (Parameter* p : m_Parameters) p->SetValue(texts::kNoData);
  for (const auto& sub : m_SubBranches) sub->ClearValues();
}

// Picks out the same leaves as AddBranchToTree does, so what is returned matches the row in the
// tree.
TreeObject DescBranch::GetSingleParameterOrSelf() {
  if (IsSingleParameterLeaf(*this)) return TreeObject(m_Parameters.front());
  return TreeObject(static_cast<ObjectWithParameters*>(this));
}

DescBranch* DescBranch::FindBranchOf(const Parameter* parameter) {
  if (std::find(m_Parameters.begin(), m_Parameters.end(), parameter) != m_Parameters.end()) return this;
  for (const auto& sub : m_SubBranches) {
    if (DescBranch* found = sub->FindBranchOf(parameter)) return found;
  }
  return nullptr;
}

// branch may be null. It is set only on a hit and keeps its old value when nothing is found.
Parameter* DescBranch::FindParameterRecursive(std::string_view name, int index, DescBranch** branch) {
  if (Parameter* p = FindParameterByIndex(name, index)) {
    if (branch) *branch = this;
    return p;
  }
  for (const auto& sub : m_SubBranches) {
    if (Parameter* p = sub->FindParameterRecursive(name, index, branch)) return p;
  }
  return nullptr;
}

int DescBranch::FindParametersByText(std::vector<Parameter*>& list, std::string_view names) {
  int count = 0;
  for (Parameter* p : m_Parameters) {
    const std::string& name = p->Name();
    if (name.empty()) continue;
    const std::string withColon = name + ":";
    // When the text holds the name followed by a colon, the index must match too. The closing
    // space keeps index 3 from being found in "P:30 ", and the last entry therefore needs a space
    // as well.
    const bool taken = text::ContainsNoCase(names, withColon)
                           ? text::ContainsNoCase(names, withColon + std::to_string(p->m_nLinearIndex) + " ")
                           : text::ContainsNoCase(names, name);
    if (!taken) continue;
    list.push_back(p);
    ++count;
  }
  for (const auto& sub : m_SubBranches) count += sub->FindParametersByText(list, names);
  return count;
}

// One row per name, regardless of case, over the whole walk. The first parameter met sets the
// path, type and limits; later ones only widen the index range and narrow the step.
void DescBranch::CollectParameterInfo(std::string groupPath, std::vector<ParameterInfo>& rows) const {
  for (const Parameter* p : m_Parameters) {
    const std::int64_t i = p->m_nLinearIndex;
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const ParameterInfo& r) { return text::EqualsNoCase(r.name, p->Name()); });
    if (row == rows.end()) {
      rows.push_back(ParameterInfo{groupPath, p->Name(), p->GetDescription(), p->Type(), p->m_nAttrPeriod,
                                   p->m_nLinearIndex, ParameterInfo::kNoStep, p->m_nLinearIndex, p->Decimals(),
                                   p->Upper(), p->Lower()});
      continue;
    }
    // Take the indexes 4, 2, 8 in that order: 2 lowers firstIndex and gives the step 2; 8 raises
    // lastIndex, and its distances 6 and 4 leave the step at 2. The row ends as 2 to 8, step 2.
    // The distances are in 64 bits so that the subtraction cannot overflow.
    std::int64_t f = i - row->firstIndex;
    if (f < 0) {
      row->firstIndex = p->m_nLinearIndex;
      f = -f;
    }
    std::int64_t d = row->lastIndex - i;
    if (d < 0) {
      row->lastIndex = p->m_nLinearIndex;
      d = -d;
    }
    if (f != 0 && f < row->indexStep) row->indexStep = static_cast<int>(f);
    if (d != 0 && d < row->indexStep) row->indexStep = static_cast<int>(d);
  }
  // An empty starting path gets no separator: sub-branch A has the path A, and B under it has A,
  // separator, B.
  if (!groupPath.empty()) groupPath += tree_texts::kGroupSeparator;
  for (const auto& sub : m_SubBranches) sub->CollectParameterInfo(groupPath + sub->GetName(), rows);
}

void DescBranch::CreateParameterTimers() {
  std::unordered_set<const Parameter*> done;
  CreateParameterTimers(done);
}

void DescBranch::CreateParameterTimers(std::unordered_set<const Parameter*>& done) {
  for (Parameter* p : m_Parameters) {
    // A second reference would see the index already moved and the has-index flag cleared.
    if (!done.insert(p).second) continue;
    p->CreatePollTimer();
    // Reads m_bHasIndex before the next line clears it. With the flag, an index of -1 stays -1;
    // without it, -1 becomes 0 and 5 stays 5.
    p->m_nAddressOffset = p->m_bHasIndex || p->m_nLinearIndex >= 0 ? p->m_nLinearIndex : 0;
    p->m_bHasIndex = false;
  }
  for (const auto& sub : m_SubBranches) sub->CreateParameterTimers(done);
}

int DescBranch::GetPollState() const { return PollStateOf(*this); }

int DescBranch::CollectPolledParameters(std::vector<Parameter*>& list) const {
  int count = 0;
  for (Parameter* p : m_Parameters) {
    if (!p->HasPollTimer()) continue;
    list.push_back(p);
    ++count;
  }
  for (const auto& sub : m_SubBranches) count += sub->CollectPolledParameters(list);
  return count;
}

int DescBranch::CollectErrorParameters(std::vector<Parameter*>& list) const {
  int count = 0;
  for (Parameter* p : m_Parameters) {
    // Also skips what the list held before the call, so the count tells only the parameters added
    // here.
    if (!IsFailureStatus(p->Status()) || Holds(list, p)) continue;
    list.push_back(p);
    ++count;
  }
  for (const auto& sub : m_SubBranches) count += sub->CollectErrorParameters(list);
  return count;
}

// --- free functions -------------------------------------------------------------------------------

Parameter* FindDeviceParameter(ParameterTableView& table, std::string_view name, int index) {
  // A negative index takes the first parameter with the name. Names match regardless of case, and
  // null entries of the table are skipped.
  const int size = table.TableSize();
  for (int i = 0; i < size; ++i) {
    Parameter* p = table.TableParameter(i);
    if (!p || !text::EqualsNoCase(p->Name(), name)) continue;
    if (index < 0 || p->m_nLinearIndex == index) return p;
  }
  return nullptr;
}

FailedWriteResult WriteFailedParameters(GroupWriteLauncher& device, DescBranch& branch) {
  std::vector<Parameter*>& list = device.GroupParameters();
  // The list belongs to the device and may hold entries of an earlier group. They must go first:
  // an old entry would be taken for a duplicate and left out of the count.
  list.clear();
  g_ProgressDone = 0;
  const int count = branch.CollectErrorParameters(list);
  device.SetProgressTotal(count);
  if (count == 0) return FailedWriteResult::kNothingFailed;
  return device.RunExchangeDialog(kExchangeGroupWrite) ? FailedWriteResult::kWritten : FailedWriteResult::kNotRun;
}

}  // namespace model
