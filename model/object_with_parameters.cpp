/*
 * Implements the parameter list's operations as passes over m_Parameters in array order. SetValue
 * and SetValueAsUser store texts under the model mutex, and the change flags decide what WriteAll
 * sends in mode 0. Bulk exchanges hand the parameters to an ExchangeContext, ask it about
 * cancellation and return counts. The tree can be filled in two steps, with m_nFillPosition
 * carrying the place from AddToTree to AddRemainingToTree. An ownership flag decides whether
 * dropping the list also deletes the parameters.
 */
#include "model/object_with_parameters.h"

#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/exchange_context.h"
#include "model/model_lock.h"
#include "model/parameter.h"
#include "model/parameter_texts.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace model {
namespace {

namespace text = platform::text;

constexpr const char* kCommonIndexFormat = "(%i)";
constexpr std::string_view kSuspiciousIndex1 = "Параметер '";
constexpr std::string_view kSuspiciousIndex2 = "' (";
constexpr std::string_view kSuspiciousIndex3 = ") имеет подозрительный линейный индекс.";
constexpr const char* kWarningCaption = "Предупреждение";
constexpr std::string_view kMissingIndent = " ";
constexpr const char* kMissingIndexFormat = ":%i";
constexpr std::string_view kMissingOpen = " (";
constexpr std::string_view kMissingClose = ")";
constexpr std::string_view kMissingMore = "\n и другие (не перечислены)";

int ImageFor(const Parameter& p) {
  if (!p.IsEditable()) return kImageReadOnly;
  return p.IsListType() ? kImageEditableList : kImageEditable;
}

// A negative mode picks the parameters that have a default text, editable or not. Otherwise a
// read-only parameter needs its own force mark or the device-wide one; in mode 0 that lifts only
// the read-only bar, and a change flag is still required.
bool ShouldWrite(const Parameter& p, int mode, bool forceWriteAll) {
  const bool changed = p.AnyChangeFlag();
  if (mode < 0) return !p.m_strDefault.empty();
  if (!p.IsEditable() && !p.m_bForceWrite && !forceWriteAll) return false;
  return mode > 0 || changed;
}

}  // namespace

ObjectWithParameters::~ObjectWithParameters() { DeleteParameters(); }

// A view just forgets its pointers, since the parameters belong to another owner that deletes
// them.
void ObjectWithParameters::DeleteParameters() {
  if (m_bOwnsParameters) {
    for (Parameter* p : m_Parameters) delete p;
  }
  m_Parameters.clear();
}

void ObjectWithParameters::AddParameter(Parameter* parameter) { m_Parameters.push_back(parameter); }

void ObjectWithParameters::Store(platform::ArchiveWriter& archive) const {
  for (const Parameter* p : m_Parameters) p->Store(archive);
}

void ObjectWithParameters::Load(platform::ArchiveReader& archive) {
  for (Parameter* p : m_Parameters) p->Load(archive);
}

void ObjectWithParameters::CreateParameters() { DeleteParameters(); }

Parameter* ObjectWithParameters::FindParameter(std::string_view name) const {
  for (Parameter* p : m_Parameters)
    if (text::EqualsNoCase(p->Name(), name)) return p;
  return nullptr;
}

Parameter* ObjectWithParameters::FindParameterByIndex(std::string_view name, int index) const {
  for (Parameter* p : m_Parameters) {
    if (!text::EqualsNoCase(p->Name(), name)) continue;
    // A negative index accepts the first parameter of the name. With two of one name at indexes 0
    // and 1, asking for 1 skips the first.
    if (index < 0 || p->m_nLinearIndex == index) return p;
  }
  return nullptr;
}

std::string ObjectWithParameters::GetValue(std::string_view name) const {
  const Parameter* p = FindParameter(name);
  return p ? p->Value() : std::string();
}

int ObjectWithParameters::SetValue(std::string_view name, std::string_view value,
                                   bool setChangeFlag) {
  Parameter* p = FindParameter(name);
  if (!p) return 0;
  // Leaves before the lock below, because SetValueAsUser takes the same mutex itself.
  if (setChangeFlag) {
    SetValueAsUser(*p, value);
    return 1;
  }
  std::lock_guard lock(ModelMutex());
  p->MyConverter::SetValue(value);
  return 1;
}

void SetValueAsUser(Parameter& parameter, std::string_view value) {
  std::lock_guard lock(ModelMutex());
  // Compared before the new text is stored, as afterwards the two would be equal. The mark is
  // raised here but not lowered, so setting the old text again leaves it. A change of case alone
  // is stored without a mark.
  if (!text::EqualsNoCaseRu(parameter.Value(), value)) parameter.SetChangedByUser(true);
  parameter.MyConverter::SetValue(value);
}

void ObjectWithParameters::CopyValues(ObjectWithParameters* target,
                                      const ObjectWithParameters& source) {
  if (!target) return;
  // After the reset, parameters the source lacks stay at the no-data text, and a copied value
  // counts as changed unless it is that text itself. Source names unknown to the target are passed
  // over, as SetValue then returns 0.
  target->ResetToNoData();
  for (const Parameter* p : source.m_Parameters) target->SetValue(p->Name(), p->Value(), true);
}

ExchangeCounts ObjectWithParameters::CompareAll(ExchangeContext& device) {
  if (device.CancelRequested()) return {};
  ExchangeCounts counts;
  for (std::size_t i = 0; i < m_Parameters.size(); ++i) {
    if (device.CompareParameter(*m_Parameters[i]) != 0) ++counts.failed;
    ++g_ProgressDone;
    if (device.CancelRequested()) {
      // The parameter being handled at the cancel is left out: a cancel seen after the third gives
      // 2, though `failed` may include the third.
      counts.done = static_cast<int>(i);
      return counts;
    }
  }
  counts.done = static_cast<int>(m_Parameters.size());
  return counts;
}

ExchangeCounts ObjectWithParameters::ReadAll(ExchangeContext& device) {
  if (device.CancelRequested()) return {};
  ExchangeCounts counts;
  for (std::size_t i = 0; i < m_Parameters.size(); ++i) {
    if (device.ReadParameter(*m_Parameters[i], 1) == 0) continue;
    ++counts.failed;
    if (device.CancelRequested()) {
      counts.done = static_cast<int>(i);
      return counts;
    }
  }
  counts.done = static_cast<int>(m_Parameters.size());
  return counts;
}

ExchangeCounts ObjectWithParameters::WriteAll(ExchangeContext& device, int mode) {
  if (device.CancelRequested()) return {};
  ExchangeCounts counts;
  for (Parameter* p : m_Parameters) {
    // Progress moves for each parameter in a full or initialising pass, but only for changed ones
    // in mode 0. It moves before ShouldWrite, so a parameter that is passed over can still count
    // as progress.
    if (mode != 0 || p->AnyChangeFlag()) ++g_ProgressDone;
    if (!ShouldWrite(*p, mode, device.ForceWriteAll())) continue;
    // Counts attempts, so failed writes are included: three tried and one refused gives done 3,
    // failed 1.
    ++counts.done;
    if (device.WriteParameter(*p, mode) != 0) ++counts.failed;
    if (device.CancelRequested()) break;
  }
  return counts;
}

void ObjectWithParameters::InsertParameterItem(TreeSink& tree, TreeItem parent, Parameter& parameter,
                                               bool showLinearIndex) const {
  const int image = ImageFor(parameter);
  parameter.AddToTree(tree, parent, image, image, showLinearIndex);
}

TreeItem ObjectWithParameters::AddToTree(TreeSink& tree, TreeItem parent, int count,
                                         bool showLinearIndex) {
  UpdateBranchItem(showLinearIndex, parent, tree);
  const std::size_t total = m_Parameters.size();
  // The sign is tested first, as a negative count cast to size_t would become huge. Of 120
  // parameters, a count of 50 inserts 50 and a count of 200 is cut to 120.
  const std::size_t n = count < 0 ? total : std::min<std::size_t>(static_cast<std::size_t>(count), total);
  for (std::size_t i = 0; i < n; ++i) InsertParameterItem(tree, parent, *m_Parameters[i], showLinearIndex);
  // -1 tells AddRemainingToTree that nothing is left. After 50 of 120 the position is 50, and that
  // call adds elements 50 to 119. A count of 0 leaves the position as it was.
  if (count < 0) m_nFillPosition = -1;
  else if (count > 0) m_nFillPosition = static_cast<std::int32_t>(n);
  return parent;
}

void ObjectWithParameters::AddRemainingToTree(TreeSink& tree, TreeItem parent, bool showLinearIndex) {
  if (m_nFillPosition < 0) return;
  for (std::size_t i = static_cast<std::size_t>(m_nFillPosition); i < m_Parameters.size(); ++i)
    InsertParameterItem(tree, parent, *m_Parameters[i], showLinearIndex);
  m_nFillPosition = static_cast<std::int32_t>(m_Parameters.size());
}

void ObjectWithParameters::UpdateBranchItem(bool show, TreeItem item, TreeSink& tree) const {
  // An unknown index leaves the column untouched; a known one that is not to be shown clears it.
  if (m_nLinearIndex >= 0)
    tree.SetItemText(item, 1, show ? text::Format(kCommonIndexFormat, m_nLinearIndex) : std::string());
  // Also when the tree is built: a file opened again keeps the failures of its last exchange.
  if (dynamic_cast<const DescBranch*>(this))
    tree.SetItemColor(item, tree.BranchItemHasError(*this) ? kColourRed : kColourBlack, true);
}

// While the index is unknown, adopts that of the first parameter that has one, without checking
// the others. Later calls compare and show one warning per deviating parameter, altering nothing.
// With indexes 4, 4, 5 the first call returns 4; the next warns about the third and returns 4
// again.
int ObjectWithParameters::GetLinearIndex() {
  if (m_nLinearIndex == -1) {
    for (const Parameter* p : m_Parameters) {
      if (!p->m_bHasIndex) continue;
      m_nLinearIndex = p->m_nLinearIndex;
      break;
    }
    return m_nLinearIndex;
  }
  for (const Parameter* p : m_Parameters) {
    if (!p->m_bHasIndex || p->m_nLinearIndex == m_nLinearIndex) continue;
    platform::PromptRequest warning;
    warning.caption = kWarningCaption;
    warning.text = std::string(kSuspiciousIndex1) + p->Name() + std::string(kSuspiciousIndex2) +
                   p->GetDescription() + std::string(kSuspiciousIndex3);
    warning.icon = platform::PromptIcon::Warning;
    platform::ShowPrompt(warning);
  }
  return m_nLinearIndex;
}

// Sets the element and its indexed parameters together, so GetLinearIndex finds no mismatch
// afterwards.
void ObjectWithParameters::SetLinearIndex(int index) {
  for (Parameter* p : m_Parameters)
    if (p->m_bHasIndex) p->m_nLinearIndex = index;
  m_nLinearIndex = index;
}

int ObjectWithParameters::GetModifiedState() const {
  for (const Parameter* p : m_Parameters)
    if (p->AnyChangeFlag()) return kModified;
  return kNotModified;
}

void ObjectWithParameters::ClearChangeFlags() {
  for (Parameter* p : m_Parameters) p->ClearChangeFlags();
}

void ObjectWithParameters::ResetToNoData() {
  std::lock_guard lock(ModelMutex());
  for (Parameter* p : m_Parameters) {
    // Goes to the converter directly, because the mutex is already held and the element's SetValue
    // would take it again.
    p->MyConverter::SetValue(texts::kNoData);
    p->SetStatus("");
    p->SetAccess(1);
    p->SetOwner(0);
    p->ClearChangeFlags();
  }
}

// An empty status and the not-initialised text are no problem; a status starting with the
// difference prefix counts only on request.
bool ObjectWithParameters::HasExchangeProblem(bool includeDifferences) const {
  for (const Parameter* p : m_Parameters) {
    const std::string status = p->Status();
    if (status.empty() || status == texts::kNotInitialised) continue;
    if (!includeDifferences && status.starts_with(texts::kDifferencePrefix)) continue;
    return true;
  }
  return false;
}

bool ObjectWithParameters::IsChanged(bool withAttributes) const {
  for (const Parameter* p : m_Parameters) {
    if (p->ChangedByUser()) return true;
    if (withAttributes && (p->AccessChanged() || p->OwnerChanged())) return true;
  }
  return false;
}

bool ObjectWithParameters::HasNoData() const {
  for (const Parameter* p : m_Parameters)
    if (text::EqualsNoCaseRu(p->Value(), texts::kNoData)) return true;
  return false;
}

void ObjectWithParameters::ExportDbf(std::vector<ParameterDbfRecord>& records) const {
  for (const Parameter* p : m_Parameters) p->WriteDbfRecord(records);
}

void ObjectWithParameters::ImportDbf(const DbfRecordMap& records, int listLimit, int& missingCount,
                                     std::string& missingList) {
  for (Parameter* p : m_Parameters) {
    const auto found = records.find(DbfImportKey(p->m_nLinearIndex, p->GetHashCode()));
    if (found != records.end()) {
      p->ReadDbfRecord(found->second);
      continue;
    }
    ++missingCount;
    // With a limit of 3 the first two misses are listed, the third adds the closing line, and
    // later ones are just counted. The counter is the caller's, so the limit spans successive
    // calls that pass the same one.
    if (missingCount < listLimit) {
      if (!missingList.empty()) missingList += '\n';
      missingList += kMissingIndent;
      missingList += p->Name();
      if (p->m_bHasIndex) missingList += text::Format(kMissingIndexFormat, p->m_nLinearIndex);
      missingList += kMissingOpen;
      missingList += p->GetDescription();
      missingList += kMissingClose;
    }
    if (missingCount == listLimit) missingList += kMissingMore;
    // Reached for each parameter without a record, whether or not it was listed.
    ClearImportedValue(*p);
  }
}

}  // namespace model
