#pragma once
// Reply lines as the device would send them, built here independently of the link's own codec, so
// that a fault shared by encoder and decoder cannot hide itself in the tests.

#include <cstdint>
#include <string>
#include <vector>

namespace linktest {

// "#", the frame (address, control with the data length, hash, data, CRC) in "G".."V" nibbles, CR.
std::string DeviceReply(std::uint8_t address, std::uint16_t hash, const std::vector<std::uint8_t>& data);

// The same frame with its CRC spoiled.
std::string DeviceReplyBadCrc(std::uint8_t address, std::uint16_t hash, const std::vector<std::uint8_t>& data);

// The CRC-16 (0x8F57) by long division of the message times x^16.
std::uint16_t ReferenceCrc(const std::vector<std::uint8_t>& bytes);

}  // namespace linktest
