// A random user of the program: the program's own application object, document and main window in
// this process, the simulated demo device behind COM9, and a driver that from a seed picks what a
// user could do next (menu commands, toolbar buttons, clicks and edits in the trees and tables,
// dialog buttons, Escape and Enter, closing windows, the device going silent and coming back) and
// logs every step. A window that stops answering is reported with the stacks of all threads.
//
//   gvz880-random-user SEED [STEPS]      exit 0: the run ended as the program ends;
//                                        2: the program could not be left; 3: a hang
//
// Build with -DGVZ_WITH_RANDOM_USER=ON (best with -DGVZ_SANITIZE=address,undefined).

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/command_ids.h"
#include "app/gvz880_app.h"
#include "app/gvz880_app_document.h"
#include "app/gvz880_doc.h"
#include "app/modification_wizard.h"
#include "app/line_work_beside_windows.h"
#include "model/app_state.h"
#include "model/registry_settings.h"
#include "model/zone_questions.h"
#include "platform/com_ports.h"
#include "sim/simulator.h"
#include "ui/block_properties_dialog.h"
#include "ui/main_frame.h"
#include "ui/zone_question_dialogs.h"

namespace {

// The number ties two settings in main together: the alias that leads to the simulator's line and
// the port_number the program reads. They must agree, or the program opens a port with no device
// behind it.
constexpr int kComNumber = 9;
constexpr int kBaud = 115200;
// Longer than the longest wait the window is allowed (a calibration poll on a dead line, ~31 s).
constexpr int kHangSeconds = 75;

// Second of the steady clock at which the latest step began. Zero means that no step has run yet,
// so the watchdog does not count the time of the program's start.
std::atomic<long> g_LastBeat{0};
std::atomic<bool> g_Done{false};
std::string g_LastStep;

// The steady clock does not jump when the system time is set, so a clock change cannot look like a
// hang.
long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Flushed line by line because the run can end through _exit, which drops whatever stdio still
// holds in its buffer. The last step must be in the log then.
void Log(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Text(const QString& s) { return s.toStdString(); }

// Builds a log name from the parts the widget has, for example QPushButton#apply 'OK'. A window
// adds its title in brackets, and a message box the first 90 characters of its text. Null gives
// "(none)".
std::string Describe(QWidget* w) {
  if (!w) return "(none)";
  std::string d = w->metaObject()->className();
  if (!w->objectName().isEmpty()) d += "#" + Text(w->objectName());
  if (auto* b = qobject_cast<QAbstractButton*>(w)) d += " '" + Text(b->text()) + "'";
  if (w->isWindow() && !w->windowTitle().isEmpty()) d += " [" + Text(w->windowTitle()) + "]";
  if (auto* box = qobject_cast<QMessageBox*>(w)) d += " \"" + Text(box->text().left(90)) + "\"";
  return d;
}

// Runs in its own thread, so it keeps working while the GUI thread is blocked. Dialog loops do not
// trip it: the timer steps go on inside them and renew the beat. The longest planned pause between
// steps is about 3 s, far below the limit.
void Watchdog() {
  while (!g_Done.load()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long last = g_LastBeat.load();
    // Whole seconds and a strict comparison: with a limit of 75 the report comes at a difference
    // of 76 or more.
    if (last && NowSeconds() - last > kHangSeconds) {
      std::fprintf(stdout, "HANG: no step for %d s after: %s\n", kHangSeconds, g_LastStep.c_str());
      std::fflush(stdout);
      // gdb attaches to this same process from a child shell, and system() waits until the stacks
      // are printed. Without gdb on the machine the HANG line above is still there and the exit
      // code is the same.
      const std::string cmd = "gdb -batch -p " + std::to_string(::getpid()) +
                              " -ex 'thread apply all bt 30' 2>/dev/null | grep -v '^\\[New LWP'";
      [[maybe_unused]] int rc = std::system(cmd.c_str());
      std::fflush(stdout);
      ::_exit(3);
    }
  }
}

// Works on the GUI thread as a chain of single-shot timers, one per step, so steps run in
// whichever event loop is active, including that of a dialog opened by an earlier step.
// Application and device are held by reference and must outlive the object. Choices come from one
// generator, so an additional draw anywhere shifts all later choices of a seed.
class RandomUser {
public:
  RandomUser(app::CGVZ880App& app, sim::Simulator& device, unsigned seed, int steps)
      : app_(app), device_(device), random_(seed), steps_(steps) {}

  // Needs an event loop to fire, which may already be the loop of a dialog shown during the
  // program's start.
  void Start() { QTimer::singleShot(200, [this] { Step(); }); }
  bool Ended() const { return ending_; }

private:
  // Returns 0 to n - 1. For n <= 0 it returns 0 without a draw, so a caller must check for an
  // empty list before it uses the result as an index.
  int Pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random_); }
  // Pick(100) gives 0 to 99, so Chance(60) holds for 0 to 59, Chance(0) never holds and
  // Chance(100) always does.
  bool Chance(int percent) { return Pick(100) < percent; }

  template <class T>
  std::vector<T*> Visible(QWidget* root) {
    std::vector<T*> out;
    if (!root) return out;
    for (T* w : root->findChildren<T*>()) {
      auto* widget = static_cast<QWidget*>(w);
      // A dialog is an object child of its parent window, so findChildren also returns widgets of
      // other windows. The window() comparison leaves those out, and disabled widgets are dropped
      // because they would ignore the click.
      if (widget->isVisible() && widget->isEnabled() && widget->window() == root->window()) out.push_back(w);
    }
    return out;
  }

  // QTest types only ASCII; other letters go as key events with their text, as a keyboard layout
  // gives them.
  static void TypeText(QWidget* w, const std::string& text) {
    for (QChar c : QString::fromStdString(text)) {
      // The target is looked up anew for each character: the first key can open an editor in a
      // table cell, and the rest of the text then belongs to that editor. QPointer turns null if a
      // key handler destroys the widget.
      QPointer<QWidget> target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
      if (!target) return;
      // Printable ASCII goes through QTest. A tab has code 9, so it takes the other branch as
      // Key_unknown with its text and does not act as the Tab key that moves the focus.
      if (c.unicode() < 128 && c.unicode() >= 32) {
        QTest::keyClick(target, static_cast<char>(c.unicode()));
      } else {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        // The press may have closed and deleted the target, and then there is nothing left to
        // release the key on.
        if (!target) return;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
      }
    }
  }

  // Called before the action itself, so the last line of the log and the watchdog's report name
  // the step that blocked or crashed.
  void Say(const std::string& what) {
    g_LastStep = "step " + std::to_string(step_) + ": " + what;
    Log(g_LastStep);
  }

  void Schedule() {
    // Normally 10 to 159 ms. In 8 of 100 cases the next line replaces this with 500 to 2999 ms.
    int delay = 10 + Pick(150);
    if (Chance(8)) delay = 500 + Pick(2500);
    QTimer::singleShot(delay, [this] { Step(); });
  }

  // Chooses the window a real user could reach: an open pop-up first, then the active modal
  // window, then perhaps a non-modal dialog, and last the main window. It can be entered again
  // while an earlier step is still inside a dialog's loop, so code after an action that opens a
  // window may run many steps later.
  void Step() {
    // Set at the start of the step, so time spent blocked in the step's own action counts towards
    // the hang limit.
    g_LastBeat = NowSeconds();
    ++step_;
    // The next step first: this one may open a dialog whose loop runs until a later step ends it.
    Schedule();
    if (step_ > steps_) ending_ = true;
    // Leaving gets 400 steps beyond the planned number: with 300 steps the run gives up at step
    // 701. An earlier exit command does not shorten this, since the count starts from steps_.
    if (ending_ && step_ > steps_ + 400) {
      Say("the program could not be left");
      // Stops the watchdog's check before the process ends. _exit runs no destructors and skips
      // the clean-up at the end of main, so the temporary home stays on disk.
      g_Done = true;
      std::fflush(stdout);
      ::_exit(2);
    }
    // A pop-up takes the mouse and keyboard even above a modal dialog, so it has to be handled
    // before the modal window is asked for.
    if (QWidget* popup = QApplication::activePopupWidget()) return OnPopup(popup);
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // A window that stays up a long time: once, the stacks of every thread, to see what it waits for.
      if (modal != lastModal_) {
        lastModal_ = modal;
        modalSince_ = NowSeconds();
        modalDumped_ = false;
      } else if (!modalDumped_ && NowSeconds() - modalSince_ > kHangSeconds) {
        // The event loop is alive here and steps keep coming, so the watchdog sees nothing wrong.
        // The flag is set before the dump and limits it to one per window.
        modalDumped_ = true;
        Log("STUCK: " + Describe(modal) + " is up for " + std::to_string(kHangSeconds) + " s");
        for (QTextEdit* log : modal->findChildren<QTextEdit*>()) Log("its log: " + Text(log->toPlainText().right(2000)));
        for (QLabel* label : modal->findChildren<QLabel*>()) Log("its label: " + Text(label->text()));
        const std::string cmd = "gdb -batch -p " + std::to_string(::getpid()) +
                                " -ex 'thread apply all bt 25' 2>/dev/null | grep -v '^\\[New LWP'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
        std::fflush(stdout);
      }
      return OnModal(modal);
    }
    // A top-level window other than the main one (a non-modal dialog).
    for (QWidget* top : QApplication::topLevelWidgets()) {
      // Each such dialog gets its own even draw. With two of them open, the first gets the step in
      // 50 of 100 cases, the second in 25 and the main window in 25.
      if (top->isVisible() && (!app_.MainWindow() || top != app_.MainWindow()->Window()) && qobject_cast<QDialog*>(top) &&
          Chance(50)) {
        return OnModal(top);
      }
    }
    OnMainWindow();
  }

  // For a menu with a usable entry, 60 of 100 steps click an entry, 28 press Escape, 6 Down and 6
  // Enter. Entries that open a submenu are left out of the click.
  void OnPopup(QWidget* popup) {
    if (auto* menu = qobject_cast<QMenu*>(popup); menu && Chance(60)) {
      std::vector<QAction*> actions;
      for (QAction* a : menu->actions())
        if (a->isEnabled() && a->isVisible() && !a->isSeparator() && !a->menu()) actions.push_back(a);
      if (!actions.empty()) {
        QAction* a = actions[Pick(static_cast<int>(actions.size()))];
        Say("pop-up menu: " + Text(a->text()));
        const QRect r = menu->actionGeometry(a);
        // Clicking at the entry's place, rather than triggering the action, sends the choice
        // through the menu, which closes as it does for a mouse.
        QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
        return;
      }
    }
    if (Chance(70)) {
      Say("pop-up " + Describe(popup) + ": Escape");
      QTest::keyClick(popup, Qt::Key_Escape);
    } else {
      const int k = Chance(50) ? Qt::Key_Down : Qt::Key_Return;
      Say(std::string("pop-up ") + Describe(popup) + (k == Qt::Key_Down ? ": Down" : ": Enter"));
      QTest::keyClick(popup, static_cast<Qt::Key>(k));
    }
  }

  // Also serves visible non-modal dialogs passed in by Step. It has three modes: careful while the
  // program starts, purposeful while leaving, and otherwise a weighted random choice.
  void OnModal(QWidget* dialog) {
    // Before the main window is up, most ways out of the start's dialogs end the run at once.
    if (app_.MainWindow() && app_.MainWindow()->Window()->isVisible()) shown_ = true;
    // shown_ stays set once the main window has been seen, so the careful mode does not come back.
    // Leaving skips it, because the buttons avoided here are then the wanted ones. If nothing in
    // this block applies, the general choice below takes over.
    if (!shown_ && !ending_) {
      for (QAbstractButton* b : Visible<QAbstractButton>(dialog))
        if ((b->text().contains(QString::fromUtf8("Готово")) && Chance(60)) ||
            (b->text().contains(QString::fromUtf8("Вперед")) && Chance(30))) {
          Say(Describe(dialog) + ": click " + Describe(b));
          QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
          return;
        }
      auto combos = Visible<QComboBox>(dialog);
      if (!combos.empty() && Chance(30) && combos.front()->count() > 0) {
        QComboBox* c = combos.front();
        const int i = Pick(c->count());
        Say(Describe(dialog) + ": choose item " + std::to_string(i) + " of " + Describe(c));
        c->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so handlers connected to that signal need it sent by hand.
        emit c->activated(i);
        return;
      }
      auto views = Visible<QAbstractItemView>(dialog);
      if (!views.empty() && Chance(40)) return ClickInView(views[Pick(static_cast<int>(views.size()))], Describe(dialog));
      std::vector<QAbstractButton*> buttons;
      for (QAbstractButton* b : Visible<QAbstractButton>(dialog))
        if (!b->text().contains(QString::fromUtf8("Выход")) && !b->text().contains(QString::fromUtf8("Отмен")))
          buttons.push_back(b);
      if (!buttons.empty()) {
        QAbstractButton* b = buttons[Pick(static_cast<int>(buttons.size()))];
        Say(Describe(dialog) + ": click " + Describe(b));
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        return;
      }
    }
    const int what = Pick(100);
    // Each matching button gets its own draw: with two of them the shares are 60, 24 and 16 for
    // Escape. The draw lets another way out have its turn when one button does not close the
    // dialog.
    if (ending_) {
      // Leave: Escape, or a button that says no or cancel, else any.
      for (QAbstractButton* b : Visible<QAbstractButton>(dialog)) {
        const QString t = b->text();
        if (t.contains(QString::fromUtf8("Нет")) || t.contains(QString::fromUtf8("Отмен")) ||
            t.contains(QString::fromUtf8("Закрыть")) || t.contains("OK") || t.contains(QString::fromUtf8("Выход"))) {
          if (Chance(60)) {
            Say("leaving, " + Describe(dialog) + ": click " + Describe(b));
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            return;
          }
        }
      }
      Say("leaving, " + Describe(dialog) + ": Escape");
      QTest::keyClick(dialog, Qt::Key_Escape);
      return;
    }
    // The limits rise, so a choice whose widgets are absent falls through to the next test that
    // can act. In a dialog without buttons, edits, combo boxes, spin boxes and views, every draw
    // from 0 to 79 ends as Escape.
    if (what < 35) {
      auto buttons = Visible<QAbstractButton>(dialog);
      if (!buttons.empty()) {
        QAbstractButton* b = buttons[Pick(static_cast<int>(buttons.size()))];
        Say(Describe(dialog) + ": click " + Describe(b));
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        return;
      }
    }
    if (what < 50) {
      auto edits = Visible<QLineEdit>(dialog);
      if (!edits.empty()) {
        QLineEdit* e = edits[Pick(static_cast<int>(edits.size()))];
        const std::string t = RandomText();
        Say(Describe(dialog) + ": type '" + t + "' into " + Describe(e));
        // TypeText sends its keys to the focus widget, so the field needs the focus first. The
        // selection makes the first typed character replace the old text; an empty text types
        // nothing and leaves the old one.
        e->setFocus();
        e->selectAll();
        TypeText(e, t);
        return;
      }
    }
    if (what < 56) {
      auto combos = Visible<QComboBox>(dialog);
      if (!combos.empty()) {
        QComboBox* c = combos[Pick(static_cast<int>(combos.size()))];
        if (c->count() > 0) {
          const int i = Pick(c->count());
          Say(Describe(dialog) + ": choose item " + std::to_string(i) + " of " + Describe(c));
          c->setCurrentIndex(i);
          emit c->activated(i);
          return;
        }
      }
    }
    if (what < 62) {
      auto spins = Visible<QAbstractSpinBox>(dialog);
      if (!spins.empty()) {
        QAbstractSpinBox* s = spins[Pick(static_cast<int>(spins.size()))];
        const bool up = Chance(50);
        Say(Describe(dialog) + (up ? ": step up " : ": step down ") + Describe(s));
        QTest::keyClick(s, up ? Qt::Key_Up : Qt::Key_Down);
        return;
      }
    }
    if (what < 70) {
      auto views = Visible<QAbstractItemView>(dialog);
      if (!views.empty()) return ClickInView(views[Pick(static_cast<int>(views.size()))], Describe(dialog));
    }
    if (what < 80) {
      Say(Describe(dialog) + ": Escape");
      // Sent to the focus widget, so an open cell editor can take the key before the dialog does.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
      return;
    }
    if (what < 87) {
      Say(Describe(dialog) + ": Enter");
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
      return;
    }
    if (what < 91) {
      // The window manager's close is spontaneous; while line work runs it is held until its end.
      if (app::LineWorkBesideWindowsRunning()) return Say(Describe(dialog) + ": close button (held)");
      Say(Describe(dialog) + ": close button of the window");
      dialog->close();
      return;
    }
    // The device's state can change while a dialog is up, including one that is waiting for an
    // answer.
    if (what < 95) return DeviceStep();
    Say("wait");
  }

  void OnMainWindow() {
    // The result is null while the start has not produced a main window yet, and the step is then
    // only logged.
    auto* frame = dynamic_cast<ui::CMainFrame*>(app_.MainWindow());
    if (!frame) {
      Say("no main window");
      return;
    }
    if (ending_) {
      Say("leaving: Файл > Выход");
      // Triggering a disabled action does nothing, so the command states are refreshed before Exit
      // is used. If the program stays open, the next step on the main window tries again.
      frame->UpdateCommandStates();
      if (QAction* exit = frame->Action(app::cmd::kAppExit)) exit->trigger();
      return;
    }
    // Shares of 100: 22 menu, 8 toolbar, 6 tabs, 34 views, 15 keys, 5 device, 1 close and 9
    // waiting. A page without views passes its share on to the keys, and up to step 50 the close
    // becomes a wait.
    const int what = Pick(100);
    if (what < 22) return MenuCommand(*frame);
    if (what < 30) return ToolbarButton(*frame);
    if (what < 36) {
      const int count = frame->Tabs()->count();
      const int i = Pick(count);
      Say("tab " + std::to_string(i) + " '" + Text(frame->Tabs()->tabText(i)) + "'");
      QTabBar* bar = frame->Tabs()->tabBar();
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
      return;
    }
    if (what < 70) {
      QWidget* page = frame->Tabs()->currentWidget();
      auto views = Visible<QAbstractItemView>(page ? page : frame);
      if (!views.empty()) return ClickInView(views[Pick(static_cast<int>(views.size()))], "main");
    }
    if (what < 85) return KeyToFocus();
    if (what < 90) return DeviceStep();
    if (what < 91 && step_ > 50) {
      if (app::LineWorkBesideWindowsRunning()) return Say("close button of the main window (held)");
      Say("close button of the main window");
      frame->close();
      // With no modal window left after the close, the run goes over to leaving, even if the main
      // window is still there; later steps then use the Exit command.
      if (!QApplication::activeModalWidget()) ending_ = true;
      return;
    }
    Say("wait");
  }

  // Gathers the enabled entries of the whole menu bar, submenus included, and triggers one without
  // opening a menu. Exit joins the choice only from half of the planned steps on, for example from
  // step 150 of 300.
  void MenuCommand(ui::CMainFrame& frame) {
    // As opening the menu does: its items get their states first.
    frame.UpdateCommandStates();
    std::vector<QAction*> actions;
    std::vector<std::string> paths;
    // A std::function, because the lambda has to call itself for submenus.
    std::function<void(QMenu*, const std::string&)> collect = [&](QMenu* menu, const std::string& path) {
      for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const std::string p = path + " > " + Text(a->text());
        if (a->menu()) {
          collect(a->menu(), p);
          continue;
        }
        if (!a->isEnabled()) continue;
        // Leaving the program is a step of its own at the end.
        if (a == frame.Action(app::cmd::kAppExit) && step_ < steps_ / 2) continue;
        // The two lists grow together, so one index gives both the action and its path for the
        // log.
        actions.push_back(a);
        paths.push_back(p);
      }
    };
    for (QAction* top : frame.menuBar()->actions())
      if (top->menu()) collect(top->menu(), Text(top->text()));
    if (actions.empty()) return Say("menu: nothing enabled");
    const int i = Pick(static_cast<int>(actions.size()));
    Say("menu " + paths[i]);
    // Set before the trigger, since the command may open a question whose loop runs further steps,
    // and those must already know that the program is being left.
    if (actions[i] == frame.Action(app::cmd::kAppExit)) ending_ = true;
    actions[i]->trigger();
  }

  // Buttons without a default action are skipped, as the log line takes its text from that action.
  void ToolbarButton(ui::CMainFrame& frame) {
    frame.UpdateCommandStates();
    std::vector<QToolButton*> buttons;
    for (QToolButton* b : frame.ToolBar()->findChildren<QToolButton*>())
      if (b->isVisible() && b->isEnabled() && b->defaultAction()) buttons.push_back(b);
    if (buttons.empty()) return Say("toolbar: nothing enabled");
    QToolButton* b = buttons[Pick(static_cast<int>(buttons.size()))];
    Say("toolbar '" + Text(b->defaultAction()->text()) + "'");
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }

  void ClickInView(QAbstractItemView* view, const std::string& where) {
    QAbstractItemModel* model = view->model();
    if (!model) return Say(where + ": view without a model");
    // A random visible index: walk down from the root, taking expanded children now and then.
    QModelIndex parent;
    QModelIndex index;
    // Goes down at most six levels. At an expanded branch it stops in 30 of 100 cases and
    // otherwise picks among the children; if these turn out empty, the index of the level above is
    // kept.
    for (int depth = 0; depth < 6; ++depth) {
      const int rows = model->rowCount(parent);
      const int cols = model->columnCount(parent);
      if (rows <= 0 || cols <= 0) break;
      index = model->index(Pick(rows), Pick(cols), parent);
      // By Qt's convention children hang on column 0, while the picked index may be in any column,
      // so branch questions go to the first cell of the row.
      const QModelIndex first = model->index(index.row(), 0, parent);
      // Only what is shown: the children of an expanded branch.
      auto* tree = qobject_cast<QTreeView*>(view);
      if (!model->hasChildren(first) || (tree && !tree->isExpanded(first)) || Chance(30)) break;
      parent = first;
    }
    if (!index.isValid()) return Say(where + ": empty " + Describe(view));
    // Must come before visualRect, which gives viewport coordinates: a row scrolled out of view
    // would otherwise fail the test below. Hidden rows and columns still fail it.
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    const std::string at = " at row " + std::to_string(index.row()) + " col " + std::to_string(index.column()) +
                           " '" + Text(model->data(index).toString()).substr(0, 40) + "'";
    if (!r.isValid() || !view->viewport()->rect().intersects(r)) return Say(where + ": index not shown" + at);
    const QPoint p = r.center();
    const int how = Pick(100);
    if (how < 45) {
      Say(where + ": click " + Describe(view) + at);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
    } else if (how < 70) {
      Say(where + ": double click " + Describe(view) + at);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, p);
    } else if (how < 80) {
      Say(where + ": right click " + Describe(view) + at);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
      // A simulated mouse click produces no context menu event, so it is sent separately, after a
      // left click that selects the row. If the handler runs a menu here, later steps serve it
      // through OnPopup.
      QContextMenuEvent event(QContextMenuEvent::Mouse, p, view->viewport()->mapToGlobal(p));
      QCoreApplication::sendEvent(view->viewport(), &event);
    } else if (how < 90) {
      Say(where + ": click and F2 " + Describe(view) + at);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
      QTest::keyClick(view, Qt::Key_F2);
    } else {
      const std::string t = RandomText();
      Say(where + ": click and type '" + t + "' Enter " + Describe(view) + at);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
      TypeText(view, t);
      // Looked up again after typing, because the focus may have moved into a cell editor, and
      // Enter should reach that editor to finish the input.
      if (QWidget* f = QApplication::focusWidget()) QTest::keyClick(f, Qt::Key_Return);
    }
  }

  void KeyToFocus() {
    QWidget* f = QApplication::focusWidget();
    // With no focus widget the key goes to the main window, if there is one.
    if (!f && app_.MainWindow()) f = app_.MainWindow()->Window();
    if (!f) return Say("no window for a key");
    static const std::vector<std::pair<Qt::Key, const char*>> keys = {
        {Qt::Key_Escape, "Escape"}, {Qt::Key_Return, "Enter"}, {Qt::Key_Down, "Down"}, {Qt::Key_Up, "Up"},
        {Qt::Key_Tab, "Tab"},       {Qt::Key_Space, "Space"},  {Qt::Key_F2, "F2"},     {Qt::Key_Delete, "Delete"},
        {Qt::Key_Right, "Right"},   {Qt::Key_Left, "Left"},    {Qt::Key_PageDown, "PageDown"},
        {Qt::Key_Home, "Home"},     {Qt::Key_End, "End"},      {Qt::Key_Backspace, "Backspace"},
        {Qt::Key_Plus, "+"},        {Qt::Key_Minus, "-"},
    };
    if (Chance(25)) {
      const std::string t = RandomText();
      Say("type '" + t + "' into " + Describe(f));
      TypeText(f, t);
      return;
    }
    const auto& k = keys[Pick(static_cast<int>(keys.size()))];
    Say(std::string("key ") + k.second + " to " + Describe(f));
    QTest::keyClick(f, k.first);
  }

  // Shares of 100: 35 silence, 45 clearing the fault, 10 random faults and 10 error codes.
  // Clearing weighs most, so the device does not stay mute for the greater part of a run.
  void DeviceStep() {
    const int what = Pick(100);
    if (what < 35) {
      Say("device: silent");
      device_.InjectFault({sim::FaultKind::Silence, 0, sim::kPersistent, 0});
    } else if (what < 80) {
      Say("device: back");
      device_.ClearFault();
    } else if (what < 90) {
      Say("device: answers with errors now and then");
      sim::FaultRate rate;
      rate.percent = 20;
      rate.kinds = {sim::FaultKind::Silence, sim::FaultKind::Corrupt, sim::FaultKind::Cut,
                    sim::FaultKind::Late, sim::FaultKind::Duplicate};
      // Drawn from the run's own generator, so the fault pattern also follows from the seed on the
      // command line.
      rate.seed = static_cast<std::uint32_t>(Pick(1000));
      device_.InjectFaultRate(rate);
    } else {
      // Gives 1 to 60; zero is left out.
      const int code = 1 + Pick(60);
      Say("device: error code " + std::to_string(code) + " for the next 3 requests");
      device_.InjectFault({sim::FaultKind::DeviceError, code, 3, 0});
    }
  }

  std::string RandomText() {
    // Input at the edges of parsers: 2147483648 and -2147483649 lie one step outside a signed
    // 32-bit integer, 3.40282e39 is about ten times the largest float, and 25:61 is no time of
    // day. Others try a decimal comma, spaces around a number, printf directives, Cyrillic letters
    // and empty input.
    static const std::vector<std::string> texts = {
        "0",  "1",   "-1",   "7",       "1.5",  "-0.001", "99999999", "abc", "",   " 5",   "5 ",
        "1,5", "12:30", "25:61", "1e9", "0x10", "нет",   "да",       "%s%n", "\t", "2147483648",
        "-2147483649", "00000000000000000001", "ЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪЪ", "3.40282e39", "nan", "inf"};
    return texts[Pick(static_cast<int>(texts.size()))];
  }

  app::CGVZ880App& app_;
  sim::Simulator& device_;
  std::mt19937 random_;
  int steps_;
  int step_ = 0;
  // Goes from false to true and is not reset, so a run that has begun to leave does not return to
  // random work.
  bool ending_ = false;
  bool shown_ = false;
  // Becomes null when the window is destroyed, so a new dialog created at the same address is
  // still seen as a new one.
  QPointer<QWidget> lastModal_;
  long modalSince_ = 0;
  bool modalDumped_ = false;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEED [STEPS]\n", argv[0]);
    return 64;
  }
  // Text that is not a number gives seed 0. The same in STEPS gives 0 steps, and the run then
  // starts leaving with its first step.
  const unsigned seed = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const int steps = argc > 2 ? std::atoi(argv[2]) : 300;

  // A home of its own, and no browser for the pages the program opens.
  char pattern[] = "/tmp/gvz-random-user-XXXXXX";
  // mkdtemp writes the final name into the array, which therefore has to be writable and is copied
  // only afterwards.
  if (!::mkdtemp(pattern)) return 70;
  const std::string dir = pattern;
  ::mkdir((dir + "/run").c_str(), 0700);
  ::mkdir((dir + "/bin").c_str(), 0700);
  WriteFile(dir + "/bin/xdg-open", "#!/bin/sh\nexit 0\n");
  ::chmod((dir + "/bin/xdg-open").c_str(), 0700);
  ::setenv("PATH", (dir + "/bin:" + std::getenv("PATH")).c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
  ::setenv("GVZ880_CONFIG", (dir + "/gvz880.conf").c_str(), 1);
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Log("seed " + std::to_string(seed) + ", " + std::to_string(steps) + " steps, home " + dir);

  // Qt keeps references to these, so they must live as long as the application object. It gets
  // only a program name and does not see the seed and steps.
  int argcQt = 1;
  char name[] = "gvz880";
  char* argvQt[] = {name, nullptr};
  QApplication qt(argcQt, argvQt);
  // On Unix QApplication takes the locale from the environment, so this has to follow it.
  // Otherwise C number functions could expect a decimal comma.
  std::setlocale(LC_NUMERIC, "C");

  model::WriteRegistryString("datadirectory", std::string(GVZ_DEMO_DATA_DIR) + "/");
  sim::Simulator::Options simOptions;
  simOptions.tablePath = std::string(GVZ_DEMO_DATA_DIR) + "/parameters.tsv";
  simOptions.baud = kBaud;
  sim::Simulator device(simOptions);
  // Done before the program runs, so that opening the COM number already leads to the simulator's
  // end of the line.
  platform::SetComAlias(kComNumber, device.SlavePath());
  device.Start();
  model::WriteRegistryDword("port_number", kComNumber);
  model::WriteRegistryDword("baud_rate", kBaud);
  // Taken from the simulator rather than written as a number, so the program asks for the address
  // the device answers to.
  model::WriteRegistryDword("address", static_cast<std::uint32_t>(device.ActiveSettings().address));
  model::WriteRegistryDword(app::kConverterSetting, 1);

  // Hooks through which the application layer reaches the user interface; they are registered
  // before Run, which builds the windows.
  app::RegisterFrameFactory(ui::MainFrameFactory());
  model::SetZoneQuestions(std::make_shared<ui::QtZoneQuestions>());
  app::RegisterProgramNetSettingsEditor(ui::RunProgramNetSettingsDialog);

  // Started early but idle until the first step sets g_LastBeat.
  std::thread watchdog(Watchdog);
  int code = 0;
  {
    app::CGVZ880App::Options options;
    options.programDir = dir;
    options.callerDir = dir;
    // The inner block destroys the application while the watchdog and the device still run, so a
    // hang in its clean-up is reported too, and the program can close its port against a live
    // line.
    app::CGVZ880App application(model::theAppState(), std::move(options));
    application.InstallQtPrompt();
    application.InstallQtTranslation();
    application.SetDocumentFactory(app::GVZ880DocumentFactory(application));
    RandomUser user(application, device, seed, steps);
    // Fires in the first event loop that runs inside Run, so dialogs of the start are already
    // served by the random user.
    QTimer::singleShot(0, [&] { user.Start(); });
    code = application.Run({});
  }
  // Must come before the join, which would otherwise wait forever. The watchdog notices it after
  // at most about a second of sleep.
  g_Done = true;
  watchdog.join();
  device.Stop();
  // The program's own exit code is only logged; the tool returns 0 for any run that gets here.
  Log("ended with exit code " + std::to_string(code));
  std::error_code ec;
  // The overload with an error code does not throw when something in the directory cannot be
  // removed.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
