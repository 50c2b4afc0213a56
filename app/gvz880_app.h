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

namespace model {
struct AppState;
}

namespace app {

class QtBridgeWakeup;

inline constexpr char kConverterValueName[] = "RS485type";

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

  // The start-up with the arguments after the program name. True: the main window exists and the
  // event loop is to run. False: the program ends with ExitInstance().
  bool InitInstance(const std::vector<std::string>& args);
  // The exit code of the run (the recorded failure bits; the recent files are saved on a normal exit).
  int ExitInstance();
  // InitInstance, the event loop, ExitInstance.
  int Run(const std::vector<std::string>& args);

  // After the first window exists: placement, converter choice and, in a command-line job, the first
  // job command and the two job threads.
  void StartCommandLineJob(IMainFrame& frame);

  // The close request of the main window (its close button, a job that is done, the outside exit
  // request): waits while a modal dialog is open, asks the save question, then shuts down. Ignored
  // once the shutdown began.
  void CloseMainWindow();
  // Destroys the main window: stops the job threads, then the frame, then the document, and ends
  // the event loop.
  void Shutdown();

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
  bool ShuttingDown() const { return m_bShuttingDown; }

private:
  bool ParseCommandLine(const std::vector<std::string>& args);
  void DeriveSettings(bool& newDocument);
  void PlaceWindow(IMainFrame& frame);
  void ChooseConverter(IMainFrame& frame);
  void StartJob(IMainFrame& frame);
  void StartJobThreads();
  void StopJobThreads();
  void InstallSignalHandlers();
  void RestoreSignalHandlers();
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
  bool m_bSignalsInstalled = false;

  int m_nForcedExitCode = -1;  // a refused command line
  int m_nLoopResult = 0;
  int m_nLevelBeforeJob = 0;
  bool m_bShuttingDown = false;
  bool m_bClosePending = false;
  bool m_bOpenFileGiven = false;  // the command line names a file to open
};

}  // namespace app
