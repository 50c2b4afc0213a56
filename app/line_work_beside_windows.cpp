/*
 * Runs blocking work on a second thread while a nested event loop keeps the windows painting. An
 * application-wide filter swallows input and collects window closes, which are carried out after
 * the work. The caller still sees a plain synchronous call, exceptions included.
 */
#include "app/line_work_beside_windows.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "app/wait_cursor.h"
#include "platform/bridge.h"

namespace app {
namespace {

// A count rather than a flag: the nested loop can deliver an event that starts another run, and
// the state must hold until the outermost one ends.
std::atomic<int> g_nRunning{0};

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// Holds back the input and the closes of the windows while the work runs. A modal box that came up
// meanwhile (one the work asks, or one of the link's own) gets its input: Qt's modality keeps it
// away from everything else.
class InputHold : public QObject {
public:
  InputHold() : m_pModalAtStart(QApplication::activeModalWidget()) {}

  std::vector<QPointer<QWidget>> closes;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (ModalCameMeanwhile()) return false;
    if (IsInput(event->type())) return true;
    // Only closes coming from the window system are held; a close() called by code passes.
    if (event->type() == QEvent::Close && event->spontaneous()) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) {
        if (std::find(closes.begin(), closes.end(), widget) == closes.end()) closes.emplace_back(widget);
        // A close event starts out accepted, so swallowing it without this would still close the
        // window.
        event->ignore();
        return true;
      }
    }
    return false;
  }

private:
  bool ModalCameMeanwhile() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != m_pModalAtStart;
  }

  QPointer<QWidget> m_pModalAtStart;
};

}  // namespace

bool LineWorkBesideWindowsRunning() { return g_nRunning.load() > 0; }

void RunLineWorkBesideWindows(const std::function<void()>& work) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Nobody watches the windows of an unattended run.
  if (!application || QThread::currentThread() != application->thread() || platform::Unattended()) {
    work();
    return;
  }
  WaitCursor wait;
  InputHold hold;
  application->installEventFilter(&hold);
  ++g_nRunning;
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // An exception leaving the thread function would terminate the program.
      failure = std::current_exception();
    }
    // Queued, so that work finishing before exec() starts still ends the loop; a direct quit()
    // that early would be lost.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // The worker uses `loop` and `failure` by reference, so it must have ended before either is read
  // or destroyed.
  worker.join();
  --g_nRunning;
  application->removeEventFilter(&hold);
  for (const QPointer<QWidget>& window : hold.closes)
    if (window && window->isVisible()) window->close();
  // Last, so that the counter, the filter and the held closes are settled even when the work
  // failed.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace app
