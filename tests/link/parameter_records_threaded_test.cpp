// Reading a table archive's records while its blocks are inflated on a thread of their own: every
// record in order, whatever the number of blocks and where the archive ends, and the whole archive
// checked also when the caller stops early or gives up with an exception.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/parameter_table.h"
#include "link/support/table_archive.h"

namespace {

using linktest::TableRow;

std::vector<TableRow> NamedRows(int count) {
  std::vector<TableRow> rows(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i)].name = "p" + std::to_string(i);
  return rows;
}

struct Read {
  std::vector<std::string> names;
  RecordsRead result;
};

Read ReadAll(const std::string& archive, std::size_t limit) {
  std::istringstream in(archive, std::ios::binary);
  Read read;
  read.result = ReadParameterRecords(in, limit, [&](const ParameterTableRecord& r) { read.names.push_back(r.name); });
  return read;
}

bool InOrder(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != "p" + std::to_string(i)) return false;
  }
  return true;
}

TEST(ParameterRecordsThreaded, EveryRecordInOrderWhereverTheArchiveEnds) {
  // Around one block (128 records), an archive that ends on a block's end, and more blocks than are
  // inflated ahead (the inflating thread waits for the reader).
  for (const int count : {0, 1, 127, 128, 129, 256, 1000}) {
    SCOPED_TRACE(count);
    const Read read = ReadAll(linktest::TableArchive(NamedRows(count)), 5000);
    EXPECT_EQ(read.names.size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(InOrder(read.names));
    EXPECT_EQ(read.result.delivered, read.names.size());
    EXPECT_EQ(read.result.check, GzipCheck::kWhole);
  }
}

TEST(ParameterRecordsThreaded, AnEarlyStopStillChecksTheWholeArchive) {
  const std::string whole = linktest::TableArchive(NamedRows(1000));
  std::string badCrc = whole;
  badCrc[badCrc.size() - 8] ^= 0x01;
  const struct {
    const char* what;
    const std::string& archive;
    GzipCheck check;
  } cases[] = {{"whole", whole, GzipCheck::kWhole}, {"crc", badCrc, GzipCheck::kCrc}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::size_t limit : {std::size_t{1}, std::size_t{128}, std::size_t{700}}) {
      const Read read = ReadAll(c.archive, limit);
      EXPECT_EQ(read.names.size(), limit);
      EXPECT_TRUE(InOrder(read.names));
      EXPECT_EQ(read.result.check, c.check);
    }
  }
}

TEST(ParameterRecordsThreaded, ARecordThatThrowsEndsTheReadWithoutWaitingForever) {
  const std::string archive = linktest::TableArchive(NamedRows(1000));
  std::istringstream in(archive, std::ios::binary);
  int seen = 0;
  EXPECT_THROW(ReadParameterRecords(in, 5000,
                                    [&](const ParameterTableRecord&) {
                                      if (++seen == 300) throw std::runtime_error("no room");
                                    }),
               std::runtime_error);
  EXPECT_EQ(seen, 300);
}

}  // namespace
