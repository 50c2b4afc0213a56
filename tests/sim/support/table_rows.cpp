/*
 * Builds parameter table text from sparse cells and parses it into records for the tests. Row and
 * Table both walk sim::TableColumns(), which keeps every cell under its header whatever order the
 * caller gave. Records joins the rows under that header and runs the real parser, so DemoRows and
 * hand-written rows take the same path.
 */
#include "sim/support/table_rows.h"

#include <gtest/gtest.h>

namespace simtest {

std::string Row(const std::string& name, const Cells& cells) {
  std::string line;
  for (std::string_view column : sim::TableColumns()) {
    if (!line.empty()) line += '\t';
    if (column == "name") {
      line += name;
      continue;
    }
    // Only known columns are looked up, so a misspelt key in `cells` is silently ignored and its
    // column shows "-".
    const auto it = cells.find(std::string(column));
    line += it == cells.end() ? "-" : it->second;
  }
  return line;
}

std::string Table(const std::vector<std::string>& rows) {
  std::string text;
  for (std::string_view column : sim::TableColumns()) {
    text += text.empty() ? "" : "\t";
    text += column;
  }
  text += '\n';
  for (const std::string& row : rows) text += row + '\n';
  return text;
}

std::vector<sim::TableRecord> Records(const std::vector<std::string>& rows) {
  const sim::TableLoad load = sim::ParseParameterTable(Table(rows), "test");
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(load.error, "");
  return load.records;
}

std::vector<std::string> DemoRows() {
  // Index ranges such as "0..7" and the "{i}" marks pass through Row as plain text; nothing here
  // expands them.
  return {
      Row("n.Err", {{"type", "DEC_dot"}, {"dev_value", "0"}, {"dev_rom", "1"}}),
      Row("dev", {{"type", "string"}, {"dev_value", "gvz880"}, {"dev_rom", "1"}}),
      Row("bPS", {{"type", "2400:4800:9600:14400:19200:28800:38400:57600:115200"}, {"dev_value", "9600"}}),
      Row("LEn", {{"type", "7:8"}, {"dev_value", "8"}}),
      Row("PrtY", {{"type", "N:E:O"}, {"dev_value", "N"}}),
      Row("Sbit", {{"type", "1:2"}, {"dev_value", "1"}}),
      Row("A.Len", {{"type", "8:11"}, {"dev_value", "8"}}),
      Row("Addr", {{"type", "DEC_dot"}, {"dev_value", "16"}}),
      Row("rEAd", {{"type", "STORED_DOT"}, {"dev_value", "42"}, {"dev_rom", "1"}}),
      Row("Lo.L", {{"index", "0..7"}, {"type", "STORED_DOT"}, {"decimals", "1"}, {"lower", "-100"},
                   {"upper", "1000"}, {"attr_period", "1"}, {"dev_value", "1{i}.5"}}),
      Row("F.tim", {{"index", "0..9"}, {"type", "DEC_dot"}, {"attr_period", "4"}, {"dev_value", "10"}}),
      Row("Node", {{"index", "0"}, {"type", "DEC_dot"}, {"upper", "10"}, {"dev_value", "2"}}),
      Row("absc", {{"index", "0..9"}, {"type", "STORED_DOT"}, {"dev_value", "{i}0"}}),
      Row("Sub", {{"index", "3"}, {"addr_index", "1"}, {"type", "DEC_dot"}, {"dev_value", "7"}}),
  };
}

}  // namespace simtest
