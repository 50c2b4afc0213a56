#include "link/exchange_launchers.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "link/device.h"
#include "link/exchange_texts.h"
#include "model/app_state.h"
#include "model/desc_branch.h"
#include "model/exchange_context.h"
#include "model/object_with_parameters.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace {

namespace texts = exchange_texts;
using platform::text::Format;

// The registration of the open exchange dialog. The view pointer is touched on the user-interface
// thread only; the worker keeps the session alive through the tasks it posts.
struct Session {
  ExchangeDialogView* view = nullptr;
  std::chrono::steady_clock::time_point start;
};

std::mutex g_SessionMutex;
std::shared_ptr<Session> g_Session;

std::mutex g_NamesMutex;
std::string g_ForcedRereadNames;

std::atomic<ExchangeHost*> g_Host{nullptr};

std::mutex g_HandlerMutex;
PolledValueHandler g_PolledValueHandler;

std::mutex g_OpsMutex;
ExchangeTargetOps& TargetOps() {
  static ExchangeTargetOps ops{CountTargetParameters, FindTargetParametersByText, CollectTargetPolledParameters};
  return ops;
}

std::shared_ptr<Session> CurrentSession() {
  std::lock_guard lock(g_SessionMutex);
  return g_Session;
}

// The progress bar holds a 16-bit range.
int ProgressRange(int total) { return std::clamp(total, 0, 0xFFFF); }

std::string ElapsedText(std::chrono::steady_clock::time_point start) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  const long s = std::max<long>(0, static_cast<long>(seconds.count()));
  // "%H:%M:%S" of the elapsed time: the hours wrap at a day.
  return Format("%02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
}

// Runs `task` on the user-interface thread with the session's view, if it still has one.
void PostToView(const std::shared_ptr<Session>& session, std::function<void(ExchangeDialogView&)> task) {
  ExchangeHost* host = g_Host.load();
  if (!host) return;
  host->Bridge().Post([session, task = std::move(task)] {
    if (session->view) task(*session->view);
  });
}

struct ModeStart {
  const char* caption;
  platform::Event* event;
  int groupMode;
};

bool StartOf(Device& d, ExchangeMode mode, ModeStart& out) {
  switch (mode) {
    case ExchangeMode::kReadAll: out = {texts::kCaptionReadAll, &d.m_hReadAllEvent, 0}; return true;
    case ExchangeMode::kWriteAll: out = {texts::kCaptionWriteAll, &d.m_hWriteAllEvent, 0}; return true;
    case ExchangeMode::kWriteChanged: out = {texts::kCaptionWriteChanged, &d.m_hWriteChangedEvent, 0}; return true;
    case ExchangeMode::kCompare: out = {texts::kCaptionCompare, &d.m_hCompareEvent, 0}; return true;
    case ExchangeMode::kInitialize: out = {texts::kCaptionInitialize, &d.m_hInitEvent, 0}; return true;
    case ExchangeMode::kReadStructure: out = {texts::kCaptionReadStructure, &d.m_hReadStructureEvent, 0}; return true;
    case ExchangeMode::kGroupRead: out = {texts::kCaptionGroupRead, &d.m_hGroupEvent, Device::kGroupRead}; return true;
    case ExchangeMode::kGroupWrite: out = {texts::kCaptionGroupWrite, &d.m_hGroupEvent, Device::kGroupWrite}; return true;
    case ExchangeMode::kGroupCompare:
      out = {texts::kCaptionGroupCompare, &d.m_hGroupEvent, Device::kGroupCompare};
      return true;
  }
  return false;
}

bool RunDialog(ExchangeMode mode) {
  ExchangeHost* host = g_Host.load();
  if (!host || !host->HasMainWindow()) return false;
  host->RunExchangeDialog(mode);
  return true;
}

bool CanRunDialog() {
  ExchangeHost* host = g_Host.load();
  return host && host->HasMainWindow();
}

void SetTarget(model::ObjectWithParameters* target, int countMode) {
  g_ExchangeTarget = target;
  g_ProgressTotal = target ? GetExchangeTargetOps().countParameters(*target, countMode) : 0;
  model::g_ProgressDone = 0;
}

}  // namespace

// --- names to read again ---

void AppendForcedRereadNames(const std::string& entries) {
  std::lock_guard lock(g_NamesMutex);
  g_ForcedRereadNames += entries;
}

std::string ForcedRereadNames() {
  std::lock_guard lock(g_NamesMutex);
  return g_ForcedRereadNames;
}

void ClearForcedRereadNames() {
  std::lock_guard lock(g_NamesMutex);
  g_ForcedRereadNames.clear();
}

// --- the dialog ---

ExchangeDialogController::~ExchangeDialogController() {
  *m_Alive = false;
  std::lock_guard lock(g_SessionMutex);
  if (g_Session && g_Session->view == &m_View) g_Session->view = nullptr;
}

void ExchangeDialogController::OnInitDialog() {
  if (!g_Device) {
    // Nothing could ever end it.
    m_View.EndDialog(0);
    return;
  }
  TryStart(kWaitSteps);
}

void ExchangeDialogController::TryStart(int attemptsLeft) {
  if (!ExchangeDialogOpen()) {
    Start();
    return;
  }
  if (attemptsLeft == 0) {
    m_View.EndDialog(0);
    return;
  }
  // The previous dialog's task is ending on the transmit thread; look again later, while this
  // dialog keeps handling its events.
  std::weak_ptr<bool> alive = m_Alive;
  m_View.CallLater(kWaitStep, [this, alive, attemptsLeft] {
    if (auto a = alive.lock(); a && *a) TryStart(attemptsLeft - 1);
  });
}

void ExchangeDialogController::Start() {
  Device* d = g_Device;
  ModeStart start{};
  if (!d || !StartOf(*d, m_Mode, start)) {
    // An unknown mode starts nothing, and then nothing would end the dialog either.
    m_View.EndDialog(0);
    return;
  }
  d->m_hCancelEvent.ResetEvent();
  m_View.SetProgressRange(ProgressRange(g_ProgressTotal));
  m_View.SetProgressPosition(0);
  {
    auto session = std::make_shared<Session>();
    session->view = &m_View;
    session->start = std::chrono::steady_clock::now();
    std::lock_guard lock(g_SessionMutex);
    g_Session = session;
    d->m_nStartTime = static_cast<std::int64_t>(std::time(nullptr));
  }
  ClearForcedRereadNames();
  m_View.SetCaption(start.caption);
  if (start.groupMode != 0) d->m_nGroupMode = start.groupMode;
  m_bStarted = true;
  start.event->Set();
}

void ExchangeDialogController::OnCancel() {
  Device* d = g_Device;
  if (!m_bStarted || !d) {
    // No operation of this dialog runs that could end it.
    m_View.EndDialog(0);
    return;
  }
  d->m_hCancelEvent.Set();
  d->ExitBits() = model::kExitCancelled;
}

bool ExchangeDialogOpen() { return CurrentSession() != nullptr; }

void ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) {
  auto session = CurrentSession();
  if (!session) return;
  const std::string elapsed = ElapsedText(session->start);
  const int total = g_ProgressTotal;
  const int done = model::g_ProgressDone;
  PostToView(session, [text, bold, colour, italic, elapsed, total, done](ExchangeDialogView& view) {
    view.AppendLogLine(text, bold, colour, italic);
    view.SetElapsedText(elapsed);
    if (total != 0) {
      view.SetCounterText(Format(texts::kCounterFormat, done, total));
      view.SetProgressPosition(done);
    }
  });
}

void ResetProgressRange() {
  auto session = CurrentSession();
  if (!session) return;
  const int total = ProgressRange(g_ProgressTotal);
  PostToView(session, [total](ExchangeDialogView& view) { view.SetProgressRange(total); });
}

bool FinishExchangeTask(model::ObjectWithParameters* target) {
  Device* d = g_Device;
  if (!d) return false;
  if (target) {
    std::string names;
    {
      std::lock_guard lock(g_NamesMutex);
      names.swap(g_ForcedRereadNames);
    }
    if (!names.empty()) {
      d->m_GroupParameters.clear();
      const int found = GetExchangeTargetOps().findParametersByText(*target, d->m_GroupParameters, names);
      if (found > 0) {
        d->m_nGroupMode = Device::kGroupRead;
        model::g_ProgressDone = 0;
        g_ProgressTotal = found;
        ResetProgressRange();
        ShowProgressLine(texts::kForcedReread, false, kLogColourBlack, false);
        d->m_hGroupEvent.Set();
        return true;
      }
    }
  }
  auto session = CurrentSession();
  if (session) {
    ShowProgressLine("", false, kLogColourBlack, false);
    ShowProgressLine(texts::kTaskDone, false, kLogColourBlack, false);
    // "Прервать!" closes the window at once; so does the end of the threads.
    platform::Waitable* wake[] = {&d->m_hCancelEvent, &d->Port().AbortEvent()};
    platform::WaitAny(wake, std::chrono::milliseconds(2000));
  }
  d->m_hCancelEvent.ResetEvent();
  if (session) {
    {
      std::lock_guard lock(g_SessionMutex);
      if (g_Session == session) g_Session.reset();
    }
    PostToView(session, [](ExchangeDialogView& view) { view.EndDialog(0); });
  }
  return false;
}

// --- host and handlers ---

void SetExchangeHost(ExchangeHost* host) { g_Host = host; }
ExchangeHost* GetExchangeHost() { return g_Host.load(); }

void SetPolledValueHandler(PolledValueHandler handler) {
  std::lock_guard lock(g_HandlerMutex);
  g_PolledValueHandler = std::move(handler);
}

int SendPolledValue(model::Parameter& parameter) {
  ExchangeHost* host = g_Host.load();
  if (!host || !host->HasMainWindow()) return 0;
  int result = 4;
  const bool ran = host->Bridge().Send([&parameter, &result] {
    PolledValueHandler handler;
    {
      std::lock_guard lock(g_HandlerMutex);
      handler = g_PolledValueHandler;
    }
    if (handler) result = handler(parameter);
  });
  return ran ? result : 4;
}

void SetExchangeTargetOps(ExchangeTargetOps ops) {
  std::lock_guard lock(g_OpsMutex);
  ExchangeTargetOps& current = TargetOps();
  current.countParameters = ops.countParameters ? std::move(ops.countParameters) : CountTargetParameters;
  current.findParametersByText =
      ops.findParametersByText ? std::move(ops.findParametersByText) : FindTargetParametersByText;
  current.collectPolled = ops.collectPolled ? std::move(ops.collectPolled) : CollectTargetPolledParameters;
}

const ExchangeTargetOps& GetExchangeTargetOps() { return TargetOps(); }

int CountTargetParameters(const model::ObjectWithParameters& target, int mode) {
  if (const auto* branch = dynamic_cast<const model::DescBranch*>(&target)) return branch->CountParameters(mode);
  int count = 0;
  for (const model::Parameter* p : target.Parameters()) {
    if (!p) continue;
    if (mode > 0 || (mode == 0 && p->AnyChangeFlag()) || (mode < 0 && !p->m_strDefault.empty())) ++count;
  }
  return count;
}

int FindTargetParametersByText(model::ObjectWithParameters& target, std::vector<model::Parameter*>& list,
                               const std::string& text) {
  if (auto* branch = dynamic_cast<model::DescBranch*>(&target)) return branch->FindParametersByText(list, text);
  int count = 0;
  for (model::Parameter* p : target.Parameters()) {
    if (!p || p->Name().empty()) continue;
    const std::string& name = p->Name();
    bool take = false;
    if (text.find(name + ":") != std::string::npos) {
      // An entry with an index names that index only.
      take = text.find(name + ":" + std::to_string(p->m_nLinearIndex) + " ") != std::string::npos;
    } else {
      take = text.find(name) != std::string::npos;
    }
    if (take) {
      list.push_back(p);
      ++count;
    }
  }
  return count;
}

int CollectTargetPolledParameters(const model::ObjectWithParameters& target, std::vector<model::Parameter*>& list) {
  if (const auto* branch = dynamic_cast<const model::DescBranch*>(&target))
    return branch->CollectPolledParameters(list);
  int count = 0;
  for (model::Parameter* p : target.Parameters()) {
    if (p && p->HasPollTimer()) {
      list.push_back(p);
      ++count;
    }
  }
  return count;
}

// --- the launchers ---

bool ReadFromDevice(model::ObjectWithParameters* target) {
  if (!CanRunDialog()) return false;
  SetTarget(target, 1);
  return RunDialog(ExchangeMode::kReadAll);
}

bool WriteAllToDevice(model::ObjectWithParameters* target, Device& device, bool writingAll) {
  if (!CanRunDialog()) return false;
  SetTarget(target, 1);
  device.m_bWritingAll = writingAll;
  const bool ran = RunDialog(ExchangeMode::kWriteAll);
  device.m_bWritingAll = false;
  return ran;
}

bool WriteChangedToDevice(model::ObjectWithParameters* target) {
  if (!CanRunDialog()) return false;
  SetTarget(target, 0);
  return RunDialog(ExchangeMode::kWriteChanged);
}

bool CompareWithDevice(model::ObjectWithParameters* target, Device& device) {
  if (!CanRunDialog()) return false;
  SetTarget(target, 1);
  device.m_nDifferenceCount = 0;
  device.m_strDifferences.clear();
  if (!RunDialog(ExchangeMode::kCompare)) return false;
  platform::PromptRequest box;
  box.caption = texts::kCompareResultCaption;
  box.icon = platform::PromptIcon::Info;
  const int n = device.m_nDifferenceCount;
  if (n > 0) {
    box.text = Format(texts::kCompareFoundFormat, n);
    if (n > 10) box.text += texts::kCompareOnlyTen;
    box.text += texts::kCompareListHead;
    box.text += device.m_strDifferences;
  } else {
    box.text = texts::kCompareNone;
  }
  platform::ShowPrompt(box);
  return true;
}

bool InitializeDevice(model::ObjectWithParameters* tree, Device& device) {
  if (!CanRunDialog()) return false;
  if (!tree) tree = device.m_pInitTree;
  SetTarget(tree, -1);
  if (!device.m_bMasterMode) {
    platform::PromptRequest box;
    box.text = texts::kInitOnlyFullLevel;
    box.icon = platform::PromptIcon::Error;
    platform::ShowPrompt(box);
    g_ExchangeTarget = nullptr;
    return true;
  }
  return RunDialog(ExchangeMode::kInitialize);
}

bool ReadStructureFromDevice(model::ObjectWithParameters* target, Device& device) {
  if (!CanRunDialog()) return false;
  g_ExchangeTarget = target;
  g_ProgressTotal = device.m_bMasterMode ? 118 : 84;
  model::g_ProgressDone = 0;
  return RunDialog(ExchangeMode::kReadStructure);
}

bool RunGroupExchange(ExchangeMode mode) {
  if (mode != ExchangeMode::kGroupRead && mode != ExchangeMode::kGroupWrite && mode != ExchangeMode::kGroupCompare)
    return false;
  return RunDialog(mode);
}
