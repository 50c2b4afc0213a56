#include "app/notice_window.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace app {
namespace {

int g_PaintPassDepth = 0;  // the user-interface thread's alone

}  // namespace

std::unique_ptr<QDialog> ShowNoticeWindow(QWidget* parent, const char* utf8Text) {
  const QString text = QString::fromUtf8(utf8Text);
  auto notice = std::make_unique<QDialog>(parent);
  notice->setWindowTitle(text);
  auto* layout = new QVBoxLayout(notice.get());
  layout->addWidget(new QLabel(text, notice.get()));
  notice->show();
  // The work that follows keeps the event loop from running: paint the text now.
  notice->repaint();
  return notice;
}

void LetShownWindowsPaint() {
  struct Pass {
    Pass() { ++g_PaintPassDepth; }
    ~Pass() { --g_PaintPassDepth; }
  } pass;
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool InsidePaintPass() { return g_PaintPassDepth > 0; }

}  // namespace app
