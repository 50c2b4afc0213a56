// Preloaded into a program started by the start-up benchmark: once a main window is shown it waits for
// the window's first expose, lets the window paint, writes the monotonic clock (nanoseconds) to the
// descriptor named by GVZ_STARTUP_PROBE_FD and ends the process at once. The same probe in both programs measured, so
// that neither pays for it alone.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QObject>
#include <QWindow>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class ShownProbe : public QObject {
public:
  explicit ShownProbe(int fd) : m_Fd(fd) {}

protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::ShowToParent && qobject_cast<QMainWindow*>(target) &&
        static_cast<QWidget*>(target)->isWindow()) {
      // Sent once the window is up; the window system reports its expose later. Whatever the program
      // posts after showing its window (a job's first command) must not run before that.
      target->event(event);
      for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (event->type() != QEvent::Expose) return false;
    auto* window = qobject_cast<QWindow*>(target);
    if (!window || !window->isExposed() || !IsMainWindow(window)) return false;
    target->event(event);  // the first paint belongs to "shown"
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (n > 0 && ::write(m_Fd, line, static_cast<std::size_t>(n)) != n) _exit(3);
    _exit(0);
  }

private:
  static bool IsMainWindow(QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowHandle() == window && qobject_cast<QMainWindow*>(widget)) return true;
    }
    return false;
  }

  int m_Fd;
};

void InstallProbe() {
  const char* fd = std::getenv("GVZ_STARTUP_PROBE_FD");
  if (!fd || !*fd || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->installEventFilter(new ShownProbe(std::atoi(fd)));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
