/*
 * Compares what the program reports about its folders, version and operating system with other
 * sources: the build's path macros, stat, realpath and the /proc files. The user-folder tests
 * point HOME, and where needed XDG_DATA_HOME, into a temporary folder, so the folders they expect
 * lie inside it.
 */
#include "platform/system.h"

#include "platform/build_info.h"

#include "platform/support/scoped_env.h"
#include "platform/support/temp_dir.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform::system {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty when the path does not resolve. Resolving both sides lets a build tree reached through a
// symbolic link still compare equal.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Empty when the file cannot be read, which the caller has to check.
std::string FirstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(ProgramFolder, IsTheFolderOfTheRunningBinary) {
  const std::string dir = ProgramDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(RealPath(dir), RealPath(std::string(GVZ_BINARY_DIR) + "/tests"));
  EXPECT_EQ(ProgramPath(), dir + "gvz_platform_tests");
}

class UserFolders : public ::testing::Test {
protected:
  testing::TempDir dir_;
  // Declared after dir_ because its initialiser uses dir_, and destroyed before it. File() just
  // joins names, so the home folder does not exist yet and WritableDataDir() has to make it.
  testing::ScopedEnv home_{"HOME", dir_.File("home")};
};

TEST_F(UserFolders, WritableDataDirFollowsXdgDataHome) {
  {
    testing::ScopedEnv xdg("XDG_DATA_HOME", dir_.File("data"));
    EXPECT_EQ(WritableDataDir(), dir_.File("data") + "/gvz880/");
    EXPECT_TRUE(IsFolder(dir_.File("data/gvz880")));
  }
  // A relative or an empty value counts as unset, so the path under HOME is expected.
  for (const char* unusable : {"relative/data", ""}) {
    testing::ScopedEnv xdg("XDG_DATA_HOME", std::string(unusable));
    EXPECT_EQ(WritableDataDir(), dir_.File("home") + "/.local/share/gvz880/") << unusable;
  }
  EXPECT_TRUE(IsFolder(dir_.File("home/.local/share/gvz880")));
  struct stat st {};
  ASSERT_EQ(stat(dir_.File("home/.local/share/gvz880").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);  // nobody else reads the user's logs
}

TEST_F(UserFolders, MakeFoldersBuildsParentsAndReportsAFileInTheWay) {
  EXPECT_TRUE(MakeFolders(dir_.File("a/b/c")));
  EXPECT_TRUE(IsFolder(dir_.File("a/b/c")));
  // Asking again for an existing folder is a success, not an error.
  EXPECT_TRUE(MakeFolders(dir_.File("a/b/c")));
  testing::WriteTextFile(dir_.File("plain"), "x");
  EXPECT_FALSE(MakeFolders(dir_.File("plain")));
  EXPECT_FALSE(MakeFolders(dir_.File("plain/sub")));
  EXPECT_FALSE(MakeFolders(""));
}

TEST_F(UserFolders, HomeComesFromTheEnvironmentOrThePasswordDatabase) {
  EXPECT_EQ(HomeDir(), dir_.File("home"));
  testing::ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_FALSE(HomeDir().empty());
}

TEST(DataDirectory, IsTheInstalledDataOrTheBuildTreesDemoData) {
  const std::string dir = DefaultDataDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // Decided at run time, as the answer differs between a machine with the program's data installed
  // and a plain build tree.
  if (IsFolder(GVZ_INSTALL_DATA_DIR)) {
    EXPECT_EQ(RealPath(dir), RealPath(GVZ_INSTALL_DATA_DIR));
  } else {
    // Without an installation the build tree's demo data is the default.
    EXPECT_EQ(dir, std::string(GVZ_TEST_DATA_DIR) + "/");
  }
}

TEST(DataDirectory, FileNamesJoinWithOneSeparator) {
  EXPECT_EQ(JoinPath("/opt/gvz880/data", "parameters.zip"), "/opt/gvz880/data/parameters.zip");
  EXPECT_EQ(JoinPath("/opt/gvz880/data/", "parameters.zip"), "/opt/gvz880/data/parameters.zip");
  EXPECT_EQ(JoinPath("", "parameters.zip"), "parameters.zip");
  // The root already ends in a separator, so it must not become two.
  EXPECT_EQ(JoinPath("/", "parameters.zip"), "/parameters.zip");
}

TEST(Version, FourNumbersEachBelow256AndTheirDottedText) {
  const Version& v = ProgramVersion();
  for (int part : {v.major, v.minor, v.patch, v.tweak}) {
    EXPECT_GE(part, 0);
    EXPECT_LT(part, 256);
  }
  EXPECT_EQ(v.text, text::Format("%d.%d.%d.%d", v.major, v.minor, v.patch, v.tweak));
}

TEST(Version, CopyrightFitsTheDocumentsCodePage) {
  const std::string legal = Copyright();
  // rfind with position 0 matches at the start or nowhere, which makes it a prefix test.
  EXPECT_EQ(legal.rfind("\xC2\xA9 ", 0), 0u) << legal;
  bool lossless = false;
  text::Utf8ToCp1251(legal, &lossless);
  EXPECT_TRUE(lossless);
}

TEST(OperatingSystem, DescribesTheKernelAsProcReportsIt) {
  const std::string os = OsDescription();
  const std::string type = FirstLineOf("/proc/sys/kernel/ostype");
  const std::string release = FirstLineOf("/proc/sys/kernel/osrelease");
  ASSERT_FALSE(type.empty());
  EXPECT_EQ(os.rfind(type + " " + release + " ", 0), 0u) << os;
  // The 2 stands for the two spaces, so at least one more character must follow the second.
  EXPECT_GT(os.size(), type.size() + release.size() + 2);  // the machine follows
}

}  // namespace
}  // namespace platform::system
