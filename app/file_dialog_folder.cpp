/*
 * Keeps one process-wide folder under a mutex; it is handed back only while it still names a
 * directory.
 */
#include "app/file_dialog_folder.h"

#include <QFileDialog>
#include <QString>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace app {
namespace {

std::mutex g_Lock;
std::string g_strFolder;

}  // namespace

void RememberFileFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return;
  // For "/a.dbf" the slash is at 0 and substr would give an empty string, which stands for no
  // folder.
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  const std::lock_guard lock(g_Lock);
  g_strFolder = folder;
}

std::string FileDialogFolder() {
  std::string folder;
  {
    // Held only for the copy, so the disk check below blocks no other caller.
    const std::lock_guard lock(g_Lock);
    folder = g_strFolder;
  }
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return std::string();
  return folder;
}

void StartInFileFolder(QFileDialog& dialog) {
  const std::string folder = FileDialogFolder();
  if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
}

}  // namespace app
