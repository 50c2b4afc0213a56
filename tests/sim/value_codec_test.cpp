/*
 * Pins down the value codec with tables of cases: texts to the bytes sent, texts that must be
 * refused, and written bytes to the device's error codes. Each case builds its own ValueFormat and
 * runs in a loop that prints the text or type on failure. The expected bytes are written out by
 * hand, so a change in the encoding shows up here.
 */
#include "sim/value_codec.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

sim::ValueFormat Format(const char* name, const char* type, int decimals = 0, double lower = 0, double upper = 0) {
  return sim::ValueFormat{name, type, decimals, lower, upper};
}

TEST(SimValueCodec, ValueTextsEncodeAsTheDeviceSendsThem) {
  // In STORED_DOT the top bit is the sign, the next three bits count the decimals and the rest is
  // the number: 0x107D is 125 with one decimal, 12.5. CLK_frm counts 60 per unit before the colon,
  // so 12:34 is 754, or 0x02F2. A list type sends the item's position from 0. "rEAd" goes by its
  // name, not its type, as a big-endian float, and "hex:" gives the bytes directly.
  const struct {
    sim::ValueFormat format;
    const char* text;
    Bytes bytes;
  } cases[] = {
      {Format("X", "STORED_DOT"), "12.5", {0x10, 0x7D}},
      {Format("X", "STORED_DOT"), "-0.005", {0xB0, 0x05}},
      {Format("X", "STORED_DOT", 1), "12.56", {0x10, 0x7E}},      // decimals given: rounded to one
      {Format("X", "STORED_DOT"), "5000", {0x00, 0x13, 0x88}},    // 5000 needs 13 bits: three bytes
      {Format("X", "DEC_dot"), "300", {0x01, 0x2C}},
      {Format("X", "DEC_dot"), "255", {0xFF}},
      {Format("X", "CLK_frm"), "1:05", {65}},
      {Format("X", "CLK_frm"), "12:34", {0x02, 0xF2}},
      {Format("X", "name"), "AB.1", {78, 2, 23, 20}},
      {Format("X", "Отсутствует:Четность:Нечетность"), "Четность", {1}},
      {Format("X", "Не_подключен:Вход_1"), "Вход 1", {1}},
      {Format("X", "ASCI"), "Ab1", {'1', 'b', 'A'}},
      {Format("dev", "неизвестен"), "gvz880", {'0', '8', '8', 'z', 'v', 'g'}},
      {Format("rEAd", "STORED_DOT"), "42", {0x42, 0x28, 0x00, 0x00}},
      {Format("X", "DEC_dot"), "hex:F5 00 00 0a", {0xF5, 0x00, 0x00, 0x0A}},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto bytes = sim::EncodeValueText(c.format, c.text, &error);
    // ASSERT stops the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(bytes) << c.text << ": " << error;
    EXPECT_EQ(*bytes, c.bytes) << c.text;
  }
}

TEST(SimValueCodec, TextsThatDoNotFitTheTypeAreRefused) {
  const struct {
    sim::ValueFormat format;
    const char* text;
  } cases[] = {
      {Format("X", "STORED_DOT"), "abc"},       {Format("X", "STORED_DOT"), "12.5x"},
      {Format("X", "STORED_DOT"), "300000000"}, {Format("X", "DEC_dot"), "70000"},
      {Format("X", "DEC_dot"), "-1"},           {Format("X", "CLK_frm"), "1:x5"},
      {Format("X", "name"), ".AB"},             {Format("X", "name"), "ABCDEFGHI"},
      {Format("X", "name"), "A,B"},             {Format("X", "7:8"), "9"},
      {Format("X", "DEC_dot"), "hex:F"},        {Format("rEAd", "STORED_DOT"), "n/a"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, so a message left by an earlier refusal cannot satisfy the
    // check.
    std::string error;
    EXPECT_FALSE(sim::EncodeValueText(c.format, c.text, &error)) << c.text;
    EXPECT_FALSE(error.empty()) << c.text;
  }
}

TEST(SimValueCodec, WrittenDataIsCheckedLikeTheDeviceDoes) {
  const auto fixed = Format("X", "STORED_DOT", 1, -10, 100);
  const auto integer = Format("X", "DEC_dot", 0, 0, 600);
  const auto items = Format("X", "7:8");
  // The expected codes are 0 for accepted, 2 for a wrong number of decimals, 6 for a value out of
  // bounds or not in the list, and 49 for a wrong length. At the upper bound 100.0 is 1000 with
  // one decimal, 0x13E8, and one step more is refused.
  const struct {
    sim::ValueFormat format;
    Bytes value;
    int error;
  } cases[] = {
      {fixed, {0x10, 0x7D}, 0},           // 12.5
      {fixed, {0x80 | 0x10, 0x64}, 0},    // -10.0 at the bound
      {fixed, {0x13, 0xE8}, 0},           // 100.0 at the bound
      {fixed, {0x13, 0xE9}, 6},           // 100.1
      {fixed, {0x40, 0x01}, 2},           // four decimals
      {fixed, {0x10}, 49},
      {integer, {0x02, 0x58}, 0},         // 600
      {integer, {0x02, 0x59}, 6},         // 601
      {integer, {1, 2, 3}, 49},
      {items, {1}, 0},
      {items, {2}, 6},
      {items, {}, 49},
      {Format("X", "name"), {78, 2, 23, 80}, 6},
      {Format("rEAd", "STORED_DOT"), {0x42, 0x28, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::CheckWrittenValue(c.format, c.value).error, c.error)
        << c.format.type << " " << c.value.size();
  }
}

TEST(SimValueCodec, FullLevelAttributeItemsAreTakenAsTheirItems) {
  const auto attribute = Format("Atr", "Не_редактирумый,_Заводской:Редактирумый,_Заводской:Не_редактирумый,_Пользовательский:Редактирумый,_Пользовательский");
  const sim::WriteCheck check = sim::CheckWrittenValue(attribute, Bytes{173});
  EXPECT_EQ(check.error, 0);
  EXPECT_EQ(check.stored, Bytes{1});
  // Another list of four items gets no such mapping: 173 is simply beyond its last position, 3.
  EXPECT_EQ(sim::CheckWrittenValue(Format("X", "a:b:c:d"), Bytes{173}).error, 6);
}

}  // namespace
