#pragma once
// Frames as the simulated device sees them on the line: "#", two characters per byte ("G" + nibble,
// high nibble first), CR. Binary layout: address, control (11-bit address low bits, request bit,
// data length), name hash high/low, data, CRC high/low.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr std::size_t kMaxDataBytes = 15;
inline constexpr int kBroadcastAddress = 255;
inline constexpr char kLineStart = '#';
inline constexpr char kLineEnd = '\r';

struct Frame {
  int address = 0;     // full device address (8 or 11 bits)
  bool read = false;   // request bit: 1 = query, 0 = set
  std::uint16_t hash = 0;
  std::vector<std::uint8_t> data;  // at most 15 bytes
};

// Why a line was not taken as a frame.
enum class LineError { None, BadCharacter, OddLength, TooShort, BadCrc, LengthMismatch };

struct DecodedLine {
  LineError error = LineError::None;
  Frame frame;  // valid only without error
};

// The binary bytes of a frame with its CRC; data beyond 15 bytes is never sent.
std::vector<std::uint8_t> FrameBytes(const Frame& frame, int addressLength);

// "#", the nibble characters, CR.
std::string EncodeLine(std::span<const std::uint8_t> bytes);

// A line from "#" up to but without the CR. The address is read with 8- or 11-bit addressing.
DecodedLine DecodeLine(std::string_view line, int addressLength);

}  // namespace sim
