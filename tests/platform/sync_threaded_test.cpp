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

// Waits that end on the event they wait for; only a hang runs into this.
constexpr auto kHang = 60s;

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
    Event firstWoken(Event::Reset::Manual);
    std::atomic<int> woken{0};
    auto wait = [&] {
      if (e.Wait(kHang)) ++woken;
      firstWoken.Set();
    };
    std::thread a(wait);
    std::thread b(wait);
    e.Set();
    const bool oneWoke = firstWoken.Wait(kHang);
    // A second waiter woken by the same Set() would usually have counted itself by now.
    std::this_thread::sleep_for(10ms);
    const int wokenByOneSet = woken.load();
    e.Set();  // releases the other one
    a.join();
    b.join();
    ASSERT_TRUE(oneWoke) << "round " << round;
    ASSERT_EQ(wokenByOneSet, 1) << "round " << round;
    ASSERT_EQ(woken.load(), 2) << "round " << round;
    // Had the first Set() released both, the second one would still be pending.
    ASSERT_FALSE(e.IsSet()) << "round " << round;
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
    int index = WaitAny(list, kHang);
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
  // Until both timers have fired a few times, however long a loaded machine leaves the scanner waiting.
  const auto until = Clock::now() + kHang;
  while ((fastCount.load() < 10 || slowCount.load() < 2) && Clock::now() < until) std::this_thread::sleep_for(5ms);
  abort.Set();
  scanner.join();
  ASSERT_GE(fastCount.load(), 10);
  ASSERT_GE(slowCount.load(), 2);
  auto elapsed = Clock::now() - start;
  // A loaded machine may deliver fewer wakes, never more than the periods allow.
  EXPECT_LE(fastCount.load(), elapsed / 10ms);
  EXPECT_LE(slowCount.load(), elapsed / 45ms);
}

}  // namespace
}  // namespace platform
