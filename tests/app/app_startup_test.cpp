// The interactive start-up and its failures: the order of the document and the window, the
// derived start-up choices, the converter choice, the exit code and the about box.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>

#include <regex>
#include <string>

#include "app/about_dialog.h"
#include "app/exit_codes.h"
#include "app/gvz880_app.h"
#include "app/support/app_fixture.h"
#include "model/app_state.h"
#include "platform/settings.h"

namespace app {
namespace {

using testing::Journal;

// Adds nothing to AppFixture; the class only gives these tests their group name. Unlike
// AppJobsTest it has no skip on XDG_RUNTIME_DIR, and the plain start below expects no job threads.
class AppStartupTest : public testing::AppFixture {};

TEST_F(AppStartupTest, PlainStartMakesTheDocumentBeforeTheWindowAndRunsInteractively) {
  ASSERT_TRUE(Init({}));
  // The whole journal is compared, so an extra or missing step fails here just as a wrong order
  // does.
  EXPECT_EQ(journal_, (Journal{"document created", "frame created", "new", "initial update"}));
  EXPECT_EQ(app_->ExeDir(), dir() + "/");
  EXPECT_EQ(state_.m_dwJobFlags, 0u);
  EXPECT_TRUE(state_.m_bRunWizard);
  EXPECT_TRUE(state_.m_bAutoRead);
  EXPECT_FALSE(state_.m_bImmediateWrite);
  // The stop event is there even though no job threads run. Shutdown must take it away again,
  // which the normal exit test checks.
  EXPECT_EQ(state_.m_hStopEvent != nullptr, true);
  EXPECT_FALSE(app_->JobThreadsRunning());
  EXPECT_EQ(Frame()->m_Shows, std::vector<FrameShow>{FrameShow::Maximized});
  EXPECT_TRUE(Frame()->m_Posted.empty());
  EXPECT_TRUE(Frame()->m_bDrops);
  EXPECT_FALSE(Frame()->m_bFixed);
}

TEST_F(AppStartupTest, FileArgumentOpensItWithoutTheWizard) {
  const std::string path = dir() + "/conf.880";
  const auto bytes = testing::FakeDocumentFile("stored");
  testing::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(Init({"conf.880"}));  // relative to the caller's folder
  EXPECT_FALSE(state_.m_bRunWizard);
  EXPECT_EQ(Doc()->GetPathName(), path);
  EXPECT_EQ(Doc()->m_strContent, "stored");
}

// The stored number works as a flag: 0 gives the semi-automatic converter, while 1 and 7 both give
// the automatic one, so a value above 1 is not refused.
TEST_F(AppStartupTest, ConverterComesFromTheSettingsWithoutASwitch) {
  for (const auto& [stored, command] : {std::pair{0u, cmd::kConverterSemiAuto}, std::pair{1u, cmd::kConverterAuto},
                                        std::pair{7u, cmd::kConverterAuto}}) {
    // Has to be stored before Init, because the converter command is sent to the frame during the
    // start.
    ASSERT_TRUE(settings_->SetDword(platform::kProgramKey, kConverterValueName, stored));
    journal_.clear();
    ASSERT_TRUE(Init({}));
    EXPECT_EQ(Frame()->m_Sent, std::vector<int>{command}) << stored;
    // Ends this pass's application before the next Init starts another one on the same state and
    // settings.
    app_.reset();
  }
  // The loop leaves 7 in the settings, which would give the automatic converter. Only with the
  // value deleted does this start show the default, which is the same as for a stored 0.
  ASSERT_TRUE(settings_->Delete(platform::kProgramKey, kConverterValueName));
  ASSERT_TRUE(Init({}));
  EXPECT_EQ(Frame()->m_Sent, std::vector<int>{cmd::kConverterSemiAuto});
}

// The flag must be set before Init, since the frame is made during the start. The missing document
// holds back only the converter command; the window is still shown once.
TEST_F(AppStartupTest, WithoutADocumentInTheFrameNoConverterIsChosen) {
  frame_without_document_ = true;
  ASSERT_TRUE(Init({}));
  EXPECT_TRUE(Frame()->m_Sent.empty());
  EXPECT_EQ(Frame()->m_Shows.size(), 1u);  // placed all the same
}

// Closing goes in three steps: CloseMainWindow asks for it, the event loop destroys the window and
// the document, and ExitInstance gives the code. The settings are read only after the last step,
// so the test does not fix which step writes the recent files.
TEST_F(AppStartupTest, NormalExitSavesTheRecentFilesAndEndsWithTheLoopResult) {
  ASSERT_TRUE(Init({}));
  app_->DocTemplate()->AddToRecentFileList("/x/last.880");
  app_->CloseMainWindow();
  // Destroyed from the event loop, after the caller (a menu's handler) has returned.
  EXPECT_NE(Frame(), nullptr);
  RunEventLoop();
  EXPECT_EQ(journal_.back(), "document destroyed");
  // Teardown runs in the reverse order of the start: the frame goes first and the document it
  // shows goes last.
  EXPECT_EQ(journal_[journal_.size() - 2], "frame destroyed");
  EXPECT_EQ(state_.m_hStopEvent, nullptr);
  EXPECT_EQ(app_->ExitInstance(), 0);
  EXPECT_EQ(settings_->GetString(kRecentFileKey, "File1"), "/x/last.880");
}

// A run that met a failure (an interactive one without its device, one unanswered request) ends with
// the failure's code, and the files it opened stay in the list for the next run.
TEST_F(AppStartupTest, RecordedFailureEndsWithItsCodeAndKeepsTheRecentFiles) {
  ASSERT_TRUE(Init({}));
  app_->DocTemplate()->AddToRecentFileList("/x/opened-offline.880");
  // Shutdown is called directly here, without closing the window or running the event loop, and
  // the recent files must be kept on this way out too.
  app_->Shutdown();
  // Two causes are set at once to check which one wins. kExitCancelled alone ends with 205 in the
  // job tests, yet together with kExitNoAnswer the code is 202. The bits are set after Shutdown,
  // so ExitInstance must work out the code from their value at that time.
  state_.m_dwExitBits = model::kExitNoAnswer | model::kExitCancelled;
  EXPECT_EQ(app_->ExitInstance(), 202);
  EXPECT_EQ(settings_->GetString(kRecentFileKey, "File1"), "/x/opened-offline.880");
}

TEST_F(AppStartupTest, ModifiedDocumentAsksBeforeTheWindowCloses) {
  ASSERT_TRUE(Init({}));
  Doc()->SetModifiedFlag();
  // The prompt is scripted, so an answer has to be queued before the close that asks for it. After
  // Cancel the application must be as before: the frame is alive and no shutdown has begun, so a
  // later close can ask again.
  prompt_->QueueAnswer(platform::IDCANCEL);
  app_->CloseMainWindow();
  EXPECT_NE(Frame(), nullptr);
  EXPECT_FALSE(app_->ShuttingDown());
  prompt_->QueueAnswer(platform::IDNO);
  app_->CloseMainWindow();
  app_->CloseMainWindow();  // once the close is under way, ignored
  RunEventLoop();
  EXPECT_EQ(Frame(), nullptr);
  // One question for the cancelled close and one for the close answered No. Had the third call not
  // been ignored, it would have asked again and made three.
  EXPECT_EQ(prompt_->asked().size(), 2u);
}

TEST_F(AppStartupTest, RefusedDocumentEndsTheStartWithoutAWindow) {
  // A test run: the document refuses to start; nothing failed, so the code is 0.
  ASSERT_FALSE([&] {
    // The options are filled by hand because the document has to refuse from the moment the
    // factory hands it over. The application is still kept in app_, so that its window and exit
    // code can be checked after the lambda returns.
    CGVZ880App::Options options;
    options.programDir = dir();
    options.callerDir = dir();
    options.settings = settings_.get();
    options.documentFactory = [this]() -> std::unique_ptr<CDocument> {
      auto doc = std::make_unique<testing::FakeDocument>(journal_);
      doc->m_bRefuseNew = true;
      return doc;
    };
    options.frameFactory = [this](const FrameContext& c) -> std::unique_ptr<IMainFrame> {
      return std::make_unique<testing::FakeFrame>(c, journal_);
    };
    app_ = std::make_unique<CGVZ880App>(state_, std::move(options));
    return app_->InitInstance({"-test"});
  }());
  EXPECT_EQ(app_->MainWindow(), nullptr);
  // A refusal by the document is silent, unlike the missing window in the next test, which is
  // reported to the user.
  EXPECT_TRUE(prompt_->asked().empty());
  EXPECT_EQ(app_->ExitInstance(), 0);
}

TEST_F(AppStartupTest, MissingWindowIsReportedOnceAndTheStartFails) {
  CGVZ880App::Options options;
  options.programDir = dir();
  options.callerDir = dir();
  options.settings = settings_.get();
  options.documentFactory = [this]() -> std::unique_ptr<CDocument> {
    return std::make_unique<testing::FakeDocument>(journal_);
  };
  // A factory that returns null stands for a window that could not be created.
  options.frameFactory = [](const FrameContext&) -> std::unique_ptr<IMainFrame> { return nullptr; };
  app_ = std::make_unique<CGVZ880App>(state_, std::move(options));
  EXPECT_FALSE(app_->InitInstance({}));
  ASSERT_EQ(prompt_->asked().size(), 1u);
  EXPECT_EQ(prompt_->asked()[0].text, "Неудалось выполнить создание окон.\nПрограмме нехватает ресурсов!");
  EXPECT_EQ(prompt_->asked()[0].icon, platform::PromptIcon::Error);
  // The document is made before the frame is asked for, so it already exists when the window
  // fails, and the failed start has to destroy it.
  EXPECT_EQ(journal_.back(), "document destroyed");
}

// One file argument is accepted, two are refused. The refusal comes before anything is built,
// hence the empty journal and the missing window.
TEST_F(AppStartupTest, RefusedCommandLineEndsWithTheUsageCode) {
  EXPECT_FALSE(Init({"a.880", "b.880"}));
  EXPECT_EQ(app_->MainWindow(), nullptr);
  EXPECT_TRUE(journal_.empty());  // no document was made
  EXPECT_EQ(app_->ExitInstance(), kExitCodeUsage);
}

// Only the constructor runs, so ExeDir must already be settled there, and no factories or settings
// are needed. A folder that exists is given with a closing slash, as in the plain start; one that
// does not gives an empty text.
TEST_F(AppStartupTest, UnreachableProgramFolderLeavesTheDirectoryEmpty) {
  CGVZ880App::Options options;
  options.programDir = dir() + "/does-not-exist";
  app_ = std::make_unique<CGVZ880App>(state_, std::move(options));
  EXPECT_EQ(app_->ExeDir(), "");
}

TEST_F(AppStartupTest, StandardButtonsReadInRussian) {
  ASSERT_TRUE(Init({}));
  ASSERT_TRUE(app_->InstallQtTranslation());
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "&Да");
  EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), "&Нет");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "Отмена");
  app_.reset();  // and with the application the translation goes
  // A new box, so that its button text is made with whatever translation is installed after the
  // reset.
  QMessageBox after;
  after.setStandardButtons(QMessageBox::Cancel);
  EXPECT_EQ(after.button(QMessageBox::Cancel)->text().toStdString(), "Cancel");
}

TEST_F(AppStartupTest, TheFileDialogsNameAFolderInRussian) {
  ASSERT_TRUE(Init({}));
  ASSERT_TRUE(app_->InstallQtTranslation());
  // The "Тип" column of the open and save dialogs.
  EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())).toStdString(), "Папка");
  app_.reset();
  EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())).toStdString(), "Folder");
}

// The size is bounded first, to between 0 and the screen's size, and the position after it, so
// that the whole rectangle fits. For {5000, 3000, 300, 200} the size stays, x becomes 1920 - 300 =
// 1620 and y becomes 1080 - 200 = 880.
TEST(WindowPlacement, IsBoundedToWhatTheScreensShow) {
  const WindowRect screen{0, 0, 1920, 1080};
  struct Case {
    WindowRect asked;
    WindowRect placed;
  };
  // The cases with 2147483647 also guard the arithmetic: x + width of the raw values would
  // overflow an int. In the last case the width is cut to 1920, which leaves only x = 0, while the
  // height of 1 allows y = 1079. The lowest int is written as a subtraction because 2147483648
  // does not fit an int literal.
  const Case cases[] = {
      {{10, 20, 300, 200}, {10, 20, 300, 200}},
      {{0, 0, 100, 2147483647}, {0, 0, 100, 1080}},                   // once a minute and 4.7 GB
      {{0, 0, 2147483647, 2147483647}, {0, 0, 1920, 1080}},
      {{1, 2, -30, 40}, {1, 2, 0, 40}},                                 // a negative size is none
      {{5000, 3000, 300, 200}, {1620, 880, 300, 200}},                  // moved back onto the screen
      {{-2147483647 - 1, -100, 300, 200}, {0, 0, 300, 200}},
      {{2147483647, 2147483647, 2147483647, 1}, {0, 1079, 1920, 1}},
  };
  for (const Case& c : cases) {
    const WindowRect r = BoundToScreen(c.asked, screen);
    // Compared as lists of four numbers, so that a mismatch prints both rectangles.
    EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
              std::vector<int>({c.placed.x, c.placed.y, c.placed.width, c.placed.height}))
        << c.asked.x << "," << c.asked.y << " " << c.asked.width << "x" << c.asked.height;
  }
  // A screen that does not start at 0 (a second screen to the left).
  const WindowRect left = BoundToScreen({-3000, 10, 800, 600}, {-1280, 0, 3200, 1080});
  // This screen spans -1280 to 1920, so the left bound is the screen's own edge and not 0: -3000
  // is moved to -1280.
  EXPECT_EQ(left.x, -1280);
}

TEST_F(AppStartupTest, AboutBoxShowsTheBuildStamp) {
  const std::string stamp = BuildStampText();
  // The day may begin with a blank, so " 5" matches as well as "15"; __DATE__ pads single-digit
  // days in this way.
  EXPECT_TRUE(std::regex_match(stamp, std::regex("\\(Собран [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\)")))
      << stamp;
  CAboutDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("О программе-конфигураторе GVZ880"));
  EXPECT_EQ(dialog.BuildStamp(), stamp);
}

}  // namespace
}  // namespace app
