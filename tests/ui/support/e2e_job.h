#pragma once
// Command-line jobs of the real program against the simulated device: the program runs as a child
// process on the offscreen platform with a settings file, a data home and a runtime folder of the
// test's own, the simulator (in the test's process) behind COM9; the test reads the exit code.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/parameter_table.h"
#include "sim/simulator.h"

namespace ui::testing {

// The program the build made; empty when it is missing.
std::string ProgramPath();

struct JobResult {
  int exitCode = -1;  // -1: killed after the time-out or did not start
  std::string output;  // stdout and stderr together
};

class JobHome {
public:
  static constexpr int kComNumber = 9;
  static constexpr int kBaud = 115200;

  // `records` empty: the full demo table.
  explicit JobHome(std::vector<sim::TableRecord> records = {});
  ~JobHome();
  JobHome(const JobHome&) = delete;
  JobHome& operator=(const JobHome&) = delete;

  sim::Simulator& device() { return *sim_; }
  // The device goes away as an unplugged adapter does: the simulator ends and its pseudo-terminal
  // closes, so that the program's port hangs up. device() must not be used afterwards.
  void UnplugDevice() { sim_.reset(); }
  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Maps another COM number in the job's settings.
  void MapPort(int number, const std::string& device);

  // A job that has not ended after this long hangs: it is killed and the test fails. A whole-table
  // write takes about 20 s on a quiet machine and over twice that while the whole suite runs, so the
  // bound sits well above what a loaded machine needs.
  static constexpr std::chrono::seconds kWatchdog{180};

  // Runs the program with the arguments and waits for it (killed after `timeout`).
  JobResult Run(const std::vector<std::string>& args, std::chrono::seconds timeout = kWatchdog);
  // Starts the program and returns at once; Wait() collects it.
  bool Start(const std::vector<std::string>& args);
  JobResult Wait(std::chrono::seconds timeout = kWatchdog);
  // From now on the program finds neither a display nor a platform chosen for it, as under cron.
  void TakeAwayDisplay() { display_ = false; }
  // From now on the program finds this X display (":N") and no platform chosen for it, as in a
  // desktop session.
  void UseXDisplay(const std::string& display) { xDisplay_ = display; }
  // How the next program started gets its standard streams: the output file (JobResult::output), or
  // as a careless scheduler leaves them. With any but kCaptured the output stays empty.
  enum class Streams {
    kCaptured,
    kClosed,       // standard input, output and error closed
    kBrokenPipe,   // output and error into a pipe nobody reads any more
    kFullDevice,   // output and error into /dev/full
  };
  void SetStreams(Streams streams) { streams_ = streams; }
  // The next program started may write files of at most this many bytes (as under "ulimit -f").
  void LimitFileSize(std::uint64_t bytes) { fileSizeLimit_ = bytes; }
  // The running program; -1 when none runs.
  pid_t Pid() const { return child_; }
  // Sets the named exit event of the "exitevent" switch, as another program does.
  bool SetExitEvent(const std::string& name) const;
  // The same once the program listens for it (its FIFO open for reading), within `limit`.
  bool SetExitEventOnceListened(const std::string& name, std::chrono::seconds limit) const;
  // Sends a signal to the running program; false when none runs.
  bool Signal(int signal) const;

private:
  std::string dir_;
  std::unique_ptr<sim::Simulator> sim_;
  std::optional<std::string> oldConfig_;
  pid_t child_ = -1;
  int output_ = -1;
  bool display_ = true;
  std::string xDisplay_;
  Streams streams_ = Streams::kCaptured;
  std::optional<std::uint64_t> fileSizeLimit_;
};

// A file's bytes; empty when it cannot be read.
std::string FileBytes(const std::string& path);

// The full demo table with "dev" of another device.
std::vector<sim::TableRecord> TableOfAnotherModel();

}  // namespace ui::testing
