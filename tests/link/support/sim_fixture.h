#pragma once
// The link against the device simulator over a real pseudo-terminal: a settings file of the test's
// own (GVZ880_CONFIG) that maps a COM alias to the simulator's port, the simulator built from the demo
// table, and a NetProtocol set up for the simulator's line. Parameters are made as the table describes
// them, so a test names a row and gets the parameter the program would hold.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/net_protocol.h"
#include "model/parameter.h"
#include "sim/fault_plan.h"
#include "sim/parameter_table.h"
#include "sim/simulator.h"

namespace linktest {

// A settings file in a temporary folder for the object's lifetime; the old environment comes back after.
class TempConfig {
public:
  TempConfig();
  ~TempConfig();
  TempConfig(const TempConfig&) = delete;
  TempConfig& operator=(const TempConfig&) = delete;
  const std::string& path() const { return path_; }

private:
  std::string dir_;
  std::string path_;
  std::optional<std::string> old_;
};

// The demo table (data/parameters.tsv of the source tree).
std::string DemoTablePath();
const std::vector<sim::TableRecord>& DemoTable();

// A parameter as the table row of that name and index (-1: no index) describes it; throws when the
// table has no such row.
std::unique_ptr<model::Parameter> MakeParameter(std::string_view name, int index = -1);

// A bad line: each request hit with the probability `percent` / 100 by a dropped, corrupted, cut, late
// or doubled reply, the same faults for the same seed.
inline sim::FaultRate BadLine(double percent, std::uint32_t seed) {
  sim::FaultRate rate;
  rate.percent = percent;
  rate.kinds = {sim::FaultKind::Silence, sim::FaultKind::Corrupt, sim::FaultKind::Cut, sim::FaultKind::Late,
                sim::FaultKind::Duplicate};
  rate.seed = seed;
  return rate;
}

class SimLink {
public:
  static constexpr int kComNumber = 7;
  static constexpr int kBaud = 115200;  // the shortest reply timeout keeps failing cases short

  // Starts the simulator at `baud` and sets the protocol up for it (automatic converter, port closed).
  explicit SimLink(int baud = kBaud);
  ~SimLink();

  std::string portName() const;  // the COM alias of the simulator's port
  sim::Simulator& device() { return *device_; }
  NetProtocol& protocol() { return *protocol_; }
  std::atomic<std::uint32_t>& exitBits() { return exitBits_; }

  // Requests the device has seen so far (frames for its address).
  std::uint64_t FramesReceived() const;
  // Waits until the device has answered `count` frames in all (so its statistics are complete).
  bool WaitAnswered(std::uint64_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) const;

  // The adapter pulled out (the terminal's far side goes away) and put in again: a new terminal under
  // the same port name, with the device as it was at the start.
  void Unplug();
  void PlugIn();

private:
  TempConfig config_;  // first in, last out: the protocol's settings go back into this file
  int baud_;
  std::unique_ptr<sim::Simulator> device_;
  std::atomic<std::uint32_t> exitBits_{0};
  std::unique_ptr<NetProtocol> protocol_;
};

}  // namespace linktest
