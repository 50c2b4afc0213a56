/*
 * Plays the device's end of a serial line over a pseudo-terminal. Bytes from the program collect
 * in pending_ and are cut into lines at each CR, either by the test calling ReadLine or by a
 * server thread that records each request and writes the responder's answer. pending_ has no lock,
 * so while the thread serves, reading belongs to it alone; the request list is guarded by the
 * mutex. Stop writes a mark through the program's side to learn that everything sent earlier has
 * been read.
 */
#include "link/support/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/com_ports.h"

namespace linktest {
namespace {

// Never part of a request line: the program sends "#", nibble characters and CR.
constexpr std::string_view kCaughtUpMark = "\x01" "caught-up\r";

}  // namespace

PtyPeer::PtyPeer() {
  char name[256] = {};
  termios raw{};
  // Raw mode keeps the terminal layer from echoing bytes or translating CR, either of which would
  // corrupt the frames.
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  slavePath_ = name;
  // Non-blocking, so that a read or write on the master cannot hang past a deadline.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  char dir[] = "/tmp/gvz-link-test-XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  configDir_ = dir;
  configPath_ = configDir_ + "/gvz880.conf";
  if (const char* old = getenv("GVZ880_CONFIG")) oldConfig_ = old;
  // The variable must point to the test's own settings file before SetComAlias runs, so that the
  // alias is stored there and not in the user's settings.
  setenv("GVZ880_CONFIG", configPath_.c_str(), 1);
  if (!platform::SetComAlias(kComNumber, slavePath_)) throw std::runtime_error("cannot map the test port");
}

PtyPeer::~PtyPeer() {
  // The thread uses both descriptors, so it has to end before they are closed.
  Stop();
  if (oldConfig_) {
    setenv("GVZ880_CONFIG", oldConfig_->c_str(), 1);
  } else {
    unsetenv("GVZ880_CONFIG");
  }
  std::error_code ec;
  std::filesystem::remove_all(configDir_, ec);
  close(master_);
  close(slave_);
}

std::optional<std::string> PtyPeer::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is searched before the clock is checked, so a line already received is returned
    // even with a zero timeout. From "#AB\r#C" the call returns "#AB\r" and leaves "#C" for the
    // next one.
    const auto cr = pending_.find('\r');
    if (cr != std::string::npos) {
      std::string line = pending_.substr(0, cr + 1);
      pending_.erase(0, cr + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{master_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) pending_.append(buf, static_cast<std::size_t>(n));
    if (n < 0 && errno != EAGAIN && errno != EINTR) usleep(1000);  // no slave open right now
  }
}

void PtyPeer::Write(const std::string& bytes) {
  std::size_t done = 0;
  // A write may take only part of the bytes, so the rest is sent from where it stopped. A full
  // buffer or an interruption is retried; another error abandons the remainder silently.
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
  }
}

bool PtyPeer::WaitDelivered(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int queued = 0;
    // FIONREAD only counts the waiting bytes, so the program still gets them all.
    if (ioctl(slave_, FIONREAD, &queued) == 0 && queued >= 0 && static_cast<std::size_t>(queued) >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(1000);
  }
}

bool PtyPeer::WaitSent(std::chrono::milliseconds timeout) {
  if (!pending_.empty()) return true;
  pollfd p{master_, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

void PtyPeer::Serve(std::vector<Action> script) {
  // The responder is called as a const object and may be copied, so the position lives behind a
  // shared pointer that all the copies advance together.
  auto next = std::make_shared<std::size_t>(0);
  ServeWith([script = std::move(script), next](const std::string&) -> std::optional<std::string> {
    if (*next >= script.size()) return std::nullopt;
    const Action& a = script[(*next)++];
    if (a.kind == Action::Reply) return a.bytes;
    return std::nullopt;
  });
}

void PtyPeer::ServeWith(Responder responder) {
  // An earlier thread must be joined first, because assigning to a std::thread that is still
  // joinable terminates the process.
  Stop();
  stop_ = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    requests_.clear();
  }
  server_ = std::thread([this, responder = std::move(responder)] {
    while (!stop_) {
      // The short timeout lets the loop notice stop_ within about 20 ms on a silent line.
      const auto line = ReadLine(std::chrono::milliseconds(20));
      if (!line) continue;
      if (line->ends_with(kCaughtUpMark)) {
        // An unfinished line before the mark was never a request either.
        caughtUp_ = true;
        continue;
      }
      {
        std::lock_guard<std::mutex> hold(mutex_);
        // Recorded before the answer goes out, so a test that has seen the reply will find its
        // request in Requests().
        requests_.push_back(*line);
      }
      if (const auto answer = responder(*line)) Write(*answer);
    }
  });
}

void PtyPeer::Stop() {
  if (server_.joinable()) {
    // What the program wrote before comes out of the master side before a mark written after it on
    // the program's side: once the thread has read the mark, it has read every request.
    caughtUp_ = false;
    const std::string mark(kCaughtUpMark);
    if (write(slave_, mark.data(), mark.size()) == static_cast<ssize_t>(mark.size())) {
      // The wait is bounded, so a mark that never arrives delays the end but cannot block it
      // forever.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!caughtUp_ && std::chrono::steady_clock::now() < until) usleep(1000);
    }
  }
  stop_ = true;
  if (server_.joinable()) server_.join();
}

std::vector<std::string> PtyPeer::Requests() {
  std::lock_guard<std::mutex> hold(mutex_);
  return requests_;
}

}  // namespace linktest
