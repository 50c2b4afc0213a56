#include "platform/settings.h"

#include "platform/support/scoped_env.h"
#include "platform/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(SettingsThreads, ConcurrentWritersLoseNothing) {
  testing::TempDir dir;
  testing::ScopedEnv own("GVZ880_CONFIG", std::nullopt);
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path());
  constexpr int kThreads = 4;
  constexpr int kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      Settings& s = Settings::Instance();
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_TRUE(s.SetDword(kProgramKey, name, static_cast<std::uint32_t>(t * 1000 + i)));
        EXPECT_EQ(s.GetDword(kProgramKey, name), static_cast<std::uint32_t>(t * 1000 + i));
        EXPECT_TRUE(s.SetString(kDevicesKey, name, name));
        s.Values(kProgramKey);
      }
    });
  }
  for (auto& th : threads) th.join();

  Settings file(dir.File("haldmir/gvz880.conf"));
  EXPECT_EQ(file.Values(kProgramKey).size(), static_cast<std::size_t>(kThreads * kEach));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
      EXPECT_EQ(file.GetDword(kProgramKey, name), static_cast<std::uint32_t>(t * 1000 + i)) << name;
      EXPECT_EQ(file.GetString(kDevicesKey, name), name) << name;
    }
  }
}

}  // namespace
}  // namespace platform
