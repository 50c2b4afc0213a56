// The dBase table layer against tables written byte by byte from the file layout.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dbf_file.h"
#include "app/support/temp_settings.h"

namespace app::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// std::tm counts years from 1900 and months from 0, so Date(2008, 3, 5) holds 108, 2, 5, while the
// header bytes expected for that day are 108, 3, 5.
std::tm Date(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return tm;
}

void Append(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }
void Zeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }
// Low byte first, whatever the host's byte order: 129 becomes 0x81, 0x00.
void U16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void U32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One 32-byte field descriptor.
void Descriptor(Bytes& b, std::string_view name, char type, std::uint32_t position, int length, int decimals) {
  // The name is padded with zeros to 11 bytes, so it may have at most 11 characters; the unsigned
  // subtraction would wrap for a longer one. With type 1, position 4, length 1, decimals 1 and 14
  // zeros this makes 32 bytes, which puts the type at byte 11 and the length at byte 16.
  Append(b, name);
  Zeros(b, 11 - name.size());
  b.push_back(static_cast<std::uint8_t>(type));
  U32(b, position);
  b.push_back(static_cast<std::uint8_t>(length));
  b.push_back(static_cast<std::uint8_t>(decimals));
  Zeros(b, 14);
}

// "NAME" C 6, "NUM" N 7.2, "FLAG" L: header 32 * 3 + 33 = 129, record 1 + 6 + 7 + 1 = 15.
std::unique_ptr<DbfFieldList> SmallFields() {
  auto fields = std::make_unique<DbfFieldList>();
  fields->AddField("NAME", 'C', 6);
  fields->AddField("NUM", 'N', 7, 2);
  fields->AddField("FLAG", 'L', 9, 4);  // a logical is always one byte without decimals
  return fields;
}

// Builds the expected header by hand, independently of DbfFile, so that it can check written
// tables and also serve as input. The record count is taken as given and need not match the
// records a test appends. The damage cases change single bytes in it, so its layout must stay
// fixed.
Bytes SmallHeader(std::uint32_t records) {
  Bytes b;
  b.push_back(3);
  b.push_back(108);  // 2008
  b.push_back(3);
  b.push_back(5);
  U32(b, records);
  U16(b, 129);
  U16(b, 15);
  // Fills the fixed part up to 32 bytes: 4 for the mark and date, 4 for the count, 2 + 2 for the
  // lengths, 20 here.
  Zeros(b, 20);
  // Positions leave out the deletion byte: 0, then 0 + 6 = 6, then 6 + 7 = 13. DbfField offsets
  // count it, so FLAG has offset 14 there.
  Descriptor(b, "NAME", 'C', 0, 6, 0);
  Descriptor(b, "NUM", 'N', 6, 7, 2);
  Descriptor(b, "FLAG", 'L', 13, 1, 0);
  b.push_back(0x0D);
  return b;
}

class DbfFileTest : public TempSettingsTest {
protected:
  std::string Path(const std::string& name) const { return dir() + "/" + name; }
  // Read and Write use plain binary streams instead of DbfFile, so a mistake shared by its reading
  // and writing cannot cancel itself out. A file that cannot be opened reads as empty.
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

TEST_F(DbfFileTest, NewTableAndAppendedRecordsAreWrittenByteForByte) {
  const std::string path = Path("small.dbf");
  // The injected clock fixes the date in header bytes 1 to 3, which makes the whole file
  // comparable byte for byte.
  DbfFile file([] { return Date(2008, 3, 5); });
  ASSERT_EQ(file.Open("wb+", path, SmallFields()), 0);

  // The list now belongs to the file, so records are laid out from file.Fields().
  DbfRecord first(*file.Fields());
  first.SetField("NAME", "ab");
  first.SetField("NUM", 3.5f);
  first.SetField("FLAG", true);
  EXPECT_EQ(file.AppendRecord(first), 1);
  DbfRecord second(*file.Fields());
  second.SetField("NAME", "abcdefgh");  // longer than the field: its beginning goes
  second.SetField("NUM", -12345.678f);  // wider than the field: its last characters stay
  second.SetField("FLAG", false);
  EXPECT_EQ(file.AppendRecord(second), 2);
  // The file is compared after Close, because the finished table is not at its path before that.
  ASSERT_TRUE(file.Close());

  // Each record is the deletion byte, then 6 + 7 + 1 characters. Text is padded on the right and
  // numbers on the left. The overlong values keep their ends: "abcdefgh" gives "cdefgh", and
  // "-12345.68" gives "2345.68", losing its sign.
  Bytes expected = SmallHeader(2);
  Append(expected, " ab       3.50T");
  Append(expected, " cdefgh2345.68F");
  expected.push_back(0x1A);
  EXPECT_EQ(Read(path), expected);
}

TEST_F(DbfFileTest, TableWithoutFieldsHasTheBareHeader) {
  const std::string path = Path("bare.dbf");
  DbfFile file([] { return Date(2024, 12, 31); });
  ASSERT_EQ(file.Open("wb", path), 0);
  // The 32 fixed bytes and one more; a record is then just its deletion byte.
  EXPECT_EQ(file.HeaderLength(), 33);
  EXPECT_EQ(file.RecordLength(), 1);
  ASSERT_TRUE(file.Close());
  const Bytes bytes = Read(path);
  // Exactly the header: unlike a table with fields, this one gets no 0x1A at the end.
  ASSERT_EQ(bytes.size(), 33u);
  EXPECT_EQ(bytes[1], 124);
  EXPECT_EQ(bytes[2], 12);
  EXPECT_EQ(bytes[3], 31);
  EXPECT_EQ(bytes[8], 33);
  EXPECT_EQ(bytes[10], 1);
  EXPECT_EQ(bytes[32], 0);  // no descriptors, no end mark
}

TEST_F(DbfFileTest, FieldValuesAreFormattedAndReadBackAsTheTypesSay) {
  DbfFieldList fields;
  fields.AddField("T", 'C', 5);
  fields.AddField("N", 'N', 8);
  fields.AddField("F", 'F', 6, 1);
  fields.AddField("L", 'L', 1);
  DbfRecord record(fields);
  // A new record is all blanks, 5 + 8 + 6 + 1 = 20 of them; Bytes() does not include the deletion
  // byte.
  EXPECT_EQ(std::string(record.Bytes().begin(), record.Bytes().end()), std::string(20, ' '));

  // A float near this size moves in steps of 8, so the value is really 123456792, and its last
  // eight digits are 23456792.
  record.SetField("N", 123456789.0f);  // nine digits in eight: the last eight stay
  // 2.25 is exact in binary, so rounding to one decimal is a tie and goes to the even digit: 2.2,
  // not 2.3.
  record.SetField("F", 2.25f);
  record.SetField("T", "  x  ");
  record.SetField("L", true);
  EXPECT_EQ(std::string(record.Bytes().begin(), record.Bytes().end()), "  x  23456792   2.2T");

  std::string text;
  record.GetField("T", text);
  EXPECT_EQ(text, "x  ");  // leading blanks dropped, trailing ones kept
  float number = 0;
  record.GetField("F", number);
  EXPECT_FLOAT_EQ(number, 2.2f);
  bool logical = false;
  record.GetField("L", logical);
  EXPECT_TRUE(logical);

  struct LogicalCase {
    const char* stored;
    bool expected;
  };
  for (const LogicalCase& c : {LogicalCase{"F", false}, {"T", true}, {"?", true}, {"f", true}, {" ", true}}) {
    record.Bytes()[19] = static_cast<std::uint8_t>(c.stored[0]);  // any byte, as in a table from outside
    // Starting from the opposite value makes the check fail if GetField leaves the variable alone.
    logical = !c.expected;
    record.GetField("L", logical);
    EXPECT_EQ(logical, c.expected) << c.stored;
  }

  // A name the list does not have changes nothing, in either direction.
  const auto before = record.Bytes();
  // Names are case-sensitive: the list has "T", not "t".
  record.SetField("t", "zz");
  record.SetField("", 1.0f);
  EXPECT_EQ(record.Bytes(), before);
  text = "kept";
  record.GetField("NONE", text);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(fields.FindField(""), nullptr);
  EXPECT_EQ(fields.FindField("n"), nullptr);
  ASSERT_NE(fields.FindField("L"), nullptr);
  // Offset() counts the deletion byte, 1 + 5 + 8 + 6 = 20, whereas the same field is at index 19
  // in Bytes().
  EXPECT_EQ(fields.FindField("L")->Offset(), 20);
}

TEST_F(DbfFileTest, TableReadsBackWithItsFieldsAndRecords) {
  const std::string path = Path("round.dbf");
  Bytes bytes = SmallHeader(3);
  Append(bytes, " ab       3.50T");
  // Only the deletion mark of this record is checked. Its text runs past NAME, which holds
  // "delete", and the last "d" falls into NUM.
  Append(bytes, "*deleted  1.00F");
  Append(bytes, "   xy     -7.5F");
  bytes.push_back(0x1A);
  Write(path, bytes);

  DbfFile file;
  ASSERT_EQ(file.Open("rb+", path), 0);
  ASSERT_NE(file.Fields(), nullptr);
  ASSERT_EQ(file.Fields()->Count(), 3u);
  EXPECT_EQ(file.Fields()->At(1).Name(), "NUM");
  EXPECT_EQ(file.Fields()->At(1).Decimals(), 2);
  EXPECT_EQ(file.Fields()->At(2).Offset(), 14);
  // The raw header byte, years since 1900, not 2008.
  EXPECT_EQ(file.Year(), 108);
  EXPECT_EQ(file.RecordCount(), 3u);

  DbfRecord record(*file.Fields());
  char deletion = 0;
  // Records are numbered from 1, and a deleted one is still read, with its mark handed back for
  // the caller to judge.
  ASSERT_TRUE(file.ReadRecord(2, deletion, record));
  EXPECT_EQ(deletion, '*');
  ASSERT_TRUE(file.ReadRecord(3, deletion, record));
  EXPECT_EQ(deletion, ' ');
  std::string name;
  float number = 0;
  bool flag = true;
  record.GetField("NAME", name);
  record.GetField("NUM", number);
  record.GetField("FLAG", flag);
  EXPECT_EQ(name, "xy  ");
  EXPECT_FLOAT_EQ(number, -7.5f);
  EXPECT_FALSE(flag);
  EXPECT_FALSE(file.ReadRecord(0, deletion, record));
  EXPECT_FALSE(file.ReadRecord(4, deletion, record));
  // A table opened for reading takes no records.
  EXPECT_EQ(file.AppendRecord(record), -1);
}

// Tables from outside are trusted for nothing: each of these is refused before a record is read.
TEST_F(DbfFileTest, DamagedTablesAreRefused) {
  struct Case {
    const char* what;
    std::function<Bytes()> make;
  };
  // Bytes 8 and 9 hold the header length, 10 and 11 the record length, and descriptor i starts at
  // 32 + 32 * i. Each case spoils one thing and keeps the rest consistent: 32 + 64 + 16 is the
  // length of FLAG, and when it becomes 2 the record length is raised to 16 to match, so the sum
  // of the fields cannot be what refuses the table.
  const Case cases[] = {
      {"empty file", [] { return Bytes{}; }},
      {"shorter than the header", [] { Bytes b = SmallHeader(0); b.resize(31); return b; }},
      {"header length beyond the file", [] { Bytes b = SmallHeader(0); b[8] = 0xFF; b[9] = 0x7F; return b; }},
      {"header length below the header", [] { Bytes b = SmallHeader(0); b[8] = 20; b[9] = 0; return b; }},
      {"fields beyond the record", [] { Bytes b = SmallHeader(0); b[10] = 10; return b; }},
      {"record length zero", [] { Bytes b = SmallHeader(0); b[10] = 0; b[11] = 0; return b; }},
      {"logical field of two bytes", [] { Bytes b = SmallHeader(0); b[32 + 64 + 16] = 2; b[10] = 16; return b; }},
      {"a text field of no bytes", [] { Bytes b = SmallHeader(0); b[32 + 16] = 0; return b; }},
      {"every field of no bytes, a record of the deletion byte only", [] {
         Bytes b = SmallHeader(1);
         // With all lengths zero the record length 1 adds up, and the one blank appended below is
         // a complete record, so the empty fields themselves must be refused.
         b[10] = 1;
         for (int field = 0; field < 3; ++field) b[32 + 32 * field + 16] = 0;
         b[32 + 64 + 11] = 'C';  // a logical field cannot be empty: make it a text
         b.push_back(' ');
         return b;
       }},
  };
  for (const Case& c : cases) {
    // The same path serves every case, since Write replaces the earlier contents.
    const std::string path = Path("bad.dbf");
    Write(path, c.make());
    DbfFile file;
    EXPECT_EQ(file.Open("rb+", path), -1) << c.what;
    EXPECT_EQ(file.Error(), DbfError::kDamaged) << c.what;
    EXPECT_FALSE(file.IsOpen()) << c.what;
  }
  DbfFile missing;
  EXPECT_EQ(missing.Open("rb+", Path("none.dbf")), -1);
  EXPECT_EQ(missing.Error(), DbfError::kCannotOpen);
}

TEST_F(DbfFileTest, ANameThatLeadsToNoFileCannotBeOpened) {
  // A FIFO nobody writes to would keep the import waiting for ever; a device or a folder has no
  // table to read.
  const std::string fifo = Path("fifo.dbf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = Path("folder.dbf");
  std::filesystem::create_directory(folder);
  // The name in the folder is a link, and the device is what it leads to, so the check has to look
  // at the target.
  const std::string link = Path("zero.dbf");
  std::filesystem::create_symlink("/dev/zero", link);
  for (const std::string& path : {fifo, folder, link}) {
    DbfFile file;
    EXPECT_EQ(file.Open("rb+", path), -1) << path;
    EXPECT_EQ(file.Error(), DbfError::kCannotOpen) << path;
    EXPECT_FALSE(file.IsOpen()) << path;
  }
}

TEST_F(DbfFileTest, RecordCountIsBoundByTheRecordsTheFileHolds) {
  const std::string path = Path("short.dbf");
  Bytes bytes = SmallHeader(1000000);
  Append(bytes, " ab       3.50T");
  Append(bytes, " cd");  // cut inside the second record
  Write(path, bytes);
  DbfFile file;
  ASSERT_EQ(file.Open("rb", path), 0);
  // The file has 129 + 15 + 3 bytes; (147 - 129) / 15 leaves one whole record, whatever the header
  // claims.
  EXPECT_EQ(file.RecordCount(), 1u);
  DbfRecord record(*file.Fields());
  char deletion = 0;
  EXPECT_TRUE(file.ReadRecord(1, deletion, record));
  EXPECT_FALSE(file.ReadRecord(2, deletion, record));
}

TEST_F(DbfFileTest, DescriptorsEndAtTheEndMark) {
  // Room for three descriptors in the header, but the end mark follows the second one.
  const std::string path = Path("mark.dbf");
  Bytes bytes = SmallHeader(0);
  // Clears the third descriptor, bytes 96 to 127; the original end mark at byte 128 and the header
  // length of 129 stay.
  std::fill(bytes.begin() + 32 + 64, bytes.begin() + 128, 0);
  bytes[32 + 64] = 0x0D;
  // The record shrinks to the two remaining fields: 1 + 6 + 7 = 14.
  bytes[10] = 14;
  Write(path, bytes);
  DbfFile file;
  ASSERT_EQ(file.Open("rb", path), 0);
  ASSERT_EQ(file.Fields()->Count(), 2u);
  EXPECT_EQ(file.Fields()->FindField("FLAG"), nullptr);
}

// A table written over an earlier file replaces it only when it is complete: the earlier file stays
// as it was while the records are added, and when the table cannot be written in the end.
TEST_F(DbfFileTest, AnEarlierFileStaysUntilTheWholeTableIsWritten) {
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "written" : "not written");
    const std::string path = Path(writable ? "a.dbf" : "b.dbf");
    Write(path, earlier);
    DbfFile file([] { return Date(2008, 3, 5); });
    ASSERT_EQ(file.Open("wb+", path, SmallFields()), 0);
    EXPECT_EQ(Read(path), earlier);
    DbfRecord record(*file.Fields());
    record.SetField("NAME", "ab");
    record.SetField("NUM", 3.5f);
    record.SetField("FLAG", true);
    EXPECT_EQ(file.AppendRecord(record), 1);
    EXPECT_EQ(Read(path), earlier);
    if (!writable) {
      // Made read-only after Open and AppendRecord have succeeded, so the failure can come only
      // from Close. The folder stays writable, and a plain rename would replace even a read-only
      // file, so the file's own permission has to count.
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    }
    EXPECT_EQ(file.Close(), writable);
    if (writable) {
      Bytes expected = SmallHeader(1);
      Append(expected, " ab       3.50T");
      expected.push_back(0x1A);
      EXPECT_EQ(Read(path), expected);
    } else {
      EXPECT_EQ(file.Error(), DbfError::kCannotWrite);
      EXPECT_EQ(Read(path), earlier);
    }
  }
}

TEST_F(DbfFileTest, UnwritableFolderFailsTheOpen) {
  DbfFile file;
  EXPECT_EQ(file.Open("wb+", Path("no/such/folder/x.dbf"), SmallFields()), -1);
  // A missing folder is reported as kCannotWrite when creating a table, while a missing file
  // opened for reading gives kCannotOpen.
  EXPECT_EQ(file.Error(), DbfError::kCannotWrite);
  // After a failed Open, appending is refused with -1. The temporary field list lives until the
  // end of the full expression, long enough for the record made from it.
  EXPECT_EQ(file.AppendRecord(DbfRecord(*SmallFields())), -1);
}

}  // namespace
}  // namespace app::testing
