/*
 * Answers a modal file dialog from within its own event loop: the timer keeps ticking while `ask`
 * blocks, finds the dialog, notes what it shows and then accepts or rejects it.
 */
#include "ui/support/file_dialog_answer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace ui::testing {

FileDialogSeen AnswerFileDialog(const std::string& typed, const std::function<void()>& ask) {
  FileDialogSeen seen;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || seen.shown) return;
    seen.shown = true;
    seen.mode = dialog->acceptMode();
    seen.filters = dialog->nameFilters();
    seen.suffix = dialog->defaultSuffix();
    seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    seen.folder = dialog->directory().absolutePath();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    seen.proposed = name->text();
    if (typed.empty()) {
      dialog->reject();
      return;
    }
    name->setText(QString::fromStdString(typed));
    // QFileDialog declares accept() protected; through the public QDialog one the virtual call
    // still reaches the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();
  });
  driver.start();
  ask();
  driver.stop();
  return seen;
}

}  // namespace ui::testing
