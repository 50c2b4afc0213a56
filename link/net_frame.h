#pragma once
// The binary frame of the RS-485 protocol and its ASCII line form.
//
// Frame: address, control byte (11-bit address low bits, request bit, data length), name hash (high
// byte first), 0..15 data bytes, CRC-16 (high byte first). Line: "#", two characters per byte ("G" + nibble,
// high nibble first), CR.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

inline constexpr std::size_t kMaxFrameData = 15;                       // the length nibble
inline constexpr std::size_t kFrameOverhead = 6;                       // address, control, hash, CRC
inline constexpr std::size_t kMaxFrameBytes = kMaxFrameData + kFrameOverhead;
inline constexpr int kBroadcastOffset = -1;                            // address offset of a broadcast
inline constexpr int kBroadcastAddress = 255;
inline constexpr char kFrameStart = '#';
inline constexpr char kFrameEnd = '\r';

struct NetFrame {
  std::array<std::uint8_t, kMaxFrameBytes> bytes{};
  std::size_t size = 0;  // data length + 6
};

// How the device address is placed into the frame (from the port settings).
struct FrameAddressing {
  int baseAddress = 16;
  int addressLength = 8;  // 11 selects 11-bit addressing, anything else 8-bit
};

// CRC-16 over the bytes: polynomial 0x8F57, initial value 0, most significant bit first, no reflection,
// no final inversion.
std::uint16_t hash_buffer(std::span<const std::uint8_t> bytes);

// The address byte(s) of a request: base address + offset, or the broadcast address for offset -1.
int FrameAddress(int addressOffset, const FrameAddressing& addressing);

// A request frame with its CRC; nullopt when the data does not fit the length nibble (more than 15
// bytes), so that an oversized frame is never built.
std::optional<NetFrame> BuildRequestFrame(int addressOffset, bool read, std::uint16_t hash,
                                          std::span<const std::uint8_t> data,
                                          const FrameAddressing& addressing);

// "#", two characters per byte, CR.
std::string encode_buffer(std::span<const std::uint8_t> bytes);

// Decodes pairs of line characters into bytes (chars.size() / 2 of them, an odd last character is
// ignored). False when a character is outside "G".."V" or `out` is too small; `out` then holds garbage.
bool DecodeTetrads(std::span<const std::uint8_t> chars, std::span<std::uint8_t> out);

// A reply frame taken apart.
struct ReplyFrame {
  std::uint8_t address = 0;
  std::uint8_t control = 0;
  std::uint16_t hash = 0;
  std::array<std::uint8_t, kMaxFrameData> data{};
  std::size_t dataLength = 0;
};

enum class ReplyCheck {
  Ok,
  NoFrameStart,  // fewer than 2 characters, or the first is not "#"
  BadFrame,      // not a whole frame, a character that is no nibble, or a CRC mismatch
};

// Checks one reply as the serial port delivers it: `buffer` is the reply buffer, `received` the
// received count (up to and including the first CR; the number read + 1 when no CR came). A reply is
// accepted only when the characters between "#" and the CR form exactly one frame of the length its
// control byte announces and its CRC matches; a reply shorter than a whole frame is never accepted.
ReplyCheck ParseReplyLine(std::span<const std::uint8_t> buffer, int received, ReplyFrame& reply);
