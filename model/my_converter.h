#pragma once
// The value codec of one device parameter: device reply bytes to the value text the user sees, and
// the value text to the data bytes of a write request, chosen first by a few fixed command names and
// otherwise by the type string. Also the enumeration helpers of the document file and the tables.
// Names and type words are compared without regard to the case of Latin letters; enumeration items
// are compared with Latin and Cyrillic letters folded, since their texts are Russian.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/my_converter_numbers.h"

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

namespace model {

enum class ValueKind { FixedPoint, Integer, Time, Text, NetworkName, Enumeration };

// The kind of value a type string describes: the first ":"-separated item decides the three number
// formats, the whole string the text kinds; anything else is an enumeration.
ValueKind ValueKindOf(std::string_view type);

// The items of an enumeration type string, numbered from 0, with "_" shown as a blank.
std::vector<std::string> EnumerationItems(std::string_view type);
// The item at `index` (underscores shown as blanks), or nothing when the type has no such item.
std::optional<std::string> EnumerationItem(std::string_view type, long index);

// Number of the first item equal to `text` (case folded, "_" read as a blank) among the first
// `limit` items, or nullopt.
std::optional<int> FindEnumerationItem(std::string_view type, std::string_view text, int limit = -1);

// A time text "h:mm:ss" / "m:ss" / "s": the parts are read from the last one, each worth 60 of the
// next (1:05 and 1:5 are both 65). Only digits and ":" are allowed (trailing blanks and control
// characters are ignored); nullopt for anything else, for an empty text and for a value that does
// not fit the device's two bytes. Both the editor's check and the encoder use it, so a value that
// passes the check is the value that is sent.
std::optional<std::uint32_t> ParseTimeText(std::string_view text);

// Whether a network name goes to the device as typed: at most four characters (digits, Latin
// letters, "-", "_", blank), each followed by at most one ".". A fifth character would be dropped and a
// second point would raise the character before it (AB..1 would go out as AC1).
bool IsNetworkNameText(std::string_view text);

// DecodeFixedPoint and the number forms: model/my_converter_numbers.h.
// Encoding with `decimals` digits (0 = chosen from the value), limited to 0..3; nullopt when the
// mantissa does not fit its 28 bits or the value is not a number.
std::optional<std::vector<std::uint8_t>> EncodeFixedPoint(double value, int decimals);

// The largest raw reply kept: more than any frame carries (15 data bytes) and as much as a recorded
// protocol entry can hold.
inline constexpr std::size_t kMaxRawReply = 255;

class MyConverter {
public:
  // Schema 2 with the class library's versionable-schema flag, used when the class is registered.
  static constexpr std::uint32_t kSchemaWord = 0x80000002;

  MyConverter();
  explicit MyConverter(std::string_view name);
  MyConverter(const MyConverter& other);
  MyConverter& operator=(const MyConverter& other);
  virtual ~MyConverter() = default;

  // Description fields, set from the parameter table while the structure is built (no lock).
  const std::string& Name() const { return m_strName; }
  void SetName(std::string_view name) { m_strName = name; }
  const std::string& Type() const { return m_strType; }
  void SetType(std::string_view type) { m_strType = type; }
  int Decimals() const { return m_nDecimals; }
  void SetDecimals(int decimals) { m_nDecimals = decimals; }
  double Upper() const { return m_dUpper; }
  double Lower() const { return m_dLower; }
  void SetRange(double lower, double upper) {
    m_dLower = lower;
    m_dUpper = upper;
  }
  bool HasRange() const { return m_dLower != 0.0 || m_dUpper != 0.0; }
  ValueKind Kind() const { return ValueKindOf(m_strType); }

  // Fields a worker thread changes; the accessors take the model lock.
  std::string Value() const;
  void SetValue(std::string_view value);
  std::vector<std::uint8_t> RawReply() const;
  // Keeps at most kMaxRawReply bytes.
  void SetRawReply(std::span<const std::uint8_t> data);

  // Decodes reply data. 1: the text became the value; -1: an error text became the value; 0: nothing
  // could be produced and the value is unchanged. `hasIndex`: the 2-byte linear index follows the value.
  int ConvertFromData(std::span<const std::uint8_t> data, bool hasIndex);
  // The same decoding without touching the value: the text of a result of 1 or -1 goes to `text`.
  int DecodeData(std::span<const std::uint8_t> data, bool hasIndex, std::string& text) const;
  // The form in which DecodeData reads numbers for this name and type (see DecodeNumber).
  NumberForm NumberFormOf() const;
  // Encodes the value text. 1 with 0 to 4 bytes; 0 when the text is no item of an enumeration;
  // -1 when the command cannot be written or the text cannot be encoded. `data` is empty unless 1.
  int ConvertToData(std::vector<std::uint8_t>& data) const;

  // Archive or table form of a value to its value text.
  std::string ItemTextFromIndex(std::string_view stored) const;
  // The value text to its archive form (the item number of an enumeration).
  std::string ItemIndexText() const;
  // True when the value does not match the filter (or, with an empty filter, the item number).
  bool DiffersFromFilter(int item, std::string_view filter, bool exact) const;

  // Name, then the archive form of the value. Loading reads both before it changes anything.
  virtual void Store(platform::ArchiveWriter& archive) const;
  virtual void Load(platform::ArchiveReader& archive);

protected:
  struct StoredPart {
    std::string name;
    std::string value;
  };
  StoredPart ReadStoredPart(platform::ArchiveReader& archive) const;
  void ApplyStoredPart(const StoredPart& part);

private:
  int DecodeByName(std::span<const std::uint8_t> data, bool hasIndex, std::string& text) const;
  int DecodeByType(std::span<const std::uint8_t> data, bool hasIndex, std::string& text) const;
  int EncodeEnumeration(const std::string& text, std::vector<std::uint8_t>& data) const;

  std::string m_strName;
  std::string m_strValue;
  std::vector<std::uint8_t> m_RawReply;
  std::string m_strType;
  int m_nDecimals = 0;
  double m_dUpper = 0.0;
  double m_dLower = 0.0;
};

}  // namespace model
