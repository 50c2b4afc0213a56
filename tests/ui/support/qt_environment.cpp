// One QApplication for the whole test program, on the offscreen platform, and a settings folder of
// its own, so that elements that store their settings never touch the user's file.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/gvz_ui_tests_XXXXXX";
    if (mkdtemp(pattern)) {
      settingsDir_ = pattern;
      setenv("XDG_CONFIG_HOME", settingsDir_.c_str(), 1);
      setenv("XDG_DATA_HOME", settingsDir_.c_str(), 1);
      unsetenv("GVZ880_CONFIG");
    }
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    std::error_code ec;
    if (!settingsDir_.empty()) std::filesystem::remove_all(settingsDir_, ec);
  }

private:
  int argc_ = 1;
  char name_[16] = "gvz_ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::string settingsDir_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
