#pragma once
// The simulated device's own name hash and frame checksum. Deliberately independent of the program's
// link code: if both sides shared one implementation, a fault in it would go unnoticed.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

inline constexpr std::uint8_t kFillerUnit = 78;

// The four 7-bit units of a name (UTF-8 text; only its first eight characters count). Characters
// that produce no unit are skipped; a point adds 1 to the unit produced last.
std::array<std::uint8_t, 4> NameUnits(std::string_view name);

// The 16-bit name hash by which frames address a parameter; 0 for an empty name.
std::uint16_t NameHash(std::string_view name);

// CRC-16 of the frames: polynomial 0x8F57, initial 0, most significant bit first.
std::uint16_t FrameCrc(std::span<const std::uint8_t> bytes);

}  // namespace sim
