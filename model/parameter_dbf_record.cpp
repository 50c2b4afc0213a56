/*
 * Converts a parameter to and from one fixed 252-byte DBF record, with texts in code page 866 and
 * 32-bit numbers low byte first. Writing fills a blank record field by field and appends it to the
 * caller's list; reading takes texts, attributes and flags back but leaves the parameter's name,
 * indices and editing flags alone. Both directions, and the clearing of a value, hold ModelMutex()
 * throughout, so a worker thread can't change a guarded field halfway. The accessors they call
 * lock it again, so the mutex has to allow nested locking by one thread.
 */
#include "model/parameter_dbf_record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "model/converter_texts.h"
#include "model/model_lock.h"
#include "model/parameter.h"
#include "platform/text.h"

namespace model {

ParameterDbfRecord ParameterDbfRecord::FromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kSize) throw std::invalid_argument("a DBF parameter record has 252 bytes");
  ParameterDbfRecord r;
  std::copy(bytes.begin(), bytes.end(), r.bytes_.begin());
  return r;
}

// Clearing the whole field first keeps the tail of a longer earlier text from showing behind a
// shorter one. Text beyond size - 1 bytes is cut silently: a 10-byte field holds 9.
void ParameterDbfRecord::SetRawText(Text field, std::string_view oem) {
  const std::size_t at = Offset(field);
  const std::size_t size = Size(field);
  std::fill_n(bytes_.begin() + at, size, std::uint8_t{0});
  // A zero inside the text would end it early anyway; the field keeps its terminator.
  const std::size_t n = std::min(oem.size(), size - 1);
  std::memcpy(bytes_.data() + at, oem.data(), n);
}

void ParameterDbfRecord::SetText(Text field, std::string_view utf8) {
  SetRawText(field, platform::text::Utf8ToCp866(utf8));
}

std::string ParameterDbfRecord::RawText(Text field) const {
  const char* begin = reinterpret_cast<const char*>(bytes_.data() + Offset(field));
  const std::size_t size = Size(field);
  // A field filled to its last byte has no zero, so the search stops at the field's end and the
  // whole field is the text.
  const void* zero = std::memchr(begin, 0, size);
  const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : size;
  return std::string(begin, n);
}

std::string ParameterDbfRecord::GetText(Text field) const {
  std::string raw = RawText(field);
  while (!raw.empty() && raw.back() == ' ') raw.pop_back();
  return platform::text::Cp866ToUtf8(raw);
}

std::int32_t ParameterDbfRecord::GetI32(std::size_t at) const {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more can't
  // overflow a signed int. Bytes 2C 01 00 00 give 300.
  const std::uint32_t v = std::uint32_t{bytes_[at]} | std::uint32_t{bytes_[at + 1]} << 8 |
                          std::uint32_t{bytes_[at + 2]} << 16 | std::uint32_t{bytes_[at + 3]} << 24;
  return static_cast<std::int32_t>(v);
}

void ParameterDbfRecord::SetI32(std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::uint32_t DbfImportKey(std::int32_t linearIndex, std::uint16_t nameHash) {
  // Index 2 with hash 0x1234 gives 0x00021234. Only the low 16 bits of the index survive the
  // shift, so indices 65536 apart share a key.
  return (static_cast<std::uint32_t>(linearIndex) << 16) | nameHash;
}

void Parameter::WriteDbfRecord(std::vector<ParameterDbfRecord>& records) const {
  const Parameter& parameter = *this;
  using Text = ParameterDbfRecord::Text;
  ParameterDbfRecord r;
  std::lock_guard lock(ModelMutex());
  r.SetText(Text::Name, parameter.Name());
  r.SetText(Text::Description, parameter.GetDescription());
  r.SetText(Text::Value, parameter.Value());
  r.setHasIndex(parameter.m_bHasIndex);
  r.setLinearIndex(parameter.m_nLinearIndex);
  r.setAddressOffset(parameter.m_nAddressOffset);
  // The table's and the tree's flags merge into one here, so a record can't tell which of them
  // forbids editing.
  r.setEditable(parameter.IsEditable());
  r.setAccessAttribute(parameter.Access());
  r.setOwnerAttribute(parameter.Owner());
  r.SetText(Text::Status, parameter.Status());
  r.setChangedByUser(parameter.ChangedByUser() ? 1 : 0);
  r.setAccessChanged(parameter.AccessChanged() ? 1 : 0);
  r.setOwnerChanged(parameter.OwnerChanged() ? 1 : 0);
  r.setPrivacy(static_cast<std::uint8_t>(parameter.m_nPrivacy & 0xFF));
  records.push_back(r);
}

namespace {

// The table holds its texts in the OEM code page, which lacks some characters of the items ("…"):
// such an item comes back as a text that is no item, one that reads exactly as the item's OEM form.
std::string ItemOfOemText(const std::string& type, std::string value) {
  if (type.find(':') == std::string::npos || FindEnumerationItem(type, value)) return value;
  const std::string oem = platform::text::Utf8ToCp866(value);
  for (const std::string& item : EnumerationItems(type)) {
    bool lossless = true;
    // An item that converts without loss is skipped, since its text would have matched exactly
    // above. If several items share one OEM form, the first in the list wins.
    if (platform::text::Utf8ToCp866(item, &lossless) == oem && !lossless) return item;
  }
  return value;
}

}  // namespace

void Parameter::ReadDbfRecord(const ParameterDbfRecord& record) {
  Parameter& parameter = *this;
  using Text = ParameterDbfRecord::Text;
  std::lock_guard lock(ModelMutex());
  parameter.SetDescription(record.GetText(Text::Description));
  // Stored directly, without the checks of SetFromText and without marking a user change; the
  // change flag comes from the record below. The type must already be set, as it supplies the
  // items to match.
  parameter.SetValue(ItemOfOemText(parameter.Type(), record.GetText(Text::Value)));
  parameter.SetAccess(record.accessAttribute());
  parameter.SetOwner(record.ownerAttribute());
  parameter.SetStatus(record.GetText(Text::Status));
  parameter.SetChangedByUser(record.changedByUser() != 0);
  parameter.SetAccessChanged(record.accessChanged() != 0);
  parameter.SetOwnerChanged(record.ownerChanged() != 0);
  // The signed cast restores negative values from the single byte: -1 is written as 0xFF and read
  // back as -1.
  parameter.m_nPrivacy = static_cast<std::int8_t>(record.privacy());
}

// Unlike ResetState, this keeps the index, the editing flags and the attribute period, so the
// parameter stays addressable and only its data is dropped.
void ClearImportedValue(Parameter& parameter) {
  std::lock_guard lock(ModelMutex());
  parameter.SetValue(texts::kNoData);
  parameter.SetStatus("");
  parameter.ClearChangeFlags();
  // The attributes were the old configuration's, like the value: back to their reset state.
  parameter.SetAccess(1);
  parameter.SetOwner(0);
}

}  // namespace model
