#include "measurement/protocol_record.h"
#include "measurement/protocol_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace measurement {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct GoldenCase {
  const char* what;
  ProtocolRecord record;
  Bytes bytes;  // written by hand from the record layout
};

std::vector<GoldenCase> GoldenCases() {
  return {
      {"timed-out poll of rEAd:3",
       {0x47D08580, "rEAd", 3, true, {}},
       {0x80, 0x85, 0xD0, 0x47, 0, 0, 0, 0,  // time
        'r', 'E', 'A', 'd', 0, 0, 0, 0,      // name, zero padded
        3, 1, 0}},
      {"value with data, eight-character name without terminator",
       {0x47D12E3F, "ABCDEFGH", 0x2C, false, {0x42, 0x28, 0x00, 0x00}},
       {0x3F, 0x2E, 0xD1, 0x47, 0, 0, 0, 0,
        'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
        0x2C, 0, 4, 0x42, 0x28, 0x00, 0x00}},
      {"device error reply, negative time",
       {-1, "r.St", 0, true, {51}},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        'r', '.', 'S', 't', 0, 0, 0, 0,
        0, 1, 1, 51}},
  };
}

TEST(ProtocolRecordCodec, EncodesTheLayoutByteForByteAndReadsItBack) {
  for (const auto& c : GoldenCases()) {
    SCOPED_TRACE(c.what);
    const auto encoded = EncodeProtocolRecord(c.record);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded, c.bytes);

    ProtocolRecord back;
    std::size_t consumed = 0;
    ASSERT_EQ(ParseProtocolRecord(c.bytes, back, consumed), RecordParse::Ok);
    EXPECT_EQ(consumed, c.bytes.size());
    EXPECT_EQ(back, c.record);
  }
}

TEST(ProtocolRecordCodec, RefusesWhatTheFieldsCannotHold) {
  ProtocolRecord long_name{0, "ABCDEFGHI", 0, false, {}};
  EXPECT_FALSE(EncodeProtocolRecord(long_name).has_value());
  ProtocolRecord long_data{0, "rEAd", 0, false, Bytes(256, 7)};
  EXPECT_FALSE(EncodeProtocolRecord(long_data).has_value());
  long_data.data.resize(255);
  const auto ok = EncodeProtocolRecord(long_data);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), 19u + 255u);
  EXPECT_EQ((*ok)[18], 255);
}

TEST(ProtocolRecordCodec, ParsingStopsAtATornTailAndAtTheEnd) {
  const Bytes whole = *EncodeProtocolRecord({5, "r.CAL", 1, false, {1, 2, 3, 4, 5, 6}});
  ProtocolRecord r;
  std::size_t consumed = 99;
  EXPECT_EQ(ParseProtocolRecord({}, r, consumed), RecordParse::End);
  EXPECT_EQ(consumed, 0u);
  for (std::size_t cut : {std::size_t{1}, std::size_t{8}, std::size_t{18}, std::size_t{19}, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
    EXPECT_EQ(ParseProtocolRecord(part, r, consumed), RecordParse::Torn);
    EXPECT_FALSE(ProtocolRecordSize(part).has_value());
  }
}

TEST(ProtocolRecordCodec, ANameFieldWithGarbageAfterTheTerminatorKeepsOnlyTheName) {
  Bytes bytes = *EncodeProtocolRecord({0, "rEAd", 0, false, {}});
  bytes[13] = 'X';  // behind the zero byte at offset 12
  ProtocolRecord r;
  std::size_t consumed = 0;
  ASSERT_EQ(ParseProtocolRecord(bytes, r, consumed), RecordParse::Ok);
  EXPECT_EQ(r.name_cp1251, "rEAd");
}

TEST(ProtocolRecordMatch, ComparesTheNameWithoutCaseAndOnlyTheLowByteOfTheIndex) {
  const ProtocolRecord record{0, "rEAd", 3, false, {}};
  struct Case {
    const char* name;
    long index;
    bool matches;
  } cases[] = {
      {"rEAd", 3, true},
      {"READ", 3, true},
      {"rEAd", 259, true},  // 0x103: the file kept only 0x03
      {"rEAd", 4, false},
      {"rEAd", 2, false},
      {"r.CAL", 3, false},
      {"rEA", 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ":" + std::to_string(c.index));
    EXPECT_EQ(RecordMatches(record, c.name, c.index), c.matches);
  }
  const ProtocolRecord eight{0, "ABCDEFGH", 0, false, {}};
  EXPECT_TRUE(RecordMatches(eight, "abcdefgh", 0));
}

class ProtocolTime : public ::testing::Test {
protected:
  void SetTz(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz, had_ = true;
  }
  void TearDown() override {
    if (had_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(ProtocolTime, ConvertsLocalTimeBothWays) {
  SetTz("MSK-3");
  std::tm local{};
  local.tm_year = 108, local.tm_mon = 2, local.tm_mday = 7, local.tm_hour = 8, local.tm_min = 59,
  local.tm_sec = 58;
  const std::int64_t t = ProtocolTimeFromLocal(local);
  EXPECT_EQ(t, 1204848000 + 5 * 3600 + 59 * 60 + 58);  // 08:59:58 at UTC+3
  EXPECT_EQ(FormatRecordClock(t), "08:59:58");
  EXPECT_EQ(FormatRecordHour(t), "08");
  SetTz("UTC0");
  EXPECT_EQ(FormatRecordClock(t), "05:59:58");
}

TEST_F(ProtocolTime, ADateBeforeNineteenHundredGivesZero) {
  SetTz("UTC0");
  std::tm old{};
  old.tm_year = -1, old.tm_mon = 11, old.tm_mday = 31;
  EXPECT_EQ(ProtocolTimeFromLocal(old), 0);
  std::tm epoch{};
  epoch.tm_year = 70, epoch.tm_mday = 1, epoch.tm_sec = 1;
  EXPECT_EQ(ProtocolTimeFromLocal(epoch), 1);
}

// The clock of the exports counts seconds inside an hour instead of asking the system each time: it
// reads what the system reads, also where the clock is shifted (by an hour, or by half an hour, which
// moves the shift inside a clock hour), and whichever way the times go.
TEST_F(ProtocolTime, TheCountingClockReadsWhatTheSystemReads) {
  const struct {
    const char* zone;
    std::size_t shifts;
  } zones[] = {{"MSK-3", 0}, {"CET-1CEST,M3.5.0,M10.5.0/3", 2}, {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", 2}};
  const std::int64_t year_start = 1199145600;  // 2008-01-01 00:00:00 UTC
  for (const auto& [zone, shifts] : zones) {
    SetTz(zone);
    std::vector<std::int64_t> around;  // the shifts of the year, and an ordinary day
    around.push_back(year_start + 100 * 86400);
    for (std::int64_t t = year_start; t < year_start + 366 * 86400; t += 1800) {
      if (LocalTimeOf(t).tm_gmtoff != LocalTimeOf(t + 1800).tm_gmtoff) around.push_back(t);
    }
    LocalClock clock;
    for (const std::int64_t middle : around) {
      for (std::int64_t t = middle - 7200; t < middle + 7200; ++t) {
        const LocalClock::Reading reading = clock.At(t);
        const std::tm local = LocalTimeOf(t);
        ASSERT_EQ(reading.hour * 3600 + reading.minute * 60 + reading.second,
                  local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec)
            << zone << " " << t;
      }
      // Backwards, and the text.
      for (std::int64_t t = middle + 3600; t > middle - 3600; t -= 599) {
        char text[8];
        ASSERT_EQ(std::string(text, clock.WriteClock(t, text)), FormatRecordClock(t)) << zone << " " << t;
      }
    }
    EXPECT_EQ(around.size(), 1 + shifts) << zone;
  }
}

// The protocol's day file is named anew once a second: a value polled in the first second of a day,
// or in the last one, may meet the other day's name. It goes to the file of its own date, also across
// a month, a year and the days of 23 and 25 hours; a name of the user's own is kept.
TEST_F(ProtocolTime, AValueAroundMidnightGoesToTheDayFileOfItsOwnDate) {
  SetTz("CET-1CEST,M3.5.0,M10.5.0/3");
  const auto at = [](int day, int month, int year, int hour, int minute, int second) {
    std::tm local{};
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return ProtocolTimeFromLocal(local);
  };
  struct Case {
    const char* current;
    std::int64_t time;
    const char* expected;
  };
  const Case cases[] = {
      {"20-12-2026.log", at(21, 12, 2026, 0, 0, 0), "21-12-2026.log"},   // before the name is renewed
      {"21-12-2026.log", at(20, 12, 2026, 23, 59, 59), "20-12-2026.log"},  // after it was renewed
      {"20-12-2026.log", at(20, 12, 2026, 23, 59, 59), "20-12-2026.log"},
      {"20-12-2026.LOG", at(20, 12, 2026, 12, 0, 0), "20-12-2026.LOG"},
      {"31-12-2026.log", at(1, 1, 2027, 0, 0, 0), "01-01-2027.log"},
      {"28-02-2027.log", at(1, 3, 2027, 0, 0, 1), "01-03-2027.log"},
      {"28-03-2026.log", at(29, 3, 2026, 0, 0, 0), "29-03-2026.log"},    // a day of 23 hours follows
      {"30-03-2026.log", at(29, 3, 2026, 23, 59, 59), "29-03-2026.log"},
      {"25-10-2026.log", at(26, 10, 2026, 0, 0, 0), "26-10-2026.log"},   // after a day of 25 hours
      {"26-10-2026.log", at(25, 10, 2026, 0, 0, 0), "25-10-2026.log"},
      {"19-12-2026.log", at(21, 12, 2026, 0, 0, 0), "19-12-2026.log"},   // not the day next to it
      {"пуск.log", at(21, 12, 2026, 0, 0, 0), "пуск.log"},
      {"21-12-2026", at(20, 12, 2026, 23, 59, 59), "21-12-2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " at " + FormatRecordClock(c.time));
    EXPECT_EQ(RecordDayFile(c.current, c.time), c.expected);
  }
}

}  // namespace
}  // namespace measurement
