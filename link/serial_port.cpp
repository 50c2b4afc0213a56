#include "link/serial_port.h"

#include <system_error>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/com_ports.h"
#include "platform/error_text.h"
#include "platform/serial_timing.h"
#include "platform/text.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kAcceptedBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,   14400,
                                                19200, 28800, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::size_t kReadChunk = 256;

struct LineChoice {
  bool ok = false;
  platform::Parity parity = platform::Parity::None;
};

LineChoice ParityOf(std::uint32_t code) {
  switch (code) {
    case 0:
    case 3: return {true, platform::Parity::None};
    case 1: return {true, platform::Parity::Even};
    case 2: return {true, platform::Parity::Mark};
    case 4: return {true, platform::Parity::Odd};
    case 5: return {true, platform::Parity::Space};
    default: return {};
  }
}

bool ParityChecking(std::uint32_t code) { return code != 0; }

std::uint32_t CeilToU32(float v) { return static_cast<std::uint32_t>(std::ceil(v)); }

// A frame carries the address in 11 bits with an address length of 11, in 8 bits with any other.
std::uint32_t AddressBits(std::uint32_t addressLength) { return addressLength == 11 ? 11 : 8; }

}  // namespace

std::uint32_t MaxAddress(std::uint32_t addressLength) { return (1u << AddressBits(addressLength)) - 1; }

bool IsAcceptedBaudRate(std::uint32_t baudRate) {
  return std::find(std::begin(kAcceptedBaudRates), std::end(kAcceptedBaudRates), baudRate) !=
         std::end(kAcceptedBaudRates);
}

namespace {

// The wait for a whole reply line: a character time's share for each of the 28 characters a reply line
// holds at most, and the constant; kept in 16 bits.
std::uint16_t ReplyTimeout(const SerialPortTimeouts& to) {
  const std::uint64_t ms = static_cast<std::uint64_t>(to.readTotalMultiplier) * 28 + to.readTotalConstant;
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(ms, 0xFFFF));
}

}  // namespace

SerialTiming ComputeSerialTiming(std::uint32_t baudRate, std::uint32_t parityCode, std::uint32_t stopBits) {
  SerialTiming timing;
  if (baudRate == 0) return timing;
  float bits = 10000.0f;
  if (ParityChecking(parityCode)) bits += 1000.0f;
  if (stopBits == 2) bits += 1000.0f;
  const float t = bits / static_cast<float>(baudRate);
  timing.characterTime = t;
  auto& to = timing.timeouts;
  to.readInterval = CeilToU32(1.5f * t);
  to.readTotalMultiplier = CeilToU32(static_cast<float>(to.readInterval) + t);
  to.readTotalConstant = 200;
  to.writeTotalMultiplier = 10;
  to.writeTotalConstant = 10;
  timing.replyTimeout = ReplyTimeout(to);
  return timing;
}

std::string SerialDevicePath(const std::string& portName) {
  if (!portName.empty() && portName.front() == '/') return portName;
  const auto n = platform::ParseComName(portName);
  return n ? platform::ResolveComPort(*n) : std::string();
}

namespace {

void AppendPortNames(std::string& text, const std::vector<std::string>& names) {
  for (const std::string& name : names) text += name + ":";
  while (!text.empty() && text.back() == ':') text.pop_back();
}

}  // namespace

void ListSerialPorts(std::string& text) { AppendPortNames(text, platform::ListSerialPorts()); }

void ListSerialPorts(std::string& text, platform::Settings& settings, const platform::SerialScanRoots& roots) {
  AppendPortNames(text, platform::ListSerialPorts(settings, roots));
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
  std::lock_guard<std::mutex> hold(m_PortLock);
  if (m_Line) CloseLocked();
}

bool SerialPort::IsOpen() const {
  std::lock_guard<std::mutex> hold(m_PortLock);
  return m_Line != nullptr;
}

void SerialPort::SetSettings(const SerialPortSettings& settings) {
  std::lock_guard<std::mutex> hold(m_PortLock);
  m_Settings = settings;
}

SerialPortSettings SerialPort::Settings() const {
  std::lock_guard<std::mutex> hold(m_PortLock);
  return m_Settings;
}

SerialTiming SerialPort::Timing() const {
  std::lock_guard<std::mutex> hold(m_PortLock);
  return m_Timing;
}

SerialPortTimeouts SerialPort::Timeouts() const {
  std::lock_guard<std::mutex> hold(m_PortLock);
  return m_Timing.timeouts;
}

bool SerialPort::SetTimeouts(const SerialPortTimeouts& timeouts) {
  std::lock_guard<std::mutex> hold(m_PortLock);
  if (!m_Line) return false;
  m_Timing.timeouts = timeouts;
  m_Timing.replyTimeout = ReplyTimeout(timeouts);
  return true;
}

void SerialPort::SetLineFaultInjector(platform::SerialLine::FaultInjector injector) {
  std::lock_guard<std::mutex> hold(m_PortLock);
  m_Injector = std::move(injector);
  if (m_Line) m_Line->SetFaultInjector(m_Injector);
}

void SerialPort::SetLineScript(std::shared_ptr<platform::LineScript> script) {
  std::lock_guard<std::mutex> hold(m_PortLock);
  m_Script = std::move(script);
}

int SerialPort::Open() {
  std::lock_guard<std::mutex> hold(m_PortLock);
  m_bLeaseOpened = false;
  const int result = OpenLocked();
  if (result == kOpenOk) m_LineFailure = {};
  return result;
}

int SerialPort::Close() {
  std::lock_guard<std::mutex> hold(m_PortLock);
  m_bLeaseOpened = false;
  return CloseLocked();
}

void SerialPort::CloseAfterLeases() {
  std::lock_guard<std::mutex> hold(m_PortLock);
  if (m_nLeases > 0) {
    m_bLeaseOpened = m_Line != nullptr;
    return;
  }
  m_bLeaseOpened = false;
  CloseLocked();
}

SerialPort::OpenFailure SerialPort::LastOpenFailure() const {
  std::lock_guard<std::mutex> hold(m_PortLock);
  return m_LastOpenFailure;
}

SerialPort::OpenFailure SerialPort::LineFailure() const {
  std::lock_guard<std::mutex> hold(m_PortLock);
  return m_LineFailure;
}

void SerialPort::NoteLineFailureLocked() {
  const int error = m_Line ? m_Line->lastErrno() : 0;
  m_LineFailure = {m_Settings.portName, SerialDevicePath(m_Settings.portName),
                   error != 0 ? platform::SystemErrorText(error) : std::string("the line failed")};
  m_bLineDead = true;
}

// A failed line gives nothing more, however long the program runs: an adapter put in again under the
// same name is only reached through a new descriptor. The name is opened anew before each frame while
// the line is dead; when that fails the dead line stays, so the request fails as it did, and the
// failure stays noted for the job's report until the port is opened again on purpose.
void SerialPort::RecoverFailedLineLocked() {
  if (!m_bLineDead || m_Script) return;
  auto dead = std::move(m_Line);
  const SerialTiming timing = m_Timing;
  const bool kernelAvailable = m_bKernelRs485Available;
  const bool kernelOn = m_bKernelRs485On;
  const OpenFailure lastOpenFailure = m_LastOpenFailure;
  if (OpenLineLocked(SerialDevicePath(m_Settings.portName)) == kOpenOk) {
    dead->Close();
    return;
  }
  m_Line = std::move(dead);
  m_Timing = timing;
  m_bKernelRs485Available = kernelAvailable;
  m_bKernelRs485On = kernelOn;
  m_LastOpenFailure = lastOpenFailure;
}

int SerialPort::OpenLocked() {
  const std::string path = SerialDevicePath(m_Settings.portName);
  m_LastOpenFailure = {m_Settings.portName, path, {}};
  const int result = OpenLineLocked(path);
  switch (result) {
    case kOpenOk: break;
    case kOpenFailed:
      if (path.empty()) m_LastOpenFailure.reason = "no device is mapped to this port";
      break;
    case kOpenLineSettings: m_LastOpenFailure.reason = "the driver refused the line settings or the RS-485 mode"; break;
    case kOpenBadAddress:
      m_LastOpenFailure.reason = platform::text::Format("the address %d does not fit an address of %u bits",
                                                        static_cast<std::int32_t>(m_Settings.baseAddress),
                                                        AddressBits(m_Settings.addressLength));
      break;
    default: m_LastOpenFailure.reason = "the line settings are not supported"; break;
  }
  return result;
}

int SerialPort::OpenLineLocked(const std::string& path) {
  // Closed and opened again, the device would be free for a moment: a second job started on the same
  // port at the same time takes it then, and this run, which had it first, loses it in the middle.
  // A line that hung up without an exchange finding out (the adapter pulled out while the port was
  // idle) is dead all the same: set up anew it would refuse its settings, even with the adapter back.
  std::unique_ptr<platform::SerialLine> line;
  if (m_Line && !m_bLineDead && !m_Script && !path.empty() && path == m_OpenPath && !m_Line->HungUp()) {
    line = std::move(m_Line);
    if (m_bKernelRs485On) line->SetKernelRs485(false);  // set up as on a line just opened
    m_bKernelRs485On = false;
  } else if (m_Line) {
    // The old line goes whatever becomes of its pending bytes: kept, it would hold the device against
    // the new opening, and a failed opening must leave the port closed.
    m_Line->Flush(platform::FlushWhich::Both);
    m_Line.reset();
    m_bLineDead = false;
  }
  m_Timing = SerialTiming{};
  const SerialPortSettings& s = m_Settings;
  if (!line) {
    line = std::make_unique<platform::SerialLine>();
    if (m_Script) {
      if (!line->OpenScripted(m_Script)) return kOpenFailed;
    } else {
      if (path.empty()) return kOpenFailed;
      if (!line->Open(path)) {
        m_LastOpenFailure.reason = platform::SystemErrorText(line->lastErrno());
        return kOpenFailed;
      }
    }
  }

  const LineChoice parity = ParityOf(s.parityCode);
  if (!parity.ok) return kOpenUnsupported;
  if (s.dataBits < 5 || s.dataBits > 8) return kOpenBadDataBits;
  if (s.stopBits != 1 && s.stopBits != 2) return kOpenUnsupported;
  if (!IsAcceptedBaudRate(s.baudRate)) return kOpenUnsupported;
  if (s.baseAddress > MaxAddress(s.addressLength)) return kOpenBadAddress;

  platform::LineSettings ls;
  ls.baud = s.baudRate;
  ls.dataBits = static_cast<int>(s.dataBits);
  ls.parity = parity.parity;
  ls.stopBits = s.stopBits == 2 ? platform::StopBits::Two : platform::StopBits::One;
  if (line->Configure(ls) != platform::ConfigureResult::Ok) return kOpenLineSettings;
  m_bKernelRs485Available = s.rtsControl != kRtsProgram && line->HasKernelRs485();
  m_bKernelRs485On = false;
  if (s.rtsControl == kRtsKernel && !m_bKernelRs485Available) return kOpenLineSettings;
  // Opening a tty raises DTR and RTS. DTR is no part of the exchange and stays low: a converter
  // jumpered to switch its direction by DTR would otherwise transmit for good and never hear a reply.
  if (!line->SetDtr(false)) return kOpenLineSettings;
  line->SetRts(false);  // the converter listens until a frame goes out
  line->SetFaultInjector(m_Injector);
  line->Flush(platform::FlushWhich::Both);
  m_Timing = ComputeSerialTiming(s.baudRate, s.parityCode, s.stopBits);
  m_Line = std::move(line);
  m_bLineDead = false;
  m_OpenPath = path;
  return kOpenOk;
}

int SerialPort::CloseLocked() {
  if (!m_Line) return -2;
  // A line that has hung up refuses the flush, and nothing of it can go out any more: it is closed,
  // not kept open on a device that is gone.
  if (!m_Line->Flush(platform::FlushWhich::Both) && !m_bLineDead && !m_Line->HungUp()) return -1;
  m_Line->Close();
  m_Line.reset();
  m_bLineDead = false;
  return 0;
}

SerialPort::Lease::Lease(SerialPort& port) : port_(port) {
  std::lock_guard<std::mutex> hold(port_.m_PortLock);
  ++port_.m_nLeases;
  if (!port_.m_Line && port_.OpenLocked() == kOpenOk) {
    port_.m_bLeaseOpened = true;
    opened_ = true;
  }
}

SerialPort::Lease::~Lease() {
  std::lock_guard<std::mutex> hold(port_.m_PortLock);
  if (--port_.m_nLeases == 0 && port_.m_bLeaseOpened) {
    port_.m_bLeaseOpened = false;
    port_.CloseLocked();
  }
}

bool SerialPort::WaitCharacterTime(float milliseconds) {
  platform::SleepPrecise(std::chrono::nanoseconds(static_cast<long long>(std::max(0.0f, milliseconds) * 1e6f)));
  return true;
}

// The time limit of a write: 10 ms per character and 10 ms more.
int SerialPort::WriteLocked(std::span<const std::uint8_t> bytes) {
  const auto limit = std::chrono::milliseconds(m_Timing.timeouts.writeTotalMultiplier * bytes.size() +
                                               m_Timing.timeouts.writeTotalConstant);
  const auto result = m_Line->Write(bytes, &m_hAbortEvent, limit);
  if (result.status == platform::LineStatus::Ok) return kTransactOk;
  if (result.status == platform::LineStatus::Timeout) {
    // The line takes nothing (a device side that does not read): what is left must not go out later
    // in front of the next frame.
    m_Line->Flush(platform::FlushWhich::Output);
    return kTransactTimeout;
  }
  if (result.status == platform::LineStatus::Error) NoteLineFailureLocked();
  return kTransactFailed;
}

// The kernel's RS-485 mode is switched on for the first frame to a semi-automatic converter and off
// again for an automatic one, which switches itself.
bool SerialPort::UseKernelRtsLocked(bool semiAutomatic) {
  const bool wanted = semiAutomatic && m_bKernelRs485Available;
  if (wanted != m_bKernelRs485On) {
    if (m_Line->SetKernelRs485(wanted)) {
      m_bKernelRs485On = wanted;
    } else if (wanted) {
      m_bKernelRs485Available = m_Settings.rtsControl == kRtsKernel;  // the program switches from now on
    }
  }
  return m_bKernelRs485On;
}

bool SerialPort::KernelSwitchesRts() const {
  std::lock_guard<std::mutex> hold(m_PortLock);
  return m_Line && m_bKernelRs485On;
}

int SerialPort::TransmitLocked(std::span<const std::uint8_t> frame) {
  const bool semiAutomatic = m_nTransmitMode.load() == kSemiAutomatic;
  if (UseKernelRtsLocked(semiAutomatic) || !semiAutomatic) return WriteLocked(frame);
  if (m_Settings.rtsControl == kRtsKernel) return kTransactFailed;  // the driver gave its mode up
  return TransmitSwitchingRtsLocked(frame);
}

// Semi-automatic converter switched by the program: RTS holds it in transmit and must drop as soon as
// the last character has left the line, since the device answers at once. Each character is drained;
// it cannot have left before its character time, and a line without a wire (a pseudo-terminal) drains
// at once, so the wait ends at the later of the two and nothing is added after the last character.
int SerialPort::TransmitSwitchingRtsLocked(std::span<const std::uint8_t> frame) {
  platform::SerialLine& line = *m_Line;
  const auto characterTime = std::chrono::nanoseconds(static_cast<long long>(m_Timing.characterTime * 1e6f));
  line.SetRts(true);
  int result = kTransactOk;
  for (std::uint8_t c : frame) {
    if (m_hAbortEvent.IsSet()) {
      result = kTransactFailed;
      break;
    }
    const auto written = std::chrono::steady_clock::now();
    result = WriteLocked(std::span<const std::uint8_t>(&c, 1));
    if (result != kTransactOk) break;
    line.Drain();
    platform::SleepUntilPrecise(written + characterTime);
  }
  line.SetRts(false);
  if (result == kTransactOk && m_hAbortEvent.IsSet()) result = kTransactFailed;
  return result;
}

int SerialPort::ReceiveLocked(ReplyBuffer& reply, int& received, const LineFilter& filter) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_Timing.replyTimeout);
  std::size_t kept = 0;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const auto result = m_Line->ReadUntil(kCarriageReturn, kReadChunk, std::max(left, 0ms), &m_hAbortEvent);
    if (result.status == platform::LineStatus::Aborted) return kTransactFailed;
    if (result.lineError) return kTransactLineError;
    const std::size_t take = std::min(result.bytes.size(), reply.size() - kept);
    std::copy_n(result.bytes.begin(), take, reply.begin() + static_cast<std::ptrdiff_t>(kept));
    kept += take;
    const bool lineEnded = !result.bytes.empty() && result.bytes.back() == kCarriageReturn;
    if (result.status == platform::LineStatus::Ok && lineEnded) {
      const std::uint8_t* begin = reply.data();
      const std::uint8_t* end = begin + kept;
      const std::uint8_t* cr = std::find(begin, end, kCarriageReturn);
      received = cr != end ? static_cast<int>(cr - begin) + 1 : static_cast<int>(kept) + 1;
      if (!filter || filter(reply, received)) return kTransactOk;
      // Not this request's line: forgotten, and the wait goes on.
      reply.fill(0);
      received = 0;
      kept = 0;
      continue;
    }
    if (result.status == platform::LineStatus::Timeout) return kTransactTimeout;
    if (result.status == platform::LineStatus::Error) NoteLineFailureLocked();
    if (result.status != platform::LineStatus::Ok) return kTransactFailed;
  }
}

// Two character times, 5 ms at least, for a sender that the scheduler holds up between characters.
std::chrono::milliseconds SerialPort::QuietTimeLocked() const {
  constexpr auto kMinQuiet = 5ms;
  const auto characterTime = std::chrono::nanoseconds(static_cast<long long>(m_Timing.characterTime * 1e6f));
  return std::max<std::chrono::milliseconds>(kMinQuiet, std::chrono::ceil<std::chrono::milliseconds>(2 * characterTime));
}

// As long as a whole reply line takes, 100 ms at least.
std::chrono::nanoseconds SerialPort::WholeLineTimeLocked() const {
  constexpr auto kMinLine = 100ms;
  const auto characterTime = std::chrono::nanoseconds(static_cast<long long>(m_Timing.characterTime * 1e6f));
  return std::max<std::chrono::nanoseconds>(kMinLine, characterTime * static_cast<long>(kReplySize + 2));
}

// What is waiting answers something earlier (a late or doubled reply). When something was waiting, the
// rest of its line may still be on its way: it is let in and discarded until the line has been quiet
// for two character times (5 ms at least, for a sender that the scheduler holds up between
// characters) or as long as a whole reply line takes has passed (100 ms at least), so that its tail
// cannot pass for the start of the reply to come, and so that the frame does not go out over a device
// still sending on the half-duplex bus.
void SerialPort::DiscardStaleInputLocked() {
  using Clock = std::chrono::steady_clock;
  if (!m_Line->DiscardInput()) return;
  const auto quiet = QuietTimeLocked();
  const auto giveUp = Clock::now() + WholeLineTimeLocked();
  while (Clock::now() < giveUp) {
    const auto heard = m_Line->ReadUntil(std::nullopt, kReadChunk, quiet, &m_hAbortEvent);
    if (heard.status != platform::LineStatus::Ok && heard.bytes.empty() && !heard.lineError) break;
  }
  m_Line->Flush(platform::FlushWhich::Input);
}

void SerialPort::DiscardInputUntil(std::chrono::steady_clock::time_point until) {
  using Clock = std::chrono::steady_clock;
  std::lock_guard<std::mutex> hold(m_PortLock);
  if (!m_Line) return;
  const auto quiet = QuietTimeLocked();
  // A line that never falls quiet (noise) is given up on after one more line's time.
  const auto giveUp = std::max(until, Clock::now()) + WholeLineTimeLocked();
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    const auto heard = m_Line->ReadUntil(std::nullopt, kReadChunk, std::max(quiet, left), &m_hAbortEvent);
    if (heard.status == platform::LineStatus::Aborted) break;
    if (heard.status != platform::LineStatus::Ok && heard.status != platform::LineStatus::Timeout) break;
    const auto now = Clock::now();
    if ((heard.bytes.empty() && !heard.lineError && now >= until) || now >= giveUp) break;
  }
  m_Line->Flush(platform::FlushWhich::Input);
}

int SerialPort::Transact(std::span<const std::uint8_t> frame, ReplyBuffer& reply, int& received,
                         const LineFilter& filter) {
  std::lock_guard<std::mutex> hold(m_PortLock);
  if (!m_Line) return kTransactFailed;
  reply.fill(0);
  received = 0;
  if (m_hAbortEvent.IsSet()) return kTransactFailed;
  RecoverFailedLineLocked();
  DiscardStaleInputLocked();
  const int sent = TransmitLocked(frame);
  if (sent != kTransactOk) return sent;
  return ReceiveLocked(reply, received, filter);
}
