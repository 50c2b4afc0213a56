// Leaving the program as its user does, with the program's own application object, document and
// main window in this process: Файл > Выход clicked in the menu, the window's close button, SIGTERM
// and the exit event. The window must go only after the handler that asked for it has returned; the
// address sanitizer build of these tests catches a frame that is freed under its own menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <fstream>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/command_ids.h"
#include "app/line_work_beside_windows.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_names.h"
#include "measurement/protocol_record.h"
#include "app/gvz880_app.h"
#include "app/gvz880_app_document.h"
#include "model/app_state.h"
#include "model/registry_settings.h"
#include "app/gvz880_doc.h"
#include "platform/bridge.h"
#include "platform/com_ports.h"
#include "platform/sync.h"
#include "sim/simulator.h"
#include "ui/main_frame.h"

namespace {

// One QApplication for the program, offscreen, with folders of its own for the settings and data.
class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/gvz_exit_tests_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const std::string run = dir_ + "/run";
    ::mkdir(run.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("GVZ880_CONFIG", (dir_ + "/gvz880.conf").c_str(), 1);
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static const std::string& Dir() { return dir_; }

private:
  int argc_ = 1;
  char name_[16] = "gvz_exit_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  static inline std::string dir_;
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class ProgramExitTest : public ::testing::Test {
protected:
  void SetUp() override {
    model::theAppState().Reset();
    // The demo data, and the simulated demo device as COM9.
    model::WriteRegistryString("datadirectory", std::string(GVZ_TEST_DATA_DIR) + "/");
    sim::Simulator::Options options;
    options.tablePath = std::string(GVZ_TEST_DATA_DIR) + "/parameters.tsv";
    options.baud = kBaud;
    device_ = std::make_unique<sim::Simulator>(options);
    ASSERT_TRUE(platform::SetComAlias(kComNumber, device_->SlavePath()));
    device_->Start();
    model::WriteRegistryDword("port_number", kComNumber);
    model::WriteRegistryDword("baud_rate", kBaud);
    model::WriteRegistryDword("address", static_cast<std::uint32_t>(device_->ActiveSettings().address));
    model::WriteRegistryDword(app::kConverterSetting, 1);
    app::RegisterFrameFactory(ui::MainFrameFactory());
  }
  void TearDown() override {
    device_->Stop();
    platform::SetPrompt(nullptr);
    app::RegisterFrameFactory({});
    model::theAppState().Reset();
  }

  // Runs the program as main() does, with `args`; `leave` runs once its window is shown. Returns the
  // exit code, or -1 when the program did not end within the time.
  int RunProgram(const std::vector<std::string>& args, const std::function<void(ui::CMainFrame&)>& leave) {
    app::CGVZ880App::Options options;
    options.programDir = QtEnvironment::Dir();
    options.callerDir = QtEnvironment::Dir();
    app::CGVZ880App application(model::theAppState(), std::move(options));
    application.InstallQtPrompt();
    // A box of the run is answered, not shown, unless the test answers the real one.
    prompt_ = std::make_shared<platform::ScriptedPrompt>();
    if (!realBoxes_) platform::SetPrompt(prompt_);
    application.SetDocumentFactory(app::GVZ880DocumentFactory(application));
    bool left = false;
    QTimer::singleShot(0, [&] {
      auto* frame = dynamic_cast<ui::CMainFrame*>(application.MainWindow());
      ASSERT_NE(frame, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
      leave(*frame);
      left = true;
    });
    // A watchdog: a program that does not end fails the test instead of hanging it.
    QTimer watchdog;
    bool timedOut = false;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      timedOut = true;
      QCoreApplication::exit(-1);
    });
    watchdog.start(20000);
    const int code = application.Run(args);
    EXPECT_TRUE(left);
    EXPECT_EQ(application.MainWindow(), nullptr);
    return timedOut ? -1 : code;
  }

  // Runs the program on File() and gives it `command` as its menu item does (the dialog runs inside
  // the handler); an exit request comes once `up` finds the modal window it waits for. Returns the
  // exit code; `seen` tells whether that window came.
  int ExitDuringCommand(int command, const std::function<bool(QWidget*)>& up, bool& seen,
                        const std::function<void()>& before = {}) {
    seen = false;
    return RunProgram({File()}, [&](ui::CMainFrame& frame) {
      QAction* action = frame.Action(command);
      ASSERT_NE(action, nullptr);
      frame.UpdateCommandStates();
      ASSERT_TRUE(action->isEnabled());
      if (before) before();
      auto* poll = new QTimer(qApp);
      QObject::connect(poll, &QTimer::timeout, poll, [&seen, &up, poll] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !up(modal)) return;
        poll->deleteLater();
        seen = true;
        ::raise(SIGTERM);
      });
      poll->start(50);
      action->trigger();
    });
  }

  std::string File() const { return QtEnvironment::Dir() + "/not-saved-yet.880"; }

  // Clicks `button` of the message box that comes up next, once it is shown.
  void AnswerTheNextBox(QMessageBox::StandardButton button) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || !box->button(button)) return;
      poll->deleteLater();
      answered_ = true;
      QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
    poll->start(10);
  }

  static constexpr int kComNumber = 9;
  static constexpr int kBaud = 115200;
  std::unique_ptr<sim::Simulator> device_;
  std::shared_ptr<platform::ScriptedPrompt> prompt_;
  bool realBoxes_ = false;
  bool answered_ = false;
};

TEST_F(ProgramExitTest, FileExitInTheMenuLeavesTheProgram) {
  realBoxes_ = true;
  for (const bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard ? "chosen with the keys" : "clicked");
    model::theAppState().Reset();
    answered_ = false;
    bool frameOutlivedTheMenusHandler = false;
    const int code = RunProgram({File()}, [&](ui::CMainFrame& frame) {
      // Changed, as automatic reading leaves it: the exit asks its save question in the menu's handler.
      frame.GetActiveDocument()->SetModifiedFlag(true);
      AnswerTheNextBox(QMessageBox::No);
      QMenuBar* bar = frame.menuBar();
      QAction* exit = frame.Action(app::cmd::kAppExit);
      ASSERT_NE(exit, nullptr);
      QAction* file = nullptr;
      for (QAction* top : bar->actions()) {
        if (top->menu() && top->menu()->actions().contains(exit)) file = top;
      }
      ASSERT_NE(file, nullptr);
      // As the user does it: the menu opens from the menu bar, then the item is chosen in it.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
      QMenu* menu = file->menu();
      ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
      QPointer<ui::CMainFrame> alive(&frame);
      if (keyboard) {
        QTest::keyClick(menu, Qt::Key_Up);  // from the top round to the last item, "Выход"
        ASSERT_EQ(menu->activeAction(), exit);
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
      }
      // The menu's handler has returned, and the window is still there: it goes from the event loop.
      frameOutlivedTheMenusHandler = !alive.isNull();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(answered_);
    EXPECT_TRUE(frameOutlivedTheMenusHandler);
  }
}

TEST_F(ProgramExitTest, TheCloseButtonSigtermAndTheExitEventLeaveTheProgram) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(ui::CMainFrame&)> leave;
    int exitCode;
  };
  const Case cases[] = {
      {"the close button", {File()}, [](ui::CMainFrame& frame) { frame.close(); }, 0},
      {"SIGTERM", {File()}, [](ui::CMainFrame&) { ::raise(SIGTERM); }, 205},
      {"SIGINT", {File()}, [](ui::CMainFrame&) { ::raise(SIGINT); }, 205},
      {"the exit event",
       {"-exitevent:gvz-exit-test", File()},
       [](ui::CMainFrame&) {
         const int fd = ::open(platform::ExitEvent::PathFor("gvz-exit-test").c_str(), O_WRONLY | O_NONBLOCK);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "x", 1), 1);
         ::close(fd);
       },
       205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::theAppState().Reset();
    EXPECT_EQ(RunProgram(c.args, c.leave), c.exitCode);
    // Nothing was changed, so nothing was asked on the way out.
    EXPECT_TRUE(prompt_->asked().empty());
  }
}

// The window's close button pressed while the link check waits for the device: the check's report
// comes up once its requests have ended, inside the command's handler. The window and its document
// stay until the report is answered; the program then leaves.
TEST_F(ProgramExitTest, TheCloseButtonDuringTheLinkCheckLeavesOnceItsReportIsAnswered) {
  realBoxes_ = true;
  bool closePressed = false;
  bool reportShown = false;
  bool windowKeptUnderTheReport = false;
  const int code = RunProgram({File()}, [&](ui::CMainFrame& frame) {
    QAction* check = frame.Action(app::cmd::kCheckLink);
    ASSERT_NE(check, nullptr);
    frame.UpdateCommandStates();
    ASSERT_TRUE(check->isEnabled());
    QPointer<ui::CMainFrame> alive(&frame);
    // Slow answers keep the check on the line while the poll below runs inside its wait.
    device_->InjectFault(sim::Fault{sim::FaultKind::Delay, 150, sim::kPersistent});
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [&, alive, poll] {
      if (!closePressed && app::LineWorkBesideWindowsRunning()) {
        if (!alive) return;
        // As the window manager sends it.
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::sendEvent(alive.data(), &close);
        closePressed = true;
        return;
      }
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || !box->button(QMessageBox::Ok)) return;
      poll->deleteLater();
      reportShown = true;
      QPointer<QMessageBox> report(box);
      // A user reads the report for a while; meanwhile the close keeps looking whether it may go.
      windowKeptUnderTheReport = !QTest::qWaitFor([&] { return !alive || !report; }, 1000);
      windowKeptUnderTheReport = windowKeptUnderTheReport && QApplication::activeModalWidget() == report;
      if (windowKeptUnderTheReport) QTest::mouseClick(report->button(QMessageBox::Ok), Qt::LeftButton);
    });
    poll->start(10);
    check->trigger();
  });
  device_->ClearFault();
  EXPECT_TRUE(closePressed);
  EXPECT_TRUE(reportShown);
  EXPECT_TRUE(windowKeptUnderTheReport);
  EXPECT_EQ(code, 0);
}

// An exit request while a window of the program holds the user-interface thread in a dialog of its
// own (an exchange with the device, a service dialog polling it, the protocol export): the dialog
// ends, the program leaves with 205, and nothing of the dialog is used after it went.
TEST_F(ProgramExitTest, AnExitRequestClosesTheDialogThatIsOpenAndLeavesTheProgram) {
  struct Case {
    const char* what;
    int command;
  };
  const Case cases[] = {
      {"reading all parameters", app::cmd::kReadAll},
      {"the single parameter dialog", app::cmd::kSingleParameter},
      {"the calibration type dialog", app::cmd::kCalibrate},
      {"the regulation dialog", app::cmd::kRegulation},
      {"the first graph", app::cmd::kGraph1},
      {"the program's network settings", app::cmd::kProgramNetSettings},
      {"the structure report", app::cmd::kStructureReport},
      {"the protocol export", app::cmd::kExportProtocol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::theAppState().Reset();
    bool dialogShown = false;
    const int code = ExitDuringCommand(c.command, [](QWidget*) { return true; }, dialogShown);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(code, 205);
  }
}

// The same on a line without an answer, when the request comes while the message that the device
// seems to be gone is up: shown for the exchange thread in the middle of an operation, or by the
// regulation dialog's own polling.
TEST_F(ProgramExitTest, AnExitRequestDuringTheMessageOfALostLinkLeavesTheProgram) {
  realBoxes_ = true;
  struct Case {
    const char* what;
    int command;
  };
  const Case cases[] = {
      {"reading all parameters", app::cmd::kReadAll},
      {"the regulation dialog", app::cmd::kRegulation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::theAppState().Reset();
    bool boxShown = false;
    const int code = ExitDuringCommand(
        c.command, [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; }, boxShown,
        [this] { device_->InjectFault(sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent}); });
    device_->ClearFault();
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(code, 205);
  }
}

// An exit request while the protocol export works through a long day: the export is broken off, its
// dialog ends, and the program leaves with 205.
TEST_F(ProgramExitTest, AnExitRequestDuringTheProtocolExportLeavesTheProgram) {
  // Today's protocol as a long recording left it.
  const std::string base = QtEnvironment::Dir() + "/gvz880/";
  ASSERT_TRUE(measurement::CreateProtocolFolders(base));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::int64_t dayStart = (static_cast<std::int64_t>(now) + local.tm_gmtoff) / 86400 * 86400;
  const std::string dayFile = measurement::ProtocolFolder(base) + measurement::DayFileName(local);
  constexpr int kRecords = 400000;
  {
    std::ofstream out(dayFile, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < kRecords; ++i) {
      measurement::ProtocolRecord record;
      record.time = dayStart + static_cast<std::int64_t>(i) * 86400 / kRecords;
      record.name_cp1251 = "r.St";
      record.data = {static_cast<std::uint8_t>(i % 3)};
      const auto bytes = measurement::EncodeProtocolRecord(record);
      ASSERT_TRUE(bytes);
      out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    ASSERT_TRUE(out.good());
  }
  bool exporting = false;
  const int code = RunProgram({File()}, [&](ui::CMainFrame& frame) {
    QAction* action = frame.Action(app::cmd::kExportProtocol);
    ASSERT_NE(action, nullptr);
    frame.UpdateCommandStates();
    ASSERT_TRUE(action->isEnabled());
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [&exporting, poll] {
      QWidget* dialog = QApplication::activeModalWidget();
      auto* start = dialog && dialog->isVisible() ? dialog->findChild<QPushButton*>("1370") : nullptr;
      if (!start) return;
      poll->deleteLater();
      QTest::mouseClick(start, Qt::LeftButton);
      // The dialog turns to its export as soon as the worker has started.
      exporting = !start->isEnabled();
      ::raise(SIGTERM);
    });
    poll->start(20);
    action->trigger();
  });
  EXPECT_TRUE(exporting);
  EXPECT_EQ(code, 205);
  // The day stays as it was recorded, and the broken-off export leaves nothing behind.
  EXPECT_EQ(std::filesystem::file_size(dayFile), std::uintmax_t{kRecords} * (measurement::kProtocolHeaderSize + 1));
  EXPECT_TRUE(std::filesystem::is_empty(base + "temp"));
}

}  // namespace
