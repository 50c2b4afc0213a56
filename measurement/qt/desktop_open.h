#pragma once
// A file the program wrote for the user (the parameter list, a protocol export) opened with the
// desktop's application for it. A desktop without one is told to the user with the file's path, so
// that the command does not seem to have done nothing.

#include <string>

namespace measurement {

// True when the desktop took the file.
bool OpenWrittenFile(const std::string& path);

}  // namespace measurement
