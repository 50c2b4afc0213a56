// The service dialogs that open at a size of their own on a small screen: the smallest the program
// is used on, 1024 x 768 with a scale factor of 1.5, leaves 682 x 512 to a window; every dialog must
// be usable there whole, and opens no bigger than the screen it appears on.

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

#include "app/gvz880_doc.h"
#include "support/frame_fixture.h"
#include "ui/block_properties_dialog.h"
#include "ui/graph_dialog.h"
#include "ui/main_frame.h"
#include "ui/regulation_dialog.h"
#include "ui/single_point_dialog.h"

namespace ui::testing {
namespace {

constexpr QSize kSmallestScreen(1024 * 2 / 3, 768 * 2 / 3);

class DialogScreenFitTest : public FrameTest {};

TEST_F(DialogScreenFitTest, EveryDialogFitsTheSmallestScreenAndOpensNoBiggerThanItsOwn) {
  Open(2, app::kStandardDevice, false);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QDialog>(app::CGVZ880Doc&, QWidget*)> make;
  };
  const Case cases[] = {
      {"single parameter", [](app::CGVZ880Doc& d, QWidget* p) { return std::make_unique<CSinglePoint>(d, p); }},
      {"set-point graph", [](app::CGVZ880Doc& d, QWidget* p) { return std::make_unique<CGrafDlg>(d, 1, p); }},
      {"element properties",
       [](app::CGVZ880Doc& d, QWidget* p) {
         return std::make_unique<CBlockPropertieDialog>(&d, &d.m_Device.m_ProgramSettings, p);
       }},
      {"regulation", [](app::CGVZ880Doc& d, QWidget* p) { return std::make_unique<CRegulDlg>(d.m_Device, p); }},
  };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDialog> dialog = c.make(*doc, frame.get());
    const QSize needed = dialog->minimumSizeHint();
    EXPECT_LE(needed.width(), kSmallestScreen.width());
    EXPECT_LE(needed.height(), kSmallestScreen.height());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QSize opened = dialog->frameGeometry().size();
    EXPECT_LE(opened.width(), screen.width());
    EXPECT_LE(opened.height(), screen.height());
    dialog->close();
  }
}

}  // namespace
}  // namespace ui::testing
