// A command-line job without "close" leaves the program running as an interactive one, at the level
// it had before the job: with the program's own application object, document and main window in
// this process, the window shows the configuration at that level and its exchanges run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/document_framework.h"
#include "app/gvz880_app.h"
#include "app/gvz880_app_document.h"
#include "app/gvz880_doc.h"
#include "link/worker_threads.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "sim/simulator.h"
#include "ui/main_frame.h"
#include "ui/support/frame_fixture.h"
#include "ui/tree_list_view.h"

namespace ui::testing {
namespace {

class JobThenInteractiveTest : public FrameTest {
protected:
  void TearDown() override {
    app::RegisterFrameFactory({});
    FrameTest::TearDown();
  }

  // The program's own application object, with its boxes answered, not shown.
  std::unique_ptr<app::CGVZ880App> MakeApplication(app::FileDialogs* fileDialogs = nullptr) {
    model::theAppState().Reset();
    app::RegisterFrameFactory(MainFrameFactory());
    app::CGVZ880App::Options options;
    options.programDir = home->dir();
    options.callerDir = home->dir();
    options.fileDialogs = fileDialogs;
    auto application = std::make_unique<app::CGVZ880App>(model::theAppState(), std::move(options));
    application->InstallQtPrompt();
    platform::SetPrompt(prompt);
    application->SetDocumentFactory(app::GVZ880DocumentFactory(*application));
    return application;
  }

  // The window once the job has ended and it names the level the job went back to; none before.
  static CMainFrame* BackAtTheMinimalLevel(app::CGVZ880App& application) {
    model::AppState& state = model::theAppState();
    auto* frame = dynamic_cast<CMainFrame*>(application.MainWindow());
    if (!frame || QApplication::activeModalWidget() || state.m_dwJobFlags.load() != 0) return nullptr;
    const std::string level = app::ConfigurationDocument(frame->GetActiveDocument())->GetLevelCaption();
    if (state.m_nAccessLevel != model::kAccessMinimal || !frame->windowTitle().contains(QString::fromStdString(level)))
      return nullptr;
    return frame;
  }

  // Runs the write job of `file` without "close", looking at the program every 20 ms with `look`
  // until it closes the window; a window that never gets there is closed by the watchdog.
  static int RunWriteJob(app::CGVZ880App& application, const std::string& file, const std::function<void()>& look) {
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, look);
    timer.start();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { application.CloseMainWindow(); });
    watchdog.start(60000);
    // Automatic reading off: nothing else starts an exchange on its own while the test looks.
    return application.Run({"-write/port:9/autoread:off", file});
  }
};

// A write job loads a file of the full level at the minimal one; once the job is done the level
// goes back, the structure is built anew, and the window must follow it: the trees shown again, the
// worker threads running for the next exchange, the title naming the level.
TEST_F(JobThenInteractiveTest, AfterAWriteJobOfAFullLevelFileTheWindowShowsTheMinimalLevel) {
  device = std::make_unique<SimulatedDevice>();
  const std::string file = home->dir() + "/full-level.880";
  {
    // A configuration saved at the full level with one value for the write job to send.
    std::unique_ptr<app::CGVZ880Doc> full = MakeDoc(model::kAccessFull);
    model::Parameter* limit = full->m_Device.FindParameter("Hi.L", 2);
    ASSERT_NE(limit, nullptr);
    ASSERT_TRUE(limit->SetFromText("100"));
    ASSERT_TRUE(full->OnSaveDocument(file));
  }
  const std::unique_ptr<app::CGVZ880App> application = MakeApplication();

  // Looked at from the event loop once the job has ended and the window names the level it went
  // back to; a window that never gets there fails the test when the watchdog closes the program.
  bool checked = false;
  const int code = RunWriteJob(*application, file, [&] {
    CMainFrame* frame = checked ? nullptr : BackAtTheMinimalLevel(*application);
    if (!frame) return;
    checked = true;
    CGVZ880TreeListView* view = frame->TreeView();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->RootItem(), nullptr);
    EXPECT_NE(view->MainItem(), nullptr);
    EXPECT_TRUE(::TransmitThreadRunning());
    application->CloseMainWindow();
  });
  EXPECT_TRUE(checked) << "the window never showed the configuration at the level the job went back to";
  EXPECT_NE(code, -1);
}

// An exit request (SIGTERM) that comes while the window is rebuilt after a job, or while a new
// document is shown, closes the program once that work is over. The trees let events through to
// paint their wait window; the shutdown ran there and destroyed the window under the rebuild.
TEST_F(JobThenInteractiveTest, AnExitRequestDuringARebuildClosesTheProgramAfterIt) {
  device = std::make_unique<SimulatedDevice>();
  const std::string file = home->dir() + "/job.880";
  {
    std::unique_ptr<app::CGVZ880Doc> full = MakeDoc(model::kAccessFull);
    ASSERT_TRUE(full->OnSaveDocument(file));
  }
  const std::unique_ptr<app::CGVZ880App> application = MakeApplication();
  bool checked = false;
  const int code = RunWriteJob(*application, file, [&] {
    CMainFrame* frame = checked ? nullptr : BackAtTheMinimalLevel(*application);
    if (!frame) return;
    // The trees shown, as on the trees' tab of the window, so that they put up their wait window.
    if (!frame->TreeView() || !frame->TreeView()->isVisible()) {
      frame->show();
      frame->SelectTab(kTabTreesId);
      return;
    }
    checked = true;
    application->CloseMainWindow(app::CGVZ880App::CloseReason::kExitRequest);
    ASSERT_TRUE(application->Closing());
    QAction* fresh = frame->Action(app::cmd::kFileNew);
    ASSERT_NE(fresh, nullptr);
    fresh->trigger();
    // The new document is shown whole in the window that is still there.
    EXPECT_EQ(application->MainWindow(), frame);
    ASSERT_NE(frame->TreeView(), nullptr);
    EXPECT_NE(frame->TreeView()->RootItem(), nullptr);
    EXPECT_NE(frame->TreeView()->MainItem(), nullptr);
  });
  EXPECT_TRUE(checked) << "the window never showed the configuration at the level the job went back to";
  EXPECT_NE(code, -1);
  EXPECT_EQ(application->MainWindow(), nullptr);
}

// The save dialog of the framework, answered by the test; what it proposed is kept.
// With the program's own document: a read of the device from the menu changes the configuration,
// and the exit asks whether to save it. The read marked the document changed while its exchange ran,
// and the end of the command put the mark back to what it was before.
TEST_F(JobThenInteractiveTest, AReadFromTheMenuIsAChangeTheExitAsksToSave) {
  device = std::make_unique<SimulatedDevice>();
  const std::unique_ptr<app::CGVZ880App> application = MakeApplication();
  model::theAppState().m_bRunWizard = false;
  bool read = false;
  bool modifiedAfterTheRead = false;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* frame = dynamic_cast<CMainFrame*>(application->MainWindow());
    if (read || !frame || QApplication::activeModalWidget() || !frame->GetActiveDocument()) return;
    read = true;
    ASSERT_FALSE(frame->GetActiveDocument()->IsModified());
    QAction* readAll = frame->Action(app::cmd::kReadAll);
    ASSERT_NE(readAll, nullptr);
    readAll->trigger();
    modifiedAfterTheRead = frame->GetActiveDocument()->IsModified();
    prompt->QueueAnswer(platform::IDNO);  // the changes are not saved
    application->CloseMainWindow();
  });
  timer.start();
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] { application->CloseMainWindow(); });
  watchdog.start(60000);
  application->Run({"-port:9/autoread:off"});
  ASSERT_TRUE(read);
  ASSERT_GT(device->sim().GetStatistics().framesReceived, 10u) << "the read reached the device";
  EXPECT_TRUE(modifiedAfterTheRead);
  bool askedToSave = false;
  for (const platform::PromptRequest& asked : prompt->asked())
    if (asked.text.find("Сохранить изменения") != std::string::npos) askedToSave = true;
  EXPECT_TRUE(askedToSave) << "the values read went without the save question";
}

class AnsweredSaveDialog : public app::FileDialogs {
public:
  std::optional<std::string> AskOpenPath(QWidget*) override { return std::nullopt; }
  std::optional<std::string> AskSavePath(QWidget*, const std::string& proposed) override {
    proposed_.push_back(proposed);
    return answer;
  }
  std::optional<std::string> answer;  // none: the dialog is cancelled
  const std::vector<std::string>& proposed() const { return proposed_; }

private:
  std::vector<std::string> proposed_;
};

// A write job loads a modification's file of the full level at the minimal one. Once the job has
// given the level back, "Сохранить" must not rewrite that file at the minimal level without a word
// (opened again, it would show only the minimal level's part for good): the save asks where to. A
// configuration saved there still holds every value the file brought.
TEST_F(JobThenInteractiveTest, AfterAWriteJobThatRaisedTheLevelSaveAsksWhereAndKeepsTheValues) {
  device = std::make_unique<SimulatedDevice>();
  const std::string file = home->dir() + "/full-level.880";
  const std::string elsewhere = home->dir() + "/saved-after-the-job.880";
  constexpr int kModification = 2;  // "Модификация №3": its files keep the level they were saved at
  {
    std::unique_ptr<app::CGVZ880Doc> full = MakeDoc(model::kAccessFull, kModification);
    model::Parameter* limit = full->m_Device.FindParameter("Hi.L", 2);
    model::Parameter* modification = full->m_Device.FindParameter("mod.v", -1);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(modification, nullptr);
    ASSERT_TRUE(limit->SetFromText("100"));
    ASSERT_TRUE(modification->SetFromText("3"));
    ASSERT_TRUE(full->OnSaveDocument(file));
  }
  const std::vector<std::uint8_t> fileBefore = platform::ReadWholeFile(file);
  AnsweredSaveDialog saveDialog;
  const std::unique_ptr<app::CGVZ880App> application = MakeApplication(&saveDialog);

  bool checked = false;
  const int code = RunWriteJob(*application, file, [&] {
    CMainFrame* frame = checked ? nullptr : BackAtTheMinimalLevel(*application);
    if (!frame) return;
    checked = true;
    QAction* save = frame->Action(app::cmd::kFileSave);
    ASSERT_NE(save, nullptr);
    save->trigger();  // the dialog is cancelled
    EXPECT_EQ(saveDialog.proposed().size(), 1u) << "the save wrote without asking where";
    EXPECT_TRUE(platform::ReadWholeFile(file) == fileBefore) << "the job's file was rewritten";
    saveDialog.answer = elsewhere;
    save->trigger();
    application->CloseMainWindow();
  });
  ASSERT_TRUE(checked) << "the window never showed the configuration at the level the job went back to";
  EXPECT_NE(code, -1);
  for (const platform::PromptRequest& asked : prompt->asked())
    EXPECT_EQ(asked.text.find("Сохранить изменения"), std::string::npos) << asked.text;
  EXPECT_TRUE(platform::ReadWholeFile(file) == fileBefore) << "the job's file was rewritten";

  // What was saved after the job opens with the value the job's file brought.
  model::theAppState().Reset();
  model::theAppState().m_bRunWizard = false;
  std::unique_ptr<app::CGVZ880Doc> reopened = MakeDoc(model::kAccessMinimal, kModification);
  ASSERT_TRUE(reopened->OnOpenDocument(elsewhere));
  const model::Parameter* limit = reopened->m_Device.FindParameter("Hi.L", 2);
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->Value(), "100.000");
}

}  // namespace
}  // namespace ui::testing
