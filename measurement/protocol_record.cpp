/*
 * Converts protocol records to and from their bytes, matches them to a name and index, and turns
 * their times into local clock text. Writer and parser must agree on one header: eight bytes of
 * time, eight of name, then the index, the error flag and the data length, with the data behind
 * them. The parser first makes sure that the whole record is there and only then reads its fields.
 * LocalClock remembers the span it converted last, so times within the same hour need no further
 * system conversion; as a lookup may change that span, threads must not use one clock at the same
 * time without a lock.
 */
#include "measurement/protocol_record.h"

#include <cstring>

namespace measurement {
namespace {

// The low byte goes first whatever the machine's own order: 0x0102 becomes 02 01 and six zero
// bytes.
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

char* WriteTwoDigits(char* out, int v) {
  // A value out of range becomes 00, so exactly two characters are written and the fixed buffers
  // of the callers suffice.
  if (v < 0 || v > 99) v = 0;
  *out++ = static_cast<char>('0' + v / 10);
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

void AppendTwoDigits(std::string& out, int v) {
  char digits[2];
  WriteTwoDigits(digits, v);
  out.append(digits, 2);
}

LocalClock::Reading ReadingOf(const std::tm& local) { return {local.tm_hour, local.tm_min, local.tm_sec}; }

bool SameReading(const LocalClock::Reading& a, const LocalClock::Reading& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeProtocolRecord(const ProtocolRecord& record) {
  if (record.name_cp1251.size() > kProtocolNameSize || record.data.size() > kProtocolMaxData) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  out.reserve(kProtocolHeaderSize + record.data.size());
  PutU64(out, static_cast<std::uint64_t>(record.time));
  for (std::size_t i = 0; i < kProtocolNameSize; ++i) {
    // A short name is padded with zeros, but one of full length has no terminator, which is why
    // the parser bounds its search with strnlen.
    out.push_back(i < record.name_cp1251.size() ? static_cast<std::uint8_t>(record.name_cp1251[i]) : 0);
  }
  out.push_back(record.index);
  out.push_back(record.error ? 1 : 0);
  out.push_back(static_cast<std::uint8_t>(record.data.size()));
  out.insert(out.end(), record.data.begin(), record.data.end());
  return out;
}

std::optional<std::size_t> ProtocolRecordSize(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kProtocolHeaderSize) return std::nullopt;
  // Byte 18 is the data length, behind 8 + 8 bytes of time and name, the index and the flag.
  const std::size_t size = kProtocolHeaderSize + bytes[18];
  if (bytes.size() < size) return std::nullopt;
  return size;
}

RecordParse ParseProtocolRecord(std::span<const std::uint8_t> bytes, ProtocolRecord& record,
                                std::size_t& consumed) {
  // `consumed` stays 0 for End and Torn, and the record is left untouched, so a reading loop must
  // stop on either.
  consumed = 0;
  if (bytes.empty()) return RecordParse::End;
  const auto size = ProtocolRecordSize(bytes);
  if (!size) return RecordParse::Torn;
  const std::uint8_t* p = bytes.data();
  record.time = RecordTimeAt(p);
  const auto* name = reinterpret_cast<const char*>(p + 8);
  record.name_cp1251.assign(name, strnlen(name, kProtocolNameSize));
  record.index = p[16];
  // Any non-zero flag byte means a failed poll; the writer only ever stores 0 or 1.
  record.error = p[17] != 0;
  record.data.assign(p + kProtocolHeaderSize, p + *size);
  consumed = *size;
  return RecordParse::Ok;
}

bool RecordMatches(const ProtocolRecord& record, std::string_view name_cp1251, long linear_index) {
  // Just the low byte of the index is compared, so 258 matches a stored 2. Letter case is ignored
  // for ASCII letters alone; other bytes must be equal.
  return record.index == static_cast<std::uint8_t>(linear_index & 0xFF) &&
         EqualsAsciiNoCase(record.name_cp1251, name_cp1251);
}

std::int64_t ProtocolTimeFromLocal(const std::tm& local) {
  if (local.tm_year < 0) return 0;
  // mktime normalises the structure it is given, hence the copy; a tm_isdst of -1 lets it work out
  // whether daylight saving applies.
  std::tm copy = local;
  copy.tm_isdst = -1;
  const std::time_t t = std::mktime(&copy);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(t);
}

std::int64_t ProtocolTimeNow() {
  // The system's count itself: the local time converted back would be ambiguous in the hour that
  // the clock repeats when daylight saving ends.
  return static_cast<std::int64_t>(std::time(nullptr));
}

// tzset comes first because localtime_r need not notice a changed time zone by itself.
std::tm LocalNow() {
  ::tzset();
  return LocalTimeOf(static_cast<std::int64_t>(std::time(nullptr)));
}

std::tm LocalTimeOf(std::int64_t time) {
  std::tm local{};
  const auto t = static_cast<std::time_t>(time);
  // A time that cannot be converted gives a zeroed date, which the clock shows as 00:00:00.
  if (localtime_r(&t, &local) == nullptr) return std::tm{};
  return local;
}

namespace {

char* WriteReading(const LocalClock::Reading& reading, char* out) {
  out = WriteTwoDigits(out, reading.hour);
  *out++ = ':';
  out = WriteTwoDigits(out, reading.minute);
  *out++ = ':';
  return WriteTwoDigits(out, reading.second);
}

}  // namespace

std::string FormatRecordClock(std::int64_t time) {
  // Room for "hh:mm:ss" without a terminator; the string is built from the end pointer instead.
  char text[8];
  return std::string(text, WriteReading(ReadingOf(LocalTimeOf(time)), text));
}

std::string FormatRecordHour(std::int64_t time) {
  std::string out;
  AppendTwoDigits(out, LocalTimeOf(time).tm_hour);
  return out;
}

LocalClock::Reading LocalClock::At(std::int64_t time) {
  // Far beyond what the system can represent: no span arithmetic near the limits of the type.
  constexpr std::int64_t kFar = std::int64_t{1} << 60;
  if (time < -kFar || time > kFar) return ReadingOf(LocalTimeOf(time));
  if (time < start_ || time >= end_) {
    // The span starts as this one second and grows to the hour only if the test below holds;
    // otherwise the single second stays valid.
    base_ = ReadingOf(LocalTimeOf(time));
    start_ = time;
    end_ = time + 1;
    const int into_hour = base_.minute * 60 + base_.second;
    if (base_.second < 60 && into_hour < 3600) {
      const std::int64_t hour_start = time - into_hour;
      const Reading first = ReadingOf(LocalTimeOf(hour_start));
      const Reading last = ReadingOf(LocalTimeOf(hour_start + 3599));
      // Both ends of the hour must read as expected, or a clock change inside it would give wrong
      // times. For 14:25:10 the start lies 1510 seconds back and must read 14:00:00, and 3599
      // seconds after that start must read 14:59:59.
      if (SameReading(first, {base_.hour, 0, 0}) && SameReading(last, {base_.hour, 59, 59})) {
        base_ = first;
        start_ = hour_start;
        end_ = hour_start + 3600;
      }
    }
  }
  // A span of one second keeps its full reading, a leap second included. In a whole hour the rest
  // is computed: 1510 seconds give minute 25 and second 10.
  if (end_ - start_ == 1) return base_;
  const auto seconds = static_cast<int>(time - start_);
  return {base_.hour, seconds / 60, seconds % 60};
}

char* LocalClock::WriteClock(std::int64_t time, char* out) { return WriteReading(At(time), out); }

}  // namespace measurement
