#pragma once
// One polled value of the measurement protocol as it lies in a day file: 19 bytes of header and up to
// 255 bytes of reply data, little-endian, packed, no file header. The codec works on plain data so
// that the writer, the archive and the exports share one definition of the bytes on disk.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace measurement {

inline constexpr std::size_t kProtocolHeaderSize = 19;
inline constexpr std::size_t kProtocolNameSize = 8;
inline constexpr std::size_t kProtocolMaxData = 255;
inline constexpr std::size_t kProtocolMaxRecordSize = kProtocolHeaderSize + kProtocolMaxData;

struct ProtocolRecord {
  // Seconds since 1970-01-01 00:00 UTC of the local wall-clock time the value was handled at.
  std::int64_t time = 0;
  // The parameter's short name as the file stores it: Windows-1251 bytes, at most eight.
  std::string name_cp1251;
  // Only the low 8 bits of the linear index survive in the file.
  std::uint8_t index = 0;
  bool error = false;
  // Reply data as the frame delivered it (value in device form, or the device error code first).
  std::vector<std::uint8_t> data;

  bool operator==(const ProtocolRecord&) const = default;
};

// The bytes of one record; nullopt when the name has more than eight bytes or the data more than 255,
// which the file format cannot hold (a shortened name would match another parameter).
std::optional<std::vector<std::uint8_t>> EncodeProtocolRecord(const ProtocolRecord& record);

enum class RecordParse {
  Ok,    // a whole record was read
  End,   // no byte left: the file ends on a record boundary
  Torn,  // the bytes end inside a record (a write cut short by a power loss)
};

// The fields of a whole record in place, `p` at its first byte (for readers of many records that
// do not copy each one into a ProtocolRecord).
inline std::uint64_t LittleEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
inline std::int64_t RecordTimeAt(const std::uint8_t* p) { return static_cast<std::int64_t>(LittleEndian64(p)); }
inline const std::uint8_t* RecordNameAt(const std::uint8_t* p) { return p + 8; }  // kProtocolNameSize bytes
inline std::uint8_t RecordIndexAt(const std::uint8_t* p) { return p[16]; }
inline bool RecordErrorAt(const std::uint8_t* p) { return p[17] != 0; }
inline std::span<const std::uint8_t> RecordDataAt(const std::uint8_t* p) {
  return {p + kProtocolHeaderSize, p[18]};
}
// The size of the record whose header starts at `p`.
inline std::size_t RecordSizeAt(const std::uint8_t* p) { return kProtocolHeaderSize + p[18]; }

// Reads the record that starts at `bytes[0]`; on Ok, `consumed` is its size. The name is taken up to
// the first zero byte of its field and never beyond the field.
RecordParse ParseProtocolRecord(std::span<const std::uint8_t> bytes, ProtocolRecord& record,
                                std::size_t& consumed);

// Size of the record starting at `bytes[0]`, nullopt when the bytes end inside it (or are empty).
std::optional<std::size_t> ProtocolRecordSize(std::span<const std::uint8_t> bytes);

// Whether a record belongs to the column of the parameter with this name (Windows-1251 bytes) and
// linear index. Names compare without regard to the case of Latin letters; since the file keeps only
// the low byte of the index, only the low byte of the parameter's index is compared.
bool RecordMatches(const ProtocolRecord& record, std::string_view name_cp1251, long linear_index);

// --- Time -------------------------------------------------------------------------------------------
// The time field for a local date and time; daylight saving is decided by the system. A date before
// the year 1900 gives 0.
std::int64_t ProtocolTimeFromLocal(const std::tm& local);
std::int64_t ProtocolTimeNow();
// The local date and time now, in the time zone the system has now: the zone is read again first,
// since the C library reads it once and a zone changed while the program runs would otherwise name
// its days (and show its record times) by the old zone until a restart. Called once a second by the
// day check, which makes the change count for every later local time of the program too.
std::tm LocalNow();
// Local broken-down time of a time field (all zero when the system cannot represent it).
std::tm LocalTimeOf(std::int64_t time);
// "%H:%M:%S" and "%H" of a record time in local time, independent of the process locale.
std::string FormatRecordClock(std::int64_t time);
std::string FormatRecordHour(std::int64_t time);

// The local wall-clock time of record times for readers of many records, equal to LocalTimeOf's:
// the system's conversion runs three times per hour of data instead of once per second. An hour
// whose first and last second read as hh:00:00 and hh:59:59 of the same hour is read by counting
// seconds inside it (the clock is not shifted and shifted back within one hour); any other hour
// (the clock shifted within it, a leap second, a time the system cannot represent) is read second by
// second.
class LocalClock {
public:
  struct Reading {
    int hour = 0;
    int minute = 0;
    int second = 0;
  };
  Reading At(std::int64_t time);
  // FormatRecordClock's "%H:%M:%S" into `out` (eight characters); returns the end.
  char* WriteClock(std::int64_t time, char* out);

private:
  // Times in [start_, end_) read as base_ plus the seconds since start_.
  std::int64_t start_ = 0;
  std::int64_t end_ = 0;
  Reading base_;
};

}  // namespace measurement
