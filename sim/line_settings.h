#pragma once
// The device's serial line settings and what they mean for the timing of a reply.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

enum class Parity { None, Even, Odd, Other };

// The frame format on the line (what both ends must agree on).
struct LineFormat {
  int baud = 9600;
  int dataBits = 8;
  Parity parity = Parity::None;
  int stopBits = 1;
  bool operator==(const LineFormat&) const = default;
};

// Whether a peer's port format agrees with the device's as far as a pseudo-terminal carries it: the
// kernel keeps the speed and the stop bits there, but always 8 data bits without parity, so those two
// cannot be told on it.
bool SameOnAPseudoTerminal(const LineFormat& peer, const LineFormat& device);

// Everything the device's network settings decide.
struct LineSettings {
  LineFormat format;
  int addressLength = 8;  // 8 or 11
  int address = 16;
  bool operator==(const LineSettings&) const = default;
};

// Time of one character: start bit, data bits, parity bit, stop bits.
std::chrono::nanoseconds CharacterTime(const LineFormat& format);

// The device's speed codes 0..8 ("bPS") and back.
std::optional<int> BaudOfCode(unsigned code);
std::optional<unsigned> CodeOfBaud(int baud);

std::string Describe(const LineFormat& format);  // "9600 8N1"

}  // namespace sim
