#include "platform/sync.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Reads the 8-byte counter of a non-blocking eventfd or timerfd; false when there was nothing to take.
bool TakeCounter(int fd) {
  std::uint64_t value = 0;
  for (;;) {
    ssize_t n = ::read(fd, &value, sizeof value);
    if (n == static_cast<ssize_t>(sizeof value)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

bool Readable(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, 0);
    if (r >= 0) return r > 0 && (p.revents & POLLIN) != 0;
    if (errno != EINTR) return false;
  }
}

// Milliseconds left until the deadline for poll(), rounded up so that a wait never ends early;
// -1 waits forever.
int PollTimeout(bool forever, Clock::time_point deadline) {
  if (forever) return -1;
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

bool Waitable::Ready() const { return Readable(fd()); }

// --- Event -------------------------------------------------------------------------------------

Event::Event(Reset reset, bool initiallySet) : reset_(reset), set_(initiallySet) {
  fd_ = ::eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) ThrowErrno("eventfd");
}

Event::~Event() {
  if (fd_ >= 0) ::close(fd_);
}

void Event::Set() {
  std::lock_guard lock(mutex_);
  set_.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  for (;;) {
    ssize_t n = ::write(fd_, &one, sizeof one);
    // EAGAIN only when the counter is about to overflow, and then the event is set anyway.
    if (n >= 0 || errno != EINTR) return;
  }
}

void Event::ResetEvent() {
  std::lock_guard lock(mutex_);
  TakeCounter(fd_);
  set_.store(false, std::memory_order_release);
}

bool Event::Wait(std::chrono::milliseconds timeout) {
  Waitable* self = this;
  return WaitAny(std::span<Waitable* const>(&self, 1), timeout) == 0;
}

void Event::Consume() { TryConsume(); }

bool Event::TryConsume() {
  if (reset_ == Reset::Manual) {
    // The descriptor decides: a signal handler may have written into it, which only a wait sees.
    std::lock_guard lock(mutex_);
    if (!Readable(fd_)) return false;
    set_.store(true, std::memory_order_release);
    return true;
  }
  std::lock_guard lock(mutex_);
  const bool took = TakeCounter(fd_);
  set_.store(false, std::memory_order_release);
  return took;
}

// --- PeriodicTimer -----------------------------------------------------------------------------

PeriodicTimer::PeriodicTimer() {
  fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) ThrowErrno("timerfd_create");
}

PeriodicTimer::~PeriodicTimer() {
  if (fd_ >= 0) ::close(fd_);
}

void PeriodicTimer::Start(std::chrono::milliseconds period) {
  // A zero interval would disarm the timer; a non-positive period is taken as "not polled".
  if (period <= std::chrono::milliseconds::zero()) {
    Stop();
    return;
  }
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(period);
  auto nsecs = std::chrono::duration_cast<std::chrono::nanoseconds>(period - secs);
  itimerspec timing{};
  timing.it_interval.tv_sec = static_cast<time_t>(secs.count());
  timing.it_interval.tv_nsec = static_cast<long>(nsecs.count());
  timing.it_value = timing.it_interval;
  if (::timerfd_settime(fd_, 0, &timing, nullptr) != 0) ThrowErrno("timerfd_settime");
  running_ = true;
  period_.store(period.count(), std::memory_order_relaxed);
}

void PeriodicTimer::Stop() {
  itimerspec timing{};
  ::timerfd_settime(fd_, 0, &timing, nullptr);  // disarming also drops expirations not yet taken
  running_ = false;
  period_.store(0, std::memory_order_relaxed);
}

void PeriodicTimer::Consume() { TryConsume(); }

bool PeriodicTimer::TryConsume() { return TakeCounter(fd_); }

// --- WaitAny -----------------------------------------------------------------------------------

int WaitAny(std::span<Waitable* const> objects, std::chrono::milliseconds timeout) {
  if (objects.size() > kMaxWaitObjects) return kWaitFailed;
  std::array<pollfd, kMaxWaitObjects> fds{};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i] == nullptr) return kWaitFailed;
    fds[i] = pollfd{objects[i]->fd(), POLLIN, 0};  // a negative fd is never ready
  }
  const bool forever = timeout < std::chrono::milliseconds::zero();
  const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
  for (;;) {
    int r = ::poll(fds.data(), static_cast<nfds_t>(objects.size()), PollTimeout(forever, deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      return kWaitFailed;
    }
    for (std::size_t i = 0; r > 0 && i < objects.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
      // Another thread may have taken an auto-reset signal between poll() and here: keep looking.
      if (objects[i]->TryConsume()) return static_cast<int>(i);
    }
    if (!forever && Clock::now() >= deadline) return kWaitTimeout;
  }
}

// --- ExitEvent ---------------------------------------------------------------------------------

std::string ExitEvent::PathFor(const std::string& name) {
  if (name.empty() || name.size() > NAME_MAX) return {};
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return {};
  if (name == "." || name.find("..") != std::string::npos) return {};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = (runtime != nullptr && runtime[0] == '/') ? runtime : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == "/" ? folder + name : folder + "/" + name;
}

ExitEvent::ExitEvent(const std::string& name) {
  std::string path = PathFor(name);
  if (path.empty()) return;
  path_ = path;
  if (::mkfifo(path.c_str(), 0600) == 0) {
    created_ = true;
  } else if (errno != EEXIST) {
    return;
  }
  // O_RDWR keeps a writer open ourselves: the open never blocks and a reader never sees EOF.
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    if (created_) ::unlink(path.c_str());
    created_ = false;
    return;
  }
  fd_ = fd;
}

ExitEvent::~ExitEvent() {
  if (fd_ >= 0) ::close(fd_);
  if (created_) ::unlink(path_.c_str());
}

bool ExitEvent::IsSet() const { return Readable(fd_); }

void ExitEvent::Set() {
  if (fd_ < 0) return;
  const char byte = 1;
  for (;;) {
    ssize_t n = ::write(fd_, &byte, 1);
    // EAGAIN: the FIFO is full of earlier requests, so it is set already.
    if (n >= 0 || errno != EINTR) return;
  }
}

}  // namespace platform
