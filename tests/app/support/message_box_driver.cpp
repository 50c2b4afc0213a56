#include "app/support/message_box_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace app::testing {
namespace {

void Poll(QMessageBox::StandardButton press, ShownBox* shown) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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
