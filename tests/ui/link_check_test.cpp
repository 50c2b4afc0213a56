// The link check from the menu on a line where nothing answers: its reads take seconds, and the
// window goes on with its events meanwhile instead of standing still until the report.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "link/exchange_operations.h"
#include "link/exchange_texts.h"
#include "platform/bridge.h"
#include "sim/simulator.h"
#include "ui/main_frame.h"
#include "ui/support/frame_fixture.h"

namespace ui::testing {
namespace {

namespace cmd = app::cmd;

class LinkCheckTest : public FrameTest {};

TEST_F(LinkCheckTest, OnADeadLineTheWindowRunsItsEventsAndDropsAClickUntilTheReport) {
  Open();
  g_ReadFailureCount = 0;
  device->sim().InjectFault({sim::FaultKind::Silence, 0, sim::kPersistent});

  // What an event posted before the check saw when it ran.
  struct Seen {
    bool ran = false;
    bool waitCursor = false;
    std::size_t boxes = 0;
  } seen;
  QTimer::singleShot(0, frame.get(), [&] {
    seen.ran = true;
    const QCursor* cursor = QApplication::overrideCursor();
    seen.waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
    seen.boxes = prompt->asked().size();
    // A read of everything clicked meanwhile would run on the same dead line once the check ended:
    // with the check's three failed reads, its second one would stop it as a lost link.
    auto* toolBar = frame->findChild<QToolBar*>("toolBar");
    ASSERT_NE(toolBar, nullptr);
    QWidget* readAll = toolBar->widgetForAction(frame->Action(cmd::kReadAll));
    ASSERT_NE(readAll, nullptr);
    ASSERT_TRUE(readAll->isEnabled());
    QTest::mouseClick(readAll, Qt::LeftButton);
  });

  ASSERT_TRUE(frame->RouteCommand(cmd::kCheckLink));

  EXPECT_TRUE(seen.ran) << "the window took no event while the check had the line";
  EXPECT_TRUE(seen.waitCursor);
  EXPECT_EQ(seen.boxes, 0u) << "the report came before the reads had ended";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
  const std::vector<platform::PromptRequest> asked = prompt->asked();
  ASSERT_EQ(asked.size(), 1u) << "only the check's report: the click started nothing";
  EXPECT_EQ(asked[0].icon, platform::PromptIcon::Error);
  EXPECT_EQ(asked[0].text.rfind(exchange_texts::kCheckErrNErr, 0), 0u) << asked[0].text;
}

}  // namespace
}  // namespace ui::testing
