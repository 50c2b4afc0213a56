#pragma once
// A settings file of its own for each test: XDG_CONFIG_HOME points into a fresh temporary folder and
// GVZ880_CONFIG is unset for the test's duration, so the user's settings are never touched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/settings.h"

namespace model::testing {

class TempSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Remember("XDG_CONFIG_HOME", savedXdg_);
    Remember("GVZ880_CONFIG", savedConfig_);
    char pattern[] = "/tmp/gvz_h7_settings_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    unsetenv("GVZ880_CONFIG");
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", savedXdg_);
    Restore("GVZ880_CONFIG", savedConfig_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  platform::Settings& store() { return platform::Settings::Instance(); }
  const std::string& dir() const { return dir_; }

private:
  static void Remember(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) setenv(name, slot->c_str(), 1);
    else unsetenv(name);
  }

  std::string dir_;
  std::optional<std::string> savedXdg_, savedConfig_;
};

}  // namespace model::testing
