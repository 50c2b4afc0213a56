#include "app/notice_window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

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

}  // namespace app
