#include "app/first_paint_on_one_cpu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QThreadPool>

#include <sched.h>

#include <future>
#include <optional>

namespace app {
namespace {

cpu_set_t CpusOf(pid_t thread) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  EXPECT_EQ(::sched_getaffinity(thread, sizeof cpus, &cpus), 0);
  return cpus;
}

// Keeps the CPUs both threads may use while it paints for the first time.
class PaintedWindow : public QMainWindow {
public:
  explicit PaintedWindow(pid_t pool) : m_Pool(pool) {}
  std::optional<cpu_set_t> uiCpus, poolCpus;

protected:
  void paintEvent(QPaintEvent* event) override {
    if (!uiCpus) {
      uiCpus = CpusOf(0);
      poolCpus = CpusOf(m_Pool);
    }
    QMainWindow::paintEvent(event);
  }

private:
  pid_t m_Pool;
};

TEST(FirstPaintOnOneCpu, TheMainWindowPaintsWithBothThreadsOnOneCpuAndBothGetTheirCpusBack) {
  const cpu_set_t uiBefore = CpusOf(0);
  if (CPU_COUNT(&uiBefore) < 2) GTEST_SKIP() << "a single CPU: there is nothing to share";
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(1);  // as the program has it
  FirstPaintOnOneCpu firstPaint;
  qApp->installEventFilter(&firstPaint);
  // With one thread the pool runs its tasks in turn: this one comes after the one that names it.
  std::promise<void> ran;
  pool->start([&ran] { ran.set_value(); });
  ran.get_future().wait();
  const pid_t poolThread = firstPaint.PoolThread();
  ASSERT_NE(poolThread, 0);
  const cpu_set_t poolBefore = CpusOf(poolThread);

  PaintedWindow window(poolThread);
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTRY_VERIFY_WITH_TIMEOUT(firstPaint.Done(), 10000);

  ASSERT_TRUE(window.uiCpus.has_value()) << "the window was not painted";
  EXPECT_EQ(CPU_COUNT(&*window.uiCpus), 1);
  EXPECT_TRUE(CPU_EQUAL(&*window.uiCpus, &*window.poolCpus)) << "the pool's thread was on another CPU";
  const cpu_set_t uiAfter = CpusOf(0);
  const cpu_set_t poolAfter = CpusOf(poolThread);
  EXPECT_TRUE(CPU_EQUAL(&uiAfter, &uiBefore));
  EXPECT_TRUE(CPU_EQUAL(&poolAfter, &poolBefore));
}

}  // namespace
}  // namespace app
