#include "platform/archive.h"

#include "platform/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Two programs that save the same file at the same moment (a job reading into the file that the
// interactive program saves) each clear away the temporaries of killed saves after their own rename:
// neither may take the other's temporary, still being written, for such a leftover.
TEST(AtomicFileThreads, TwoSavesOfOneFileAtOnceBothSucceed) {
  testing::TempDir dir;
  const std::string path = dir.File("config.880");
  constexpr int kSaves = 300;
  std::vector<std::thread> savers;
  for (int s = 0; s < 2; ++s) {
    savers.emplace_back([&, s] {
      for (int i = 0; i < kSaves; ++i) {
        const std::string text = "saver " + std::to_string(s) + " save " + std::to_string(i);
        try {
          WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        } catch (const std::exception& e) {
          ADD_FAILURE() << text << ": " << e.what();
        }
      }
    });
  }
  for (auto& t : savers) t.join();

  const std::string last = testing::ReadTextFile(path);
  EXPECT_TRUE(last == "saver 0 save " + std::to_string(kSaves - 1) || last == "saver 1 save " + std::to_string(kSaves - 1))
      << last;
  std::vector<std::string> left;
  DIR* folder = ::opendir(dir.path().c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") left.emplace_back(entry->d_name);
  }
  ::closedir(folder);
  EXPECT_EQ(left, std::vector<std::string>{"config.880"});
}

}  // namespace
}  // namespace platform
