#pragma once
// One serial port of the PC, over which one ASCII line frame is sent and one reply line (ending in CR)
// is received. The port knows nothing of frames. With a semi-automatic RS-485 converter the program
// itself raises RTS for the frame and drops it only after the last character has left the line.
//
// Open, Close and Transact take one lock, so a descriptor is never closed (and reused by the system for
// another file) while another thread sends on it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/serial.h"
#include "platform/serial_ports.h"
#include "platform/settings.h"
#include "platform/sync.h"

// Line settings of the port, copied in from the program's own network settings before each opening.
struct SerialPortSettings {
  std::string portName = "COM1";  // "COMn", or a device path starting with "/"
  std::uint32_t baudRate = 9600;
  std::uint32_t parityCode = 3;   // 0 none/off, 1 even, 2 mark, 3 none/checking on, 4 odd, 5 space
  std::uint32_t stopBits = 1;
  std::uint32_t dataBits = 8;
  std::uint32_t addressLength = 8;  // 8 or 11 bits
  std::uint32_t baseAddress = 16;
  // Who switches RTS for a semi-automatic converter: kRtsAuto the kernel's RS-485 mode where the
  // driver has one, else the program; kRtsKernel only the kernel (opening fails without driver
  // support); kRtsProgram always the program.
  std::uint32_t rtsControl = 0;
};

inline constexpr std::uint32_t kRtsAuto = 0;
inline constexpr std::uint32_t kRtsKernel = 1;
inline constexpr std::uint32_t kRtsProgram = 2;

// Timeouts derived from the character time when the port is opened (milliseconds).
struct SerialPortTimeouts {
  std::uint32_t readInterval = 0;
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 0;
  std::uint32_t writeTotalMultiplier = 0;
  std::uint32_t writeTotalConstant = 0;
};

struct SerialTiming {
  float characterTime = 0;  // ms for one character on the line
  SerialPortTimeouts timeouts;
  std::uint16_t replyTimeout = 0;  // ms to wait for a complete reply line
};

// Character time and timeouts for a parity code and stop bits at a baud rate (no port needed).
// Characters count 10 bits, plus one when parity checking is on (every code but 0), plus one with two
// stop bits.
SerialTiming ComputeSerialTiming(std::uint32_t baudRate, std::uint32_t parityCode, std::uint32_t stopBits);

// The rates the port accepts.
bool IsAcceptedBaudRate(std::uint32_t baudRate);
// The highest address a frame can carry with the address length (8 or 11 bits).
std::uint32_t MaxAddress(std::uint32_t addressLength);

// The device path of a port name: a path is used as it is, "COMn" goes through the port alias table.
std::string SerialDevicePath(const std::string& portName);

// Appends the names ("COMn") of the system's serial ports to `text`, each followed by ":", then strips
// the trailing ":" characters. Adapters without a name get an alias in the settings.
void ListSerialPorts(std::string& text);
void ListSerialPorts(std::string& text, platform::Settings& settings, const platform::SerialScanRoots& roots);

class SerialPort {
public:
  static constexpr std::size_t kReplySize = 29;
  using ReplyBuffer = std::array<std::uint8_t, kReplySize>;

  // Open() results
  static constexpr int kOpenOk = 0;
  static constexpr int kOpenFailed = -1;
  static constexpr int kOpenUnsupported = -2;
  static constexpr int kOpenBadDataBits = -3;
  static constexpr int kOpenLineSettings = -4;
  static constexpr int kOpenTimeouts = -5;
  // The device's own address does not fit the frame's address field of the address length: the frame
  // would carry only its low bits and reach another device.
  static constexpr int kOpenBadAddress = -6;
  // Transact() results
  static constexpr int kTransactOk = 0;
  static constexpr int kTransactFailed = -1;  // not open, or aborted
  static constexpr int kTransactTimeout = 2;
  static constexpr int kTransactLineError = 3;

  // Transmit modes
  static constexpr std::uint32_t kSemiAutomatic = 0;  // the program switches RTS
  static constexpr std::uint32_t kAutomatic = 1;

  SerialPort();
  virtual ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 0, or one of the kOpen.. failures; every failure leaves the port closed. Opening an open port
  // reopens it with the current settings; a healthy line on the same device is kept and set up anew,
  // so that the device is never free for another program in between.
  int Open();
  // Why the last Open() failed, for the messages of a job: the port's name, the device it names
  // (empty when none is mapped) and the reason; an empty reason after a successful opening.
  struct OpenFailure {
    std::string portName;
    std::string devicePath;
    std::string reason;
  };
  OpenFailure LastOpenFailure() const;
  // Why the line failed under an exchange since the last Open() (an adapter unplugged, the far side
  // of a pseudo-terminal gone): the line stays dead, so every later request fails too. Empty reason
  // while it has not failed.
  OpenFailure LineFailure() const;
  // -2 when not open, -1 when pending input and output cannot be discarded (the port stays open), 0.
  int Close();
  // Closes the port now, or, while requests hold leases on it, when the last of them ends, so that
  // a request of another thread keeps its line to its end.
  void CloseAfterLeases();
  bool IsOpen() const;

  // Judges a complete reply line: false when it answers something else, so that it is discarded and
  // the wait goes on for another line within the same reply timeout.
  using LineFilter = std::function<bool(const ReplyBuffer& reply, int received)>;

  // Discards pending input, sends the frame and receives one reply line into `reply` (zero-filled
  // first). `received` is set to 0 and, after a reply, to the count up to and including the first CR
  // (the number read + 1 when no CR is among the 29 bytes kept). Lines that `filter` refuses do not
  // count. Returns a kTransact.. code (kTransactTimeout also when the frame found no room on the line
  // within the write time limit); a closed port leaves `received`.
  int Transact(std::span<const std::uint8_t> frame, ReplyBuffer& reply, int& received,
               const LineFilter& filter = {});
  // Whether the kernel switches RTS for the semi-automatic converter (after the first frame).
  bool KernelSwitchesRts() const;
  // Discards what the line brings until `until` has passed and the line has then been quiet for a
  // while (as before a frame when input was waiting); ends early when the abort event is set.
  void DiscardInputUntil(std::chrono::steady_clock::time_point until);

  // Waits the time on the monotonic clock (sleeping the bulk, spinning the rest); always true here.
  static bool WaitCharacterTime(float milliseconds);

  // Stops every wait of Transact while set; also the stop signal of the worker threads.
  platform::Event& AbortEvent() { return m_hAbortEvent; }

  void SetTransmitMode(std::uint32_t mode) { m_nTransmitMode.store(mode); }
  std::uint32_t TransmitMode() const { return m_nTransmitMode.load(); }

  void SetSettings(const SerialPortSettings& settings);
  SerialPortSettings Settings() const;
  SerialTiming Timing() const;
  // The open port's timeouts, and new ones for it until it is opened again: a request whose reply
  // takes the device longer (a write to its EEPROM) waits longer, then the port's own come back. The
  // read total constant is the part of the reply wait that does not grow with the character time.
  // False when closed.
  SerialPortTimeouts Timeouts() const;
  bool SetTimeouts(const SerialPortTimeouts& timeouts);

  // Test seam: what every line opened from now on (and the open one) reads passes through `injector`,
  // so that tests can put line errors into a pseudo-terminal's byte stream.
  void SetLineFaultInjector(platform::SerialLine::FaultInjector injector);
  // Test seam: every line opened from now on is opened on the script instead of the port's device, so
  // that a test or a fuzz target supplies the bytes of the replies (null: the device again).
  void SetLineScript(std::shared_ptr<platform::LineScript> script);

  // Keeps the port open for one request: a port found closed is opened and closed again when the last
  // lease ends, unless the port was opened or closed explicitly meanwhile.
  class Lease {
  public:
    explicit Lease(SerialPort& port);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    bool opened() const { return opened_; }  // this lease found the port closed and opened it

  private:
    SerialPort& port_;
    bool opened_ = false;
  };

private:
  int OpenLocked();
  int OpenLineLocked(const std::string& path);
  int CloseLocked();
  int TransmitLocked(std::span<const std::uint8_t> frame);
  int TransmitSwitchingRtsLocked(std::span<const std::uint8_t> frame);
  int WriteLocked(std::span<const std::uint8_t> bytes);
  bool UseKernelRtsLocked(bool semiAutomatic);
  int ReceiveLocked(ReplyBuffer& reply, int& received, const LineFilter& filter);
  void NoteLineFailureLocked();
  void RecoverFailedLineLocked();
  void DiscardStaleInputLocked();
  std::chrono::milliseconds QuietTimeLocked() const;
  std::chrono::nanoseconds WholeLineTimeLocked() const;

  mutable std::mutex m_PortLock;
  std::unique_ptr<platform::SerialLine> m_Line;  // null while closed
  platform::Event m_hAbortEvent{platform::Event::Reset::Manual, false};
  std::atomic<std::uint32_t> m_nTransmitMode{kSemiAutomatic};
  SerialPortSettings m_Settings;
  SerialTiming m_Timing;
  platform::SerialLine::FaultInjector m_Injector;
  std::shared_ptr<platform::LineScript> m_Script;
  int m_nLeases = 0;
  bool m_bLeaseOpened = false;
  bool m_bKernelRs485Available = false;  // the open line's driver has the kernel's RS-485 mode
  bool m_bKernelRs485On = false;
  OpenFailure m_LastOpenFailure;
  OpenFailure m_LineFailure;
  bool m_bLineDead = false;  // the open line failed under an exchange and has not been opened anew
  std::string m_OpenPath;  // the device the open line was opened on
};
