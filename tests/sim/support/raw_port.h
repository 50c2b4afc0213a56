#pragma once
// A tiny stand-in for a program's end of the line in the simulator's tests: opens the simulator's
// port with plain termios, writes request lines built by hand and reads reply lines. Its frame
// helper is written apart from the simulator's codec, so that the two check each other.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

// "#", two characters "G".."V" per byte, CR, with the CRC (0x8F57, MSB first) appended.
std::string RequestLine(std::vector<std::uint8_t> bytesWithoutCrc);
// address (8-bit), request bit, hash, data.
std::string Request(int address, bool read, std::uint16_t hash, const std::vector<std::uint8_t>& data = {});
// The bytes of a reply line ("#...": CR not included); nullopt when a character is not a nibble.
std::optional<std::vector<std::uint8_t>> LineBytes(const std::string& line);
bool CrcMatches(const std::vector<std::uint8_t>& frame);

enum class Parity { None, Even, Odd };

class RawPort {
 public:
  explicit RawPort(const std::string& path, int baud = 9600, int dataBits = 8, Parity parity = Parity::None,
                   int stopBits = 1);
  ~RawPort();
  RawPort(const RawPort&) = delete;
  RawPort& operator=(const RawPort&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool SetLine(int baud, int dataBits = 8, Parity parity = Parity::None, int stopBits = 1);
  void Send(const std::string& line);
  // Characters up to and including the first CR; what arrived so far (possibly empty) when the time
  // runs out first. `arrivals`, when given, gets the time each character was read.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
                       std::vector<std::chrono::steady_clock::time_point>* arrivals = nullptr);
  // Everything that arrives within the time.
  std::string ReadFor(std::chrono::milliseconds time);
  // `count` characters; fewer when the time runs out first.
  std::string ReadCount(std::size_t count, std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

}  // namespace simtest
