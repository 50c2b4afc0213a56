// A day is extracted by several threads: chunks are inflated side by side and written in their
// order. What lands in the file, and the failure reported, must be those of one pass over the chunks
// from the first to the last.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <set>
#include <string>
#include <vector>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_folders.h"
#include "measurement/support/protocol_test_support.h"

namespace measurement {
namespace {

using test::Bytes;
using test::Exists;
using test::ListFolder;
using test::ReadBytes;

constexpr std::size_t kChunks = 9;  // more than the workers: every slot is used again

class ProtocolArchiveExtractionTest : public ::testing::Test {
protected:
  // The day and its chunks are made once: compressing them is the slow part of these tests.
  static void SetUpTestSuite() {
    day_ = test::PseudoRandomBytes(kChunks * ProtocolArchive::kChunkSize - 4321, 17);
    for (std::size_t i = 0; i < kChunks; ++i) {
      const auto from = day_.begin() + static_cast<long>(i * ProtocolArchive::kChunkSize);
      const auto to = i + 1 == kChunks ? day_.end() : from + static_cast<long>(ProtocolArchive::kChunkSize);
      chunks_.push_back(test::MakeChunk(Bytes(from, to)));
    }
  }
  static void TearDownTestSuite() {
    day_ = {};
    chunks_ = {};
  }
  void SetUp() override { ASSERT_TRUE(CreateProtocolFolders(base())); }
  const std::string& base() const { return folder_.path(); }
  std::string ArchivePath() const { return ProtocolFolder(base()) + "03-2008.var"; }
  std::string Target() const { return TempFolder(base()) + "07-03-2008.log"; }

  // The day's stream with the compressed data of `damaged` chunks spoilt and, when `cut_in` names a
  // chunk, the stream ending three bytes into that chunk's header.
  void WriteDay(const std::set<std::size_t>& damaged, std::size_t cut_in = kChunks) {
    Bytes stream;
    for (std::size_t i = 0; i < kChunks; ++i) {
      Bytes chunk = chunks_[i];
      if (i == cut_in) {
        stream.insert(stream.end(), chunk.begin(), chunk.begin() + 3);
        break;
      }
      if (damaged.count(i)) chunk[20] ^= 0xFF;
      stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    test::WriteCompoundFile(ArchivePath(), {{"07-03-2008.log", stream}});
  }

  test::TempFolder folder_;
  static inline Bytes day_;
  static inline std::vector<Bytes> chunks_;
};

TEST_F(ProtocolArchiveExtractionTest, ADayOfManyChunksComesBackWhole) {
  test::WriteBytes(ProtocolFolder(base()) + "07-03-2008.log", day_);
  {
    ProtocolArchive archive(ArchivePath(), true);
    ASSERT_TRUE(archive.AddFile("07-03-2008.log", ProtocolFolder(base()) + "07-03-2008.log", false)) << archive.error();
  }
  for (int round = 0; round < 3; ++round) {
    ProtocolArchive archive(ArchivePath(), false);
    ASSERT_TRUE(archive.ExtractFile("07-03-2008.log", TempFolder(base()))) << archive.error();
    ASSERT_EQ(ReadBytes(Target()), day_) << "round " << round;
  }
}

TEST_F(ProtocolArchiveExtractionTest, TheEarliestBadChunkIsReported) {
  struct Case {
    const char* what;
    std::set<std::size_t> damaged;
    std::size_t cut_in;
    const char* expected;
  } cases[] = {
      {"the first chunk damaged", {0}, kChunks, "does not decompress to its raw length (zlib -3) at chunk 0 "},
      {"two chunks damaged", {6, 3}, kChunks, "does not decompress to its raw length (zlib -3) at chunk 3 "},
      {"a damaged chunk just before a cut header", {1}, 2,
       "does not decompress to its raw length (zlib -3) at chunk 1 "},
      {"a damaged chunk before a cut header", {6}, 8, "does not decompress to its raw length (zlib -3) at chunk 6 "},
      {"a cut header after good chunks", {}, 7, "truncated chunk header at chunk 7 "},
      {"the last chunk damaged", {kChunks - 1}, kChunks, "at chunk 8 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDay(c.damaged, c.cut_in);
    ProtocolArchive archive(ArchivePath(), false);
    EXPECT_FALSE(archive.ExtractFile("07-03-2008.log", TempFolder(base())));
    EXPECT_NE(archive.error().find(c.expected), std::string::npos) << archive.error();
    EXPECT_EQ(ListFolder(TempFolder(base())), std::vector<std::string>{});
  }
  WriteDay({});
  ProtocolArchive archive(ArchivePath(), false);
  ASSERT_TRUE(archive.ExtractFile("07-03-2008.log", TempFolder(base()))) << archive.error();
  EXPECT_EQ(ReadBytes(Target()), day_);
}

TEST_F(ProtocolArchiveExtractionTest, AFullDiskFailsTheExtractionAndLeavesNoFile) {
  WriteDay({});
  // The limit stops the write inside the third chunk.
  struct rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 2'500'000;
  {
    ProtocolArchive archive(ArchivePath(), false);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool extracted = archive.ExtractFile("07-03-2008.log", TempFolder(base()));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(extracted);
    EXPECT_NE(archive.error().find("cannot write the extracted day at chunk 2 "), std::string::npos) << archive.error();
    EXPECT_NE(archive.error().find("Файл слишком велик (код 27)"), std::string::npos) << archive.error();
  }
  EXPECT_EQ(ListFolder(TempFolder(base())), std::vector<std::string>{});
  ProtocolArchive archive(ArchivePath(), false);
  ASSERT_TRUE(archive.ExtractFile("07-03-2008.log", TempFolder(base()))) << "with room again it extracts";
  EXPECT_EQ(ReadBytes(Target()), day_);
}

}  // namespace
}  // namespace measurement
