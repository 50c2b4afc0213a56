#include "platform/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// The limit of a wait that ends on what it waits for: only a hang reaches it.
constexpr auto kHang = 60s;

TEST(UiBridgeThreadedTest, SendRunsOnTheUiThreadAndWaitsForIt) {
  UiBridge bridge;
  const auto uiThread = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<bool> sendReturned{false};
  Event workerDone;
  std::thread worker([&] {
    bool ran = bridge.Send([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_TRUE(ran);
    sendReturned = true;
    workerDone.Set();
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sendReturned.load()) << "Send must wait until the UI thread ran the task";
  EXPECT_TRUE(bridge.WaitWhileDraining(workerDone, kHang));
  worker.join();
  EXPECT_EQ(ranOn, uiThread);
}

TEST(UiBridgeThreadedTest, ExceptionOfASentTaskReachesTheSender) {
  UiBridge bridge;
  std::atomic<bool> caught{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      bridge.Send([] { throw std::runtime_error("view gone"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    finished = true;
  });
  EXPECT_TRUE(bridge.WaitWhileDraining([&] { return finished.load(); }, kHang));
  worker.join();
  EXPECT_TRUE(caught.load());
}

TEST(UiBridgeThreadedTest, DrainOffTheUiThreadRunsNothing) {
  UiBridge bridge;
  int ran = 0;
  bridge.Post([&] { ++ran; });
  std::size_t drainedElsewhere = 99;
  std::thread other([&] { drainedElsewhere = bridge.DrainPending(); });
  other.join();
  EXPECT_EQ(drainedElsewhere, 0u);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(bridge.DrainPending(), 1u);
  EXPECT_EQ(ran, 1);
}

// The stop sequence of the worker threads: a scanner keeps delivering values to the view with Send
// while the UI thread asks it to stop and waits for it. Waiting without draining would deadlock.
TEST(UiBridgeThreadedTest, StoppingWorkersThatSendDoesNotDeadlock) {
  UiBridge bridge;
  for (int round = 0; round < 10; ++round) {
    Event abort(Event::Reset::Manual);
    Event ended(Event::Reset::Manual);
    std::atomic<bool> scanEnded{false};
    int delivered = 0;  // touched on the UI thread only
    std::thread scanner([&] {
      Waitable* list[] = {&abort};
      while (WaitAny(list, 1ms) != 0) bridge.Send([&] { ++delivered; });
      scanEnded = true;
    });
    std::thread transmitter([&] {
      abort.Wait();
      bridge.Send([&] { ++delivered; });  // a last message after the stop request
      ended.Set();
    });
    bool ok = bridge.WaitWhileDraining([&] { return delivered >= 3; }, kHang);
    abort.Set();
    ok = ok && bridge.WaitWhileDraining([&] { return scanEnded.load(); }, kHang);
    ok = ok && bridge.WaitWhileDraining(ended, kHang);
    if (!ok) bridge.Shutdown();  // frees blocked senders so that a failure does not hang the run
    scanner.join();
    transmitter.join();
    ASSERT_TRUE(ok) << "round " << round;
    abort.ResetEvent();
  }
}

// A GUI-like loop: the wake-up hook is all the UI thread hears; it must never miss queued work.
TEST(UiBridgeThreadedTest, WakeupHookDrivesAnEventLoop) {
  UiBridge bridge;
  std::mutex m;
  std::condition_variable cv;
  bool woken = false;
  bridge.SetWakeup([&] {
    std::lock_guard lock(m);
    woken = true;
    cv.notify_one();
  });
  constexpr int kWorkers = 4;
  constexpr int kEach = 200;
  long sum = 0;  // UI thread only
  std::atomic<int> workersDone{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 2 == 0) {
          bridge.Send([&, i] { sum += i; });
        } else {
          bridge.Post([&, i] { sum += i; });
        }
      }
      (void)w;
      ++workersDone;
    });
  }
  const long expected = kWorkers * (kEach * (kEach - 1) / 2);
  auto deadline = std::chrono::steady_clock::now() + kHang;
  while (sum != expected && std::chrono::steady_clock::now() < deadline) {
    {
      std::unique_lock lock(m);
      cv.wait_for(lock, 500ms, [&] { return woken; });
      woken = false;
    }
    bridge.DrainPending();
  }
  for (auto& t : workers) t.join();
  bridge.DrainPending();
  EXPECT_EQ(workersDone.load(), kWorkers);
  EXPECT_EQ(sum, expected);
}

TEST(UiBridgeThreadedTest, ShutdownReleasesABlockedSender) {
  UiBridge bridge;
  std::atomic<int> result{-1};
  bool ran = false;
  std::thread worker([&] { result = bridge.Send([&] { ran = true; }) ? 1 : 0; });
  Waitable* list[] = {&bridge.pending()};
  ASSERT_EQ(WaitAny(list, kHang), 0);
  bridge.Shutdown();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(ran);
  std::thread late([&] { result = bridge.Send([&] { ran = true; }) ? 1 : 0; });
  late.join();
  EXPECT_EQ(result.load(), 0) << "a Send after the shut-down returns at once";
  EXPECT_FALSE(ran);
}

TEST(UiBridgeThreadedTest, BindToCurrentThreadMovesTheUiThread) {
  UiBridge bridge;
  std::thread ui([&] {
    bridge.BindToCurrentThread();
    EXPECT_TRUE(bridge.IsUiThread());
  });
  ui.join();
  EXPECT_FALSE(bridge.IsUiThread());
  bridge.Post([] {});
  EXPECT_EQ(bridge.DrainPending(), 0u);
}

}  // namespace
}  // namespace platform
