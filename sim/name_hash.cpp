#include "sim/name_hash.h"

#include <cstddef>

namespace sim {
namespace {

constexpr std::uint16_t kPolynomial = 0x8F57;

// Unit of one character; -1 for a point, -2 for a character that produces nothing.
int UnitOf(char32_t c) {
  if (c >= '0' && c <= '9') return 2 * static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  if (c >= 'A' && c <= 'Z') return 2 * static_cast<int>(c - 'A' + 10);
  switch (c) {
    case '-': return 72;
    case '_': return 74;
    case ' ': return 78;
    case '.': return -1;
    default: return -2;
  }
}

// Next code point of a UTF-8 text; an invalid byte counts as one character of its own.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (pos + len > s.size()) len = 1;
  for (std::size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) len = 1;
  }
  pos += len;
  // Only ASCII matters to the hash; every other character is skipped whatever its value.
  return len == 1 && b < 0x80 ? static_cast<char32_t>(b) : 0x80;
}

}  // namespace

std::array<std::uint8_t, 4> NameUnits(std::string_view name) {
  std::array<std::uint8_t, 4> units{kFillerUnit, kFillerUnit, kFillerUnit, kFillerUnit};
  std::size_t produced = 0;
  std::size_t pos = 0;
  for (int chars = 0; chars < 8 && pos < name.size(); ++chars) {
    const int unit = UnitOf(NextCodePoint(name, pos));
    if (unit == -1) {
      if (produced > 0 && produced <= units.size()) ++units[produced - 1];
    } else if (unit >= 0) {
      if (produced < units.size()) units[produced] = static_cast<std::uint8_t>(unit);
      ++produced;
    }
  }
  return units;
}

std::uint16_t NameHash(std::string_view name) {
  if (name.empty()) return 0;
  std::uint16_t crc = 0;
  for (std::uint8_t unit : NameUnits(name)) {
    for (int bit = 6; bit >= 0; --bit) {
      const bool top = (crc & 0x8000) != 0;
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top != (((unit >> bit) & 1) != 0)) crc ^= kPolynomial;
    }
  }
  return crc;
}

std::uint16_t FrameCrc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 15) & 1) != (((byte >> bit) & 1) != 0);
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top) crc ^= kPolynomial;
    }
  }
  return crc;
}

}  // namespace sim
