#pragma once
// The readable demo parameter table (data/parameters.tsv): one record of the device's parameter table
// per parameter and index, plus what the simulated device starts with. The format is described in
// data/README.md; the loader checks every cell and reports the first fault with its line number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One parameter-table record (the fields of the binary record, in its order) and the simulator's
// own columns. Texts are UTF-8; their byte limits are checked in Windows-1251.
struct TableRecord {
  std::string name;              // up to 8 characters
  std::string description;       // up to 255 bytes
  std::int32_t index = -1;       // linear index; -1 = none
  bool indexInAddress = false;   // the index is also the address offset
  bool readOnly = false;
  bool schemeLink = false;
  std::int32_t typeCode = 0;
  bool changed = false;
  std::int32_t attributePeriod = 0;  // 0 = no attributes
  std::uint8_t access = 1;
  std::uint8_t owner = 0;
  std::string type = "неизвестен";  // up to 1023 bytes
  std::int32_t decimals = 0;
  float lower = 0.0f;
  float upper = 0.0f;
  std::string value = "Нет данных";  // initial value text, up to 255 bytes
  std::string defaultValue;          // up to 255 bytes; a leading "?" means "write always"
  std::string status;                // initial status text, up to 511 bytes
  // The simulator's columns.
  std::string deviceValue;       // value text the device starts with; empty: the zero of its type
  bool deviceReadOnly = false;   // the device refuses writes (error 3)
  int line = 0;                  // source line, for messages
};

// Column names of the table, in the order the demo file uses.
const std::vector<std::string_view>& TableColumns();

struct TableLoad {
  std::vector<TableRecord> records;  // index ranges expanded, in file order
  std::string error;                 // empty on success: "<source>:<line>: <what>"
};

TableLoad ParseParameterTable(std::string_view text, std::string_view sourceName);
TableLoad LoadParameterTable(const std::string& path);

}  // namespace sim
