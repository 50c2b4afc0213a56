#include "sim/simulator.h"

#include "sim/frame_line.h"
#include "sim/pty_line.h"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace sim {
namespace {

// Longer than any frame (44 characters); a line without CR by then is noise.
constexpr std::size_t kMaxLineLength = 64;
// The last stretch of a sleep that is spun, not slept.
constexpr std::chrono::microseconds kSpinMargin{40};
constexpr std::chrono::seconds kWriteStall{1};

std::vector<TableRecord> LoadOrThrow(const std::string& path) {
  TableLoad load = LoadParameterTable(path);
  if (!load.error.empty()) throw std::runtime_error(load.error);
  return std::move(load.records);
}

std::uint16_t AnotherHash(std::uint16_t hash) {
  std::uint16_t other = hash ^ 0x00FF;
  if (other == kErrorHash) other ^= 0x0F00;
  return other;
}

// What a master of this protocol waits for a reply at the line's rate (its characters counted with a
// parity bit): 28 characters of 1.5 + 1 character times, rounded up to milliseconds, and 200 ms.
std::chrono::milliseconds MasterReplyTimeout(const LineFormat& format) {
  const double t = 11000.0 / (format.baud > 0 ? format.baud : 1);
  const double interval = std::ceil(1.5 * t);
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(interval + t)) * 28 + 200);
}

// A late reply arrives well inside the master's next wait, as a reply to its repeated request would.
constexpr std::chrono::milliseconds kPastTheTimeout{30};

constexpr char kNibbleBase = 'G';

// One character between "#" and the CR becomes another nibble character, so the frame's CRC fails.
void CorruptLine(std::string& line, int where) {
  if (line.size() < 3) return;
  const std::size_t at = 1 + static_cast<std::size_t>(where) % (line.size() - 2);
  const int nibble = (line[at] - kNibbleBase + 1 + (where / 7) % 15) % 16;
  line[at] = static_cast<char>(kNibbleBase + nibble);
}

// The reply stops somewhere before its CR.
void CutLine(std::string& line, int where) {
  if (line.size() < 2) return;
  line.resize(1 + static_cast<std::size_t>(where) % (line.size() - 1));
}

}  // namespace

Simulator::Simulator(const Options& options) : Simulator(LoadOrThrow(options.tablePath), options) {}

Simulator::Simulator(const std::vector<TableRecord>& records, const Options& options)
    : options_(options), records_(records), store_(StartStore()) {
  // A program that opens the port without setting it up finds the device's own settings.
  WriteLineFormat(pty_.slave(), store_.Active().format, true);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw std::runtime_error("eventfd failed");
}

DeviceStore Simulator::StartStore() const {
  DeviceStore store(records_);
  if (options_.baud && !store.SetBaud(*options_.baud)) {
    throw std::runtime_error("the device has no speed " + std::to_string(*options_.baud));
  }
  if (options_.address && !store.SetAddress(*options_.address)) {
    throw std::runtime_error("the device cannot take the address " + std::to_string(*options_.address));
  }
  return store;
}

Simulator::~Simulator() {
  Stop();
  ::close(wake_);
}

void Simulator::Start() {
  if (thread_.joinable()) return;
  std::uint64_t drained = 0;
  while (::read(wake_, &drained, sizeof drained) > 0) {
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void Simulator::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
  thread_.join();
}

void Simulator::Run() {
  // The kernel may otherwise wake this thread's sleeps up to 50 us late (the default timer slack),
  // which at 115200 baud is half a character on every character it paces.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  char buffer[256];
  while (!stop_) {
    pollfd fds[2] = {{pty_.master(), POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
      if (n > 0) Feed(buffer, static_cast<std::size_t>(n));
    } else if (fds[0].revents != 0 && !SleepFor(std::chrono::milliseconds(20))) {
      break;  // a hang-up should not happen while the slave is held open; do not spin if it does
    }
  }
}

void Simulator::Feed(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && !stop_; ++i) {
    const char c = bytes[i];
    if (c == kLineStart) {
      if (inLine_) CountBrokenLine();  // a new start before the CR: the line before it is broken
      pending_.assign(1, c);
      inLine_ = true;
    } else if (!inLine_) {
      continue;  // noise between frames
    } else if (c == kLineEnd) {
      inLine_ = false;
      ProcessLine(pending_);
    } else if (pending_.size() >= kMaxLineLength) {
      inLine_ = false;
      CountBrokenLine();
    } else {
      pending_.push_back(c);
    }
  }
}

// Counted like every other line, and told to those waiting for the statistics to change.
void Simulator::CountBrokenLine() {
  {
    std::lock_guard lock(mutex_);
    ++stats_.linesReceived;
    ++stats_.framesRejected;
  }
  changed_.notify_all();
}

// The turnaround counts from the request's end as the device hears it, so that the time the answer
// takes to work out is part of it and not added to it. A request that waited while the device was
// sending is heard when the device listens again, as on a half-duplex line.
void Simulator::ProcessLine(const std::string& line) {
  const auto heard = std::chrono::steady_clock::now();
  const std::optional<Outgoing> out = Answer(line);
  if (out) Send(*out, heard);
  changed_.notify_all();
}

// Decides under the lock what goes back; the pacing happens outside it.
std::optional<Simulator::Outgoing> Simulator::Answer(const std::string& line) {
  std::lock_guard lock(mutex_);
  ++stats_.linesReceived;
  std::optional<Outgoing> second = SecondAnswer(line);
  std::optional<Outgoing> out = AnswerOfFirst(line);
  if (!second || !out) return out ? out : second;
  // Both drive the line at once: where their characters differ, the master hears neither.
  std::string& mine = out->line;
  const std::string& other = second->line;
  if (mine.size() < other.size()) mine.resize(other.size(), kNibbleBase);
  for (std::size_t i = 0; i < other.size(); ++i) {
    if (mine[i] != other[i]) mine[i] = static_cast<char>(kNibbleBase + ((mine[i] ^ other[i]) & 0x0F));
  }
  return out;
}

std::optional<Simulator::Outgoing> Simulator::SecondAnswer(const std::string& line) {
  if (!second_) return std::nullopt;
  const LineSettings active = second_->Active();
  if (options_.checkPeerLine) {
    const auto peer = ReadLineFormat(pty_.master());
    if (!peer || !SameOnAPseudoTerminal(*peer, active.format)) return std::nullopt;
  }
  const DecodedLine decoded = DecodeLine(line, active.addressLength);
  if (decoded.error != LineError::None || !second_->IsAddressed(decoded.frame.address)) return std::nullopt;
  const Handling h = second_->Handle(decoded.frame);
  if (!h.reply) return std::nullopt;
  if (h.applyAfterReply) second_->ApplyStored();
  Outgoing out;
  out.line = EncodeLine(FrameBytes(*h.reply, active.addressLength));
  out.characterTime = CharacterTime(active.format);
  out.delay = options_.turnaround;
  return out;
}

std::optional<Simulator::Outgoing> Simulator::AnswerOfFirst(const std::string& line) {
  if (!powered_) return std::nullopt;
  const LineSettings active = store_.Active();
  if (options_.checkPeerLine) {
    const auto peer = ReadLineFormat(pty_.master());
    if (!peer || !SameOnAPseudoTerminal(*peer, active.format)) {
      ++stats_.framesMismatched;  // at another speed or format the device hears only noise
      return std::nullopt;
    }
  }
  const DecodedLine decoded = DecodeLine(line, active.addressLength);
  if (decoded.error != LineError::None) {
    ++stats_.framesRejected;
    return std::nullopt;
  }
  const Frame& request = decoded.frame;
  if (!store_.IsAddressed(request.address)) {
    ++stats_.framesForeign;
    return std::nullopt;
  }
  ++stats_.framesReceived;
  requests_.push_back(request);
  if (requests_.size() > kRequestLogSize) requests_.pop_front();
  const std::optional<Fault> fault =
      request.address == kBroadcastAddress ? std::nullopt : faults_.Take();
  if (fault) ++stats_.faultsInjected;
  const auto is = [&](FaultKind kind) { return fault && fault->kind == kind; };
  const int argument = fault ? fault->argument : 0;
  if (is(FaultKind::Silence)) return std::nullopt;

  Handling h;
  if (is(FaultKind::DeviceError)) {
    h.reply = store_.ErrorReply(request, argument);
    h.errorCode = argument;
  } else if (is(FaultKind::ErrorWithoutData)) {
    h.reply = store_.ErrorReply(request, std::nullopt);
    h.errorCode = 0;
  } else {
    h = store_.Handle(request);
  }
  if (!h.reply) return std::nullopt;

  Frame& reply = *h.reply;
  if (is(FaultKind::OtherHash)) reply.hash = AnotherHash(reply.hash);
  if (is(FaultKind::Overlong)) reply.data.resize(kMaxDataBytes, 0);
  std::vector<std::uint8_t> bytes = FrameBytes(reply, active.addressLength);
  if (is(FaultKind::BadCrc)) bytes.back() ^= 0x5A;

  Outgoing out;
  out.line = EncodeLine(bytes);
  if (is(FaultKind::LostStart)) out.line.erase(0, 1);
  if (is(FaultKind::Corrupt)) CorruptLine(out.line, argument);
  if (is(FaultKind::Cut)) CutLine(out.line, argument);
  if (is(FaultKind::Duplicate)) {
    out.copyAt = out.line.size();
    out.line += out.line;
  }
  out.characterTime = CharacterTime(active.format);
  out.delay = options_.turnaround;
  if (is(FaultKind::Delay)) out.delay += std::chrono::milliseconds(argument);
  if (is(FaultKind::Late)) out.delay += MasterReplyTimeout(active.format) + kPastTheTimeout;
  out.applyAfterReply = h.applyAfterReply;
  ++stats_.framesAnswered;
  if (h.errorCode >= 0) ++stats_.errorsAnswered;
  stats_.requestCharacters += line.size() + 1;  // the CR is not kept in the line
  stats_.replyCharacters += out.line.size();
  return out;
}

void Simulator::Send(const Outgoing& out, std::chrono::steady_clock::time_point heard) {
  const auto start = heard + out.delay;
  if (!SleepUntil(start)) return;
  // Characters reach the peer one character time apart, as on the line: character k (from 0) when
  // k + 1 character times have passed.
  std::size_t sent = 0;
  while (sent < out.line.size()) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::size_t due = static_cast<std::size_t>(elapsed / out.characterTime);
    due = std::min(due, out.line.size());
    // On the line the copy follows the first reply without a gap. Written with the first reply's last
    // character, it cannot fall behind it when this thread wakes late, which a program would take for
    // a quiet line and another reply.
    if (out.copyAt > 0 && due >= out.copyAt) due = out.line.size();
    if (due > sent) {
      if (!WriteAll(out.line.data() + sent, due - sent)) return;
      sent = due;
      continue;
    }
    if (!SleepUntil(start + out.characterTime * static_cast<long>(sent + 1))) return;
  }
  if (!out.applyAfterReply) return;
  std::lock_guard lock(mutex_);
  // The program has to follow with its own port; the slave keeps the settings it gave it.
  store_.ApplyStored();
  ++stats_.settingsApplied;
  changed_.notify_all();
}

bool Simulator::SleepFor(std::chrono::nanoseconds duration) {
  return SleepUntil(std::chrono::steady_clock::now() + duration);
}

// Sleeps (woken by Stop) until shortly before the deadline and spins through the rest, since even
// with the least timer slack a wake-up comes some microseconds late.
bool Simulator::SleepUntil(std::chrono::steady_clock::time_point deadline) {
  const auto wake = deadline - kSpinMargin;
  while (!stop_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    if (now >= wake) continue;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count();
    const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    pollfd fd{wake_, POLLIN, 0};
    if (::ppoll(&fd, 1, &ts, nullptr) > 0) return false;
  }
  return false;
}

bool Simulator::WriteAll(const char* bytes, std::size_t count) {
  const auto giveUp = std::chrono::steady_clock::now() + kWriteStall;
  while (count > 0) {
    const ssize_t n = ::write(pty_.master(), bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // Nobody reads the port and its buffer is full: wait a little, then drop the reply.
    if (std::chrono::steady_clock::now() > giveUp) return false;
    pollfd fds[2] = {{pty_.master(), POLLOUT, 0}, {wake_, POLLIN, 0}};
    ::poll(fds, 2, 10);
    if (fds[1].revents != 0) return false;
  }
  return true;
}

void Simulator::InjectFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.Set(fault);
}

void Simulator::InjectFaultRate(const FaultRate& rate) {
  std::lock_guard lock(mutex_);
  faults_.SetRate(rate);
}

void Simulator::ClearFault() {
  std::lock_guard lock(mutex_);
  faults_.Clear();
}

bool Simulator::FaultPending() const {
  std::lock_guard lock(mutex_);
  return faults_.Active();
}

Statistics Simulator::GetStatistics() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

bool Simulator::WaitFor(const std::function<bool(const Statistics&)>& done, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return done(stats_); });
}

LineSettings Simulator::ActiveSettings() const {
  std::lock_guard lock(mutex_);
  return store_.Active();
}

LineSettings Simulator::StoredSettings() const {
  std::lock_guard lock(mutex_);
  return store_.Stored();
}

void Simulator::SetTurnaround(std::chrono::microseconds turnaround) {
  std::lock_guard lock(mutex_);
  options_.turnaround = turnaround;
}

std::optional<std::vector<std::uint8_t>> Simulator::Value(std::string_view name, int index) const {
  std::lock_guard lock(mutex_);
  return store_.Value(name, index);
}

bool Simulator::SetValueText(std::string_view name, int index, std::string_view text, std::string* error) {
  std::lock_guard lock(mutex_);
  return store_.SetValueText(name, index, text, error);
}

std::optional<Attributes> Simulator::AttributesOf(std::string_view name, int index) const {
  std::lock_guard lock(mutex_);
  return store_.AttributesOf(name, index);
}

bool Simulator::SetAttributes(std::string_view name, int index, Attributes attributes) {
  std::lock_guard lock(mutex_);
  return store_.SetAttributes(name, index, attributes);
}

void Simulator::PowerOff() {
  std::lock_guard lock(mutex_);
  powered_ = false;
}

void Simulator::PowerOn() {
  std::lock_guard lock(mutex_);
  store_ = StartStore();
  powered_ = true;
}

void Simulator::ApplyStoredSettings() {
  std::lock_guard lock(mutex_);
  store_.ApplyStored();
}

void Simulator::AddSecondDevice(int address) {
  DeviceStore second(records_);
  if (!second.SetAddress(address)) {
    throw std::runtime_error("the device cannot take the address " + std::to_string(address));
  }
  if (options_.baud && !second.SetBaud(*options_.baud)) {
    throw std::runtime_error("the device has no speed " + std::to_string(*options_.baud));
  }
  std::lock_guard lock(mutex_);
  second_ = std::move(second);
}

std::optional<std::vector<std::uint8_t>> Simulator::SecondValue(std::string_view name, int index) const {
  std::lock_guard lock(mutex_);
  return second_ ? second_->Value(name, index) : std::nullopt;
}

bool Simulator::SetSecondValueText(std::string_view name, int index, std::string_view text) {
  std::lock_guard lock(mutex_);
  return second_ && second_->SetValueText(name, index, text);
}

void Simulator::SetCalibrationPlan(const CalibrationPlan& plan) {
  std::lock_guard lock(mutex_);
  store_.SetCalibrationPlan(plan);
}

std::vector<float> Simulator::FoundCoefficients() const {
  std::lock_guard lock(mutex_);
  return store_.CalibrationState().Found();
}

std::optional<std::vector<float>> Simulator::StoredCoefficients(int type, int input, int position) const {
  std::lock_guard lock(mutex_);
  return store_.CalibrationState().Stored(type, input, position);
}

std::vector<CalibrationRequest> Simulator::CalibrationLog() const {
  std::lock_guard lock(mutex_);
  return store_.CalibrationState().Log();
}

std::vector<Frame> Simulator::RequestLog() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

void Simulator::ClearRequestLog() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace sim
