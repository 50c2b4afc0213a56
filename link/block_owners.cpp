// Which of the two control objects a function block belongs to. Nothing stores it: it follows from the
// structure parameters (which channel feeds which switch, which converter a zone is linked to, which
// key drives which output element) and from the connectors of the branches bound to the blocks.
//
// A rule that meets a deciding value the device has not reported yet ("Нет данных") answers "no data"
// rather than "switched off": before the structure parameters are read nothing may look settled.

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/device.h"
#include "model/connector.h"
#include "model/connector_links.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "platform/text.h"

namespace {

namespace text = platform::text;
using model::Connector;
using model::DescBranch;
using model::Parameter;

// Texts as the device's trees and the users know them.
constexpr char kChannelWord[] = "Канал";
constexpr char kSwitchWord[] = "Коммутатор";
constexpr char kZoneCountName[] = "nPC";
constexpr char kZoneLink1[] = "Ссылка №1 на зону ИМ";
constexpr char kZoneLink2[] = "Ссылка №2 на зону ИМ";
constexpr char kLinkCaption[] = "Ссылка №";
constexpr char kOutputLinkOwner[] = "на вых.элемент";

constexpr char kTextObject1[] = "принадлежит объекту №1";
constexpr char kTextObject2[] = "принадлежит объекту №2";
constexpr char kTextOff[] = "отключен(о)";
constexpr char kTextContradiction[] = "противоречия знач-ий параметров!";
constexpr char kTextMissing[] = "элемент отсутствует или не инициализирован";
constexpr char kTextUnknown[] = "<не знаю>";

// Structure-table codes.
constexpr int kConverterInputCode = 100;
constexpr int kSwitchInputCode = 101;  // to 104, one per regulator input
constexpr int kSwitchInputs = 4;
constexpr int kChannelOwnerCode = 105;
constexpr int kKeyNumberCode = 112;
constexpr int kKeyOutputCode = 113;
constexpr int kKeyCountCode = 114;
constexpr int kObjectCountCode = 200;

constexpr int kObjects = 2;
constexpr int kChannels = 8;
constexpr int kSwitches = 2;
constexpr int kKeysPerObject = 8;
constexpr int kKeyNumbers = 8;
constexpr int kOutputReferences = 3;  // a key reference names output element 1 to 3 at most

bool HoldsNoData(const Parameter& p) { return p.Value() == model::texts::kNoData; }

// The number a value stands for: the item's position for an enumeration (so "Регулятор №3" of the
// items "Регулятор отключен:Регулятор №1:..." is 3), else the value read as a decimal number.
std::optional<long> NumberOf(const Parameter& p) {
  if (const auto item = model::ConnectorNumber(p)) {
    return static_cast<long>(std::clamp<std::int64_t>(*item, LONG_MIN, LONG_MAX));
  }
  return text::ScanDecimal(p.Value());
}

// As the C library reads an integer: 0 when the value is no number.
long IntegerValue(const Parameter& p) { return NumberOf(p).value_or(0); }

// The number the value ends with, read whole so that "№12" is twelve and not two; nothing when the
// value does not end in a digit ("Отключен", "Не подключен", an empty text).
std::optional<long> TrailingNumber(std::string_view value) {
  std::size_t start = value.size();
  while (start > 0 && value[start - 1] >= '0' && value[start - 1] <= '9') --start;
  if (start == value.size()) return std::nullopt;
  long number = 0;
  for (std::size_t i = start; i < value.size(); ++i) {
    if (number > (LONG_MAX - 9) / 10) return LONG_MAX;
    number = number * 10 + (value[i] - '0');
  }
  return number;
}

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

long CountCapped(const Parameter& p, long cap) { return std::clamp(IntegerValue(p), 0L, cap); }

enum class Link { None, NoData, Linked };

// Whether a parameter of that name in the branch or its sub-branches has not been read yet. The link
// text cannot tell: it reads "Нет данных" for a value outside the connector's range as well.
bool DecidingValueMissing(const DescBranch& branch, std::string_view name) {
  for (const Parameter* p : branch.Parameters()) {
    if (text::EqualsNoCase(p->Name(), name) && HoldsNoData(*p)) return true;
  }
  for (const auto& sub : branch.SubBranches()) {
    if (DecidingValueMissing(*sub, name)) return true;
  }
  return false;
}

// Whether the connector, evaluated for the branch that owns it, names the target element. The number
// of the link text is matched whole: "Выходной элемент №1" does not name "Выходной элемент №10".
Link LinkOf(const Connector& connector, const DescBranch& owner, const model::VisibleElement* target) {
  if (target && model::ContainsLinkText(target->GetName(), model::GetLinkText(connector, owner))) return Link::Linked;
  return DecidingValueMissing(owner, connector.m_strParameterName) ? Link::NoData : Link::None;
}

// Every connector of the branch and its sub-branches, with the branch that owns it; the walk stops as
// soon as `visit` answers true, and then the answer is true.
bool AnyConnector(const DescBranch& branch, const std::function<bool(const Connector&, const DescBranch&)>& visit) {
  for (const auto& connector : branch.Connectors()) {
    if (visit(*connector, branch)) return true;
  }
  for (const auto& sub : branch.SubBranches()) {
    if (AnyConnector(*sub, visit)) return true;
  }
  return false;
}

// Whether a zone link of a converter's range ("Ссылка №k на зону ИМ" in its caption or its branch's
// name) points at the zone; a link without data sets `unknown`.
bool ZoneLinkPointsAt(const DescBranch& range, std::string_view linkName, const model::VisibleElement* zone,
                      bool& unknown) {
  return AnyConnector(range, [&](const Connector& connector, const DescBranch& owner) {
    if (!model::ContainsLinkText(connector.m_strText, linkName) &&
        !model::ContainsLinkText(connector.m_strOwnerName, linkName)) {
      return false;
    }
    const Link link = LinkOf(connector, owner, zone);
    if (link == Link::NoData) unknown = true;
    return link == Link::Linked;
  });
}

DescBranch* BranchOf(const model::SchemeBlock& block) { return dynamic_cast<DescBranch*>(block.Element()); }

}  // namespace

std::string GetOwnerText(int owner) {
  switch (owner) {
    case kOwnerObject1: return kTextObject1;
    case kOwnerObject2: return kTextObject2;
    case kOwnerNoData: return std::string("<") + model::texts::kNoData + ">";
    case kOwnerOff: return kTextOff;
    case kOwnerContradiction: return kTextContradiction;
    case kOwnerMissing: return kTextMissing;
    default: return kTextUnknown;
  }
}

int Device::GetChannelOwner(int channel) const {
  if (channel < 0 || channel >= kChannels) return kOwnerNoData;
  const Parameter* entry = m_StructureTables.Get(kChannelOwnerCode, channel);
  if (!entry || HoldsNoData(*entry)) return kOwnerNoData;
  const auto object = TrailingNumber(entry->Value());
  if (object == 1) return kOwnerObject1;
  if (object == 2) return kOwnerObject2;
  return kOwnerOff;
}

int Device::GetSwitchOwner(int switchIndex) const {
  if (switchIndex < 0 || switchIndex >= kSwitches) return kOwnerNoData;
  int result = kOwnerOff;
  for (int input = 0; input < kSwitchInputs; ++input) {
    const Parameter* entry = m_StructureTables.Get(kSwitchInputCode + input, switchIndex);
    if (!entry || HoldsNoData(*entry)) return kOwnerNoData;
    const long regulator = IntegerValue(*entry);
    if (regulator > kChannels) return kOwnerNoData;
    if (regulator < 1) continue;  // the input is not used
    if (result == kOwnerNoData || result == kOwnerOff) result = GetChannelOwner(static_cast<int>(regulator - 1));
  }
  return result;
}

int Device::GetInputOwner(const Parameter* entry) const {
  if (!entry) return kOwnerNoData;
  const std::string value = entry->Value();
  if (value.empty() || value == model::texts::kNoData) return kOwnerNoData;
  const auto number = TrailingNumber(value);
  if (!number || *number == 0) return kOwnerOff;
  if (Contains(value, kChannelWord) && *number <= kChannels) return GetChannelOwner(static_cast<int>(*number - 1));
  if (Contains(value, kSwitchWord) && *number <= kSwitches) return GetSwitchOwner(static_cast<int>(*number - 1));
  return kOwnerContradiction;
}

int Device::GetZoneOwner(int zone) {
  if (zone < 0 || zone >= static_cast<int>(model::SchemeBlockSet::kZones)) return kOwnerOff;
  const model::VisibleElement* zoneElement = m_Blocks.Zones()[static_cast<std::size_t>(zone)].Element();
  if (!zoneElement) return kOwnerOff;  // nothing can point at a zone without a branch
  bool unknown = false;
  for (int c = 0; c < static_cast<int>(model::SchemeBlockSet::kConverters); ++c) {
    const DescBranch* converter = BranchOf(m_Blocks.Converters()[static_cast<std::size_t>(c)]);
    if (!converter) continue;
    // The ranges are the sub-branches with a zone count; the set point has none and counts 0.
    for (const auto& range : converter->SubBranches()) {
      const Parameter* count = range->FindParameter(kZoneCountName);
      if (!count) continue;
      if (HoldsNoData(*count)) {
        unknown = true;
        continue;
      }
      const long zones = IntegerValue(*count);
      if (zones == 0) continue;
      if (ZoneLinkPointsAt(*range, kZoneLink1, zoneElement, unknown) ||
          (zones == 2 && ZoneLinkPointsAt(*range, kZoneLink2, zoneElement, unknown))) {
        return GetInputOwner(m_StructureTables.Get(kConverterInputCode, c));
      }
    }
  }
  return unknown ? kOwnerNoData : kOwnerOff;
}

int Device::FindZoneReference(int z) const {
  int result = kOwnerOff;
  for (int object = 0; object < kObjects; ++object) {
    const Parameter* count = m_StructureTables.Get(kKeyCountCode, object);
    if (!count || HoldsNoData(*count)) return kOwnerNoData;
    const long used = CountCapped(*count, kKeysPerObject);
    for (long j = 0; j < used; ++j) {
      const Parameter* key = m_StructureTables.Get(kKeyNumberCode, object * kKeysPerObject + static_cast<int>(j));
      if (!key || HoldsNoData(*key)) return kOwnerNoData;
      const auto number = NumberOf(*key);
      if (!number || *number != z) continue;
      if (result != kOwnerOff) return kOwnerContradiction;
      result = object;
    }
  }
  return result;
}

int Device::GetOutputElementOwner(int outputElement) {
  if (outputElement < 0 || outputElement >= static_cast<int>(model::SchemeBlockSet::kOutputElements)) {
    return kOwnerOff;
  }
  bool unknown = false;
  const model::VisibleElement* target =
      m_Blocks.OutputElements()[static_cast<std::size_t>(outputElement)].Element();
  if (target) {
    for (int zone = 0; zone < static_cast<int>(model::SchemeBlockSet::kZones); ++zone) {
      const DescBranch* zoneBranch = BranchOf(m_Blocks.Zones()[static_cast<std::size_t>(zone)]);
      if (!zoneBranch) continue;
      const bool linked = AnyConnector(*zoneBranch, [&](const Connector& connector, const DescBranch& owner) {
        if (!Contains(connector.m_strText, kLinkCaption) || !Contains(connector.m_strOwnerName, kOutputLinkOwner)) {
          return false;
        }
        const Link link = LinkOf(connector, owner, target);
        if (link == Link::NoData) unknown = true;
        return link == Link::Linked;
      });
      if (linked) return GetZoneOwner(zone);
    }
  }

  // Through the key assignments: the key that drives this output element, and the object whose
  // assignments hold that key.
  long objects = kObjects;
  if (const Parameter* count = m_StructureTables.Get(kObjectCountCode, 0)) {
    const long n = IntegerValue(*count);
    if (n != 0) objects = std::min<long>(n, kObjects);
  }
  for (int d = 0; d < kKeyNumbers; ++d) {
    for (int object = 0; object < objects; ++object) {
      const Parameter* count = m_StructureTables.Get(kKeyCountCode, object);
      if (!count) continue;
      if (HoldsNoData(*count)) unknown = true;
      const long used = CountCapped(*count, kKeysPerObject);
      for (long j = 0; j < used; ++j) {
        const int entry = object * kKeysPerObject + static_cast<int>(j);
        const Parameter* key = m_StructureTables.Get(kKeyNumberCode, entry);
        const Parameter* output = m_StructureTables.Get(kKeyOutputCode, entry);
        if (!key || !output) continue;
        if (HoldsNoData(*key) || HoldsNoData(*output)) {
          unknown = true;
          continue;
        }
        const long c = IntegerValue(*key);
        const auto reference = TrailingNumber(output->Value());
        const long k = reference ? *reference - 1 : -1;
        if (c >= 0 && c < kKeyNumbers && k >= 0 && k < kOutputReferences && c == d && k == outputElement) {
          return FindZoneReference(d);
        }
      }
    }
  }
  return unknown ? kOwnerNoData : kOwnerOff;
}
