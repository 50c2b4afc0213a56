/*
 * Encodes request lines, decodes reply lines and moves both over a serial port through a termios
 * descriptor. Request assembles the frame and RequestLine adds the CRC and the text form; a reply
 * from ReadLine goes through LineBytes and then CrcMatches. The read methods share one pattern, a
 * fixed deadline and a poll for the time left, so a timeout yields the characters got so far.
 * Check ok() first: a failed open or line setup leaves no descriptor.
 */
#include "sim/support/raw_port.h"

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {
namespace {

// Each byte enters at bits 8 to 15, and bit 15 decides whether the polynomial is applied. Bits
// shifted out above stay in the wider `crc` but only move further up, so one mask at the end is
// enough.
std::uint16_t Crc(const std::vector<std::uint8_t>& bytes, std::size_t count) {
  unsigned crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= static_cast<unsigned>(bytes[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8F57) : (crc << 1);
  }
  return static_cast<std::uint16_t>(crc & 0xFFFF);
}

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // B0 marks a rate without a case, such as 14400, and makes SetLine fail.
    default: return B0;
  }
}

}  // namespace

std::string RequestLine(std::vector<std::uint8_t> bytes) {
  const std::uint16_t crc = Crc(bytes, bytes.size());
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  bytes.push_back(static_cast<std::uint8_t>(crc));
  std::string line = "#";
  for (std::uint8_t b : bytes) {
    // 0x1F becomes "HV": 'G' + 1, then 'G' + 15.
    line += static_cast<char>('G' + (b >> 4));
    line += static_cast<char>('G' + (b & 15));
  }
  return line + "\r";
}

std::string Request(int address, bool read, std::uint16_t hash, const std::vector<std::uint8_t>& data) {
  // The data size shares its byte with the read bit 0x10, so data must stay within 15 bytes. A
  // read at address 16, hash 0x1234, with two data bytes starts 10 12 12 34.
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(address),
                                  static_cast<std::uint8_t>((read ? 0x10 : 0) | data.size()),
                                  static_cast<std::uint8_t>(hash >> 8), static_cast<std::uint8_t>(hash)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  return RequestLine(bytes);
}

std::optional<std::vector<std::uint8_t>> LineBytes(const std::string& line) {
  std::vector<std::uint8_t> bytes;
  std::size_t i = line.empty() || line[0] != '#' ? 0 : 1;
  // A CR ends the loop only at the start of a pair; inside one it is out of range. "#GH\r" gives
  // {1}, "#GHG\r" gives nullopt.
  for (; i + 1 < line.size() && line[i] != '\r'; i += 2) {
    const int hi = line[i] - 'G';
    const int lo = line[i + 1] - 'G';
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

bool CrcMatches(const std::vector<std::uint8_t>& frame) {
  if (frame.size() < 2) return false;
  const std::uint16_t crc = Crc(frame, frame.size() - 2);
  return frame[frame.size() - 2] == (crc >> 8) && frame.back() == (crc & 0xFF);
}

RawPort::RawPort(const std::string& path, int baud, int dataBits, Parity parity, int stopBits) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ >= 0 && !SetLine(baud, dataBits, parity, stopBits)) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawPort::~RawPort() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawPort::SetLine(int baud, int dataBits, Parity parity, int stopBits) {
  termios t{};
  if (tcgetattr(fd_, &t) != 0 || SpeedOf(baud) == B0) return false;
  cfmakeraw(&t);
  // The character size is a multi-bit field, so old bits must go first: CS7 ORed onto CS8 could
  // leave 8 bits set.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= CREAD | CLOCAL | (dataBits == 7 ? CS7 : CS8);
  if (parity != Parity::None) t.c_cflag |= PARENB;
  if (parity == Parity::Odd) t.c_cflag |= PARODD;
  if (stopBits == 2) t.c_cflag |= CSTOPB;
  cfsetispeed(&t, SpeedOf(baud));
  cfsetospeed(&t, SpeedOf(baud));
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
  return tcflush(fd_, TCIOFLUSH) == 0;
}

void RawPort::Send(const std::string& line) {
  // Unread input is dropped before the write, so a late reply to an earlier request is not taken
  // for this one's.
  tcflush(fd_, TCIFLUSH);
  [[maybe_unused]] const auto n = ::write(fd_, line.data(), line.size());
}

std::string RawPort::ReadLine(std::chrono::milliseconds timeout,
                              std::vector<std::chrono::steady_clock::time_point>* arrivals) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.empty() || got.back() != '\r') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    // Reading single characters leaves whatever follows the CR queued and gives each character its
    // own arrival time.
    char c = 0;
    if (::read(fd_, &c, 1) != 1) continue;
    got.push_back(c);
    if (arrivals) arrivals->push_back(std::chrono::steady_clock::now());
  }
  return got;
}

std::string RawPort::ReadFor(std::chrono::milliseconds time) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[64];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::string RawPort::ReadCount(std::size_t count, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[64];
    // The cap leaves characters beyond `count` queued for the next read: for 70, at most 64 come
    // first, then the rest.
    const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace simtest
