/*
 * Derives the two folder paths from a base folder and makes them one level at a time; a level that
 * already exists as a folder counts as made, so repeated calls succeed.
 */
#include "measurement/protocol_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "measurement/protocol_texts.h"
#include "platform/error_text.h"

namespace measurement {
namespace {

std::string WithSlash(const std::string& folder) {
  // An empty base stays empty: a slash here would move the folders from the working directory to
  // the root.
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

bool MakeOneLevel(const std::string& path, std::string* error) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  // Kept at once, since stat below may overwrite errno.
  const int err = errno;
  struct stat st{};
  // stat follows links, so a symbolic link to a folder passes.
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (error) *error = std::string(kCannotMakeFolderText) + path + ": " + platform::SystemErrorText(err == EEXIST ? ENOTDIR : err);
  return false;
}

}  // namespace

std::string ProtocolFolder(const std::string& base_folder) { return WithSlash(base_folder) + "protocol/"; }

std::string TempFolder(const std::string& base_folder) { return WithSlash(base_folder) + "temp/"; }

bool MakeFolders(const std::string& path, std::string* error) {
  // Searching from 1 skips a leading slash: "/a/b/" makes "/a", then "/a/b", and ends at the slash
  // in position 4, the last character.
  for (std::size_t pos = path.find('/', 1); ; pos = path.find('/', pos + 1)) {
    const std::string level = path.substr(0, pos);
    if (!level.empty() && !MakeOneLevel(level, error)) return false;
    if (pos == std::string::npos || pos + 1 >= path.size()) return true;
  }
}

bool CreateProtocolFolders(const std::string& base_folder, std::string* error) {
  // The first call also makes the base; when it fails, "temp" is not tried, and levels already
  // made stay.
  return MakeFolders(ProtocolFolder(base_folder), error) && MakeFolders(TempFolder(base_folder), error);
}

}  // namespace measurement
