#pragma once
// The numbers in device replies, decoded inline: the converter's text of a measured or fixed-point
// value comes from these, and so do the exports, which decode millions of recorded values and print
// the numbers themselves.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace model {

namespace numbers {

inline constexpr int kMeasuredWidth = 5;  // "%5.3f"
inline constexpr std::uint8_t kOverflowCode = 0x7F;

// The count is a signed byte on the wire: 128 and more read as negative, i.e. no data.
inline bool HasData(std::span<const std::uint8_t> data) { return !data.empty() && data.size() <= 127; }

// The IEEE single of a measured-value reply, when byte 0 announces one (no error code, no overflow)
// and the reply holds all four bytes, big-endian.
inline std::optional<float> MeasuredSingle(std::span<const std::uint8_t> data) {
  if (data.size() < 4 || data[0] >= 240 || data[0] == kOverflowCode) return std::nullopt;
  const std::uint32_t bits = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                             (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
  float value;
  static_assert(sizeof value == sizeof bits);
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The value bytes of a state reply without an error code: a two-byte reply carries a byte before them.
inline std::span<const std::uint8_t> StateValueBytes(std::span<const std::uint8_t> data) {
  return data.size() == 2 ? data.subspan(1) : data;
}

}  // namespace numbers

// The fixed-point format: byte 0 = sign (bit 7), decimals (bits 6..4), mantissa bits (3..0), then
// the rest of the mantissa, most significant byte first. Decoding takes 1 to 8 bytes. The number is
// a double: the mantissa has up to 28 bits on the wire, and a single would show 123456.7 as 123456.703.
inline std::optional<double> DecodeFixedPoint(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > 8) return std::nullopt;
  const bool negative = (bytes[0] & 0x80) != 0;
  const int decimals = (bytes[0] >> 4) & 0x07;
  std::uint64_t mantissa = bytes[0] & 0x0F;
  for (std::size_t i = 1; i < bytes.size(); ++i) mantissa = (mantissa << 8) | bytes[i];
  static constexpr double kPowersOfTen[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  const double value = static_cast<double>(mantissa) / kPowersOfTen[decimals];
  return negative ? -value : value;
}

namespace numbers {

// A fixed-point value, without the index that may follow it.
inline std::optional<double> FixedPointValue(std::span<const std::uint8_t> data, bool hasIndex) {
  const std::size_t n = data.size();
  return DecodeFixedPoint(hasIndex ? data.first(n >= 2 ? n - 2 : 0) : data);
}

}  // namespace numbers

// The replies that decode to a number printed with three decimals, the bulk of what the protocol
// records: measured values (an IEEE single, "%5.3f") and fixed-point values ("%.3f"). A reader of
// many recorded values asks a converter for its form once (MyConverter::NumberFormOf) and prints the
// numbers itself; DecodeData gives the same text.
enum class NumberForm { None, Measured, FixedPoint, StateFixedPoint };
struct DecodedNumber {
  double value = 0;
  int width = 0;        // printed "%*.3f" with this width
  bool single = false;  // an IEEE single of the reply (a measured value), exact as a float
};

// The number DecodeData prints for `data` in that form; nullopt when it gives anything else (no data,
// an error or state text, an overflow, a length it refuses).
inline std::optional<DecodedNumber> DecodeNumber(NumberForm form, std::span<const std::uint8_t> data,
                                                 bool hasIndex) {
  if (!numbers::HasData(data)) return std::nullopt;
  std::optional<double> value;
  int width = 0;
  bool single = false;
  switch (form) {
    case NumberForm::None:
      return std::nullopt;
    case NumberForm::Measured:
      value = numbers::MeasuredSingle(data);
      width = numbers::kMeasuredWidth;
      single = true;
      break;
    case NumberForm::StateFixedPoint:
      if (data[0] >= 240) return std::nullopt;  // a state error text
      value = numbers::FixedPointValue(numbers::StateValueBytes(data), hasIndex);
      break;
    case NumberForm::FixedPoint:
      value = numbers::FixedPointValue(data, hasIndex);
      break;
  }
  if (!value) return std::nullopt;
  return DecodedNumber{*value, width, single};
}

}  // namespace model
