#include "app/qt_prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QTextDocument>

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

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

int ShowMessageBox(const platform::PromptRequest& request, QWidget* parent) {
  QMessageBox box(parent);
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
