#include "model/parameter.h"

#include <cmath>
#include <mutex>
#include <ostream>
#include <utility>

#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/name_hash.h"
#include "model/parameter_texts.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace model {
namespace {

using platform::text::EqualsNoCase;
using platform::text::Format;

constexpr double kRangeTolerance = 0.0009;
constexpr double kRoundingTolerance = 0.000001;
constexpr double kFractionTolerance = 0.00001;

std::mutex& WarningMutex() {
  static std::mutex mutex;
  return mutex;
}

ParameterWarning& WarningHandler() {
  static ParameterWarning handler;
  return handler;
}

void ShowWarning(const std::string& text, const std::string& caption) {
  ParameterWarning handler;
  {
    std::lock_guard lock(WarningMutex());
    handler = WarningHandler();
  }
  if (handler) {
    handler(text, caption);
    return;
  }
  platform::PromptRequest request;
  request.caption = caption;
  request.text = text;
  request.icon = platform::PromptIcon::Warning;
  platform::ShowPrompt(request);
}

bool HasExponent(std::string_view s) { return s.find_first_of("eE") != std::string_view::npos; }

// The number without an exponent and without trailing zeros after its point: 1.25e2 gives 125.
std::string PlainDecimal(double v) {
  std::string plain = Format("%.7f", v);
  while (plain.back() == '0') plain.pop_back();
  if (plain.back() == '.') plain.pop_back();
  return plain;
}

bool IsPlainTypeWord(std::string_view type) {
  for (std::string_view word : {texts::kTypeString, texts::kTypeAsci, texts::kTypeDecDot, texts::kTypeClock,
                                texts::kTypeStoredDot, texts::kTypeName}) {
    if (EqualsNoCase(type, word)) return true;
  }
  return type == texts::kUnknownType;
}

}  // namespace

std::uint16_t GetHashCode(std::string_view name) { return NameHash(name); }

ParameterWarning SetParameterWarningHandler(ParameterWarning handler) {
  std::lock_guard lock(WarningMutex());
  return std::exchange(WarningHandler(), std::move(handler));
}

struct Parameter::StoredFields {
  StoredPart converter;
  bool hasIndex = false;
  std::int32_t linearIndex = 0;
  std::int32_t addressOffset = 0;
  std::string status;
  bool changedByUser = false;
  bool accessChanged = false;
  bool ownerChanged = false;
  std::uint8_t access = 0;
  std::uint8_t owner = 0;
  std::int32_t privacy = 0;
  bool schemeLink = false;
};

Parameter::Parameter() : Parameter(std::string_view()) {}

Parameter::Parameter(std::string_view name) : MyConverter(name), m_strDescription(texts::kUnknownParameter) {
  ResetState();
}

Parameter::~Parameter() {
  if (m_ppSlot && *m_ppSlot == this) *m_ppSlot = nullptr;
}

std::uint16_t Parameter::GetHashCode() const { return NameHash(Name()); }

bool Parameter::IsListType() const { return !IsPlainTypeWord(Type()); }

std::string Parameter::GetTypeDescription(std::string_view type, int decimals) {
  if (EqualsNoCase(type, texts::kTypeStoredDot)) return decimals == 0 ? texts::kTypeDescFloat : texts::kTypeDescFixed;
  if (EqualsNoCase(type, texts::kTypeDecDot)) return texts::kTypeDescInteger;
  if (EqualsNoCase(type, texts::kTypeClock)) return texts::kTypeDescTime;
  if (EqualsNoCase(type, texts::kTypeAsci)) return texts::kTypeDescString;
  if (EqualsNoCase(type, texts::kTypeName)) return texts::kTypeDescBits;
  return std::string(type);
}

// --- guarded fields ---

std::string Parameter::Status() const {
  std::lock_guard lock(ModelMutex());
  return m_strStatus;
}
void Parameter::SetStatus(std::string_view status) {
  std::lock_guard lock(ModelMutex());
  m_strStatus = status;
}
bool Parameter::ChangedByUser() const {
  std::lock_guard lock(ModelMutex());
  return m_bChangedByUser;
}
void Parameter::SetChangedByUser(bool changed) {
  std::lock_guard lock(ModelMutex());
  m_bChangedByUser = changed;
}
bool Parameter::AccessChanged() const {
  std::lock_guard lock(ModelMutex());
  return m_bAccessChanged;
}
void Parameter::SetAccessChanged(bool changed) {
  std::lock_guard lock(ModelMutex());
  m_bAccessChanged = changed;
}
bool Parameter::OwnerChanged() const {
  std::lock_guard lock(ModelMutex());
  return m_bOwnerChanged;
}
void Parameter::SetOwnerChanged(bool changed) {
  std::lock_guard lock(ModelMutex());
  m_bOwnerChanged = changed;
}
bool Parameter::AnyChangeFlag() const {
  std::lock_guard lock(ModelMutex());
  return m_bChangedByUser || m_bAccessChanged || m_bOwnerChanged;
}
void Parameter::ClearChangeFlags() {
  std::lock_guard lock(ModelMutex());
  m_bChangedByUser = m_bAccessChanged = m_bOwnerChanged = false;
}
std::uint8_t Parameter::Access() const {
  std::lock_guard lock(ModelMutex());
  return m_nAccess;
}
void Parameter::SetAccess(std::uint8_t access) {
  std::lock_guard lock(ModelMutex());
  m_nAccess = access;
}
std::uint8_t Parameter::Owner() const {
  std::lock_guard lock(ModelMutex());
  return m_nOwner;
}
void Parameter::SetOwner(std::uint8_t owner) {
  std::lock_guard lock(ModelMutex());
  m_nOwner = owner;
}

void Parameter::ResetState() {
  m_bHasIndex = false;
  m_nLinearIndex = 0;
  m_bEditableTable = true;
  m_bEditableTree = true;
  m_nAttrPeriod = 0;
  std::lock_guard lock(ModelMutex());
  m_bChangedByUser = m_bAccessChanged = m_bOwnerChanged = false;
  SetValue(texts::kNoData);
  m_strStatus.clear();
  m_nOwner = 0;
  m_nAccess = 1;
}

// --- typed values ---

namespace {

// The typed fixed-point text cut to what the parameter can hold: after `decimals` digits behind the
// point; with no decimals, digits from the end while the digit string (points removed) is outside the
// range, so a value typed with a point where the device has none falls back into the range.
std::string TrimFixedText(std::string_view text, int decimals, const MyConverter& range) {
  if (decimals > 0) {
    const std::size_t point = text.find('.');
    if (point != std::string_view::npos && text.size() > point + 1 + static_cast<std::size_t>(decimals)) {
      return std::string(text.substr(0, point + 1 + decimals));
    }
    return std::string(text);
  }
  if (!range.HasRange()) return std::string(text);
  std::string digits(text);
  std::erase(digits, '.');
  const auto scanned = platform::text::ScanDecimal(digits);
  if (!scanned) return std::string(text);
  long n = *scanned;
  std::size_t keep = text.size();
  while ((n < range.Lower() || n > range.Upper()) && n >= 10 && keep > 1) {
    n /= 10;
    --keep;
  }
  std::string out(text.substr(0, keep));
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

bool Parameter::SetFromText(std::string_view text) {
  const std::string& type = Type();
  std::string stored(text);
  if (EqualsNoCase(type, texts::kTypeStoredDot)) {
    // Only a number and nothing after it: "12,5" read from its start would be 12, a value nobody typed.
    // Blanks after it are no part of it: the cut below counts characters from the end, and each blank
    // would keep one more digit (123.45 and a blank gave 123.4 where 123.45 gave 123).
    const std::string_view numberText = platform::text::TrimTrailingBlanks(text);
    if (!platform::text::IsWholeDecimalNumber(numberText)) return false;
    const auto typed = platform::text::ScanDouble(numberText);
    if (!typed) return false;
    if (HasRange() && (*typed < Lower() - kRangeTolerance || *typed > Upper() + kRangeTolerance)) return false;
    // Cut as typed, 1.25e2 would keep "1.2": the digits are cut where the written-out number has them.
    const std::string trimmed = TrimFixedText(
        HasExponent(numberText) ? PlainDecimal(*typed) : std::string(numberText), Decimals(), *this);
    const auto number = platform::text::ScanDouble(trimmed);
    if (!number) return false;
    if (std::fabs(*number - *typed) > kRoundingTolerance) {
      ShowWarning(texts::kRoundedFrom + std::string(text) + texts::kRoundedTo + trimmed, texts::kWarningCaption);
    }
    stored = Format("%.3f", *number);
    // A number that prints as zero is zero: "-0.000" is a value the device cannot hold (the write sends
    // no sign with a zero mantissa), so a file kept with it would differ from the device at every
    // comparison.
    if (stored == "-0.000") stored.erase(0, 1);
    // A number the fixed-point format cannot carry (a mantissa of 28 bits or more) could be held and
    // saved, but every write of it would fail.
    const auto held = platform::text::ScanDouble(stored);
    if (!held || !EncodeFixedPoint(*held, Decimals())) return false;
  } else if (EqualsNoCase(type, texts::kTypeClock)) {
    // The encoder reads the text with the same parser, so the value checked is the value sent.
    const auto seconds = ParseTimeText(text);
    if (!seconds) return false;
    if (HasRange() && (*seconds < Lower() || *seconds > Upper())) return false;
  } else if (EqualsNoCase(type, texts::kTypeDecDot)) {
    if (!platform::text::IsWholeDecimalNumber(text)) return false;
    const double v = platform::text::AtoF(text);
    if (HasRange() && (v < Lower() - kRangeTolerance || v > Upper() + kRangeTolerance)) return false;
    if (std::fabs(v - std::trunc(v)) > kFractionTolerance) return false;
    // The write reads the text as a decimal integer: "3e2" would go out as 3.
    const auto sent = platform::text::ScanDecimal(text);
    if (!sent || std::fabs(static_cast<double>(*sent) - v) > kFractionTolerance) return false;
    // The device takes a 16-bit word; a wider number could only be sent cut.
    if (v < -32768.0 || v > 65535.0) return false;
  } else if (EqualsNoCase(type, texts::kTypeName)) {
    if (!IsNetworkNameText(text)) return false;
  } else if (EqualsNoCase(type, texts::kTypeString) || EqualsNoCase(type, texts::kTypeAsci)) {
    // The configuration file and the device keep texts in Windows-1251: a sign it lacks would be held
    // and shown, and come back from the file as "?".
    bool storable = true;
    platform::text::Utf8ToCp1251(text, &storable);
    if (!storable) return false;
  }
  std::lock_guard lock(ModelMutex());
  SetValue(stored);
  m_bChangedByUser = true;
  return true;
}

// --- archive ---

void Parameter::Store(platform::ArchiveWriter& archive) const {
  std::lock_guard lock(ModelMutex());
  MyConverter::Store(archive);
  archive.WriteString(GetDescription());
  archive.WriteU8(m_bHasIndex ? 1 : 0);
  archive.WriteI32(m_nLinearIndex);
  archive.WriteI32(m_nAddressOffset);
  archive.WriteU8(m_bEditableTable ? 1 : 0);
  archive.WriteU8(m_bEditableTree ? 1 : 0);
  archive.WriteString(m_strStatus);
  archive.WriteU8(m_bChangedByUser ? 1 : 0);
  archive.WriteU8(m_bAccessChanged ? 1 : 0);
  archive.WriteU8(m_bOwnerChanged ? 1 : 0);
  archive.WriteU8(m_nAccess);
  archive.WriteU8(m_nOwner);
  archive.WriteI32(m_nPrivacy);
  archive.WriteU8(m_bSchemeLink ? 1 : 0);
}

void Parameter::Load(platform::ArchiveReader& archive) {
  // Everything is read first: a truncated or damaged archive throws and leaves the parameter as it was.
  StoredFields f;
  f.converter = ReadStoredPart(archive);
  archive.ReadString();  // the description comes from the parameter table
  f.hasIndex = archive.ReadU8() != 0;
  f.linearIndex = archive.ReadI32();
  f.addressOffset = archive.ReadI32();
  archive.ReadU8();  // editable flags: the parameter table and the tree decide them
  archive.ReadU8();
  f.status = archive.ReadString();
  f.changedByUser = archive.ReadU8() != 0;
  f.accessChanged = archive.ReadU8() != 0;
  f.ownerChanged = archive.ReadU8() != 0;
  f.access = archive.ReadU8();
  f.owner = archive.ReadU8();
  f.privacy = archive.ReadI32();
  f.schemeLink = archive.ReadU8() != 0;

  std::lock_guard lock(ModelMutex());
  ApplyStoredPart(f.converter);
  m_bHasIndex = f.hasIndex;
  m_nLinearIndex = f.linearIndex;
  m_nAddressOffset = f.addressOffset;
  m_strStatus = f.status;
  m_bChangedByUser = f.changedByUser;
  m_bAccessChanged = f.accessChanged;
  m_bOwnerChanged = f.ownerChanged;
  m_nAccess = f.access;
  m_nOwner = f.owner;
  m_nPrivacy = f.privacy;
  m_bSchemeLink = f.schemeLink;
}

// --- polling ---

void Parameter::CreatePollTimer() {
  if (!m_pPollTimer) m_pPollTimer = std::make_unique<platform::PeriodicTimer>();
}

int Parameter::StartPollTimer() {
  if (m_bPollActive || !m_pPollTimer) return 1;
  m_bPollActive = true;
  m_pPollTimer->Start(std::chrono::milliseconds(m_nPollPeriod));
  return 0;
}

int Parameter::StopPollTimer() {
  if (!m_pPollTimer) return 1;
  m_bPollActive = false;
  m_pPollTimer->Stop();
  return 0;
}

void Parameter::ReleasePollTimer() {
  m_bPollActive = false;
  m_pPollTimer.reset();
}

int Parameter::Poll(PollClient& client) {
  if (!m_bPollActive) return 1;
  client.ReadParameter(*this);
  return client.SendToActiveView(*this);
}

// --- tree ---

std::string Parameter::PolledRowLabel(bool showLinearIndex) const {
  std::string label = GetDescription();
  if (showLinearIndex) label += Format(texts::kPollLabelFormat, Name().c_str(), m_nAddressOffset);
  return label;
}

TreeItem Parameter::AddToTree(TreeSink& sink, TreeItem parent, int image, int selectedImage, bool showLinearIndex) {
  TreeItem item = nullptr;
  if (HasPollTimer()) {
    item = sink.InsertItemFast(TreeObject(this), PolledRowLabel(showLinearIndex), kImagePolled, kImagePolled, true,
                               false, parent, InsertAt::Last);
    if (!item) return nullptr;
    sink.SetItemText(item, 1, Format("%i", m_nPollPeriod));
    if ((theAppState().m_dwModeFlags & kModeNoDevice) == 0) {
      sink.SetItemStateImage(item, m_bPollActive ? kStateImageOn : kStateImageOff);
    }
  } else {
    const bool list = IsListType();
    const InsertAt where = EqualsNoCase(Name(), texts::kCmdNpc) ? InsertAt::First : InsertAt::Last;
    item = sink.InsertItemFast(TreeObject(this), GetDescription(), image, selectedImage, IsEditable() && !list,
                               IsEditable() && list, parent, where);
    if (!item) return nullptr;
    GetRowTexts(sink, item, showLinearIndex);
  }
  RememberItem(sink, item);
  return item;
}

Colour Parameter::RowColour() const {
  std::lock_guard lock(ModelMutex());
  if (!m_strStatus.empty() && m_strStatus != texts::kNotInitialised) {
    return m_strStatus.starts_with(texts::kDifferencePrefix) ? kColourBlue : kColourRed;
  }
  if (m_bChangedByUser || m_bAccessChanged || m_bOwnerChanged) return kColourGreen;
  return kColourBlack;
}

void Parameter::GetRowTexts(TreeSink& sink, TreeItem item, bool showLinearIndex) const {
  std::string label = Name();
  if (m_bHasIndex && showLinearIndex) label += Format(":%i", m_nLinearIndex);
  std::string value, status, access, owner;
  Colour colour;
  {
    std::lock_guard lock(ModelMutex());
    value = Value();
    status = m_strStatus;
    colour = RowColour();
    if (m_nAttrPeriod == 0) {
      // no attributes: both columns stay empty
    } else if (m_nLinearIndex % m_nAttrPeriod != 0) {
      access = owner = texts::kSeeAbove;
    } else if (value == texts::kNoData) {
      access = owner = texts::kNoData;
    } else {
      access = m_nAccess ? texts::kEditable : texts::kNotEditable;
      owner = m_nOwner ? texts::kOwnerFactory : texts::kOwnerUser;
    }
  }
  sink.SetItemTexts(item, label, value, access, owner, status, colour);
}

// --- HTML list ---
// Numbers go through Format, so a stream with another locale cannot change them.

void Parameter::WriteHtmlRow(std::ostream& out, int row, const ParameterInfo& info) {
  out << texts::kHtmlRowStart << Format("%d", row) << texts::kHtmlCellEnd;
  out << texts::kHtmlCellStart << HtmlEscape(info.name) << texts::kHtmlCellEnd;
  out << texts::kHtmlCellStart << Format("%04X", NameHash(info.name)) << texts::kHtmlCellEnd;
  out << texts::kHtmlCellStart << HtmlEscapeCaption(info.description) << texts::kHtmlCellEnd;

  out << texts::kHtmlCellStart;
  if (ValueKindOf(info.type) == ValueKind::Enumeration) {
    out << texts::kHtmlListStart;
    for (const std::string& item : EnumerationItems(info.type)) {
      if (item.find(texts::kHtmlHide) != std::string::npos) continue;
      out << texts::kHtmlItemStart << HtmlEscape(item) << "\n";
    }
    out << texts::kHtmlListEnd;
  } else {
    out << HtmlEscape(GetTypeDescription(info.type, info.decimals));
  }
  if (info.decimals != 0) out << Format("%d", info.decimals) << "\n";
  out << texts::kHtmlCellEnd;

  out << texts::kHtmlCellStart;
  if (info.firstIndex == info.lastIndex) {
    out << texts::kHtmlNoIndex;
  } else {
    const long long next = static_cast<long long>(info.firstIndex) + info.indexStep;
    out << Format("%d", info.firstIndex) << ", " << Format("%lld", next);
    if (next < info.lastIndex) out << " .. " << Format("%d", info.lastIndex);
  }
  out << texts::kHtmlCellEnd;

  out << texts::kHtmlCellStart;
  if (info.upper <= info.lower) {
    out << texts::kHtmlNoRange;
  } else {
    out << texts::kHtmlRangeFrom << Format("%g", info.lower) << texts::kHtmlRangeTo << Format("%g", info.upper);
  }
  out << texts::kHtmlCellEnd;

  out << texts::kHtmlCellStart;
  if (info.groupPeriod == 0) out << texts::kHtmlNoAttributes;
  else if (info.groupPeriod == 1) out << texts::kHtmlPlainAttributes;
  else out << texts::kHtmlCutAttributes << Format("%d", info.groupPeriod) << texts::kHtmlCutAttributesEnd;
  out << texts::kHtmlRowEnd;
}

}  // namespace model
