#include "app/gvz880_app.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/about_dialog.h"
#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/gvz880_app_texts.h"
#include "app/line_work_beside_windows.h"
#include "app/notice_window.h"
#include "app/qt_prompt.h"
#include "app/qt_translation_gaps.h"
#include "link/device.h"
#include "model/app_state.h"
#include "platform/bridge.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/text.h"

namespace app {
namespace {

CGVZ880App* g_Instance = nullptr;

// While a command-line job runs, SIGTERM and SIGINT set the exit request event: the handler only
// writes into its eventfd, which is safe in a signal handler.
std::atomic<int> g_SignalFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction g_OldTerm {};
struct sigaction g_OldInt {};

extern "C" void OnExitSignal(int) {
  const int savedErrno = errno;
  const int fd = g_SignalFd.load();
  if (fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
  }
  errno = savedErrno;
}

// Qt's window-system connection calls exit(1) when the display goes away (the X server ended, the
// session was closed), on the GUI thread in the middle of whatever runs. The exchange threads still
// talk to the device and would meet the statics being destroyed under them, and the caller would read
// a code the program never gives. The run ends here instead, at once and with the code of an exit
// request: the device's work is cut as SIGTERM cuts it, and files are only ever put in place whole.
extern "C" void EndRunEndedFromOutside() {
  CGVZ880App* app = g_Instance;
  if (!app || !app->RunIsUnderWay()) return;
  const int code = app->ExitCodeOfAnEndFromOutside();
  std::fflush(nullptr);
  ::_exit(code);
}

std::string WithTrailingSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string CurrentDir() {
  std::error_code ec;
  const auto dir = std::filesystem::current_path(ec);
  return ec ? std::string() : dir.string();
}

// The job command the job flags ask for first; 0 for none.
int FirstJobCommand(std::uint32_t job) {
  if (job & model::kJobWrite) return cmd::kWriteAll;
  if (job & model::kJobCalibrate) return cmd::kCalibrate;
  if (job & model::kJobRead) return cmd::kReadAll;
  return 0;
}

// How often a close waits for an open dialog; an exit request ends the program within a second.
constexpr int kClosePollMs = 50;
constexpr char kStderrPrefix[] = "gvz880: ";

// Nobody is at the screen: a command-line job (calibration aside: its dialog is the user's), a test
// run, a "newnetparam" run.
bool IsUnattendedRun(const model::AppState& state) {
  const std::uint32_t job = state.m_dwJobFlags.load();
  const std::uint32_t mode = state.m_dwModeFlags.load();
  if ((job & model::kJobCommandLine) && !(job & model::kJobCalibrate)) return true;
  return (mode & (model::kModeTest | model::kModeNewNetParam)) != 0;
}

// The job of the command line that cannot be done without the device; empty for none.
const char* DeviceJobName(const model::AppState& state) {
  const std::uint32_t job = state.m_dwJobFlags.load();
  if (job & model::kJobWrite) return "write";
  if (job & model::kJobRead) return "read";
  if (job & model::kJobCalibrate) return "calibrate";
  if (job & model::kJobAply) return "aply";
  if (state.m_dwModeFlags.load() & model::kModeTest) return "test";
  return "";
}

}  // namespace

CGVZ880App::CGVZ880App(model::AppState& state, Options options)
    : m_State(state), m_Options(std::move(options)), m_pTimerContext(std::make_unique<QObject>()) {
  if (m_Options.callerDir.empty()) m_Options.callerDir = CurrentDir();
  const std::string programDir =
      WithTrailingSlash(m_Options.programDir.empty() ? platform::system::ProgramDir() : m_Options.programDir);
  m_State.m_strExeDir.clear();
  if (!programDir.empty() && ::chdir(programDir.c_str()) == 0) m_State.m_strExeDir = programDir;
  g_Instance = this;
}

CGVZ880App::~CGVZ880App() {
  StopStartupGuard();
  Shutdown();
  RestoreSignalHandlers();
  m_ExitWatch.clear();
  platform::SetUnattended(false);
  m_pDocTemplate.reset();
  if (m_pQtTranslator) QCoreApplication::removeTranslator(m_pQtTranslator.get());
  if (m_pQtTranslationGaps) QCoreApplication::removeTranslator(m_pQtTranslationGaps.get());
  m_Bridge.Shutdown();
  m_pWakeup.reset();
  if (m_State.m_hExitEvent == m_pExitEvent.get()) m_State.m_hExitEvent = nullptr;
  if (m_State.m_hJobDoneEvent == m_pJobDoneEvent.get()) m_State.m_hJobDoneEvent = nullptr;
  if (m_State.m_hStopEvent == &m_StopEvent) m_State.m_hStopEvent = nullptr;
  if (g_Instance == this) g_Instance = nullptr;
}

CGVZ880App* CGVZ880App::Instance() { return g_Instance; }

const std::string& CGVZ880App::ExeDir() const { return m_State.m_strExeDir; }

void CGVZ880App::InstallQtPrompt() {
  if (!m_pWakeup) m_pWakeup = std::make_unique<QtBridgeWakeup>(m_Bridge);
  platform::SetPrompt(std::make_shared<QtPrompt>(m_Bridge));
}

bool CGVZ880App::InstallQtTranslation() {
  if (m_pQtTranslator) return true;
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
      !QCoreApplication::installTranslator(translator.get())) {
    std::cerr << kStderrPrefix << "Qt's Russian translation (qtbase_ru.qm) is not in " << folder.toStdString()
              << "; standard buttons stay in English\n";
    return false;
  }
  m_pQtTranslator = std::move(translator);
  m_pQtTranslationGaps = MakeQtTranslationGaps();
  QCoreApplication::installTranslator(m_pQtTranslationGaps.get());
  return true;
}

FrameContext CGVZ880App::MakeFrameContext() {
  FrameContext context;
  context.requestClose = [this] { CloseMainWindow(CloseReason::kUser); };
  context.appCommand = [this](int id) { return OnCommand(id); };
  context.openDroppedFile = [this](const std::string& path) {
    if (m_pDocTemplate && !m_bShuttingDown) m_pDocTemplate->OpenDocumentFile(path);
  };
  return context;
}

bool CGVZ880App::InitInstance(const std::vector<std::string>& args) {
  FrameFactory frames = m_Options.frameFactory ? m_Options.frameFactory : RegisteredFrameFactory();
  m_pDocTemplate = std::make_unique<CSingleDocTemplate>(m_Options.documentFactory, std::move(frames),
                                                        MakeFrameContext(), m_Options.fileDialogs,
                                                        m_Options.settings);
  m_pDocTemplate->LoadRecentFiles();
  m_State.m_hStopEvent = &m_StopEvent;
  if (!ParseCommandLine(args)) return false;
  InstallSignalHandlers();

  bool newDocument = true;
  DeriveSettings(newDocument);
  if (IsUnattendedRun(m_State)) platform::SetUnattended(true, kStderrPrefix);
  if (RefuseJobThatCannotRun()) return false;
  TellUnreadableSettings();
  m_nLevelBeforeJob = m_State.m_nAccessLevel.load();

  const std::string path = newDocument ? std::string() : m_State.m_strFileArg;
  // Dialogs of the start-up (the wizard, the login, the password of a file) end on an exit request.
  WatchExitRequests();
  StartStartupGuard();
  m_strStartupFile = path;
  const bool opened = m_pDocTemplate->OpenDocumentFile(path) != nullptr;
  m_strStartupFile.clear();
  IMainFrame* frame = MainWindow();
  // With a window, the guard stays until the start-up check that runs beside it has ended.
  if (!frame || !opened) StopStartupGuard();
  if (!opened && !m_pDocTemplate->FrameCreationFailed()) return false;
  if (!frame) {
    const std::string text = app_texts::kWindowCreationFailed;
    if (m_State.m_dwJobFlags.load() & model::kJobCommandLine)
      std::cerr << "gvz880: " << text << '\n';
    else
      platform::ShowPrompt({std::string(), text, platform::PromptIcon::Error, platform::PromptButtons::Ok});
    return false;
  }
  StartCommandLineJob(*frame);
  frame->DragAcceptFiles(true);
  // In a job the supervisor watches from now on.
  if (JobThreadsRunning()) m_ExitWatch.clear();
  if (m_bExitRequested) CloseMainWindow(CloseReason::kExitRequest);
  return true;
}

bool CGVZ880App::RefuseJobThatCannotRun() {
  if ((m_State.m_dwJobFlags.load() & model::kJobWrite) && m_State.m_strFileArg.empty()) {
    // A new document holds no value to write: the job would end as if it had written the device.
    std::cerr << kStderrPrefix << "the write job names no file to write; nothing was written\n";
    m_State.m_dwExitBits = model::kExitFileMissing;
    return true;
  }
  if (m_State.m_dwJobFlags.load() & model::kJobWrite) {
    // The missing file is the job's first failure, whether or not a port was given: its caller
    // reads 200, not the 201 of a port that was never needed.
    std::error_code error;
    if (!std::filesystem::exists(m_State.m_strFileArg, error)) {
      std::cerr << kStderrPrefix << "the file to write \"" << m_State.m_strFileArg
                << "\" does not exist; nothing was written\n";
      m_State.m_dwExitBits = model::kExitFileMissing;
      return true;
    }
  }
  if (RefuseRunWithoutItsFile()) return true;
  if (!(m_State.m_dwModeFlags.load() & model::kModeNoDevice)) return false;
  const std::string job = DeviceJobName(m_State);
  if (job.empty()) return false;
  // Without a port the link answers every request with success: the job would claim work it never
  // did, and a read job would replace its file with an empty configuration.
  std::cerr << kStderrPrefix << "the " << job
            << " job needs the device, but no port was given (\"/port:N\" with N from 1); nothing was done\n";
  m_State.m_dwExitBits = model::kExitPortFailed;
  return true;
}

bool CGVZ880App::RefuseRunWithoutItsFile() {
  const std::string& file = m_State.m_strFileArg;
  const bool newNetParam = (m_State.m_dwModeFlags.load() & model::kModeNewNetParam) != 0;
  if (newNetParam) {
    // Without a file to rewrite the run would go on as an interactive one nobody sees, and never end.
    std::error_code error;
    if (file.empty()) {
      RecordSaveFailure(m_State, file, "the newnetparam run names no file to rewrite");
      return true;
    }
    if (!std::filesystem::exists(file, error)) {
      std::cerr << kStderrPrefix << "the file to rewrite \"" << file << "\" does not exist; nothing was written\n";
      m_State.m_dwExitBits = kExitSaveFailed;
      return true;
    }
    return false;
  }
  if ((m_State.m_dwJobFlags.load() & model::kJobRead) && file.empty()) {
    // The whole device would be read only for the save to fail at the end.
    RecordSaveFailure(m_State, file, "the read job names no file to save into; nothing was read");
    return true;
  }
  return false;
}

bool CGVZ880App::ParseCommandLine(const std::vector<std::string>& args) {
  m_State.ClearJobBlock();
  CGVZ880CommandLineInfo info(m_State, m_Options.callerDir);
  std::vector<const char*> argv;
  argv.push_back("gvz880");
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const int refused = ParseProgramCommandLine(info, m_State, static_cast<int>(args.size() + 1), argv.data());
  m_pExitEvent = info.TakeExitEvent();
  if (refused != 0) {
    m_nForcedExitCode = refused;
    return false;
  }
  m_bOpenFileGiven = info.m_nShellCommand == CGVZ880CommandLineInfo::ShellCommand::FileOpen;
  return true;
}

void CGVZ880App::DeriveSettings(bool& newDocument) {
  const std::uint32_t job = m_State.m_dwJobFlags.load();
  // A "newnetparam" run only rewrites its file; it uses no port even when no other switch made it a job.
  const bool fileOnly = (m_State.m_dwModeFlags.load() & model::kModeNewNetParam) != 0;
  if (((job & model::kJobCommandLine) || fileOnly) && m_State.m_nComPort == 0)
    m_State.m_dwModeFlags |= model::kModeNoDevice;
  const std::uint32_t mode = m_State.m_dwModeFlags.load();
  if (mode & (model::kModeAutoReadOn | model::kModeAutoReadOff)) m_State.m_bAutoRead = (mode & model::kModeAutoReadOn) != 0;
  if (mode & (model::kModeImmediateWriteOn | model::kModeImmediateWriteOff))
    m_State.m_bImmediateWrite = (mode & model::kModeImmediateWriteOn) != 0;
  if (job & model::kJobRead) {
    newDocument = true;
    m_State.m_bRunWizard = false;
  } else {
    newDocument = !m_bOpenFileGiven;
    // Nobody could answer the wizard in an unattended run: the document starts at the level it has.
    m_State.m_bRunWizard = newDocument && !IsUnattendedRun(m_State);
  }
}

int CGVZ880App::ExitInstance() {
  if (m_nForcedExitCode >= 0) return m_nForcedExitCode;
  // Whatever the cancelled work recorded afterwards, an exit request ends with its own code.
  if (ExitRequested()) m_State.m_dwExitBits = model::kExitCancelled;
  // The files the user opened and saved are remembered whatever the run met: a port that did not
  // open or one unanswered request must not cost the next run its recent-file list.
  if (m_pDocTemplate) m_pDocTemplate->SaveRecentFiles();
  // The window is gone: what the run could not keep (its port settings, its recent files) is told
  // where a job's output goes.
  if (const std::string problem = SettingsStore().WriteProblem(); !problem.empty())
    std::cerr << kStderrPrefix << "the settings were not saved: " << problem << '\n';
  return ExitCodeFor(m_State, [this] { return m_nLoopResult; });
}

int CGVZ880App::Run(const std::vector<std::string>& args) {
  [[maybe_unused]] static const int registered = std::atexit(EndRunEndedFromOutside);
  m_bInRun = true;
  if (InitInstance(args)) m_nLoopResult = QApplication::exec();
  Shutdown();
  const int code = ExitInstance();
  m_bInRun = false;
  return code;
}

int CGVZ880App::ExitCodeOfAnEndFromOutside() {
  m_bInRun = false;
  // Once the window was closing, the job's work was done (or not) and recorded: the run's own code.
  const bool cut = !Closing() || ExitRequested();
  if (cut) m_State.m_dwExitBits = model::kExitCancelled;
  if (g_Device) g_Device->m_hCancelEvent.Set();
  const int code = m_nForcedExitCode >= 0 ? m_nForcedExitCode : ExitCodeFor(m_State, [] { return 0; });
  std::fprintf(stderr, "%sthe window system ended the program %s (exit code %d)\n", kStderrPrefix,
               cut ? "before its work was done" : "while it was closing", code);
  return code;
}

// --- the first window and the job -------------------------------------------------------------

WindowRect BoundToScreen(WindowRect asked, WindowRect screen) {
  // A negative size from the command line is no size; a larger one than the screens show would only
  // make the window system allocate it.
  WindowRect r;
  r.width = std::clamp(asked.width, 0, std::max(0, screen.width));
  r.height = std::clamp(asked.height, 0, std::max(0, screen.height));
  const long long right = static_cast<long long>(screen.x) + screen.width - r.width;
  const long long bottom = static_cast<long long>(screen.y) + screen.height - r.height;
  r.x = static_cast<int>(std::clamp<long long>(asked.x, screen.x, std::max<long long>(screen.x, right)));
  r.y = static_cast<int>(std::clamp<long long>(asked.y, screen.y, std::max<long long>(screen.y, bottom)));
  return r;
}

WindowRect ScreenArea() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->virtualGeometry();
    return {area.x(), area.y(), area.width(), area.height()};
  }
  return {0, 0, kLargestWindowSide, kLargestWindowSide};
}

void CGVZ880App::StartCommandLineJob(IMainFrame& frame) {
  PlaceWindow(frame);
  frame.UpdateWindow();
  if (CDocument* document = frame.GetActiveDocument()) document->OnFirstWindowShown();
  StopStartupGuard();
  if (!frame.GetActiveDocument()) return;
  ChooseConverter(frame);
  TellUnsavedSettings();
  if (m_State.m_dwJobFlags.load() & model::kJobCommandLine) StartJob(frame);
}

void CGVZ880App::PlaceWindow(IMainFrame& frame) {
  const std::uint8_t given = m_State.m_nPlacementGiven;
  const bool sized = (given & model::kPlacementW) && (given & model::kPlacementH);
  if (!sized) {
    frame.ShowWindow(FrameShow::Maximized);
  } else if (m_State.m_nWndW == 0 && m_State.m_nWndH == 0) {
    frame.ShowWindow(FrameShow::Minimized);
  } else if ((given & model::kPlacementX) && (given & model::kPlacementY)) {
    const WindowRect placed =
        BoundToScreen({m_State.m_nWndX, m_State.m_nWndY, m_State.m_nWndW, m_State.m_nWndH}, ScreenArea());
    frame.MoveWindow(placed.x, placed.y, placed.width, placed.height);
    frame.ShowWindow(FrameShow::Normal);
    frame.SetFixedPlacement(true);
  } else {
    frame.ShowWindow(FrameShow::Maximized);
  }
}

platform::Settings& CGVZ880App::SettingsStore() {
  return m_Options.settings ? *m_Options.settings : platform::Settings::Instance();
}

void CGVZ880App::TellUnreadableSettings() {
  const std::string problem = SettingsStore().ReadProblem();
  if (problem.empty()) return;
  platform::ShowPrompt({std::string(), platform::text::Format(app_texts::kSettingsUnreadable, problem.c_str()),
                        platform::PromptIcon::Error, platform::PromptButtons::Ok});
}

void CGVZ880App::TellUnsavedSettings() {
  platform::Settings& settings = SettingsStore();
  // An unreadable file was told at the start already; every write to it fails for the same reason.
  if (!settings.ReadProblem().empty()) return;
  const std::string problem = settings.WriteProblem();
  if (problem.empty()) return;
  platform::ShowPrompt({std::string(), platform::text::Format(app_texts::kSettingsNotSaved, problem.c_str()),
                        platform::PromptIcon::Error, platform::PromptButtons::Ok});
}

void CGVZ880App::ChooseConverter(IMainFrame& frame) {
  bool automatic;
  switch (m_State.m_nRs485Mode) {
    case 1:
    case 3: automatic = false; break;
    case 2: automatic = true; break;
    default: {
      automatic = SettingsStore().GetDword(platform::kProgramKey, kConverterValueName).value_or(0) != 0;
    }
  }
  frame.SendCommand(automatic ? cmd::kConverterAuto : cmd::kConverterSemiAuto);
}

void CGVZ880App::StartJob(IMainFrame& frame) {
  m_pJobDoneEvent = std::make_unique<platform::Event>(platform::Event::Reset::Auto, true);
  m_State.m_hJobDoneEvent = m_pJobDoneEvent.get();
  // An exit request during the start-up: the job does not begin; the supervisor closes the window.
  const int command = ExitRequested() ? 0 : FirstJobCommand(m_State.m_dwJobFlags.load());
  if (command) {
    m_pJobDoneEvent->ResetEvent();
    frame.PostCommand(command);
  }
  StartJobThreads();
}

// --- the job threads -----------------------------------------------------------------------------

bool CGVZ880App::ExitRequested() const {
  if (m_bExitRequested.load() || m_SignalExitEvent.IsSet()) return true;
  return m_pExitEvent && m_pExitEvent->ok() && m_pExitEvent->IsSet();
}

void CGVZ880App::StartStartupGuard() {
  if (m_pStartupGuard) return;
  m_StartupGuardQuit.ResetEvent();
  m_pStartupGuard = std::make_unique<std::thread>([this] {
    std::vector<platform::Waitable*> objects{&m_StartupGuardQuit, &m_SignalExitEvent};
    if (m_pExitEvent && m_pExitEvent->ok()) objects.push_back(m_pExitEvent.get());
    if (platform::WaitAny(objects) <= 0) return;
    if (const int fd = m_nStartupAbortFd.load(); fd >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
  });
}

void CGVZ880App::StopStartupGuard() {
  if (!m_pStartupGuard) return;
  m_StartupGuardQuit.Set();
  m_pStartupGuard->join();
  m_pStartupGuard.reset();
  if (const int fd = m_nStartupAbortFd.exchange(-1); fd >= 0) ::close(fd);
}

void CGVZ880App::GuardStartupLink(platform::Event& abort) {
  if (!m_pStartupGuard || m_nStartupAbortFd.load() >= 0) return;
  const int fd = ::fcntl(abort.ShareFd(), F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) m_nStartupAbortFd = fd;
  // A request that came before the descriptor was there.
  if (ExitRequested()) abort.Set();
}

void CGVZ880App::InstallSignalHandlers() {
  if (m_bSignalsInstalled) return;
  g_SignalFd = m_SignalExitEvent.ShareFd();
  struct sigaction action {};
  action.sa_handler = OnExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &g_OldTerm);
  ::sigaction(SIGINT, &action, &g_OldInt);
  m_bSignalsInstalled = true;
}

void CGVZ880App::RestoreSignalHandlers() {
  if (!m_bSignalsInstalled) return;
  ::sigaction(SIGTERM, &g_OldTerm, nullptr);
  ::sigaction(SIGINT, &g_OldInt, nullptr);
  g_SignalFd = -1;
  m_bSignalsInstalled = false;
}

void CGVZ880App::StartJobThreads() {
  if (m_pSupervisor) return;
  // Both exist before either acts: the watcher waits for its go, then lets the supervisor go.
  m_pSupervisor = std::make_unique<std::thread>([this] { JobSupervisorThread(); });
  m_State.m_pSupervisorThread = m_pSupervisor.get();
  m_pWatcher = std::make_unique<std::thread>([this] { JobWatcherThread(); });
  m_State.m_pWatcherThread = m_pWatcher.get();
  m_bWatcherGo = true;
  m_bWatcherGo.notify_all();
}

void CGVZ880App::JobWatcherThread() {
  m_bWatcherGo.wait(false);
  m_bSupervisorGo = true;
  m_bSupervisorGo.notify_all();
  std::array<platform::Waitable*, 3> objects{&m_StopEvent, m_pJobDoneEvent.get(), &m_WatcherQuitEvent};
  const int woke = platform::WaitAny(objects);
  // Stopped by the shutdown or by the supervisor: the window is going away, nothing left to do.
  if (woke != 1) return;
  m_Bridge.Post([this] { OnJobWatcherWoke(true); });
}

void CGVZ880App::JobSupervisorThread() {
  m_bSupervisorGo.wait(false);
  std::vector<platform::Waitable*> objects{&m_StopEvent};
  int exitIndex = -1;
  if (platform::ExitEvent* exitEvent = m_State.m_hExitEvent; exitEvent && exitEvent->ok()) {
    exitIndex = static_cast<int>(objects.size());
    objects.push_back(exitEvent);
  }
  const int signalIndex = static_cast<int>(objects.size());
  objects.push_back(&m_SignalExitEvent);
  const int woke = platform::WaitAny(objects);

  m_WatcherQuitEvent.Set();
  if (m_pWatcher && m_pWatcher->joinable()) m_pWatcher->join();
  m_State.m_pWatcherThread = nullptr;

  const bool exitRequested = woke >= 0 && (woke == exitIndex || woke == signalIndex);
  if (exitRequested) {
    m_bExitRequested = true;
    m_State.m_dwExitBits = model::kExitCancelled;
    // The exit event is forgotten on the GUI thread, which is the one that reads it.
    m_Bridge.Post([this] {
      m_State.m_hExitEvent = nullptr;
      OnExitRequest();
    });
  }
  if ((woke == 0 || exitRequested) && g_Device) g_Device->m_hCancelEvent.Set();
}

void CGVZ880App::OnJobWatcherWoke(bool byJobDone) {
  // An exit request that came with the job's end has the program close: nothing to rebuild for it.
  if (Closing()) return;
  IMainFrame* frame = MainWindow();
  const std::uint32_t job = m_State.m_dwJobFlags.load();
  const bool close = frame && byJobDone && (job & (model::kJobClose | model::kJobCalibrate));
  if (frame) frame->SetFixedPlacement(false);
  ClearJobSettings();
  if (close) {
    // Still unattended: the job's own file is saved, nothing is asked on the way out.
    m_Bridge.Post([this] { CloseMainWindow(CloseReason::kJobDone); });
    return;
  }
  platform::SetUnattended(false);
  // From now on the program runs as an interactive one, at the level it had before the job.
  if (CDocument* document = Document()) document->EndCommandLineJob(m_nLevelBeforeJob);
}

void CGVZ880App::ClearJobSettings() {
  // The job flags go first: the exchange thread looks at them before it uses the job-done event.
  m_State.m_dwJobFlags = 0;
  m_State.m_nPlacementGiven = 0;
  m_State.m_nComPort = 0;
  m_State.m_nBaud = 0;
  m_State.m_nParity = 0;
  m_State.m_szAddr.clear();
  m_State.m_nDataBits = 0;
  m_State.m_szStopBits.clear();
  m_State.m_nAddrLen = 0;
  m_State.m_nRs485Mode = 0;
  m_State.m_nWndX = m_State.m_nWndY = m_State.m_nWndW = m_State.m_nWndH = 0;
  // Forgotten, not freed: the event lives as long as the application.
  m_State.m_hJobDoneEvent = nullptr;
}

void CGVZ880App::StopJobThreads() {
  m_StopEvent.Set();
  if (m_pSupervisor) {
    if (m_pSupervisor->joinable()) m_pSupervisor->join();
    m_pSupervisor.reset();
    m_State.m_pSupervisorThread = nullptr;
  }
  m_pWatcher.reset();
  m_State.m_pWatcherThread = nullptr;
}

// --- closing ---------------------------------------------------------------------------------------

void CGVZ880App::CloseMainWindow(CloseReason reason) {
  if (Closing() || !MainWindow()) return;
  if (static_cast<int>(reason) > static_cast<int>(m_nPendingClose)) m_nPendingClose = reason;
  if (QApplication::activeModalWidget()) {
    // An open dialog ends first (the exchange dialog finishing a cancelled operation); an exit
    // request closes it.
    if (m_nPendingClose == CloseReason::kExitRequest) CloseModalDialogs();
    if (!m_bClosePending) {
      m_bClosePending = true;
      QTimer::singleShot(kClosePollMs, m_pTimerContext.get(), [this] {
        m_bClosePending = false;
        CloseMainWindow(m_nPendingClose);
      });
    }
    return;
  }
  const CloseReason effective = m_nPendingClose;
  m_nPendingClose = CloseReason::kUser;
  if (effective == CloseReason::kUser) {
    if (CDocument* document = Document(); document && !document->SaveModified()) return;
  }
  QueueShutdown();
}

void CGVZ880App::CloseModalDialogs() {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else if (modal) {
    modal->close();
  }
}

void CGVZ880App::QueueShutdown() {
  if (Closing()) return;
  m_bShutdownQueued = true;
  // The window is destroyed from the event loop, once the handler that asked (a menu's click
  // handler, the window's close event) has returned and no longer touches it.
  QMetaObject::invokeMethod(m_pTimerContext.get(), [this] { ShutdownFromLoop(); }, Qt::QueuedConnection);
}

namespace {
int g_nCommandsInProgress = 0;
}  // namespace

CommandInProgress::CommandInProgress() { ++g_nCommandsInProgress; }
CommandInProgress::~CommandInProgress() { --g_nCommandsInProgress; }
bool CommandInProgress::Any() { return g_nCommandsInProgress > 0; }

void CGVZ880App::ShutdownFromLoop() {
  if (m_bShuttingDown) return;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal || CommandInProgress::Any()) {
    // A box that came up after the close was asked for (the report of a link check that the close
    // waited for), or a dialog that has ended but whose exec() has not yet returned: the command's
    // handler that showed it uses the window and the document again afterwards. An exit request
    // closes the box; the user answers it.
    if (modal && m_bExitRequested) CloseModalDialogs();
    m_bShutdownQueued = true;
    QTimer::singleShot(kClosePollMs, m_pTimerContext.get(), [this] { ShutdownFromLoop(); });
    return;
  }
  Shutdown();
}

void CGVZ880App::OnExitRequest() {
  m_bExitRequested = true;
  for (auto& notifier : m_ExitWatch) notifier->setEnabled(false);
  m_State.m_dwExitBits = model::kExitCancelled;
  if (g_Device) g_Device->m_hCancelEvent.Set();
  // From now on nothing is asked: the program is ending.
  platform::SetUnattended(true, kStderrPrefix);
  if (MainWindow()) {
    CloseMainWindow(CloseReason::kExitRequest);
    return;
  }
  // Still starting: the dialogs of the start-up are closed until the start ends, with or without a
  // window (which the end of InitInstance then closes).
  auto* pump = new QTimer(m_pTimerContext.get());
  QObject::connect(pump, &QTimer::timeout, pump, [this, pump] {
    if (MainWindow() || Closing()) {
      pump->deleteLater();
      return;
    }
    CloseModalDialogs();
  });
  pump->start(kClosePollMs);
  CloseModalDialogs();
}

void CGVZ880App::WatchExitRequests() {
  if (!m_ExitWatch.empty()) return;
  std::vector<int> fds{m_SignalExitEvent.fd()};
  if (m_pExitEvent && m_pExitEvent->ok() && m_State.m_hExitEvent == m_pExitEvent.get()) fds.push_back(m_pExitEvent->fd());
  for (const int fd : fds) {
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, m_pTimerContext.get(), [this] { OnExitRequest(); });
    m_ExitWatch.push_back(std::move(notifier));
  }
}

void CGVZ880App::Shutdown() {
  if (m_bShuttingDown) return;
  if (InsidePaintPass()) {
    // Reached from the events a view lets through to paint its wait window in the middle of its
    // work (a rebuild after a job, a new document): that view and its window are still on the
    // stack and would be destroyed under it. They go once the pass is over.
    m_bShutdownQueued = true;
    QMetaObject::invokeMethod(m_pTimerContext.get(), [this] { ShutdownFromLoop(); }, Qt::QueuedConnection);
    return;
  }
  if (LineWorkBesideWindowsRunning()) {
    // A link check or a dialog's request still uses the line and what the document owns: the window
    // goes once it has ended (after an exit request a link check asks nothing more once its request
    // under way has ended, since the cancel event is set).
    m_bShutdownQueued = true;
    QTimer::singleShot(kClosePollMs, m_pTimerContext.get(), [this] { ShutdownFromLoop(); });
    return;
  }
  m_bShuttingDown = true;
  for (auto& notifier : m_ExitWatch) notifier->setEnabled(false);
  StopJobThreads();
  if (m_State.m_hStopEvent == &m_StopEvent) m_State.m_hStopEvent = nullptr;
  if (m_pDocTemplate) m_pDocTemplate->CloseAll();
  QCoreApplication::quit();
}

// --- commands --------------------------------------------------------------------------------------

bool CGVZ880App::OnCommand(int commandId) {
  if (commandId == cmd::kAppAbout) {
    OnAppAbout();
    return true;
  }
  return m_pDocTemplate && !m_bShuttingDown && m_pDocTemplate->OnCommand(commandId);
}

void CGVZ880App::OnAppAbout() {
  IMainFrame* frame = MainWindow();
  CAboutDlg dialog(frame ? frame->Window() : nullptr);
  dialog.exec();
}

}  // namespace app
