#pragma once
// What links the user-interface thread and the exchange engine's worker threads while the program runs:
// the exchange host (the main window and its bridge), the registration of the open exchange dialog
// with the log lines and progress its operation has not shown yet, the names to read again when the
// operation ends, and the active view's handling of polled values. The launchers, the dialog's
// controller and the worker threads are given the session; the functions of the engine that have no
// session argument use the program's one (TheExchangeSession()).
//
// The worker threads never wait here for the user-interface thread. Log lines are queued and shown in
// order, in batches, at most kShowsPerSecond times a second, with the progress as it was at the last
// line; polled values are handed over in batches, one per poll cycle.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync.h"

namespace model {
class Parameter;
}  // namespace model

class ExchangeDialogView;
class ExchangeHost;

// A polled value as the scan thread read it, taken when its request has just run, so that a later
// poll of the same parameter cannot change what the view shows and records before the view has it.
struct PolledValue {
  model::Parameter* parameter = nullptr;
  std::string value;
  std::string status;
  std::vector<std::uint8_t> rawReply;
  std::time_t time = 0;  // when it was read, seconds of the wall clock

  // The parameter's value, status and reply as they are now.
  static PolledValue Of(model::Parameter& parameter);
};

// The active view's handling of a polled value, on the user-interface thread: 0 when it took it, 4
// when there is no active view.
using PolledValueHandler = std::function<int(const PolledValue&)>;

// One run of an exchange dialog as the session knows it; opaque outside the session.
class ExchangeDialogLink;

class ExchangeSession {
public:
  static constexpr int kShowsPerSecond = 25;

  ExchangeSession();
  ~ExchangeSession();
  ExchangeSession(const ExchangeSession&) = delete;
  ExchangeSession& operator=(const ExchangeSession&) = delete;

  // --- the host (null: no main window) ---
  void SetHost(ExchangeHost* host) { m_pHost.store(host); }
  ExchangeHost* Host() const { return t_nHostHidden > 0 ? nullptr : m_pHost.load(); }

  // While one lives, the exchanges of the thread that made it see no host, whatever is registered
  // meanwhile: work that began before the main window existed (the start-up check of the device)
  // goes on as it began, beside the window's creation, and reaches nothing of the window.
  class HostHiddenOnThisThread {
  public:
    HostHiddenOnThisThread() { ++t_nHostHidden; }
    ~HostHiddenOnThisThread() { --t_nHostHidden; }
    HostHiddenOnThisThread(const HostHiddenOnThisThread&) = delete;
    HostHiddenOnThisThread& operator=(const HostHiddenOnThisThread&) = delete;
  };
  bool HasMainWindow() const;

  // --- the exchange dialog ---
  // User-interface thread: the dialog whose operation starts now; it stays registered until its task
  // has ended. The link is the dialog's own, for ForgetDialog.
  std::shared_ptr<ExchangeDialogLink> RegisterDialog(ExchangeDialogView& view);
  // User-interface thread: the view goes away; nothing is shown in it afterwards.
  static void ForgetDialog(ExchangeDialogLink& link);
  bool DialogOpen() const;
  // Any thread, while a dialog is registered: one log line, with the progress counters as they are
  // now; the line is shown in its turn, the counters with the last line of a batch.
  void ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour, bool italic, int done, int total);
  // The progress bar's range, in its turn between the lines.
  void ShowProgressRange(int maximum);
  // The end of the registered dialog's task: it is unregistered, and on the user-interface thread what
  // is still queued is shown and the dialog ends. False when none was registered. `cancel` is reset
  // together with the unregistering, so that a cancel of the dialog is either seen by its task or
  // never made (CancelWhileRegistered).
  bool EndDialog(platform::Event* cancel = nullptr);
  // User-interface thread: sets `cancel` while the dialog of `link` is still registered, that is while
  // its task has not ended; false, without setting it, once the task has ended the dialog.
  bool CancelWhileRegistered(const ExchangeDialogLink& link, platform::Event& cancel);
  // The user pressed the registered dialog's "Прервать!"; forgotten when the next dialog registers.
  void NoteUserCancel() { m_bUserCancelled = true; }
  bool UserCancelled() const { return m_bUserCancelled.load(); }

  // --- the document ---
  // A successful exchange marks the owner document as modified: at once on the user-interface thread,
  // else by one notice for each run of the exchange dialog (the document cannot be saved while it runs).
  void NoteDocumentModified();

  // --- names to read again at the end of an operation ---
  void AppendForcedRereadNames(const std::string& entries);
  std::string ForcedRereadNames() const;
  std::string TakeForcedRereadNames();

  // --- polled values ---
  void SetPolledValueHandler(PolledValueHandler handler);
  // Scan thread: hands the batch to the user-interface thread without waiting for it; false when there
  // is no main window to take it.
  bool DeliverPolledValues(std::vector<PolledValue> batch);
  // User-interface thread, once the scan thread has ended: batches still queued are handled now;
  // any that arrives later is dropped, since the parameters it names may be gone by then.
  void EndPolling();

private:
  struct PollState;

  std::shared_ptr<ExchangeDialogLink> Dialog() const;

  std::atomic<ExchangeHost*> m_pHost{nullptr};
  static inline thread_local int t_nHostHidden = 0;
  mutable std::mutex m_Mutex;  // guards the two below
  std::shared_ptr<ExchangeDialogLink> m_pDialog;
  std::string m_strForcedRereadNames;
  std::atomic<bool> m_bModifiedNoticed{false};  // since the dialog's registration
  std::atomic<bool> m_bUserCancelled{false};    // since the dialog's registration
  // Shared with the batches in the bridge's queue, which may outlast a session of a test.
  std::shared_ptr<PollState> m_pPoll;
};

// The program's session, which the main window and the engine's free functions use.
ExchangeSession& TheExchangeSession();
