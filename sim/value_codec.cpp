/*
 * Turns the text of a parameter into the bytes a device holds, and judges the bytes of a write
 * before they are kept. Both directions test for a measured name first and only then for the kind
 * that KindOfType reads from the type text. Encoding returns no value on failure and leaves a
 * message for the caller; checking returns an error code, or 0 with the bytes to keep. Nothing is
 * stored between calls.
 */
#include "sim/value_codec.h"

#include "platform/text.h"
#include "sim/name_hash.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cctype>
#include <cmath>

namespace sim {
namespace {

using platform::text::EqualsNoCase;

// The owner-and-access enumeration: at the full access level the program adds 172 to the item
// number it writes, and the device takes 172 to 175 as the items 0 to 3.
constexpr std::string_view kAttributeEnumeration = "Не_редактирумый,_Заводской:Редактирумый,_Заводской:Не_редактирумый,_Пользовательский:Редактирумый,_Пользовательский";
constexpr int kAttributeWriteOffset = 172;

// Codes a refused write carries in its WriteCheck, where 0 means accepted.
constexpr int kErrPointAboveThree = 2;
constexpr int kErrBeyondLimits = 6;
constexpr int kErrDataSize = 49;

// The whole text must be a number, so "12 " fails. from_chars takes no leading "+", hence its
// removal, but it does accept "inf" and "nan", which the isfinite test turns away.
std::optional<double> StrictDouble(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Digits only: for an unsigned type from_chars accepts neither sign, and anything left over after
// the digits is a failure.
std::optional<unsigned long> StrictUnsigned(std::string_view s) {
  unsigned long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Items and the text searched for both pass through here, so "_" and a space compare as equal.
std::string ItemKey(std::string_view text) {
  std::string key(text);
  std::replace(key.begin(), key.end(), '_', ' ');
  return key;
}

// Two zero limits mean no limits at all. The tolerance stays below the finest step of 0.001, so it
// absorbs rounding without admitting the next value: an upper limit of 10 takes 10.0005 but not
// 10.001.
bool InRange(const ValueFormat& f, double v) {
  if (f.lower == 0.0 && f.upper == 0.0) return true;
  return v >= f.lower - 0.0009 && v <= f.upper + 0.0009;
}

// High byte first, and a single byte where that is enough: 255 gives FF, 300 gives 01 2C. Callers
// have to keep the value within 16 bits, as higher bits would be lost.
std::vector<std::uint8_t> TwoOrOneBytes(unsigned v) {
  if (v > 0xFF) return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)};
  return {static_cast<std::uint8_t>(v)};
}

std::optional<std::vector<std::uint8_t>> Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}

// Spaces are dropped before the digits are paired, so "1 23 4" gives 12 34. No digits at all give
// an empty value, not an error.
std::optional<std::vector<std::uint8_t>> EncodeHex(std::string_view hex, std::string* error) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : hex) {
    if (c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return Fail(error, "not a hexadecimal digit in \"hex:\" value");
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) return Fail(error, "odd number of hexadecimal digits");
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

int DecimalsFor(double magnitude, int decimals) {
  if (decimals == 0) {
    const long long thousandths = std::llround(magnitude * 1000.0);
    if (thousandths % 10 != 0) return 3;
    if ((thousandths / 10) % 10 != 0) return 2;
    if ((thousandths / 100) % 10 != 0) return 1;
    return 0;
  }
  return std::clamp(decimals, 0, 3);
}

// The number becomes a sign, a count of decimals and a whole mantissa. With free decimals 12.5 has
// d = 1 and m = 125, giving 10 7D; -12.5 gives 90 7D. The format's limits are not applied here but
// in CheckWrittenValue.
std::optional<std::vector<std::uint8_t>> EncodeFixedPoint(const ValueFormat& f, std::string_view text,
                                                          std::string* error) {
  const auto v = StrictDouble(text);
  if (!v) return Fail(error, "not a number");
  const double magnitude = std::fabs(*v);
  const int d = DecimalsFor(magnitude, f.decimals);
  const double scaled = std::floor(magnitude * std::pow(10.0, d) + 0.5);
  // Tested while still a double, because converting one that is too large to a 32-bit integer is
  // undefined.
  if (scaled >= static_cast<double>(1u << 28)) return Fail(error, "mantissa does not fit 28 bits");
  const auto m = static_cast<std::uint32_t>(scaled);
  // The first byte has room for only 4 mantissa bits, so 2, 3 and 4 bytes carry 12, 20 and 28 of
  // them: 4095 still fits two bytes, 4096 needs three.
  const std::size_t len = m < (1u << 12) ? 2 : m < (1u << 20) ? 3 : 4;
  std::vector<std::uint8_t> out(len);
  // Bit 7 is the sign, bits 4 to 6 the decimals, bits 0 to 3 the top of the mantissa; the
  // remaining bytes follow high byte first.
  out[0] = static_cast<std::uint8_t>((*v < 0 ? 0x80 : 0) | (d << 4) | ((m >> (8 * (len - 1))) & 0x0F));
  for (std::size_t i = 1; i < len; ++i) out[i] = static_cast<std::uint8_t>(m >> (8 * (len - 1 - i)));
  return out;
}

// The reverse of EncodeFixedPoint: 10 7D is 125 with 1 decimal, 12.5. The decimals field can hold
// up to 7, so the count is handed back for the caller to judge. It is not set when the size is
// wrong.
std::optional<double> DecodeFixedPoint(std::span<const std::uint8_t> b, int* decimals) {
  if (b.size() < 2 || b.size() > 4) return std::nullopt;
  std::uint32_t m = b[0] & 0x0F;
  for (std::size_t i = 1; i < b.size(); ++i) m = m << 8 | b[i];
  *decimals = (b[0] >> 4) & 0x07;
  const double v = m / std::pow(10.0, *decimals);
  return (b[0] & 0x80) ? -v : v;
}

// Each colon multiplies what came before by 60: "1:30" is 90 and "10:00" is 600, stored as 02 58.
// Parts are not held to 59, so "0:90" is 90 too, while an empty part fails.
std::optional<std::vector<std::uint8_t>> EncodeTime(std::string_view text, std::string* error) {
  unsigned long total = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    const auto part = StrictUnsigned(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (!part) return Fail(error, "a time is digits separated by \":\"");
    total = total * 60 + *part;
    if (total > 0xFFFF) return Fail(error, "time does not fit 16 bits");
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return TwoOrOneBytes(static_cast<unsigned>(total));
}

std::optional<std::vector<std::uint8_t>> EncodeNetName(std::string_view text, std::string* error) {
  if (text.empty() || text.size() > 8 || text.front() == '.') return Fail(error, "not a network name");
  for (char c : text) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ' ' || c == '.';
    // isalnum depends on the locale and may accept bytes above ASCII, so those are excluded
    // separately.
    if (!ok || static_cast<unsigned char>(c) >= 0x80) return Fail(error, "character not allowed in a network name");
  }
  // The units go out last one first, in the four bytes that CheckWrittenValue also requires of a
  // name.
  const auto units = NameUnits(text);
  return std::vector<std::uint8_t>{units[3], units[2], units[1], units[0]};
}

// One byte per character in Windows-1251, last character first. The reversal is done after the
// conversion, since reversing UTF-8 would tear its multi-byte characters apart.
std::optional<std::vector<std::uint8_t>> EncodeReversedText(std::string_view text, std::string* error) {
  bool lossless = true;
  std::string bytes = platform::text::Utf8ToCp1251(text, &lossless);
  if (!lossless) return Fail(error, "text has characters outside Windows-1251");
  return std::vector<std::uint8_t>(bytes.rbegin(), bytes.rend());
}

// A 32-bit float, high byte first: "1" gives 3F 80 00 00.
std::optional<std::vector<std::uint8_t>> EncodeMeasured(std::string_view text, std::string* error) {
  const auto v = StrictDouble(text);
  if (!v) return Fail(error, "not a number");
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(*v));
  return std::vector<std::uint8_t>{static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                                   static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

std::optional<std::vector<std::uint8_t>> EncodeByType(const ValueFormat& f, std::string_view text,
                                                      std::string* error) {
  switch (KindOfType(f.type)) {
    case ValueKind::FixedPoint:
      return EncodeFixedPoint(f, text, error);
    case ValueKind::Integer: {
      const auto v = StrictUnsigned(text);
      if (!v || *v > 0xFFFF) return Fail(error, "not an integer of 0 to 65535");
      return TwoOrOneBytes(static_cast<unsigned>(*v));
    }
    case ValueKind::Time:
      return EncodeTime(text, error);
    case ValueKind::Text:
      return EncodeReversedText(text, error);
    case ValueKind::NetName:
      return EncodeNetName(text, error);
    case ValueKind::Enumeration: {
      const auto items = EnumerationItems(f.type);
      const std::string key = ItemKey(text);
      // The value is the item's position in the type, and the first match wins if two items read
      // the same.
      for (std::size_t i = 0; i < items.size() && i < 127; ++i) {
        if (EqualsNoCase(items[i], key)) return std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)};
      }
      return Fail(error, "\"" + std::string(text) + "\" is no item of the type");
    }
  }
  return Fail(error, "unknown type");
}

// What a device holds before anything was written: the zero of the format.
std::vector<std::uint8_t> ZeroValue(const ValueFormat& f) {
  // Measured names come before the type here as well, so the zero has the four bytes of a float
  // whatever the type says.
  if (IsMeasuredName(f.name)) return {0, 0, 0, 0};
  switch (KindOfType(f.type)) {
    case ValueKind::FixedPoint: return {0, 0};
    case ValueKind::Text: return {};
    case ValueKind::NetName: return {kFillerUnit, kFillerUnit, kFillerUnit, kFillerUnit};
    default: return {0};
  }
}

WriteCheck Refuse(int code) { return WriteCheck{code, {}}; }

// Serves integers and times alike. The bytes are kept as they were sent, so 00 05 stays two bytes
// long.
WriteCheck CheckInteger(const ValueFormat& f, std::span<const std::uint8_t> value) {
  const auto v = IntegerOf(value);
  if (!v) return Refuse(kErrDataSize);
  if (!InRange(f, *v)) return Refuse(kErrBeyondLimits);
  return WriteCheck{0, {value.begin(), value.end()}};
}

WriteCheck CheckEnumeration(const ValueFormat& f, std::span<const std::uint8_t> value) {
  if (value.size() != 1) return Refuse(kErrDataSize);
  int item = value[0];
  // Only this type gets the offset removed: 174 becomes item 2, and the item number is what is
  // kept. For other types 174 is an ordinary item number and has to exist.
  if (f.type == kAttributeEnumeration && item >= kAttributeWriteOffset && item < kAttributeWriteOffset + 4) {
    item -= kAttributeWriteOffset;
  }
  // The number of items is the bound here; the format's limits play no part.
  if (item >= static_cast<int>(EnumerationItems(f.type).size())) return Refuse(kErrBeyondLimits);
  return WriteCheck{0, {static_cast<std::uint8_t>(item)}};
}

}  // namespace

// The three numeric kinds are recognised by the part before the first colon, whereas the text and
// name kinds must match the whole type. Whatever is not recognised counts as an enumeration, so
// "Off:On" needs no marker.
ValueKind KindOfType(std::string_view type) {
  const std::string_view first = type.substr(0, type.find(':'));
  if (EqualsNoCase(first, "STORED_DOT")) return ValueKind::FixedPoint;
  if (EqualsNoCase(first, "DEC_dot")) return ValueKind::Integer;
  if (EqualsNoCase(first, "CLK_frm")) return ValueKind::Time;
  if (EqualsNoCase(type, "string") || EqualsNoCase(type, "ASCI")) return ValueKind::Text;
  if (EqualsNoCase(type, "name")) return ValueKind::NetName;
  return ValueKind::Enumeration;
}

// Empty parts are kept, because an item's number is its position: "A::B" has three items and B is
// number 2. Even an empty type yields one, empty, item.
std::vector<std::string> EnumerationItems(std::string_view type) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = type.find(':', start);
    items.push_back(ItemKey(type.substr(start, colon == std::string_view::npos ? colon : colon - start)));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return items;
}

// These names decide the format before the type is looked at, both in encoding and in checking.
bool IsMeasuredName(std::string_view name) {
  for (std::string_view m : {"rEAd", "r.CAL", "Set.P", "rd.rg", "r.OUt"}) {
    if (EqualsNoCase(name, m)) return true;
  }
  return false;
}

// One or two bytes, high byte first, so 01 2C is 300. An empty or longer value has no integer,
// which CheckInteger reports as a wrong size.
std::optional<unsigned> IntegerOf(std::span<const std::uint8_t> value) {
  if (value.size() == 1) return value[0];
  if (value.size() == 2) return static_cast<unsigned>(value[0] << 8 | value[1]);
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> EncodeValueText(const ValueFormat& format, std::string_view text,
                                                         std::string* error) {
  // The order of these tests matters. Empty text gives the zero of any format, and "hex:" sets raw
  // bytes past every check of name and type. "dev" and "ver" are text whatever their type says.
  if (text.empty()) return ZeroValue(format);
  if (text.starts_with("hex:")) return EncodeHex(text.substr(4), error);
  if (EqualsNoCase(format.name, "dev") || EqualsNoCase(format.name, "ver")) return EncodeReversedText(text, error);
  if (IsMeasuredName(format.name)) return EncodeMeasured(text, error);
  return EncodeByType(format, text, error);
}

WriteCheck CheckWrittenValue(const ValueFormat& format, std::span<const std::uint8_t> value) {
  if (IsMeasuredName(format.name)) {
    // Only the size counts for a measured value; its number is not compared with the limits.
    return value.size() == 4 ? WriteCheck{0, {value.begin(), value.end()}} : Refuse(kErrDataSize);
  }
  switch (KindOfType(format.type)) {
    case ValueKind::FixedPoint: {
      int decimals = 0;
      const auto v = DecodeFixedPoint(value, &decimals);
      if (!v) return Refuse(kErrDataSize);
      // Comes before the range test, so a value with 4 decimals that is also out of range is
      // refused with code 2, not 6.
      if (decimals > 3) return Refuse(kErrPointAboveThree);
      if (!InRange(format, *v)) return Refuse(kErrBeyondLimits);
      return WriteCheck{0, {value.begin(), value.end()}};
    }
    case ValueKind::Integer:
    case ValueKind::Time:
      return CheckInteger(format, value);
    case ValueKind::Text:
      return WriteCheck{0, {value.begin(), value.end()}};
    case ValueKind::NetName: {
      if (value.size() != 4) return Refuse(kErrDataSize);
      // A wrong length is a size error, but a unit above 79 in a name of the right length is
      // refused as beyond the limits.
      const bool valid = std::all_of(value.begin(), value.end(), [](std::uint8_t b) { return b <= 79; });
      return valid ? WriteCheck{0, {value.begin(), value.end()}} : Refuse(kErrBeyondLimits);
    }
    case ValueKind::Enumeration:
      return CheckEnumeration(format, value);
  }
  return Refuse(kErrDataSize);
}

}  // namespace sim
