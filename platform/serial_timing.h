#pragma once
// Waits of a character time or so on the monotonic clock, for switching a half-duplex converter with
// RTS: the line must turn round as soon as the last bit is out, which is well below a scheduler tick.

#include <chrono>

namespace platform {

// Sleeps on CLOCK_MONOTONIC until the deadline (an absolute clock_nanosleep, so a signal or a late
// wake-up does not stretch the wait) and spins through the last stretch, where a sleep would overshoot.
void SleepUntilPrecise(std::chrono::steady_clock::time_point deadline);
void SleepPrecise(std::chrono::nanoseconds duration);

}  // namespace platform
