#include "platform/serial_timing.h"

#include <time.h>

#include <cerrno>

namespace platform {

namespace {

// About what a wake-up from clock_nanosleep comes late by (timer slack plus scheduling).
constexpr std::chrono::nanoseconds kSpinMargin = std::chrono::microseconds(200);

std::chrono::nanoseconds MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

// steady_clock is CLOCK_MONOTONIC on Linux; the clock is read directly so that the sleep and the
// spin below agree with each other whatever the library does.
void SleepUntilPrecise(std::chrono::steady_clock::time_point deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return;
  const std::chrono::nanoseconds target = MonotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(left);
  const std::chrono::nanoseconds wake = target - kSpinMargin;
  if (wake > MonotonicNow()) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(wake);
    timespec at{static_cast<time_t>(secs.count()), static_cast<long>((wake - secs).count())};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  while (MonotonicNow() < target) {
  }
}

void SleepPrecise(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  SleepUntilPrecise(std::chrono::steady_clock::now() + duration);
}

}  // namespace platform
