#pragma once
// A file dialog answered as the user does: the name typed into its field and the dialog's own accept,
// as its button calls it.

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace ui::testing {

// What the dialog showed when it came up.
struct FileDialogSeen {
  bool shown = false;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  QStringList filters;
  QString suffix;
  QString proposed;  // the name field's text
  QString folder;    // the folder it lists
  bool confirmsOverwrite = false;
};

// Runs `ask` and answers the first file dialog it opens with `typed`, or cancels it when `typed` is
// empty.
FileDialogSeen AnswerFileDialog(const std::string& typed, const std::function<void()>& ask);

}  // namespace ui::testing
