/*
 * Converts frames between fields, bytes and the characters on the line. FrameBytes lays out the
 * bytes and appends the CRC, and EncodeLine turns bytes into characters. DecodeLine goes the other
 * way and checks characters, size, CRC and length field before it fills the frame. Both directions
 * need the same addressLength, because it decides whether the control byte carries address bits.
 */
#include "sim/frame_line.h"

#include "sim/name_hash.h"

#include <algorithm>

namespace sim {
namespace {

// With 11 bits, the upper eight go into the first byte and the lower three into bits 5 to 7 of
// control: address 1234 in a query with 2 data bytes gives 0x9A 0x52.
void PutAddress(std::vector<std::uint8_t>& out, const Frame& frame, int addressLength, std::size_t n) {
  std::uint8_t control = static_cast<std::uint8_t>((frame.read ? 0x10 : 0x00) | (n & 0x0F));
  if (addressLength == 11) {
    out.push_back(static_cast<std::uint8_t>((frame.address >> 3) & 0xFF));
    control = static_cast<std::uint8_t>(control | ((frame.address & 0x07) << 5));
  } else {
    out.push_back(static_cast<std::uint8_t>(frame.address & 0xFF));
  }
  out.push_back(control);
}

// `n` must not exceed the size of frame.data, from which that many bytes are copied, nor 15, the
// most that four bits of control can hold.
std::vector<std::uint8_t> Assemble(const Frame& frame, int addressLength, std::size_t n) {
  std::vector<std::uint8_t> out;
  out.reserve(n + 6);
  PutAddress(out, frame, addressLength, n);
  out.push_back(static_cast<std::uint8_t>(frame.hash >> 8));
  out.push_back(static_cast<std::uint8_t>(frame.hash & 0xFF));
  out.insert(out.end(), frame.data.begin(), frame.data.begin() + static_cast<std::ptrdiff_t>(n));
  const std::uint16_t crc = FrameCrc(out);
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return out;
}

// Upper-case 'G' to 'V' stand for 0 to 15; other characters give -1.
int Nibble(char c) { return c >= 'G' && c <= 'V' ? c - 'G' : -1; }

}  // namespace

std::vector<std::uint8_t> FrameBytes(const Frame& frame, int addressLength) {
  return Assemble(frame, addressLength, std::min(frame.data.size(), kMaxDataBytes));
}

std::string EncodeLine(std::span<const std::uint8_t> bytes) {
  std::string line;
  line.reserve(bytes.size() * 2 + 2);
  line.push_back(kLineStart);
  for (std::uint8_t b : bytes) {
    line.push_back(static_cast<char>('G' + (b >> 4)));
    line.push_back(static_cast<char>('G' + (b & 0x0F)));
  }
  line.push_back(kLineEnd);
  return line;
}

DecodedLine DecodeLine(std::string_view line, int addressLength) {
  DecodedLine result;
  if (line.empty() || line.front() != kLineStart) {
    result.error = LineError::BadCharacter;
    return result;
  }
  const std::string_view chars = line.substr(1);
  if (chars.size() % 2 != 0) {
    result.error = LineError::OddLength;
    return result;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(chars.size() / 2);
  for (std::size_t i = 0; i < chars.size(); i += 2) {
    const int hi = Nibble(chars[i]);
    const int lo = Nibble(chars[i + 1]);
    if (hi < 0 || lo < 0) {
      result.error = LineError::BadCharacter;
      return result;
    }
    bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  // Six bytes make a frame without data. The check also keeps the fixed positions read below
  // inside the vector.
  if (bytes.size() < 6) {
    result.error = LineError::TooShort;
    return result;
  }
  const std::size_t body = bytes.size() - 2;
  const std::uint16_t crc = static_cast<std::uint16_t>(bytes[body] << 8 | bytes[body + 1]);
  if (FrameCrc(std::span(bytes.data(), body)) != crc) {
    result.error = LineError::BadCrc;
    return result;
  }
  // Checked after the CRC, so a length damaged on the way normally shows up as BadCrc, and
  // LengthMismatch points to a frame built with a wrong length.
  const std::size_t n = bytes[1] & 0x0F;
  if (n + 6 != bytes.size()) {
    result.error = LineError::LengthMismatch;
    return result;
  }
  Frame& f = result.frame;
  // Undoes PutAddress: 0x9A 0x52 gives 154 * 8 + 2 = 1234. With 8 bits, the top three bits of
  // control are ignored.
  f.address = addressLength == 11 ? (bytes[0] << 3) | (bytes[1] >> 5) : bytes[0];
  f.read = (bytes[1] & 0x10) != 0;
  f.hash = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
  f.data.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(n));
  return result;
}

}  // namespace sim
