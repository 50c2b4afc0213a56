/*
 * Checks the queue that carries work to the UI thread and the prompts that put questions to the
 * user, all on a single thread. The thread that builds a bridge counts as its UI thread, so Post
 * just fills the queue here and an explicit DrainPending or WaitWhileDraining runs it. The prompt
 * tests work on process-wide state: what SetPrompt and SetUnattended install outlives a test, so
 * the tests that change it put the default back before they end. Standard error is captured where
 * the outcome is a text and not a return value.
 */
#include "platform/bridge.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(UiBridgeTest, PostedWorkRunsInOrderWhenDrained) {
  UiBridge bridge;
  std::vector<int> ran;
  EXPECT_TRUE(bridge.Post([&] { ran.push_back(1); }));
  EXPECT_TRUE(bridge.Post([&] { ran.push_back(2); }));
  EXPECT_TRUE(ran.empty()) << "posting never runs anything by itself";
  // A WaitAny with a zero timeout polls pending(): index 0 while work is queued, kWaitTimeout once
  // the drain has emptied the queue. That lets a loop wait for queued work beside other waitables.
  std::array<Waitable*, 1> list{&bridge.pending()};
  EXPECT_EQ(WaitAny(list, 0ms), 0);
  EXPECT_EQ(bridge.DrainPending(), 2u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(WaitAny(list, 0ms), kWaitTimeout);
  EXPECT_EQ(bridge.DrainPending(), 0u);
}

// A drain takes the tasks that were queued when it began. The outer task counts as 1 and the inner
// one waits for the second drain, so a task that posts itself again cannot keep a single drain
// running forever.
TEST(UiBridgeTest, WorkPostedWhileDrainingWaitsForTheNextDrain) {
  UiBridge bridge;
  int second = 0;
  bridge.Post([&] { bridge.Post([&] { ++second; }); });
  EXPECT_EQ(bridge.DrainPending(), 1u);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(bridge.DrainPending(), 1u);
  EXPECT_EQ(second, 1);
}

// Queueing here would make the thread wait for itself, so the task runs inside Send, leaves
// nothing for a later drain, and its exception goes straight to the caller.
TEST(UiBridgeTest, SendOnTheUiThreadRunsInline) {
  UiBridge bridge;
  int ran = 0;
  EXPECT_TRUE(bridge.Send([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(bridge.DrainPending(), 0u);
  EXPECT_THROW(bridge.Send([] { throw std::runtime_error("inline"); }), std::runtime_error);
}

// The second Post finds a batch already announced and stays quiet, so two posts give one call. A
// loop driven by the hook must therefore drain after each call; no further call comes for work
// that is already queued.
TEST(UiBridgeTest, WakeupIsCalledOncePerBatch) {
  UiBridge bridge;
  int wakeups = 0;
  bridge.SetWakeup([&] { ++wakeups; });
  bridge.Post([] {});
  bridge.Post([] {});
  EXPECT_EQ(wakeups, 1);
  bridge.DrainPending();
  bridge.Post([] {});
  EXPECT_EQ(wakeups, 2) << "work queued after a drain needs a new wake-up";
}

// Nobody waits for a posted task, so its exception has no caller to reach: the text goes to
// standard error, the task still counts among the 2 drained, and the next one runs.
TEST(UiBridgeTest, FailingPostedTaskDoesNotStopTheOthers) {
  UiBridge bridge;
  int ran = 0;
  bridge.Post([] { throw std::runtime_error("posted"); });
  bridge.Post([&] { ++ran; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(bridge.DrainPending(), 2u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ran, 1);
  EXPECT_NE(err.find("posted"), std::string::npos);
}

// The task queued before Shutdown is dropped, not run late, and a refused Post reports false so
// that the caller knows its work will not happen.
TEST(UiBridgeTest, ShutdownDropsQueuedWorkAndRefusesMore) {
  UiBridge bridge;
  int ran = 0;
  bridge.Post([&] { ++ran; });
  bridge.Shutdown();
  EXPECT_FALSE(bridge.Post([&] { ++ran; }));
  EXPECT_EQ(bridge.DrainPending(), 0u);
  EXPECT_EQ(ran, 0);
}

TEST(UiBridgeTest, WaitWhileDrainingRunsQueuedWorkUntilDone) {
  UiBridge bridge;
  Event stopped(Event::Reset::Auto);
  // The event is set by a task that this same thread has to run, so a plain wait would time out;
  // the draining wait runs the task and then sees the event.
  bridge.Post([&] { stopped.Set(); });
  EXPECT_TRUE(bridge.WaitWhileDraining(stopped, 1000ms));
  EXPECT_FALSE(stopped.IsSet()) << "the auto event was consumed like a wait";
  // The first wait used up the auto-reset signal, so this one finds nothing and runs into its 20
  // ms limit.
  EXPECT_FALSE(bridge.WaitWhileDraining(stopped, 20ms));

  bool done = false;
  bridge.Post([&] { done = true; });
  EXPECT_TRUE(bridge.WaitWhileDraining([&] { return done; }, 1000ms));
  EXPECT_FALSE(bridge.WaitWhileDraining([] { return false; }, 20ms));
}

TEST(PromptTest, DefaultAnswerIsTheFirstButton) {
  struct Case {
    PromptButtons buttons;
    int answer;
  };
  for (Case c : {Case{PromptButtons::Ok, IDOK}, Case{PromptButtons::OkCancel, IDOK},
                 Case{PromptButtons::YesNo, IDYES}, Case{PromptButtons::YesNoCancel, IDYES}}) {
    EXPECT_EQ(DefaultAnswer(c.buttons), c.answer);
  }
  // The answers keep the numbers that Win32 message boxes return, so code comparing against plain
  // values goes on working.
  EXPECT_EQ(IDOK, 1);
  EXPECT_EQ(IDCANCEL, 2);
  EXPECT_EQ(IDYES, 6);
  EXPECT_EQ(IDNO, 7);
}

TEST(PromptTest, ScriptedPromptAnswersFromItsQueueAndRecords) {
  ScriptedPrompt prompt;
  prompt.QueueAnswer(IDNO);
  prompt.QueueAnswer(IDCANCEL);
  EXPECT_EQ(prompt.Show({"Вопрос", "Продолжить?", PromptIcon::Question, PromptButtons::YesNo}), IDNO);
  EXPECT_EQ(prompt.unanswered(), 1u);
  // Answers leave the queue in the order they were put in: IDNO went to the first request,
  // IDCANCEL goes to this one, and the third finds the queue empty.
  EXPECT_EQ(prompt.Show({"", "b", PromptIcon::Warning, PromptButtons::OkCancel}), IDCANCEL);
  EXPECT_EQ(prompt.Show({"", "c", PromptIcon::Error, PromptButtons::YesNoCancel}), IDYES)
      << "an empty queue answers the default button";
  auto asked = prompt.asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].caption, "Вопрос");
  EXPECT_EQ(asked[0].text, "Продолжить?");
  EXPECT_EQ(asked[0].icon, PromptIcon::Question);
  EXPECT_EQ(asked[0].buttons, PromptButtons::YesNo);
  EXPECT_EQ(asked[2].icon, PromptIcon::Error);
}

TEST(PromptTest, InstalledPromptIsUsedAndNullRestoresTheConsole) {
  auto scripted = std::make_shared<ScriptedPrompt>();
  scripted->QueueAnswer(IDNO);
  SetPrompt(scripted);
  EXPECT_EQ(GetPrompt(), scripted);
  EXPECT_EQ(ShowPrompt({"c", "t", PromptIcon::Question, PromptButtons::YesNo}), IDNO);
  EXPECT_EQ(scripted->asked().size(), 1u);

  // A null pointer does not leave the program without a prompt: a default one takes over, writes
  // "caption: text" to standard error and answers with the first button.
  SetPrompt(nullptr);
  ASSERT_NE(GetPrompt(), nullptr);
  EXPECT_NE(GetPrompt(), scripted);
  testing::internal::CaptureStderr();
  int answer = ShowPrompt({"Ошибка", "Порт не открыт", PromptIcon::Error, PromptButtons::YesNoCancel});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDYES);
  EXPECT_EQ(err, "Ошибка: Порт не открыт\n");
  EXPECT_EQ(scripted->asked().size(), 1u);
}

TEST(PromptTest, AnUnattendedRunAsksNobodyAndWritesEachRequestAsOneLine) {
  auto scripted = std::make_shared<ScriptedPrompt>();
  scripted->QueueAnswer(IDNO);
  SetPrompt(scripted);
  SetUnattended(true, "gvz880: ");
  struct Case {
    PromptRequest request;
    int answer;
    const char* line;
  };
  // An empty caption drops its separator too, a newline inside the text becomes a space so that
  // one request stays one line, and a question gets the answer appended while a plain Ok message
  // does not.
  const Case cases[] = {
      {{"Операция невозможна", "Дерево не определено", PromptIcon::Error, PromptButtons::Ok}, IDOK,
       "gvz880: Операция невозможна: Дерево не определено\n"},
      {{"", "Первая строка\nвторая", PromptIcon::Warning, PromptButtons::Ok}, IDOK, "gvz880: Первая строка вторая\n"},
      {{"", "Сохранить?", PromptIcon::Question, PromptButtons::YesNoCancel}, IDYES,
       "gvz880: Сохранить? (answered yes)\n"},
      {{"", "Продолжить?", PromptIcon::Question, PromptButtons::OkCancel}, IDOK, "gvz880: Продолжить? (answered OK)\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowPrompt(c.request), c.answer) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  EXPECT_TRUE(scripted->asked().empty());

  // Once the job is over the user is asked again.
  SetUnattended(false);
  // IDNO is the answer queued at the start, which the unattended requests left alone. The default
  // for YesNo would be IDYES, so the value shows who answered.
  EXPECT_EQ(ShowPrompt({"", "Сохранить?", PromptIcon::Question, PromptButtons::YesNo}), IDNO);
  EXPECT_EQ(scripted->asked().size(), 1u);
  SetPrompt(nullptr);
}

}  // namespace
}  // namespace platform
