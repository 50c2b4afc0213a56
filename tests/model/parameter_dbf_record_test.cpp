/*
 * Tests the 252-byte DBF record of a parameter and its way out of one element and into another.
 * The record keeps CP866 texts and little-endian numbers at fixed offsets, which the layout tests
 * check byte by byte. Export appends one record for each parameter; import looks records up in a
 * map keyed by linear index and name hash, which RecordsOf builds. An import replaces value,
 * description, status, attributes and change flags, while name, index, address and editable flags
 * remain those of the target.
 */
#include "model/parameter_dbf_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/object_with_parameters.h"
#include "model/parameter.h"
#include "platform/text.h"

namespace model {
namespace {

using Text = ParameterDbfRecord::Text;

// The text an imported element shows for a parameter that has no record.
constexpr char kNoData[] = "Нет данных";

TEST(ParameterDbfRecordLayout, FieldsSitAtTheirOffsets) {
  ParameterDbfRecord r;
  r.SetText(Text::Name, "Set.P");
  r.SetText(Text::Description, "Уставка");
  r.SetText(Text::Value, "12.500");
  r.SetText(Text::Status, "ошибка");
  r.setHasIndex(true);
  // A negative number shows that all four bytes are written: -2 becomes FE FF FF FF at 156 to 159.
  r.setLinearIndex(-2);
  // Four different bytes make the order visible: they are stored as 04 03 02 01 from offset 160.
  r.setAddressOffset(0x01020304);
  r.setEditable(true);
  r.setAccessAttribute(1);
  r.setOwnerAttribute(1);
  r.setChangedByUser(1);
  r.setAccessChanged(1);
  r.setOwnerChanged(1);
  r.setPrivacy(0x7B);
  const auto& b = r.bytes();
  // Fatal, since the checks below index up to byte 251. Name (9), description (80) and value (64)
  // fill bytes 0 to 152, so the index flag comes at 153.
  ASSERT_EQ(b.size(), 252u);

  // The explicit length keeps the terminator in the comparison; a string built from the literal
  // alone would end before it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[0]), 6), std::string("Set.P\0", 6));
  // "Уставка" in CP866: У=0x93 с=0xE1 т=0xE2 а=0xA0 в=0xA2 к=0xAA а=0xA0.
  const std::uint8_t desc[] = {0x93, 0xE1, 0xE2, 0xA0, 0xA2, 0xAA, 0xA0, 0x00};
  for (std::size_t i = 0; i < sizeof desc; ++i) EXPECT_EQ(b[9 + i], desc[i]) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[89]), 7), std::string("12.500\0", 7));
  EXPECT_EQ(b[153], 1);
  // These two bytes stay zero and bring the 32-bit index to 156, a multiple of four.
  EXPECT_EQ(b[154], 0);
  EXPECT_EQ(b[155], 0);
  EXPECT_EQ(b[156], 0xFE);
  EXPECT_EQ(b[157], 0xFF);
  EXPECT_EQ(b[158], 0xFF);
  EXPECT_EQ(b[159], 0xFF);
  EXPECT_EQ(b[160], 0x04);
  EXPECT_EQ(b[161], 0x03);
  EXPECT_EQ(b[162], 0x02);
  EXPECT_EQ(b[163], 0x01);
  EXPECT_EQ(b[164], 1);
  EXPECT_EQ(b[165], 1);
  EXPECT_EQ(b[166], 1);
  EXPECT_EQ(b[167], 0xAE);  // 'о' in CP866
  EXPECT_EQ(b[247], 1);
  EXPECT_EQ(b[248], 1);
  EXPECT_EQ(b[249], 1);
  EXPECT_EQ(b[250], 0x7B);
  EXPECT_EQ(b[251], 0);
}

TEST(ParameterDbfRecordLayout, TextsAreCutToTheirFieldKeepingTheTerminator) {
  struct Case {
    Text field;
    // The size includes the terminator, so a name of 9 bytes holds at most 8 letters.
    std::size_t offset, size;
  } cases[] = {{Text::Name, 0, 9}, {Text::Description, 9, 80}, {Text::Value, 89, 64},
               {Text::Status, 167, 80}};
  for (const Case& c : cases) {
    ParameterDbfRecord r;
    // Cyrillic letters take two bytes in UTF-8 but one in the record: the limit counts record bytes.
    const std::string longText(200, 'x');
    // One hundred letters, more than the longest field of 80 can take, and 200 bytes in UTF-8.
    const std::string cyr = [] {
      std::string s;
      for (int i = 0; i < 100; ++i) s += "ж";
      return s;
    }();
    r.SetText(c.field, longText);
    EXPECT_EQ(r.GetText(c.field), std::string(c.size - 1, 'x'));
    EXPECT_EQ(r.bytes()[c.offset + c.size - 1], 0) << "field " << c.offset;
    // Keeps the index inside the record. Status ends at 167 + 80 = 247, so all four fields pass.
    if (c.offset + c.size < 252) {
      EXPECT_EQ(r.bytes()[c.offset + c.size], 0) << "spilled into the next field at " << c.offset;
    }
    r.SetText(c.field, cyr);
    // Counts letters, not bytes: the name gives back 8 letters, which are 16 bytes in UTF-8. A cut
    // made on the UTF-8 text would leave only 4.
    EXPECT_EQ(platform::text::Utf8Length(r.GetText(c.field)), c.size - 1);
    // A shorter text written afterwards leaves no rest of the longer one behind.
    r.SetText(c.field, "ab");
    EXPECT_EQ(r.GetText(c.field), "ab");
    for (std::size_t i = c.offset + 2; i < c.offset + c.size; ++i) EXPECT_EQ(r.bytes()[i], 0);
  }
}

TEST(ParameterDbfRecordLayout, ReadingDropsTrailingBlanksAndStopsAtTheFieldEnd) {
  std::array<std::uint8_t, 252> raw{};
  // A name field filled to its last byte with no terminator, and a value padded with blanks.
  const char name[] = "ABCDEFGHI";
  // Copies nine letters without the closing zero, so only the field size can end the name.
  std::copy(name, name + 9, raw.begin());
  raw[9] = 'Z';  // first byte of the description: must not be taken into the name
  const char value[] = "42   ";
  std::copy(value, value + 5, raw.begin() + 89);
  const ParameterDbfRecord r = ParameterDbfRecord::FromBytes(raw);
  EXPECT_EQ(r.GetText(Text::Name), "ABCDEFGHI");
  EXPECT_EQ(r.GetText(Text::Value), "42");
  // RawText leaves the padding in place; only GetText strips it.
  EXPECT_EQ(r.RawText(Text::Value), "42   ");
  EXPECT_EQ(r.GetText(Text::Description), "Z");
  // A block one byte short of 252 is refused instead of being read as a partial record.
  EXPECT_THROW(ParameterDbfRecord::FromBytes(std::span<const std::uint8_t>(raw.data(), 251)),
               std::invalid_argument);
}

TEST(ParameterDbfRecordLayout, ImportKeyCombinesIndexAndHash) {
  // The low 16 bits of the index go above the 16-bit hash: 3 and 0x1234 give 0x00031234. For -1
  // the upper half is 0xFFFF, and its sign bits must not spill into the hash.
  EXPECT_EQ(DbfImportKey(0, 0xBEEF), 0x0000BEEFu);
  EXPECT_EQ(DbfImportKey(3, 0x1234), 0x00031234u);
  EXPECT_EQ(DbfImportKey(-1, 0x1234), 0xFFFF1234u);
}

// --- export and import -----------------------------------------------------------------------------

void FillExportParameter(Parameter& p) {
  p.SetDescription("Уставка");
  // Differs from the description on purpose: when a caption is set, export writes it in place of
  // the description.
  p.SetCaption("Уставка канала");
  p.SetValue("12.500");
  p.SetStatus("Таймаут");
  p.m_bHasIndex = true;
  p.m_nLinearIndex = 3;
  p.m_nAddressOffset = 40;
  // Only the tree flag is switched off; the table flag keeps its default, so the exported result
  // depends on both.
  p.m_bEditableTree = false;
  p.SetAccess(0);
  p.SetOwner(1);
  // The value and owner flags are set and the access flag is not, so a mix-up between the three
  // would show.
  p.SetChangedByUser(true);
  p.SetOwnerChanged(true);
  // Stored in one byte as 0xFE; import must read that byte as signed to get -2 back, not 254.
  p.m_nPrivacy = -2;
}

TEST(ParameterDbfExport, WritesTheShownTextsAndTheState) {
  std::vector<ParameterDbfRecord> records;
  Parameter source("Set.P");
  FillExportParameter(source);
  // Adds its record to the end of the given vector.
  source.WriteDbfRecord(records);
  ASSERT_EQ(records.size(), 1u);
  const ParameterDbfRecord& r = records[0];
  EXPECT_EQ(r.GetText(Text::Name), "Set.P");
  EXPECT_EQ(r.GetText(Text::Description), "Уставка канала") << "the description as shown";
  EXPECT_EQ(r.GetText(Text::Value), "12.500");
  EXPECT_EQ(r.GetText(Text::Status), "Таймаут");
  EXPECT_TRUE(r.hasIndex());
  EXPECT_EQ(r.linearIndex(), 3);
  EXPECT_EQ(r.addressOffset(), 40);
  EXPECT_FALSE(r.editable()) << "editable only when both flags are set";
  EXPECT_EQ(r.accessAttribute(), 0);
  EXPECT_EQ(r.ownerAttribute(), 1);
  EXPECT_EQ(r.changedByUser(), 1);
  EXPECT_EQ(r.accessChanged(), 0);
  EXPECT_EQ(r.ownerChanged(), 1);
  EXPECT_EQ(r.privacy(), 0xFE);
}

TEST(ParameterDbfImport, TakesTheDataButNeitherRightsNorAddress) {
  std::vector<ParameterDbfRecord> records;
  Parameter source("Set.P");
  FillExportParameter(source);
  source.WriteDbfRecord(records);
  ParameterDbfRecord r = records[0];
  // An outside file that claims the parameter is editable and sits elsewhere.
  r.setEditable(true);
  r.setHasIndex(false);
  r.setLinearIndex(99);
  r.setAddressOffset(7);
  // The other case shows that the name is not copied: the target keeps its own spelling.
  r.SetText(Text::Name, "SET.P");
  r.SetText(Text::Value, "7.250   ");

  Parameter target("Set.P");
  target.m_bEditableTable = false;
  target.m_bHasIndex = true;
  target.m_nLinearIndex = 3;
  target.m_nAddressOffset = 40;
  // The record has no field for this one, so import must leave it as it was.
  target.m_nAttrPeriod = 8;
  target.ReadDbfRecord(r);
  EXPECT_FALSE(target.m_bEditableTable);
  EXPECT_TRUE(target.m_bEditableTree);
  EXPECT_FALSE(target.IsEditable());
  EXPECT_EQ(target.Name(), "Set.P");
  EXPECT_TRUE(target.m_bHasIndex);
  EXPECT_EQ(target.m_nLinearIndex, 3);
  EXPECT_EQ(target.m_nAddressOffset, 40);
  EXPECT_EQ(target.m_nAttrPeriod, 8);
  // The data itself comes from the file.
  EXPECT_EQ(target.Value(), "7.250") << "trailing blanks dropped";
  // The exported caption comes back as the description, because the record has just one text for
  // both.
  EXPECT_EQ(target.m_strDescription, "Уставка канала");
  EXPECT_EQ(target.Status(), "Таймаут");
  EXPECT_EQ(target.Access(), 0);
  EXPECT_EQ(target.Owner(), 1);
  EXPECT_TRUE(target.ChangedByUser());
  EXPECT_FALSE(target.AccessChanged());
  EXPECT_TRUE(target.OwnerChanged());
  EXPECT_EQ(target.m_nPrivacy, -2);
}

// An element of indexed parameters "A" 0..count-1 and one "B" without an index.
std::unique_ptr<ObjectWithParameters> MakeImportElement(int count) {
  auto e = std::make_unique<ObjectWithParameters>();
  for (int i = 0; i < count; ++i) {
    auto* p = new Parameter("A");
    p->m_bHasIndex = true;
    p->m_nLinearIndex = i;
    // Offsets from 100 make a lost or overwritten address visible after an import.
    p->m_nAddressOffset = 100 + i;
    p->SetDescription("Вход");
    p->SetValue("old");
    // The change mark and the error status are set so that a parameter without a record can be
    // seen to lose them.
    p->SetChangedByUser(true);
    p->SetStatus("err");
    p->m_bEditableTable = false;
    e->AddParameter(p);
  }
  // B has no index flag. Its name hash differs from that of A, so its key stays apart from the key
  // of A:0.
  auto* b = new Parameter("B");
  b->SetDescription("Без индекса");
  b->SetValue("old");
  e->AddParameter(b);
  return e;
}

DbfRecordMap RecordsOf(const ObjectWithParameters& e) {
  std::vector<ParameterDbfRecord> list;
  e.ExportDbf(list);
  DbfRecordMap map;
  // The key is computed from the record itself, as an importer with only the file would have to
  // do. Two records with the same key would leave just the last, hence the size check in the
  // caller.
  for (const auto& r : list) map[DbfImportKey(r.linearIndex(), GetHashCode(r.GetText(Text::Name)))] = r;
  return map;
}

TEST(ParameterDbfImport, AppliesRecordsByNameHashAndLinearIndex) {
  auto source = MakeImportElement(3);
  // Only the source changes, so "new1" and "newB" in the target can have come from the records
  // alone.
  source->Parameters()[1]->SetValue("new1");
  source->Parameters()[3]->SetValue("newB");
  DbfRecordMap map = RecordsOf(*source);
  ASSERT_EQ(map.size(), 4u);
  // The record of A:2 moved to index 5: its hash matches, its index does not.
  ParameterDbfRecord moved = map.at(DbfImportKey(2, GetHashCode("A")));
  map.erase(DbfImportKey(2, GetHashCode("A")));
  moved.setLinearIndex(5);
  map[DbfImportKey(5, GetHashCode("A"))] = moved;

  auto target = MakeImportElement(3);
  // Moves both attributes of the parameter that will be missing away from 1 and 0, the values it
  // must return to.
  target->Parameters()[2]->SetAccess(0);
  target->Parameters()[2]->SetOwner(1);
  // ImportDbf adds to the counter and the list and does not clear them, so the caller has to start
  // them.
  int missing = 0;
  std::string list;
  target->ImportDbf(map, 20, missing, list);
  const auto& ps = target->Parameters();
  EXPECT_EQ(ps[1]->Value(), "new1");
  EXPECT_EQ(ps[3]->Value(), "newB");
  EXPECT_EQ(missing, 1);
  // An entry is a blank, the name, a colon with the index if there is one, and the description in
  // brackets. A:2 is missing although its name is in the map under index 5.
  EXPECT_EQ(list, std::string(" A:2 (Вход)"));
  // The one missing loses its value and attributes only: index, offset and editable flags stay.
  EXPECT_EQ(ps[2]->Value(), kNoData);
  EXPECT_EQ(ps[2]->Status(), "");
  EXPECT_FALSE(ps[2]->ChangedByUser());
  EXPECT_EQ(ps[2]->Access(), 1);
  EXPECT_EQ(ps[2]->Owner(), 0);
  EXPECT_EQ(ps[2]->m_nLinearIndex, 2);
  EXPECT_EQ(ps[2]->m_nAddressOffset, 102);
  EXPECT_TRUE(ps[2]->m_bHasIndex);
  EXPECT_FALSE(ps[2]->m_bEditableTable);

  // Importing the same records again gives the same values.
  target->ImportDbf(map, 20, missing, list);
  EXPECT_EQ(ps[1]->Value(), "new1");
  // A:2 is missing a second time and the counter runs on from 1.
  EXPECT_EQ(missing, 2);
}

TEST(ParameterDbfImport, TheMissingListStopsAtItsLimit) {
  struct Case {
    // The closing line takes the place of the entry that reaches the limit. With a limit of 20,
    // nineteen missing are all named, while the twentieth brings the closing line after 19 names.
    // With a limit of 1 the first one already brings it and no name is listed. The counter still
    // covers all of them.
    int parameters;  // all missing
    int limit;
    int lines;       // names listed
    bool closing;
  } cases[] = {{25, 20, 19, true}, {19, 20, 19, false}, {20, 20, 19, true}, {3, 1, 0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.parameters);
    auto e = MakeImportElement(k.parameters - 1);  // plus "B"
    int missing = 0;
    std::string list;
    // With an empty map no parameter finds a record.
    e->ImportDbf({}, k.limit, missing, list);
    EXPECT_EQ(missing, k.parameters);
    const std::string closing = "\n и другие (не перечислены)";
    const bool hasClosing = list.size() >= closing.size() && list.ends_with(closing);
    EXPECT_EQ(hasClosing, k.closing);
    // The closing text starts with a line break of its own, which would be counted as one more
    // name below.
    std::string names = hasClosing ? list.substr(0, list.size() - closing.size()) : list;
    // Line breaks stand between the names, so n names contain n - 1 of them; an empty list needs
    // its own case.
    const int lines = names.empty() ? 0 : 1 + static_cast<int>(std::count(names.begin(), names.end(), '\n'));
    EXPECT_EQ(lines, k.lines);
    if (k.lines > 0) {
      EXPECT_TRUE(names.starts_with(" A:0 (Вход)")) << names;
    }
  }
  // The counter and the list run on from one element to the next.
  auto first = MakeImportElement(0);
  auto second = MakeImportElement(0);
  int missing = 0;
  std::string list;
  first->ImportDbf({}, 20, missing, list);
  second->ImportDbf({}, 20, missing, list);
  EXPECT_EQ(missing, 2);
  // The second element puts a line break before its first entry because the list is no longer
  // empty.
  EXPECT_EQ(list, " B (Без индекса)\n B (Без индекса)");
}

}  // namespace
}  // namespace model
