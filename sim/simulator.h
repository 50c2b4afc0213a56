#pragma once
// The GVZ880 device simulator: a pseudo-terminal whose slave side is the device's serial port, and a
// thread that answers the request frames arriving there from a parameter store built from the demo
// table, at the pace of the device's line settings, with faults injected on command.

#include "sim/device_store.h"
#include "sim/fault_plan.h"
#include "sim/line_settings.h"
#include "sim/parameter_table.h"
#include "sim/pseudo_terminal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct Statistics {
  std::uint64_t linesReceived = 0;     // lines from "#" to CR
  std::uint64_t framesRejected = 0;    // of those: bad characters, CRC or length
  std::uint64_t framesMismatched = 0;  // ignored: the peer's line format is not the device's
  std::uint64_t framesForeign = 0;     // for another address
  std::uint64_t framesReceived = 0;    // requests for the device (broadcasts included)
  // Counted when the reply is decided, before its first character leaves, so that a peer that has
  // the reply finds it counted.
  std::uint64_t framesAnswered = 0;    // replies written, faulty ones included
  std::uint64_t errorsAnswered = 0;    // of those: "n.Err" replies
  // Characters of the requests answered (from "#" to CR) and of the replies written for them: what a
  // benchmark's floor is made of.
  std::uint64_t requestCharacters = 0;
  std::uint64_t replyCharacters = 0;
  std::uint64_t faultsInjected = 0;
  std::uint64_t settingsApplied = 0;   // line switches by "APLY", once the reply before them is out
};

class Simulator {
 public:
  struct Options {
    std::string tablePath;             // the demo table (used by the constructor without records)
    std::optional<int> baud;           // overrides the table's "bPS" (stored and active)
    std::optional<int> address;        // overrides the table's "Addr"
    std::chrono::microseconds turnaround{3000};  // from the request's CR to the reply's first character
    bool checkPeerLine = true;  // ignore frames while the port's speed or format differs from the device's
  };

  // Loads the table at options.tablePath and opens the pseudo-terminal; throws std::runtime_error
  // with a readable message on failure. The thread is not started yet.
  explicit Simulator(const Options& options);
  Simulator(const std::vector<TableRecord>& records, const Options& options);
  ~Simulator();  // stops the thread
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void Start();
  void Stop();  // returns when the thread has ended; Start may be called again
  bool Running() const { return thread_.joinable(); }

  // The serial port a program opens to talk to the device.
  const std::string& SlavePath() const { return pty_.slavePath(); }

  void InjectFault(const Fault& fault);
  void InjectFaultRate(const FaultRate& rate);
  void ClearFault();
  bool FaultPending() const;

  Statistics GetStatistics() const;
  // Waits until the statistics satisfy `done` or the time is up; false on time-out.
  bool WaitFor(const std::function<bool(const Statistics&)>& done, std::chrono::milliseconds timeout) const;

  LineSettings ActiveSettings() const;  // what the device talks with now
  LineSettings StoredSettings() const;  // what "APLY" would switch to
  void SetTurnaround(std::chrono::microseconds turnaround);

  std::optional<std::vector<std::uint8_t>> Value(std::string_view name, int index = -1) const;
  bool SetValueText(std::string_view name, int index, std::string_view text, std::string* error = nullptr);
  std::optional<Attributes> AttributesOf(std::string_view name, int index = -1) const;
  bool SetAttributes(std::string_view name, int index, Attributes attributes);

  // The device as others change it while a program works with it. Switched off it hears and answers
  // nothing; switched on again it has the start values of its table (and of the options), as after a
  // power cycle. ApplyStoredSettings takes the stored line settings into use, as a panel or another
  // master's "APLY" does.
  void PowerOff();
  void PowerOn();
  void ApplyStoredSettings();

  // A second device on the same line, from the same table, at `address` (which may be the first one's
  // own). A request that both take is answered by both at once: equal replies reach the master as one,
  // different ones collide into a broken line. Faults, statistics and the request log are the first
  // device's only.
  void AddSecondDevice(int address);
  std::optional<std::vector<std::uint8_t>> SecondValue(std::string_view name, int index = -1) const;
  bool SetSecondValueText(std::string_view name, int index, std::string_view text);

  // The calibration as the device runs it: a state to give it, what it found and what it stored.
  void SetCalibrationPlan(const CalibrationPlan& plan);
  std::vector<float> FoundCoefficients() const;
  std::optional<std::vector<float>> StoredCoefficients(int type, int input, int position = 0) const;
  std::vector<CalibrationRequest> CalibrationLog() const;

  // The requests for the device in the order they came (broadcasts included, answered or not), the
  // latest kRequestLogSize of them; cleared by ClearRequestLog.
  static constexpr std::size_t kRequestLogSize = 1 << 16;
  std::vector<Frame> RequestLog() const;
  void ClearRequestLog();

 private:
  struct Outgoing {
    std::string line;
    std::chrono::nanoseconds characterTime{};
    std::chrono::nanoseconds delay{};
    // Where a doubled reply's copy begins (0: none).
    std::size_t copyAt = 0;
    bool applyAfterReply = false;
  };

  void Run();
  void Feed(const char* bytes, std::size_t count);
  void ProcessLine(const std::string& line);
  void CountBrokenLine();
  std::optional<Outgoing> Answer(const std::string& line);
  std::optional<Outgoing> AnswerOfFirst(const std::string& line);
  // The reply of the second device, if it takes the request (it switches its line settings at once).
  std::optional<Outgoing> SecondAnswer(const std::string& line);
  DeviceStore StartStore() const;
  void Send(const Outgoing& out, std::chrono::steady_clock::time_point heard);
  // False when Stop() ended the wait.
  bool SleepFor(std::chrono::nanoseconds duration);
  bool SleepUntil(std::chrono::steady_clock::time_point deadline);
  bool WriteAll(const char* bytes, std::size_t count);

  Options options_;
  std::vector<TableRecord> records_;  // what a power cycle starts from
  PseudoTerminal pty_;
  int wake_ = -1;  // eventfd that ends the thread's waits

  mutable std::mutex mutex_;  // guards everything below it
  mutable std::condition_variable changed_;
  DeviceStore store_;
  bool powered_ = true;
  std::optional<DeviceStore> second_;
  FaultPlan faults_;
  Statistics stats_;
  std::deque<Frame> requests_;

  std::string pending_;  // the thread's own: the line being received
  bool inLine_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace sim
