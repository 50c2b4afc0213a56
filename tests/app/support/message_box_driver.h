#pragma once
// Answers the next message box the GUI thread shows: once it is the active modal widget, records
// what it shows and presses a button (or Escape).

#include <QMessageBox>
#include <QRect>
#include <QString>

#include <functional>

namespace app::testing {

struct ShownBox {
  bool seen = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  bool onGuiThread = false;
  // Where it stood (frame included), the available area of its screen and its default button, in
  // screen coordinates.
  QRect frame;
  QRect screenArea;
  QRect defaultButtonRect;
  // The height of its text, how much of it shows at once and how far a scroll bar over it reaches.
  int textHeight = 0;
  int textShownHeight = 0;
  int textScrollRange = 0;
};

// Arms a timer on the GUI thread; `press` is the button to click, or NoButton for Escape.
void AnswerNextBox(QMessageBox::StandardButton press, ShownBox& shown);

}  // namespace app::testing
