// The launchers end to end: the headless exchange dialog on the test's thread, the transmit thread
// running the operation against the simulated device, and the dialog ended by the engine.

#include "link/exchange_launchers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "link/exchange_operations.h"
#include "link/exchange_texts.h"
#include "link/support/exchange_sim.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "platform/text.h"

namespace {

namespace texts = exchange_texts;
using linktest::ExchangeSim;
using platform::text::Format;

// Compares the whole line; LinesStartingWith is for lines where a value follows the label.
bool HasLine(const ExchangeDialogRecord& r, const std::string& text) {
  return std::any_of(r.log.begin(), r.log.end(), [&](const ExchangeLogLine& l) { return l.text == text; });
}

// rfind from position 0 can match only at the beginning, so a label further inside a line is not
// counted.
int LinesStartingWith(const ExchangeDialogRecord& r, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(r.log.begin(), r.log.end(), [&](const ExchangeLogLine& l) { return l.text.rfind(prefix, 0) == 0; }));
}

// A launcher called here returns once its dialog has ended, so tests look at the record, the
// parameters and the prompts after the call. Whatever has to happen in mid-run goes into
// host().onDialog, which is handed the dialog and can hang a handler on its log lines.
class ExchangeLaunchersTest : public ::testing::Test {
protected:
  // Fatal on failure: without the transmit thread nothing would take an operation, and a launcher
  // would wait for its end in vain.
  void SetUp() override { ASSERT_EQ(s.device().StartThreads(nullptr), 0); }
  // The no-data text marks a value as unread, so a later comparison with it tells whether a read
  // reached the parameter.
  void ResetValues(model::ObjectWithParameters& e) {
    for (model::Parameter* p : e.Parameters()) p->SetValue(model::texts::kNoData);
  }
  // "Прервать!" is pressed once (cancelPressed then holds): at the first log line that starts with
  // `label`, as soon as the request after that line is on the line.
  void PressCancelAtTheRequestAfter(const char* label) {
    // The handlers keep the pointer and not a copy of the text, so `label` has to outlive the
    // dialog, as the constants in texts do.
    s.host().onDialog = [this, label](HeadlessExchangeDialog& d) {
      d.onLogLine = [this, label](HeadlessExchangeDialog& dialog) {
        if (cancelPressed || dialog.Record().log.back().text.rfind(label, 0) != 0) return;
        // The loop below waits for this count to change. It holds up the dialog's thread but not
        // the transmit thread, which sends the awaited request. Use it only with a line that
        // another request follows, or the loop does not end.
        const std::uint64_t sent = s.FramesReceived();
        while (s.FramesReceived() == sent) std::this_thread::yield();
        // Set before the press, so that a log line delivered while the button is being handled
        // returns at the check above.
        cancelPressed = true;
        dialog.PressCancel();
      };
    };
  }

  ExchangeSim s;
  bool cancelPressed = false;
};

TEST_F(ExchangeLaunchersTest, ReadAllReadsTheElementAndTheDialogClosesItself) {
  auto e = s.ElementOfNames("Пределы", {"Hi.L", "Lo.L"});
  const int n = static_cast<int>(e->ParameterCount());
  ASSERT_EQ(n, 16);
  ResetValues(*e);
  ASSERT_TRUE(ReadFromDevice(e.get()));

  for (model::Parameter* p : e->Parameters()) EXPECT_NE(p->Value(), model::texts::kNoData) << p->Name();
  const ExchangeDialogRecord r = s.host().LastDialog();
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.caption, texts::kCaptionReadAll);
  ASSERT_FALSE(r.ranges.empty());
  // The range is the number of parameters to read, 16 here; the counter and the position both have
  // to finish on it.
  EXPECT_EQ(r.ranges.front(), n);
  EXPECT_EQ(r.counter, Format("%i из %i", n, n));
  EXPECT_EQ(r.position, n);
  EXPECT_EQ(LinesStartingWith(r, texts::kReadLabel), n);
  EXPECT_TRUE(HasLine(r, "  Чтение: Hi.L:7 = " + s.Param("Hi.L", 7).Value()));
  ASSERT_GE(r.log.size(), 2u);
  // An empty line and then the task-done text close the log. Other tests here look at log.back()
  // and rely on this order.
  EXPECT_EQ(r.log.back().text, texts::kTaskDone);
  EXPECT_EQ(r.log[r.log.size() - 2].text, "");
  // The dialog no longer counts as open, and the cancel event is left unset; a signal left over
  // would stop the next operation.
  EXPECT_FALSE(ExchangeDialogOpen());
  EXPECT_FALSE(s.device().m_hCancelEvent.IsSet());
}

TEST_F(ExchangeLaunchersTest, TheLogShowsEveryLineInItsTurnAtMostTwentyFiveTimesASecond) {
  auto e = s.ElementOfNames("Много", {"Hi.L", "Lo.L", "F.tim", "t.Stp", "rEGL", "S.SAU", "OD.tP"});
  ResetValues(*e);
  ASSERT_TRUE(ReadFromDevice(e.get()));

  const ExchangeDialogRecord r = s.host().LastDialog();
  std::vector<std::string> reads;
  for (const ExchangeLogLine& l : r.log)
    if (l.text.rfind(texts::kReadLabel, 0) == 0) reads.push_back(l.text);
  // Equal counts come first, because the loop below pairs line i with parameter i and so checks
  // the order too.
  ASSERT_EQ(reads.size(), e->ParameterCount());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const model::Parameter& p = *e->Parameters()[i];
    EXPECT_EQ(reads[i], Format("  Чтение: %s:%i = ", p.Name().c_str(), p.m_nLinearIndex) + p.Value()) << i;
  }
  EXPECT_EQ(r.log.back().text, texts::kTaskDone);
  EXPECT_EQ(r.counter, Format("%i из %i", static_cast<int>(reads.size()), static_cast<int>(reads.size())));
  // The lines come in batches, never two within 1/25 s.
  ASSERT_FALSE(r.elapsedShown.empty());
  // Compares each showing with the one before it, hence the start at 1. At 25 showings a second
  // the smallest gap allowed is 1000 / 25 = 40 ms.
  for (std::size_t i = 1; i < r.elapsedShown.size(); ++i)
    EXPECT_GE(r.elapsedShown[i] - r.elapsedShown[i - 1], std::chrono::milliseconds(1000 / ExchangeSession::kShowsPerSecond))
        << i;
}

TEST_F(ExchangeLaunchersTest, WriteChangedWritesOnlyTheChangedValues) {
  auto e = s.ElementOfNames("Время", {"F.tim"});
  ASSERT_EQ(e->ParameterCount(), 10u);
  for (model::Parameter* p : e->Parameters()) {
    p->SetValue("10");
    // Cleared after the values are set, so that only the two parameters marked below count as
    // changed.
    p->ClearChangeFlags();
  }
  model::Parameter& two = s.Param("F.tim", 2);
  model::Parameter& five = s.Param("F.tim", 5);
  two.SetValue("33");
  two.SetChangedByUser(true);
  five.SetValue("44");
  five.SetChangedByUser(true);
  ASSERT_TRUE(WriteChangedToDevice(e.get()));

  const ExchangeDialogRecord r = s.host().LastDialog();
  EXPECT_EQ(r.caption, texts::kCaptionWriteChanged);
  // The element has ten parameters, but the range and the write lines count just the two that
  // carry the flag.
  EXPECT_EQ(r.ranges.front(), 2);
  EXPECT_EQ(LinesStartingWith(r, texts::kWriteLabel), 2);
  // A successful write takes the flag off, so another launch would not send the value again.
  EXPECT_FALSE(two.ChangedByUser());
  for (auto [index, value] : {std::pair{2, "33"}, std::pair{5, "44"}, std::pair{3, "10"}}) {
    // A separate object asks the device, because the element's own parameters would only show what
    // the test put into them. It does not come from the table, so type and index are filled in by
    // hand. Index 3 carried no flag and still has its 10.
    model::Parameter check("F.tim");
    check.SetType(two.Type());
    check.m_bHasIndex = true;
    check.m_nLinearIndex = index;
    ASSERT_EQ(s.device().RequestParameter(true, check), 0);
    EXPECT_EQ(check.Value(), value) << index;
  }
}

TEST_F(ExchangeLaunchersTest, CompareWithMoreThanTenDifferencesShowsTheFirstTen) {
  auto e = s.ElementOfNames("Время", {"F.tim", "Hi.L"});
  ASSERT_GE(e->ParameterCount(), 12u);
  // The first twelve get a value that the device does not have. The others are emptied here and
  // read back in the next loop, which makes them equal to the device's.
  for (std::size_t i = 0; i < e->ParameterCount(); ++i) e->Parameters()[i]->SetValue(i < 12 ? "77" : "");
  // Values equal to the device's are no differences.
  for (std::size_t i = 12; i < e->ParameterCount(); ++i) ASSERT_EQ(ReadParameter(e->Parameters()[i], 0), 0);
  ASSERT_TRUE(CompareWithDevice(e.get(), s.device()));

  // The count goes on to 12 while the list stops at ten entries, so the heading has to take its
  // number from the count.
  EXPECT_EQ(s.device().m_nDifferenceCount, 12);
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kCompareResultCaption);
  const std::string head = "Обнаружено 12 отличий (показанны только первые 10):\n";
  EXPECT_EQ(asked[0].text.substr(0, head.size()), head);
  EXPECT_EQ(asked[0].text.substr(head.size()), s.device().m_strDifferences);
  // The searches start at a newline, so they find an entry's number and not digits within a value.
  EXPECT_NE(asked[0].text.find("\n10) Параметер '"), std::string::npos);
  EXPECT_EQ(asked[0].text.find("\n11) "), std::string::npos);
}

TEST_F(ExchangeLaunchersTest, CompareWithoutDifferencesSaysSo) {
  auto e = s.ElementOfNames("Время", {"F.tim"});
  // Reading the values first makes the element equal to the device, whatever the simulator holds.
  for (model::Parameter* p : e->Parameters()) ASSERT_EQ(ReadParameter(p, 0), 0);
  ASSERT_TRUE(CompareWithDevice(e.get(), s.device()));
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, texts::kCompareNone);
}

// A parameter whose device value could not be read was not compared: the result says so instead of
// "no differences", and lists what did differ.
TEST_F(ExchangeLaunchersTest, CompareTellsWhatCouldNotBeCompared) {
  const std::string failed = "Не удалось сравнить 1 из 2 параметров: значение в приборе не прочитано (причина "
                             "указана в состоянии параметра).";
  // Picks two single parameters, where ElementOfNames would take all ten of F.tim; the expected
  // text counts 1 of 2.
  auto e = s.Element("Фильтры", {{"F.tim", 1}, {"F.tim", 2}});
  for (const bool differs : {false, true}) {
    SCOPED_TRACE(differs);
    // These reads have to come before the fault is injected, or they would use it up.
    for (model::Parameter* p : e->Parameters()) ASSERT_EQ(ReadParameter(p, 0), 0);
    if (differs) e->Parameters()[0]->SetValue("77");
    // The first parameter's read is answered, every attempt of the second one's is not.
    s.simulator().InjectFault({sim::FaultKind::Silence, 0, NetProtocol::kTimeoutRetries + 1, 1});
    // The prompt keeps the boxes of earlier passes, so growth by exactly one shows that this pass
    // asked once.
    const std::size_t before = s.prompt().asked().size();
    ASSERT_TRUE(CompareWithDevice(e.get(), s.device()));
    EXPECT_EQ(e->Parameters()[1]->Status(), texts::kTimeoutText);
    const auto asked = s.prompt().asked();
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_EQ(asked.back().icon, platform::PromptIcon::Warning);
    if (differs) {
      // One box carries both parts: the differences that were found, then, after an empty line,
      // what could not be compared.
      EXPECT_EQ(asked.back().text, "Обнаружено 1 отличий:\n" + s.device().m_strDifferences + "\n\n" + failed);
    } else {
      EXPECT_EQ(asked.back().text, failed);
    }
  }
}

// A comparison stopped by "Прервать!" has not looked at the rest: the result does not say that there
// are no differences. The button pressed in the closing pause of a finished comparison stops nothing.
TEST_F(ExchangeLaunchersTest, ACancelledCompareDoesNotClaimThereAreNoDifferences) {
  const std::string cancelled = "Сравнение прервано: остальные параметры не сравнивались.";
  auto e = s.ElementOfNames("Много", {"Hi.L", "Lo.L", "F.tim", "t.Stp", "rEGL", "S.SAU", "OD.tP"});
  struct Case {
    bool differs;          // the first parameter differs from the device
    bool inClosingPause;   // pressed after the task's last line, else at the third comparison
  };
  // Stopped with nothing found, stopped after a difference in the first parameter, and pressed
  // when the comparing was already over.
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(::testing::Message() << c.differs << c.inClosingPause);
    for (model::Parameter* p : e->Parameters()) ASSERT_EQ(ReadParameter(p, 0), 0);
    if (c.differs) e->Parameters()[0]->SetValue("77");
    int compared = 0;
    // The handlers refer to this pass's `c` and `compared`, so each pass has to install its own
    // before it launches.
    s.host().onDialog = [&](HeadlessExchangeDialog& d) {
      d.onLogLine = [&](HeadlessExchangeDialog& dialog) {
        const std::string& line = dialog.Record().log.back().text;
        // The && lets only comparison lines raise the count, so the press comes once, at the
        // third. For the closing pause the trigger is the task-done line, which follows the last
        // comparison.
        if (c.inClosingPause ? line == texts::kTaskDone
                             : line.rfind(texts::kCompareLabel, 0) == 0 && ++compared == 3)
          dialog.PressCancel();
      };
    };
    const std::size_t before = s.prompt().asked().size();
    ASSERT_TRUE(CompareWithDevice(e.get(), s.device()));
    const auto asked = s.prompt().asked();
    ASSERT_EQ(asked.size(), before + 1);
    if (c.inClosingPause) {
      // The whole element had been compared before the press, so the usual answer is the true one.
      EXPECT_EQ(asked.back().text, texts::kCompareNone);
      continue;
    }
    // Fewer lines than parameters show that the run really stopped early, which the expected
    // message claims.
    EXPECT_LT(compared, static_cast<int>(e->ParameterCount()));
    EXPECT_EQ(asked.back().icon, platform::PromptIcon::Warning);
    EXPECT_EQ(asked.back().text,
              c.differs ? "Обнаружено 1 отличий:\n" + s.device().m_strDifferences + "\n\n" + cancelled : cancelled);
  }
}

TEST_F(ExchangeLaunchersTest, CancelStopsAfterTheCurrentParameterAndClosesAtOnce) {
  auto e = s.ElementOfNames("Много", {"Hi.L", "Lo.L", "F.tim", "t.Stp", "rEGL", "S.SAU", "OD.tP"});
  ResetValues(*e);
  int reads = 0;
  std::chrono::steady_clock::time_point pressed;
  s.host().onDialog = [&](HeadlessExchangeDialog& d) {
    d.onLogLine = [&](HeadlessExchangeDialog& dialog) {
      // Presses at the fifth read line only; the count runs on past 5 with the lines that still
      // arrive.
      if (dialog.Record().log.back().text.rfind(texts::kReadLabel, 0) == 0 && ++reads == 5) {
        // Taken before the press, so the time measured includes all that the press sets off.
        pressed = std::chrono::steady_clock::now();
        dialog.PressCancel();
      }
    };
  };
  ASSERT_TRUE(ReadFromDevice(e.get()));
  const auto closed = std::chrono::steady_clock::now();

  const ExchangeDialogRecord r = s.host().LastDialog();
  // Being cancelled is no failure of the dialog: its result stays 0, and the exit bits carry the
  // cancellation.
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(s.exitBits(), model::kExitCancelled);
  const int read = LinesStartingWith(r, texts::kReadLabel);
  // The transmit thread may be ahead of the lines already shown, because they come in batches.
  // More than five reads are therefore allowed, but not all of them.
  EXPECT_GE(read, 5);
  EXPECT_LT(read, static_cast<int>(e->ParameterCount()));
  EXPECT_EQ(r.log.back().text, texts::kTaskDone);
  // The closing pause (two seconds) is skipped once the button was pressed.
  EXPECT_LT(closed - pressed, std::chrono::milliseconds(2000));
  EXPECT_FALSE(s.device().m_hCancelEvent.IsSet());
  // The last parameter of the last name was not reached and still has its no-data text.
  EXPECT_EQ(s.Param("OD.tP", 7).Value(), model::texts::kNoData);
}

// The request under way when the button is pressed still times out after it; the run was
// cancelled all the same, and its exit code says so.
TEST_F(ExchangeLaunchersTest, ACancelDuringAnUnansweredRequestStaysTheExitCause) {
  // sim::kPersistent keeps every request unanswered until ClearFault(), unlike the faults above
  // that are spent after a number of requests.
  s.simulator().InjectFault(sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent});
  model::theAppState().m_bAutoRead = false;
  auto e = s.ElementOfNames("Время", {"F.tim"});
  // Three are needed: one that has failed, one under way at the press, and one that must not be
  // started.
  ASSERT_GE(e->ParameterCount(), 3u);
  // The first parameter has failed; pressed once the next request is on the line.
  PressCancelAtTheRequestAfter(texts::kReadLabel);
  ASSERT_TRUE(ReadFromDevice(e.get()));
  s.simulator().ClearFault();

  ASSERT_TRUE(cancelPressed);
  // The failed read and the one under way have a line each; the third parameter was not begun.
  EXPECT_EQ(LinesStartingWith(s.host().LastDialog(), texts::kReadLabel), 2);
  // An exact comparison, not a test of one bit: the timeout that follows the press must not add
  // the no-answer cause.
  EXPECT_EQ(s.exitBits(), model::kExitCancelled);
}

TEST_F(ExchangeLaunchersTest, FiveFailedReadsStopTheOperationWithTheirMessage) {
  s.simulator().InjectFault(sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent});
  model::theAppState().m_bAutoRead = false;
  auto e = s.ElementOfNames("Время", {"F.tim"});
  ASSERT_TRUE(ReadFromDevice(e.get()));
  s.simulator().ClearFault();

  const ExchangeDialogRecord r = s.host().LastDialog();
  // F.tim has ten parameters, so five lines mean that the stop ended the run and not the end of
  // the list.
  EXPECT_EQ(LinesStartingWith(r, texts::kReadLabel), 5);
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, Format(texts::kFiveFailedReadsFormat, 5));
  EXPECT_TRUE(s.device().m_bLinkLost);
  EXPECT_EQ(s.exitBits(), model::kExitNoAnswer);
  // The cancel event stopped the operation and was reset with its end.
  EXPECT_FALSE(s.device().m_hCancelEvent.IsSet());
  model::Parameter& addr = s.Param("Addr");
  // With the line answering again, a single read succeeds: the loss of the link recorded above
  // does not block later requests.
  EXPECT_EQ(ReadParameter(&addr, 0), 0);
}

// Every reply answers another command: each parameter fails with that text after one attempt, the
// operation goes through all of them (no answer is missing, so the five-failures stop is not for it),
// and a line fault is recorded.
TEST_F(ExchangeLaunchersTest, ReadAllOnALineWhereEveryReplyAnswersAnotherCommandTellsEachParameter) {
  s.simulator().InjectFault(sim::Fault{sim::FaultKind::OtherHash, 0, sim::kPersistent});
  model::theAppState().m_bAutoRead = false;
  auto e = s.ElementOfNames("Время", {"F.tim"});
  const int n = static_cast<int>(e->ParameterCount());
  ASSERT_EQ(n, 10);
  ResetValues(*e);
  // Taken before the launch, because the check below needs the frames of this run alone.
  const std::uint64_t before = s.FramesReceived();
  ASSERT_TRUE(ReadFromDevice(e.get()));
  s.simulator().ClearFault();

  const ExchangeDialogRecord r = s.host().LastDialog();
  EXPECT_EQ(LinesStartingWith(r, texts::kReadLabel), n);
  // Ten parameters make ten frames. A reply to another command is not retried, whereas silence is.
  EXPECT_EQ(s.FramesReceived() - before, static_cast<std::uint64_t>(n)) << "one attempt for each parameter";
  for (model::Parameter* p : e->Parameters()) {
    EXPECT_EQ(p->Status(), "Пришла посылка с кодом команды, отличным от посланной и от n.Err.\n");
    EXPECT_EQ(p->Value(), model::texts::kNoData);
  }
  EXPECT_TRUE(s.prompt().asked().empty());
  // Replies did arrive, so the cause is a line error and not a missing answer.
  EXPECT_EQ(s.exitBits(), model::kExitLineError);
  EXPECT_EQ(r.log.back().text, texts::kTaskDone);
}

TEST_F(ExchangeLaunchersTest, AWriteOfTheChannelCountRereadsItsDependentsBeforeTheJobEnds) {
  // With automatic reset a successful Wait takes the signal away, so a second Wait can tell
  // whether the end was reported again.
  platform::Event jobDone(platform::Event::Reset::Auto);
  // The application state holds just a pointer to this local event, which is why the test's last
  // line sets it back to null.
  model::theAppState().m_hJobDoneEvent = &jobDone;
  model::theAppState().m_dwJobFlags = model::kJobCommandLine | model::kJobClose;
  // A tree: the channel count at the root, its dependents in a sub-branch.
  model::DescBranch tree("Каналы", 0, 0, 0, 0);
  // The tree borrows parameters that the simulation still uses, so it must not delete them; the
  // same goes for the sub-branch.
  tree.SetOwnsParameters(false);
  tree.AddParameter(&s.Param("n.Ch"));
  auto sub = std::make_unique<model::DescBranch>("Распределение", 0, 0, 0, 0);
  sub->SetOwnsParameters(false);
  auto deps = s.ElementOfNames("", {"S.idx", "S.SAU"});
  for (model::Parameter* p : deps->Parameters()) {
    p->SetValue(model::texts::kNoData);
    sub->AddParameter(p);
  }
  tree.AddSubBranch(std::move(sub));
  // The device starts with 2 channels, so the 3 written below is a real change.
  ASSERT_TRUE(s.simulator().SetValueText("n.Ch", -1, "2"));
  model::Parameter& nCh = s.Param("n.Ch");
  nCh.SetValue("3");
  nCh.SetChangedByUser(true);
  bool doneDuringChain = false;
  s.host().onDialog = [&](HeadlessExchangeDialog& d) {
    d.onLogLine = [&](HeadlessExchangeDialog& dialog) {
      // Each read line is a moment at which the re-read is still going on. IsSet() only looks,
      // while a Wait would take the signal that the checks at the end need.
      if (dialog.Record().log.back().text.rfind(texts::kReadLabel, 0) == 0 && jobDone.IsSet()) doneDuringChain = true;
    };
  };
  ASSERT_TRUE(WriteChangedToDevice(&tree));

  const ExchangeDialogRecord r = s.host().LastDialog();
  ASSERT_TRUE(HasLine(r, texts::kForcedReread));
  EXPECT_EQ(LinesStartingWith(r, texts::kReadLabel), 1 + static_cast<int>(deps->ParameterCount()));
  // The re-read sets a range of its own in the same dialog, so the last one counts the dependents
  // and not the single parameter written.
  EXPECT_EQ(r.ranges.back(), static_cast<int>(deps->ParameterCount()));
  for (model::Parameter* p : deps->Parameters()) EXPECT_NE(p->Value(), model::texts::kNoData) << p->Name();
  EXPECT_EQ(r.log.back().text, texts::kTaskDone);
  EXPECT_FALSE(doneDuringChain) << "the job was reported done before the re-read had run";
  // The report may come after the launcher has returned, so it is waited for; the minute is only
  // an upper limit.
  EXPECT_TRUE(jobDone.Wait(std::chrono::seconds(60)));
  EXPECT_FALSE(jobDone.Wait(std::chrono::milliseconds(300))) << "reported done more than once";
  model::theAppState().m_hJobDoneEvent = nullptr;
}

TEST_F(ExchangeLaunchersTest, InitialisationBelowTheFullLevelIsRefused) {
  auto e = s.ElementOfNames("Время", {"F.tim"});
  s.device().m_bMasterMode = false;
  // True although nothing was written: a refusal that has been shown to the user counts as
  // handled. False is the answer when there is no main window.
  EXPECT_TRUE(InitializeDevice(e.get(), s.device()));
  EXPECT_TRUE(s.host().Dialogs().empty());
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, texts::kInitOnlyFullLevel);
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Error);
  // The refusal comes before the device is asked anything at all.
  EXPECT_EQ(s.FramesReceived(), 0u);
}

TEST_F(ExchangeLaunchersTest, InitialisationWritesTheDefaults) {
  s.device().m_bMasterMode = true;
  // Addr has no default text and is there for contrast: the range and the write lines count only
  // the ten parameters of F.tim.
  auto e = s.ElementOfNames("Время", {"F.tim", "Addr"});
  // Differs from the default of 10, so the value checked at the end can come only from the
  // initialisation.
  for (model::Parameter* p : e->Parameters()) p->SetValue("1");
  ASSERT_TRUE(InitializeDevice(e.get(), s.device()));
  const ExchangeDialogRecord r = s.host().LastDialog();
  EXPECT_EQ(r.caption, texts::kCaptionInitialize);
  // Only the parameters with a default text.
  EXPECT_EQ(r.ranges.front(), 10);
  EXPECT_EQ(LinesStartingWith(r, texts::kWriteLabel), 10);
  EXPECT_EQ(s.Param("F.tim", 3).Value(), "10");
}

TEST_F(ExchangeLaunchersTest, WithoutATargetNothingIsExchangedAndNoCounterIsShown) {
  // Needed for the second launch, which would otherwise be refused before its dialog opens,
  // leaving one record instead of two.
  s.device().m_bMasterMode = true;
  ASSERT_TRUE(ReadFromDevice(nullptr));
  ASSERT_TRUE(InitializeDevice(nullptr, s.device()));
  for (const ExchangeDialogRecord& r : s.host().Dialogs()) {
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.result, 0);
    // A null target still opens a dialog that runs to its end, with a single range of 0 and an
    // empty counter instead of a count of nothing.
    EXPECT_EQ(r.ranges, std::vector<int>{0});
    EXPECT_EQ(r.counter, "");
    EXPECT_EQ(r.position, 0);
  }
  EXPECT_EQ(s.host().Dialogs().size(), 2u);
  EXPECT_EQ(s.FramesReceived(), 0u);
}

TEST_F(ExchangeLaunchersTest, WithoutAMainWindowNothingRuns) {
  s.host().SetMainWindow(false);
  auto e = s.ElementOfNames("Время", {"F.tim"});
  // The three launchers report with false that they did not start, and leave neither a dialog nor
  // a message box behind.
  EXPECT_FALSE(ReadFromDevice(e.get()));
  EXPECT_FALSE(CompareWithDevice(e.get(), s.device()));
  EXPECT_FALSE(RunGroupExchange(ExchangeMode::kGroupRead));
  EXPECT_TRUE(s.host().Dialogs().empty());
  EXPECT_TRUE(s.prompt().asked().empty());
}

TEST_F(ExchangeLaunchersTest, GroupOperationsRunOnTheDevicesList) {
  auto e = s.ElementOfNames("Время", {"F.tim"});
  for (model::Parameter* p : e->Parameters()) p->SetValue("77");
  // A group run is given only its mode. The caller puts the parameters into the device's list and
  // sets the total and the done count before launching.
  s.device().m_GroupParameters = {&s.Param("F.tim", 1), &s.Param("F.tim", 8)};
  g_ProgressTotal = 2;
  model::g_ProgressDone = 0;
  ASSERT_TRUE(RunGroupExchange(ExchangeMode::kGroupCompare));
  const ExchangeDialogRecord r = s.host().LastDialog();
  EXPECT_EQ(r.caption, texts::kCaptionGroupCompare);
  EXPECT_EQ(r.counter, "2 из 2");
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, texts::kMessageCaption);
  EXPECT_EQ(asked[0].text, Format(texts::kGroupDifferencesFormat, s.device().m_strDifferences.c_str()));
  EXPECT_EQ(s.device().m_nDifferenceCount, 2);
  EXPECT_EQ(s.device().m_nGroupMode, Device::kGroupNone);
}

// Table cells compared as a group list only the first ten differences: the box must not pass them for
// all there are.
TEST_F(ExchangeLaunchersTest, AGroupCompareOfMoreThanTenDifferencesSaysHowManyThereAre) {
  // Ten is the largest number that the list shows in full, so it gets no extra text; twelve is
  // beyond it.
  for (const int differing : {10, 12}) {
    SCOPED_TRACE(differing);
    std::vector<model::Parameter*> cells;
    for (int i = 0; i < differing; ++i) {
      // F.tim supplies indices 0 to 9, and t.Stp continues from its own 0: with twelve cells, i =
      // 10 and 11 become t.Stp 0 and 1. Its values are written with a colon, hence 77:00 below.
      model::Parameter& p = i < 10 ? s.Param("F.tim", i) : s.Param("t.Stp", i - 10);
      ASSERT_EQ(ReadParameter(&p, 0), 0);
      p.SetValue(i < 10 ? "77" : "77:00");
      cells.push_back(&p);
    }
    s.device().m_GroupParameters = cells;
    // The totals are global and still hold the previous pass's numbers, so each pass sets them
    // again.
    g_ProgressTotal = differing;
    model::g_ProgressDone = 0;
    const std::size_t before = s.prompt().asked().size();
    ASSERT_TRUE(RunGroupExchange(ExchangeMode::kGroupCompare));
    EXPECT_EQ(s.device().m_nDifferenceCount, differing);
    const auto asked = s.prompt().asked();
    ASSERT_EQ(asked.size(), before + 1);
    std::string expected = Format(texts::kGroupDifferencesFormat, s.device().m_strDifferences.c_str());
    // Only above ten does the box add the full count and the note that the list is cut short.
    if (differing > 10) expected += "\n\n" + Format(texts::kCompareFoundFormat, differing) + texts::kCompareOnlyTen;
    EXPECT_EQ(asked.back().text, expected);
  }
}

// The cells of a table compared as a group: one whose device value could not be read was not
// compared, and the result says so as the whole comparison's does, instead of showing nothing.
TEST_F(ExchangeLaunchersTest, AGroupCompareTellsWhatCouldNotBeCompared) {
  const std::string failed = "Не удалось сравнить 1 из 2 параметров: значение в приборе не прочитано (причина "
                             "указана в состоянии параметра).";
  model::Parameter& first = s.Param("F.tim", 1);
  model::Parameter& second = s.Param("F.tim", 2);
  for (const bool differs : {false, true}) {
    SCOPED_TRACE(differs);
    ASSERT_EQ(ReadParameter(&first, 0), 0);
    ASSERT_EQ(ReadParameter(&second, 0), 0);
    if (differs) first.SetValue("77");
    // The first cell's request passes and the second cell's attempts all go unanswered, which
    // gives the 1 of 2 in the text.
    s.simulator().InjectFault({sim::FaultKind::Silence, 0, NetProtocol::kTimeoutRetries + 1, 1});
    s.device().m_GroupParameters = {&first, &second};
    g_ProgressTotal = 2;
    model::g_ProgressDone = 0;
    const std::size_t before = s.prompt().asked().size();
    ASSERT_TRUE(RunGroupExchange(ExchangeMode::kGroupCompare));
    EXPECT_EQ(second.Status(), texts::kTimeoutText);
    const auto asked = s.prompt().asked();
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_EQ(asked.back().caption, texts::kMessageCaption);
    EXPECT_EQ(asked.back().icon, platform::PromptIcon::Warning);
    if (differs) {
      EXPECT_EQ(asked.back().text,
                Format(texts::kGroupDifferencesFormat, s.device().m_strDifferences.c_str()) + "\n\n" + failed);
    } else {
      EXPECT_EQ(asked.back().text, failed);
    }
  }
}

TEST_F(ExchangeLaunchersTest, AGroupCompareStoppedByTheUserDoesNotPassForNoDifferences) {
  std::vector<model::Parameter*> cells = {&s.Param("F.tim", 1), &s.Param("F.tim", 2), &s.Param("F.tim", 3)};
  // Equal values leave no differences to list, so the box would have nothing to say unless it
  // reports the failure and the stop.
  for (model::Parameter* p : cells) ASSERT_EQ(ReadParameter(p, 0), 0);
  // The second cell's request goes unanswered, and the user presses the button while it waits.
  s.simulator().InjectFault({sim::FaultKind::Silence, 0, NetProtocol::kTimeoutRetries + 1, 1});
  // The first cell's line is the trigger, so the press falls into the wait for the second cell.
  PressCancelAtTheRequestAfter(texts::kCompareLabel);
  s.device().m_GroupParameters = cells;
  g_ProgressTotal = 3;
  model::g_ProgressDone = 0;
  ASSERT_TRUE(RunGroupExchange(ExchangeMode::kGroupCompare));
  s.simulator().ClearFault();
  ASSERT_TRUE(cancelPressed);
  // The compared cell and the failed one have a line each. The third was not begun, which is why
  // the text below says 1 of 2 and not 1 of 3.
  EXPECT_EQ(LinesStartingWith(s.host().LastDialog(), texts::kCompareLabel), 2);
  const auto asked = s.prompt().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Не удалось сравнить 1 из 2 параметров: значение в приборе не прочитано (причина "
                           "указана в состоянии параметра).\n\n" + std::string(texts::kCompareCancelled));
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Warning);
}

TEST_F(ExchangeLaunchersTest, ANewDialogWaitsForThePreviousOneWhileEventsGoOn) {
  auto e = s.ElementOfNames("Время", {"F.tim"});
  // Not null while the second dialog's Run() is under way. The first one's log handler sees by it
  // that it is being called from within that Run().
  HeadlessExchangeDialog* nested = nullptr;
  int linesWhileWaiting = 0;
  bool nestedStarted = false;
  bool nestedRan = false;
  bool firstSeen = false;
  s.host().onDialog = [&](HeadlessExchangeDialog& first) {
    // Returns the old flag and sets it in one step, so only the first dialog gets the handler
    // below.
    if (std::exchange(firstSeen, true)) return;
    first.onLogLine = [&](HeadlessExchangeDialog& d) {
      if (nested) {
        // The first one's lines keep arriving while the second waits; then its user cancels it,
        // which ends it at once and lets the second one start.
        if (!nested->Started() && ++linesWhileWaiting == 3) d.PressCancel();
        return;
      }
      // Lines that arrive after the second dialog is done must not open another one.
      if (nestedRan) return;
      // A second dialog while the first one's task still runs: it must wait without stopping the
      // first one's events.
      HeadlessExchangeDialog second(ExchangeMode::kReadAll);
      // Made directly and not by the host, so it has to be given the bridge before Run().
      second.SetBridge(&s.bridge());
      // Set before Run(), which delivers the first dialog's lines while it waits, and cleared
      // afterwards, because the object ends with this handler.
      nested = &second;
      second.Run();
      nestedStarted = second.Record().started;
      nested = nullptr;
      nestedRan = true;
      // The second dialog could start only once the first had ended, although this code still runs
      // inside the first one's handler.
      EXPECT_TRUE(d.Ended());
    };
  };
  ASSERT_TRUE(ReadFromDevice(e.get()));
  ASSERT_TRUE(nestedRan);
  EXPECT_GE(linesWhileWaiting, 3);
  EXPECT_TRUE(nestedStarted);
  EXPECT_EQ(s.host().Dialogs().size(), 1u);  // the nested one was run by hand
}

TEST_F(ExchangeLaunchersTest, ANewDialogGivesUpAfterTwoSeconds) {
  // The first dialog's operation never ends: no transmit thread takes it.
  s.device().StopThreads();
  // Starts as true, so the test fails if the delayed call never runs.
  bool nestedStarted = true;
  std::chrono::milliseconds waited{0};
  bool firstSeen = false;
  s.host().onDialog = [&](HeadlessExchangeDialog& first) {
    if (std::exchange(firstSeen, true)) return;
    // Runs the nested dialog from the first one's own event loop, at a time when the first is
    // already open.
    first.CallLater(std::chrono::milliseconds(10), [&] {
      HeadlessExchangeDialog nested(ExchangeMode::kReadAll);
      nested.SetBridge(&s.bridge());
      nested.Run();
      nestedStarted = nested.Record().started;
      waited = nested.Record().duration;
      // End the first one as its operation would.
      first.PressCancel();
      // With no transmit thread nothing else reports the end of the task; without this call the
      // first dialog would stay open and ReadFromDevice would not return.
      FinishExchangeTask(nullptr);
    });
  };
  ASSERT_TRUE(ReadFromDevice(nullptr));
  EXPECT_FALSE(nestedStarted);
  // Slightly under two seconds, to allow for timers that fire a little early.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_FALSE(ExchangeDialogOpen());
}

}  // namespace
