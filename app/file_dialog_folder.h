#pragma once
// The folder the program's file dialogs start in. Left to themselves they open in the working
// directory, which is the program's own folder: an installed program offers a folder the user cannot
// write, and a DBF export proposed beside nothing the user knows. They start instead where the user
// last was: the folder of the file last opened, saved or chosen in one of them.

#include <string>

class QFileDialog;

namespace app {

// The folder of `path` becomes the one the next file dialog starts in; a path without a folder
// changes nothing.
void RememberFileFolder(const std::string& path);
// The remembered folder, or empty while there is none (or it is gone).
std::string FileDialogFolder();
// Points the dialog at the remembered folder; left as it is while there is none.
void StartInFileFolder(QFileDialog& dialog);

}  // namespace app
