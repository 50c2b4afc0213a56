#pragma once
// The simulated device's own value formats: how it turns the value texts of its table into the data
// bytes it answers with, and which written data it accepts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class ValueKind { FixedPoint, Integer, Time, Text, NetName, Enumeration };

// What the device knows about the value of one parameter.
struct ValueFormat {
  std::string name;
  std::string type;  // "STORED_DOT", "DEC_dot", "CLK_frm", "string"/"ASCI", "name" or an item list
  int decimals = 0;
  double lower = 0.0;  // both bounds 0: no range
  double upper = 0.0;
};

ValueKind KindOfType(std::string_view type);
// Items of an enumeration type, "_" shown as a blank.
std::vector<std::string> EnumerationItems(std::string_view type);
// Names whose value the device sends as a single-precision number ("rEAd" and its kind).
bool IsMeasuredName(std::string_view name);

// Data bytes for a value text (UTF-8) of the table; nullopt with `error` set when the text does not
// fit the format. An empty text gives the zero of the format (no data for a text). "hex:" followed by hexadecimal byte pairs gives those bytes as they are.
std::optional<std::vector<std::uint8_t>> EncodeValueText(const ValueFormat& format, std::string_view text,
                                                         std::string* error);

// Outcome of a write: 0 and the bytes the device keeps, or a device error code.
struct WriteCheck {
  int error = 0;
  std::vector<std::uint8_t> stored;
};
WriteCheck CheckWrittenValue(const ValueFormat& format, std::span<const std::uint8_t> value);

// The decimal number held by one- or two-byte integer data (high byte first); nullopt otherwise.
std::optional<unsigned> IntegerOf(std::span<const std::uint8_t> value);

}  // namespace sim
