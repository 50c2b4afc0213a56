// The parsed copy of a parameter table that later loads take instead of the archive: it must give the
// very parameters the archive gives, and never stand in for an archive whose content has changed.

#include "link/parameter_table_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "link/device.h"
#include "link/support/table_archive.h"
#include "platform/support/killed_child.h"

namespace {

using linktest::TableRow;

// Everything a table record sets in its parameter, in one text.
std::string Fingerprint(const model::Parameter& p) {
  std::ostringstream out;
  out << p.Name() << '|' << p.GetDescription() << '|' << p.Type() << '|' << p.Value() << '|' << p.Status() << '|'
      << p.m_strDefault << '|' << p.m_bForceWrite << p.m_bHasIndex << p.m_bEditableTable << p.m_bSchemeLink
      << p.ChangedByUser() << '|' << p.m_nLinearIndex << ',' << p.m_nAddressOffset << ',' << p.m_nAttrPeriod << ','
      << int(p.Access()) << ',' << int(p.Owner()) << ',' << p.Decimals() << ',' << p.Lower() << ',' << p.Upper()
      << ',' << p.m_nSlotKind << ',' << (p.m_ppSlot != nullptr);
  return out.str();
}

std::vector<std::string> Fingerprints(const Device& d) {
  std::vector<std::string> out;
  for (const auto& p : d.Parameters()) out.push_back(Fingerprint(p));
  return out;
}

// Rows that reach every field: Cyrillic and empty texts, list types, defaults written always, the
// index in the address, attributes, structure codes.
std::vector<TableRow> MixedRows(char descriptionLetter = 'a') {
  std::vector<TableRow> rows;
  for (int i = 0; i < 12; ++i) {
    TableRow r;
    r.name = i == 3 ? "" : "p" + std::to_string(i);
    r.index = i * 37 - 50;
    r.indexInAddress = i % 3 == 1;
    r.typeCode = i % 2 ? 100 + i : i - 2;
    r.description = i == 5 ? "Уставка температуры №" + std::to_string(i)
                           : std::string(static_cast<std::size_t>(10 + i * 20), descriptionLetter);
    r.type = i % 3 ? "DEC_dot" : "Один:Два:Три";
    r.defaultText = i % 4 ? "?1" : "x_y";
    r.attrPeriod = i % 5;
    r.access = static_cast<std::uint8_t>(i % 3);
    r.owner = static_cast<std::uint8_t>(i % 2);
    r.decimals = i % 4;
    r.lower = -1.5f * static_cast<float>(i);
    r.upper = 2.25f * static_cast<float>(i);
    r.status = i == 7 ? "Ошибка чтения" : "";
    rows.push_back(r);
  }
  return rows;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ParameterTableCacheTest : public ::testing::Test {
protected:
  ParameterTableCacheTest() : cacheHome_(MakeCacheHome()) {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) oldCacheHome_ = old;
    ::setenv("XDG_CACHE_HOME", cacheHome_.c_str(), 1);
  }
  ~ParameterTableCacheTest() override {
    if (oldCacheHome_) {
      ::setenv("XDG_CACHE_HOME", oldCacheHome_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
    std::filesystem::remove_all(cacheHome_);
  }

  static std::string MakeCacheHome() {
    char pattern[] = "/tmp/gvz_table_cache_XXXXXX";
    return ::mkdtemp(pattern) ? std::string(pattern) : std::string();
  }
  std::string CacheFolder() const { return cacheHome_ + "/gvz880/"; }
  std::vector<std::string> Copies() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(CacheFolder(), ec)) out.push_back(e.path().string());
    return out;
  }
  // The one copy in the cache folder.
  std::string OnlyCopy() const {
    const auto copies = Copies();
    return copies.size() == 1 ? copies.front() : std::string();
  }
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  linktest::TableDataDir dir;

private:
  std::string cacheHome_;
  std::optional<std::string> oldCacheHome_;
};

TEST_F(ParameterTableCacheTest, ALaterLoadTakesTheCopyAndGetsTheParametersTheArchiveGives) {
  const std::string demo = ReadFile(std::string(GVZ_TEST_DATA_DIR) + "/parameters_m.zip");
  ASSERT_FALSE(demo.empty());
  for (const std::string& archive : {demo, linktest::TableArchive(MixedRows())}) {
    std::filesystem::remove_all(CacheFolder());
    dir.Write(kParameterTableName, archive);
    const Device first;
    ASSERT_GT(first.ParameterCount(), 0);
    const std::string copy = OnlyCopy();
    ASSERT_FALSE(copy.empty()) << "the first load left no copy";
    const ino_t made = Inode(copy);

    const Device second;
    EXPECT_EQ(second.TableProblem(), "");
    EXPECT_EQ(Fingerprints(second), Fingerprints(first));
    // A load that had not taken the copy would have put a new one in its place.
    EXPECT_EQ(Inode(copy), made);
  }
}

TEST_F(ParameterTableCacheTest, AnArchiveRewrittenWithItsSizeAndTimesKeptIsReadAnew) {
  const std::string before = linktest::TableArchive(MixedRows('a'));
  // Another content of the very same size, as a tool writing it in place within one tick would leave.
  std::string after;
  for (char letter = 'b'; letter <= 'z' && after.size() != before.size(); ++letter) {
    after = linktest::TableArchive(MixedRows(letter));
  }
  ASSERT_EQ(after.size(), before.size());
  const std::string path = dir.path() + kParameterTableName;
  dir.Write(kParameterTableName, before);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const Device first;
  ASSERT_FALSE(OnlyCopy().empty());

  dir.Write(kParameterTableName, after);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const Device second;
  dir.Write(kParameterTableName, after);
  std::filesystem::remove_all(CacheFolder());
  const Device fromTheArchive;
  EXPECT_EQ(Fingerprints(second), Fingerprints(fromTheArchive));
  EXPECT_NE(Fingerprints(second), Fingerprints(first));
}

TEST_F(ParameterTableCacheTest, ADamagedOrMissingCopyIsPassedOverAndMadeAgain) {
  dir.Write(kParameterTableName, linktest::TableArchive(MixedRows()));
  const Device whole;
  const std::string copy = OnlyCopy();
  ASSERT_FALSE(copy.empty());
  const std::string good = ReadFile(copy);
  const auto rewrite = [&](const std::string& bytes) {
    std::filesystem::remove_all(copy);
    std::ofstream(copy, std::ios::binary) << bytes;
  };
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"cut in half", [&] { rewrite(good.substr(0, good.size() / 2)); }},
      {"a byte changed in a record", [&] { std::string bad = good; bad[bad.size() * 2 / 3] ^= 0x20; rewrite(bad); }},
      {"its check changed", [&] { std::string bad = good; bad.back() ^= 0x01; rewrite(bad); }},
      {"empty", [&] { rewrite(""); }},
      {"removed", [&] { std::filesystem::remove_all(copy); }},
      {"a folder in its place", [&] { std::filesystem::remove_all(copy); std::filesystem::create_directory(copy); }},
      // Someone else's file reached through a link is no copy of ours; a pipe would block a read.
      {"a link to a good copy", [&] {
         const std::string elsewhere = copy + ".elsewhere";
         std::ofstream(elsewhere, std::ios::binary) << good;
         std::filesystem::remove_all(copy);
         std::filesystem::create_symlink(elsewhere, copy);
       }},
      {"a pipe in its place", [&] { std::filesystem::remove_all(copy); ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const Device loaded;
    EXPECT_EQ(loaded.TableProblem(), "");
    EXPECT_EQ(Fingerprints(loaded), Fingerprints(whole));
    if (!std::filesystem::is_directory(copy)) {
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(copy)));
      EXPECT_EQ(ReadFile(copy), good);
    }
    std::filesystem::remove(copy + ".elsewhere");
    std::filesystem::remove_all(copy);
    rewrite(good);
  }
}

TEST_F(ParameterTableCacheTest, ADamagedArchiveIsReportedAtEveryLoadAndNeverCopied) {
  std::string bad = linktest::TableArchive(MixedRows());
  bad[bad.size() - 6] ^= 0x55;  // the trailer's check of the inflated records
  dir.Write(kParameterTableName, bad);
  for (int load = 0; load < 2; ++load) {
    const Device d;
    EXPECT_EQ(d.ParameterCount(), 0);
    EXPECT_NE(d.TableProblem(), "");
  }
  EXPECT_TRUE(Copies().empty());
}

TEST_F(ParameterTableCacheTest, OnlyTheNewestCopiesAreKept) {
  Device d;
  for (int i = 0; i < table_cache::kMaxCachedTables + 3; ++i) {
    const std::string name = "table" + std::to_string(i) + ".zip";
    dir.Write(name, linktest::TableArchive(MixedRows(static_cast<char>('a' + i))));
    d.LoadParameterTable(name);
    ASSERT_GT(d.ParameterCount(), 0);
  }
  EXPECT_EQ(Copies().size(), static_cast<std::size_t>(table_cache::kMaxCachedTables));
}

// A load killed while it puts its copy in place (a first start with a new table, stopped at once)
// leaves the copy's temporary file, as large as the copy; nothing would ever take it away, and the
// folder would keep growing past its eight copies. One another program is still writing stays.
TEST_F(ParameterTableCacheTest, TheTemporaryOfALoadKilledWhileItStoredItsCopyIsRemovedByTheNextStore) {
  dir.Write(kParameterTableName, linktest::TableArchive(MixedRows()));
  for (int kill = 0; kill < 2; ++kill) {
    ASSERT_EQ(platform::testing::RunKilledAtFirstCall({SYS_rename, SYS_renameat, SYS_renameat2}, [] { Device d; }),
              platform::testing::ChildEnd::Killed);
  }
  ASSERT_EQ(Copies().size(), 2u) << "each killed load leaves its temporary file";
  const std::string busy = CacheFolder() + "table-0123456789abcdef.cache.Ab12Cd";
  std::ofstream(busy) << "being written";
  const int holder = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  const Device loaded;
  ::close(holder);
  EXPECT_EQ(loaded.TableProblem(), "");
  const auto left = Copies();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(std::find(left.begin(), left.end(), busy) != left.end());
  const std::string copy = left.front() == busy ? left.back() : left.front();
  EXPECT_TRUE(copy.ends_with(".cache")) << copy;
}

}  // namespace
