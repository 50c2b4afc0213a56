/*
 * Builds reply lines in two steps: Frame lays out the header and data, then Line appends the CRC,
 * high byte first, and spells each byte as two characters. The good and the spoiled reply share
 * this path and differ only in the mask XORed into the CRC.
 */
#include "link/support/reply_lines.h"

namespace linktest {

std::uint16_t ReferenceCrc(const std::vector<std::uint8_t>& bytes) {
  // Remainder of M(x) * x^16 divided by x^16 + 0x8F57, one message bit at a time into a 17-bit register.
  std::uint32_t reg = 0;
  auto feed = [&reg](int bit) {
    reg = (reg << 1) | static_cast<std::uint32_t>(bit);
    // The divisor has bit 16 set as well, so the XOR clears it and the register is back to 16 bits
    // before the next shift.
    if (reg & 0x10000u) reg ^= 0x18F57u;
  };
  for (std::uint8_t b : bytes) {
    for (int i = 7; i >= 0; --i) feed((b >> i) & 1);
  }
  // These zero bits are the factor x^16; without them the last two message bytes would not be
  // divided out.
  for (int i = 0; i < 16; ++i) feed(0);
  return static_cast<std::uint16_t>(reg);
}

namespace {

std::string Line(std::vector<std::uint8_t> frame, std::uint16_t crcXor) {
  const std::uint16_t crc = ReferenceCrc(frame) ^ crcXor;
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  std::string line = "#";
  static const char kNibbles[] = "GHIJKLMNOPQRSTUV";
  for (std::uint8_t b : frame) {
    // High nibble first: 0x10 becomes "HG".
    line += kNibbles[b >> 4];
    line += kNibbles[b & 0xF];
  }
  return line + "\r";
}

std::vector<std::uint8_t> Frame(std::uint8_t address, std::uint16_t hash, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> f;
  f.reserve(4 + data.size());
  f.push_back(address);
  // Four bits hold the length, so data must stay within 15 bytes; 16 would be announced as 0.
  f.push_back(static_cast<std::uint8_t>(data.size() & 0x0F));
  f.push_back(static_cast<std::uint8_t>(hash >> 8));
  f.push_back(static_cast<std::uint8_t>(hash & 0xFF));
  for (std::uint8_t b : data) f.push_back(b);
  return f;
}

}  // namespace

std::string DeviceReply(std::uint8_t address, std::uint16_t hash, const std::vector<std::uint8_t>& data) {
  return Line(Frame(address, hash, data), 0);
}

std::string DeviceReplyBadCrc(std::uint8_t address, std::uint16_t hash, const std::vector<std::uint8_t>& data) {
  // Flips one bit of the CRC's high byte; length and alphabet stay valid, so just the checksum
  // disagrees.
  return Line(Frame(address, hash, data), 0x0100);
}

}  // namespace linktest
