/*
 * An event filter waits for the first expose of a main window, then narrows the calling thread and
 * the pool thread to the current CPU and lets the event go on to be painted. A zero timer
 * afterwards gives both threads their saved CPU masks and removes the filter. If pinning fails,
 * the paint runs unpinned and no second attempt is made.
 */
#include "app/first_paint_on_one_cpu.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

namespace app {

namespace {

bool IsMainWindow(const QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window && qobject_cast<QMainWindow*>(widget)) return true;
  return false;
}

}  // namespace

FirstPaintOnOneCpu::FirstPaintOnOneCpu() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  pool->start([this] { m_PoolThread = ::gettid(); });
}

bool FirstPaintOnOneCpu::eventFilter(QObject* target, QEvent* event) {
  if (m_bDone || event->type() != QEvent::Expose) return false;
  auto* window = qobject_cast<QWindow*>(target);
  if (!window || !window->isExposed() || !IsMainWindow(window)) return false;
  if (m_bPinned) return false;  // a second expose before the first was painted
  if (!Pin()) {
    m_bDone = true;
    return false;
  }
  // The expose paints the window before it returns; the CPUs go back after it.
  QTimer::singleShot(0, this, [this] { Restore(); });
  return false;
}

bool FirstPaintOnOneCpu::Pin() {
  const pid_t pool = m_PoolThread.load();
  const int cpu = ::sched_getcpu();
  // A pool id of 0 means its task has not run yet; the affinity calls would take 0 as the calling
  // thread.
  if (pool == 0 || cpu < 0) return false;
  if (::sched_getaffinity(0, sizeof m_UiCpus, &m_UiCpus) != 0) return false;
  if (::sched_getaffinity(pool, sizeof m_PoolCpus, &m_PoolCpus) != 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (::sched_setaffinity(0, sizeof one, &one) != 0) return false;
  // The calling thread is already narrowed here, so a failure has to give it its mask back.
  if (::sched_setaffinity(pool, sizeof one, &one) != 0) {
    ::sched_setaffinity(0, sizeof m_UiCpus, &m_UiCpus);
    return false;
  }
  m_bPinned = true;
  return true;
}

void FirstPaintOnOneCpu::Restore() {
  ::sched_setaffinity(0, sizeof m_UiCpus, &m_UiCpus);
  ::sched_setaffinity(m_PoolThread.load(), sizeof m_PoolCpus, &m_PoolCpus);
  m_bPinned = false;
  m_bDone = true;
  QCoreApplication::instance()->removeEventFilter(this);
}

}  // namespace app
