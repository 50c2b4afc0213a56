#pragma once
// The records of a tree archive: fixed-size 512-byte records, little-endian integers, texts
// zero-terminated Windows-1251 within their field. A tree archive is one branch record (the root)
// followed, depth first, by the records of its content; nothing separates the records.
//
// The records are outside input: a field without its terminator ends at the field's end, and a partial
// record at the end of the data is no record.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace model {

inline constexpr std::size_t kTreeRecordSize = 512;

inline constexpr std::uint8_t kTreeRecordBranch = 1;
inline constexpr std::uint8_t kTreeRecordConnector = 2;

// Field offsets and widths of the three record kinds.
namespace tree_layout {
inline constexpr std::size_t kKind = 0;
// branch
inline constexpr std::size_t kCountA = 1;
inline constexpr std::size_t kCountB = 5;
inline constexpr std::size_t kCountC = 9;
inline constexpr std::size_t kNumber = 13;
inline constexpr std::size_t kImage = 17;
inline constexpr std::size_t kSelectedImage = 21;
inline constexpr std::size_t kElementKind = 25;
inline constexpr std::size_t kName = 29;
inline constexpr std::size_t kNameWidth = 403;
inline constexpr std::size_t kSchemeX = 432;
inline constexpr std::size_t kSchemeY = 436;
inline constexpr std::size_t kSchemeWidth = 440;
inline constexpr std::size_t kSchemeHeight = 444;
inline constexpr std::size_t kLabel = 448;
inline constexpr std::size_t kLabelWidth = 64;
// connector
inline constexpr std::size_t kText = 1;
inline constexpr std::size_t kTextWidth = 238;
inline constexpr std::size_t kLinkText = 239;
inline constexpr std::size_t kLinkTextWidth = 256;
inline constexpr std::size_t kParameterName = 495;
inline constexpr std::size_t kParameterNameWidth = 9;
inline constexpr std::size_t kLowest = 504;
inline constexpr std::size_t kHighest = 508;
// parameter reference
inline constexpr std::size_t kIndex = 1;
inline constexpr std::size_t kReadOnly = 13;
inline constexpr std::size_t kSlot = 14;
inline constexpr std::size_t kCaption = 18;
inline constexpr std::size_t kCaptionWidth = 494;
}  // namespace tree_layout

struct TreeBranchRecord {
  std::int32_t countA = 0;
  std::int32_t countB = 0;
  std::int32_t countC = 0;
  std::int32_t number = 0;  // the element's number, counted from 1
  std::int32_t image = 0;
  std::int32_t selectedImage = 0;
  std::int32_t elementKind = 0;
  std::string name;  // UTF-8
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string label;  // UTF-8, "_" still in place of the blanks

  // The number of direct child records (A + B + C); only the sum means anything. Never negative:
  // a sum of zero or below means no children. Computed wide, so no count can overflow it.
  std::int64_t ChildCount() const;
  bool HasSchemeRect() const { return x != 0 || y != 0 || width != 0 || height != 0; }
};

struct TreeConnectorRecord {
  std::string text;      // UTF-8, the caption of the connector's tree item
  std::string linkText;  // UTF-8, "#" where the number goes, "_" for a blank
  std::string parameterName;
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
};

struct TreeParameterReference {
  std::int32_t index = 0;  // into the device's parameter table, 0-based
  bool readOnly = false;   // read-only in the tree
  std::int32_t slot = 0;   // within the parameter's row of its slot table
  std::string caption;     // UTF-8; empty: the table description is shown
};

struct TreeRecord {
  std::uint8_t kind = 0;  // 1 branch, 2 connector, anything else a parameter reference
  std::variant<TreeBranchRecord, TreeConnectorRecord, TreeParameterReference> content;

  bool IsBranch() const { return kind == kTreeRecordBranch; }
  bool IsConnector() const { return kind == kTreeRecordConnector; }
  bool IsParameterReference() const { return !IsBranch() && !IsConnector(); }

  const TreeBranchRecord& Branch() const { return std::get<TreeBranchRecord>(content); }
  const TreeConnectorRecord& Connector() const { return std::get<TreeConnectorRecord>(content); }
  const TreeParameterReference& Reference() const { return std::get<TreeParameterReference>(content); }

  static TreeRecord Parse(std::span<const std::uint8_t, kTreeRecordSize> bytes);
};

// The decompressed bytes of a tree archive seen as records, addressed by their position (0-based).
class TreeRecordStream {
public:
  explicit TreeRecordStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Whole records only.
  std::size_t size() const { return bytes_.size() / kTreeRecordSize; }
  bool Has(std::size_t position) const { return position < size(); }
  // Both require Has(position).
  std::uint8_t KindAt(std::size_t position) const { return bytes_[position * kTreeRecordSize]; }
  TreeRecord At(std::size_t position) const;

private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace model
