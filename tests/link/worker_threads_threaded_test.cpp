// The worker threads against the simulated device: polling at the parameters' periods, the limit of
// 63 polled parameters, stopping while a polled value waits for the user-interface thread, and the
// transmit thread's messages to the frame after an operation.

#include "link/worker_threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "link/exchange_texts.h"
#include "link/net_settings_state.h"
#include "link/support/exchange_sim.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "sim/fault_plan.h"

namespace {

using linktest::ExchangeSim;

// The limit of a wait that ends on what it waits for: only a hang reaches it.
constexpr std::chrono::milliseconds kHang = std::chrono::seconds(60);

class WorkerThreadsTest : public ::testing::Test {
protected:
  // An operative element of `count` table parameters, each with a poll timer of `periodMs`; one frame
  // per poll keeps the line's load predictable, the attributes' second frame is for a request's span.
  std::unique_ptr<model::InvisibleElement> PolledElement(std::size_t count, int periodMs, bool active = true,
                                                         bool withAttributes = false) {
    auto e = std::make_unique<model::InvisibleElement>("Оперативные");
    e->SetOwnsParameters(false);
    for (model::Parameter& p : s.device().Parameters()) {
      if (e->ParameterCount() == count) break;
      if ((p.m_nAttrPeriod != 0) != withAttributes) continue;
      p.m_nPollPeriod = periodMs;
      p.CreatePollTimer();
      if (active) p.StartPollTimer();
      e->AddParameter(&p);
    }
    return e;
  }
  void CountPolls() {
    SetPolledValueHandler([this](const PolledValue& v) {
      ++polls[v.parameter];
      return 0;
    });
  }
  bool DrainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return s.bridge().WaitWhileDraining(done, timeout);
  }

  ExchangeSim s;
  std::map<model::Parameter*, int> polls;  // user-interface thread only
};

TEST_F(WorkerThreadsTest, OperativeParametersArePolledAtTheirPeriods) {
  auto e = PolledElement(3, 100);
  model::Parameter* off = e->Parameters()[2];
  off->StopPollTimer();
  for (model::Parameter* p : e->Parameters()) p->SetValue(model::texts::kNoData);
  CountPolls();
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  EXPECT_TRUE(ScanThreadRunning());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(DrainUntil([&] { return polls[e->Parameters()[0]] >= 5 && polls[e->Parameters()[1]] >= 5; },
                         kHang));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Five polls at 100 ms take about half a second, not much less.
  EXPECT_GE(elapsed, std::chrono::milliseconds(450));
  EXPECT_EQ(polls.count(off), 0u);
  EXPECT_NE(e->Parameters()[0]->Value(), model::texts::kNoData);
  EXPECT_EQ(off->Value(), model::texts::kNoData);

  s.device().StopThreads();
  EXPECT_FALSE(ScanThreadRunning());
  EXPECT_FALSE(TransmitThreadRunning());
  // Leaving the loop stops the timers.
  EXPECT_FALSE(e->Parameters()[0]->PollActive());
  EXPECT_FALSE(s.device().Port().AbortEvent().IsSet());
}

class PolledFailures {
public:
  PolledFailures() {
    SetPolledValueHandler([this](const PolledValue& v) {
      if (!v.status.empty()) failures.push_back(v.parameter->Name() + ": " + v.status);
      return 0;
    });
  }
  std::vector<std::string> failures;  // user-interface thread only
};

// A port that was closed when an operation began is closed again at its end, but not under a poll that
// is still on the line: the polled values stay the device's own.
TEST_F(WorkerThreadsTest, TheEndOfAnOperationDoesNotCloseThePortUnderAPoll) {
  ASSERT_FALSE(s.device().Port().IsOpen());
  auto e = PolledElement(4, 1, true, true);
  PolledFailures polled;
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  auto read = std::make_unique<model::InvisibleElement>("Чтение");
  read->SetOwnsParameters(false);
  read->AddParameter(&s.Param("F.tim", 0));
  // "Прервать!" in the closing pause: the operations follow each other closely.
  s.host().onDialog = [](HeadlessExchangeDialog& d) {
    d.onLogLine = [](HeadlessExchangeDialog& dialog) {
      if (dialog.Record().log.back().text == exchange_texts::kTaskDone) dialog.PressCancel();
    };
  };
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(ReadFromDevice(read.get()));
  s.bridge().DrainPending();
  EXPECT_EQ(polled.failures, std::vector<std::string>{});
  s.device().StopThreads();
  EXPECT_FALSE(s.device().Port().IsOpen());
}

// The stop of the threads cuts short a poll on the line; that poll's failure is the stop's, not the
// device's, and is neither shown nor recorded.
TEST_F(WorkerThreadsTest, APollCutShortByTheStopIsNotHandedOver) {
  s.simulator().InjectFault(sim::Fault{sim::FaultKind::Delay, 500, sim::kPersistent});
  auto e = PolledElement(1, 1);
  PolledFailures polled;
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  ASSERT_TRUE(DrainUntil([&] { return s.FramesReceived() >= 1; }, kHang));
  s.device().StopThreads();
  EXPECT_EQ(polled.failures, std::vector<std::string>{});
  EXPECT_EQ(s.exitBits().load(), 0u) << "the run's exit code would report a line fault";
}

TEST_F(WorkerThreadsTest, AtMost63ParametersArePolled) {
  // A long period: every timer fires once while the line serves all of them.
  auto e = PolledElement(64, 2000);
  ASSERT_EQ(e->ParameterCount(), 64u);
  CountPolls();
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  ASSERT_TRUE(DrainUntil(
      [&] {
        for (std::size_t i = 0; i < 63; ++i)
          if (polls[e->Parameters()[i]] == 0) return false;
        return true;
      },
      kHang));
  s.device().StopThreads();
  EXPECT_EQ(polls[e->Parameters()[63]], 0);
  EXPECT_TRUE(e->Parameters()[63]->PollActive()) << "a parameter that is not polled keeps its state";
  e->Parameters()[63]->StopPollTimer();
}

TEST_F(WorkerThreadsTest, StoppingWhileAPolledValueWaitsForDeliveryDoesNotDeadlock) {
  auto e = PolledElement(2, 50);
  CountPolls();
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  // Do not drain: the scan thread is now blocked handing its value over.
  platform::Waitable* pending[] = {&s.bridge().pending()};
  ASSERT_EQ(platform::WaitAny(pending, kHang), 0);
  EXPECT_EQ(s.device().StopThreads(), 1);
  EXPECT_GE(polls.size(), 1u);  // the value in delivery was delivered while stopping
  EXPECT_FALSE(ScanThreadRunning());
  EXPECT_FALSE(s.device().Port().AbortEvent().IsSet());

  // A fresh start runs one scan thread again; starting twice changes nothing.
  for (model::Parameter* p : e->Parameters()) p->StartPollTimer();
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  EXPECT_TRUE(ScanThreadRunning());
  EXPECT_TRUE(TransmitThreadRunning());
  polls.clear();
  ASSERT_TRUE(DrainUntil([&] { return polls[e->Parameters()[0]] >= 2; }, kHang));
  EXPECT_EQ(s.device().StopThreads(), 1);
  EXPECT_FALSE(TransmitThreadRunning());
}

TEST_F(WorkerThreadsTest, PollingGoesOnWhileTheUserInterfaceThreadTakesNothing) {
  auto e = PolledElement(2, 100);
  CountPolls();
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  // Not drained: the values pile up in the bridge, and the scan thread does not wait for them. Ten
  // polls have been answered once the eleventh request is on the line (the stop cuts that one short).
  const auto frames = s.FramesReceived();
  ASSERT_TRUE(s.simulator().WaitFor([&](const sim::Statistics& st) { return st.framesReceived >= frames + 11; },
                                    kHang));
  EXPECT_TRUE(polls.empty());
  s.device().StopThreads();
  // Stopping hands the user-interface thread what was read, and nothing after.
  int delivered = 0;
  for (const auto& [p, n] : polls) delivered += n;
  EXPECT_GE(delivered, 10);
  s.bridge().DrainPending();
  int after = 0;
  for (const auto& [p, n] : polls) after += n;
  EXPECT_EQ(after, delivered);
}

TEST_F(WorkerThreadsTest, TheValuesOfAPollCycleReachTheViewTogether) {
  constexpr int kPolled = 8;
  auto e = PolledElement(kPolled, 300);
  int values = 0;
  SetPolledValueHandler([&](const PolledValue& v) {
    EXPECT_EQ(v.value, v.parameter->Value());
    EXPECT_EQ(v.rawReply, v.parameter->RawReply());
    ++values;
    return 0;
  });
  ASSERT_EQ(s.device().StartThreads(e.get()), 0);
  // Every hand-over is one task of the bridge; the timers started together, so each cycle is one.
  int handOvers = 0;
  const auto until = std::chrono::steady_clock::now() + kHang;
  while (values < 4 * kPolled && std::chrono::steady_clock::now() < until) {
    platform::Waitable* pending[] = {&s.bridge().pending()};
    platform::WaitAny(pending, std::chrono::milliseconds(50));
    handOvers += static_cast<int>(s.bridge().DrainPending());
  }
  ASSERT_GE(values, 4 * kPolled);
  s.device().StopThreads();
  EXPECT_LE(handOvers * kPolled, values + kPolled) << handOvers << " hand-overs of " << values << " values";
}

TEST_F(WorkerThreadsTest, ACommandLineReadJobSavesAndReportsEveryOperation) {
  platform::Event jobDone(platform::Event::Reset::Auto);
  model::theAppState().m_hJobDoneEvent = &jobDone;
  ASSERT_EQ(s.device().StartThreads(nullptr), 0);
  auto e = s.Element("Адрес", {{"Addr", -1}});

  // The save is sent to this thread before the job is reported done: wait while running it.
  auto jobReported = [&](std::chrono::milliseconds timeout) { return s.bridge().WaitWhileDraining(jobDone, timeout); };
  // Interactive: neither.
  ASSERT_TRUE(ReadFromDevice(e.get()));
  EXPECT_FALSE(jobReported(std::chrono::milliseconds(200)));
  EXPECT_EQ(s.host().jobSave, 0);

  model::theAppState().m_dwJobFlags = model::kJobCommandLine | model::kJobRead;
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(ReadFromDevice(e.get()));
    EXPECT_TRUE(jobReported(kHang));
    EXPECT_EQ(s.host().jobSave, i);
  }
  // A write job reports done without saving.
  model::theAppState().m_dwJobFlags = model::kJobCommandLine | model::kJobWrite;
  ASSERT_TRUE(ReadFromDevice(e.get()));
  EXPECT_TRUE(jobReported(kHang));
  EXPECT_EQ(s.host().jobSave, 2);
  EXPECT_EQ(s.host().jobAply, 0);
  model::theAppState().m_hJobDoneEvent = nullptr;
}

TEST_F(WorkerThreadsTest, ACommandLineJobEndsWithOneLineForTheParametersInError) {
  platform::Event jobDone(platform::Event::Reset::Auto);
  model::AppState& state = model::theAppState();
  state.m_hJobDoneEvent = &jobDone;
  state.m_dwJobFlags = model::kJobCommandLine | model::kJobWrite;
  ASSERT_EQ(s.device().StartThreads(nullptr), 0);
  auto e = s.Element("Фильтры", {{"F.tim", 1}, {"F.tim", 2}, {"F.tim", 3}});
  const std::string log = ::testing::TempDir() + "gvz880-summary-errors-" + std::to_string(::getpid()) + ".log";
  struct Case {
    const char* what;
    sim::Fault fault;
    std::string errorLog;
    std::string line;
  };
  const Case cases[] = {
      {"all well", {sim::FaultKind::Delay, 0, 1}, "", ""},
      {"a damaged reply", {sim::FaultKind::Corrupt, 5, 1}, "", "gvz880: 1 of 3 parameters failed; -elog:FILE lists them\n"},
      {"refusals", {sim::FaultKind::DeviceError, 71, 2}, log,
       "gvz880: 2 of 3 parameters failed (2 of them refused by the device); see the error log \"" + log + "\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.m_strErrorLogPath = c.errorLog;
    s.simulator().InjectFault(c.fault);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ReadFromDevice(e.get()));
    const bool reported = s.bridge().WaitWhileDraining(jobDone, kHang);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reported);
    EXPECT_EQ(err, c.line);
  }
  state.m_strErrorLogPath.clear();
  state.m_hJobDoneEvent = nullptr;
  std::remove(log.c_str());
}

TEST_F(WorkerThreadsTest, AWrittenNetworkSettingAsksForApplyAfterEachOperation) {
  g_NetSettingsWritten = false;
  ASSERT_EQ(s.device().StartThreads(nullptr), 0);
  auto e = s.Element("Адрес", {{"Addr", -1}});
  model::Parameter& addr = s.Param("Addr");
  addr.SetValue("16");
  addr.SetChangedByUser(true);
  ASSERT_TRUE(WriteChangedToDevice(e.get()));
  ASSERT_TRUE(DrainUntil([&] { return s.host().jobAply == 1; }, kHang));
  // Until the settings are applied, every finished operation asks again.
  ASSERT_TRUE(ReadFromDevice(e.get()));
  ASSERT_TRUE(DrainUntil([&] { return s.host().jobAply == 2; }, kHang));
  g_NetSettingsWritten = false;
  ASSERT_TRUE(ReadFromDevice(e.get()));
  DrainUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(s.host().jobAply, 2);
}

TEST_F(WorkerThreadsTest, TheScanLoopPollsTheTimerThatFiredAndEndsOnAbort) {
  // The loop alone, with a scripted client: index 0 ends it, a timer polls its own parameter.
  struct Client : model::PollClient {
    std::vector<std::string> polled;
    platform::Event fewPolled{platform::Event::Reset::Manual};
    void ReadParameter(model::Parameter& p) override {
      polled.push_back(p.Name());
      if (polled.size() == 5) fewPolled.Set();
    }
    int SendToActiveView(model::Parameter&) override { return 0; }
  } client;
  platform::Event abort(platform::Event::Reset::Manual);
  model::Parameter a("a"), b("b");
  a.m_nPollPeriod = 20;
  b.m_nPollPeriod = 20;
  a.CreatePollTimer();
  b.CreatePollTimer();
  b.StartPollTimer();  // only b is switched on; a's timer runs but a is not polled
  a.PollTimer()->Start(std::chrono::milliseconds(20));
  platform::Waitable* handles[] = {&abort, a.PollTimer(), b.PollTimer()};
  model::Parameter* params[] = {&a, &b};
  // The abort comes once the loop has polled a few times: set before the loop first looks, it would
  // end it before any timer is seen, since the abort event comes first.
  bool fewPolled = false;
  std::thread stopper([&] {
    fewPolled = client.fewPolled.Wait(kHang);
    abort.Set();
  });
  RunScanLoop(handles, params, client);
  stopper.join();
  ASSERT_TRUE(fewPolled);
  ASSERT_GE(client.polled.size(), 5u);
  for (const std::string& n : client.polled) EXPECT_EQ(n, "b");
  a.StopPollTimer();
  b.StopPollTimer();
}

}  // namespace
