// The Qt exchange dialog driven as the engine drives it: a worker thread in the transmit thread's
// place writes its lines through the bridge and ends the dialog; the buttons and keys of the dialog.

#include "link/qt/exchange_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/qt_prompt.h"
#include "link/device.h"
#include "link/exchange_texts.h"
#include "model/app_state.h"
#include "model/exchange_context.h"
#include "model/registry_settings.h"
#include "support/temp_settings.h"

namespace {

namespace texts = exchange_texts;

// Each test gets its own device, bridge and host, with at most one worker thread at a time in the
// transmit thread's place. The bridge is declared first because the host and the wakeup are built
// from it.
class ExchangeDialogTest : public app::testing::TempSettingsTest {
protected:
  void SetUp() override {
    TempSettingsTest::SetUp();
    model::WriteRegistryString("datadirectory", dir() + "/");  // no table: nothing is exchanged here
    device = std::make_unique<Device>();
    device->SetExitBits(&exitBits);
    wakeup = std::make_unique<app::QtBridgeWakeup>(bridge);
    SetExchangeHost(&host);
  }
  void TearDown() override {
    // The worker's operation works on the device, so the thread has to end before the device is
    // destroyed. Destroying a std::thread that is still joinable would also terminate the program.
    // Tests that joined it themselves leave nothing to do here.
    if (worker.joinable()) worker.join();
    SetExchangeHost(nullptr);
    wakeup.reset();
    device.reset();
    TempSettingsTest::TearDown();
  }
  // The transmit thread's part: wait for the dialog's event, then run `operation`.
  void RunWorker(platform::Event& event, std::function<void()> operation) {
    // The event is held by reference and has to outlive the thread. Assigning to `worker` while an
    // earlier thread is still joinable terminates the program, so a test that calls this twice
    // joins in between.
    worker = std::thread([&event, operation = std::move(operation)] {
      // If the event does not come within 60 seconds the operation is skipped, and the thread can
      // still be joined.
      if (event.Wait(std::chrono::seconds(60))) operation();
    });
  }

  platform::UiBridge bridge;
  QWidget mainWindow;
  QtExchangeHost host{bridge, &mainWindow};
  std::atomic<std::uint32_t> exitBits{0};
  std::unique_ptr<Device> device;
  std::unique_ptr<app::QtBridgeWakeup> wakeup;
  std::thread worker;
};

TEST_F(ExchangeDialogTest, TheWorkersLinesAndProgressShowAndTheEngineClosesTheDialog) {
  g_ProgressTotal = 3;
  model::g_ProgressDone = 0;
  Device& d = *device;
  RunWorker(d.m_hReadAllEvent, [&d] {
    for (int i = 1; i <= 3; ++i) {
      ++model::g_ProgressDone;
      ShowProgressLine("line " + std::to_string(i), i == 2, i == 2 ? kLogColourRed : kLogColourBlack, i == 3);
    }
    d.m_hCancelEvent.Set();  // no closing pause in the test
    FinishExchangeTask(nullptr);
  });
  CExchangeDlg dialog(ExchangeMode::kReadAll, &mainWindow);
  // exec() blocks this thread until the worker ends the dialog, which is why the worker is started
  // first.
  EXPECT_EQ(dialog.exec(), 0);

  EXPECT_EQ(dialog.windowTitle().toStdString(), texts::kCaptionReadAll);
  EXPECT_EQ(dialog.log()->toPlainText().toStdString(), std::string("line 1\nline 2\nline 3\n\n") + texts::kTaskDone);
  QTextBlock second = dialog.log()->document()->findBlockByNumber(1);
  const QTextCharFormat f2 = second.begin().fragment().charFormat();
  EXPECT_EQ(f2.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(f2.fontWeight(), QFont::Bold);
  const QTextCharFormat f3 = dialog.log()->document()->findBlockByNumber(2).begin().fragment().charFormat();
  EXPECT_TRUE(f3.fontItalic());
  EXPECT_EQ(f3.foreground().color(), QColor(0, 0, 0));
  EXPECT_EQ(dialog.counter()->text().toStdString(), "3 из 3");
  EXPECT_EQ(dialog.progress()->maximum(), 3);
  EXPECT_EQ(dialog.progress()->value(), 3);
  EXPECT_TRUE(dialog.elapsed()->text().startsWith("00:00:0"));
  EXPECT_FALSE(ExchangeDialogOpen());
  // The worker set this event itself. It has to be clear again once the dialog is gone, or the
  // next exchange would start out cancelled.
  EXPECT_FALSE(d.m_hCancelEvent.IsSet());
}

TEST_F(ExchangeDialogTest, CancelAndEscapeStopTheOperationAndTheEngineClosesAtOnce) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "button");
    // Both passes share one device, so the cancel bit left by the first pass would otherwise
    // satisfy the check in the second.
    exitBits = 0;
    g_ProgressTotal = 0;
    Device& d = *device;
    RunWorker(d.m_hCompareEvent, [&d] {
      // The operation goes on line by line until it is cancelled.
      for (int i = 0; i < 6000 && !d.m_hCancelEvent.IsSet(); ++i) {
        ShowProgressLine("compare", false, kLogColourBlack, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      FinishExchangeTask(nullptr);
    });
    CExchangeDlg dialog(ExchangeMode::kCompare, &mainWindow);
    bool openAfterPress = false;
    std::chrono::steady_clock::time_point pressed;
    // The timer fires inside exec()'s event loop, the only place where this thread can act while
    // the dialog is up. The worker has been writing lines for a while by then.
    QTimer::singleShot(150, &dialog, [&] {
      pressed = std::chrono::steady_clock::now();
      if (escape) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
      } else {
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
      }
      // The press only asks for a stop: the dialog has to be visible still, until the worker
      // notices the cancel event and finishes the task.
      openAfterPress = dialog.isVisible();
    });
    dialog.exec();
    const auto closed = std::chrono::steady_clock::now();
    worker.join();
    EXPECT_TRUE(openAfterPress) << "the dialog waits for the engine to end it";
    EXPECT_EQ(exitBits, model::kExitCancelled);
    EXPECT_LT(closed - pressed, std::chrono::milliseconds(2000));  // no closing pause (two seconds) after a cancel
    EXPECT_EQ(dialog.windowTitle().toStdString(), texts::kCaptionCompare);
    EXPECT_TRUE(dialog.counter()->text().isEmpty());  // no total, no counter
  }
}

TEST_F(ExchangeDialogTest, ClosingTheWindowOnlyCancels) {
  Device& d = *device;
  RunWorker(d.m_hReadAllEvent, [&d] {
    // 6000 turns of 10 ms bound the wait to about a minute if the cancel never arrives.
    for (int i = 0; i < 6000 && !d.m_hCancelEvent.IsSet(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FinishExchangeTask(nullptr);
  });
  CExchangeDlg dialog(ExchangeMode::kReadAll, &mainWindow);
  bool openAfterClose = false;
  QTimer::singleShot(100, &dialog, [&] {
    // close() is taken as a cancel request, so the window stays visible right after it and goes
    // only when the worker finishes.
    dialog.close();
    openAfterClose = dialog.isVisible();
  });
  dialog.exec();
  worker.join();
  EXPECT_TRUE(openAfterClose);
  EXPECT_EQ(exitBits, model::kExitCancelled);
}

TEST_F(ExchangeDialogTest, TheHostRunsTheDialogOverTheMainWindow) {
  Device& d = *device;
  g_ExchangeTarget = nullptr;
  RunWorker(d.m_hReadAllEvent, [&d] {
    d.m_hCancelEvent.Set();
    FinishExchangeTask(nullptr);
  });
  EXPECT_TRUE(ReadFromDevice(nullptr));
  worker.join();
  // No worker is waiting for this second call, so without a main window it has to return false at
  // once and not open a dialog that nothing would end.
  host.SetMainWindow(nullptr);
  EXPECT_FALSE(ReadFromDevice(nullptr));
}

}  // namespace
