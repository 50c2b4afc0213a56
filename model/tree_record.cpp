/*
 * Turns raw 512-byte records into typed values. The stream cuts out one record, Parse reads its
 * kind byte, and the matching parser fills the variant through the integer and text helpers.
 * Numbers are passed on as stored, so range checks belong to the code that uses them.
 */
#include "model/tree_record.h"

#include <algorithm>
#include <string_view>

#include "platform/text.h"

namespace model {
namespace {

using Record = std::span<const std::uint8_t, kTreeRecordSize>;

// Builds the value byte by byte, so offsets such as 1 or 5 need no alignment. The shifts are done
// unsigned and the sign appears in the last cast: 2C 01 00 00 gives 300, four FF bytes give -1.
std::int32_t Int32At(Record r, std::size_t offset) {
  const std::uint32_t v = static_cast<std::uint32_t>(r[offset]) | static_cast<std::uint32_t>(r[offset + 1]) << 8 |
                          static_cast<std::uint32_t>(r[offset + 2]) << 16 |
                          static_cast<std::uint32_t>(r[offset + 3]) << 24;
  return static_cast<std::int32_t>(v);
}

// The text of a field up to its terminator, or the whole field when it has none.
std::string TextAt(Record r, std::size_t offset, std::size_t width) {
  const auto field = r.subspan(offset, width);
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  // The explicit length matters because a field filled to its end has no terminator to stop at.
  const std::string_view bytes(reinterpret_cast<const char*>(field.data()),
                               static_cast<std::size_t>(end - field.begin()));
  return platform::text::Cp1251ToUtf8(bytes);
}

TreeBranchRecord ParseBranch(Record r) {
  namespace L = tree_layout;
  TreeBranchRecord b;
  b.countA = Int32At(r, L::kCountA);
  b.countB = Int32At(r, L::kCountB);
  b.countC = Int32At(r, L::kCountC);
  b.number = Int32At(r, L::kNumber);
  b.image = Int32At(r, L::kImage);
  b.selectedImage = Int32At(r, L::kSelectedImage);
  b.elementKind = Int32At(r, L::kElementKind);
  b.name = TextAt(r, L::kName, L::kNameWidth);
  b.x = Int32At(r, L::kSchemeX);
  b.y = Int32At(r, L::kSchemeY);
  b.width = Int32At(r, L::kSchemeWidth);
  b.height = Int32At(r, L::kSchemeHeight);
  b.label = TextAt(r, L::kLabel, L::kLabelWidth);
  return b;
}

TreeConnectorRecord ParseConnector(Record r) {
  namespace L = tree_layout;
  TreeConnectorRecord c;
  c.text = TextAt(r, L::kText, L::kTextWidth);
  c.linkText = TextAt(r, L::kLinkText, L::kLinkTextWidth);
  c.parameterName = TextAt(r, L::kParameterName, L::kParameterNameWidth);
  c.lowest = Int32At(r, L::kLowest);
  c.highest = Int32At(r, L::kHighest);
  return c;
}

TreeParameterReference ParseReference(Record r) {
  namespace L = tree_layout;
  TreeParameterReference p;
  p.index = Int32At(r, L::kIndex);
  p.readOnly = r[L::kReadOnly] != 0;
  p.slot = Int32At(r, L::kSlot);
  p.caption = TextAt(r, L::kCaption, L::kCaptionWidth);
  return p;
}

}  // namespace

std::int64_t TreeBranchRecord::ChildCount() const {
  // Widening the first operand makes both additions 64-bit: 2147483647 + 1 + 0 gives 2147483648.
  // Counts 5, -2 and 0 give 3.
  const std::int64_t sum = std::int64_t{countA} + countB + countC;
  return sum > 0 ? sum : 0;
}

TreeRecord TreeRecord::Parse(Record bytes) {
  TreeRecord record;
  // Has to be set before the tests below, which read it. Kind and content must agree, since
  // std::get throws on a mismatch.
  record.kind = bytes[tree_layout::kKind];
  if (record.IsBranch()) record.content = ParseBranch(bytes);
  else if (record.IsConnector()) record.content = ParseConnector(bytes);
  else record.content = ParseReference(bytes);
  return record;
}

TreeRecord TreeRecordStream::At(std::size_t position) const {
  // Position 2 covers bytes 1024 to 1535; first<> gives the fixed extent Parse takes.
  return TreeRecord::Parse(bytes_.subspan(position * kTreeRecordSize).first<kTreeRecordSize>());
}

}  // namespace model
