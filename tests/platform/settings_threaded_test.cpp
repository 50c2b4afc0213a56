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

// Two programs on one file are two stores, each with a lock of its own: a value that one of them
// sets must not be dropped by the other's write of an unrelated value a moment later (each reads
// the file, changes its value and writes the whole file back).
TEST(SettingsThreads, StoresOfTwoProgramsOnOneFileLoseNoValueOfEachOther) {
  testing::TempDir dir;
  const std::string path = dir.File("gvz880.conf");
  constexpr int kStores = 2;
  constexpr int kEach = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kStores; ++t) {
    threads.emplace_back([t, path] {
      Settings own(path);
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(own.SetDword(kProgramKey, "p" + std::to_string(t) + "_" + std::to_string(i),
                                 static_cast<std::uint32_t>(i)));
      }
    });
  }
  for (auto& th : threads) th.join();

  Settings file(path);
  EXPECT_EQ(file.Values(kProgramKey).size(), static_cast<std::size_t>(kStores * kEach));
  for (int t = 0; t < kStores; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string name = "p" + std::to_string(t) + "_" + std::to_string(i);
      EXPECT_EQ(file.GetDword(kProgramKey, name), static_cast<std::uint32_t>(i)) << name;
    }
  }
}

}  // namespace
}  // namespace platform
