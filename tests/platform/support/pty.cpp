/*
 * Drives both ends of a pseudo-terminal pair for a test. Bytes written to the non-blocking master
 * come out on the slave, which the program opens by path, and its replies are read back from the
 * master. Waits run against a deadline or in short polls, and a hard write error becomes a
 * std::system_error built from errno. Once HangUp() has closed the master, sending bytes throws.
 */
#include "platform/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

namespace gvz::test {

namespace {

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

Pty::Pty() {
  // Raw mode passes bytes through unchanged: no echo, no line editing, no newline translation.
  termios raw{};
  ::cfmakeraw(&raw);
  char name[PATH_MAX] = {};
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) ThrowErrno("openpty");
  slavePath_ = name;
  int flags = ::fcntl(master_, F_GETFL);
  if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) ThrowErrno("fcntl");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void Pty::HangUp() {
  if (master_ >= 0) ::close(master_);
  // The -1 keeps the destructor from closing a descriptor number that may since belong to another
  // file.
  master_ = -1;
}

void Pty::Send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // A full buffer or a signal is not an error: wait up to 100 ms for room, then write the rest
    // from done on.
    if (n < 0 && errno != EAGAIN && errno != EINTR) ThrowErrno("write to pty master");
    pollfd p{master_, POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
}

bool Pty::WaitDelivered(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int queued = 0;
    if (::ioctl(slave_, FIONREAD, &queued) == 0 && queued >= 0 && static_cast<std::size_t>(queued) >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::usleep(1000);
  }
}

void Pty::Send(const std::vector<std::uint8_t>& bytes) {
  Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> Pty::Receive(std::size_t count, std::chrono::milliseconds timeout,
                                       std::optional<std::uint8_t> terminator) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  std::vector<std::uint8_t> out;
  while (out.size() < count) {
    // Rounded up, since 0.4 ms left would otherwise become 0 and end the wait early. Past the
    // deadline, poll still looks without waiting.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) break;
    std::uint8_t byte = 0;  // one at a time, so nothing after the terminator is taken
    ssize_t n = ::read(master_, &byte, 1);
    if (n == 1) {
      out.push_back(byte);
      if (terminator && byte == *terminator) break;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
  return out;
}

std::string Pty::ReceiveText(std::size_t count, std::chrono::milliseconds timeout,
                             std::optional<std::uint8_t> terminator) {
  auto bytes = Receive(count, timeout, terminator);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace gvz::test
