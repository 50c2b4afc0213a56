/*
 * Runs the exchange dialog as a plain loop on the calling thread and records what it would have
 * shown. The loop alternates between the bridge's posted work and the delayed callbacks until the
 * ended flag is set. Those callbacks wait in one list per thread, each tied to its dialog by a
 * weak flag. The host copies the finished record into its history under a lock.
 */
#include "link/exchange_headless_dialog.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kSlice{5};

// The timers of the headless event loop on this thread, of every dialog that runs on it.
struct Later {
  std::chrono::steady_clock::time_point due;
  std::weak_ptr<bool> owner;
  std::function<void()> callback;
};
thread_local std::vector<Later> t_Later;

// Runs the callbacks that are due, in the order they became due; one may ask for another, or run a
// nested loop that takes some of them first.
void RunDueCallbacks() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<Later> due;
  // A stable partition keeps the queue order within both groups, with the waiting entries in front
  // and the due ones at the tail.
  auto split = std::stable_partition(t_Later.begin(), t_Later.end(), [now](const Later& l) { return l.due > now; });
  std::move(split, t_Later.end(), std::back_inserter(due));
  // Due entries leave the shared list before the first one runs, because a callback may push to
  // that list or start a nested loop that walks it.
  t_Later.erase(split, t_Later.end());
  for (Later& l : due) {
    // Checked just before each call, since an earlier callback of the same batch may have
    // destroyed this owner.
    if (auto owner = l.owner.lock(); owner && *owner) l.callback();
  }
}

}  // namespace

HeadlessExchangeDialog::HeadlessExchangeDialog(ExchangeMode mode) : m_Controller(*this, mode) {
  m_Record.mode = mode;
}

HeadlessExchangeDialog::~HeadlessExchangeDialog() { *m_Alive = false; }

void HeadlessExchangeDialog::AppendLogLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) {
  m_Record.log.push_back({text, bold, colour, italic});
  if (onLogLine) onLogLine(*this);
}

void HeadlessExchangeDialog::SetElapsedText(const std::string& text) {
  m_Record.elapsed = text;
  m_Record.elapsedShown.push_back(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_Start));
}

void HeadlessExchangeDialog::EndDialog(int result) {
  // The first result wins; a later call changes neither the result nor the duration.
  if (m_bEnded) return;
  m_bEnded = true;
  m_Record.result = result;
  m_Record.duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_Start);
}

void HeadlessExchangeDialog::CallLater(std::chrono::milliseconds delay, std::function<void()> callback) {
  // Nothing is called once the dialog has ended.
  std::weak_ptr<bool> owner = m_Alive;
  t_Later.push_back({std::chrono::steady_clock::now() + delay, owner,
                     [this, callback = std::move(callback)] {
                       if (!m_bEnded) callback();
                     }});
}

void HeadlessExchangeDialog::Run() {
  // Taken before the controller starts, which may end the dialog at once and so need the start
  // time for the duration.
  m_Start = std::chrono::steady_clock::now();
  m_Controller.OnInitDialog();
  while (!m_bEnded) {
    if (m_pBridge) {
      m_pBridge->WaitWhileDraining([this] { return m_bEnded; }, kSlice);
    } else {
      std::this_thread::sleep_for(kSlice);
    }
    RunDueCallbacks();
  }
  m_Record.started = m_Controller.Started();
}

void HeadlessExchangeHost::RunExchangeDialog(ExchangeMode mode) {
  HeadlessExchangeDialog dialog(mode);
  dialog.SetBridge(&m_Bridge);
  if (onDialog) onDialog(dialog);
  dialog.Run();
  // Locked after the modal run, not around it: the mutex is not recursive, and a nested run on
  // this host would block on it.
  std::lock_guard lock(m_Mutex);
  m_Dialogs.push_back(dialog.Record());
}

std::vector<ExchangeDialogRecord> HeadlessExchangeHost::Dialogs() const {
  std::lock_guard lock(m_Mutex);
  return m_Dialogs;
}

ExchangeDialogRecord HeadlessExchangeHost::LastDialog() const {
  std::lock_guard lock(m_Mutex);
  return m_Dialogs.empty() ? ExchangeDialogRecord{} : m_Dialogs.back();
}
