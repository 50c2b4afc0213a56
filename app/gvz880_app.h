#pragma once
// The program's application object: the start-up (the document and its structure, with the wizard or
// the login, before the main window), the command-line job with its watcher and supervisor threads,
// the shutdown and the exit code.
//
// It runs on the process's QApplication rather than deriving from it, so that the tests drive the
// whole start-up inside the one QApplication of their program; main() makes the QApplication first.
//
// Threads. Everything but the two job threads runs on the GUI thread. The job threads only wait on
// events (the stop event that shutdown sets, the job-done event, the outside exit event and the
// SIGTERM/SIGINT event) and post their work to the GUI thread through the bridge; shutdown sets the
// stop event and joins them. Neither is ever terminated.
//
// Unattended runs. A command-line job (calibration aside, which is the user's own dialog), a test run
// and a "newnetparam" run have nobody at the screen: from the parsed command line until the job ends
// the prompt service writes every box to stderr and answers its default (platform::SetUnattended),
// and no wizard, login or save question is shown. SIGTERM and SIGINT are exit requests in every run,
// from the start on.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/document_framework.h"
#include "app/command_ids.h"
#include "app/frame_interface.h"
#include "platform/bridge.h"
#include "platform/sync.h"

class QObject;
class QSocketNotifier;
class QTranslator;

namespace model {
struct AppState;
}

namespace app {

class QtBridgeWakeup;

inline constexpr char kConverterValueName[] = "RS485type";

// A window's place and size in pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// Without a screen, a window side is bounded by this.
inline constexpr int kLargestWindowSide = 16384;
// The placement that the command line asks ("x", "y", "w", "h"), bounded to the screens' area: each
// side at most the area's (a negative one 0), the window moved so that it lies within the area.
WindowRect BoundToScreen(WindowRect asked, WindowRect screen);
// The area all screens together show (the primary screen's virtual geometry).
WindowRect ScreenArea();

// A command of the main window's menus, toolbar or job being carried out: its handler is on the
// stack (a dialog or box it shows runs inside it) and uses the window and the document again once
// that returns, so the window is not destroyed meanwhile. Only on the user-interface thread.
class CommandInProgress {
public:
  CommandInProgress();
  ~CommandInProgress();
  CommandInProgress(const CommandInProgress&) = delete;
  CommandInProgress& operator=(const CommandInProgress&) = delete;
  static bool Any();
};

class CGVZ880App {
public:
  struct Options {
    // The program's folder that becomes the current directory; empty: the folder of the program file.
    std::string programDir;
    // The caller's current directory, against which relative paths of the command line resolve;
    // empty: the current directory when the object is made.
    std::string callerDir;
    CSingleDocTemplate::DocumentFactory documentFactory;
    // Empty: the registered one (RegisterFrameFactory).
    FrameFactory frameFactory;
    FileDialogs* fileDialogs = nullptr;  // null: Qt's
    platform::Settings* settings = nullptr;  // null: the user's
  };

  // Makes the program's folder the current directory (m_strExeDir, empty when that fails).
  CGVZ880App(model::AppState& state, Options options);
  ~CGVZ880App();
  CGVZ880App(const CGVZ880App&) = delete;
  CGVZ880App& operator=(const CGVZ880App&) = delete;

  // The one application object of the run; null when none exists.
  static CGVZ880App* Instance();

  // The document factory when it needs the application itself (set before InitInstance).
  void SetDocumentFactory(CSingleDocTemplate::DocumentFactory factory) { m_Options.documentFactory = std::move(factory); }

  // Installs the Qt prompt and the bridge's wake-up in the event loop (the real program; the tests
  // script their prompts).
  void InstallQtPrompt();
  // Loads Qt's own Russian translation, so that the standard buttons of the boxes and dialogs read
  // as the rest of the interface; false (with a line on stderr) when it is not installed.
  bool InstallQtTranslation();

  // The start-up with the arguments after the program name. True: the main window exists and the
  // event loop is to run. False: the program ends with ExitInstance().
  bool InitInstance(const std::vector<std::string>& args);
  // The exit code of the run (the recorded failure bits); the recent files are saved whatever it is.
  int ExitInstance();
  // InitInstance, the event loop, ExitInstance. A run that a library ends with exit() (the window
  // system's connection broken: the display went away) ends as on an exit request, with its code.
  int Run(const std::vector<std::string>& args);

  // After the first window exists: placement, converter choice and, in a command-line job, the first
  // job command and the two job threads.
  void StartCommandLineJob(IMainFrame& frame);

  // Who asks the main window to close.
  enum class CloseReason {
    kUser,         // the close button, Файл > Выход: the save question is asked
    kJobDone,      // a job with "close" ended; its file was saved by the job itself
    kExitRequest,  // the exit event, SIGTERM, SIGINT: open dialogs are closed, nothing is asked
  };
  // The close request of the main window: waits while a modal dialog is open (closing it on an exit
  // request), asks the save question when the user asked to close, then shuts down. The shutdown
  // runs from the event loop, after the handler that asked for it has returned (a menu's click
  // handler must not see its window go). Ignored once the shutdown began.
  void CloseMainWindow(CloseReason reason = CloseReason::kUser);
  // Destroys the main window: stops the job threads, then the frame, then the document, and ends
  // the event loop.
  void Shutdown();
  // Whether a shutdown is queued or running.
  bool Closing() const { return m_bShutdownQueued || m_bShuttingDown; }

  // While the document is made, before the job threads run, the start-up identity check may wait for
  // a device that does not answer: an exit request (SIGTERM, SIGINT, the exit event) then aborts the
  // waits of `abort`, the port's abort event. Called by the document once its port is open.
  void GuardStartupLink(platform::Event& abort);
  // An exit request arrived (the signals or the exit event), whether or not it was handled yet.
  bool ExitRequested() const;

  // The application's commands (new, open, recent files, about).
  bool OnCommand(int commandId);
  void OnAppAbout();

  model::AppState& State() { return m_State; }
  platform::UiBridge& Bridge() { return m_Bridge; }
  CSingleDocTemplate* DocTemplate() { return m_pDocTemplate.get(); }
  IMainFrame* MainWindow() { return m_pDocTemplate ? m_pDocTemplate->GetFrame() : nullptr; }
  CDocument* Document() { return m_pDocTemplate ? m_pDocTemplate->GetDocument() : nullptr; }
  const std::string& ExeDir() const;
  // Whether the job threads run (between StartCommandLineJob and Shutdown).
  bool JobThreadsRunning() const { return m_pSupervisor != nullptr; }
  // The level of the run before a command-line job could raise it.
  int LevelBeforeJob() const { return m_nLevelBeforeJob; }
  // The file the start-up is opening; empty for a new document and once the start-up has opened it.
  const std::string& StartupFile() const { return m_strStartupFile; }
  bool ShuttingDown() const { return m_bShuttingDown; }
  bool RunIsUnderWay() const { return m_bInRun.load(); }
  // The code of a run that a library ends with exit() while it runs (with a line on stderr).
  int ExitCodeOfAnEndFromOutside();

private:
  bool ParseCommandLine(const std::vector<std::string>& args);
  void DeriveSettings(bool& newDocument);
  void PlaceWindow(IMainFrame& frame);
  void ChooseConverter(IMainFrame& frame);
  platform::Settings& SettingsStore();
  // A settings file that cannot be read leaves the run on the defaults; one that cannot be written
  // loses the changes: the user is told (a box, or stderr in a job) instead of finding out later.
  void TellUnreadableSettings();
  void TellUnsavedSettings();
  void StartJob(IMainFrame& frame);
  void StartJobThreads();
  void StopJobThreads();
  void InstallSignalHandlers();
  void RestoreSignalHandlers();
  // A job that cannot do its work says so on stderr and records its exit code: a write job without a
  // file (200), a job that needs the device in a run without one (201).
  bool RefuseJobThatCannotRun();
  // A "newnetparam" run without an existing file, a read job without a file to save into (204).
  bool RefuseRunWithoutItsFile();
  // An interactive run watches the exit event and the signals on the GUI thread.
  void WatchExitRequests();
  void OnExitRequest();
  void QueueShutdown();
  // The shutdown as the event loop runs it: not while a box or dialog is up, since the handler that
  // showed it goes on with the window and the document once it is answered.
  void ShutdownFromLoop();
  void CloseModalDialogs();
  void StartStartupGuard();
  void StopStartupGuard();
  void JobWatcherThread();
  void JobSupervisorThread();
  // On the GUI thread, after the watcher woke.
  void OnJobWatcherWoke(bool byJobDone);
  void ClearJobSettings();
  FrameContext MakeFrameContext();

  model::AppState& m_State;
  Options m_Options;
  platform::UiBridge m_Bridge;
  std::unique_ptr<QtBridgeWakeup> m_pWakeup;
  std::unique_ptr<QObject> m_pTimerContext;  // owner of the deferred close's timer
  std::vector<std::unique_ptr<QSocketNotifier>> m_ExitWatch;  // interactive runs
  std::unique_ptr<QTranslator> m_pQtTranslator;
  std::unique_ptr<QTranslator> m_pQtTranslationGaps;  // what qtbase_ru.qm leaves in English

  std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
  std::unique_ptr<platform::ExitEvent> m_pExitEvent;
  platform::Event m_StopEvent{platform::Event::Reset::Manual};
  std::unique_ptr<platform::Event> m_pJobDoneEvent;
  platform::Event m_SignalExitEvent{platform::Event::Reset::Manual};  // SIGTERM, SIGINT
  platform::Event m_WatcherQuitEvent{platform::Event::Reset::Manual};
  // The two threads start only once both thread objects exist: the GUI thread lets the watcher go,
  // the watcher lets the supervisor go.
  std::atomic<bool> m_bWatcherGo{false};
  std::atomic<bool> m_bSupervisorGo{false};
  std::unique_ptr<std::thread> m_pSupervisor;
  std::unique_ptr<std::thread> m_pWatcher;
  // The start-up guard: a thread that sets the port's abort event (through its own duplicate of the
  // descriptor, so that it never touches the document) when an exit request comes during start-up.
  std::unique_ptr<std::thread> m_pStartupGuard;
  platform::Event m_StartupGuardQuit{platform::Event::Reset::Manual};
  std::atomic<int> m_nStartupAbortFd{-1};
  std::atomic<bool> m_bExitRequested{false};
  bool m_bSignalsInstalled = false;

  int m_nForcedExitCode = -1;  // a refused command line
  // From the start of Run() until its exit code is known: an exit() meanwhile is not the program's.
  std::atomic<bool> m_bInRun{false};
  int m_nLoopResult = 0;
  int m_nLevelBeforeJob = 0;
  std::string m_strStartupFile;
  bool m_bShuttingDown = false;
  bool m_bShutdownQueued = false;
  bool m_bClosePending = false;
  CloseReason m_nPendingClose = CloseReason::kUser;  // the strongest reason asked while a dialog was open
  bool m_bOpenFileGiven = false;  // the command line names a file to open
};

}  // namespace app
