/*
 * Checks how a fixed-size table record becomes a parameter, and how a compressed archive of such
 * records is read. Raw bytes are first parsed into a record that keeps the texts as stored, and
 * applying that record to a parameter then interprets them. Placement comes after applying,
 * because a structure table finds its entry from the type code and the index already set in the
 * parameter. The table and the parameter then refer to each other, so replacing, clearing and
 * destroying must release both sides. The last tests feed whole, cut and altered archives to the
 * reader and compare the names delivered and the verdict on the archive.
 */
#include "link/parameter_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "model/parameter.h"
#include "link/support/table_archive.h"

namespace {

using linktest::TableRow;

// The span has a fixed extent, so the caller must pass at least kParameterRecordSize bytes; a
// shorter string would make the parser read past the vector.
ParameterTableRecord ParseBytes(const std::string& bytes) {
  std::vector<std::uint8_t> buf(bytes.begin(), bytes.end());
  return ParameterTableRecord::Parse(std::span<const std::uint8_t, kParameterRecordSize>(buf.data(), kParameterRecordSize));
}

// Goes through the test encoder and the real parser, so an offset wrong in both the same way would
// pass here. Only the golden record, which is not built by the encoder, catches that.
std::unique_ptr<model::Parameter> FromRow(const TableRow& row) {
  auto p = std::make_unique<model::Parameter>();
  ParseBytes(linktest::EncodeRecord(row)).ApplyTo(*p);
  return p;
}

// The hand-written golden record pins the offsets of every field.
TEST(ParameterTableRecord, GoldenRecordFillsEveryField) {
  const auto bytes = linktest::ReadHexLayout(GVZ_SOURCE_DIR "/data/golden/parameter_record.hex");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), kParameterRecordSize);
  const ParameterTableRecord rec = ParseBytes(*bytes);
  EXPECT_EQ(rec.name, "r.in.2");
  EXPECT_EQ(rec.description, "Вход 2 коммутатора");
  EXPECT_EQ(rec.index, 130);
  EXPECT_EQ(rec.typeCode, 102);
  EXPECT_EQ(rec.type, "Регулятор_отключен:Регулятор_№1");
  // Parsing keeps the stored form; the "?" and the item number are resolved only by ApplyTo.
  EXPECT_EQ(rec.defaultText, "?0");

  auto p = std::make_unique<model::Parameter>();
  rec.ApplyTo(*p);
  EXPECT_EQ(p->Name(), "r.in.2");
  EXPECT_EQ(p->GetDescription(), "Вход 2 коммутатора");
  EXPECT_TRUE(p->m_bHasIndex);
  EXPECT_EQ(p->m_nLinearIndex, 130);
  EXPECT_EQ(p->m_nAddressOffset, 130);
  EXPECT_FALSE(p->m_bEditableTable);
  EXPECT_TRUE(p->m_bSchemeLink);
  EXPECT_TRUE(p->ChangedByUser());
  // Attributes that come from the table do not count as changes, even though the user flag above
  // is set by the same record.
  EXPECT_FALSE(p->AccessChanged());
  EXPECT_FALSE(p->OwnerChanged());
  EXPECT_EQ(p->m_nAttrPeriod, 4);
  EXPECT_EQ(p->Access(), 0);
  EXPECT_EQ(p->Owner(), 1);
  EXPECT_EQ(p->Type(), "Регулятор_отключен:Регулятор_№1");
  EXPECT_EQ(p->Decimals(), 2);
  EXPECT_DOUBLE_EQ(p->Lower(), -1.5);
  EXPECT_DOUBLE_EQ(p->Upper(), 250.25);
  // The value is the second item of the type list while the default is the first, so the two
  // cannot be mixed up unnoticed.
  EXPECT_EQ(p->Value(), "Регулятор №1");
  EXPECT_TRUE(p->m_bForceWrite);
  EXPECT_EQ(p->m_strDefault, "Регулятор отключен");
  EXPECT_EQ(p->Status(), "Проверка связи");
  EXPECT_TRUE(p->m_bAutoReadable);

  // Type 102 with index 130: the second object's second switch input, index rounded to 120.
  StructureTables tables;
  ASSERT_TRUE(tables.Place(rec.typeCode, *p));
  EXPECT_EQ(tables.Get(102, 1), p.get());
  EXPECT_EQ(tables.Get(102, 0), nullptr);
  EXPECT_EQ(p->m_nLinearIndex, 120);
  // Only the linear index is rounded down to its entry (130 / 120 = 1, 1 * 120 = 120); the address
  // offset must keep the full 130.
  EXPECT_EQ(p->m_nAddressOffset, 130);
}

TEST(ParameterTableRecord, IndexFields) {
  struct Case {
    std::uint8_t indexInAddress;
    std::int32_t index;
    bool hasIndex;
    std::int32_t linear;
    std::int32_t offset;
  };
  // The flag decides whether the index also goes into the address: 3 gives offset 3 with it and 0
  // without, while the linear index is 3 both times. An index of -1 means none under either flag.
  // Other negatives differ: -2 with the flag is kept as a real index, but -7 without it counts as
  // none.
  const Case cases[] = {
      {1, 3, true, 3, 3},   {0, 3, true, 3, 0},   {1, -1, false, 0, 0}, {1, -2, true, -2, -2},
      {0, -1, false, 0, 0}, {0, -7, false, 0, 0}, {0, 0, true, 0, 0},   {1, 0, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << int(c.indexInAddress) << " index " << c.index);
    TableRow row;
    row.name = "x";
    row.indexInAddress = c.indexInAddress;
    row.index = c.index;
    const auto p = FromRow(row);
    EXPECT_EQ(p->m_bHasIndex, c.hasIndex);
    EXPECT_EQ(p->m_nLinearIndex, c.linear);
    EXPECT_EQ(p->m_nAddressOffset, c.offset);
  }
}

TEST(ParameterTableRecord, AttributesOnlyWithAGroupPeriod) {
  TableRow row;
  row.name = "a";
  row.access = 0;
  row.owner = 1;
  // A period of 0 makes the record's access and owner ignored: the row asks for 0 and 1, yet the
  // parameter ends with 1 and 0.
  row.attrPeriod = 0;
  const auto none = FromRow(row);
  EXPECT_EQ(none->Access(), 1);
  EXPECT_EQ(none->Owner(), 0);
  row.attrPeriod = 1;
  const auto some = FromRow(row);
  EXPECT_EQ(some->Access(), 0);
  EXPECT_EQ(some->Owner(), 1);
}

TEST(ParameterTableRecord, DefaultTexts) {
  struct Case {
    std::string type;
    std::string stored;
    std::string shown;
    bool force;
  };
  // A leading "?" sets the forced write and is dropped from the text, so "?" alone forces an empty
  // default. With a colon-separated type the rest is an item number counted from 0: "1" in
  // "Отключен:Включен" gives "Включен". Underscores are shown as spaces, in list items and in
  // plain texts alike.
  const Case cases[] = {
      {"Отключен:Включен", "?0", "Отключен", true},
      {"Отключен:Включен", "1", "Включен", false},
      {"Не_подключен:Канал_№1", "0", "Не подключен", false},
      {"STORED_DOT", "?12.5", "12.5", true},
      {"ASCI", "Obj_1", "Obj 1", false},
      {"DEC_dot", "?", "", true},
      {"DEC_dot", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " / " + c.stored);
    TableRow row;
    row.name = "d";
    row.type = c.type;
    row.defaultText = c.stored;
    const auto p = FromRow(row);
    EXPECT_EQ(p->m_strDefault, c.shown);
    EXPECT_EQ(p->m_bForceWrite, c.force);
  }
}

// A text field without its terminator is read to the end of the field and no further.
TEST(ParameterTableRecord, UnterminatedTextsStopAtTheirField) {
  std::string bytes = linktest::EncodeRecord(TableRow{});
  std::memset(&bytes[0], 'N', 9);
  std::memset(&bytes[9], 'D', 256);
  // Name, description and status start at 0, 9 and 1831. The status ends at 1831 + 512 = 2343, the
  // end of the record, so reading on for a terminator there would leave the buffer.
  std::memset(&bytes[1831], 'S', 512);
  const ParameterTableRecord rec = ParseBytes(bytes);
  EXPECT_EQ(rec.name, std::string(9, 'N'));
  EXPECT_EQ(rec.description, std::string(256, 'D'));
  EXPECT_EQ(rec.status, std::string(512, 'S'));
}

TEST(StructureTables, EntryByTypeCodeAndIndex) {
  struct Case {
    int code;
    bool hasIndex;
    std::int32_t index;
    int entry;  // -1: placed nowhere
  };
  // Indexes are grouped differently by code. For 105 the index is the entry itself, for 104 and
  // 107 each 120 indexes share one (121 / 120 = 1), and for 109 each 10 do (239 / 10 = 23). The
  // pairs on either side of a limit, such as 239 and 240, pin the table's size, and the INT_MAX
  // and INT_MIN rows pin that extreme indexes are refused.
  const Case cases[] = {
      {100, true, 0, 0},     {100, true, 7, 1},     {100, true, 8, -1},    {100, true, -3, -1},
      {101, true, 119, 0},   {104, true, 239, 1},   {104, true, 240, -1},  {105, true, 7, 7},
      {105, true, 8, -1},    {106, true, 5, 5},     {107, true, 121, 1},   {107, true, 240, -1},
      {108, true, 0, 0},     {109, true, 239, 23},  {109, true, 240, -1},  {110, true, 15, 15},
      {110, true, 16, -1},   {111, false, 0, 0},    {111, true, 15, 1},    {111, true, 16, -1},
      {112, true, 15, 15},   {113, true, 16, -1},   {114, false, 0, 0},    {114, true, 9, 1},
      {115, true, 1, 1},     {115, true, 2, -1},    {200, false, 0, 0},    {200, true, 55, 0},
      {105, true, INT_MAX, -1}, {109, true, INT_MIN, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " index " << c.index);
    StructureTables tables;
    model::Parameter p;
    p.m_bHasIndex = c.hasIndex;
    p.m_nLinearIndex = c.hasIndex ? c.index : 0;
    const bool placed = tables.Place(c.code, p);
    EXPECT_EQ(placed, c.entry >= 0);
    // Runs from one below the first entry to one past the last, so Get must answer null outside
    // the table too. The test of placed matters at -1, where e equals the "nowhere" mark.
    for (int e = -1; e <= StructureTables::EntryCount(c.code); ++e) {
      EXPECT_EQ(tables.Get(c.code, e), e == c.entry && placed ? &p : nullptr) << "entry " << e;
    }
    EXPECT_EQ(p.m_ppSlot != nullptr, placed);
  }
}

TEST(StructureTables, OtherCodesPlaceNothing) {
  // 99 and 116 border the range 100 to 115, and 199 and 201 border the single code 200.
  for (int code : {0, 1, 5, -2, 99, 116, 199, 201, 300, INT_MIN, INT_MAX}) {
    StructureTables tables;
    model::Parameter p;
    EXPECT_FALSE(StructureTables::IsStructureCode(code)) << code;
    EXPECT_FALSE(tables.Place(code, p)) << code;
    EXPECT_EQ(tables.Get(code, 0), nullptr) << code;
    EXPECT_EQ(p.m_ppSlot, nullptr);
  }
}

TEST(StructureTables, ClearAndReplaceReleaseTheBackReferences) {
  StructureTables tables;
  model::Parameter first, second;
  first.m_bHasIndex = second.m_bHasIndex = true;
  first.m_nLinearIndex = second.m_nLinearIndex = 3;
  ASSERT_TRUE(tables.Place(105, first));
  // Both parameters map to entry 3. The displaced one must lose its back reference, or its later
  // destruction could empty the entry that now belongs to the second.
  ASSERT_TRUE(tables.Place(105, second));
  EXPECT_EQ(tables.Get(105, 3), &second);
  EXPECT_EQ(first.m_ppSlot, nullptr);
  tables.Clear();
  EXPECT_EQ(tables.Get(105, 3), nullptr);
  EXPECT_EQ(second.m_ppSlot, nullptr);

  // A parameter that goes away empties its entry.
  {
    // The inner block destroys this parameter while the tables still live, so the lookup after it
    // would return a dangling pointer if the entry were not emptied.
    model::Parameter gone;
    ASSERT_TRUE(tables.Place(200, gone));
  }
  EXPECT_EQ(tables.Get(200, 0), nullptr);
}

TEST(PlausibleRecordCount, BoundedByTrailerCompressedSizeAndMaximum) {
  // A record takes 2343 bytes and the division rounds down, so 2342 bytes over, or alone, add
  // nothing.
  EXPECT_EQ(PlausibleRecordCount(2343 * 10, 100000), 10u);
  EXPECT_EQ(PlausibleRecordCount(2343 * 10 + 2342, 100000), 10u);
  EXPECT_EQ(PlausibleRecordCount(2342, 100000), 0u);
  // 100 compressed bytes cannot hold more than 103200 bytes of records.
  EXPECT_EQ(PlausibleRecordCount(0xFFFFFFFFu, 100), 100u * 1032 / 2343);
  EXPECT_EQ(PlausibleRecordCount(0xFFFFFFFFu, 0), 0u);
  // Here the trailer alone would allow 1833105 records and the compressed size far more, so the
  // fixed maximum decides.
  EXPECT_EQ(PlausibleRecordCount(0xFFFFFFFFu, 1ull << 40), kMaxTableRecords);
}

struct NamesRead {
  std::vector<std::string> names;
  GzipCheck check = GzipCheck::kWhole;
};

NamesRead ReadNames(const std::string& archive, std::size_t limit) {
  std::istringstream in(archive, std::ios::binary);
  NamesRead read;
  const RecordsRead r =
      ReadParameterRecords(in, limit, [&](const ParameterTableRecord& rec) { read.names.push_back(rec.name); });
  // Checked inside the helper so that each read in these tests also proves the reported count
  // equals the number of callbacks.
  EXPECT_EQ(r.delivered, read.names.size());
  read.check = r.check;
  return read;
}

std::vector<TableRow> NamedRows(int count) {
  std::vector<TableRow> rows(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i)].name = "p" + std::to_string(i);
  return rows;
}

// Half-open range: to is not included. The names must be formed exactly as in NamedRows.
std::vector<std::string> Names(int from, int to) {
  std::vector<std::string> names;
  for (int i = from; i < to; ++i) names.push_back("p" + std::to_string(i));
  return names;
}

TEST(ReadParameterRecords, GzipRawLimitAndPartialRecord) {
  // 70 records: more than one block of records, and blocks straddle the records of a refill.
  const std::string data = linktest::EncodeRecords(NamedRows(70));
  // Raw deflate has no trailer to check against, yet a complete stream still counts as whole.
  for (const std::string& archive : {linktest::Gzip(data), linktest::RawDeflate(data)}) {
    const NamesRead all = ReadNames(archive, 100);
    EXPECT_EQ(all.names, Names(0, 70));
    EXPECT_EQ(all.check, GzipCheck::kWhole);
  }
  // The limit cuts what is handed out, not the check of the whole archive.
  const NamesRead three = ReadNames(linktest::Gzip(data), 3);
  EXPECT_EQ(three.names, Names(0, 3));
  EXPECT_EQ(three.check, GzipCheck::kWhole);
  // Half a record at the end of a sound archive is no record.
  EXPECT_EQ(ReadNames(linktest::Gzip(data.substr(0, data.size() - 1000)), 100).names, Names(0, 69));
}

TEST(ReadParameterRecords, AnArchiveThatIsNotWholeSaysWhy) {
  const std::string data = linktest::EncodeRecords(NamedRows(10));
  const std::string whole = linktest::Gzip(data);
  std::string badCrc = whole;
  // A gzip archive ends with four bytes of CRC and then four of inflated length, so this flips a
  // bit of the CRC alone, and the next change one of the length alone.
  badCrc[badCrc.size() - 8] ^= 0x01;
  std::string badSize = whole;
  badSize[badSize.size() - 4] ^= 0x01;
  std::string badData = whole;
  // Alters only the middle of the archive, leaving header and trailer intact, so the fault has to
  // show in the compressed data.
  for (std::size_t i = whole.size() / 3; i < whole.size() / 2; ++i) badData[i] = static_cast<char>(badData[i] ^ 0xA5);
  std::string badMethod = whole;
  // The third header byte names the compression method, and gzip defines only 8, deflate.
  badMethod[2] = 7;
  // Text without the gzip signature is taken as raw deflate, hence a data fault and not a header
  // one: "n" is 0x6E, whose low bits select the reserved block type 3. An empty input counts as
  // cut.
  const struct {
    const char* what;
    std::string archive;
    GzipCheck check;
  } cases[] = {
      {"crc", badCrc, GzipCheck::kCrc},
      {"size", badSize, GzipCheck::kSize},
      {"data", badData, GzipCheck::kData},
      {"cut in the data", whole.substr(0, whole.size() / 2), GzipCheck::kCut},
      {"cut in the trailer", whole.substr(0, whole.size() - 3), GzipCheck::kCut},
      {"header", badMethod, GzipCheck::kHeader},
      {"empty", "", GzipCheck::kCut},
      {"not an archive", "not an archive at all", GzipCheck::kData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the verdict is compared; how many records were delivered before the fault is left open.
    EXPECT_EQ(ReadNames(c.archive, 100).check, c.check);
  }
}

}  // namespace
