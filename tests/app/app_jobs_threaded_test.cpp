// Command-line jobs with their watcher and supervisor threads: the window placement, the first job
// command, the end of a job with and without "close", the outside exit request by the exit FIFO and
// by SIGTERM, and a shutdown that stops both threads at once.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/gvz880_app.h"
#include "app/support/app_fixture.h"
#include "model/app_state.h"
#include "platform/sync.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class AppJobsTest : public testing::AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    if (!std::getenv("XDG_RUNTIME_DIR")) GTEST_SKIP();
  }
  bool Closed() { return app_->MainWindow() == nullptr; }
  void WriteFifo(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
  }
};

TEST_F(AppJobsTest, CloseAloneClosesRightAfterStartUp) {
  ASSERT_TRUE(Init({"-close"}));
  EXPECT_TRUE(app_->JobThreadsRunning());
  EXPECT_NE(state_.m_dwModeFlags & model::kModeNoDevice, 0u);  // no port given
  EXPECT_TRUE(Frame()->m_Posted.empty());
  ASSERT_TRUE(DrainUntil([&] { return Closed(); }));
  EXPECT_FALSE(app_->JobThreadsRunning());
  EXPECT_EQ(state_.m_pSupervisorThread, nullptr);
  EXPECT_EQ(state_.m_pWatcherThread, nullptr);
  EXPECT_EQ(app_->ExitInstance(), 0);
}

TEST_F(AppJobsTest, PlacementFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::vector<FrameShow> shows;
    std::vector<std::vector<int>> moves;
    bool fixed;
  };
  const Case cases[] = {
      {{"-w:0/h:0"}, {FrameShow::Minimized}, {}, false},
      {{"-x:10/y:20/w:300/h:200"}, {FrameShow::Normal}, {{10, 20, 300, 200}}, true},
      {{"-w:300/h:200"}, {FrameShow::Maximized}, {}, false},
      {{"-x:10/y:20/w:300"}, {FrameShow::Maximized}, {}, false},
      {{"-x:1/y:2/w:-30/h:40"}, {FrameShow::Normal}, {{1, 2, 0, 40}}, true},
      {{"-x:0/y:0/w:100/h:2147483647"}, {FrameShow::Normal}, {{0, 0, 100, ScreenArea().height}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    state_.Reset();
    ASSERT_TRUE(Init(c.args));
    EXPECT_EQ(Frame()->m_Shows, c.shows);
    EXPECT_EQ(Frame()->m_Moves, c.moves);
    EXPECT_EQ(Frame()->m_bFixed, c.fixed);
    app_.reset();
  }
}

TEST_F(AppJobsTest, DerivedChoicesOfTheSwitches) {
  ASSERT_TRUE(Init({"-autoread:on", "-autoread:off", "-autowrite:on", "-rs485:off"}));
  EXPECT_TRUE(state_.m_bAutoRead);  // "on" wins over "off"
  EXPECT_TRUE(state_.m_bImmediateWrite);
  EXPECT_EQ(Frame()->m_Sent, std::vector<int>{cmd::kConverterAuto});
  app_.reset();

  state_.Reset();
  ASSERT_TRUE(Init({"-autoread:off", "-rs485:on"}));
  EXPECT_FALSE(state_.m_bAutoRead);
  EXPECT_EQ(Frame()->m_Sent, std::vector<int>{cmd::kConverterSemiAuto});
}

TEST_F(AppJobsTest, ReadJobStartsANewDocumentWithoutTheWizardAndPostsTheRead) {
  ASSERT_TRUE(Init({"-read/port:3", "out.880"}));
  EXPECT_FALSE(state_.m_bRunWizard);
  EXPECT_TRUE(Doc()->GetPathName().empty());  // not opened: the read fills a new document
  EXPECT_EQ(state_.m_strFileArg, dir() + "/out.880");
  EXPECT_EQ(Frame()->m_Posted, std::vector<int>{cmd::kReadAll});
  ASSERT_NE(state_.m_hJobDoneEvent, nullptr);
  EXPECT_FALSE(state_.m_hJobDoneEvent->IsSet());
}

TEST_F(AppJobsTest, JobWithoutCloseGoesOnInteractivelyAtTheLevelBeforeTheJob) {
  const std::string path = dir() + "/w.880";
  const auto bytes = testing::FakeDocumentFile("w");
  testing::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(Init({"-write/port:2/x:1/y:1/w:50/h:50", path}));
  EXPECT_EQ(Frame()->m_Posted, std::vector<int>{cmd::kWriteAll});
  EXPECT_TRUE(Frame()->m_bFixed);
  state_.m_nAccessLevel = model::kAccessFull;  // as a loaded job file may leave it

  // Nothing happens before the job is done.
  EXPECT_FALSE(app_->Bridge().WaitWhileDraining([&] { return !Frame()->m_bFixed; }, 100ms));
  EXPECT_NE(state_.m_dwJobFlags, 0u);
  state_.m_hJobDoneEvent->Set();  // what the exchange thread does at the end of the write

  ASSERT_TRUE(DrainUntil([&] { return state_.m_dwJobFlags == 0; }));
  EXPECT_FALSE(Frame()->m_bFixed);
  EXPECT_FALSE(Closed());
  EXPECT_EQ(state_.m_nComPort, 0);
  EXPECT_EQ(state_.m_hJobDoneEvent, nullptr);
  EXPECT_EQ(Doc()->m_nEndedAtLevel, model::kAccessMinimal);
  EXPECT_EQ(state_.m_nAccessLevel, model::kAccessMinimal);
  EXPECT_TRUE(app_->JobThreadsRunning());  // the supervisor keeps waiting for an exit request
}

TEST_F(AppJobsTest, WriteJobWithCloseClosesWhenTheJobIsDone) {
  const auto bytes = testing::FakeDocumentFile("w");
  testing::WriteFile(dir() + "/w.880", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(Init({"-write/close/port:2", "w.880"}));
  ASSERT_EQ(Frame()->m_Posted, std::vector<int>{cmd::kWriteAll});
  EXPECT_FALSE(app_->Bridge().WaitWhileDraining([&] { return Closed(); }, 100ms));
  state_.m_hJobDoneEvent->Set();
  ASSERT_TRUE(DrainUntil([&] { return Closed(); }));
  EXPECT_EQ(Doc(), nullptr);
}

TEST_F(AppJobsTest, OutsideExitEventCancelsAndClosesWithCode205) {
  ASSERT_TRUE(Init({"-read/port:2/exitevent:JobEnd", "r.880"}));
  ASSERT_NE(state_.m_hExitEvent, nullptr);
  const std::string fifo = state_.m_hExitEvent->path();
  state_.m_dwExitBits = model::kExitNoAnswer;  // an earlier cause is discarded
  WriteFifo(fifo);
  ASSERT_TRUE(DrainUntil([&] { return Closed(); }));
  EXPECT_EQ(state_.m_dwExitBits, model::kExitCancelled);
  EXPECT_EQ(state_.m_hExitEvent, nullptr);
  EXPECT_EQ(app_->ExitInstance(), 205);
}

TEST_F(AppJobsTest, SigtermCountsAsTheExitRequest) {
  ASSERT_TRUE(Init({"-read/port:2", "r.880"}));
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(DrainUntil([&] { return Closed(); }));
  EXPECT_EQ(app_->ExitInstance(), 205);
  // With the application the handler is gone again.
  app_.reset();
  struct sigaction current {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(AppJobsTest, ShutdownStopsBothThreadsWithoutWaitingForTheJob) {
  ASSERT_TRUE(Init({"-read/port:2/exitevent:Never", "r.880"}));
  ASSERT_TRUE(app_->JobThreadsRunning());
  app_->CloseMainWindow();
  RunEventLoop();  // the shutdown joins both: a thread left waiting would hang here
  EXPECT_TRUE(Closed());
  EXPECT_FALSE(app_->JobThreadsRunning());
  EXPECT_EQ(state_.m_pSupervisorThread, nullptr);
  EXPECT_EQ(state_.m_dwExitBits, 0u);  // the stop event is no exit request
  EXPECT_EQ(app_->ExitInstance(), 0);
}

}  // namespace
}  // namespace app
