/*
 * Checks that work handed to a UiBridge by another thread is run by the GUI thread's event loop
 * once a QtBridgeWakeup is attached. A worker calls Send, Post or QtPrompt::Show while the test
 * thread keeps processing events, then the test joins the worker and checks the results. The event
 * processing has to come before the join, because the worker waits for the GUI thread to serve it.
 */
#include "app/qt_prompt.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/support/message_box_driver.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Runs the GUI thread's event loop until `done` or a generous limit (a hang fails, never blocks).
template <typename Done>
bool ProcessEventsUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Handles what is pending for at most about 10 ms, so the condition and the deadline are
    // looked at again between turns.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TEST(QtBridgeWakeup, SendFromAWorkerRunsOnTheGuiThreadWhileEventsAreProcessed) {
  platform::UiBridge bridge;
  QtBridgeWakeup wakeup(bridge);
  std::atomic<bool> ranOnGui{false}, sent{false}, workerDone{false};
  // Needs no atomic: both closures write it on the GUI thread, where the condition also reads it.
  // Send sets 42 and the later Post adds 1, so 43 shows that both ran, in that order.
  int value = 0;
  std::thread worker([&] {
    sent = bridge.Send([&] {
      ranOnGui = QThread::currentThread() == QCoreApplication::instance()->thread();
      value = 42;
    });
    bridge.Post([&] { value += 1; });
    workerDone = true;
  });
  // Nobody calls DrainPending here: only the event loop, woken by the hook, runs the work.
  const bool finished = ProcessEventsUntil([&] { return workerDone.load() && value == 43; });
  worker.join();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(sent);
  EXPECT_TRUE(ranOnGui);
  EXPECT_EQ(value, 43);
}

TEST(QtBridgeWakeup, WorkQueuedBeforeTheHookIsDrainedOnTheNextTurn) {
  platform::UiBridge bridge;
  bool ran = false;
  bridge.Post([&] { ran = true; });
  QtBridgeWakeup wakeup(bridge);
  EXPECT_TRUE(ProcessEventsUntil([&] { return ran; }));
}

TEST(QtPrompt, WorkerThreadPromptIsShownOnTheGuiThread) {
  platform::UiBridge bridge;
  QtBridgeWakeup wakeup(bridge);
  QtPrompt prompt(bridge);
  testing::ShownBox shown;
  testing::AnswerNextBox(QMessageBox::No, shown);
  // 0 stands for "no answer yet", and the wait below ends when it changes.
  std::atomic<int> answer{0};
  std::thread worker([&] {
    answer = prompt.Show({"Вопрос", "Продолжить?", platform::PromptIcon::Question,
                          platform::PromptButtons::YesNo});
  });
  const bool finished = ProcessEventsUntil([&] { return answer.load() != 0; });
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(answer.load(), platform::IDNO);
  EXPECT_TRUE(shown.seen);
  EXPECT_TRUE(shown.onGuiThread);
  EXPECT_EQ(shown.text, QString::fromUtf8("Продолжить?"));
}

}  // namespace
}  // namespace app
