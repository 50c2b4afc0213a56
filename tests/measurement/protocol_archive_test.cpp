/*
 * Exercises the month archive, a compound file in which each day log is one stream of compressed
 * chunks. Days are added through ProtocolArchive and read back three ways: by its own extraction,
 * by an independent reader, and from streams built by hand. The failure tests share one pattern:
 * take the archive's bytes, provoke an error, then require the same bytes, the source file still
 * in place and an error text. An open ProtocolArchive holds its file exclusively, so the helpers
 * open one for a single operation and let it go before the next.
 */
#include "measurement/protocol_archive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "measurement/protocol_folders.h"
#include "measurement/support/protocol_test_support.h"

namespace measurement {
namespace {

using test::Bytes;
using test::Exists;
using test::ListFolder;
using test::ReadBytes;
using test::WriteBytes;

class ProtocolArchiveTest : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running without its folders.
  void SetUp() override { ASSERT_TRUE(CreateProtocolFolders(base())); }
  const std::string& base() const { return folder_.path(); }
  // The folder path already ends with a separator, so the name is simply appended.
  std::string Protocol(const std::string& name) const { return ProtocolFolder(base()) + name; }
  std::string ArchivePath() const { return Protocol("03-2008.var"); }

  // A day file added to the month archive; the source is kept.
  void AddDay(const std::string& name, const Bytes& content) {
    WriteBytes(Protocol(name), content);
    // Local to the helper, so the archive is released on return; a later open of the same month
    // would otherwise get no storage.
    ProtocolArchive archive(ArchivePath(), true);
    // The false keeps the source file. ASSERT leaves only this helper, and the calling test goes
    // on after the failure is recorded.
    ASSERT_TRUE(archive.AddFile(name, Protocol(name), false)) << archive.error();
  }

  // The streams as an independent reader sees them; fails the test when it cannot run.
  std::vector<test::OleStream> OlefileStreams(const std::string& path) {
    auto dump = test::ReadWithOlefile(path);
    EXPECT_EQ(dump.error, "") << "the independent reader of compound files did not run";
    return dump.streams;
  }

  // Opens the archive itself, so the caller must not have it open at the same time.
  std::vector<std::string> Listed(const std::string& path) {
    ProtocolArchive archive(path, false);
    std::vector<std::string> names;
    EXPECT_TRUE(archive.ListStreams(names)) << archive.error();
    return names;
  }

  // Gives empty bytes both for an empty file and for one that was not written. A test that expects
  // an empty day has to check separately that the file exists.
  Bytes Extracted(const std::string& name) {
    ProtocolArchive archive(ArchivePath(), false);
    EXPECT_TRUE(archive.ExtractFile(name, TempFolder(base()))) << archive.error();
    return Exists(TempFolder(base()) + name) ? ReadBytes(TempFolder(base()) + name) : Bytes{};
  }

  // A leftover temporary shows by a dot after the extension: "03-2008.var" itself passes, while a
  // name with anything appended after a further dot, as in "03-2008.var.1", fails.
  void ExpectNoTemporaryLeft() {
    for (const auto& name : ListFolder(ProtocolFolder(base()))) {
      EXPECT_EQ(name.find(".var."), std::string::npos) << name;
    }
    for (const auto& name : ListFolder(TempFolder(base()))) {
      EXPECT_EQ(name.find(".log."), std::string::npos) << name;
    }
  }

private:
  test::TempFolder folder_;
};

// The sizes lie around the chunk limit of 1,000,000 bytes: one byte more starts a second chunk,
// 2,500,000 bytes make two full chunks and one of 500,000, and an empty day is a stream without
// chunks.
TEST_F(ProtocolArchiveTest, DayFilesBecomeStreamsOfMillionByteChunks) {
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::uint32_t> chunks;
  } cases[] = {
      {"01-03-2008.log", 0, {}},
      {"02-03-2008.log", 1, {1}},
      {"03-03-2008.log", 999'999, {999'999}},
      {"04-03-2008.log", 1'000'000, {1'000'000}},
      {"05-03-2008.log", 1'000'001, {1'000'000, 1}},
      {"06-03-2008.log", 2'500'000, {1'000'000, 1'000'000, 500'000}},
  };
  // The contents are not kept but made again in the second loop from the same seeds. Both loops
  // must therefore go through the cases in the same order and advance the seed once per case.
  std::uint32_t seed = 1;
  for (const auto& c : cases) AddDay(c.name, test::PseudoRandomBytes(c.size, seed++));

  // The independent reader sees exactly one stream per day; its bytes decode by the chunk layout.
  const auto streams = OlefileStreams(ArchivePath());
  // Fatal, because streams and cases are compared by the same index below. The cases must stand in
  // the order in which the reader lists the streams.
  ASSERT_EQ(streams.size(), std::size(cases));
  seed = 1;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const Bytes content = test::PseudoRandomBytes(c.size, seed++);
    EXPECT_EQ(streams[i].name, c.name);
    const auto decoded = test::DecodeChunks(streams[i].bytes);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.raw_lengths, c.chunks);
    EXPECT_EQ(decoded.content, content);
    EXPECT_EQ(Extracted(c.name), content);
    // Needed for the day of length 0, where Extracted would give the same empty bytes if no file
    // had been written.
    EXPECT_TRUE(Exists(TempFolder(base()) + c.name));
  }
  EXPECT_EQ(Listed(ArchivePath()).size(), std::size(cases));
  ExpectNoTemporaryLeft();
}

TEST_F(ProtocolArchiveTest, ReaddingADayReplacesItsStreamAndKeepsTheOthers) {
  AddDay("07-03-2008.log", Bytes{1, 2, 3});
  AddDay("08-03-2008.log", Bytes{4, 5});
  // Adding the day again replaces its content as a whole; the three bytes stored first do not
  // remain.
  AddDay("07-03-2008.log", Bytes{9, 9, 9, 9});
  // A name in other letter case is the same element of the compound file.
  AddDay("08-03-2008.LOG", Bytes{6});

  const auto streams = OlefileStreams(ArchivePath());
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].name, "07-03-2008.log");
  EXPECT_EQ(test::DecodeChunks(streams[0].bytes).content, (Bytes{9, 9, 9, 9}));
  EXPECT_EQ(streams[1].name, "08-03-2008.LOG");
  EXPECT_EQ(test::DecodeChunks(streams[1].bytes).content, Bytes{6});
  // The lookup ignores letter case as well: the stream is now stored as ".LOG", is asked for as
  // ".log", and is written under the name asked for.
  EXPECT_EQ(Extracted("08-03-2008.log"), Bytes{6});
}

TEST_F(ProtocolArchiveTest, AddFilesStoresSeveralDaysAndDeletesTheSourcesAfterwards) {
  AddDay("01-03-2008.log", Bytes{1});
  WriteBytes(Protocol("07-03-2008.log"), Bytes{7});
  WriteBytes(Protocol("08-03-2008.log"), Bytes{8, 8});
  // Each source pairs the stream name with the path of the file to read.
  const std::vector<ProtocolArchive::Source> days = {{"07-03-2008.log", Protocol("07-03-2008.log")},
                                                     {"08-03-2008.log", Protocol("08-03-2008.log")}};
  {
    // The block closes the archive before Extracted opens it again below.
    ProtocolArchive archive(ArchivePath(), true);
    // The true deletes the sources once they are stored.
    ASSERT_TRUE(archive.AddFiles(days, true)) << archive.error();
    // The open object sees the archive it has just written.
    std::vector<std::string> names;
    ASSERT_TRUE(archive.ListStreams(names));
    // One day from before and the two just added.
    EXPECT_EQ(names.size(), 3u);
  }
  EXPECT_FALSE(Exists(Protocol("07-03-2008.log")));
  EXPECT_FALSE(Exists(Protocol("08-03-2008.log")));
  EXPECT_EQ(Extracted("08-03-2008.log"), (Bytes{8, 8}));
  EXPECT_EQ(Extracted("01-03-2008.log"), Bytes{1});
}

TEST_F(ProtocolArchiveTest, ExtractionCreatesTheTargetFolders) {
  AddDay("07-03-2008.log", Bytes{1, 2, 3});
  ProtocolArchive archive(ArchivePath(), false);
  // None of the three nested folders exists yet.
  const std::string target = base() + "x/y/z/";
  ASSERT_TRUE(archive.ExtractFile("07-03-2008.log", target)) << archive.error();
  EXPECT_EQ(ReadBytes(target + "07-03-2008.log"), (Bytes{1, 2, 3}));
}

// Tries a file that is no compound file and an empty one. An empty file is not treated like a
// missing one: a missing month may be created, an existing file that cannot be read must stay as
// it is, even when the archive is opened with create.
TEST_F(ProtocolArchiveTest, ADamagedArchiveIsNeverReplaced) {
  const Bytes junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
  for (const Bytes& damaged : {junk, Bytes{}}) {
    SCOPED_TRACE(damaged.size());
    WriteBytes(ArchivePath(), damaged);
    WriteBytes(Protocol("07-03-2008.log"), Bytes{1});
    ProtocolArchive archive(ArchivePath(), true);
    EXPECT_FALSE(archive.HasStorage());
    EXPECT_FALSE(archive.error().empty());
    // Deleting the source is requested here, so the source must survive because the add failed.
    EXPECT_FALSE(archive.AddFile("07-03-2008.log", Protocol("07-03-2008.log"), true));
    std::vector<std::string> names;
    EXPECT_FALSE(archive.ListStreams(names));
    EXPECT_FALSE(archive.ExtractFile("07-03-2008.log", TempFolder(base())));
    EXPECT_EQ(ReadBytes(ArchivePath()), damaged);
    EXPECT_TRUE(Exists(Protocol("07-03-2008.log")));
  }
}

// Opening alone writes nothing, with or without create. The flag only decides whether a missing
// month counts as an error or as a month without days.
TEST_F(ProtocolArchiveTest, WithoutCreateAMissingArchiveHasNoStorageAndNoFileAppears) {
  ProtocolArchive archive(ArchivePath(), false);
  EXPECT_FALSE(archive.HasStorage());
  std::vector<std::string> names;
  EXPECT_FALSE(archive.ListStreams(names));
  EXPECT_FALSE(archive.OpenStream("07-03-2008.log"));
  EXPECT_FALSE(Exists(ArchivePath()));
  // With create, a month without days lists empty and still writes nothing.
  ProtocolArchive created(ArchivePath(), true);
  EXPECT_TRUE(created.ListStreams(names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(created.ExtractFile("07-03-2008.log", TempFolder(base())));
  EXPECT_FALSE(Exists(ArchivePath()));
}

TEST_F(ProtocolArchiveTest, ASecondOperationOnTheSameArchiveFailsInsteadOfWaiting) {
  AddDay("07-03-2008.log", Bytes{1});
  // Opened without create and not used for writing, yet it already shuts out the second object. It
  // must live to the end of the test for the refusals below.
  ProtocolArchive first(ArchivePath(), false);
  ASSERT_TRUE(first.HasStorage());
  ProtocolArchive second(ArchivePath(), true);
  // The second constructor returns at once without storage, and the add on it fails and keeps its
  // source.
  EXPECT_FALSE(second.HasStorage());
  WriteBytes(Protocol("08-03-2008.log"), Bytes{2});
  EXPECT_FALSE(second.AddFile("08-03-2008.log", Protocol("08-03-2008.log"), true));
  EXPECT_TRUE(Exists(Protocol("08-03-2008.log")));
}

TEST_F(ProtocolArchiveTest, AFailedAddLeavesArchiveAndSourceAsTheyWere) {
  AddDay("07-03-2008.log", test::PseudoRandomBytes(10'000, 5));
  const Bytes before = ReadBytes(ArchivePath());
  // Pseudo-random bytes hardly compress, so this day is sure to outgrow the file-size limit set
  // further down.
  WriteBytes(Protocol("08-03-2008.log"), test::PseudoRandomBytes(300'000, 6));

  // The long name has 28 + 4 = 32 characters, one more than the 31 a compound file allows; the
  // separator '/' is not allowed in its names either. For these two the source exists, so only the
  // name can cause the failure.
  struct Case {
    const char* what;
    std::string stream;
    std::string source;
  } cases[] = {
      {"missing source", "09-03-2008.log", Protocol("09-03-2008.log")},
      {"stream name longer than the format allows", std::string(28, 'a') + ".log", Protocol("08-03-2008.log")},
      {"stream name with a path separator", "x/08-03-2008.log", Protocol("08-03-2008.log")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProtocolArchive archive(ArchivePath(), true);
    EXPECT_FALSE(archive.AddFile(c.stream, c.source, true));
    EXPECT_FALSE(archive.error().empty());
  }

  // A full disk while the new archive is written (a file-size limit stands in for it).
  {
    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default the signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the archive can report.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. It leaves 4096 bytes
    // above the old archive's size, far less than the 300,000 bytes being added need.
    limit.rlim_cur = before.size() + 4096;
    ProtocolArchive archive(ArchivePath(), true);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked only after the limit and the handler are restored, since the
    // limit applies to every file the process writes, the test's own output included.
    const bool added = archive.AddFile("08-03-2008.log", Protocol("08-03-2008.log"), true);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(added);
    EXPECT_FALSE(archive.error().empty());
  }
  EXPECT_EQ(ReadBytes(ArchivePath()), before);
  EXPECT_TRUE(Exists(Protocol("08-03-2008.log")));
  EXPECT_EQ(Listed(ArchivePath()), std::vector<std::string>{"07-03-2008.log"});
  ExpectNoTemporaryLeft();
}

// A month whose directory links are damaged: the library would open it as an archive without (some of)
// its days, and the next add would write the month anew without them.
TEST_F(ProtocolArchiveTest, AnArchiveWithADamagedDirectoryIsNeverReplaced) {
  AddDay("07-03-2008.log", Bytes{1, 2, 3});
  AddDay("08-03-2008.log", Bytes{4, 5});
  const Bytes written = ReadBytes(ArchivePath());
  // Entry i of the directory: 128 bytes each from the directory's first sector (512-byte sectors);
  // its left sibling, right sibling and child at 0x44, 0x48, 0x4C, its type at 0x42.
  auto entry = [&](std::size_t i) {
    // The header stores the number of the directory's first sector at 0x30, low byte first. The
    // header fills the first 512 bytes, so sector n starts at 512 + n * 512: with first = 1, entry
    // 2 lies at 512 + 512 + 256 = 1280. A sector holds four entries, enough for the root and the
    // two days, so the sector chain need not be followed.
    const std::uint32_t first = written[0x30] | written[0x31] << 8 | written[0x32] << 16 | written[0x33] << 24;
    return 512 + first * 512 + i * 128;
  };
  // Writes the number low byte first, as the format stores it: 3 becomes 03 00 00 00.
  auto put = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  ASSERT_EQ(written[entry(0) + 0x42], 5) << "entry 0 is the root";
  // One byte is enough for the index, as the directory has only a few entries.
  const std::uint32_t child = written[entry(0) + 0x4C];
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"the root's sibling is its own child (reached twice)", [&](Bytes& b) { put(b, entry(0) + 0x44, child); }},
      {"the root's sibling holds the days (no message at all)",
       [&](Bytes& b) {
         put(b, entry(0) + 0x44, child);
         put(b, entry(0) + 0x4C, 0xFFFFFFFF);
         b[entry(child) + 0x42] = 5;
       }},
      {"a stream reached twice", [&](Bytes& b) {
         // Links entry 1 to entry 2 and entry 2 back to entry 1, so a walk along the siblings
         // would go in a circle.
         for (std::size_t i = 1; i <= 2; ++i) put(b, entry(i) + 0x44, static_cast<std::uint32_t>(3 - i));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy of the intact archive, so the damages do not add up.
    Bytes damaged = written;
    c.damage(damaged);
    WriteBytes(ArchivePath(), damaged);
    WriteBytes(Protocol("09-03-2008.log"), Bytes{6});
    ProtocolArchive archive(ArchivePath(), true);
    EXPECT_FALSE(archive.HasStorage());
    // The text is checked so that a refusal for another reason, such as an archive still in use,
    // does not pass.
    EXPECT_NE(archive.error().find("damaged directory"), std::string::npos) << archive.error();
    std::vector<std::string> names;
    EXPECT_FALSE(archive.ListStreams(names));
    EXPECT_FALSE(archive.AddFile("09-03-2008.log", Protocol("09-03-2008.log"), true));
    // The damaged file must stay byte for byte, so that the days in it are not lost to a newly
    // written month.
    EXPECT_EQ(ReadBytes(ArchivePath()), damaged);
    EXPECT_TRUE(Exists(Protocol("09-03-2008.log")));
  }
}

TEST_F(ProtocolArchiveTest, CorruptedChunksFailTheExtractionAndLeaveNoFile) {
  const Bytes raw = test::PseudoRandomBytes(5000, 9);
  const Bytes good = test::MakeChunk(raw);
  // A chunk is a header of 8 bytes, with the raw and the compressed length, followed by the
  // compressed data. Taking the data alone lets with_header put false lengths before it.
  const Bytes packed(good.begin() + 8, good.end());
  auto with_header = [&](std::uint32_t raw_len, std::uint32_t packed_len, const Bytes& data) {
    Bytes out = test::MakeChunkHeader(raw_len, packed_len);
    out.insert(out.end(), data.begin(), data.end());
    return out;
  };
  Bytes flipped = good;
  // Byte 20 lies 12 bytes into the compressed data, so both lengths in the header stay right.
  flipped[20] ^= 0xFF;
  // The first chunk is whole and decodes, and only 5 of the 8 header bytes of the next follow. The
  // extraction must fail all the same and leave no file with the first 5000 bytes.
  Bytes two = good;
  two.insert(two.end(), good.begin(), good.begin() + 5);  // a second chunk cut inside its header
  // The wrong lengths miss by one: 5001 and 4999 against 5000 real bytes, and 1,000,001 against
  // the chunk size. The case with 1,200,001 compressed bytes really has that many behind its
  // header, so it does not run past the end of the stream.
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"raw length zero", with_header(0, static_cast<std::uint32_t>(packed.size()), packed)},
      {"raw length above the chunk size", with_header(1'000'001, static_cast<std::uint32_t>(packed.size()), packed)},
      {"raw length larger than the data", with_header(5001, static_cast<std::uint32_t>(packed.size()), packed)},
      {"raw length smaller than the data", with_header(4999, static_cast<std::uint32_t>(packed.size()), packed)},
      {"compressed length beyond the stream", with_header(5000, static_cast<std::uint32_t>(packed.size() + 1), packed)},
      {"compressed length above the limit", with_header(5000, 1'200'001, Bytes(1'200'001, 0))},
      {"compressed length zero", with_header(5000, 0, {})},
      {"damaged compressed data", flipped},
      {"truncated chunk header", two},
      {"header only", Bytes{1, 0, 0}},
  };
  std::vector<test::OleStream> streams;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The ten cases become the days 10 to 19, in the order of the cases, so the same index finds
    // both below.
    streams.push_back({std::to_string(10 + i) + "-03-2008.log", cases[i].stream});
  }
  // An intact stream among the damaged ones: it must still be readable, and the loop over the
  // cases does not reach it.
  streams.push_back({"30-03-2008.log", good});
  test::WriteCompoundFile(ArchivePath(), streams);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    ProtocolArchive archive(ArchivePath(), false);
    EXPECT_FALSE(archive.ExtractFile(streams[i].name, TempFolder(base())));
    EXPECT_NE(archive.error(), "");
    EXPECT_FALSE(Exists(TempFolder(base()) + streams[i].name));
  }
  // A stream the test made by hand from the layout reads back: the reader follows the format, not
  // merely the writer.
  EXPECT_EQ(Extracted("30-03-2008.log"), raw);
  ExpectNoTemporaryLeft();
}

TEST_F(ProtocolArchiveTest, ExtractRefusesAStreamNameThatIsNoPlainFileName) {
  // Written directly as a compound file, which accepts both names. Listing shows them, but neither
  // may become a path.
  test::WriteCompoundFile(ArchivePath(), {{"..", test::MakeChunk({1})}, {"a:b", test::MakeChunk({1})}});
  ProtocolArchive archive(ArchivePath(), false);
  std::vector<std::string> names;
  ASSERT_TRUE(archive.ListStreams(names));
  EXPECT_EQ(names.size(), 2u);
  // Joined to the target, ".." would name the folder above "sub/".
  EXPECT_FALSE(archive.ExtractFile("..", TempFolder(base()) + "sub/"));
  EXPECT_FALSE(archive.ExtractFile("a:b", TempFolder(base())));
  // The folder "sub" must not appear either, so the name has to be refused before the target
  // folders are created.
  EXPECT_EQ(ListFolder(TempFolder(base())), std::vector<std::string>{});
}

}  // namespace
}  // namespace measurement
