#pragma once
// The 252-byte record that carries one parameter between the element code and the DBF table. Texts
// are held in the OEM code page (CP866), zero-terminated and zero-filled within their fields; the
// numbers are little-endian. The DBF layer copies the text fields as they are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace model {

class Parameter;

class ParameterDbfRecord {
public:
  static constexpr std::size_t kSize = 252;

  // The text fields with their offset and size in bytes (terminator included).
  enum class Text { Name, Description, Value, Status };
  static constexpr std::size_t Offset(Text t);
  static constexpr std::size_t Size(Text t);

  ParameterDbfRecord() { bytes_.fill(0); }
  static ParameterDbfRecord FromBytes(std::span<const std::uint8_t> bytes);  // exactly kSize bytes

  // A UTF-8 text stored in CP866 and cut to the field (at most Size - 1 bytes, the rest zero).
  void SetText(Text field, std::string_view utf8);
  // The field's text up to its terminator or its last byte, from CP866, without trailing blanks.
  std::string GetText(Text field) const;
  // The OEM bytes of the field as they are stored, up to the terminator (for the DBF layer).
  std::string RawText(Text field) const;
  void SetRawText(Text field, std::string_view oem);

  bool hasIndex() const { return bytes_[153] != 0; }
  void setHasIndex(bool v) { bytes_[153] = v ? 1 : 0; }
  std::int32_t linearIndex() const { return GetI32(156); }
  void setLinearIndex(std::int32_t v) { SetI32(156, v); }
  std::int32_t addressOffset() const { return GetI32(160); }
  void setAddressOffset(std::int32_t v) { SetI32(160, v); }
  bool editable() const { return bytes_[164] != 0; }
  void setEditable(bool v) { bytes_[164] = v ? 1 : 0; }
  std::uint8_t accessAttribute() const { return bytes_[165]; }
  void setAccessAttribute(std::uint8_t v) { bytes_[165] = v; }
  std::uint8_t ownerAttribute() const { return bytes_[166]; }
  void setOwnerAttribute(std::uint8_t v) { bytes_[166] = v; }
  std::uint8_t changedByUser() const { return bytes_[247]; }
  void setChangedByUser(std::uint8_t v) { bytes_[247] = v; }
  std::uint8_t accessChanged() const { return bytes_[248]; }
  void setAccessChanged(std::uint8_t v) { bytes_[248] = v; }
  std::uint8_t ownerChanged() const { return bytes_[249]; }
  void setOwnerChanged(std::uint8_t v) { bytes_[249] = v; }
  std::uint8_t privacy() const { return bytes_[250]; }
  void setPrivacy(std::uint8_t v) { bytes_[250] = v; }

  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

private:
  std::int32_t GetI32(std::size_t at) const;
  void SetI32(std::size_t at, std::int32_t v);

  std::array<std::uint8_t, kSize> bytes_;
};

constexpr std::size_t ParameterDbfRecord::Offset(Text t) {
  switch (t) {
    case Text::Name: return 0;
    case Text::Description: return 9;
    case Text::Value: return 89;
    case Text::Status: return 167;
  }
  return 0;
}

constexpr std::size_t ParameterDbfRecord::Size(Text t) {
  switch (t) {
    case Text::Name: return 9;
    case Text::Description: return 80;
    case Text::Value: return 64;
    case Text::Status: return 80;
  }
  return 0;
}

// The import key of a parameter: (linear index << 16) | name hash; the address offset is not part
// of it.
std::uint32_t DbfImportKey(std::int32_t linearIndex, std::uint16_t nameHash);

}  // namespace model

#include <unordered_map>

namespace model {

// The records of a DBF table by import key.
using DbfRecordMap = std::unordered_map<std::uint32_t, ParameterDbfRecord>;

// Parameter::WriteDbfRecord fills a record from the parameter and appends it.
// Parameter::ReadDbfRecord takes a parameter's data from a record of an outside file: description,
// value, status, the attributes, the change flags and the privacy. What addresses the parameter and
// what lets the user edit it stays the parameter's own: name, has-index flag, linear index, address
// offset, attribute group period and both editable flags.

// A parameter that the file does not hold loses its value: "Нет данных", no status, no change flags,
// the attributes of the reset state (access 1, owner 0).
void ClearImportedValue(Parameter& parameter);

}  // namespace model
