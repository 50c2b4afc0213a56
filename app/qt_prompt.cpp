#include "app/qt_prompt.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace app {
namespace {

QMessageBox::Icon ToQtIcon(platform::PromptIcon icon) {
  switch (icon) {
    case platform::PromptIcon::Info: return QMessageBox::Information;
    case platform::PromptIcon::Warning: return QMessageBox::Warning;
    case platform::PromptIcon::Error: return QMessageBox::Critical;
    case platform::PromptIcon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(platform::PromptButtons buttons) {
  switch (buttons) {
    case platform::PromptButtons::Ok: return QMessageBox::Ok;
    case platform::PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case platform::PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case platform::PromptButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

// The answer of a box closed without a button.
int EscapeAnswer(platform::PromptButtons buttons) {
  switch (buttons) {
    case platform::PromptButtons::Ok: return platform::IDOK;
    case platform::PromptButtons::YesNo: return platform::IDNO;
    case platform::PromptButtons::OkCancel:
    case platform::PromptButtons::YesNoCancel: return platform::IDCANCEL;
  }
  return platform::IDCANCEL;
}

// A message box sizes itself to its whole text, however tall that makes it: a long list (the DBF import's
// missing parameters) on a small screen or at a large scale factor puts its buttons below the screen's
// edge. Such a box keeps within the screen and scrolls its text instead.
class ScreenFittingBox : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    KeepWithinScreen();
  }
  bool event(QEvent* event) override {
    // The base class would size the box by its whole text again.
    if (m_pScroll && event->type() == QEvent::LayoutRequest) return QDialog::event(event);
    return QMessageBox::event(event);
  }

private:
  // Room for the frame a window system puts around the box (borders, a title bar), known only once
  // it is shown.
  static constexpr int kFrameBorder = 4;
  static constexpr int kTitleBar = 30;

  void KeepWithinScreen() {
    if (m_pScroll) return;
    const QScreen* shownOn = screen();
    if (!shownOn) return;
    const QRect area = shownOn->availableGeometry();
    const int room = area.height() - kTitleBar - 2 * kFrameBorder;
    if (height() <= room) return;
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const int at = grid && label ? grid->indexOf(label) : -1;
    if (at < 0) return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    m_pScroll = new QScrollArea(this);
    m_pScroll->setObjectName(QStringLiteral("boxTextScroll"));
    m_pScroll->setFrameShape(QFrame::NoFrame);
    m_pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pScroll->setWidgetResizable(true);
    m_pScroll->setWidget(label);
    grid->addWidget(m_pScroll, row, column, rows, columns);
    m_pScroll->show();  // made while the box is being shown: the layout alone would show it only later
    // The text keeps the width it was wrapped to: the box grows by the scroll bar, as far as the screen
    // allows.
    const int bar = m_pScroll->verticalScrollBar()->sizeHint().width();
    const int width = std::min(this->width() + bar, area.width() - 2 * kFrameBorder);
    setFixedSize(width, room);
    const int rightmost = std::max(area.left(), area.right() + 1 - frameGeometry().width());
    move(std::clamp(pos().x(), area.left(), rightmost), area.top());
  }

  QScrollArea* m_pScroll = nullptr;
};

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

int ShowMessageBox(const platform::PromptRequest& request, QWidget* parent) {
  ScreenFittingBox box(parent);
  box.setWindowTitle(ToQt(request.caption.empty() ? kProgramTitle : std::string_view(request.caption)));
  box.setTextFormat(Qt::PlainText);  // texts may hold names and paths, never markup
  box.setText(ToQt(request.text));
  box.setIcon(ToQtIcon(request.icon));
  box.setStandardButtons(ToQtButtons(request.buttons));
  box.setDefaultButton(DefaultAnswer(request.buttons) == platform::IDYES ? QMessageBox::Yes
                                                                          : QMessageBox::Ok);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return platform::IDOK;
    case QMessageBox::Cancel: return platform::IDCANCEL;
    case QMessageBox::Yes: return platform::IDYES;
    case QMessageBox::No: return platform::IDNO;
    default: return EscapeAnswer(request.buttons);
  }
}

int QtPrompt::Show(const platform::PromptRequest& request) {
  if (!HaveWidgets()) return platform::ConsolePrompt().Show(request);
  if (m_Bridge.IsUiThread()) return ShowMessageBox(request);
  int answer = EscapeAnswer(request.buttons);
  if (!m_Bridge.Send([&] { answer = ShowMessageBox(request); }))
    return platform::ConsolePrompt().Show(request);
  return answer;
}

QtBridgeWakeup::QtBridgeWakeup(platform::UiBridge& bridge, QObject* parent)
    : QObject(parent), m_Bridge(bridge) {
  m_Bridge.BindToCurrentThread();
  m_Bridge.SetWakeup([this] { ScheduleDrain(); });
  ScheduleDrain();
}

QtBridgeWakeup::~QtBridgeWakeup() { m_Bridge.SetWakeup({}); }

void QtBridgeWakeup::ScheduleDrain() {
  // Runs on the posting thread; the call itself is queued to this object's (the GUI) thread.
  QMetaObject::invokeMethod(this, [this] { m_Bridge.DrainPending(); }, Qt::QueuedConnection);
}

QString PlainTipText(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

}  // namespace app
