#pragma once
// Faults the simulated device can be told to show, and the plan that hands them to the frames.

#include <optional>
#include <string>
#include <string_view>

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
};

inline constexpr int kPersistent = -1;

struct Fault {
  FaultKind kind = FaultKind::Silence;
  int argument = 0;  // the error code, or the delay in milliseconds
  int frames = 1;    // how many of the next requests to the device it affects; kPersistent: until cleared
};

// One fault at a time; a new one replaces the one before. Not thread-safe (the Simulator locks).
class FaultPlan {
 public:
  void Set(const Fault& fault) { fault_ = fault; }
  void Clear() { fault_.reset(); }
  bool Active() const { return fault_.has_value(); }
  // The fault for the next request, counting it down.
  std::optional<Fault> Take();

 private:
  std::optional<Fault> fault_;
};

// A command line of the program's standard input, e.g. "fault silence 3", "fault error 51",
// "fault delay 500 always", "fault clear", "stats", "quit".
struct Command {
  enum class Kind { SetFault, ClearFault, Stats, Quit } kind = Kind::Quit;
  Fault fault;
};
// nullopt with `error` set for a line that is no command.
std::optional<Command> ParseCommand(std::string_view line, std::string* error);

}  // namespace sim
