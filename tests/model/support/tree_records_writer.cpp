/*
 * Builds tree record bytes from plain structs and turns a commented hex text into bytes, so that a
 * test can compare the two. Each encoder starts from a zero-filled record of kTreeRecordSize bytes
 * and puts its fields at the tree_layout offsets, so unset bytes and the tails of texts stay zero.
 * The writer's methods end in Raw, which appends to one buffer, so the records lie in call order.
 * The hex parser checks its position marks against the number of bytes it has produced so far.
 */
#include "model/support/tree_records_writer.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/text.h"

namespace model::testing {
namespace {

namespace L = tree_layout;

// Stores the low byte first. The cast to unsigned lets a negative value be shifted as its bit
// pattern: -120 is 0xFFFFFF88 and is stored as 88 FF FF FF.
void PutInt32(Bytes& r, std::size_t offset, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) r[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Windows-1251 text, cut to leave room for its terminator.
void PutText(Bytes& r, std::size_t offset, std::size_t width, std::string_view utf8) {
  const std::string bytes = platform::text::Utf8ToCp1251(utf8);
  // The cut comes after the conversion, so it counts Windows-1251 bytes, not UTF-8 ones. The width
  // must be at least 1, or width - 1 wraps round. The terminator is not written: it is the zero
  // the record was filled with.
  const std::size_t n = std::min(bytes.size(), width - 1);
  std::copy_n(bytes.begin(), n, r.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

Bytes EncodeTreeRecord(const TreeBranchRecord& b) {
  Bytes r(kTreeRecordSize, 0);
  r[L::kKind] = kTreeRecordBranch;
  PutInt32(r, L::kCountA, b.countA);
  PutInt32(r, L::kCountB, b.countB);
  PutInt32(r, L::kCountC, b.countC);
  PutInt32(r, L::kNumber, b.number);
  PutInt32(r, L::kImage, b.image);
  PutInt32(r, L::kSelectedImage, b.selectedImage);
  PutInt32(r, L::kElementKind, b.elementKind);
  PutText(r, L::kName, L::kNameWidth, b.name);
  PutInt32(r, L::kSchemeX, b.x);
  PutInt32(r, L::kSchemeY, b.y);
  PutInt32(r, L::kSchemeWidth, b.width);
  PutInt32(r, L::kSchemeHeight, b.height);
  PutText(r, L::kLabel, L::kLabelWidth, b.label);
  return r;
}

Bytes EncodeTreeRecord(const TreeConnectorRecord& c) {
  Bytes r(kTreeRecordSize, 0);
  r[L::kKind] = kTreeRecordConnector;
  PutText(r, L::kText, L::kTextWidth, c.text);
  PutText(r, L::kLinkText, L::kLinkTextWidth, c.linkText);
  PutText(r, L::kParameterName, L::kParameterNameWidth, c.parameterName);
  PutInt32(r, L::kLowest, c.lowest);
  PutInt32(r, L::kHighest, c.highest);
  return r;
}

Bytes EncodeTreeRecord(const TreeParameterReference& p, std::uint8_t kind) {
  Bytes r(kTreeRecordSize, 0);
  // The kind comes from the caller, so a test can also make references with an unusual kind byte.
  r[L::kKind] = kind;
  PutInt32(r, L::kIndex, p.index);
  r[L::kReadOnly] = p.readOnly ? 1 : 0;
  PutInt32(r, L::kSlot, p.slot);
  PutText(r, L::kCaption, L::kCaptionWidth, p.caption);
  return r;
}

TreeRecordsWriter& TreeRecordsWriter::Branch(std::string_view name, std::int32_t children, std::int32_t elementKind,
                                             std::int32_t number) {
  TreeBranchRecord b;
  b.name = name;
  b.countC = children;
  b.elementKind = elementKind;
  b.number = number;
  return Branch(b);
}

TreeRecordsWriter& TreeRecordsWriter::Branch(const TreeBranchRecord& record) { return Raw(EncodeTreeRecord(record)); }

TreeRecordsWriter& TreeRecordsWriter::Connector(std::string_view text, std::string_view linkText,
                                                std::string_view parameter, std::int32_t lowest, std::int32_t highest) {
  return Raw(EncodeTreeRecord(TreeConnectorRecord{std::string(text), std::string(linkText), std::string(parameter),
                                                  lowest, highest}));
}

TreeRecordsWriter& TreeRecordsWriter::Reference(std::int32_t index, std::int32_t slot, bool readOnly,
                                                std::string_view caption) {
  return Raw(EncodeTreeRecord(TreeParameterReference{index, readOnly, slot, std::string(caption)}));
}

// Takes the bytes as they are, of whatever length; records() divides by the record size and so
// counts whole records only.
TreeRecordsWriter& TreeRecordsWriter::Raw(const Bytes& record) {
  bytes_.insert(bytes_.end(), record.begin(), record.end());
  return *this;
}

Bytes ParseGoldenHex(std::string_view text) {
  Bytes out;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream tokens(line);
    std::string token;
    while (tokens >> token) {
      if (token[0] == '@') {
        const auto expected = std::stoul(token.substr(1));
        // "@16" passes only after exactly 16 bytes, and adds none itself.
        if (expected != out.size())
          throw std::runtime_error("golden hex: " + token + " but " + std::to_string(out.size()) + " bytes so far");
        continue;
      }
      const auto star = token.find('*');
      // "00*16" splits into the byte 00 and the count 16. Without a star, substr runs to the
      // token's end and the count is 1.
      const std::string hex = token.substr(0, star);
      // Exactly two characters must stand before the star, so "5" and "123" are refused rather
      // than padded or narrowed.
      if (hex.size() != 2) throw std::runtime_error("golden hex: bad byte " + token);
      const auto byte = static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16));
      const std::size_t count = star == std::string::npos ? 1 : std::stoul(token.substr(star + 1));
      out.insert(out.end(), count, byte);
    }
  }
  return out;
}

Bytes ReadGoldenHexFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::stringstream content;
  // An empty file sets the failbit of content here, but str() still gives an empty text, so the
  // result is no bytes.
  content << file.rdbuf();
  return ParseGoldenHex(content.str());
}

}  // namespace model::testing
