#pragma once
// The parameter-table archives of the data directory ("parameters.zip", "parameters_m.zip"): a gzip
// member whose content is a run of fixed-size records, one per device parameter, and the structure
// tables through which the function blocks find the parameters that describe them, filled by the
// records' type codes.
//
// The archives are outside input: the record count in the trailer is only an upper bound, held to
// what the compressed size can hold and to a sane maximum; every index, entry and code from a record
// is checked before it addresses anything, and an archive that is not whole (its CRC-32 or size
// differs from its trailer, its data is damaged or cut off) is reported as such.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <span>
#include <string>

#include "link/gzip_input_stream.h"

namespace model {
class Parameter;
}  // namespace model

// Size of one record and the offsets of its fields (packed, little-endian, texts Windows-1251 and
// zero-terminated within their field).
inline constexpr std::size_t kParameterRecordSize = 2343;

// No real table comes near this; a larger count in a trailer is a damaged or crafted archive.
inline constexpr std::size_t kMaxTableRecords = 65536;
// Deflate cannot expand by more than about 1032:1, so a compressed size of n bytes holds at most
// this many times n bytes of records.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

struct ParameterTableRecord {
  std::string name;         // UTF-8, up to 8 characters
  std::string description;  // UTF-8
  std::int32_t index = -1;  // linear index, negative for none
  std::uint8_t indexInAddress = 0;
  std::uint8_t readOnly = 0;
  std::uint8_t schemeLink = 0;
  std::int32_t typeCode = 0;
  std::uint8_t changed = 0;
  std::int32_t attrPeriod = 0;
  std::uint8_t access = 1;
  std::uint8_t owner = 0;
  std::string type;  // type and format string
  std::int32_t decimals = 0;
  float lower = 0.0f;
  float upper = 0.0f;
  std::string value;
  std::string defaultText;  // as stored: a leading "?" means "write always"
  std::string status;

  static ParameterTableRecord Parse(std::span<const std::uint8_t, kParameterRecordSize> bytes);

  // Fills a parameter from the record (description, indexing, flags, attributes, type, range,
  // value, default and status texts). Placing it by its type code is the structure tables' job.
  void ApplyTo(model::Parameter& parameter) const;
};

// The number of records an archive may hold: the uncompressed size in its trailer divided by the
// record size, but never more than its compressed size can hold nor kMaxTableRecords.
std::size_t PlausibleRecordCount(std::uint32_t trailerSize, std::uint64_t fileSize);

// What reading an archive's records gave: how many were handed out, and whether the archive was
// whole (anything else: the records handed out are not to be trusted).
struct RecordsRead {
  std::size_t delivered = 0;
  GzipCheck check = GzipCheck::kWhole;
};

// Reads the records of an opened table archive, a block at a time, and hands at most `limit` of them
// to `onRecord`, in order (a partial record at the end is dropped). `file` must be open for binary
// reading at its start. The archive is then read to its end and checked against its trailer.
RecordsRead ReadParameterRecords(std::istream& file, std::size_t limit,
                                 const std::function<void(const ParameterTableRecord&)>& onRecord);

// The tables the function blocks find their parameters in, by the parameter's type code. Each entry
// points to a parameter of the device's table (not owned), and the parameter remembers its entry so
// that either side can clear the link.
class StructureTables {
public:
  static constexpr int kObjects = 2;
  static constexpr int kObjectRows = 120;  // linear indices per control object

  StructureTables() = default;
  ~StructureTables();
  StructureTables(const StructureTables&) = delete;
  StructureTables& operator=(const StructureTables&) = delete;

  // Whether the type code names one of the tables (100 to 115, 200).
  static bool IsStructureCode(int typeCode);
  // Number of entries of a code's table (for 101 to 104: one per object); 0 for other codes.
  static int EntryCount(int typeCode);

  // Places the parameter in the entry its type code and linear index select; codes 101 to 104 also
  // round its linear index down to the start of its object. False, and nothing changes, for a code
  // that is no table code or an entry outside the table (an existing entry is replaced).
  bool Place(int typeCode, model::Parameter& parameter);

  // The entry, or null when it is empty or outside the table. For codes 101 to 104 `entry` is the object.
  model::Parameter* Get(int typeCode, int entry) const;

  // Empties every entry and clears the back-references of the parameters they held.
  void Clear();

private:
  struct Range {
    int offset = 0;
    int count = 0;
  };
  static Range RangeOf(int typeCode);
  static int EntryFor(int typeCode, const model::Parameter& parameter);

  static constexpr int kTotalEntries = 2 + 4 * 2 + 8 + 8 + 2 + 8 + 24 + 16 + 2 + 16 + 16 + 2 + 2 + 1;
  std::array<model::Parameter*, kTotalEntries> m_Entries{};
};
