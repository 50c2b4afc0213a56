/*
 * Drives MyConverter in both directions with tables of rows: reply bytes to display text, and
 * edited text to the bytes of a write. In the decode and encode tables a fresh converter is built
 * for each row from a name and a type text, since either can select the conversion: "rEAd" or
 * "exit" decode with an empty type, while the name "x" leaves the choice to the type. The other
 * tests cover item lists, the archive form and the time parser. The attribute test also depends on
 * the shared application state, so it resets that state before and after its checks.
 */
#include "model/my_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "platform/archive.h"

namespace model {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Items are separated by colons and numbered from 0, so byte 2 reads as "Нечетность".
constexpr char kParity[] = "Отсутствует:Четность:Нечетность";
// An underscore in an item stands for a blank in the value, so the third item matches the text "Не
// редактирумый, Пользовательский" and has number 2.
constexpr char kAttributes[] = "Не_редактирумый,_Заводской:Редактирумый,_Заводской:Не_редактирумый,_Пользовательский:Редактирумый,_Пользовательский";

// Leaving decimals at 0 lets the fixed-point encoder choose the count from the value itself.
MyConverter Make(const char* name, const char* type, int decimals = 0) {
  MyConverter c(name);
  c.SetType(type);
  c.SetDecimals(decimals);
  return c;
}

// The result tells what happened to the value: 1 stores the decoded text, 0 leaves the old value
// alone, and -1 stores an error message in its place.
struct DecodeCase {
  const char* name;
  const char* type;
  Bytes data;
  // When true, the last two bytes of the reply are an index and are removed before decoding:
  // {0xB0, 0x05, 0x00, 0x03} is decoded as {0xB0, 0x05}. A reply of just two bytes then has no
  // data left and gives 0.
  bool hasIndex;
  int result;
  std::string text;  // the value afterwards ("<old>" stands for the untouched value)
};

constexpr char kOld[] = "<old>";

TEST(MyConverterDecode, RepliesToTexts) {
  // Worked layouts: 0x42280000 is a big-endian single, 42.0. In STORED_DOT the top bit is the
  // sign, the next three bits the decimals and the rest the mantissa, so 0x10 0x7D is 125 with one
  // decimal, 12.5, and 0xB0 0x05 is minus 5 with three, -0.005. CLK_frm 0x02F2 is 754, which is 12
  // * 60 + 34. Texts and names arrive last character first: in {78, 2, 23, 20} the 20 is "A" and
  // 23 is "B" (22) plus 1 for its point.
  const DecodeCase cases[] = {
      // By command name.
      {"APLY", "", {}, false, 1, ""},
      {"rEAd", "STORED_DOT", {}, false, 0, kOld},
      {"ver", "", {'3', '.', '1', 'v'}, false, 1, "v1.3"},
      {"exit", "", {24, 0, 16}, false, 1, "Адрес прибора: 16"},
      {"exit", "", {1, 2, 40}, false, 1, "Ошибки регистров ввода/вывода. Номеру сбившегося регистра :  40"},
      {"exit", "", {1, 2, 2}, false, 1, "Сбой бегущей единицы на порту С"},
      {"exit", "", {1, 2, 14}, false, 1, "Нештатный вход в программу контроля"},
      {"exit", "", {1, 2, 200}, false, 1, "Не найдено значение ошибки "},
      {"exit", "", {1, 2}, false, 0, kOld},
      {"bPS", "", {8}, false, 1, "115200"},
      {"bPS", "", {9}, false, 0, kOld},
      {"PrtY", "", {2}, false, 1, "Нечетность"},
      {"A.Len", "", {1}, false, 1, "11"},
      {"LEn", "", {2}, false, 0, kOld},
      {"Addr", "", {0x01, 0x02}, false, 1, "258"},
      {"Addr", "", {1, 2, 3}, false, 0, kOld},
      // Measured values.
      {"rEAd", "", {0x42, 0x28, 0x00, 0x00}, false, 1, "42.000"},
      {"rEAd", "", {0x7F, 0x80, 0x00, 0x00}, false, 1, "Переполнение"},
      {"rEAd", "", {0xF5, 0x00, 0x00, 0x0A}, false, 1, "Вычислитель отключен"},
      {"r.CAL", "", {0xF3, 0, 0, 11}, false, 1, "у регулятора уставка типа «мощность»"},
      {"r.CAL", "", {0xF3, 0, 0, 0xFE}, false, 1, "Неизвестный подкод ошибки -2"},
      {"Set.P", "", {0xFA}, false, 1, "У регулятора отсутствует уставка или регулятор не работает."},
      {"rd.rg", "", {0xFA}, false, 1, "Вычисленное значение слишком велико."},
      // Short replies produce nothing instead of reading past the data.
      {"rEAd", "", {0x42, 0x28}, false, 0, kOld},
      {"r.OUt", "", {0xF5, 0x00}, false, 0, kOld},
      {"r.CAL", "", {0xF3}, false, 0, kOld},
      // Key, program, step and state: their own error table, a two-byte reply drops its first byte.
      {"r.St", "", {0xF8}, false, 1, "Велика температура холодного спая."},
      {"r.St", "Отсутствует:Work:Pause", {7, 2}, false, 1, "Pause"},
      // By type.
      {"x", "STORED_DOT", {0x10, 0x7D}, false, 1, "12.500"},
      {"x", "STORED_DOT", {0xB0, 0x05, 0x00, 0x03}, true, 1, "-0.005"},
      // Mantissas beyond a single's 24 bits still read as the number the device holds.
      {"x", "STORED_DOT", {0x10, 0x12, 0xD6, 0x87}, false, 1, "123456.700"},
      {"x", "STORED_DOT", {0x9F, 0xFF, 0xFF, 0xFF, 0x00, 0x07}, true, 1, "-26843545.500"},
      {"x", "STORED_DOT", {0x10, 0x7D}, true, 0, kOld},
      {"x", "STORED_DOT", {0x70, 0, 0, 0, 0, 0, 0, 1, 9}, false, 0, kOld},
      {"x", "DEC_dot", {0x05, 0x00, 0x02}, false, 1, "5"},
      {"x", "DEC_dot", {0x01, 0x2C}, false, 1, "300"},
      {"x", "DEC_dot", {1, 2, 3, 4, 5}, false, -1, "Ошибка; (Непонятная длина ответа:5)"},
      {"x", "CLK_frm", {0x02, 0xF2}, false, 1, "12:34"},
      {"x", "CLK_frm", {65, 0, 1}, true, 1, "01:05"},
      {"x", "ASCI", {'c', 'b', 'a'}, false, 1, "abc"},
      {"x", "ASCI", {'0', 'j', 'b', 'O', 0x00, 0x01}, true, 1, "Obj0"},
      {"x", "string", {0x00, 0x01}, true, 1, ""},
      {"x", "name", {78, 2, 23, 20}, false, 1, "AB.1 "},
      {"x", "name", {78, 2, 23, 80}, false, -1, "Недопустимый код символа в сетевом имени"},
      {"x", "name", {78, 2, 23}, false, -1, "Ошибка; (Непонятная длина ответа:3)"},
      {"x", kParity, {0}, false, 1, "Отсутствует"},
      {"x", kParity, {1}, false, 1, "Четность"},
      {"x", kParity, {2}, false, 1, "Нечетность"},
      {"x", kParity, {3}, false, 0, kOld},
      {"x", "Low_speed:High_speed", {1}, false, 1, "High speed"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.type + " / " + std::to_string(c.data.size()));
    MyConverter conv = Make(c.name, c.type);
    // Seeding a text that no conversion produces separates "left untouched" from "set to empty":
    // APLY must end with "", a short reply with "<old>".
    conv.SetValue(kOld);
    EXPECT_EQ(conv.ConvertFromData(c.data, c.hasIndex), c.result);
    EXPECT_EQ(conv.Value(), c.text);
  }
}

// Here 1 means the bytes are ready, 0 that no enumeration item can be written for the text, and -1
// that the text or the type has no write form. APLY shows that 1 may come with no bytes at all.
struct EncodeCase {
  const char* name;
  const char* type;
  int decimals;
  const char* text;
  int result;
  Bytes data;
};

TEST(MyConverterEncode, TextsToBytes) {
  // Worked rows: "4.35" becomes 435 = 0x1B3 with two decimals, hence 0x21 0xB3; as a double, 4.35
  // * 100 falls just below 435, so cutting instead of rounding would give 0xB2. "5000" is above
  // 4095, the 12-bit mantissa limit of two bytes, and takes three. With 3 decimals "100000" is
  // 100000000, which still fits the 28 bits of four bytes, while 300000000 does not and is
  // refused.
  const EncodeCase cases[] = {
      {"dev", "ASCI", 0, "x", -1, {}},
      {"exit", "", 0, "x", -1, {}},
      {"APLY", "", 0, "", 1, {}},
      // Fixed point: decimals chosen from the value when the field is 0, else taken and limited to 3.
      {"x", "STORED_DOT", 0, "12.5", 1, {0x10, 0x7D}},
      {"x", "STORED_DOT", 0, "-0.005", 1, {0xB0, 0x05}},
      {"x", "STORED_DOT", 0, "4.35", 1, {0x21, 0xB3}},
      {"x", "STORED_DOT", 0, "7 \r\n", 1, {0x00, 0x07}},
      {"x", "STORED_DOT", 2, "1.5", 1, {0x20, 0x96}},
      {"x", "STORED_DOT", 5, "1.5", 1, {0x35, 0xDC}},
      {"x", "STORED_DOT", 0, "5000", 1, {0x00, 0x13, 0x88}},
      {"x", "STORED_DOT", 3, "100000", 1, {0x35, 0xF5, 0xE1, 0x00}},
      {"x", "STORED_DOT", 0, "300000000", -1, {}},
      {"x", "STORED_DOT", 0, "abc", -1, {}},
      // Integers: one byte unless the high byte is used.
      {"x", "DEC_dot", 0, "300", 1, {0x01, 0x2C}},
      {"x", "DEC_dot", 0, "255", 1, {0xFF}},
      {"x", "DEC_dot", 0, "-1", 1, {0xFF, 0xFF}},
      {"x", "DEC_dot", 0, "70000", -1, {}},
      {"x", "DEC_dot", 0, "", -1, {}},
      // Times: the same value the editor accepted.
      {"x", "CLK_frm", 0, "1:05", 1, {65}},
      {"x", "CLK_frm", 0, "1:5", 1, {65}},
      {"x", "CLK_frm", 0, "12:34", 1, {0x02, 0xF2}},
      {"x", "CLK_frm", 0, "1:00:00", 1, {0x0E, 0x10}},
      {"x", "CLK_frm", 0, "1.5", -1, {}},
      {"x", "CLK_frm", 0, "18:12:16", -1, {}},
      // Network names.
      {"x", "name", 0, "AB.1", 1, {78, 2, 23, 20}},
      {"x", "name", 0, "ab-_", 1, {74, 72, 22, 20}},
      {"x", "name", 0, ".AB", -1, {}},
      {"x", "name", 0, "ABCDEFGHI", -1, {}},
      {"x", "name", 0, "A,B", -1, {}},
      // Four characters, each with at most one point: a fifth would be dropped, a second point
      // would make B a C.
      {"x", "name", 0, "A.B.C.D.", 1, {27, 25, 23, 21}},
      {"x", "name", 0, "ABCDE", -1, {}},
      {"x", "name", 0, "AB..1", -1, {}},
      {"x", "name", 0, "", -1, {}},
      // Enumerations: case folded for Cyrillic too, "_" read as a blank.
      {"x", kParity, 0, "четность", 1, {1}},
      {"x", "Low_speed:High_speed", 0, "HIGH_SPEED", 1, {1}},
      {"x", kParity, 0, "none", 0, {}},
      // Texts have no write form.
      {"x", "ASCI", 0, "abc", -1, {}},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.type + " / " + c.text);
    MyConverter conv = Make(c.name, c.type, c.decimals);
    conv.SetValue(c.text);
    // The stray byte proves that the output is replaced, not appended to, and that it is emptied
    // when the conversion gives 0 or -1.
    Bytes data{0xEE};
    EXPECT_EQ(conv.ConvertToData(data), c.result);
    EXPECT_EQ(data, c.data);
    // Encoding must leave the text as the user typed it, even "7 \r\n" or a refused "abc".
    EXPECT_EQ(conv.Value(), c.text);
  }
}

TEST(MyConverterEncode, FixedPointRoundTrips) {
  // The texts carry three decimals because that is how decoding prints them. "26843545.500" is the
  // upper edge: 268435455 with one decimal, the largest 28-bit mantissa.
  for (const char* text : {"0.000", "12.500", "-3.250", "999.999", "4095.000", "-12345.678", "123456.700",
                           "-99999.990", "26843.545", "26843545.500"}) {
    SCOPED_TRACE(text);
    MyConverter conv = Make("x", "STORED_DOT");
    conv.SetValue(text);
    Bytes data;
    ASSERT_EQ(conv.ConvertToData(data), 1);
    // The converter still holds the original text, so the comparison below would pass without any
    // decoding; requiring 1 here is what gives it meaning.
    ASSERT_EQ(conv.ConvertFromData(data, false), 1);
    EXPECT_EQ(conv.Value(), text);
  }
}

TEST(MyConverterEncode, EnumerationItemsPastTheLastCodeHaveNoWriteForm) {
  // One byte carries the item, the codes above 126 have other meanings: such an item is read, never written.
  std::string type;
  // Builds "item_0:item_1:...:item_129", 130 items, enough to have some on both sides of code 126.
  for (int i = 0; i < 130; ++i) type += (i ? ":item_" : "item_") + std::to_string(i);
  MyConverter conv = Make("x", type.c_str());
  struct Case {
    const char* value;
    int result;
    Bytes data;
  };
  const Case cases[] = {{"item 0", 1, {0}}, {"ITEM_126", 1, {126}}, {"item 127", 0, {}}, {"item 129", 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    conv.SetValue(c.value);
    Bytes data;
    EXPECT_EQ(conv.ConvertToData(data), c.result);
    EXPECT_EQ(data, c.data);
  }
  // Reading by number has no limit at 126; it ends with the list, so 129 is the last item and 130
  // the first number without one.
  EXPECT_EQ(conv.ItemTextFromIndex("129"), "item 129");
  EXPECT_EQ(conv.ItemTextFromIndex("130"), "Нет данных");
}

TEST(MyConverterEncode, AttributeItemsAreOffsetAtFullLevelWithADocument) {
  AppState& app = theAppState();
  // The application state is one object shared by the whole process, so the first check needs
  // known values whatever ran earlier.
  app.Reset();
  MyConverter conv = Make("x", kAttributes);
  conv.SetValue("Не редактирумый, Пользовательский");
  Bytes data;
  ASSERT_EQ(conv.ConvertToData(data), 1);
  EXPECT_EQ(data, Bytes{2});
  app.m_nAccessLevel = kAccessFull;
  ASSERT_EQ(conv.ConvertToData(data), 1);
  EXPECT_EQ(data, Bytes{2}) << "no document yet";
  app.m_bHasDocument = true;
  // With full access and a document both present, item 2 is sent as 174, an offset of 172; either
  // condition missing leaves plain 2. The same vector is reused, so the expected single byte also
  // shows it is refilled.
  ASSERT_EQ(conv.ConvertToData(data), 1);
  EXPECT_EQ(data, Bytes{174});
  app.Reset();
}

TEST(MyConverterItems, IndexTextsAndFilters) {
  MyConverter conv = Make("x", "Off:Slow_run:Fast_run");
  // The argument may be a decimal or hexadecimal number or an item's own text in any case; the
  // answer uses the list's spelling. Empty stays empty, what matches nothing gives "Нет данных",
  // and a type without items returns the argument unchanged.
  EXPECT_EQ(conv.ItemTextFromIndex(""), "");
  EXPECT_EQ(conv.ItemTextFromIndex("2"), "Fast run");
  EXPECT_EQ(conv.ItemTextFromIndex("0x1"), "Slow run");
  EXPECT_EQ(conv.ItemTextFromIndex("slow run"), "Slow run");
  EXPECT_EQ(conv.ItemTextFromIndex("3"), "Нет данных");
  EXPECT_EQ(conv.ItemTextFromIndex("-1"), "Нет данных");
  EXPECT_EQ(conv.ItemTextFromIndex("Gone"), "Нет данных");
  EXPECT_EQ(conv.ItemTextFromIndex("Нет данных"), "Нет данных");
  EXPECT_EQ(Make("x", "DEC_dot").ItemTextFromIndex("17"), "17");

  conv.SetValue("FAST RUN");
  EXPECT_EQ(conv.ItemIndexText(), "2");
  conv.SetValue("Medium");
  EXPECT_EQ(conv.ItemIndexText(), "-1");
  MyConverter number = Make("x", "STORED_DOT");
  number.SetValue("1.500");
  EXPECT_EQ(number.ItemIndexText(), "1.500");

  conv.SetValue("Slow run");
  // A filter with an empty text compares item numbers; otherwise the text decides and the number
  // is ignored, as 0 would be "Off" here. The last argument demands the whole text, so "SLOW"
  // matches "Slow run" only while it is false. Case is folded either way.
  EXPECT_FALSE(conv.DiffersFromFilter(1, "", false));
  EXPECT_TRUE(conv.DiffersFromFilter(2, "", false));
  EXPECT_FALSE(conv.DiffersFromFilter(0, "SLOW", false));
  EXPECT_TRUE(conv.DiffersFromFilter(0, "SLOW", true));
  EXPECT_FALSE(conv.DiffersFromFilter(0, "slow RUN", true));
  conv.SetValue("Medium");
  EXPECT_TRUE(conv.DiffersFromFilter(1, "", false));
}

TEST(MyConverterArchive, StoresNameAndItemNumber) {
  MyConverter conv = Make("PrtY", kParity);
  conv.SetValue("Нечетность");
  platform::ArchiveWriter out;
  conv.Store(out);
  // Each string is preceded by its length in one byte. The value is stored as its item number in
  // text form, '2', not as the displayed word.
  const Bytes expected = {4, 'P', 'r', 't', 'Y', 1, '2'};
  EXPECT_EQ(out.bytes(), expected);

  // The type is not in the archive, so it must be set before Load; without the list, the stored
  // "2" could not become "Нечетность".
  MyConverter loaded = Make("", kParity);
  platform::ArchiveReader in(out.bytes());
  loaded.Load(in);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(loaded.Name(), "PrtY");
  EXPECT_EQ(loaded.Value(), "Нечетность");
}

TEST(MyConverterArchive, ATruncatedArchiveChangesNothing) {
  // The name is complete, but the second string announces three characters and only one follows.
  // Load must therefore read both strings before assigning either, or the name would already be
  // "PrtY" when it throws.
  const Bytes truncated = {4, 'P', 'r', 't', 'Y', 3, '1'};
  MyConverter conv = Make("old", kParity);
  conv.SetValue("Отсутствует");
  platform::ArchiveReader in(truncated);
  EXPECT_THROW(conv.Load(in), platform::ArchiveError);
  EXPECT_EQ(conv.Name(), "old");
  EXPECT_EQ(conv.Value(), "Отсутствует");
}

// The last part counts ones, the one before it sixties, the third 3600s, so "1:5" is 65. 18:12:15
// is 64800 + 720 + 15 = 65535, the largest 16-bit value, and one second more is refused. An empty
// part after a colon counts as 0, but a wholly empty text is no time.
TEST(MyConverterTime, ParsesPartsFromTheLast) {
  EXPECT_EQ(ParseTimeText("59"), 59u);
  EXPECT_EQ(ParseTimeText("1:5"), 65u);
  EXPECT_EQ(ParseTimeText("1:00:01"), 3601u);
  EXPECT_EQ(ParseTimeText("1:"), 60u);
  EXPECT_EQ(ParseTimeText("18:12:15"), 65535u);
  EXPECT_EQ(ParseTimeText("18:12:16"), std::nullopt);
  EXPECT_EQ(ParseTimeText(""), std::nullopt);
  EXPECT_EQ(ParseTimeText("-5"), std::nullopt);
  EXPECT_EQ(ParseTimeText("1:a"), std::nullopt);
}

}  // namespace
}  // namespace model
