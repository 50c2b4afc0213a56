#include "model/name_hash.h"

#include <string>

#include "platform/text.h"

namespace model {
namespace {

constexpr std::uint16_t kPolynomial = 0x8F57;
constexpr int kNameChars = 8;
constexpr int kUnits = 4;
constexpr int kNoUnit = -1;

// The unit a character produces, kNoUnit when it is skipped (the point is handled by the caller).
int UnitOf(unsigned char c) {
  if (c >= '0' && c <= '9') return 2 * (c - '0');
  if (c >= 'A' && c <= 'Z') return 2 * (c - 'A' + 10);
  if (c == '-') return 72;
  if (c == '_') return 74;
  if (c == ' ') return 78;
  return kNoUnit;
}

}  // namespace

std::array<std::uint8_t, 4> NameUnits(std::string_view utf8Name) {
  std::array<std::uint8_t, 4> units;
  units.fill(kNameUnitFiller);
  // Every byte of a multi-byte character is above 0x7F and therefore skipped, but the character
  // still counts toward the eight.
  const std::string head = platform::text::AsciiUpper(platform::text::Utf8Prefix(utf8Name, kNameChars));
  int produced = 0;
  for (unsigned char c : head) {
    if (c == '.') {
      // A point after the fourth produced unit still raises it; after a fifth (unhashed) one it does nothing.
      if (produced > 0 && produced <= kUnits) ++units[produced - 1];
      continue;
    }
    const int unit = UnitOf(c);
    if (unit == kNoUnit) continue;
    if (produced < kUnits) units[produced] = static_cast<std::uint8_t>(unit);
    ++produced;
  }
  return units;
}

std::uint16_t NameHash(std::string_view utf8Name) {
  if (utf8Name.empty()) return 0;
  std::uint16_t crc = 0;
  for (std::uint8_t unit : NameUnits(utf8Name)) {
    for (int bit = 6; bit >= 0; --bit) {
      const bool top = (crc & 0x8000) != 0;
      const bool in = ((unit >> bit) & 1) != 0;
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top != in) crc ^= kPolynomial;
    }
  }
  return crc;
}

}  // namespace model
