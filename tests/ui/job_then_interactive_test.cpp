// A command-line job without "close" leaves the program running as an interactive one, at the level
// it had before the job: with the program's own application object, document and main window in
// this process, the window shows the configuration at that level and its exchanges run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/gvz880_app.h"
#include "app/gvz880_app_document.h"
#include "app/gvz880_doc.h"
#include "link/worker_threads.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "platform/bridge.h"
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
  model::theAppState().Reset();
  app::RegisterFrameFactory(MainFrameFactory());
  app::CGVZ880App::Options options;
  options.programDir = home->dir();
  options.callerDir = home->dir();
  app::CGVZ880App application(model::theAppState(), std::move(options));
  application.InstallQtPrompt();
  platform::SetPrompt(prompt);  // boxes are answered, not shown
  application.SetDocumentFactory(app::GVZ880DocumentFactory(application));

  // Looked at from the event loop once the job has ended and the window names the level it went
  // back to; a window that never gets there fails the test when the watchdog closes the program.
  bool checked = false;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    model::AppState& state = model::theAppState();
    auto* frame = dynamic_cast<CMainFrame*>(application.MainWindow());
    if (!frame || checked || QApplication::activeModalWidget() || state.m_dwJobFlags.load() != 0) return;
    const std::string level = app::ConfigurationDocument(frame->GetActiveDocument())->GetLevelCaption();
    if (state.m_nAccessLevel != model::kAccessMinimal || !frame->windowTitle().contains(QString::fromStdString(level)))
      return;
    checked = true;
    look.stop();
    CGVZ880TreeListView* view = frame->TreeView();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->RootItem(), nullptr);
    EXPECT_NE(view->MainItem(), nullptr);
    EXPECT_TRUE(::TransmitThreadRunning());
    application.CloseMainWindow();
  });
  look.start();
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] { application.CloseMainWindow(); });
  watchdog.start(60000);
  // Automatic reading off: nothing else starts an exchange on its own while the test looks.
  const int code = application.Run({"-write/port:9/autoread:off", file});
  EXPECT_TRUE(checked) << "the window never showed the configuration at the level the job went back to";
  EXPECT_NE(code, -1);
}

}  // namespace
}  // namespace ui::testing
