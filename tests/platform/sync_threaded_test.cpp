#include "platform/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SyncThreadedTest, WaiterWakesWhenAnotherThreadSets) {
  for (auto reset : {Event::Reset::Manual, Event::Reset::Auto}) {
    Event e(reset);
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = e.Wait(); });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woke.load());
    e.Set();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(e.IsSet(), reset == Event::Reset::Manual);
  }
}

TEST(SyncThreadedTest, AutoEventSetOnceWakesOneOfTwoWaiters) {
  for (int round = 0; round < 20; ++round) {
    Event e(Event::Reset::Auto);
    std::atomic<int> woken{0};
    auto wait = [&] {
      if (e.Wait(2000ms)) ++woken;
    };
    std::thread a(wait);
    std::thread b(wait);
    std::this_thread::sleep_for(2ms);
    e.Set();
    for (int i = 0; i < 1000 && woken.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    ASSERT_EQ(woken.load(), 1) << "round " << round;
    e.Set();  // releases the other one
    a.join();
    b.join();
    ASSERT_EQ(woken.load(), 2) << "round " << round;
  }
}

TEST(SyncThreadedTest, EachOfSixtyFourEventsIsSeenOnce) {
  std::vector<std::unique_ptr<Event>> events;
  std::vector<Waitable*> list;
  for (std::size_t i = 0; i < kMaxWaitObjects; ++i) {
    events.push_back(std::make_unique<Event>(Event::Reset::Auto));
    list.push_back(events.back().get());
  }
  std::vector<int> order(kMaxWaitObjects);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));

  std::thread setter([&] {
    for (int i : order) {
      events[static_cast<std::size_t>(i)]->Set();
      if (i % 4 == 0) std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<int> seen;
  while (seen.size() < kMaxWaitObjects) {
    int index = WaitAny(list, 2000ms);
    ASSERT_GE(index, 0);
    seen.push_back(index);
  }
  setter.join();
  EXPECT_EQ(WaitAny(list, 0ms), kWaitTimeout);
  std::sort(seen.begin(), seen.end());
  std::vector<int> expected(kMaxWaitObjects);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(seen, expected);
}

TEST(SyncThreadedTest, TimerKeepsItsPeriodWhileAbortStopsTheLoop) {
  // The shape of the scan loop: the abort event first, then the timers.
  Event abort(Event::Reset::Manual);
  PeriodicTimer fast;
  PeriodicTimer slow;
  std::array<Waitable*, 3> list{&abort, &fast, &slow};
  std::atomic<int> fastCount{0};
  std::atomic<int> slowCount{0};
  auto start = Clock::now();
  fast.Start(10ms);
  slow.Start(45ms);
  std::thread scanner([&] {
    for (;;) {
      int index = WaitAny(list);
      if (index == 0) return;
      (index == 1 ? fastCount : slowCount)++;
    }
  });
  std::this_thread::sleep_for(200ms);
  abort.Set();
  scanner.join();
  auto elapsed = Clock::now() - start;
  // A loaded machine may deliver fewer wakes, never more than the periods allow.
  EXPECT_LE(fastCount.load(), elapsed / 10ms);
  EXPECT_LE(slowCount.load(), elapsed / 45ms);
  EXPECT_GE(fastCount.load(), 3);
  EXPECT_GE(slowCount.load(), 1);
}

}  // namespace
}  // namespace platform
