/*
 * Shows message boxes through QtPrompt and through ShowMessageBox, and checks the wording, icon
 * and buttons on screen as well as the answer that comes back. Every case follows the same order:
 * arrange the button press, make the call that blocks until the box closes, then compare what the
 * driver recorded in a ShownBox. Everything runs on the test's own thread, so no wakeup hook is
 * installed on the bridge.
 */
#include "app/qt_prompt.h"

#include <gtest/gtest.h>

#include "app/support/message_box_driver.h"

namespace app {
namespace {

using platform::PromptButtons;
using platform::PromptIcon;
using Box = QMessageBox;

// The Escape rows fix what closing without a choice means: a lone Ok answers IDOK, while OkCancel
// answers IDCANCEL.
struct BoxCase {
  PromptButtons buttons;
  Box::StandardButton press;  // NoButton: Escape
  int answer;
  Box::StandardButtons shownButtons;
};

TEST(QtPrompt, MessageBoxShowsTheRequestAndGivesThePlatformAnswerIds) {
  const BoxCase cases[] = {
      {PromptButtons::Ok, Box::Ok, platform::IDOK, Box::Ok},
      {PromptButtons::Ok, Box::NoButton, platform::IDOK, Box::Ok},
      {PromptButtons::OkCancel, Box::Cancel, platform::IDCANCEL, Box::Ok | Box::Cancel},
      {PromptButtons::OkCancel, Box::NoButton, platform::IDCANCEL, Box::Ok | Box::Cancel},
      {PromptButtons::YesNo, Box::Yes, platform::IDYES, Box::Yes | Box::No},
      {PromptButtons::YesNo, Box::No, platform::IDNO, Box::Yes | Box::No},
      {PromptButtons::YesNoCancel, Box::Cancel, platform::IDCANCEL, Box::Yes | Box::No | Box::Cancel},
      {PromptButtons::YesNoCancel, Box::No, platform::IDNO, Box::Yes | Box::No | Box::Cancel},
  };
  platform::UiBridge bridge;
  QtPrompt prompt(bridge);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.buttons) << " " << static_cast<int>(c.press));
    testing::ShownBox shown;
    // Must come before Show, which returns only once the box has been answered.
    testing::AnswerNextBox(c.press, shown);
    const int answer = prompt.Show({"Ошибка", "Строка 1\n<b>Строка 2</b>", PromptIcon::Error, c.buttons});
    // Stops here if no box came up, since the recorded fields would then mean nothing.
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(shown.title, QString::fromUtf8("Ошибка"));
    EXPECT_EQ(shown.text, QString::fromUtf8("Строка 1\n<b>Строка 2</b>"));
    EXPECT_EQ(shown.icon, Box::Critical);
    EXPECT_EQ(shown.buttons, c.shownButtons);
    // The default is the accepting button: Ok for the Ok and OkCancel sets, Yes for YesNo and
    // YesNoCancel.
    EXPECT_EQ(shown.defaultButton, c.buttons == PromptButtons::Ok || c.buttons == PromptButtons::OkCancel
                                       ? Box::Ok
                                       : Box::Yes);
  }
}

TEST(QtPrompt, EmptyCaptionIsTheProgramTitleAndIconsMap) {
  const std::pair<PromptIcon, Box::Icon> icons[] = {{PromptIcon::Info, Box::Information},
                                                     {PromptIcon::Warning, Box::Warning},
                                                     {PromptIcon::Question, Box::Question}};
  for (const auto& [icon, shownIcon] : icons) {
    testing::ShownBox shown;
    testing::AnswerNextBox(Box::Ok, shown);
    ShowMessageBox({"", "text", icon, PromptButtons::Ok});
    ASSERT_TRUE(shown.seen);
    EXPECT_EQ(shown.title, ToQt(kProgramTitle));
    EXPECT_EQ(shown.icon, shownIcon);
  }
}

}  // namespace
}  // namespace app
