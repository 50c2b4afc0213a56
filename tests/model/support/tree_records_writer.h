#pragma once
// Writes tree records for tests from the record layouts, so that a test can describe a tree in a few
// lines. The golden records pin this writer as well as the reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/tree_record.h"

namespace model::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes EncodeTreeRecord(const TreeBranchRecord& branch);
Bytes EncodeTreeRecord(const TreeConnectorRecord& connector);
Bytes EncodeTreeRecord(const TreeParameterReference& reference, std::uint8_t kind = 3);

// A run of records, appended in order.
class TreeRecordsWriter {
public:
  // A branch record whose child count C is `children` (A and B zero), with the other fields as given.
  TreeRecordsWriter& Branch(std::string_view name, std::int32_t children, std::int32_t elementKind = 0,
                            std::int32_t number = 0);
  TreeRecordsWriter& Branch(const TreeBranchRecord& record);
  TreeRecordsWriter& Connector(std::string_view text, std::string_view linkText, std::string_view parameter,
                               std::int32_t lowest, std::int32_t highest);
  TreeRecordsWriter& Reference(std::int32_t index, std::int32_t slot = 0, bool readOnly = false,
                               std::string_view caption = {});
  TreeRecordsWriter& Raw(const Bytes& record);

  const Bytes& bytes() const { return bytes_; }
  std::size_t records() const { return bytes_.size() / kTreeRecordSize; }

private:
  Bytes bytes_;
};

// Bytes of the golden hex format: "#" comments, "HH", "HH*N" and "@N" (asserts the count so far).
// Throws std::runtime_error for a malformed text or a failed assertion.
Bytes ParseGoldenHex(std::string_view text);
Bytes ReadGoldenHexFile(const std::string& path);

}  // namespace model::testing
