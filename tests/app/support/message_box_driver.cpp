/*
 * Answers a modal box from within the event loop that the box itself runs. The caller is blocked
 * while the box is up, so AnswerNextBox has to be called before it opens. Poll then looks every 5
 * ms, fills the ShownBox and presses. The timers carry only the address of the ShownBox, which
 * must live until the answer.
 */
#include "app/support/message_box_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace app::testing {
namespace {

void Poll(QMessageBox::StandardButton press, ShownBox* shown) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // Another kind of modal widget also gives null here, so the polling goes on past it.
  if (box == nullptr) {
    QTimer::singleShot(5, qApp, [press, shown] { Poll(press, shown); });
    return;
  }
  shown->seen = true;
  shown->title = box->windowTitle();
  shown->text = box->text();
  shown->icon = box->icon();
  shown->buttons = box->standardButtons();
  shown->defaultButton = box->standardButton(box->defaultButton());
  shown->onGuiThread = QThread::currentThread() == qApp->thread();
  shown->frame = box->frameGeometry();
  if (const QScreen* screen = box->screen()) shown->screenArea = screen->availableGeometry();
  if (const QPushButton* button = box->defaultButton())
    shown->defaultButtonRect = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
  if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    shown->textHeight = label->height();
    // The visible region is clipped by the parents: a label 900 high in a view of 400 gives
    // textHeight 900 and textShownHeight 400.
    shown->textShownHeight = label->visibleRegion().boundingRect().height();
    for (const QWidget* w = label->parentWidget(); w && w != box; w = w->parentWidget()) {
      if (const auto* scroll = qobject_cast<const QScrollArea*>(w))
        shown->textScrollRange = scroll->verticalScrollBar()->maximum();
    }
  }
  // Pressed last, as the box may be gone afterwards. A button named in `press` must be on the box,
  // since button() returns null for one that is not.
  if (press == QMessageBox::NoButton)
    QTest::keyClick(box, Qt::Key_Escape);
  else
    box->button(press)->click();
}

}  // namespace

void AnswerNextBox(QMessageBox::StandardButton press, ShownBox& shown) {
  QTimer::singleShot(0, qApp, [press, s = &shown] { Poll(press, s); });
}

}  // namespace app::testing
