#pragma once
// Each test gets a settings file and a runtime folder of its own: GVZ880_CONFIG names a file in a
// fresh temporary folder and XDG_RUNTIME_DIR points into it, so the user's settings and FIFOs are
// never touched. The old environment comes back afterwards.

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace app::testing {

class TempSettingsTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& dir() const { return dir_; }
  std::string settingsPath() const { return dir_ + "/gvz880.conf"; }
  // The settings file as it is on disk ("" when it does not exist).
  std::string SettingsFileText() const;
  // Points the settings at a file below a regular file, so every write fails.
  void MakeSettingsUnwritable();

private:
  std::string dir_;
  std::optional<std::string> savedConfig_, savedRuntime_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace app::testing
