#pragma once
// The 16-bit name hash by which the device addresses a parameter. The device computes the same
// function, so it has to agree bit for bit: up to four 7-bit units coded from the first eight
// characters of the name, fed most significant bit first through the frame checksum's CRC-16.

#include <array>
#include <cstdint>
#include <string_view>

namespace model {

// The filler of a unit that no character produced (the code of a blank).
inline constexpr std::uint8_t kNameUnitFiller = 78;

// The four 7-bit units of a UTF-8 name: digit d -> 2d, letter L -> 2(L - 'A' + 10) (case ignored),
// '-' 72, '_' 74, blank 78, a point raises the unit produced before it by one; every other character
// is skipped. Only the first eight characters count. The network-name codec sends the same units.
std::array<std::uint8_t, 4> NameUnits(std::string_view utf8Name);

// CRC-16 (polynomial 0x8F57, initial value 0, no reflection, no final inversion) over the 28 bits of
// the name's units; an empty name hashes to 0 without a CRC pass.
std::uint16_t NameHash(std::string_view utf8Name);

}  // namespace model
