#pragma once
// The user interface's side of the bridge: prompts shown as Qt message boxes on the GUI thread, and
// the hook that makes the Qt event loop run the work that worker threads send or post to it.

#include <QObject>
#include <QString>

#include <string_view>

#include "platform/bridge.h"

class QWidget;

namespace app {

// The caption of the message boxes that have no owner.
inline constexpr std::string_view kProgramTitle = "GVZ880";

// Shows the request as a modal message box (its caption, plain text, icon and buttons, the first
// button the default) and returns the answer id (platform::IDOK, IDCANCEL, IDYES, IDNO). A box closed
// without a button gives the answer of its Escape button: Cancel, or No for a Yes/No box, or OK.
// An empty caption is the program's title. GUI thread only.
int ShowMessageBox(const platform::PromptRequest& request, QWidget* parent = nullptr);

// The prompt the program installs once the QApplication exists (platform::SetPrompt). Callable from
// any thread: from another one it sends the box to the GUI thread through the bridge and waits.
// Without a QApplication, or once the bridge is shut down, it answers like the console prompt.
class QtPrompt : public platform::Prompt {
public:
  explicit QtPrompt(platform::UiBridge& bridge) : m_Bridge(bridge) {}
  int Show(const platform::PromptRequest& request) override;

private:
  platform::UiBridge& m_Bridge;
};

// Makes the GUI thread's event loop drain the bridge: each time work is queued on an empty bridge, a
// queued call to UiBridge::DrainPending is posted to this object, which lives in the GUI thread.
// Construct it on the GUI thread (it binds the bridge to that thread); work queued before it existed
// is drained on the next turn of the loop. The destructor removes the hook. Like the bridge itself,
// it must outlive every thread that may still post or send.
class QtBridgeWakeup : public QObject {
public:
  explicit QtBridgeWakeup(platform::UiBridge& bridge, QObject* parent = nullptr);
  ~QtBridgeWakeup() override;
  QtBridgeWakeup(const QtBridgeWakeup&) = delete;
  QtBridgeWakeup& operator=(const QtBridgeWakeup&) = delete;

private:
  void ScheduleDrain();

  platform::UiBridge& m_Bridge;
};

// UTF-8 inside, QString at the widgets.
inline QString ToQt(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A tip's text (QToolTip, an item's tool tip) that shows as it is written. Qt shows a text that looks
// like markup as rich text: a name or a description from the data folder that holds "<U>" or "<img ...>"
// would lose part of itself or load a picture. Such a text is given as rich text that shows its
// characters; any other stays as it is.
QString PlainTipText(const QString& text);

}  // namespace app
