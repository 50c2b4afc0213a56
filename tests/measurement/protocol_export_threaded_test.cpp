// The export run on its worker thread: recording paused and restored, the poll lock held for the
// export, progress and the result reaching the UI thread through the bridge, cancel.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "measurement/protocol_export.h"
#include "measurement/protocol_folders.h"
#include "measurement/support/export_fixture.h"
#include "measurement/support/protocol_test_support.h"
#include "platform/bridge.h"

namespace measurement {
namespace {

using namespace std::chrono_literals;
using test::LocalTime;
using test::Record;

class FakeDocument : public ExportDocument {
public:
  explicit FakeDocument(std::string folder) : folder_(std::move(folder)) {}
  std::string ProgramFolder() const override { return folder_; }
  const model::DescBranch* OperativeTree() const override { return tree.root(); }
  bool ProtocolRecording() const override { return recording; }
  // Logs each call even if the value stays the same, so a test can check the sequence of switches
  // and not only the final state.
  void SetProtocolRecording(bool on) override {
    recording = on;
    changes.push_back(on);
  }
  std::binary_semaphore* PollLock() override { return &lock; }

  test::ExportTree tree;
  bool recording = false;
  std::vector<bool> changes;
  // Starts with one permit, meaning free. Unlike a mutex, a semaphore may be acquired on one
  // thread and released on another.
  std::binary_semaphore lock{1};

private:
  std::string folder_;
};

class RecordingObserver : public ExportObserver {
public:
  void OnFileProgress(int percent) override { file.push_back(percent); }
  void OnDayProgress(int percent) override { day.push_back(percent); }
  void OnOpenResult(const std::string& path) override { opened.push_back(path); }
  void OnExportFinished(const ExportOutcome& outcome) override {
    finished = true;
    completed = outcome.completed;
  }
  std::vector<int> file;
  std::vector<int> day;
  std::vector<std::string> opened;
  bool finished = false;
  bool completed = false;
};

class ExportRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(CreateProtocolFolders(folder_.path()));
    platform::SetPrompt(prompt_);
    document_.tree.Add("rEAd", 1, "STORED_DOT", "Канал 1");
    std::vector<ProtocolRecord> records;
    // One record per second from 08:00:00 to 08:03:19, under the same name and number as the tree
    // entry added above.
    for (int s = 0; s < 200; ++s) records.push_back(Record(LocalTime(2008, 3, 7, 8, 0, 0) + s, "rEAd", 1, {0x41, 0x48, 0, 0}));
    test::WriteDayFile(ProtocolFolder(folder_.path()) + "07-03-2008.log", records);
    request_.output = ExportOutput::Browser;
    request_.first = request_.last = {2008, 3, 7};
  }
  void TearDown() override { platform::SetPrompt(nullptr); }

  // Drains the bridge while waiting, so posted observer calls run on this thread. Returns false if
  // the run is still going after 60 seconds.
  bool WaitFinished(ExportRun& run) {
    return bridge_.WaitWhileDraining([&] { return !run.Running(); }, 60s);
  }

  test::TempFolder folder_;
  platform::UiBridge bridge_;
  // Must stay declared after folder_, whose path its initializer reads.
  FakeDocument document_{folder_.path()};
  RecordingObserver observer_;
  ExportRequest request_;
  std::shared_ptr<platform::ScriptedPrompt> prompt_ = std::make_shared<platform::ScriptedPrompt>();
};

TEST_F(ExportRunTest, RecordingIsPausedForTheExportAndRestoredAfterIt) {
  for (bool recording : {true, false}) {
    document_.recording = recording;
    document_.changes.clear();
    // A fresh observer for each pass, so results of the first cannot satisfy the checks of the
    // second.
    RecordingObserver observer;
    ExportRun run(bridge_, observer);
    ASSERT_TRUE(run.Start(document_, request_));
    // Checked with no draining in between, so the pause must be in place when Start returns.
    EXPECT_FALSE(document_.recording);
    EXPECT_FALSE(run.Start(document_, request_)) << "one export at a time";
    ASSERT_TRUE(WaitFinished(run));
    EXPECT_TRUE(observer.finished);
    EXPECT_TRUE(observer.completed);
    EXPECT_EQ(document_.recording, recording);
    // Exactly two switches: {false, true} if recording was on, {false, false} if it was off. The
    // refused second Start must add none.
    EXPECT_EQ(document_.changes, (std::vector<bool>{false, recording}));
    EXPECT_EQ(observer.opened, (std::vector<std::string>{TempFolder(folder_.path()) + "07-03-2008.html"}));
    ASSERT_FALSE(observer.file.empty());
    EXPECT_EQ(observer.file.back(), 100);
    // Whole percentages from 0 to 100 give at most 101 different values, fewer than the 200
    // records.
    EXPECT_LE(observer.file.size(), 101u) << "only changed figures are posted";
  }
}

TEST_F(ExportRunTest, TheExportWaitsForThePollLockAndCancelEndsTheWait) {
  document_.recording = true;
  document_.lock.acquire();  // the network-settings apply is running
  {
    ExportRun run(bridge_, observer_);
    ASSERT_TRUE(run.Start(document_, request_));
    // Here the timeout is the expected result: the run must still be waiting after 200 ms.
    EXPECT_FALSE(bridge_.WaitWhileDraining([&] { return !run.Running(); }, 200ms));
    EXPECT_FALSE(test::Exists(TempFolder(folder_.path()) + "07-03-2008.html"));
    document_.lock.release();
    ASSERT_TRUE(WaitFinished(run));
    EXPECT_TRUE(observer_.completed);
  }
  // Besides checking, this takes the lock again, so the second run below can end only through
  // Cancel.
  EXPECT_TRUE(document_.lock.try_acquire()) << "the export gave the lock back";

  RecordingObserver cancelled;
  ExportRun run(bridge_, cancelled);
  ASSERT_TRUE(run.Start(document_, request_));
  run.Cancel();
  ASSERT_TRUE(WaitFinished(run));
  EXPECT_TRUE(cancelled.finished);
  EXPECT_FALSE(cancelled.completed);
  EXPECT_TRUE(cancelled.opened.empty());
  EXPECT_TRUE(document_.recording);
  document_.lock.release();
}

TEST_F(ExportRunTest, DestroyingARunningExportCancelsItAndRestoresRecording) {
  document_.recording = true;
  document_.lock.acquire();
  {
    ExportRun run(bridge_, observer_);
    ASSERT_TRUE(run.Start(document_, request_));
  }
  // The lock is still held here, so the destructor itself had to end the wait and restore
  // recording before returning.
  EXPECT_TRUE(document_.recording);
  EXPECT_FALSE(observer_.finished) << "a run that is gone reports nothing";
  // Delivers anything still queued on the bridge; none of it may reach the observer.
  bridge_.DrainPending();
  EXPECT_FALSE(observer_.finished);
  document_.lock.release();
}

TEST_F(ExportRunTest, AMissingDayIsToldThroughThePrompt) {
  // SetUp wrote a file for 7 March only, so the first day requested has none.
  request_.first = {2008, 3, 8};
  ExportRun run(bridge_, observer_);
  ASSERT_TRUE(run.Start(document_, request_));
  ASSERT_TRUE(WaitFinished(run));
  EXPECT_FALSE(observer_.completed);
  ASSERT_EQ(prompt_->asked().size(), 1u);
  EXPECT_EQ(prompt_->asked()[0].text, "Не найден файл!");
}

}  // namespace
}  // namespace measurement
