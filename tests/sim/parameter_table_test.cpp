/*
 * Checks how the tab-separated parameter table becomes records. Row and Table build the text from
 * column overrides, the parser reads it by the names in its header, and a row with an index range
 * is spread over several records. A load gives either its records or an error message, so the
 * tests look at the error before they touch a record. The last test loads the table file of the
 * project instead of built text.
 */
#include "sim/name_hash.h"
#include "sim/parameter_table.h"
#include "sim/support/table_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using simtest::Row;
using simtest::Table;

TEST(SimParameterTable, DashesGiveTheDefaultsOfTheRecord) {
  const auto records = simtest::Records({Row("Addr")});
  ASSERT_EQ(records.size(), 1u);
  const sim::TableRecord& r = records[0];
  EXPECT_EQ(r.name, "Addr");
  EXPECT_EQ(r.index, -1);
  // One combined check for five flags: it fails if any of them is set, without telling which.
  EXPECT_FALSE(r.indexInAddress || r.readOnly || r.schemeLink || r.changed || r.deviceReadOnly);
  EXPECT_EQ(r.typeCode, 0);
  EXPECT_EQ(r.attributePeriod, 0);
  EXPECT_EQ(r.access, 1);
  EXPECT_EQ(r.owner, 0);
  EXPECT_EQ(r.type, "неизвестен");
  EXPECT_EQ(r.value, "Нет данных");
  EXPECT_EQ(r.defaultValue, "");
  EXPECT_EQ(r.status, "");
  EXPECT_EQ(r.description, "");
  EXPECT_EQ(r.line, 2);
}

TEST(SimParameterTable, EveryColumnLandsInItsField) {
  const auto records = simtest::Records({Row(
      "Lo.L", {{"index", "5"}, {"addr_index", "1"}, {"read_only", "1"}, {"scheme_link", "1"}, {"type_code", "102"},
               {"changed", "1"}, {"attr_period", "4"}, {"access", "0"}, {"owner", "1"}, {"type", "STORED_DOT"},
               {"decimals", "2"}, {"lower", "-1.5"}, {"upper", "99.25"}, {"value", "1.00"}, {"default", "?0.5"},
               {"status", "a\\tb\\nc\\\\d"}, {"dev_value", "3.25"}, {"dev_rom", "1"}, {"description", "\\-"}})});
  ASSERT_EQ(records.size(), 1u);
  const sim::TableRecord& r = records[0];
  EXPECT_EQ(r.index, 5);
  EXPECT_TRUE(r.indexInAddress && r.readOnly && r.schemeLink && r.changed && r.deviceReadOnly);
  EXPECT_EQ(r.typeCode, 102);
  EXPECT_EQ(r.attributePeriod, 4);
  EXPECT_EQ(r.access, 0);
  EXPECT_EQ(r.owner, 1);
  EXPECT_EQ(r.type, "STORED_DOT");
  EXPECT_EQ(r.decimals, 2);
  EXPECT_FLOAT_EQ(r.lower, -1.5f);
  EXPECT_FLOAT_EQ(r.upper, 99.25f);
  EXPECT_EQ(r.value, "1.00");
  EXPECT_EQ(r.defaultValue, "?0.5");
  EXPECT_EQ(r.status, "a\tb\nc\\d");
  EXPECT_EQ(r.deviceValue, "3.25");
  // A bare dash means the default, so a text that is really a dash has to be written with a
  // backslash before it.
  EXPECT_EQ(r.description, "-");
}

TEST(SimParameterTable, AnIndexRangeGivesOneRecordPerIndex) {
  const auto records = simtest::Records(
      {Row("absc", {{"index", "10..12"}, {"type", "STORED_DOT"}, {"dev_value", "{i}.5"}, {"description", "X{i}"}})});
  // Both ends of the range count: 10..12 gives 10, 11 and 12. In each record {i} is replaced by
  // that record's own index, as in "10.5" for the first.
  ASSERT_EQ(records.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].index, 10 + i);
    EXPECT_EQ(records[i].description, "X" + std::to_string(10 + i));
    EXPECT_EQ(records[i].deviceValue, std::to_string(10 + i) + ".5");
  }
}

TEST(SimParameterTable, CommentsBlankLinesAndColumnOrder) {
  // Columns are found by their header name, whatever their order, and a line may end in CR LF. The
  // comment and the blank line before the header are skipped.
  const std::string text = "# comment\n\nindex\tname\tdescription\tvalue\tdefault\tstatus\ttype\tdecimals\tlower\t"
                           "upper\taddr_index\tread_only\tscheme_link\ttype_code\tchanged\tattr_period\taccess\t"
                           "owner\tdev_value\tdev_rom\r\n"
                           "2\tX\tD\t-\t-\t-\tDEC_dot\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t7\t-\r\n";
  const sim::TableLoad load = sim::ParseParameterTable(text, "t");
  ASSERT_EQ(load.error, "");
  ASSERT_EQ(load.records.size(), 1u);
  EXPECT_EQ(load.records[0].name, "X");
  EXPECT_EQ(load.records[0].index, 2);
  EXPECT_EQ(load.records[0].description, "D");
  EXPECT_EQ(load.records[0].deviceValue, "7");
}

TEST(SimParameterTable, FaultsAreReportedWithTheirLine) {
  // Some rows depend on sums or on other rows. "14 characters!" has 14 bytes and its index adds 2,
  // which makes 16, one more than a reply holds. "ABCDE" and "ABCDF" collide because the hash uses
  // only four units. "A" with 0..3 and "a" with 3 clash as letter case does not tell names apart,
  // and records of one name must agree in their attributes and in having an index at all.
  const struct {
    std::string text;
    const char* expected;  // part of the message
  } cases[] = {
      {"", "no header"},
      {"name\tindex\n", "is missing"},
      {Table({Row("A", {{"bogus", "1"}})}) + "x\ty\n", "cells where the header has"},
      {Table({Row("A", {{"index", "x"}})}), "test:2: column index"},
      {Table({Row("A", {{"index", "5..3"}})}), "range"},
      {Table({Row("A", {{"index", "0..70000"}})}), "range"},
      {Table({Row("A", {{"access", "2"}})}), "column access"},
      {Table({Row("A", {{"lower", "1,5"}})}), "column lower"},
      {Table({Row("ABCDEFGHI")}), "longer than 8"},
      {Table({Row("A", {{"status", "bad\\q"}})}), "unknown escape"},
      {Table({Row("A", {{"description", "{i}"}})}), "without an index"},
      {Table({Row("A", {{"type", "DEC_dot"}, {"dev_value", "x"}})}), "column dev_value"},
      {Table({Row("A", {{"type", "string"}, {"index", "0"}, {"dev_value", "14 characters!"}})}), "15 reply bytes"},
      {Table({Row("A", {{"description", std::string(256, 'x')}})}), "longer than 255"},
      {Table({Row("A", {{"index", "0..3"}}), Row("a", {{"index", "3"}})}), "test:3: \"a\" index 3 is given twice"},
      {Table({Row("ABCDE"), Row("ABCDF")}), "same name hash"},
      {Table({Row("A", {{"index", "0"}}), Row("A")}), "differs in index"},
      {Table({Row("A", {{"index", "0"}, {"attr_period", "1"}}), Row("A", {{"index", "1"}})}), "differs"},
  };
  for (const auto& c : cases) {
    const sim::TableLoad load = sim::ParseParameterTable(c.text, "test");
    EXPECT_NE(load.error.find(c.expected), std::string::npos) << "got: " << load.error;
    // One bad row discards the whole table, the good rows before it included.
    EXPECT_TRUE(load.records.empty());
  }
}

TEST(SimParameterTable, TheDemoTableLoadsAndHoldsWhatTheLinkCheckNeeds) {
  const sim::TableLoad load = sim::LoadParameterTable(GVZ_SOURCE_DIR "/data/parameters.tsv");
  ASSERT_EQ(load.error, "");
  // Gives the first record of that name, or end() when there is none; for an indexed name that is
  // one of several records.
  const auto find = [&](const char* name) {
    return std::find_if(load.records.begin(), load.records.end(),
                        [&](const sim::TableRecord& r) { return r.name == name; });
  };
  for (const char* name : {"n.Err", "dev", "ver", "mod.v", "bPS", "LEn", "PrtY", "Sbit", "A.Len", "Addr", "rEAd",
                           "absc", "ordn", "Node", "in.Gr"}) {
    EXPECT_NE(find(name), load.records.end()) << name;
  }
  EXPECT_EQ(find("dev")->deviceValue, "gvz880");
  // A file that cannot be opened is reported through the same error field, with the path in front.
  EXPECT_EQ(sim::LoadParameterTable("/nonexistent/table.tsv").error, "/nonexistent/table.tsv: cannot be opened");
}

}  // namespace
