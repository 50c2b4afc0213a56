/*
 * Tests the binary archive format and the saving and reading of whole files. The archive tests
 * compare written bytes with hand-made ones, read them back, and then feed the reader truncated or
 * impossible data to see typed errors and a position that stays inside the data. The file tests
 * each work in a temporary folder: they save, then check the contents, the permissions and the
 * folder's listing, since a leftover temporary file would show only there. Some of them force a
 * failure, hold a lock or plant leftover files before the save.
 */
#include "platform/archive.h"
#include "platform/error_text.h"

#include "platform/support/failing_call.h"
#include "platform/support/file_size_limit.h"
#include "platform/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ArchiveString, LengthFormAtEveryBoundary) {
  struct Case {
    std::size_t length;
    Bytes header;
  };
  // The length takes one byte up to 254. From 255 it is FF and a 16-bit number, and from 65534 it
  // is FF FF FF and a 32-bit number, both low byte first: 70000 is 0x00011170, stored as 70 11 01
  // 00. The long form starts at 65534 rather than 65535, because the 16-bit value FFFE is no
  // length: the reader refuses it in a test below.
  const std::vector<Case> cases = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    std::string text(c.length, 'a');
    // A different last byte reveals a text that lost or shifted its end. The check is needed
    // because back() on an empty string is undefined.
    if (!text.empty()) text.back() = 'z';
    ArchiveWriter w;
    w.WriteRawString(text);
    Bytes expected = c.header;
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(w.bytes(), expected) << "length " << c.length;

    ArchiveReader r(w.bytes());
    EXPECT_EQ(r.ReadRawString(), text) << "length " << c.length;
    // The reader must use up exactly the header and the text, or the next field would start at the
    // wrong place.
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(ArchiveString, ConvertsBetweenUtf8AndWindows1251) {
  ArchiveWriter w;
  w.WriteString("\xD0\x9D\xD0\xB5\xD1\x82");  // "Нет"
  // Six UTF-8 bytes become three in Windows-1251, and the length in front counts the converted
  // ones.
  EXPECT_EQ(w.bytes(), (Bytes{0x03, 0xCD, 0xE5, 0xF2}));
  ArchiveReader r(w.bytes());
  EXPECT_EQ(r.ReadString(), "\xD0\x9D\xD0\xB5\xD1\x82");
}

TEST(ArchiveString, ReadsALongFormForAShortText) {
  // The reader accepts a longer length form than the text needs: 3 in the 16-bit form, then 1 in
  // the 32-bit form. Both strings lie in one buffer, so the second also shows that the first
  // consumed its whole header.
  const Bytes data = {0xFF, 0x03, 0x00, 'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 'd'};
  ArchiveReader r(data);
  EXPECT_EQ(r.ReadRawString(), "abc");
  EXPECT_EQ(r.ReadRawString(), "d");
  EXPECT_TRUE(r.AtEnd());
}

TEST(ArchiveNumbers, LittleEndianLayout) {
  ArchiveWriter w;
  w.WriteU8(0xA5);
  w.WriteU16(0x1234);
  w.WriteU32(0x12345678);
  w.WriteI32(-2);
  w.WriteF32(1.0f);
  w.WriteF64(-2.5);
  const Bytes tail = {9, 8};
  w.WriteBytes(tail);
  // Each number is stored low byte first: -2 is FFFFFFFE, 1.0f is 3F800000 and -2.5 is
  // C004000000000000. The raw bytes at the end have no length in front.
  const Bytes expected = {0xA5, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80,
                          0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0, 9,    8};
  EXPECT_EQ(w.bytes(), expected);

  ArchiveReader r(expected);
  EXPECT_EQ(r.ReadU8(), 0xA5);
  EXPECT_EQ(r.ReadU16(), 0x1234);
  EXPECT_EQ(r.ReadU32(), 0x12345678u);
  EXPECT_EQ(r.ReadI32(), -2);
  EXPECT_EQ(r.ReadF32(), 1.0f);
  EXPECT_EQ(r.ReadF64(), -2.5);
  // The six numbers take 1 + 2 + 4 + 4 + 4 + 8 = 23 bytes, which leaves the two raw ones.
  EXPECT_EQ(r.position(), expected.size() - 2);
  EXPECT_EQ(r.ReadBytes(2), tail);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(w.Take(), expected);
}

// Reads back what the writer of the fixture stored, field by field.
void ReadSample(ArchiveReader& r) {
  // The order and the types must mirror the writes in the next test, as the bytes carry no field
  // marks. The values are dropped: the caller looks only at errors and at the position.
  r.ReadU8();
  r.ReadU16();
  r.ReadRawString();
  r.ReadU32();
  r.ReadRawString();
  r.ReadF64();
  r.ReadBytes(3);
}

TEST(ArchiveReader, EveryTruncationThrowsAndStaysInside) {
  ArchiveWriter w;
  w.WriteU8(1);
  w.WriteU16(2);
  w.WriteRawString("short");
  w.WriteU32(3);
  // 300 characters need the three-byte length header, so some cuts fall inside a header as well as
  // inside a text.
  w.WriteRawString(std::string(300, 'x'));
  w.WriteF64(4.0);
  w.WriteBytes(Bytes{5, 6, 7});
  const Bytes full = w.Take();
  {
    // The uncut sample must read to its end first; otherwise the errors below could come from a
    // wrong ReadSample and prove nothing.
    ArchiveReader r(full);
    ASSERT_NO_THROW(ReadSample(r));
    ASSERT_TRUE(r.AtEnd());
  }
  // The sample has 327 bytes, so the cuts run from 0 to 326 and the full length is left out.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    // A copy of exactly `cut` bytes, so that ASan sees any read beyond it.
    const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    ArchiveReader r(part);
    try {
      ReadSample(r);
      ADD_FAILURE() << "no error for " << cut << " bytes";
    } catch (const ArchiveError& e) {
      // Both kinds are right, depending on the cut: a header that breaks off is EndOfData, while a
      // text shorter than its stated length is BadLength.
      EXPECT_TRUE(e.kind() == ArchiveError::Kind::EndOfData || e.kind() == ArchiveError::Kind::BadLength)
          << "cut " << cut;
      EXPECT_LE(r.position(), part.size());
    }
  }
}

TEST(ArchiveReader, ImpossibleLengthsAreTypedErrors) {
  struct Case {
    Bytes data;
    ArchiveError::Kind kind;
  };
  // The first three state more bytes than remain: 5 with 2 left, 256 with 1 left, and 4294967295
  // with none left. The fourth holds the refused 16-bit value FFFE. The others break off inside
  // the length or before it.
  const std::vector<Case> cases = {
      {{0x05, 'a', 'b'}, ArchiveError::Kind::BadLength},
      {{0xFF, 0x00, 0x01, 'a'}, ArchiveError::Kind::BadLength},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ArchiveError::Kind::BadLength},
      {{0xFF, 0xFE, 0xFF, 0x01, 'a', 0x00}, ArchiveError::Kind::BadValue},
      {{0xFF, 0xFF}, ArchiveError::Kind::EndOfData},
      {{0xFF, 0xFF, 0xFF, 0x01}, ArchiveError::Kind::EndOfData},
      {{}, ArchiveError::Kind::EndOfData},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ArchiveReader r(cases[i].data);
    try {
      r.ReadRawString();
      ADD_FAILURE() << "case " << i << " read a string";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.kind(), cases[i].kind) << "case " << i << ": " << e.what();
    }
  }
  ArchiveReader r(cases[0].data);
  // A failed read consumes nothing. Only three bytes are there, so asking for four throws and the
  // position stays at 0; the next read then takes 05 and 61 ('a') as 0x6105.
  EXPECT_THROW(r.ReadBytes(4), ArchiveError);
  EXPECT_EQ(r.position(), 0u);
  EXPECT_EQ(r.ReadU16(), 0x6105);
}

// --- Files ----------------------------------------------------------------------------------------

std::vector<std::string> Listing(const std::string& folder) {
  // readdir promises no order, so a test that expects several names sorts them first. Only "." and
  // ".." are left out, so a temporary file with a hidden name would show too. A folder that cannot
  // be opened gives an empty list.
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  return st.st_mode & 07777;
}

// The test library makes a new fixture object for each test, so a listing shows only what that
// test put there.
class AtomicFile : public ::testing::Test {
protected:
  testing::TempDir dir_;
};

TEST_F(AtomicFile, WritesAndReplacesKeepingPermissions) {
  const std::string path = dir_.File("doc.880");
  WriteFileAtomically(path, AsBytes("first"));
  EXPECT_EQ(ReadWholeFile(path), AsBytes("first"));
  // The mode is changed between the two saves, so finding 0640 after the second shows that
  // replacing the file kept it.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  WriteFileAtomically(path, AsBytes("second, longer"));
  EXPECT_EQ(ReadWholeFile(path), AsBytes("second, longer"));
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"doc.880"});

  // Empty contents are a valid save and leave an empty file.
  WriteFileAtomically(path, Bytes{});
  EXPECT_TRUE(ReadWholeFile(path).empty());
}

TEST_F(AtomicFile, GivenModeIsApplied) {
  const std::string path = dir_.File("secret.conf");
  testing::WriteTextFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // A mode passed by the caller wins over the 0644 of the file being replaced, unlike in the test
  // above.
  WriteFileAtomically(path, AsBytes("new"), 0600);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(testing::ReadTextFile(path), "new");
}

TEST_F(AtomicFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string path = dir_.File("doc.880");
  testing::WriteTextFile(path, "the old contents");
  // 64 KiB against a limit of 4096 bytes, so the contents cannot be written in full.
  const Bytes big(64 * 1024, 0x5A);
  bool threw = false;
  {
    // The limit lives only in this block, so it is gone before the checks that follow.
    testing::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    try {
      WriteFileAtomically(path, big);
    } catch (const std::runtime_error& e) {
      threw = true;
      // The error must name the file the caller asked for, not just a temporary one.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(threw);
  EXPECT_EQ(testing::ReadTextFile(path), "the old contents");
  EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"doc.880"});
}

// The lock on a save's temporary fails on a network share without a lock service (ENOLCK) and, in
// principle, for other reasons. Where no program can lock, the save goes through unlocked; any other
// failure is told by its own errno, and the folder keeps no file of the failed save.
TEST_F(AtomicFile, ATemporaryThatCannotBeLockedIsSavedWithoutLocksOrLeftNowhere) {
  struct Case {
    int error;
    bool saved;
  };
  for (const Case c : {Case{ENOLCK, true}, Case{EIO, false}, Case{EINVAL, false}}) {
    SCOPED_TRACE(c.error);
    const std::string path = dir_.File("doc.880");
    // Written anew in each round, because the ENOLCK round replaces the contents.
    testing::WriteTextFile(path, "the old contents");
    constexpr int kSaved = 0, kThrewItsErrno = 1, kThrewOther = 2;
    // How the save ended comes back as a number. kThrewItsErrno requires the system's text for the
    // forced error in the message, so a failure reported with another reason counts as
    // kThrewOther.
    const int end = testing::RunWithFailingCall(SYS_flock, c.error, [&] {
      try {
        WriteFileAtomically(path, AsBytes("the new contents"));
        return kSaved;
      } catch (const std::runtime_error& e) {
        return std::string(e.what()).find(SystemErrorText(c.error)) != std::string::npos ? kThrewItsErrno
                                                                                           : kThrewOther;
      }
    });
    // Without a forced failure the checks below would say nothing about the lock.
    ASSERT_NE(end, testing::kFailingCallNotStarted);
    EXPECT_EQ(end, c.saved ? kSaved : kThrewItsErrno);
    EXPECT_EQ(testing::ReadTextFile(path), c.saved ? "the new contents" : "the old contents");
    EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"doc.880"});
  }
}

TEST_F(AtomicFile, ASaveRemovesTheTemporariesOfKilledSavesOfItsTarget) {
  const std::string path = dir_.File("out.880");
  // Left by saves that were killed (no lock), one that still runs (locked), and files that only look
  // alike: another target's, a longer name, a name with other than hex digits.
  const std::vector<std::string> stale = {"out.880.tmp0123456789ab", "out.880.tmpffffffffffff"};
  // A leftover's name is the target's name, ".tmp" and exactly 12 hex digits: one name here has 13
  // digits, another has 12 characters that end in "xz". The target itself is in the list because
  // its name stays, though its contents change from "keep" to "saved".
  const std::vector<std::string> kept = {"out.880.tmp00000000000a", "other.880.tmp0123456789ab",
                                         "out.880.tmp0123456789abc", "out.880.tmp0123456789xz", "out.880"};
  for (const std::string& name : stale) testing::WriteTextFile(dir_.File(name), "half a file");
  for (const std::string& name : kept) testing::WriteTextFile(dir_.File(name), "keep");
  const int running = ::open(dir_.File("out.880.tmp00000000000a").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  // An flock lock belongs to the open file, not to the process, so a lock taken here blocks the
  // save in this same process just as another program's would.
  ASSERT_EQ(::flock(running, LOCK_EX), 0);

  WriteFileAtomically(path, AsBytes("saved"));
  ::close(running);
  std::vector<std::string> left = Listing(dir_.path());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(testing::ReadTextFile(path), "saved");

  // Its lock gone (the save was killed), the next save removes that one too.
  WriteFileAtomically(path, AsBytes("again"));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.880.tmp00000000000a")));
}

TEST_F(AtomicFile, ANameAsLongAsTheFolderAllowsIsSavedAndItsKilledTemporariesGo) {
  // The lengths below are worked out for this limit, so on a file system with another one the test
  // stops here.
  ASSERT_EQ(::pathconf(dir_.path().c_str(), _PC_NAME_MAX), 255) << "the cases are made for names of 255 bytes";
  // The 16 bytes of ".tmp" and the digits do not fit after these names: their temporaries start with
  // the first 239 bytes, cut back to a character's start.
  const std::string cyrillic = "Конфигурация";  // 24 bytes
  struct Case {
    const char* what;
    std::string name;
    std::string head;
  };
  // A temporary's name has 255 - 16 = 239 bytes for its head. The second name has 1 + 216 + 1 + 24
  // + 4 = 246 bytes, and its byte 239 is the first half of a letter, so the head ends at 238. The
  // third has 240 bytes, which makes 256 with the ending, so it loses just its last character.
  const std::vector<Case> cases = {
      {"Latin, 255 bytes", std::string(251, 'a') + ".880", std::string(239, 'a')},
      {"Cyrillic, cut inside a letter", "x" + cyrillic + cyrillic + cyrillic + cyrillic + cyrillic + cyrillic +
                                            cyrillic + cyrillic + cyrillic + "_" + cyrillic + ".880",
       "x" + cyrillic + cyrillic + cyrillic + cyrillic + cyrillic + cyrillic + cyrillic + cyrillic + cyrillic +
           "_Конфигурац"},  // 1 + 216 + 1 + 20 = 238 bytes: the next letter would end at byte 240
      {"one byte too long for the whole name", std::string(236, 'b') + ".880", std::string(236, 'b') + ".88"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.name.size(), 255u);
    const std::string path = dir_.File(c.name);
    // The leftover is planted under the expected head, so it disappears only if the save cuts the
    // name in the same way.
    const std::string stale = c.head + ".tmp0123456789ab";
    testing::WriteTextFile(dir_.File(stale), "half a file");
    WriteFileAtomically(path, AsBytes("first"));
    // The first save creates the file and the second replaces it, so both paths run with the long
    // name.
    WriteFileAtomically(path, AsBytes("second"));
    EXPECT_EQ(testing::ReadTextFile(path), "second");
    EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{c.name});
    // The next round's listing expects its own file alone.
    ASSERT_TRUE(std::filesystem::remove(path));
  }
  // A name that fits with its temporary keeps the whole name in it.
  const std::string fits = std::string(235, 'c') + ".880";
  // 235 + 4 + 16 = 255 bytes just fit, so the head must keep ".880". This leftover lacks it, so it
  // belongs to a target named with the 235 letters alone and has to stay.
  testing::WriteTextFile(dir_.File(std::string(235, 'c') + ".tmp0123456789ab"), "another target's");
  testing::WriteTextFile(dir_.File(fits + ".tmp0123456789ab"), "half a file");
  WriteFileAtomically(dir_.File(fits), AsBytes("saved"));
  std::vector<std::string> left = Listing(dir_.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{fits, std::string(235, 'c') + ".tmp0123456789ab"}));
}

TEST_F(AtomicFile, ANameThatLeadsToNoFileIsNeverReplaced) {
  // A job told to save into /dev/null (or a FIFO, or the user's link to one) must not put a plain file
  // in its place; a FIFO stands in for the device here.
  const std::string fifo = dir_.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir_.File("link.880");
  std::filesystem::create_symlink(fifo, link);
  // Each refusal names what the name leads to.
  const std::pair<std::string, std::string> cases[] = {{fifo, fifo}, {link, fifo}, {dir_.path(), dir_.path()}};
  // For the link, the message must hold the pipe's path. The folder is refused in the same way.
  for (const auto& [path, named] : cases) {
    SCOPED_TRACE(path);
    try {
      WriteFileAtomically(path, AsBytes("saved"));
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // lstat looks at the link itself; stat would follow it and report the pipe even if the link had
  // been replaced by another one.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::vector<std::string> left = Listing(dir_.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"link.880", "pipe"})) << "no temporary left";
}

TEST_F(AtomicFile, AWholeFileReadStopsAtItsLimit) {
  // Sparse: the size costs no disk, but a read without a limit would take it all into memory.
  const std::string path = dir_.File("huge.880");
  testing::WriteTextFile(path, "");
  // One byte over the limit is the smallest size that must be refused.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxWholeFileBytes + 1)), 0);
  try {
    ReadWholeFile(path);
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    // The expected text states the limit as a number, so it has to change together with
    // kMaxWholeFileBytes.
    EXPECT_NE(std::string(e.what()).find("файл больше 256 МБ"), std::string::npos) << e.what();
  }
}

TEST_F(AtomicFile, MissingFolderOrFileIsAnError) {
  // The save does not create missing folders on the way to its target.
  EXPECT_THROW(WriteFileAtomically(dir_.File("no/such/doc.880"), AsBytes("x")), std::runtime_error);
  EXPECT_THROW(ReadWholeFile(dir_.File("absent")), std::runtime_error);
  EXPECT_THROW(ReadWholeFile(dir_.path()), std::runtime_error);  // a folder cannot be read as a file
}

}  // namespace
}  // namespace platform
