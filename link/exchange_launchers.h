#pragma once
// The exchange dialog's side of the engine: the launchers that the document's commands, the branch
// code and the table view call to run a bulk operation, the dialog's behaviour (start the operation,
// cancel it), the log and progress lines the operations write into it, and the end of a task.
//
// Threads: the launchers and the dialog run on the user-interface thread; the operation runs on the
// transmit thread, which never touches the dialog itself and never waits for it. Its log lines,
// progress and the end of the dialog go through the exchange session (link/exchange_session.h) to the
// user-interface thread, in order and in batches, and are applied there only while the dialog still
// exists.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/exchange_session.h"

namespace platform {
class UiBridge;
}  // namespace platform

namespace model {
class ObjectWithParameters;
class Parameter;
}  // namespace model

class Device;

// The creation parameter of the exchange dialog: which operation it starts.
enum class ExchangeMode : int {
  kReadAll = 1,
  kWriteAll = 4,
  kWriteChanged = 5,
  kCompare = 6,
  kInitialize = 7,
  kReadStructure = 8,
  kGroupRead = 17,
  kGroupWrite = 18,
  kGroupCompare = 19,
};

// The element the next operation works on; written by the launchers, taken by the transmit thread.
inline std::atomic<model::ObjectWithParameters*> g_ExchangeTarget{nullptr};
// The progress total of the running operation; 0 shows no counter.
inline std::atomic<int> g_ProgressTotal{0};

// Blank-separated entries ("name" or "name:index") of parameters to read again when the operation
// ends; the writes append to it, FinishExchangeTask consumes it. Kept in the program's session.
void AppendForcedRereadNames(const std::string& entries);
std::string ForcedRereadNames();
void ClearForcedRereadNames();

// Log colours (Windows colour values 0x00BBGGRR).
inline constexpr std::uint32_t kLogColourBlack = 0x000000;
inline constexpr std::uint32_t kLogColourRed = 0x0000FF;       // RGB 255, 0, 0
inline constexpr std::uint32_t kLogColourDarkRed = 0x0000C8;   // RGB 200, 0, 0
inline constexpr std::uint32_t kLogColourDarkBlue = 0x960000;  // RGB 0, 0, 150

// --- the dialog ---

// The controls of exchange dialog 135 as the engine drives them; the Qt dialog and the headless one
// implement it. Called on the user-interface thread only.
class ExchangeDialogView {
public:
  virtual ~ExchangeDialogView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetProgressRange(int maximum) = 0;  // 0 .. maximum
  virtual void SetProgressPosition(int position) = 0;
  virtual void AppendLogLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) = 0;
  virtual void SetElapsedText(const std::string& text) = 0;  // control 1100
  virtual void SetCounterText(const std::string& text) = 0;  // control 1303
  // Closes the dialog; its modal run returns.
  virtual void EndDialog(int result) = 0;
  // Calls `callback` once on the user-interface thread after `delay`, while the dialog keeps handling
  // its events; nothing is called once the dialog has ended.
  virtual void CallLater(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
};

// The behaviour of the exchange dialog: started by its initialisation, cancelled by its button.
class ExchangeDialogController {
public:
  static constexpr int kWaitSteps = 10;
  static constexpr std::chrono::milliseconds kWaitStep{200};

  ExchangeDialogController(ExchangeDialogView& view, ExchangeMode mode, ExchangeSession& session = TheExchangeSession())
      : m_View(view), m_Mode(mode), m_Session(session) {}
  ~ExchangeDialogController();  // the view goes away with it: nothing is shown in it afterwards
  ExchangeDialogController(const ExchangeDialogController&) = delete;
  ExchangeDialogController& operator=(const ExchangeDialogController&) = delete;

  // Starts the operation once no other exchange dialog is registered; waits for a previous one up to
  // 2 seconds (without blocking the user-interface thread) and otherwise ends the dialog at once.
  void OnInitDialog();
  // "Прервать!": asks the operation to stop; the engine ends the dialog when it has stopped.
  void OnCancel();
  bool Started() const { return m_bStarted; }

private:
  void TryStart(int attemptsLeft);
  void Start();

  ExchangeDialogView& m_View;
  ExchangeMode m_Mode;
  ExchangeSession& m_Session;
  std::shared_ptr<ExchangeDialogLink> m_pLink;  // from the start of the operation
  bool m_bStarted = false;
  bool m_bGone = false;
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

// Whether an exchange dialog is registered (from its start until its task has finished).
bool ExchangeDialogOpen();

// Appends one line to the open dialog's log and refreshes the elapsed time, the counter (when
// g_ProgressTotal is not 0) and the progress bar. Does nothing while no dialog is registered.
void ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour, bool italic);
// Sets the open dialog's progress range to 0 .. g_ProgressTotal again.
void ResetProgressRange();

// Ends the operation of the open dialog. With a target and names to read again, those of the
// target's parameters are read first as a group operation and true is returned: the dialog stays
// open and the transmit thread comes back here when the re-read has run. Otherwise logs the closing
// lines, waits up to 2 seconds (less when the cancel event is set), resets the cancel event, ends the
// dialog and returns false.
bool FinishExchangeTask(model::ObjectWithParameters* target);

// --- what the program installs ---

// The main frame's side: the bridge to the user-interface thread, whether a main window exists, the
// modal run of the dialog, and the two job messages of the transmit thread (WM_JOB_APLY, WM_JOB_SAVE).
class ExchangeHost {
public:
  virtual ~ExchangeHost() = default;
  virtual platform::UiBridge& Bridge() = 0;
  virtual bool HasMainWindow() const = 0;
  // Runs exchange dialog 135 modally over the main window with a controller of the mode; returns
  // when the dialog has ended. User-interface thread.
  virtual void RunExchangeDialog(ExchangeMode mode) = 0;
  // Sent (synchronously) by the transmit thread after an operation; run on the user-interface thread.
  virtual void OnJobAply() {}
  virtual void OnJobSave() {}
  // A successful exchange outside a command-line job marks the owner document as modified.
  virtual void SetDocumentModified() {}
};

// The program session's host, installed by the main frame (null: no main window); not owned.
void SetExchangeHost(ExchangeHost* host);
ExchangeHost* GetExchangeHost();

// The program session's handling of the polled values the scan thread hands over, by the frame's
// active view (run on the user-interface thread). Installed by the main frame; empty: none.
void SetPolledValueHandler(PolledValueHandler handler);

// What the launchers need of a target beyond the element interface. The defaults walk a tree
// branch's whole subtree and look at any other element's own parameters.
struct ExchangeTargetOps {
  // Parameters an operation of that mode visits: > 0 all, 0 those with a change flag, < 0 those with
  // a default text.
  std::function<int(const model::ObjectWithParameters&, int mode)> countParameters;
  // Appends the parameters named in the text (entries "name" or "name:index"), returns how many.
  std::function<int(model::ObjectWithParameters&, std::vector<model::Parameter*>&, const std::string&)>
      findParametersByText;
  // Appends the parameters that own a poll timer, in walk order; returns how many.
  std::function<int(const model::ObjectWithParameters&, std::vector<model::Parameter*>&)> collectPolled;
};
void SetExchangeTargetOps(ExchangeTargetOps ops);  // empty members keep their defaults
const ExchangeTargetOps& GetExchangeTargetOps();

// The default forms: a branch's subtree (DescBranch), else the element's own parameters.
int CountTargetParameters(const model::ObjectWithParameters& target, int mode);
int FindTargetParametersByText(model::ObjectWithParameters& target, std::vector<model::Parameter*>& list,
                               const std::string& text);
int CollectTargetPolledParameters(const model::ObjectWithParameters& target, std::vector<model::Parameter*>& list);

// --- the launchers ---
// Each returns true when the dialog ran, false without a host or main window (nothing is shown).

bool ReadFromDevice(model::ObjectWithParameters* target);
bool WriteAllToDevice(model::ObjectWithParameters* target, Device& device, bool writingAll);
bool WriteChangedToDevice(model::ObjectWithParameters* target);
bool CompareWithDevice(model::ObjectWithParameters* target, Device& device);
// The target is the given tree, or the device's initialisation tree; refused below the full access level.
bool InitializeDevice(model::ObjectWithParameters* tree, Device& device);
bool ReadStructureFromDevice(model::ObjectWithParameters* target, Device& device);
// The group forms: the caller has filled Device::m_GroupParameters and the counters.
bool RunGroupExchange(ExchangeMode mode);
