#include "link/worker_threads.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <system_error>
#include <thread>
#include <vector>

#include "link/device.h"
#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "link/exchange_texts.h"
#include "link/net_settings_state.h"
#include "model/app_state.h"
#include "model/object_with_parameters.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace {

namespace texts = exchange_texts;

// Set by each thread as the last thing it does, so that the stopping side can keep running the work
// the thread sends it until the thread is done, and only then join it.
std::atomic<bool> g_TransmitEnded{true};
std::atomic<bool> g_ScanEnded{true};

constexpr std::chrono::milliseconds kFailedWaitPause{50};

model::AppState& App() { return model::theAppState(); }

void SendToFrame(ExchangeSession& session, void (ExchangeHost::*message)()) {
  ExchangeHost* host = session.Host();
  if (!host || !host->HasMainWindow()) return;
  host->Bridge().Send([host, message] { (host->*message)(); });
}

std::string LineFailureLine(const SerialPort::OpenFailure& lost) {
  if (lost.reason.empty()) return "";
  std::string port = lost.portName;
  if (!lost.devicePath.empty() && lost.devicePath != lost.portName) port += " (" + lost.devicePath + ")";
  return "gvz880: the line of " + port + " failed: " + lost.reason + "\n";
}

// The transmit thread's step after an operation (and after the whole chain of a forced re-read).
void AfterOperation(Device& d, ExchangeSession& session) {
  if (g_NetSettingsWritten && !d.Port().AbortEvent().IsSet()) SendToFrame(session, &ExchangeHost::OnJobAply);
  const std::uint32_t job = App().m_dwJobFlags.load();
  if (job & model::kJobCommandLine) {
    if (job & model::kJobRead) SendToFrame(session, &ExchangeHost::OnJobSave);
    // Nobody looks at the trees of a job: the parameters in error are told besides the error log.
    const ExchangeSummary outcome = CurrentExchangeSummary();
    std::string summary = ExchangeSummaryLine(outcome, App().m_strErrorLogPath);
    if (job & model::kJobWrite)
      summary += IncompleteWriteLine(outcome, (App().m_dwExitBits.load() & model::kExitCancelled) != 0);
    // A read job tells this with the file it does not save; for the others, the failures in the count
    // and the log read as the device's own, though the port gave nothing after its line failed.
    if (!(job & model::kJobRead)) summary += LineFailureLine(d.Port().LineFailure());
    if (!summary.empty()) std::fwrite(summary.data(), 1, summary.size(), stderr);
    if (platform::Event* done = App().m_hJobDoneEvent) done->Set();
  }
}

void RunGroupOperation(Device& d) {
  d.m_strDifferences.clear();
  d.m_nDifferenceCount = 0;
  const int mode = d.m_nGroupMode;
  for (model::Parameter* p : d.m_GroupParameters) {
    if (d.m_hCancelEvent.IsSet()) break;
    if (mode == Device::kGroupRead) {
      ReadParameter(p, 1);
    } else if (mode == Device::kGroupWrite) {
      ++model::g_ProgressDone;
      WriteParameter(p, 1);
    } else if (mode == Device::kGroupCompare) {
      ++model::g_ProgressDone;
      CompareParameter(p);
    }
  }
  platform::PromptRequest box;
  box.caption = texts::kMessageCaption;
  box.icon = platform::PromptIcon::Info;
  if (!d.m_strDifferences.empty()) box.text = platform::text::Format(texts::kGroupDifferencesFormat, d.m_strDifferences.c_str());
  // The list holds the first ten only; without the count the user would take them for all.
  if (d.m_nDifferenceCount > 10)
    box.text += "\n\n" + platform::text::Format(texts::kCompareFoundFormat, d.m_nDifferenceCount) + texts::kCompareOnlyTen;
  if (mode == Device::kGroupCompare) {
    // As after a whole comparison: a cell whose device value could not be read, or that a cancel left
    // out, was not compared, and saying nothing would pass for "no differences".
    const ExchangeSummary summary = CurrentExchangeSummary();
    const auto addNote = [&box](const std::string& note) {
      if (!box.text.empty()) box.text += "\n\n";
      box.text += note;
      box.icon = platform::PromptIcon::Warning;
    };
    if (summary.failed > 0) addNote(platform::text::Format(texts::kCompareFailedFormat, summary.failed, summary.exchanged));
    if (d.m_hCancelEvent.IsSet()) addNote(texts::kCompareCancelled);
  }
  if (!box.text.empty()) platform::ShowPrompt(box);
  d.m_nGroupMode = Device::kGroupNone;
}

// Runs the operation that woke the thread; true when FinishExchangeTask chained a re-read, so that the
// operation is not over yet. False with `ran` cleared when the wake-up started nothing.
bool RunOperation(Device& d, int index, model::ObjectWithParameters* target, bool& ran) {
  ExchangeOperationScope scope;
  DeviceExchange context(d);
  ran = true;
  switch (index) {
    case 0:
      d.m_hReadAllEvent.ResetEvent();
      if (target) target->ReadAll(context);
      return FinishExchangeTask(target);
    case 1:
    case 2:
    case 3:
    case 4:
      d.m_hSpareEvent1.ResetEvent();
      d.m_hSpareEvent2.ResetEvent();
      d.m_hWriteAllEvent.ResetEvent();
      if (index == 4) d.m_hWriteChangedEvent.ResetEvent();
      if (target) target->WriteAll(context, index == 3 ? 1 : 0);
      return FinishExchangeTask(target);
    case 5:
      d.m_hCompareEvent.ResetEvent();
      if (target) target->CompareAll(context);
      return FinishExchangeTask(target);
    case 6:
      d.m_hInitEvent.ResetEvent();
      if (target) target->WriteAll(context, -1);
      return FinishExchangeTask(nullptr);
    case 7:
      d.m_hReadStructureEvent.ResetEvent();
      ReadStructureParameters(d);
      return FinishExchangeTask(target);
    case 8:
      d.m_hGroupEvent.ResetEvent();
      if (d.m_nGroupMode == Device::kGroupNone) {
        ran = false;
        return false;
      }
      RunGroupOperation(d);
      return FinishExchangeTask(target);
    default:
      ran = false;
      return false;
  }
}

bool MayOpenPort() {
  return (App().m_dwModeFlags.load() & (model::kModeSilent | model::kModeNoDevice)) == 0;
}

// Waits until the flag is set; on the user-interface thread it keeps running the work that the threads
// send there meanwhile.
void WaitUntilEnded(ExchangeSession& session, const std::atomic<bool>& ended) {
  ExchangeHost* host = session.Host();
  if (host && host->Bridge().IsUiThread()) {
    host->Bridge().WaitWhileDraining([&ended] { return ended.load(); });
    return;
  }
  while (!ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ShowThreadError(const char* text) {
  platform::PromptRequest box;
  box.caption = texts::kThreadErrorCaption;
  box.text = text;
  box.icon = platform::PromptIcon::Error;
  platform::ShowPrompt(box);
}

}  // namespace

// --- the transmit thread ---

void TransmitThread(Device& d, ExchangeSession& session) {
  struct EndMark {
    ~EndMark() { g_TransmitEnded = true; }
  } endMark;
  if (!g_Device) return;
  const auto events = d.OperationEvents();
  std::array<platform::Waitable*, kTransmitAbortIndex + 1> list{};
  for (std::size_t i = 0; i < events.size(); ++i) list[i] = events[i];
  list[kTransmitAbortIndex] = &d.Port().AbortEvent();
  // The port this thread opened for an operation; kept open across a chained re-read.
  bool openedForOperation = false;
  bool chainRunning = false;  // a forced re-read belongs to the operation before it
  for (;;) {
    const int index = platform::WaitAny(list);
    if (index == kTransmitAbortIndex) return;  // a port opened for a chain stays open
    if (index < 0) {
      std::this_thread::sleep_for(kFailedWaitPause);
      continue;
    }
    // The dialog registered itself before it set the event; taking the session's lock here makes
    // everything the launcher and the dialog wrote visible to this thread.
    session.DialogOpen();
    if (!d.Port().IsOpen() && MayOpenPort() && d.Port().Open() == SerialPort::kOpenOk) openedForOperation = true;
    model::ObjectWithParameters* target = g_ExchangeTarget.exchange(nullptr);
    if (!chainRunning) ResetExchangeSummary();
    bool ran = false;
    const bool chained = RunOperation(d, index, target, ran);
    chainRunning = chained;
    if (chained) continue;
    if (ran) AfterOperation(d, session);
    if (openedForOperation) {
      d.Port().CloseAfterLeases();
      openedForOperation = false;
    }
  }
}

// --- the scan thread ---

bool ScanPollClient::InBatch(const model::Parameter& parameter) const {
  return std::any_of(m_Batch.begin(), m_Batch.end(), [&](const PolledValue& v) { return v.parameter == &parameter; });
}

void ScanPollClient::ReadParameter(model::Parameter& parameter) {
  // Its value of the cycle before has to go first: a batch holds one cycle.
  if (InBatch(parameter)) HandOver();
  m_PollStart = Clock::now();
  m_Device.RequestParameter(true, parameter);
}

namespace {

// The period is the timer's: the user-interface thread may change the parameter's meanwhile.
std::chrono::milliseconds PollPeriod(const model::Parameter& parameter) {
  const platform::PeriodicTimer* timer = parameter.PollTimer();
  return timer ? timer->period() : std::chrono::milliseconds(0);
}

}  // namespace

int ScanPollClient::SendToActiveView(model::Parameter& parameter) {
  // The stop cut this poll short: its failure is not the device's to show or record.
  if (!parameter.Status().empty() && m_Device.Port().AbortEvent().IsSet()) return 0;
  const auto period = std::max(std::chrono::milliseconds(1), PollPeriod(parameter));
  if (m_Batch.empty()) {
    m_BatchStart = m_PollStart;
    m_BatchPeriod = period;
  }
  m_BatchPeriod = std::min(m_BatchPeriod, period);
  m_Batch.push_back(PolledValue::Of(parameter));
  NoteDue(parameter, m_PollStart);
  return 0;
}

// The timer fired about when the poll started, and fires again a period later.
void ScanPollClient::NoteDue(model::Parameter& parameter, Clock::time_point polled) {
  const Clock::time_point next = polled + PollPeriod(parameter);
  for (Due& d : m_Due) {
    if (d.parameter == &parameter) {
      d.next = next;
      return;
    }
  }
  m_Due.push_back({&parameter, next});
}

std::chrono::milliseconds ScanPollClient::HandOverWithin() {
  using std::chrono::milliseconds;
  if (m_Batch.empty()) return milliseconds(-1);
  const Clock::time_point now = Clock::now();
  const Clock::time_point oldest = m_BatchStart + m_BatchPeriod;
  if (now >= oldest) return milliseconds(0);
  // A timer that is due soon belongs to this round; one that is overdue and has not fired is switched
  // off (or waits for the line, and then it is ready and served before any hand-over).
  bool soon = false;
  for (const Due& d : m_Due) {
    if (d.parameter->PollActive() && d.next + milliseconds(1) >= now && d.next <= now + kGatherWindow) soon = true;
  }
  if (!soon) return milliseconds(0);
  return std::chrono::ceil<milliseconds>(oldest - now);
}

void ScanPollClient::HandOver() {
  if (m_Batch.empty()) return;
  m_Session.DeliverPolledValues(std::exchange(m_Batch, {}));
}

void RunScanLoop(std::span<platform::Waitable* const> handles, std::span<model::Parameter* const> parameters,
                 model::PollClient& client) {
  for (;;) {
    const int index = platform::WaitAny(handles, client.HandOverWithin());
    if (index == 0) {
      client.HandOver();  // what was read before the stop still goes
      return;
    }
    if (index == platform::kWaitTimeout) {
      client.HandOver();
      continue;
    }
    if (index < 0) {
      std::this_thread::sleep_for(kFailedWaitPause);
      continue;
    }
    const auto i = static_cast<std::size_t>(index - 1);
    if (i < parameters.size() && parameters[i]) parameters[i]->Poll(client);
  }
}

void ScanThread(Device& d, ExchangeSession& session, model::ObjectWithParameters* operTree) {
  struct EndMark {
    ~EndMark() { g_ScanEnded = true; }
  } endMark;
  std::vector<model::Parameter*> collected;
  if (operTree) GetExchangeTargetOps().collectPolled(*operTree, collected);
  std::vector<model::Parameter*> polled;
  std::vector<platform::Waitable*> handles{&d.Port().AbortEvent()};
  for (model::Parameter* p : collected) {
    if (polled.size() == static_cast<std::size_t>(kMaxPolledParameters)) break;
    if (!p || !p->PollTimer()) continue;
    polled.push_back(p);
    handles.push_back(p->PollTimer());
  }
  ScanPollClient client(d, session);
  RunScanLoop(handles, polled, client);
  for (model::Parameter* p : polled) p->StopPollTimer();
}

bool TransmitThreadRunning() { return !g_TransmitEnded.load(); }
bool ScanThreadRunning() { return !g_ScanEnded.load(); }

// --- starting and stopping ---

int Device::StartThreads(model::ObjectWithParameters* operTree) {
  if (!m_TransmitThread.joinable()) {
    g_TransmitEnded = false;
    try {
      m_TransmitThread = std::thread([this] { TransmitThread(*this, TheExchangeSession()); });
    } catch (const std::system_error&) {
      g_TransmitEnded = true;
      ShowThreadError(texts::kTransmitThreadFailed);
    }
  }
  if (!operTree || m_ScanThread.joinable()) return 0;
  g_ScanEnded = false;
  try {
    m_ScanThread = std::thread([this, operTree] { ScanThread(*this, TheExchangeSession(), operTree); });
  } catch (const std::system_error&) {
    g_ScanEnded = true;
    ShowThreadError(texts::kScanThreadFailed);
    return 1;
  }
  return 0;
}

int Device::StopThreads() {
  ExchangeSession& session = TheExchangeSession();
  Port().AbortEvent().Set();
  if (m_ScanThread.joinable()) {
    WaitUntilEnded(session, g_ScanEnded);
    m_ScanThread.join();
    // Its last values are shown while their parameters still exist.
    session.EndPolling();
  }
  if (m_TransmitThread.joinable()) {
    WaitUntilEnded(session, g_TransmitEnded);
    m_TransmitThread.join();
  }
  // Only now: a thread that had not yet looked at the event would otherwise miss it.
  Port().AbortEvent().ResetEvent();
  return 1;
}
