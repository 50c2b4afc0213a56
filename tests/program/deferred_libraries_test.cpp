// The program's deferred libraries: linked as the program is (the forwarding definitions and
// --as-needed), none of them is mapped before its first function is called, and each then does its
// work through the forwarding: a month archive written and read back, a workbook written, a password
// hashed and checked.

#include <gtest/gtest.h>
#include <link.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/password_store_hash.h"
#include "measurement/protocol_archive.h"

namespace {

bool Mapped(const std::string& soname) {
  struct Search {
    const std::string* soname;
    bool found;
  } search{&soname, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.size() >= s->soname->size() && name.compare(name.size() - s->soname->size(), std::string::npos, *s->soname) == 0)
          s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

class DeferredLibrariesTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/gvz_deferred_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

// One test: the libraries stay loaded once used, so the order of the checks is the order of the uses.
TEST_F(DeferredLibrariesTest, EachLibraryIsMappedOnlyOnceItsFirstFunctionIsCalledAndThenWorks) {
  for (const char* soname : {GVZ_SONAME_GSF, GVZ_SONAME_GOBJECT, GVZ_SONAME_XLSXWRITER, GVZ_SONAME_XCRYPT})
    EXPECT_FALSE(Mapped(soname)) << soname << " was mapped at start";

  const std::string day = dir_ + "/07-03-2008.log";
  std::ofstream(day, std::ios::binary) << "day log";
  {
    measurement::ProtocolArchive archive(dir_ + "/03-2008.var", true);
    ASSERT_TRUE(archive.AddFile("07-03-2008.log", day, true)) << archive.error();
  }
  EXPECT_TRUE(Mapped(GVZ_SONAME_GSF));
  EXPECT_TRUE(Mapped(GVZ_SONAME_GOBJECT));
  {
    measurement::ProtocolArchive archive(dir_ + "/03-2008.var", false);
    std::vector<std::string> names;
    ASSERT_TRUE(archive.ListStreams(names)) << archive.error();
    EXPECT_EQ(names, std::vector<std::string>{"07-03-2008.log"});
    ASSERT_TRUE(archive.ExtractFile("07-03-2008.log", dir_ + "/out/")) << archive.error();
  }
  std::ifstream extracted(dir_ + "/out/07-03-2008.log", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(extracted), {}), "day log");

  EXPECT_FALSE(Mapped(GVZ_SONAME_XLSXWRITER));
  const std::string book = dir_ + "/book.xlsx";
  lxw_workbook* workbook = workbook_new_opt(book.c_str(), nullptr);
  ASSERT_NE(workbook, nullptr);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "07-03-2008");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(worksheet_write_number(sheet, 0, 0, 1.5, nullptr), LXW_NO_ERROR);
  EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  EXPECT_TRUE(Mapped(GVZ_SONAME_XLSXWRITER));
  std::ifstream written(book, std::ios::binary);
  char magic[2] = {};
  written.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "PK");

  EXPECT_FALSE(Mapped(GVZ_SONAME_XCRYPT));
  const std::string hash = app::HashPassword("пароль");
  EXPECT_TRUE(app::IsPasswordHash(hash));
  EXPECT_TRUE(app::MatchesPasswordHash("пароль", hash));
  EXPECT_FALSE(app::MatchesPasswordHash("другой", hash));
  EXPECT_TRUE(Mapped(GVZ_SONAME_XCRYPT));
}

}  // namespace
