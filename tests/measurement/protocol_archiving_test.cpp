/*
 * Checks how ArchiveOlderDayFiles moves loose day files of the protocol folder into month
 * archives, passing over the file named as today's. The tests write small files, run a pass, then
 * judge it by its report, by the folder listings and by the bytes extracted from the archive.
 * Later tests run a second pass over a day already archived, also after a child process was killed
 * in the middle of the first attempt. The temporary folder is watched as well, because a pass must
 * leave nothing of its own there.
 */
#include "measurement/protocol_archiving.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_export.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_record.h"
#include "platform/support/killed_child.h"
#include "measurement/support/protocol_test_support.h"

namespace measurement {
namespace {

using test::Bytes;
using test::Exists;
using test::ListFolder;
using test::ReadBytes;
using test::WriteBytes;

// GoogleTest builds a new fixture for each test, so each starts with its own folder. Cases looped
// inside one test share that folder and have to clear it themselves.
class ArchivingTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateProtocolFolders(base())); }
  const std::string& base() const { return folder_.path(); }
  std::string Protocol(const std::string& name) const { return ProtocolFolder(base()) + name; }
  void Day(const std::string& name, Bytes content) { WriteBytes(Protocol(name), content); }

  // Sorted, so that expectations don't depend on the order in which the archive lists its streams.
  // A failed listing is recorded with the archive's error and the test goes on with whatever names
  // were returned.
  std::vector<std::string> Streams(const std::string& archive_name) {
    ProtocolArchive archive(Protocol(archive_name), false);
    std::vector<std::string> names;
    EXPECT_TRUE(archive.ListStreams(names)) << archive.error();
    std::sort(names.begin(), names.end());
    return names;
  }

  // A kept file counts only when a reason comes with it, so a report that names the file but
  // leaves the reason empty fails the check.
  static bool Kept(const ArchivingReport& report, const std::string& name) {
    return std::any_of(report.kept.begin(), report.kept.end(), [&](const auto& k) {
      return k.file == name && !k.reason.empty();
    });
  }

private:
  test::TempFolder folder_;
};

TEST_F(ArchivingTest, OlderDaysMoveIntoTheirMonthAndTodayStays) {
  // Each day holds one byte equal to its day number (29 February holds 2), so an extracted stream
  // shows which file it came from.
  Day("07-03-2008.log", {7});
  Day("08-03-2008.log", {8});
  Day("09-03-2008.log", {9});
  Day("29-02-2008.log", {2});
  Day("notes.txt", {1});
  const auto report = ArchiveOlderDayFiles(base(), "09-03-2008.log");

  EXPECT_TRUE(report.kept.empty());
  EXPECT_EQ(report.archived.size(), 3u);
  EXPECT_EQ(Streams("03-2008.var"), (std::vector<std::string>{"07-03-2008.log", "08-03-2008.log"}));
  EXPECT_EQ(Streams("02-2008.var"), std::vector<std::string>{"29-02-2008.log"});
  EXPECT_EQ(ListFolder(ProtocolFolder(base())),
            (std::vector<std::string>{"02-2008.var", "03-2008.var", "09-03-2008.log", "notes.txt"}));

  // The stream names alone would not reveal swapped contents; extracting 08-03-2008.log must give
  // the byte 8.
  ProtocolArchive archive(Protocol("03-2008.var"), false);
  ASSERT_TRUE(archive.ExtractFile("08-03-2008.log", TempFolder(base())));
  EXPECT_EQ(ReadBytes(TempFolder(base()) + "08-03-2008.log"), Bytes{8});
}

TEST_F(ArchivingTest, TodaysFileInOtherLetterCaseIsNotArchived) {
  // The name passed as today's is in lower case while the file ends in .LOG, so the comparison has
  // to ignore case. The older day is still reported in the spelling it has on disk.
  Day("09-03-2008.LOG", {9});
  Day("08-03-2008.Log", {8});
  const auto report = ArchiveOlderDayFiles(base(), "09-03-2008.log");
  EXPECT_TRUE(Exists(Protocol("09-03-2008.LOG")));
  EXPECT_FALSE(Exists(Protocol("08-03-2008.Log")));
  EXPECT_EQ(report.archived, std::vector<std::string>{"08-03-2008.Log"});
}

TEST_F(ArchivingTest, ADamagedMonthKeepsItsDaysLooseAndTheOtherMonthsGoOn) {
  const Bytes damaged = {'P', 'K', 3, 4, 0, 0};
  WriteBytes(Protocol("03-2008.var"), damaged);
  Day("07-03-2008.log", {7});
  Day("08-03-2008.log", {8});
  Day("29-02-2008.log", {2});
  const auto report = ArchiveOlderDayFiles(base(), "09-03-2008.log");

  // The unusable archive must keep its six bytes: it is neither replaced by a new one nor added
  // to.
  EXPECT_EQ(ReadBytes(Protocol("03-2008.var")), damaged);
  EXPECT_TRUE(Exists(Protocol("07-03-2008.log")));
  EXPECT_TRUE(Exists(Protocol("08-03-2008.log")));
  EXPECT_TRUE(Kept(report, "07-03-2008.log"));
  EXPECT_TRUE(Kept(report, "08-03-2008.log"));
  EXPECT_EQ(report.archived, std::vector<std::string>{"29-02-2008.log"});
  EXPECT_FALSE(Exists(Protocol("29-02-2008.log")));
}

TEST_F(ArchivingTest, FilesThatCannotBeStreamsStayLooseAndAreReported) {
  // 28 letters and the 12 characters of "-03-2008.log" make 40, beyond the 31 characters a
  // compound file allows for a stream name.
  const std::string too_long = std::string(28, 'a') + "-03-2008.log";
  Day(too_long, {1});
  Day("07-03-2008.log", {7});
  Day("07-03-2008.LOG", {7, 7});  // the same stream name as the one above
  ASSERT_EQ(::mkdir(Protocol("folder.log").c_str(), 0755), 0);
  const auto report = ArchiveOlderDayFiles(base(), "09-03-2008.log");

  EXPECT_TRUE(Kept(report, too_long));
  EXPECT_TRUE(Exists(Protocol(too_long)));
  // Only counts are checked here, so either spelling of 07-03-2008 may be the one archived. One
  // stream goes in; the other spelling and the overlong name stay.
  EXPECT_EQ(report.kept.size(), 2u);
  EXPECT_EQ(report.archived.size(), 1u);
  EXPECT_EQ(Streams("03-2008.var").size(), 1u);
  EXPECT_TRUE(Exists(Protocol("folder.log")));
}

// The clock set back to a day already archived (a correction stepping back over midnight) writes
// that day's file anew; archiving it again must not take the day's earlier records away, nor repeat
// the records of a file that outlived its archiving.
TEST_F(ArchivingTest, ADayWrittenAgainAfterItWasArchivedKeepsItsArchivedRecords) {
  const auto record = [](std::int64_t time, std::uint8_t value) {
    return *EncodeProtocolRecord({time, "rEAd", 3, false, {0x42, value, 0, 0}});
  };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes r1 = record(1'204'930'000, 1), r2 = record(1'204'930'001, 2), r3 = record(1'204'930'002, 3);
  // The first ten bytes of r2, a record broken off before its end.
  const Bytes torn(r2.begin(), r2.begin() + 10);
  struct Case {
    const char* what;
    Bytes archived, loose, expected;
  };
  // Where the loose file begins with the archived bytes, only its remainder is new: r1 archived
  // and r1, r2 loose give r1, r2, not r1, r1, r2. In the cut-short case the ten torn bytes are
  // dropped, so that r3 follows r1 directly and stays readable.
  const Case cases[] = {
      {"new records after the archived ones", join({r1, r2}), r3, join({r1, r2, r3})},
      {"the loose file is the archived day itself", r1, r1, r1},
      {"the loose file went on after its archiving", r1, join({r1, r2}), join({r1, r2})},
      {"a record cut short ends the archived part", join({r1, torn}), r3, join({r1, r3})},
      {"an empty archived day", {}, r1, r1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(Protocol("03-2008.var").c_str());
    Day("07-03-2008.log", c.archived);
    // With the month's archive removed beforehand, this first pass stores the bytes exactly as
    // given, torn or empty ones included. The second pass below is the one under test.
    ASSERT_EQ(ArchiveOlderDayFiles(base(), "09-03-2008.log").archived.size(), 1u);
    Day("07-03-2008.log", c.loose);
    const auto report = ArchiveOlderDayFiles(base(), "09-03-2008.log");

    EXPECT_TRUE(report.kept.empty());
    EXPECT_EQ(report.archived, std::vector<std::string>{"07-03-2008.log"});
    EXPECT_FALSE(Exists(Protocol("07-03-2008.log")));
    EXPECT_EQ(Streams("03-2008.var"), std::vector<std::string>{"07-03-2008.log"});
    EXPECT_EQ(ListFolder(TempFolder(base())), std::vector<std::string>{});
    ProtocolArchive archive(Protocol("03-2008.var"), false);
    ASSERT_TRUE(archive.ExtractFile("07-03-2008.log", TempFolder(base())));
    EXPECT_EQ(ReadBytes(TempFolder(base()) + "07-03-2008.log"), c.expected);
    ::unlink((TempFolder(base()) + "07-03-2008.log").c_str());
  }
}

// A join replaces the day's stream by the archived records and the loose file's, and the loose file
// must go away with that replacement, not before (its records would be lost) nor after it (they would
// be taken again: the clock set back writes records the archived day may end with already, so the
// records themselves cannot tell). A program killed anywhere on the way, or a power cut, leaves the
// day whole for the export and the next archiving, and the folder the join worked in goes away.
TEST_F(ArchivingTest, AJoinKilledOnItsWayLeavesTheDayWholeAndItsRecordsOnce) {
  Bytes archived, loose;
  // Five records on each side, with different times and values. The whole day is therefore ten
  // records: a lost loose part would leave five, one taken twice would give fifteen.
  for (std::uint8_t i = 0; i < 5; ++i) {
    const Bytes a = *EncodeProtocolRecord({1'204'848'000 + i, "rEAd", 3, false, {0x42, 1, 0, 0}});
    const Bytes l = *EncodeProtocolRecord({1'204'858'000 + i, "rEAd", 3, false, {0x42, 2, 0, 0}});
    archived.insert(archived.end(), a.begin(), a.end());
    loose.insert(loose.end(), l.begin(), l.end());
  }
  Bytes whole = archived;
  whole.insert(whole.end(), loose.begin(), loose.end());
  // Removes its extracted copy again, since the temporary folder is listed later and must hold
  // only the busy folder.
  const auto archivedDay = [&] {
    ProtocolArchive archive(Protocol("03-2008.var"), false);
    EXPECT_TRUE(archive.ExtractFile("07-03-2008.log", TempFolder(base()))) << archive.error();
    Bytes bytes = ReadBytes(TempFolder(base()) + "07-03-2008.log");
    ::unlink((TempFolder(base()) + "07-03-2008.log").c_str());
    return bytes;
  };
  struct Case {
    const char* when;
    long call, sameCall;
  };
  // Each stage names two system calls that can do the same job, since which one is issued depends
  // on the library and platform. The child dies at whichever comes first.
  const Case cases[] = {
      {"while the loose file's records are joined to the archived ones", SYS_ftruncate, SYS_ftruncate},
      {"before the new archive is in place (its flush)", SYS_fsync, SYS_fdatasync},
      {"after the new archive is in place (the first removal)", SYS_unlinkat, SYS_unlink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    ::unlink(Protocol("03-2008.var").c_str());
    // Emptied for each case, so that the single entry expected after the kill can only come from
    // this case's join.
    std::filesystem::remove_all(TempFolder(base()));
    std::filesystem::create_directory(TempFolder(base()));
    Day("07-03-2008.log", archived);
    ASSERT_EQ(ArchiveOlderDayFiles(base(), "09-03-2008.log").archived.size(), 1u);
    Day("07-03-2008.log", loose);
    // The kill happens in a child process, so the test itself lives on to inspect the folders.
    // Requiring Killed also stops the case if the pass ended without reaching the call.
    ASSERT_EQ(platform::testing::RunKilledAtFirstCall({c.call, c.sameCall},
                                                      [&] { ArchiveOlderDayFiles(base(), "09-03-2008.log"); }),
              platform::testing::ChildEnd::Killed);
    ASSERT_EQ(ListFolder(TempFolder(base())).size(), 1u) << "the killed join's folder";
    // One that a running join holds must stay.
    const std::string busy = TempFolder(base()) + "join-Busy01";
    ASSERT_EQ(::mkdir(busy.c_str(), 0700), 0);
    WriteBytes(busy + "/07-03-2008.log", archived);
    WriteBytes(busy + "/07-03-2008.log.loose", loose);
    const int holder = ::open(busy.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file description, so a descriptor opened separately conflicts with
    // this lock even within the same process. It lasts until holder is closed, after the pass.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const auto report = ArchiveOlderDayFiles(base(), "09-03-2008.log");
    ::close(holder);
    EXPECT_TRUE(report.kept.empty());
    EXPECT_FALSE(Exists(Protocol("07-03-2008.log")));
    const Bytes day = archivedDay();
    // Sizes are compared first: a lost or repeated part then shows as a plain number beside the
    // byte dump.
    EXPECT_EQ(day.size(), whole.size());
    EXPECT_EQ(day, whole);
    {
      // The inner block ends the export before the temporary folder is listed, so a copy it
      // extracted is gone by then.
      ExportDay exported(base(), "07-03-2008.log");
      ASSERT_TRUE(exported.IsOpen()) << exported.error_text();
      Bytes shown(static_cast<std::size_t>(::lseek(exported.file().fd(), 0, SEEK_END)));
      // pread takes its own offset, so it reads from the start although lseek left the position at
      // the end.
      ASSERT_EQ(::pread(exported.file().fd(), shown.data(), shown.size(), 0), static_cast<ssize_t>(shown.size()));
      EXPECT_EQ(shown, whole) << shown.size() << " bytes shown of " << whole.size();
    }
    EXPECT_EQ(ListFolder(TempFolder(base())), std::vector<std::string>{"join-Busy01"});
    EXPECT_EQ(ReadBytes(busy + "/07-03-2008.log.loose"), loose);
    std::filesystem::remove_all(busy);
  }
}

TEST_F(ArchivingTest, AHalfWrittenArchiveLeftByACrashIsRemovedUnlessInUse) {
  // The first two names carry six characters after ".var.", the third only three. No day files
  // exist here, so whatever disappears was removed by the clean-up alone.
  WriteBytes(Protocol("03-2008.var.a1B2c3"), Bytes(1000, 7));
  WriteBytes(Protocol("02-2008.var.zzzzzz"), Bytes(10, 7));
  WriteBytes(Protocol("03-2008.var.bak"), Bytes{1});  // not a name the archive writes
  const int busy = ::open(Protocol("02-2008.var.zzzzzz").c_str(), O_RDONLY);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  ArchiveOlderDayFiles(base(), "09-03-2008.log");
  ::close(busy);
  // The locked file survives although its name fits, and the .bak file survives although nobody
  // holds it.
  EXPECT_EQ(ListFolder(ProtocolFolder(base())), (std::vector<std::string>{"02-2008.var.zzzzzz", "03-2008.var.bak"}));
}

}  // namespace
}  // namespace measurement
