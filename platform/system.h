#pragma once
// What the program knows about itself and where it keeps its files: the program's folder, the
// writable folder of the day logs and exports, the default data directory, the build's version and
// copyright, and a description of the operating system.

#include <string>

namespace platform::system {

// The running program file (resolved /proc/self/exe); empty when it cannot be found out.
std::string ProgramPath();
// The folder of the program file with a trailing '/'; "./" when it cannot be found out.
std::string ProgramDir();

// The user's home folder: $HOME, else the password database; empty when neither knows it.
std::string HomeDir();

// $XDG_DATA_HOME/gvz880/ (XDG_DATA_HOME only when it is an absolute path), else
// ~/.local/share/gvz880/, with a trailing '/'. Made (mode 0700, parents included) when missing;
// the path is returned even when that fails, so that the write that needs it reports the error.
std::string WritableDataDir();

// $XDG_CACHE_HOME/gvz880/ (XDG_CACHE_HOME only when it is an absolute path), else ~/.cache/gvz880/,
// with a trailing '/': what the program keeps only to work faster and can always make again. Made
// (mode 0700, parents included) when missing; the path is returned even when that fails.
std::string CacheDir();

// The installed data directory (<prefix>/share/gvz880/data/) when it exists, else the demo data
// that the build tree generates; with a trailing '/', since file names are appended to it directly.
std::string DefaultDataDirectory();

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
  int tweak = 0;
  std::string text;  // the four numbers dotted, "1.0.2.0"
};
const Version& ProgramVersion();

// The program's legal text, fixed at build time (UTF-8).
std::string Copyright();

// "sysname release machine" from uname, e.g. "Linux 6.1.0-18-amd64 x86_64"; "Linux" when uname fails.
std::string OsDescription();

// A file name in a folder named by a setting: the separator is put in where the folder lacks one. An
// empty folder leaves the name as it is (relative to the current folder).
std::string JoinPath(const std::string& folder, const std::string& name);

// Makes a folder and its missing parents with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0700);

}  // namespace platform::system
