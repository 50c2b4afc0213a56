#pragma once
// Faults the simulated device can be told to show, and the plan that hands them to the frames: one
// fault for a number of requests, or faults at random at a rate, as a bad line would bring them.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class FaultKind {
  Silence,           // the request is lost: nothing is done, nothing is answered
  LostStart,         // the reply goes out without its "#"
  BadCrc,            // the reply's CRC is wrong
  OtherHash,         // the reply carries another command's hash (neither the request's nor "n.Err")
  DeviceError,       // an "n.Err" reply with the given code; the request is not carried out
  ErrorWithoutData,  // an "n.Err" reply without data; the request is not carried out
  Overlong,          // a correct reply padded to 15 data bytes (longer than a peer may accept)
  Delay,             // the reply comes the given milliseconds late
  Corrupt,           // one character of the reply is changed into another nibble character
  Cut,               // the reply stops before its end (no CR)
  Late,              // the reply comes just after the time a master waits for it at this line rate
  Duplicate,         // the reply goes out twice, back to back
};

inline constexpr int kPersistent = -1;

struct Fault {
  FaultKind kind = FaultKind::Silence;
  int argument = 0;  // the error code, the delay in milliseconds, or (corrupt, cut) where the reply is hit
  int frames = 1;    // how many of the next requests to the device it affects; kPersistent: until cleared
  int after = 0;     // how many requests are answered normally before it begins
};

// Faults at random: each request is hit with the probability `percent` / 100 by one of `kinds`, chosen
// evenly; the same seed gives the same faults to the same sequence of requests.
struct FaultRate {
  double percent = 0;
  std::vector<FaultKind> kinds;  // of drop (Silence), Corrupt, Cut, Late and Duplicate
  std::uint32_t seed = 1;
};

// One plan at a time; a new one replaces the one before. Not thread-safe (the Simulator locks).
class FaultPlan {
 public:
  void Set(const Fault& fault);
  void SetRate(const FaultRate& rate);
  void Clear();
  bool Active() const { return fault_.has_value() || rate_.has_value(); }
  // The fault for the next request, counting a single fault down.
  std::optional<Fault> Take();

 private:
  std::optional<Fault> fault_;
  std::optional<FaultRate> rate_;
  std::mt19937 random_;
};

// A command line of the program's standard input, e.g. "fault silence 3", "fault error 51",
// "fault delay 500 always", "fault rate 10 drop,corrupt 7", "fault clear", "stats", "quit"; and what
// others do to the device: "power off", "power on" (a power cycle), "apply" (the stored line settings
// taken into use, as at the device's panel).
struct Command {
  enum class Kind { SetFault, SetRate, ClearFault, Stats, Quit, PowerOff, PowerOn, Apply } kind = Kind::Quit;
  Fault fault;
  FaultRate rate;
};
// nullopt with `error` set for a line that is no command.
std::optional<Command> ParseCommand(std::string_view line, std::string* error);

}  // namespace sim
