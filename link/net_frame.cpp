/*
 * Turns a request into a CRC-protected binary frame and its ASCII line, and turns a received line
 * back into a checked reply. Outgoing, BuildRequestFrame lays out the bytes and encode_buffer
 * spells them as characters; incoming, ParseReplyLine has DecodeTetrads undo the spelling, then
 * checks length and CRC. Both directions share hash_buffer and the nibble alphabet that starts at
 * "G". The functions keep no state between calls.
 */
#include "link/net_frame.h"

#include <algorithm>

namespace {

constexpr std::uint16_t kCrcPolynomial = 0x8F57;
constexpr char kNibbleBase = 'G';
constexpr int kElevenBitAddressing = 11;

// With 11-bit addressing the low three address bits go into bits 5 to 7, otherwise those bits stay
// 0. A read of address 0x123 with 2 data bytes gives 0x60 | 0x10 | 0x02 = 0x72, and b[0] carries
// the rest, 0x123 >> 3 = 0x24.
std::uint8_t ControlByte(int address, bool elevenBit, bool read, std::size_t dataLength) {
  std::uint8_t control = static_cast<std::uint8_t>(dataLength & 0x0F);
  if (read) control |= 0x10;
  if (elevenBit) control |= static_cast<std::uint8_t>((address & 0x07) << 5);
  return control;
}

int NibbleValue(std::uint8_t c) {
  if (c < static_cast<std::uint8_t>(kNibbleBase) || c > static_cast<std::uint8_t>(kNibbleBase + 15)) return -1;
  return c - static_cast<std::uint8_t>(kNibbleBase);
}

}  // namespace

std::uint16_t hash_buffer(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      // Each message bit is compared with the register's top bit before the shift, so no zero bits
      // need to be appended to the message. A single byte 0x01 yields 0x8F57.
      const bool top = ((crc >> 15) & 1) != ((byte >> bit) & 1);
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top) crc ^= kCrcPolynomial;
    }
  }
  return crc;
}

int FrameAddress(int addressOffset, const FrameAddressing& addressing) {
  if (addressOffset == kBroadcastOffset) return kBroadcastAddress;
  return addressing.baseAddress + addressOffset;
}

std::optional<NetFrame> BuildRequestFrame(int addressOffset, bool read, std::uint16_t hash,
                                          std::span<const std::uint8_t> data,
                                          const FrameAddressing& addressing) {
  // Must precede the copy below: 15 data bytes and 6 of overhead fill the 21-byte array exactly.
  if (data.size() > kMaxFrameData) return std::nullopt;
  const int address = FrameAddress(addressOffset, addressing);
  const bool elevenBit = addressing.addressLength == kElevenBitAddressing;
  NetFrame frame;
  auto& b = frame.bytes;
  b[0] = static_cast<std::uint8_t>(elevenBit ? (address >> 3) & 0xFF : address & 0xFF);
  b[1] = ControlByte(address, elevenBit, read, data.size());
  b[2] = static_cast<std::uint8_t>(hash >> 8);
  b[3] = static_cast<std::uint8_t>(hash & 0xFF);
  std::copy(data.begin(), data.end(), b.begin() + 4);
  const std::size_t body = 4 + data.size();
  const std::uint16_t crc = hash_buffer(std::span<const std::uint8_t>(b.data(), body));
  b[body] = static_cast<std::uint8_t>(crc >> 8);
  b[body + 1] = static_cast<std::uint8_t>(crc & 0xFF);
  frame.size = body + 2;
  return frame;
}

std::string encode_buffer(std::span<const std::uint8_t> bytes) {
  std::string line;
  line.reserve(bytes.size() * 2 + 2);
  line.push_back(kFrameStart);
  for (std::uint8_t byte : bytes) {
    // 0x4B becomes "KR": "G" + 4, then "G" + 11.
    line.push_back(static_cast<char>(kNibbleBase + (byte >> 4)));
    line.push_back(static_cast<char>(kNibbleBase + (byte & 0x0F)));
  }
  line.push_back(kFrameEnd);
  return line;
}

bool DecodeTetrads(std::span<const std::uint8_t> chars, std::span<std::uint8_t> out) {
  const std::size_t count = chars.size() / 2;
  if (count > out.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const int high = NibbleValue(chars[2 * i]);
    const int low = NibbleValue(chars[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return true;
}

ReplyCheck ParseReplyLine(std::span<const std::uint8_t> buffer, int received, ReplyFrame& reply) {
  // Also keeps the subtraction of 2 below, for "#" and CR, from wrapping around.
  if (received < 2 || buffer.empty() || buffer[0] != static_cast<std::uint8_t>(kFrameStart)) {
    return ReplyCheck::NoFrameStart;
  }
  // The characters between "#" and the CR; a count beyond the buffer (no CR came) is cut to it.
  const std::size_t charCount = std::min<std::size_t>(static_cast<std::size_t>(received) - 2, buffer.size() - 1);
  std::array<std::uint8_t, kMaxFrameBytes> bytes{};
  const std::size_t m = charCount / 2;
  // The lower bound makes the control byte and CRC positions valid, the upper one keeps the
  // decoded bytes inside the array.
  if (m < kFrameOverhead || m > bytes.size()) return ReplyCheck::BadFrame;
  if (!DecodeTetrads(buffer.subspan(1, charCount), std::span<std::uint8_t>(bytes.data(), m))) {
    return ReplyCheck::BadFrame;
  }
  const std::size_t n = bytes[1] & 0x0F;
  // After this match the CRC is the last two bytes: a data length of 2 needs 8 bytes, so 16
  // characters and a received count of 18.
  if (m != n + kFrameOverhead) return ReplyCheck::BadFrame;
  const std::uint16_t received_crc = static_cast<std::uint16_t>((bytes[4 + n] << 8) | bytes[5 + n]);
  if (hash_buffer(std::span<const std::uint8_t>(bytes.data(), m - 2)) != received_crc) {
    return ReplyCheck::BadFrame;
  }
  // Filled only after every check has passed, so a rejected line leaves the caller's reply as it
  // was.
  reply.address = bytes[0];
  reply.control = bytes[1];
  reply.hash = static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
  reply.dataLength = n;
  reply.data = {};
  std::copy_n(bytes.begin() + 4, n, reply.data.begin());
  return ReplyCheck::Ok;
}
