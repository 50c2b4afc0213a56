#pragma once
// Parameter-table archives for the tests: records written field by field from the record layout,
// gzip and raw-deflate packing, the hand-written golden hex layout, and a data directory of the
// test's own that the Device loads its tables from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linktest {

// One record's fields (UTF-8 texts; written as Windows-1251, cut to their field).
struct TableRow {
  std::string name;
  std::int32_t index = -1;
  std::uint8_t indexInAddress = 0;
  std::uint8_t readOnly = 0;
  std::uint8_t schemeLink = 0;
  std::int32_t typeCode = 0;
  std::uint8_t changed = 0;
  std::int32_t attrPeriod = 0;
  std::uint8_t access = 1;
  std::uint8_t owner = 0;
  std::string type = "DEC_dot";
  std::int32_t decimals = 0;
  float lower = 0.0f;
  float upper = 0.0f;
  std::string value = "Нет данных";
  std::string defaultText;
  std::string status;
  std::string description = "test parameter";
};

std::string EncodeRecord(const TableRow& row);
std::string EncodeRecords(const std::vector<TableRow>& rows);
// A gzip member (header with the file name field, as gzip tools write it) and raw deflate data.
std::string Gzip(std::string_view data);
std::string RawDeflate(std::string_view data);
// A table archive as the data directory holds it.
inline std::string TableArchive(const std::vector<TableRow>& rows) { return Gzip(EncodeRecords(rows)); }

// The golden layout: "@offset" checks the position, "XX" is a byte, "XX*n" n such bytes, "#" starts
// a comment. nullopt when the file is missing or a position does not match.
std::optional<std::string> ReadHexLayout(const std::string& path);

// A temporary data directory named by the "datadirectory" setting of a settings file of its own
// (GVZ880_CONFIG); both are restored and removed again.
class TableDataDir {
public:
  TableDataDir();
  ~TableDataDir();
  TableDataDir(const TableDataDir&) = delete;
  TableDataDir& operator=(const TableDataDir&) = delete;

  // The folder with a trailing '/'.
  const std::string& path() const { return dir_; }
  void Write(const std::string& name, std::string_view bytes) const;
  void Remove(const std::string& name) const;
  // Points the setting at another folder (with its trailing '/').
  void PointAt(const std::string& dir) const;

private:
  std::string root_;
  std::string dir_;
  std::optional<std::string> oldConfig_;
};

}  // namespace linktest
