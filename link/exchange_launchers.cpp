/*
 * Launches exchanges with the controller and sees each one through its dialog. A launcher puts the
 * target, the total and a zero progress count into shared globals, then has the host run the
 * dialog. The dialog's controller waits until no other dialog is open, registers with the session
 * and sets the device event of its mode. At the end of a task the finishing step either starts one
 * more group read for names queued for rereading or closes the dialog. Counting and searching a
 * target go through replaceable functions.
 */
#include "link/exchange_launchers.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "link/device.h"
#include "link/exchange_operations.h"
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

std::mutex g_OpsMutex;
// The function-local static is built on first use, so code that runs during static initialisation
// already finds the defaults.
ExchangeTargetOps& TargetOps() {
  static ExchangeTargetOps ops{CountTargetParameters, FindTargetParametersByText, CollectTargetPolledParameters};
  return ops;
}

// The progress bar holds a 16-bit range.
int ProgressRange(int total) { return std::clamp(total, 0, 0xFFFF); }

struct ModeStart {
  const char* caption;
  // Points into the device, so the structure must not outlive it.
  platform::Event* event;
  // Zero leaves the device's group mode as it is.
  int groupMode;
};

// The three group modes share one event and differ just in the group mode number, which therefore
// has to reach the device before the event is set. A value outside the enumeration returns false
// and leaves the output untouched.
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

// True means that the dialog ran, not that the exchange succeeded. The host must return from this
// call after the dialog has closed, because launchers read results and clear flags right after it.
bool RunDialog(ExchangeSession& session, ExchangeMode mode) {
  ExchangeHost* host = session.Host();
  if (!host || !host->HasMainWindow()) return false;
  host->RunExchangeDialog(mode);
  return true;
}

// Must run before the dialog starts, which takes its progress range from the total. A null target
// gives a total of 0.
void SetTarget(model::ObjectWithParameters* target, int countMode) {
  g_ExchangeTarget = target;
  g_ProgressTotal = target ? GetExchangeTargetOps().countParameters(*target, countMode) : 0;
  model::g_ProgressDone = 0;
}

}  // namespace

// --- names to read again ---

void AppendForcedRereadNames(const std::string& entries) { TheExchangeSession().AppendForcedRereadNames(entries); }
std::string ForcedRereadNames() { return TheExchangeSession().ForcedRereadNames(); }
void ClearForcedRereadNames() { TheExchangeSession().TakeForcedRereadNames(); }

// --- the dialog ---

ExchangeDialogController::~ExchangeDialogController() {
  *m_Alive = false;
  // The link stays null if the dialog never got as far as registering, and then the session has
  // nothing to forget.
  if (m_pLink) ExchangeSession::ForgetDialog(*m_pLink);
}

void ExchangeDialogController::OnInitDialog() {
  if (!g_Device) {
    // Nothing could ever end it.
    m_View.EndDialog(0);
    return;
  }
  TryStart(kWaitSteps);
}

// Checks once, then again after each wait until the attempts run out: starting with 2 left it
// looks at 2, 1 and 0, three times in all, and then ends the dialog with 0.
void ExchangeDialogController::TryStart(int attemptsLeft) {
  if (!m_Session.DialogOpen()) {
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
    // The controller may be gone when the view makes this call, so the flag is tested before any
    // member is touched.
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
  // A cancel left set from before would stop the new exchange at its start, so it is reset ahead
  // of the start event.
  d->m_hCancelEvent.ResetEvent();
  m_View.SetProgressRange(ProgressRange(g_ProgressTotal));
  m_View.SetProgressPosition(0);
  d->m_nStartTime = static_cast<std::int64_t>(std::time(nullptr));
  // The registration orders the launcher's and the dialog's writes before the transmit thread's reads
  // (it takes the session's lock when it wakes).
  m_pLink = m_Session.RegisterDialog(m_View);
  // The returned names are dropped on purpose: leftovers of an earlier exchange must not cause a
  // reread at the end of this one.
  m_Session.TakeForcedRereadNames();
  m_View.SetCaption(start.caption);
  if (start.groupMode != 0) d->m_nGroupMode = start.groupMode;
  m_bStarted = true;
  // Comes last, since it wakes the task, which may then use everything written above.
  start.event->Set();
}

// Once the exchange has started this does not close the window itself; it signals the task, whose
// finishing step ends the dialog.
void ExchangeDialogController::OnCancel() {
  Device* d = g_Device;
  if (!m_bStarted || !d) {
    // No operation of this dialog runs that could end it.
    m_View.EndDialog(0);
    return;
  }
  m_Session.NoteUserCancel();
  d->ExitBits() = model::kExitCancelled;
  // Pressed after the task ended this dialog (its end is on its way to the window) there is nothing
  // left to stop, and the event, which only the next exchange dialog would reset, would refuse every
  // exchange until then: automatic reading, immediate writes, the service dialogs.
  if (m_pLink) m_Session.CancelWhileRegistered(*m_pLink, d->m_hCancelEvent);
}

bool ExchangeDialogOpen() { return TheExchangeSession().DialogOpen(); }

// The counts are taken at the time of the call, so g_ProgressDone and g_ProgressTotal have to be
// up to date before it.
void ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) {
  TheExchangeSession().ShowProgressLine(text, bold, colour, italic, model::g_ProgressDone, g_ProgressTotal);
}

void ResetProgressRange() { TheExchangeSession().ShowProgressRange(ProgressRange(g_ProgressTotal)); }

// Returns true if a follow-up group read was started and the dialog stays open for it, false if
// the exchange is over or there is no device. A null target skips the reread.
bool FinishExchangeTask(model::ObjectWithParameters* target) {
  Device* d = g_Device;
  if (!d) return false;
  ExchangeSession& session = TheExchangeSession();
  // Before the closing pause, in which "Прервать!" only closes the window of a finished task.
  if (d->m_hCancelEvent.IsSet()) NoteExchangeCancelled();
  // The request under way when the user cancelled went on to its end, and its failure (no answer, a
  // line fault) took the exit cause's place: the run was cancelled all the same.
  if (session.UserCancelled()) d->ExitBits() = model::kExitCancelled;
  if (target) {
    // Taking the names also empties the queue, so the follow-up read does not start itself again
    // when it finishes here, unless new names were added meanwhile.
    const std::string names = session.TakeForcedRereadNames();
    if (!names.empty()) {
      // The search appends to the list, so parameters of an earlier group exchange have to go
      // first.
      d->m_GroupParameters.clear();
      const int found = GetExchangeTargetOps().findParametersByText(*target, d->m_GroupParameters, names);
      if (found > 0) {
        d->m_nGroupMode = Device::kGroupRead;
        model::g_ProgressDone = 0;
        // Set ahead of the next call, which reads the total to size the bar.
        g_ProgressTotal = found;
        ResetProgressRange();
        ShowProgressLine(texts::kForcedReread, false, kLogColourBlack, false);
        // Set after the list, the mode and the counters, as the group task depends on them.
        d->m_hGroupEvent.Set();
        return true;
      }
    }
  }
  // Sampled once, so that the closing pause and the choice of how to end agree even if the dialog
  // goes away in between.
  const bool open = session.DialogOpen();
  if (open) {
    ShowProgressLine("", false, kLogColourBlack, false);
    ShowProgressLine(texts::kTaskDone, false, kLogColourBlack, false);
    // "Прервать!" closes the window at once; so does the end of the threads.
    platform::Waitable* wake[] = {&d->m_hCancelEvent, &d->Port().AbortEvent()};
    // Leaves the last lines readable for two seconds; a cancel after 0.3 s ends the pause at that
    // moment.
    platform::WaitAny(wake, std::chrono::milliseconds(2000));
  }
  if (open) {
    session.EndDialog(&d->m_hCancelEvent);
  } else {
    // With no dialog to end, the event is reset directly, otherwise a cancel would carry over to
    // later exchanges.
    d->m_hCancelEvent.ResetEvent();
  }
  return false;
}

// --- host and handlers ---

void SetExchangeHost(ExchangeHost* host) { TheExchangeSession().SetHost(host); }
ExchangeHost* GetExchangeHost() { return TheExchangeSession().Host(); }

void SetPolledValueHandler(PolledValueHandler handler) { TheExchangeSession().SetPolledValueHandler(std::move(handler)); }

// An empty function restores its default, so passing a default-constructed ExchangeTargetOps
// undoes all the replacements.
void SetExchangeTargetOps(ExchangeTargetOps ops) {
  std::lock_guard lock(g_OpsMutex);
  ExchangeTargetOps& current = TargetOps();
  current.countParameters = ops.countParameters ? std::move(ops.countParameters) : CountTargetParameters;
  current.findParametersByText =
      ops.findParametersByText ? std::move(ops.findParametersByText) : FindTargetParametersByText;
  current.collectPolled = ops.collectPolled ? std::move(ops.collectPolled) : CollectTargetPolledParameters;
}

const ExchangeTargetOps& GetExchangeTargetOps() { return TargetOps(); }

// A positive mode counts each parameter, 0 those with a change flag, a negative one those with a
// non-empty default. For a plain object of 5 parameters, 2 changed and 3 with defaults, modes 1, 0
// and -1 give 5, 2 and 3. A branch does its own counting.
int CountTargetParameters(const model::ObjectWithParameters& target, int mode) {
  if (const auto* branch = dynamic_cast<const model::DescBranch*>(&target)) return branch->CountParameters(mode);
  int count = 0;
  for (const model::Parameter* p : target.Parameters()) {
    if (!p) continue;
    if (mode > 0 || (mode == 0 && p->AnyChangeFlag()) || (mode < 0 && !p->m_strDefault.empty())) ++count;
  }
  return count;
}

// Appends the matches to the list without clearing it and returns how many were added. For a plain
// object an entry is either a bare name or "name:index " with a closing space: "SP:2 " takes the
// SP whose linear index is 2 and no other SP.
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

// Appends to the list and returns the number added, leaving earlier contents in place.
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
  ExchangeSession& session = TheExchangeSession();
  // Tested before the shared target and counters are touched, so a refused launch leaves them as
  // they were.
  if (!session.HasMainWindow()) return false;
  SetTarget(target, 1);
  return RunDialog(session, ExchangeMode::kReadAll);
}

bool WriteAllToDevice(model::ObjectWithParameters* target, Device& device, bool writingAll) {
  ExchangeSession& session = TheExchangeSession();
  if (!session.HasMainWindow()) return false;
  SetTarget(target, 1);
  // Holds for the length of the modal run and is cleared even if the dialog could not be shown.
  device.m_bWritingAll = writingAll;
  const bool ran = RunDialog(session, ExchangeMode::kWriteAll);
  device.m_bWritingAll = false;
  return ran;
}

bool WriteChangedToDevice(model::ObjectWithParameters* target) {
  ExchangeSession& session = TheExchangeSession();
  if (!session.HasMainWindow()) return false;
  SetTarget(target, 0);
  return RunDialog(session, ExchangeMode::kWriteChanged);
}

bool CompareWithDevice(model::ObjectWithParameters* target, Device& device) {
  ExchangeSession& session = TheExchangeSession();
  if (!session.HasMainWindow()) return false;
  SetTarget(target, 1);
  // Reset before the run so that the report below covers this comparison alone.
  device.m_nDifferenceCount = 0;
  device.m_strDifferences.clear();
  if (!RunDialog(session, ExchangeMode::kCompare)) return false;
  platform::PromptRequest box;
  box.caption = texts::kCompareResultCaption;
  box.icon = platform::PromptIcon::Info;
  const int n = device.m_nDifferenceCount;
  if (n > 0) {
    box.text = Format(texts::kCompareFoundFormat, n);
    // Exactly 10 differences bring no note about the limit; 11 do.
    if (n > 10) box.text += texts::kCompareOnlyTen;
    box.text += texts::kCompareListHead;
    box.text += device.m_strDifferences;
  }
  // A parameter that could not be read, or that a cancel left out, was not compared: "no differences"
  // would claim it was.
  const ExchangeSummary summary = CurrentExchangeSummary();
  // Puts a blank line between parts but not before the first one, and raises the icon to a
  // warning.
  const auto addNote = [&box](const std::string& note) {
    if (!box.text.empty()) box.text += "\n\n";
    box.text += note;
    box.icon = platform::PromptIcon::Warning;
  };
  if (summary.failed > 0) addNote(Format(texts::kCompareFailedFormat, summary.failed, summary.exchanged));
  if (summary.cancelled) addNote(texts::kCompareCancelled);
  // Reached with an empty text just when there were no differences, no failed reads and no cancel.
  // With 0 differences and 2 failures the box holds the failure note alone.
  if (box.text.empty()) box.text = texts::kCompareNone;
  platform::ShowPrompt(box);
  return true;
}

bool InitializeDevice(model::ObjectWithParameters* tree, Device& device) {
  ExchangeSession& session = TheExchangeSession();
  if (!session.HasMainWindow()) return false;
  // The device's own tree stands in for a missing one; if that is null as well, the total becomes
  // 0.
  if (!tree) tree = device.m_pInitTree;
  SetTarget(tree, -1);
  // Without master mode nothing is sent, yet the result is true, as the request was answered with
  // a message. The target is cleared because no task will use it.
  if (!device.m_bMasterMode) {
    platform::PromptRequest box;
    box.text = texts::kInitOnlyFullLevel;
    box.icon = platform::PromptIcon::Error;
    platform::ShowPrompt(box);
    g_ExchangeTarget = nullptr;
    return true;
  }
  return RunDialog(session, ExchangeMode::kInitialize);
}

bool ReadStructureFromDevice(model::ObjectWithParameters* target, Device& device) {
  ExchangeSession& session = TheExchangeSession();
  if (!session.HasMainWindow()) return false;
  g_ExchangeTarget = target;
  // A fixed total for each access mode, not a count taken from the target.
  g_ProgressTotal = device.m_bMasterMode ? 118 : 84;
  model::g_ProgressDone = 0;
  return RunDialog(session, ExchangeMode::kReadStructure);
}

// Sets neither target nor total, so the caller prepares the device's parameter list and the
// progress counters first. A mode that is not a group mode is refused with false, the same answer
// as for a missing main window.
bool RunGroupExchange(ExchangeMode mode) {
  if (mode != ExchangeMode::kGroupRead && mode != ExchangeMode::kGroupWrite && mode != ExchangeMode::kGroupCompare)
    return false;
  return RunDialog(TheExchangeSession(), mode);
}
