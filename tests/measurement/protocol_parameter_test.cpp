/*
 * Polled parameters are written as protocol records into a temporary day file, which is then
 * checked as raw bytes or read back through a ProtocolReader. Each fixture test starts with its
 * own folder in which the protocol folders already exist, since the writes go to a file below
 * them. The last test skips the file and decodes a record built in memory with the settings of a
 * column's parameter.
 */
#include "measurement/protocol_parameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measurement/protocol_file.h"
#include "measurement/protocol_folders.h"
#include "measurement/support/protocol_test_support.h"

namespace measurement {
namespace {

using test::Bytes;

class ProtocolParameterTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(CreateProtocolFolders(folder_.path())); }
  const std::string& base() const { return folder_.path(); }
  Bytes DayBytes() const { return test::ReadBytes(ProtocolFolder(base()) + "07-03-2008.log"); }

private:
  test::TempFolder folder_;
};

TEST_F(ProtocolParameterTest, ATimedOutPollOfReadThreeGivesTheNineteenBytes) {
  model::Parameter read("rEAd");
  read.m_bHasIndex = true;
  read.m_nLinearIndex = 3;
  read.SetStatus("no reply");
  read.SetRawReply({});
  // The record is stamped during the write, so the clock is read on both sides of it and the
  // stored time has to lie between the two readings.
  const std::int64_t before = ProtocolTimeNow();
  ASSERT_TRUE(WriteProtocolRecord(read, base(), "07-03-2008.log"));
  const std::int64_t after = ProtocolTimeNow();

  const Bytes bytes = DayBytes();
  ASSERT_EQ(bytes.size(), 19u);
  std::int64_t time = 0;
  // The time is stored with its low byte first, so folding starts at byte 7 and ends at byte 0.
  for (int i = 7; i >= 0; --i) time = (time << 8) | bytes[static_cast<std::size_t>(i)];
  EXPECT_GE(time, before);
  EXPECT_LE(time, after);
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.end()), (Bytes{'r', 'E', 'A', 'd', 0, 0, 0, 0, 3, 1, 0}));
}

TEST_F(ProtocolParameterTest, ASuccessfulPollKeepsItsReplyAndTheLowByteOfTheIndex) {
  model::Parameter cal("r.CAL");
  // 259 is 0x103 and the index field is one byte, so the file holds 3, yet the record must still
  // match this parameter.
  cal.m_nLinearIndex = 259;
  cal.SetRawReply(Bytes{0x42, 0x28, 0x00, 0x00, 0x01, 0x03});
  model::Parameter cyrillic("жжж");
  cyrillic.SetStatus("error");
  cyrillic.SetRawReply(Bytes{51});
  ASSERT_TRUE(WriteProtocolRecord(cal, base(), "07-03-2008.log"));
  ASSERT_TRUE(WriteProtocolRecord(cyrillic, base(), "07-03-2008.log"));
  // Nine characters exceed the eight-byte name field. The write has to fail before it appends
  // anything, or the third Next below would not report the end.
  model::Parameter too_long("ABCDEFGHI");
  EXPECT_FALSE(WriteProtocolRecord(too_long, base(), "07-03-2008.log"));

  ProtocolFile file(ProtocolFolder(base()) + "07-03-2008.log", ProtocolOpen::Read, nullptr, true);
  ProtocolReader reader(file);
  ProtocolRecord r;
  ASSERT_EQ(reader.Next(r), RecordParse::Ok);
  EXPECT_EQ(r.name_cp1251, "r.CAL");
  EXPECT_EQ(r.index, 3);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.data, (Bytes{0x42, 0x28, 0x00, 0x00, 0x01, 0x03}));
  EXPECT_TRUE(RecordMatches(r, cal));
  EXPECT_FALSE(RecordMatches(r, cyrillic));
  ASSERT_EQ(reader.Next(r), RecordParse::Ok);
  EXPECT_EQ(r.name_cp1251, "\xE6\xE6\xE6");
  EXPECT_TRUE(r.error);
  EXPECT_TRUE(RecordMatches(r, cyrillic));
  EXPECT_EQ(reader.Next(r), RecordParse::End) << "the name that does not fit wrote nothing";
}

TEST_F(ProtocolParameterTest, AColumnDecodesByItsOwnIndexFlagAndKeepsItsLiveValue) {
  model::Parameter gain("k");
  gain.SetType("STORED_DOT");
  gain.m_bHasIndex = true;
  gain.m_nLinearIndex = 3;
  gain.SetValue("7.000");
  // The fixed-point value 12.5, then the linear index 3 that the reply carries behind it.
  const ProtocolRecord record{0, "k", 3, false, {0x10, 0x7D, 0x00, 0x03}};
  EXPECT_EQ(RecordText(record, gain), "12.500");
  EXPECT_EQ(gain.Value(), "7.000");
  gain.m_bHasIndex = false;
  EXPECT_NE(RecordText(record, gain), "12.500") << "without the flag the index bytes are read as value";
}

}  // namespace
}  // namespace measurement
