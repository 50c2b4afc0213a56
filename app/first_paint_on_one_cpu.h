#pragma once
// The first paint of the main window with the user-interface thread and the thread of Qt's global
// pool on one CPU. Qt splits each large fill of a paint into pieces for that pool and waits for them
// (the program gives the pool one thread); the first paint of the main window makes some 150 such
// hand-overs, and on a machine where waking a thread on another CPU takes a hundred microseconds they
// cost more than the drawing. On one CPU a hand-over is a switch between two threads. Both threads get
// the CPUs they had back as soon as the paint is done; nothing else is held to a CPU.
//
// Installed on the application; removes itself after the first main window was exposed.

#include <QObject>

#include <sched.h>
#include <sys/types.h>

#include <atomic>

namespace app {

class FirstPaintOnOneCpu : public QObject {
public:
  // Needs the QApplication; starts the global pool's thread and keeps it (it must not end and leave
  // its number to another thread before the paint).
  FirstPaintOnOneCpu();

  // Whether the paint has come and both threads have their CPUs back.
  bool Done() const { return m_bDone; }
  // The pool's thread, once its first task ran; 0 before.
  pid_t PoolThread() const { return m_PoolThread.load(); }

protected:
  bool eventFilter(QObject* target, QEvent* event) override;

private:
  bool Pin();
  void Restore();

  std::atomic<pid_t> m_PoolThread{0};
  cpu_set_t m_UiCpus{};
  cpu_set_t m_PoolCpus{};
  bool m_bPinned = false;
  bool m_bDone = false;
};

}  // namespace app
