#pragma once
// Events and timers that threads wait on together: eventfd-backed manual- and auto-reset events,
// timerfd periodic timers, and a wait on several of them where the lowest index wins when more than
// one is ready. Also the cross-process exit event (a FIFO another process writes a byte into).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace platform {

// Anything WaitAny can wait on. Consume() is called on the object WaitAny reports as signalled:
// an auto-reset event resets, a timer takes its expirations; a manual-reset event stays set.
class Waitable {
public:
  virtual ~Waitable() = default;
  virtual int fd() const = 0;
  virtual void Consume() = 0;
  // Takes the signal that made fd() readable; false when another waiter took it first (an auto-reset
  // event or a timer woken in two threads at once), so that the caller goes back to waiting.
  virtual bool TryConsume() {
    Consume();
    return true;
  }
  // Whether fd() is readable now, without taking the signal (a look without waiting).
  virtual bool Ready() const;
};

class Event : public Waitable {
public:
  enum class Reset { Manual, Auto };
  explicit Event(Reset reset = Reset::Manual, bool initiallySet = false);
  ~Event() override;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void ResetEvent();
  // Does not consume. A load of the state the event's own calls keep beside the descriptor, so that a
  // hot path may look as often as it likes without a system call; once the descriptor has been shared
  // with a writer outside these calls, it is looked at as well.
  bool IsSet() const {
    return set_.load(std::memory_order_acquire) || (shared_.load(std::memory_order_acquire) && Waitable::Ready());
  }
  bool Ready() const override { return IsSet(); }
  // The descriptor for a writer that cannot call Set() (a signal handler, a duplicate that outlives the
  // event): a counter written into it sets the event.
  int ShareFd() {
    shared_.store(true, std::memory_order_release);
    return fd_;
  }
  // Waits until set (consuming an auto-reset event); false on time-out. A negative timeout waits forever.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

  int fd() const override { return fd_; }
  void Consume() override;
  bool TryConsume() override;

private:
  int fd_ = -1;
  Reset reset_;
  // Set, ResetEvent and the consumption of an auto-reset event change the descriptor and set_ together.
  std::mutex mutex_;
  std::atomic<bool> set_{false};
  std::atomic<bool> shared_{false};
};

// A periodic waitable timer. Start(period) fires after `period` and then every `period`.
class PeriodicTimer : public Waitable {
public:
  PeriodicTimer();
  ~PeriodicTimer() override;
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  void Start(std::chrono::milliseconds period);
  void Stop();
  bool running() const { return running_; }
  // The period it runs with; zero while stopped. Any thread may ask while another starts or stops it.
  std::chrono::milliseconds period() const { return std::chrono::milliseconds(period_.load(std::memory_order_relaxed)); }

  int fd() const override { return fd_; }
  void Consume() override;  // takes the expiration count
  bool TryConsume() override;

private:
  int fd_ = -1;
  bool running_ = false;
  std::atomic<std::int64_t> period_{0};
};

inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;  // more than kMaxWaitObjects, a null object, or poll() failed
inline constexpr std::size_t kMaxWaitObjects = 64;
// Waits until one of the objects is ready; returns the lowest ready index (after Consume() on it),
// or kWaitTimeout. A negative timeout waits forever. At most 64 objects.
int WaitAny(std::span<Waitable* const> objects, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

// The outside exit request: a FIFO named after the "exitevent" switch in $XDG_RUNTIME_DIR (or /tmp);
// another process sets it by writing a byte into the FIFO. Set() sets it from inside.
// The FIFO is created (mode 0600) when it does not exist yet and removed again by the object that
// created it; an existing path is used only when it is a FIFO owned by this user. The bytes written
// into it are never read, so the event stays set (manual reset) while anyone holds the FIFO open.
class ExitEvent : public Waitable {
public:
  explicit ExitEvent(const std::string& name);
  ~ExitEvent() override;
  ExitEvent(const ExitEvent&) = delete;
  ExitEvent& operator=(const ExitEvent&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  bool IsSet() const;
  void Set();
  // The FIFO's path, or "" for a name that could leave the folder (empty, '/', "..", NUL) or is too long.
  static std::string PathFor(const std::string& name);

  int fd() const override { return fd_; }
  void Consume() override {}  // manual reset: stays set once a byte arrived

private:
  int fd_ = -1;
  std::string path_;
  bool created_ = false;  // this object made the FIFO, so it removes it again
};

}  // namespace platform
