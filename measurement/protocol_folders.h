#pragma once
// The two folders of the protocol under the program's writable data folder: "protocol" holds the day
// files and the month archives, "temp" the files of an export. Every function takes the base folder
// (the program passes platform::system::WritableDataDir()), so that tests and tools can work in a
// folder of their own.

#include <string>

namespace measurement {

// base + "/protocol/" and base + "/temp/" (a trailing slash of base is not doubled).
std::string ProtocolFolder(const std::string& base_folder);
std::string TempFolder(const std::string& base_folder);

// Creates every missing level of `path` (mode 0755 less the umask). A last level without a
// trailing slash is created as well. False with `error` set when a level cannot be made or exists
// as something other than a folder.
bool MakeFolders(const std::string& path, std::string* error = nullptr);

// Creates the base folder, "protocol" and "temp" when missing.
bool CreateProtocolFolders(const std::string& base_folder, std::string* error = nullptr);

}  // namespace measurement
