#pragma once
// One serial line of the operating system, the layer under the link's SerialPort: opening a tty
// exclusively in raw mode, line settings (any rate, through termios2 where no B-constant exists),
// RTS and DTR, writes and reads that wait with poll() on the line and an abort object together, and
// line errors: the tty marks a framing or parity error or a break in the byte stream (PARMRK), and
// the reader turns the marks into a line-error flag beside the clean bytes.

#include "platform/sync.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OnePointFive, Two };

struct LineSettings {
  unsigned baud = 9600;
  int dataBits = 8;  // 5 to 8
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
};

enum class ConfigureResult {
  Ok,
  NotOpen,
  BadBaud,      // 0 or above kMaxBaud
  BadDataBits,  // outside 5 to 8
  BadStopBits,  // 1.5 stop bits exist only with 5 data bits
  Rejected,     // the driver refused the settings (lastErrno() tells why)
};

enum class LineStatus {
  Ok,
  Timeout,
  Aborted,  // the abort object was ready; it wins over data that arrived at the same time
  Error,    // the line failed (lastErrno() tells why): the device went away, for example
  NotOpen,
};

struct WriteResult {
  LineStatus status = LineStatus::NotOpen;
  std::size_t written = 0;
};

struct ReadResult {
  LineStatus status = LineStatus::NotOpen;
  std::vector<std::uint8_t> bytes;  // the clean bytes, marks removed; a byte in error is left out
  bool lineError = false;           // a framing or parity error or a break arrived
};

enum class FlushWhich { Input, Output, Both };

enum class ModemLine { Rts, Dtr };

// Test seam: what stands in for the tty of a line opened with SerialLine::OpenScripted. The bytes the
// line writes are handed to Written; each read takes the next raw chunk, which goes through the fault
// injector and the line-error decoder as a tty's bytes would. No time passes: a read that finds no
// chunk left times out at once.
class LineScript {
public:
  virtual ~LineScript() = default;
  virtual void Written(std::span<const std::uint8_t> bytes) = 0;
  // Nothing more arrives when empty.
  virtual std::optional<std::vector<std::uint8_t>> NextChunk() = 0;
  // A modem control line set by the line, as a tty's RTS or DTR would be.
  virtual void ModemLineSet(ModemLine /*line*/, bool /*on*/) {}
};

class SerialLine {
public:
  static constexpr unsigned kMaxBaud = 4'000'000;

  // Gets every raw chunk read from the tty before it is decoded, so that tests can put into it what
  // the line would have sent: {0xFF, 0x00, 0x00} is a break, {0xFF, 0x00, c} a byte c in error.
  using FaultInjector = std::function<void(std::vector<std::uint8_t>& raw)>;

  SerialLine();
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens a tty for this program alone (TIOCEXCL and an flock, as serial tools on Linux do), in raw
  // mode with line errors marked, receiver on, modem lines ignored, no flow control. False when it is
  // no terminal, is in use, is missing or access is denied (lastErrno()).
  bool Open(const std::string& path);
  // Opens the line on a script instead of a tty (tests and fuzzing); the line settings are taken as
  // given and the modem lines ignored.
  bool OpenScripted(std::shared_ptr<LineScript> script);
  bool isOpen() const { return fd_ >= 0 || script_ != nullptr; }
  void Close();

  // Applies the settings and reads them back: the frame must be what was asked for, except on a
  // pseudo-terminal, which carries bytes and no frame (the kernel keeps CS8 without parity there).
  ConfigureResult Configure(const LineSettings& settings);
  bool isPseudoTerminal() const { return pseudoTerminal_; }
  // Modem control lines. A line without them (a pseudo-terminal) ignores the call and gives true.
  bool SetRts(bool on);
  bool SetDtr(bool on);
  // The kernel's RS-485 mode (TIOCSRS485): with `on` the driver raises RTS for each transmission and
  // drops it when the last bit has left. False when the driver has no such mode; Close() puts back
  // what the driver held before.
  bool HasKernelRs485();
  bool SetKernelRs485(bool on);

  // Writes all bytes, waiting for room on the line when it has none, at most `timeout` in all
  // (negative: no limit); Timeout keeps the count written so far. The abort object (may be null) ends
  // that wait, and a set one sends nothing.
  WriteResult Write(std::span<const std::uint8_t> bytes, const Waitable* abort = nullptr,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  // Waits until everything written has left the line (tcdrain).
  bool Drain();
  // Reads until the terminator (kept as the last byte), `maxCount` bytes, a line error (reported at
  // once) or the abort object, at most `timeout` in all (negative: no limit). Bytes that arrived after
  // the terminator stay for the next read. Timeout and Aborted keep the bytes read so far; a set abort
  // object wins over bytes that are already here.
  ReadResult ReadUntil(std::optional<std::uint8_t> terminator, std::size_t maxCount,
                       std::chrono::milliseconds timeout, const Waitable* abort = nullptr);
  // Discards what waits in the driver (and, for input, what this reader holds back).
  bool Flush(FlushWhich which);
  // Discards received bytes not yet read, asking the driver to flush only when there are any; whether
  // there were.
  bool DiscardInput();
  // Bytes received and not yet read: in the driver and held back by this reader (marks included).
  std::size_t InputPending() const;
  // The tty has hung up: its adapter was pulled out or the far side of a pseudo-terminal closed. Such a
  // descriptor gives nothing more, even when a device comes back under the same name.
  bool HungUp() const;

  void SetFaultInjector(FaultInjector injector) { injector_ = std::move(injector); }

  int fd() const { return fd_; }
  int lastErrno() const { return lastErrno_; }
  std::string lastError() const;

private:
  // One decoded item: a byte, or the mark of a line error.
  static constexpr int kErrorMark = -1;

  bool Fail(int error);
  void Decode(const std::vector<std::uint8_t>& raw);
  bool TakeDecoded(ReadResult& out, std::optional<std::uint8_t> terminator, std::size_t maxCount);
  void ResetReader();
  ReadResult ReadScripted(std::optional<std::uint8_t> terminator, std::size_t maxCount, const Waitable* abort);

  int fd_ = -1;
  std::shared_ptr<LineScript> script_;
  int lastErrno_ = 0;
  bool pseudoTerminal_ = false;
  // The driver's RS-485 settings as found at the first change, put back on close.
  struct Rs485Saved;
  std::unique_ptr<Rs485Saved> rs485Saved_;
  FaultInjector injector_;
  std::deque<int> decoded_;
  // PARMRK decoder: bytes of a mark sequence split across two reads.
  enum class MarkState { None, SawFF, SawFF00 } markState_ = MarkState::None;
};

}  // namespace platform
