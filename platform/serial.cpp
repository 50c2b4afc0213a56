#include "platform/serial.h"

#include "platform/error_text.h"

#include "platform/serial_frame.h"
#include "platform/serial_termios2.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <system_error>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// What one read takes at most: more than a reply line with its error marks.
constexpr std::size_t kReadChunk = 256;

struct StandardRate {
  unsigned baud;
  speed_t code;
};

constexpr std::array kStandardRates{
    StandardRate{50, B50},           StandardRate{75, B75},           StandardRate{110, B110},
    StandardRate{134, B134},         StandardRate{150, B150},         StandardRate{200, B200},
    StandardRate{300, B300},         StandardRate{600, B600},         StandardRate{1200, B1200},
    StandardRate{1800, B1800},       StandardRate{2400, B2400},       StandardRate{4800, B4800},
    StandardRate{9600, B9600},       StandardRate{19200, B19200},     StandardRate{38400, B38400},
    StandardRate{57600, B57600},     StandardRate{115200, B115200},   StandardRate{230400, B230400},
    StandardRate{460800, B460800},   StandardRate{500000, B500000},   StandardRate{576000, B576000},
    StandardRate{921600, B921600},   StandardRate{1000000, B1000000}, StandardRate{1152000, B1152000},
    StandardRate{1500000, B1500000}, StandardRate{2000000, B2000000}, StandardRate{2500000, B2500000},
    StandardRate{3000000, B3000000}, StandardRate{3500000, B3500000}, StandardRate{4000000, B4000000},
};

const StandardRate* FindStandardRate(unsigned baud) {
  for (const auto& rate : kStandardRates) {
    if (rate.baud == baud) return &rate;
  }
  return nullptr;
}

bool Ready(const pollfd& p) { return (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0; }

int PollTimeout(bool forever, Clock::time_point deadline) {
  if (forever) return -1;
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// A line without modem control lines answers the modem ioctls with one of these.
bool NoModemControl(int error) { return error == ENOTTY || error == EINVAL || error == ENOSYS; }

// The slave side of a pseudo-terminal: the Unix 98 majors 136 to 143, or a BSD-style slave (major 3).
bool IsPseudoTerminalSlave(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return (m >= 136 && m <= 143) || m == 3;
}

// Whether the tty holds the frame that was asked for. A pseudo-terminal has no frame on a line: its
// driver always keeps CS8 without parity (and refuses a change that consists of nothing else), so
// only the bits it does keep are compared there.
bool FrameHeld(tcflag_t held, tcflag_t wanted, bool pseudoTerminal) {
  tcflag_t mask = serial_detail::FrameControlMask();
  if (pseudoTerminal) mask &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  return (held & mask) == (wanted & mask);
}

}  // namespace

namespace serial_detail {

unsigned FrameControlMask() { return CSIZE | PARENB | PARODD | CMSPAR | CSTOPB; }

unsigned FrameControlBits(const LineSettings& s) {
  static constexpr std::array<tcflag_t, 4> kSizes{CS5, CS6, CS7, CS8};
  unsigned bits = kSizes[static_cast<std::size_t>(std::clamp(s.dataBits, 5, 8) - 5)];
  switch (s.parity) {
    case Parity::None: break;
    case Parity::Even: bits |= PARENB; break;
    case Parity::Odd: bits |= PARENB | PARODD; break;
    case Parity::Mark: bits |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: bits |= PARENB | CMSPAR; break;
  }
  // A UART sends 1.5 stop bits for CSTOPB with 5 data bits, and has no other way to ask for them.
  if (s.stopBits != StopBits::One) bits |= CSTOPB;
  return bits;
}

}  // namespace serial_detail

struct SerialLine::Rs485Saved {
  serial_rs485 settings{};
};

SerialLine::SerialLine() = default;
SerialLine::~SerialLine() { Close(); }

bool SerialLine::Fail(int error) {
  lastErrno_ = error;
  return false;
}

std::string SerialLine::lastError() const { return SystemErrorText(lastErrno_); }

bool SerialLine::Open(const std::string& path) {
  if (isOpen()) return Fail(EBUSY);
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  auto reject = [&](int error) {
    ::close(fd);
    return Fail(error);
  };
  if (!::isatty(fd)) return reject(ENOTTY);
  // TIOCEXCL keeps other programs out (except root); the flock, which serial tools on Linux honour,
  // also catches a second opening by root or by this program.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return reject(errno == EWOULDBLOCK ? EBUSY : errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return reject(errno);

  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    ::ioctl(fd, TIOCNXCL);
    return reject(errno);
  }
  // Raw bytes both ways. PARMRK with INPCK (and neither IGNPAR nor IGNBRK/BRKINT) makes the driver
  // put 0xFF 0x00 c before a byte in error, 0xFF 0x00 0x00 for a break, and double a real 0xFF.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                      IXOFF | IXANY | IMAXBEL | IUCLC);
  t.c_iflag |= PARMRK | INPCK;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    ::ioctl(fd, TIOCNXCL);
    return reject(errno);
  }
  ::tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  lastErrno_ = 0;
  pseudoTerminal_ = IsPseudoTerminalSlave(fd);
  ResetReader();
  return true;
}

bool SerialLine::OpenScripted(std::shared_ptr<LineScript> script) {
  if (isOpen()) return Fail(EBUSY);
  if (!script) return Fail(EINVAL);
  script_ = std::move(script);
  lastErrno_ = 0;
  ResetReader();
  return true;
}

void SerialLine::Close() {
  if (script_) {
    script_.reset();
    ResetReader();
    return;
  }
  if (fd_ < 0) return;
  if (rs485Saved_) {
    ::ioctl(fd_, TIOCSRS485, &rs485Saved_->settings);
    rs485Saved_.reset();
  }
  // The exclusive flag belongs to the tty, not to this descriptor: a pseudo-terminal whose other
  // openers stay would keep refusing everyone.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  ResetReader();
}

ConfigureResult SerialLine::Configure(const LineSettings& s) {
  if (!isOpen()) return ConfigureResult::NotOpen;
  if (s.baud == 0 || s.baud > kMaxBaud) return ConfigureResult::BadBaud;
  if (s.dataBits < 5 || s.dataBits > 8) return ConfigureResult::BadDataBits;
  if (s.stopBits == StopBits::OnePointFive && s.dataBits != 5) return ConfigureResult::BadStopBits;
  if (script_) return ConfigureResult::Ok;

  termios t{};
  if (::tcgetattr(fd_, &t) != 0) {
    lastErrno_ = errno;
    return ConfigureResult::Rejected;
  }
  t.c_cflag &= ~static_cast<tcflag_t>(serial_detail::FrameControlMask());
  t.c_cflag |= serial_detail::FrameControlBits(s);

  const StandardRate* rate = FindStandardRate(s.baud);
  // A rate without a B-constant is set through termios2 right after; meanwhile the line holds a
  // plain one, since the legacy call cannot carry the rate number.
  speed_t code = rate != nullptr ? rate->code : B9600;
  if (::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0) {
    lastErrno_ = errno;
    return ConfigureResult::Rejected;
  }
  // The kernel answers EINVAL when none of the changes took, which on a pseudo-terminal is the case for
  // a parity (or a word size) alone; what counts is what the tty holds afterwards.
  const int applied = ::tcsetattr(fd_, TCSANOW, &t);
  const int appliedErrno = errno;
  termios held{};
  if (::tcgetattr(fd_, &held) != 0) {
    lastErrno_ = errno;
    return ConfigureResult::Rejected;
  }
  const bool speedHeld = rate == nullptr || (::cfgetospeed(&held) == code && ::cfgetispeed(&held) == code);
  if (!speedHeld || !FrameHeld(held.c_cflag, t.c_cflag, pseudoTerminal_)) {
    lastErrno_ = applied != 0 ? appliedErrno : EINVAL;
    return ConfigureResult::Rejected;
  }
  if (rate == nullptr) {
    if (int error = serial_detail::SetCustomBaud(fd_, s.baud); error != 0) {
      lastErrno_ = error;
      return ConfigureResult::Rejected;
    }
  }
  return ConfigureResult::Ok;
}

namespace {

bool SetModemLine(int fd, int line, bool on, int& lastErrno) {
  if (fd < 0) {
    lastErrno = EBADF;
    return false;
  }
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
  if (NoModemControl(errno)) return true;
  lastErrno = errno;
  return false;
}

}  // namespace

bool SerialLine::SetRts(bool on) {
  if (script_) {
    script_->ModemLineSet(ModemLine::Rts, on);
    return true;
  }
  return SetModemLine(fd_, TIOCM_RTS, on, lastErrno_);
}

bool SerialLine::SetDtr(bool on) {
  if (script_) {
    script_->ModemLineSet(ModemLine::Dtr, on);
    return true;
  }
  return SetModemLine(fd_, TIOCM_DTR, on, lastErrno_);
}

bool SerialLine::HasKernelRs485() {
  if (fd_ < 0) return Fail(EBADF);
  serial_rs485 now{};
  if (::ioctl(fd_, TIOCGRS485, &now) != 0) return Fail(errno);
  return true;
}

bool SerialLine::SetKernelRs485(bool on) {
  if (fd_ < 0) return Fail(EBADF);
  serial_rs485 now{};
  if (::ioctl(fd_, TIOCGRS485, &now) != 0) return Fail(errno);
  if (!rs485Saved_) {
    rs485Saved_ = std::make_unique<Rs485Saved>();
    rs485Saved_->settings = now;
  }
  serial_rs485 wanted = now;
  if (on) {
    // RTS high while sending, low as soon as the last bit is out: the device answers at once.
    wanted.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    wanted.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
    wanted.delay_rts_before_send = 0;
    wanted.delay_rts_after_send = 0;
  } else {
    wanted.flags &= ~static_cast<__u32>(SER_RS485_ENABLED);
  }
  if (::ioctl(fd_, TIOCSRS485, &wanted) != 0) return Fail(errno);
  // A driver may adjust what it was given; the mode counts only when it took the switching as asked.
  serial_rs485 held{};
  if (::ioctl(fd_, TIOCGRS485, &held) != 0) return Fail(errno);
  const bool enabled = (held.flags & SER_RS485_ENABLED) != 0;
  if (!on) return !enabled || Fail(EINVAL);
  if (enabled && (held.flags & SER_RS485_RTS_ON_SEND) != 0 && (held.flags & SER_RS485_RTS_AFTER_SEND) == 0) return true;
  ::ioctl(fd_, TIOCSRS485, &rs485Saved_->settings);
  return Fail(EINVAL);
}

WriteResult SerialLine::Write(std::span<const std::uint8_t> bytes, const Waitable* abort,
                              std::chrono::milliseconds timeout) {
  WriteResult result;
  if (script_) {
    script_->Written(bytes);
    result.written = bytes.size();
    result.status = LineStatus::Ok;
    return result;
  }
  if (fd_ < 0) return result;
  if (abort != nullptr && abort->Ready()) {
    result.status = LineStatus::Aborted;
    return result;
  }
  const bool forever = timeout < std::chrono::milliseconds::zero();
  const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
  std::array<pollfd, 2> fds{pollfd{fd_, POLLOUT, 0}, pollfd{abort != nullptr ? abort->fd() : -1, POLLIN, 0}};
  // The line nearly always has room: the bytes are written at once, and only a full output queue
  // costs a wait (on the line and the abort object together).
  while (result.written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + result.written, bytes.size() - result.written);
    if (n > 0) {
      result.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      lastErrno_ = errno;
      result.status = LineStatus::Error;
      return result;
    }
    const int r = ::poll(fds.data(), fds.size(), PollTimeout(forever, deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      lastErrno_ = errno;
      result.status = LineStatus::Error;
      return result;
    }
    if (r == 0) {
      result.status = LineStatus::Timeout;  // no room on the line in time
      return result;
    }
    if (Ready(fds[1])) {
      result.status = LineStatus::Aborted;
      return result;
    }
    if ((fds[0].revents & POLLOUT) == 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      lastErrno_ = EIO;
      result.status = LineStatus::Error;
      return result;
    }
  }
  result.status = LineStatus::Ok;
  return result;
}

bool SerialLine::Drain() {
  if (script_) return true;
  if (fd_ < 0) return Fail(EBADF);
  while (::tcdrain(fd_) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return true;
}

bool SerialLine::Flush(FlushWhich which) {
  if (script_) {
    if (which != FlushWhich::Output) ResetReader();
    return true;
  }
  if (fd_ < 0) return Fail(EBADF);
  int queue = which == FlushWhich::Input ? TCIFLUSH : which == FlushWhich::Output ? TCOFLUSH : TCIOFLUSH;
  if (which != FlushWhich::Output) ResetReader();
  if (::tcflush(fd_, queue) != 0) return Fail(errno);
  return true;
}

std::size_t SerialLine::InputPending() const {
  if (script_) return decoded_.size();
  if (fd_ < 0) return 0;
  int queued = 0;
  if (::ioctl(fd_, FIONREAD, &queued) != 0 || queued < 0) queued = 0;
  return static_cast<std::size_t>(queued) + decoded_.size();
}

bool SerialLine::HungUp() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN | POLLOUT, 0};
  int r = 0;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool SerialLine::DiscardInput() {
  if (!isOpen()) return false;
  const bool pending = InputPending() > 0;
  if (pending) {
    Flush(FlushWhich::Input);
  } else {
    ResetReader();  // half a mark sequence left from the last read belongs to nothing to come
  }
  return pending;
}

void SerialLine::ResetReader() {
  decoded_.clear();
  markState_ = MarkState::None;
}

void SerialLine::Decode(const std::vector<std::uint8_t>& raw) {
  for (std::uint8_t byte : raw) {
    switch (markState_) {
      case MarkState::None:
        if (byte == 0xFF) {
          markState_ = MarkState::SawFF;
        } else {
          decoded_.push_back(byte);
        }
        break;
      case MarkState::SawFF:
        if (byte == 0xFF) {
          decoded_.push_back(0xFF);
          markState_ = MarkState::None;
        } else if (byte == 0x00) {
          markState_ = MarkState::SawFF00;
        } else {
          // Not a mark the driver makes; keep both bytes rather than lose one.
          decoded_.push_back(0xFF);
          decoded_.push_back(byte);
          markState_ = MarkState::None;
        }
        break;
      case MarkState::SawFF00:
        decoded_.push_back(kErrorMark);  // the byte in error (0 for a break) is not data
        markState_ = MarkState::None;
        break;
    }
  }
}

bool SerialLine::TakeDecoded(ReadResult& out, std::optional<std::uint8_t> terminator, std::size_t maxCount) {
  while (out.bytes.size() < maxCount && !decoded_.empty()) {
    int item = decoded_.front();
    decoded_.pop_front();
    if (item == kErrorMark) {
      out.lineError = true;
      return true;
    }
    out.bytes.push_back(static_cast<std::uint8_t>(item));
    if (terminator && item == *terminator) return true;
  }
  return out.bytes.size() >= maxCount;
}

ReadResult SerialLine::ReadUntil(std::optional<std::uint8_t> terminator, std::size_t maxCount,
                                 std::chrono::milliseconds timeout, const Waitable* abort) {
  if (script_) return ReadScripted(terminator, maxCount, abort);
  ReadResult out;
  if (fd_ < 0) return out;
  const bool forever = timeout < std::chrono::milliseconds::zero();
  const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
  std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{abort != nullptr ? abort->fd() : -1, POLLIN, 0}};
  std::vector<std::uint8_t> raw;
  // One read takes what is there; a read that did not fill its buffer emptied the driver, so the next
  // step is the wait (on the line and the abort object together), whose wake-up the next read serves:
  // a wait and a read for each piece the line delivers, nothing more.
  bool drained = false;
  bool announced = false;  // the wait said there is something to read
  for (;;) {
    if (abort != nullptr && abort->Ready()) {
      out.status = LineStatus::Aborted;  // also over bytes that are already here
      return out;
    }
    if (TakeDecoded(out, terminator, maxCount)) {
      out.status = LineStatus::Ok;
      return out;
    }
    if (!drained) {
      raw.resize(kReadChunk);
      const ssize_t n = ::read(fd_, raw.data(), raw.size());
      if (n > 0) {
        drained = static_cast<std::size_t>(n) < raw.size();
        announced = false;
        raw.resize(static_cast<std::size_t>(n));
        if (injector_) injector_(raw);
        Decode(raw);
        continue;
      }
      // A raw tty without a minimum count reads 0 when it has nothing; after the wait said there is
      // something, 0 means that the line hung up.
      if ((n == 0 && announced) || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        lastErrno_ = n == 0 ? EIO : errno;
        out.status = LineStatus::Error;
        return out;
      }
      if (n < 0 && errno == EINTR) continue;
      drained = true;
      announced = false;
    }
    const int r = ::poll(fds.data(), fds.size(), PollTimeout(forever, deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      lastErrno_ = errno;
      out.status = LineStatus::Error;
      return out;
    }
    if (Ready(fds[1])) {
      out.status = LineStatus::Aborted;
      return out;
    }
    if (fds[0].revents & POLLIN) {
      drained = false;
      announced = true;
      continue;
    }
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      lastErrno_ = EIO;
      out.status = LineStatus::Error;
      return out;
    }
    if (r == 0) {
      out.status = LineStatus::Timeout;
      return out;
    }
  }
}

ReadResult SerialLine::ReadScripted(std::optional<std::uint8_t> terminator, std::size_t maxCount,
                                     const Waitable* abort) {
  ReadResult out;
  for (;;) {
    if (abort != nullptr && abort->Ready()) {
      out.status = LineStatus::Aborted;
      return out;
    }
    if (TakeDecoded(out, terminator, maxCount)) {
      out.status = LineStatus::Ok;
      return out;
    }
    auto chunk = script_->NextChunk();
    if (!chunk) {
      out.status = LineStatus::Timeout;
      return out;
    }
    if (injector_) injector_(*chunk);
    Decode(*chunk);
  }
}

}  // namespace platform
