/*
 * Keeps the old values of two environment variables, points them into a fresh folder, and restores
 * them before deleting it. Fixtures built on this one call its SetUp first and its TearDown last.
 */
#include "app/support/temp_settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace app::testing {
namespace {

// An unset variable stays apart from an empty one, so that Put can unset it again.
std::optional<std::string> Get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void Put(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

void TempSettingsTest::SetUp() {
  // Saved before the assertion below: GoogleTest runs TearDown even after a failed SetUp, and it
  // would otherwise unset both variables.
  savedConfig_ = Get("GVZ880_CONFIG");
  savedRuntime_ = Get("XDG_RUNTIME_DIR");
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/gvz_h9_app_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  setenv("GVZ880_CONFIG", settingsPath().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
}

void TempSettingsTest::TearDown() {
  Put("GVZ880_CONFIG", savedConfig_);
  Put("XDG_RUNTIME_DIR", savedRuntime_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TempSettingsTest::SettingsFileText() const { return ReadFile(settingsPath()); }

void TempSettingsTest::MakeSettingsUnwritable() {
  WriteFile(dir_ + "/plain-file", "x");
  // A plain file in the middle of the path stops root as well, which file permissions would not.
  setenv("GVZ880_CONFIG", (dir_ + "/plain-file/gvz880.conf").c_str(), 1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace app::testing
