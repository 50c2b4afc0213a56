#include "model/parameter_dbf_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace model {
namespace {

using Text = ParameterDbfRecord::Text;

TEST(ParameterDbfRecordLayout, FieldsSitAtTheirOffsets) {
  ParameterDbfRecord r;
  r.SetText(Text::Name, "Set.P");
  r.SetText(Text::Description, "Уставка");
  r.SetText(Text::Value, "12.500");
  r.SetText(Text::Status, "ошибка");
  r.setHasIndex(true);
  r.setLinearIndex(-2);
  r.setAddressOffset(0x01020304);
  r.setEditable(true);
  r.setAccessAttribute(1);
  r.setOwnerAttribute(1);
  r.setChangedByUser(1);
  r.setAccessChanged(1);
  r.setOwnerChanged(1);
  r.setPrivacy(0x7B);
  const auto& b = r.bytes();
  ASSERT_EQ(b.size(), 252u);

  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[0]), 6), std::string("Set.P\0", 6));
  // "Уставка" in CP866: У=0x93 с=0xE1 т=0xE2 а=0xA0 в=0xA2 к=0xAA а=0xA0.
  const std::uint8_t desc[] = {0x93, 0xE1, 0xE2, 0xA0, 0xA2, 0xAA, 0xA0, 0x00};
  for (std::size_t i = 0; i < sizeof desc; ++i) EXPECT_EQ(b[9 + i], desc[i]) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[89]), 7), std::string("12.500\0", 7));
  EXPECT_EQ(b[153], 1);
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
    std::size_t offset, size;
  } cases[] = {{Text::Name, 0, 9}, {Text::Description, 9, 80}, {Text::Value, 89, 64},
               {Text::Status, 167, 80}};
  for (const Case& c : cases) {
    ParameterDbfRecord r;
    // Cyrillic letters take two bytes in UTF-8 but one in the record: the limit counts record bytes.
    const std::string longText(200, 'x');
    const std::string cyr = [] {
      std::string s;
      for (int i = 0; i < 100; ++i) s += "ж";
      return s;
    }();
    r.SetText(c.field, longText);
    EXPECT_EQ(r.GetText(c.field), std::string(c.size - 1, 'x'));
    EXPECT_EQ(r.bytes()[c.offset + c.size - 1], 0) << "field " << c.offset;
    if (c.offset + c.size < 252) {
      EXPECT_EQ(r.bytes()[c.offset + c.size], 0) << "spilled into the next field at " << c.offset;
    }
    r.SetText(c.field, cyr);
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
  std::copy(name, name + 9, raw.begin());
  raw[9] = 'Z';  // first byte of the description: must not be taken into the name
  const char value[] = "42   ";
  std::copy(value, value + 5, raw.begin() + 89);
  const ParameterDbfRecord r = ParameterDbfRecord::FromBytes(raw);
  EXPECT_EQ(r.GetText(Text::Name), "ABCDEFGHI");
  EXPECT_EQ(r.GetText(Text::Value), "42");
  EXPECT_EQ(r.RawText(Text::Value), "42   ");
  EXPECT_EQ(r.GetText(Text::Description), "Z");
  EXPECT_THROW(ParameterDbfRecord::FromBytes(std::span<const std::uint8_t>(raw.data(), 251)),
               std::invalid_argument);
}

TEST(ParameterDbfRecordLayout, ImportKeyCombinesIndexAndHash) {
  EXPECT_EQ(DbfImportKey(0, 0xBEEF), 0x0000BEEFu);
  EXPECT_EQ(DbfImportKey(3, 0x1234), 0x00031234u);
  EXPECT_EQ(DbfImportKey(-1, 0x1234), 0xFFFF1234u);
}

}  // namespace
}  // namespace model
