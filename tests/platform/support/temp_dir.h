#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.

#include <string>

namespace platform::testing {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

private:
  std::string path_;
};

// Writes `contents` to `path` (plain, not atomically); throws on failure.
void WriteTextFile(const std::string& path, const std::string& contents);
// The whole file as text; throws on failure.
std::string ReadTextFile(const std::string& path);

}  // namespace platform::testing
