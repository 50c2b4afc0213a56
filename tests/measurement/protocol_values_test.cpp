/*
 * Recorded reply bytes are turned into text here, and record names are compared in the file's code
 * page. The tests build a converter from a name and a type, hand it bytes as a record would hold
 * them, and compare the text. The last test holds the direct number printer against
 * DecodeRecordedValue, which serves as the reference for it.
 */
#include "measurement/protocol_values.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "link/device_errors.h"

namespace measurement {
namespace {

using Bytes = std::vector<std::uint8_t>;

model::MyConverter Converter(const char* name, const char* type) {
  model::MyConverter c(name);
  c.SetType(type);
  return c;
}

TEST(RecordedValues, TextOfARecordFollowsTheReaderRules) {
  struct Case {
    const char* what;
    const char* name;
    const char* type;
    bool has_index;
    bool error;
    Bytes data;
    // An absent text means the bytes could not be decoded, which is a different result from the
    // text of a failed poll.
    std::optional<std::string> text;
  } cases[] = {
      {"timed-out poll", "rEAd", "STORED_DOT", false, true, {}, std::string(kTimeoutText)},
      {"device error reply", "rEAd", "STORED_DOT", false, true, {51}, DeviceErrorText(51)},
      {"measured value", "rEAd", "STORED_DOT", false, false, {0x42, 0x28, 0x00, 0x00}, "42.000"},
      {"integer with its index behind it", "cnt", "DEC_dot", true, false, {0x01, 0x02, 0x00, 0x03}, "258"},
      {"fixed point with its index behind it", "k", "STORED_DOT", true, false, {0x10, 0x7D, 0x00, 0x01}, "12.500"},
      {"an item the enumeration does not have", "mode", "off:on", false, false, {5}, std::nullopt},
      {"no data without an error", "mode", "off:on", false, false, {}, std::nullopt},
  };
  // In the integer case the last two bytes are the index and are cut off, which leaves 0x0102, or
  // 1 * 256 + 2 = 258.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto converter = Converter(c.name, c.type);
    const ProtocolRecord record{0, c.name, 0, c.error, c.data};
    EXPECT_EQ(RecordText(record, converter, c.has_index), c.text);
  }
  // If both texts were equal, the first two cases could not tell a timeout from an error code sent
  // by the device.
  EXPECT_NE(DeviceErrorText(51), std::string(kTimeoutText));
}

TEST(RecordedValues, DecodingLeavesTheLiveValueAlone) {
  // The live value is 17 and the recorded one 42, so a decode that wrote into the converter would
  // show in its value or its raw reply.
  auto converter = Converter("rEAd", "STORED_DOT");
  converter.SetValue("17.000");
  converter.SetRawReply(Bytes{0x41, 0x88, 0x00, 0x00});
  EXPECT_EQ(DecodeRecordedValue(converter, Bytes{0x42, 0x28, 0x00, 0x00}, false), "42.000");
  EXPECT_EQ(converter.Value(), "17.000");
  EXPECT_EQ(converter.RawReply(), (Bytes{0x41, 0x88, 0x00, 0x00}));
}

TEST(RecordedValues, NamesAreMatchedInTheFilesCodePage) {
  const ProtocolRecord cyrillic{0, "\xE6\xE6", 2, false, {}};  // "жж" in Windows-1251
  EXPECT_TRUE(RecordMatchesParameter(cyrillic, "жж", 2));
  EXPECT_TRUE(RecordMatchesParameter(cyrillic, "жж", 258));
  EXPECT_FALSE(RecordMatchesParameter(cyrillic, "жжж", 2));
  EXPECT_EQ(RecordName("жжжжжжжж"), std::string(8, '\xE6'));  // 16 bytes of UTF-8, 8 in the file
  EXPECT_EQ(RecordName("ABCDEFGHI"), std::nullopt);
}

// The exports print the numbers of recorded replies themselves: wherever they do, the text is the
// converter's, byte for byte, for every name and type and any reply bytes.
TEST(RecordedValues, NumbersPrintedDirectlyAreTheConvertersTexts) {
  const char* const names[] = {"rEAd", "Set.P", "r.St", "r.kEY", "APLY", "Addr"};
  const char* const types[] = {"STORED_DOT", "DEC_DOT", "STRING"};
  // The fixed seed makes each run repeat the same replies, so a failure can be reproduced. It must
  // not be zero, because these shifts and xors would then yield zero forever.
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  int printed = 0;
  for (const char* name : names) {
    for (const char* type : types) {
      const model::MyConverter converter = Converter(name, type);
      for (const bool has_index : {false, true}) {
        // One form serves all 4000 replies below, so it may depend on the converter and the index
        // flag but not on the reply.
        const RecordedNumberForm form = RecordedNumberFormOf(converter, has_index);
        for (int i = 0; i < 4000; ++i) {
          Bytes data(next() % 10);
          for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(next());
          // First bytes around the codes that change the meaning: the overflow, errors, the sign.
          const std::uint8_t firsts[] = {0x7F, 0xF0, 0xFF, 0x80, 0x00, 0x41, 0x30};
          if (!data.empty() && i % 2 == 0) data[0] = firsts[next() % std::size(firsts)];
          char text[kRecordedNumberMax];
          char* end = WriteRecordedNumber(form, data, text);
          // A null end means this reply was not printed directly, so there is nothing to compare.
          // The count of printed replies keeps the test from passing when that happens too often.
          if (!end) continue;
          ++printed;
          ASSERT_EQ(std::string(text, end), DecodeRecordedValue(converter, data, has_index))
              << name << " " << type << " " << has_index << " " << ::testing::PrintToString(data);
        }
      }
    }
  }
  EXPECT_GT(printed, 20000) << "the measured and fixed-point replies are printed directly";
}

}  // namespace
}  // namespace measurement
