// Program folder, user folders, version and operating-system facts.

#include "platform/system.h"

#include "platform/build_info.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace platform::system {
namespace {

// Follows symbolic links, so a link to a folder counts; a path that stat cannot reach gives false.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path becomes "/", the root, so a caller for whom empty means the current folder has to
// test for it first.
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// An XDG base-directory variable counts only when it holds an absolute path.
const char* XdgBase(const char* variable) {
  const char* value = std::getenv(variable);
  return (value && value[0] == '/') ? value : nullptr;
}

}  // namespace

std::string ProgramPath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink neither terminates the text nor reports that it was cut. A result that fills the
    // buffer may be cut, so only a shorter one is taken; otherwise the buffer doubles and the link
    // is read again.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramDir() {
  const std::string path = ProgramPath();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry {};
  passwd* result = nullptr;
  // A user without an entry gives 0 with a null result, so both are tested. pw_dir points into
  // buffer and is copied into the returned string before buffer goes.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir) {
    return result->pw_dir;
  }
  return {};
}

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  // Starting at 1 keeps a leading '/' from yielding an empty part: "/a/b" makes "/a" at pos 2,
  // then "/a/b" at pos 4.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    // EEXIST also comes back when a plain file has the name, so the IsFolder check at the end
    // decides.
    if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  }
  return IsFolder(path);
}

namespace {

// The program's own folder under an XDG base folder or, without one, under its default in the home.
std::string OwnFolderUnder(const char* xdgVariable, const char* homeDefault) {
  const char* xdg = XdgBase(xdgVariable);
  const std::string base = xdg ? std::string(xdg) : HomeDir() + homeDefault;
  const std::string dir = WithSlash(base) + "gvz880/";
  MakeFolders(dir.substr(0, dir.size() - 1));
  return dir;
}

}  // namespace

std::string WritableDataDir() { return OwnFolderUnder("XDG_DATA_HOME", "/.local/share"); }

std::string CacheDir() { return OwnFolderUnder("XDG_CACHE_HOME", "/.cache"); }

std::string DefaultDataDirectory() {
  if (IsFolder(GVZ_INSTALL_DATA_DIR)) return WithSlash(GVZ_INSTALL_DATA_DIR);
  return WithSlash(GVZ_BUILD_DATA_DIR);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Without this test WithSlash would turn the empty folder into "/" and the name would land in
  // the root.
  if (folder.empty()) return name;
  return WithSlash(folder) + name;
}

const Version& ProgramVersion() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const Version version{GVZ_VERSION_MAJOR, GVZ_VERSION_MINOR, GVZ_VERSION_PATCH, GVZ_VERSION_TWEAK,
                               GVZ_VERSION_TEXT};
  return version;
}

std::string Copyright() { return GVZ_COPYRIGHT_TEXT; }

std::string OsDescription() {
  utsname u {};
  if (::uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

}  // namespace platform::system
