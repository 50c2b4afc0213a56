/*
 * Maps speeds to the device's codes and back, works out how long a character takes, and compares
 * and prints line formats.
 */
#include "sim/line_settings.h"

#include <array>

namespace sim {
namespace {

// The position is the speed code, so 19200 is code 4; moving an entry changes the codes in both
// directions.
constexpr std::array<int, 9> kDeviceRates = {2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200};

}  // namespace

bool SameOnAPseudoTerminal(const LineFormat& peer, const LineFormat& device) {
  return peer.baud == device.baud && peer.stopBits == device.stopBits;
}

std::chrono::nanoseconds CharacterTime(const LineFormat& format) {
  const int bits = 1 + format.dataBits + (format.parity == Parity::None ? 0 : 1) + format.stopBits;
  // A speed of 0 or less counts as 1, which avoids a division by zero.
  const long long baud = format.baud > 0 ? format.baud : 1;
  // 9600 8N1 has 10 bits and gives 1041666 ns, rounded down.
  return std::chrono::nanoseconds(bits * 1'000'000'000LL / baud);
}

std::optional<int> BaudOfCode(unsigned code) {
  if (code >= kDeviceRates.size()) return std::nullopt;
  return kDeviceRates[code];
}

std::optional<unsigned> CodeOfBaud(int baud) {
  for (unsigned i = 0; i < kDeviceRates.size(); ++i) {
    if (kDeviceRates[i] == baud) return i;
  }
  return std::nullopt;
}

std::string Describe(const LineFormat& format) {
  const char parity = format.parity == Parity::None ? 'N'
                      : format.parity == Parity::Even ? 'E'
                      : format.parity == Parity::Odd  ? 'O'
                                                      : '?';
  return std::to_string(format.baud) + " " + std::to_string(format.dataBits) + parity +
         std::to_string(format.stopBits);
}

}  // namespace sim
