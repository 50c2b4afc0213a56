// The configuration program: the QApplication, the application object on it, and the main frame of
// the user-interface library.

#include <QApplication>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/gvz880_app.h"
#include "app/gvz880_app_document.h"
#include "app/first_paint_on_one_cpu.h"
#include "app/toolkit_warm_up.h"
#include "model/app_state.h"

#if __has_include("ui/main_frame.h")
#include "app/modification_wizard.h"
#include "model/zone_questions.h"
#include "ui/block_properties_dialog.h"
#include "ui/main_frame.h"
#include "ui/zone_question_dialogs.h"
#define GVZ_HAVE_MAIN_FRAME 1
#endif

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// A job started by cron, a timer or over ssh has no display: Qt would abort for want of its window
// system, and the job would not run at all. A run that ends by itself shows nobody anything, so the
// offscreen platform serves it. The same goes for a display that is named but no longer there (a
// session that ended, a scheduler that kept its DISPLAY): the window system is tried first and the
// offscreen platform takes over when it does not answer. A platform chosen by the caller stays.
void UseOffscreenPlatformWithoutDisplay(int argc, char** argv) {
  if (IsSet("QT_QPA_PLATFORM")) return;
  if (!app::CGVZ880CommandLineInfo::EndsWithoutUser(Arguments(argc, argv))) return;
  // In the order Qt itself would pick them: a Wayland session's own display first.
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool waylandFirst = IsSet("WAYLAND_DISPLAY") && session && std::string(session) == "wayland";
  std::string platforms;
  if (waylandFirst) platforms += "wayland;";
  if (IsSet("DISPLAY")) platforms += "xcb;";
  if (IsSet("WAYLAND_DISPLAY") && !waylandFirst) platforms += "wayland;";
  platforms += "offscreen";
  ::setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
}

// A scheduler may start the program with standard input, output or error closed. The first files
// the program opened would take those numbers: the event that stops the job threads, the port, the
// file being saved. Whatever went to stderr (a job's report, a library's warning) would then land in
// them. The numbers lead to /dev/null instead.
void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// A run with a window started where no window can be shown (ssh, a console, a session that ended):
// Qt would abort with a core dump and advise reinstalling the program, which does not help. The run
// ends with a failure code instead, naming the two ways that work.
constexpr int kExitCodeNoDisplay = 1;

[[noreturn]] void EndForWantOfADisplay(const char* why) {
  std::fprintf(stderr,
               "gvz880: %s, so the program's window cannot be shown; start it in a graphical session, or "
               "run a job that ends by itself (with -close, -test or -newnetparam), such as "
               "\"gvz880 -read/port:1/close file.880\"\n",
               why);
  std::fflush(stderr);
  ::_exit(kExitCodeNoDisplay);
}

bool g_StartingWindowSystem = false;
QtMessageHandler g_QtHandler = nullptr;

void OnQtMessageWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_StartingWindowSystem && type == QtFatalMsg) EndForWantOfADisplay("no display answered");
  if (g_QtHandler) g_QtHandler(type, context, message);
}

// Before the window system is started: without any display named, the run that needs a window ends
// at once; a display that is named but does not answer is found out by Qt itself.
void EndWithoutDisplayWhenAWindowIsNeeded(int argc, char** argv) {
  if (IsSet("QT_QPA_PLATFORM") || app::CGVZ880CommandLineInfo::EndsWithoutUser(Arguments(argc, argv))) return;
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) EndForWantOfADisplay("no display is named (DISPLAY is not set)");
}

extern "C" void IgnoreSignal(int) {}

// A job's output into a pipe whose reader has gone (a logger that ended, "| head") would end the
// job by SIGPIPE in the middle of its work, its exit code lost. A save that goes past the file-size
// limit (ulimit -f) would end the program by SIGXFSZ in the same way, the half-written temporary
// left beside the file and the user's unsaved work gone. The write fails instead (EPIPE, EFBIG), the
// failure is reported as any other and the program goes on. A handler rather than ignoring them:
// programs the program starts get the default again.
void SurviveFailedWrites() {
  struct sigaction action {};
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &action, nullptr);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  SurviveFailedWrites();
  UseOffscreenPlatformWithoutDisplay(argc, argv);
  EndWithoutDisplayWhenAWindowIsNeeded(argc, argv);
  g_QtHandler = qInstallMessageHandler(OnQtMessageWhileStarting);
  g_StartingWindowSystem = true;
  QApplication qt(argc, argv);
  g_StartingWindowSystem = false;
  qInstallMessageHandler(g_QtHandler);
  // Qt splits each large fill of a window into pieces for its global thread pool and waits for them:
  // with a thread for each core, the first paint pays for starting them and for a wake-up of each
  // piece, far more than the fills cost. The program gives the pool no work of its own; with one
  // thread a fill is one hand-over.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  app::FirstPaintOnOneCpu firstPaint;
  qt.installEventFilter(&firstPaint);
  const app::ToolkitWarmUp warmUp;
  // Nothing relies on it (numbers go through platform/text.h), but a library might.
  std::setlocale(LC_NUMERIC, "C");

#ifdef GVZ_HAVE_MAIN_FRAME
  app::RegisterFrameFactory(ui::MainFrameFactory());
  model::SetZoneQuestions(std::make_shared<ui::QtZoneQuestions>());
  app::RegisterProgramNetSettingsEditor(ui::RunProgramNetSettingsDialog);
#endif

  app::CGVZ880App::Options options;
  app::CGVZ880App application(model::theAppState(), std::move(options));
  application.InstallQtPrompt();
  application.InstallQtTranslation();
  // The document needs the application (its main window); the template asks for it only later.
  app::CSingleDocTemplate::DocumentFactory documents = app::GVZ880DocumentFactory(application);
  application.SetDocumentFactory(std::move(documents));

  // Without the options Qt took for itself.
  return application.Run(Arguments(argc, argv));
}
