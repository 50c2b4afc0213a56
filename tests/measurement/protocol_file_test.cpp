#include "measurement/protocol_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "measurement/protocol_folders.h"
#include "measurement/support/protocol_test_support.h"

namespace measurement {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::WriteBytes;

const ProtocolRecord kTimeout{100, "rEAd", 3, true, {}};
const ProtocolRecord kValue{101, "r.CAL", 1, false, {0x42, 0x28, 0x00, 0x00, 0x00, 0x01}};
const ProtocolRecord kError{102, "Set.P", 0, true, {51}};

Bytes Encoded(std::initializer_list<ProtocolRecord> records) {
  Bytes out;
  for (const auto& r : records) {
    const auto b = *EncodeProtocolRecord(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::vector<ProtocolRecord> ReadAll(const std::string& path, RecordParse* last = nullptr) {
  ProtocolFile file(path, ProtocolOpen::Read, nullptr, true);
  EXPECT_TRUE(file.IsOpen());
  ProtocolReader reader(file);
  std::vector<ProtocolRecord> out;
  ProtocolRecord r;
  RecordParse result;
  while ((result = reader.Next(r)) == RecordParse::Ok) out.push_back(r);
  if (last) *last = result;
  return out;
}

class ProtocolFileTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateProtocolFolders(base())); }
  const std::string& base() const { return folder_.path(); }
  std::string DayPath(const std::string& name = "07-03-2008.log") const { return ProtocolFolder(base()) + name; }

private:
  test::TempFolder folder_;
};

TEST_F(ProtocolFileTest, OpenFailuresGiveTheTwoTexts) {
  std::string error;
  ProtocolFile missing(DayPath(), ProtocolOpen::Read, &error, true);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(error, kFileNotFoundText);

  // A folder where the file should be: it exists, but cannot be opened as a day file.
  ASSERT_EQ(::mkdir(DayPath("08-03-2008.log").c_str(), 0755), 0);
  error.clear();
  ProtocolFile folder(DayPath("08-03-2008.log"), ProtocolOpen::Append, &error);
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_EQ(error, kFileOpenErrorText);
  EXPECT_FALSE(WriteProtocolRecord(kTimeout, folder));
}

TEST_F(ProtocolFileTest, FirstValueCreatesTheFileLaterValuesAppendAlsoAfterARestart) {
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kTimeout));
  EXPECT_EQ(ReadBytes(DayPath()), Encoded({kTimeout}));
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kValue));
  // A file written by an earlier run: nothing of this process knows it yet.
  WriteBytes(DayPath("06-03-2008.log"), Encoded({kValue}));
  ASSERT_TRUE(AppendProtocolRecord(base(), "06-03-2008.log", kError));
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kError));
  EXPECT_EQ(ReadBytes(DayPath()), Encoded({kTimeout, kValue, kError}));
  EXPECT_EQ(ReadBytes(DayPath("06-03-2008.log")), Encoded({kValue, kError}));
}

TEST_F(ProtocolFileTest, ATornTailIsDroppedBeforeAppending) {
  const Bytes torn_source = Encoded({kValue});
  for (std::size_t cut : {std::size_t{1}, std::size_t{18}, std::size_t{19}, torn_source.size() - 1}) {
    SCOPED_TRACE(cut);
    Bytes bytes = Encoded({kTimeout, kError});
    bytes.insert(bytes.end(), torn_source.begin(), torn_source.begin() + static_cast<long>(cut));
    WriteBytes(DayPath(), bytes);
    ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kValue));
    RecordParse last;
    const auto records = ReadAll(DayPath(), &last);
    EXPECT_EQ(records, (std::vector<ProtocolRecord>{kTimeout, kError, kValue}));
    EXPECT_EQ(last, RecordParse::End);
  }
}

TEST_F(ProtocolFileTest, AFileRewrittenBehindTheWritersBackIsScannedFromItsStart) {
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kTimeout));  // the writer saw 19 bytes
  // The same file now holds other records; offset 19 lies inside the first of them.
  Bytes bytes = Encoded({kValue});
  const Bytes half = Encoded({kError});
  bytes.insert(bytes.end(), half.begin(), half.begin() + 5);
  WriteBytes(DayPath(), bytes);
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kError));
  EXPECT_EQ(ReadBytes(DayPath()), Encoded({kValue, kError}));
}

// The file system's modification time is coarse (a few milliseconds): a file written again within
// that time to the same size looks to the writer as it left it.
TEST_F(ProtocolFileTest, AFileRewrittenToTheSameSizeAndTimeIsScannedToo) {
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kValue));
  struct stat seen {};
  ASSERT_EQ(::stat(DayPath().c_str(), &seen), 0);
  // As many bytes as the writer left: a whole record and the start of one cut short.
  Bytes bytes = Encoded({kTimeout});
  const Bytes half = Encoded({kError});
  bytes.insert(bytes.end(), half.begin(), half.begin() + (seen.st_size - static_cast<off_t>(bytes.size())));
  WriteBytes(DayPath(), bytes);
  const struct timespec times[2] = {seen.st_atim, seen.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, DayPath().c_str(), times, 0), 0);
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kError));
  RecordParse last;
  EXPECT_EQ(ReadAll(DayPath(), &last), (std::vector<ProtocolRecord>{kTimeout, kError}));
  EXPECT_EQ(last, RecordParse::End);
}

TEST_F(ProtocolFileTest, ATailTornBehindTheWritersBackIsFoundToo) {
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kTimeout));
  // Another process (or a crash of one) leaves half a record after the writer's last one.
  Bytes bytes = ReadBytes(DayPath());
  const Bytes half = Encoded({kError});
  bytes.insert(bytes.end(), half.begin(), half.begin() + 10);
  WriteBytes(DayPath(), bytes);
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kValue));
  EXPECT_EQ(ReadBytes(DayPath()), Encoded({kTimeout, kValue}));
}

TEST_F(ProtocolFileTest, RecordsOfAnotherWriterAreKeptAndATailTornAfterThemIsDropped) {
  ProtocolRecorder recorder;
  ASSERT_TRUE(recorder.Append(base(), "07-03-2008.log", kTimeout));
  // A second program recording into the same folder appends through a descriptor of its own; then a
  // writer killed in its write leaves half a record.
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kError));
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kValue));
  Bytes bytes = ReadBytes(DayPath());
  const Bytes half = Encoded({kError});
  bytes.insert(bytes.end(), half.begin(), half.begin() + 7);
  WriteBytes(DayPath(), bytes);
  ASSERT_TRUE(recorder.Append(base(), "07-03-2008.log", kTimeout));
  RecordParse last;
  EXPECT_EQ(ReadAll(DayPath(), &last), (std::vector<ProtocolRecord>{kTimeout, kError, kValue, kTimeout}));
  EXPECT_EQ(last, RecordParse::End);
}

TEST_F(ProtocolFileTest, AShortWriteIsTakenBackAndReportedAsFailure) {
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kTimeout));
  const Bytes before = ReadBytes(DayPath());
  // A file-size limit stands in for a full disk: the write stops 5 bytes into the record.
  struct rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = before.size() + 5;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool written = AppendProtocolRecord(base(), "07-03-2008.log", kValue);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(DayPath()), before);
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kError));
  EXPECT_EQ(ReadBytes(DayPath()), Encoded({kTimeout, kError}));
}

TEST_F(ProtocolFileTest, WritingWhileAReaderHoldsTheFileLosesThatRecordOnly) {
  ASSERT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kTimeout));
  {
    ProtocolFile reader(DayPath(), ProtocolOpen::Read, nullptr, true);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_FALSE(AppendProtocolRecord(base(), "07-03-2008.log", kValue));
  }
  EXPECT_TRUE(AppendProtocolRecord(base(), "07-03-2008.log", kError));
  EXPECT_EQ(ReadAll(DayPath()), (std::vector<ProtocolRecord>{kTimeout, kError}));
}

// How many descriptors of this process are open on `path`.
int OpenDescriptors(const std::string& path) {
  struct stat target{};
  if (::stat(path.c_str(), &target) != 0) return 0;
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) ++count;
  }
  return count;
}

TEST_F(ProtocolFileTest, TheRecorderKeepsItsFileOpenAndStillYieldsToAReader) {
  ProtocolRecorder recorder;
  ASSERT_TRUE(recorder.Append(base(), "07-03-2008.log", kTimeout));
  EXPECT_EQ(OpenDescriptors(DayPath()), 1) << "the day file stays open between records";
  {
    // Between two records an export takes the file; meanwhile a record is lost, not appended.
    ProtocolFile reader(DayPath(), ProtocolOpen::Read, nullptr, true);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_FALSE(recorder.Append(base(), "07-03-2008.log", kValue));
    EXPECT_FALSE(recorder.error().empty()) << "a lost record says why";
    // While the reader holds the file, nothing can take the writer's lock.
    ProtocolFile writer(DayPath(), ProtocolOpen::Append);
    EXPECT_FALSE(WriteProtocolRecord(kValue, writer));
  }
  ASSERT_TRUE(recorder.Append(base(), "07-03-2008.log", kError));
  EXPECT_EQ(recorder.error(), "");
  EXPECT_EQ(ReadAll(DayPath()), (std::vector<ProtocolRecord>{kTimeout, kError}));
  EXPECT_EQ(OpenDescriptors(DayPath()), 1);
}

TEST_F(ProtocolFileTest, TheRecorderFollowsTheNameAndAFileDeletedBehindItsBack) {
  ProtocolRecorder recorder;
  ASSERT_TRUE(recorder.Append(base(), "07-03-2008.log", kTimeout));
  // The next day: the old file is let go (and may be archived and deleted).
  ASSERT_TRUE(recorder.Append(base(), "08-03-2008.log", kValue));
  EXPECT_EQ(OpenDescriptors(DayPath("07-03-2008.log")), 0);
  EXPECT_EQ(ReadAll(DayPath("07-03-2008.log")), (std::vector<ProtocolRecord>{kTimeout}));
  // Today's file deleted, or replaced by another: the next record goes to the file at the name.
  ASSERT_EQ(::unlink(DayPath("08-03-2008.log").c_str()), 0);
  ASSERT_TRUE(recorder.Append(base(), "08-03-2008.log", kError));
  EXPECT_EQ(ReadAll(DayPath("08-03-2008.log")), (std::vector<ProtocolRecord>{kError}));
  WriteBytes(DayPath("08-03-2008.log") + ".new", Encoded({kValue}));
  ASSERT_EQ(::rename((DayPath("08-03-2008.log") + ".new").c_str(), DayPath("08-03-2008.log").c_str()), 0);
  ASSERT_TRUE(recorder.Append(base(), "08-03-2008.log", kTimeout));
  EXPECT_EQ(ReadAll(DayPath("08-03-2008.log")), (std::vector<ProtocolRecord>{kValue, kTimeout}));
  // Moved away (it keeps its name elsewhere): the file at the name gets the next records.
  ASSERT_EQ(::rename(DayPath("08-03-2008.log").c_str(), DayPath("08-03-2008.bak").c_str()), 0);
  ASSERT_TRUE(recorder.Append(base(), "08-03-2008.log", kError));
  EXPECT_EQ(ReadAll(DayPath("08-03-2008.log")), (std::vector<ProtocolRecord>{kError}));
  EXPECT_EQ(ReadAll(DayPath("08-03-2008.bak")), (std::vector<ProtocolRecord>{kValue, kTimeout}));
  recorder.Close();
  EXPECT_EQ(OpenDescriptors(DayPath("08-03-2008.log")), 0);
}

TEST_F(ProtocolFileTest, AppendRefusesANameThatLeavesTheProtocolFolder) {
  for (const char* name : {"../escape.log", "..", "", "sub/x.log"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(AppendProtocolRecord(base(), name, kTimeout));
  }
  EXPECT_FALSE(test::Exists(base() + "escape.log"));
  EXPECT_EQ(test::ListFolder(ProtocolFolder(base())), std::vector<std::string>{});
}

TEST_F(ProtocolFileTest, ReaderWalksRecordsAndStopsAtATornEnd) {
  ProtocolRecord big{7, "rtC", 9, false, Bytes(255, 0xAB)};
  Bytes bytes = Encoded({kTimeout, big, kValue});
  const std::int64_t second = 19, third = 19 + 19 + 255;
  bytes.push_back(0x01);  // a single byte of a next record
  WriteBytes(DayPath(), bytes);

  ProtocolFile file(DayPath(), ProtocolOpen::Read, nullptr, true);
  ProtocolReader reader(file);
  EXPECT_EQ(reader.Length(), static_cast<std::int64_t>(bytes.size()));
  ProtocolRecord r;
  ASSERT_EQ(reader.Next(r), RecordParse::Ok);
  EXPECT_EQ(r, kTimeout);
  ASSERT_EQ(reader.Next(r), RecordParse::Ok);
  EXPECT_EQ(r, big);
  EXPECT_EQ(reader.RecordStart(), second);
  ASSERT_EQ(reader.Next(r), RecordParse::Ok);
  EXPECT_EQ(reader.RecordStart(), third);
  EXPECT_EQ(reader.Next(r), RecordParse::Torn);

  ASSERT_TRUE(reader.Seek(second));
  ASSERT_EQ(reader.Next(r), RecordParse::Ok);
  EXPECT_EQ(r, big);
}

TEST_F(ProtocolFileTest, ReaderWithoutNoSeekStartsAtTheEnd) {
  WriteBytes(DayPath(), Encoded({kTimeout}));
  ProtocolFile file(DayPath(), ProtocolOpen::Read);
  ProtocolReader reader(file);
  ProtocolRecord r;
  EXPECT_EQ(reader.Next(r), RecordParse::End);
}

TEST_F(ProtocolFileTest, RemoveOnlyWhenClosed) {
  WriteBytes(DayPath(), Encoded({kTimeout}));
  ProtocolFile file(DayPath(), ProtocolOpen::Read, nullptr, true);
  EXPECT_FALSE(file.Remove());
  EXPECT_TRUE(test::Exists(DayPath()));
  file.Close();
  EXPECT_TRUE(file.Remove());
  EXPECT_FALSE(test::Exists(DayPath()));
  EXPECT_FALSE(file.Remove());
}

TEST(ProtocolFolders, CreatesBaseProtocolAndTempLevelByLevel) {
  test::TempFolder tmp;
  const std::string base = tmp.path() + "a/b/gvz880";
  std::string error;
  ASSERT_TRUE(CreateProtocolFolders(base, &error)) << error;
  EXPECT_EQ(test::ListFolder(base), (std::vector<std::string>{"protocol", "temp"}));
  EXPECT_TRUE(CreateProtocolFolders(base, &error)) << "a second time finds them in place";
  test::WriteBytes(tmp.path() + "file", {});
  EXPECT_FALSE(CreateProtocolFolders(tmp.path() + "file/x", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace measurement
