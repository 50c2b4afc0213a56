/*
 * Turns tab-separated text into parameter records and accepts a table as a whole or not at all.
 * The first line that is neither empty nor starts with # is the header and fixes the column order;
 * each later one is split, decoded into a base record and expanded into one record per index. A
 * record is checked by itself first, then against the earlier rows by name hash. A fault in the
 * text is thrown as ParseError and caught in ParseParameterTable, which drops the records read so
 * far and puts source and line number before the message.
 */
#include "sim/parameter_table.h"

#include "platform/text.h"
#include "sim/name_hash.h"
#include "sim/value_codec.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace sim {
namespace {

// Field sizes of the binary record, terminating zero included.
constexpr std::size_t kNameField = 9;
constexpr std::size_t kDescriptionField = 256;
constexpr std::size_t kTypeField = 1024;
constexpr std::size_t kValueField = 256;
constexpr std::size_t kStatusField = 512;
constexpr long kMaxIndex = 65535;
// Most records one range may expand to: 0..9999 passes, 0..10000 is refused.
constexpr long kMaxRangeLength = 10000;

// Slots of the cell array in ParseRow. The order must match TableColumns(), because ColumnOrder
// takes the position of a name there as the enum value; kColumnCount must stay last.
enum Column {
  kName, kIndex, kAddrIndex, kReadOnly, kSchemeLink, kTypeCode, kChanged, kAttrPeriod, kAccess, kOwner,
  kType, kDecimals, kLower, kUpper, kValue, kDefault, kStatus, kDevValue, kDevRom, kDescription, kColumnCount
};

struct ParseError {
  std::string what;
};

struct IndexRange {
  long first = -1;
  long last = -1;  // first == -1: no index
};

// Empty cells are kept, so two tabs in a row give an empty cell between them. The cells are views
// into the line and stay valid only as long as its text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return cells;
}

// The escape \- lets a cell hold the text "-", which unescaped stands for no value.
std::string Unescape(std::string_view cell) {
  std::string out;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '\\') {
      out.push_back(cell[i]);
      continue;
    }
    if (++i == cell.size()) throw ParseError{"a cell ends in a lone backslash"};
    switch (cell[i]) {
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      case '-': out.push_back('-'); break;
      default: throw ParseError{std::string("unknown escape \\") + cell[i]};
    }
  }
  return out;
}

template <typename T>
T Number(std::string_view cell, const char* column) {
  T v{};
  std::string_view s = cell;
  // from_chars takes a minus sign but no plus, so a leading plus is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole cell must be used up: "12x" stops at the x and is refused, as is a number outside
  // the range of T.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
    throw ParseError{std::string("column ") + column + ": \"" + std::string(cell) + "\" is not a number"};
  }
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars also reads "inf" and "nan", which are of no use as limits.
    if (!std::isfinite(v)) throw ParseError{std::string("column ") + column + ": not a finite number"};
  }
  return v;
}

bool Flag(std::string_view cell, const char* column, bool fallback) {
  if (cell == "-") return fallback;
  if (cell == "0") return false;
  if (cell == "1") return true;
  throw ParseError{std::string("column ") + column + ": a flag is 0, 1 or -"};
}

std::int32_t Int(std::string_view cell, const char* column, std::int32_t fallback) {
  return cell == "-" ? fallback : Number<std::int32_t>(cell, column);
}

float Float(std::string_view cell, const char* column) {
  return cell == "-" ? 0.0f : Number<float>(cell, column);
}

// The comparison comes before unescaping. An empty cell gives an empty text, not the fallback.
std::string Text(std::string_view cell, std::string_view fallback) {
  return cell == "-" ? std::string(fallback) : Unescape(cell);
}

// A single number N gives N..N. A "-" gives -1..-1, which ParseRow runs through once, making one
// record without an index.
IndexRange ParseIndex(std::string_view cell) {
  if (cell == "-") return {};
  const std::size_t dots = cell.find("..");
  IndexRange r;
  r.first = Number<long>(cell.substr(0, dots), "index");
  r.last = dots == std::string_view::npos ? r.first : Number<long>(cell.substr(dots + 2), "index");
  if (r.first < 0 || r.last < r.first || r.last > kMaxIndex || r.last - r.first >= kMaxRangeLength) {
    throw ParseError{"column index: \"" + std::string(cell) + "\" is no index of 0 to 65535 or range A..B"};
  }
  return r;
}

// Puts the index in place of each {i}: "T{i}" with index 12 becomes "T12". The search resumes
// behind the inserted digits. A negative index is an error only if the text holds the placeholder.
std::string Substitute(std::string text, long index) {
  for (std::size_t at = text.find("{i}"); at != std::string::npos; at = text.find("{i}", at)) {
    if (index < 0) throw ParseError{"\"{i}\" in a row without an index"};
    const std::string number = std::to_string(index);
    text.replace(at, 3, number);
    at += number.size();
  }
  return text;
}

// The length is measured in Windows-1251 bytes, not UTF-8 ones, and one byte is left for the
// terminating zero: the name field of 9 takes 8. A zero inside the text is refused because it
// would end the field early.
void CheckField(const std::string& text, std::size_t field, const char* column) {
  bool lossless = true;
  const std::string bytes = platform::text::Utf8ToCp1251(text, &lossless);
  if (!lossless) throw ParseError{std::string("column ") + column + ": a character has no Windows-1251 code"};
  if (bytes.size() >= field || bytes.find('\0') != std::string::npos) {
    throw ParseError{std::string("column ") + column + ": text longer than " + std::to_string(field - 1) +
                     " bytes"};
  }
}

void CheckRecord(const TableRecord& r) {
  if (r.name.empty()) throw ParseError{"column name: empty"};
  CheckField(r.name, kNameField, "name");
  CheckField(r.description, kDescriptionField, "description");
  CheckField(r.type, kTypeField, "type");
  CheckField(r.value, kValueField, "value");
  CheckField(r.defaultValue, kValueField, "default");
  CheckField(r.status, kStatusField, "status");
  if (r.attributePeriod < 0) throw ParseError{"column attr_period: negative"};
  if (r.access > 1 || r.owner > 1) throw ParseError{"columns access and owner: 0 or 1"};
  if (r.decimals < 0 || r.decimals > 7) throw ParseError{"column decimals: 0 to 7"};
  std::string error;
  const ValueFormat format{r.name, r.type, r.decimals, r.lower, r.upper};
  // Encoding here proves that the start value fits the type; of the bytes only their count is
  // used.
  const auto bytes = EncodeValueText(format, r.deviceValue, &error);
  if (!bytes) throw ParseError{"column dev_value: " + error};
  // An index takes two of the 15 bytes: 13 value bytes pass with an index, 14 only without one.
  if (bytes->size() + (r.index >= 0 ? 2 : 0) > 15) throw ParseError{"column dev_value: more than 15 reply bytes"};
}

// What all rows of one name must agree on, since the device holds one descriptor per name hash.
struct Descriptor {
  std::string name;
  bool indexed = false;
  bool indexInAddress = false;
  std::int32_t period = 0;
  int line = 0;
};

// The first row with a hash sets the descriptor, and later ones are compared with it. Names that
// differ only in ASCII case share a hash and count as one parameter. Other names with an equal
// hash are refused, since frames address a parameter by its hash.
void CheckDescriptor(std::map<std::uint16_t, Descriptor>& seen, const TableRecord& r) {
  const std::uint16_t hash = NameHash(r.name);
  const auto [it, fresh] =
      seen.try_emplace(hash, Descriptor{r.name, r.index >= 0, r.indexInAddress, r.attributePeriod, r.line});
  if (fresh) return;
  const Descriptor& d = it->second;
  const std::string where = " (line " + std::to_string(d.line) + ")";
  if (!platform::text::EqualsNoCase(d.name, r.name)) {
    throw ParseError{"\"" + r.name + "\" has the same name hash as \"" + d.name + "\"" + where};
  }
  if (d.indexed != (r.index >= 0) || d.indexInAddress != r.indexInAddress || d.period != r.attributePeriod) {
    throw ParseError{"\"" + r.name + "\" differs in index, addr_index or attr_period from its row" + where};
  }
}

// Element i of the result is the column that cell i belongs to. As unknown, repeated and missing
// names are refused, the result holds each column exactly once, and ParseRow can rely on it to
// fill every slot.
std::vector<int> ColumnOrder(std::string_view header) {
  const auto cells = SplitTabs(header);
  std::vector<int> order;
  std::vector<bool> present(kColumnCount, false);
  for (std::string_view cell : cells) {
    int found = -1;
    for (int c = 0; c < kColumnCount; ++c) {
      if (TableColumns()[c] == cell) found = c;
    }
    if (found < 0) throw ParseError{"unknown column \"" + std::string(cell) + "\""};
    if (present[found]) throw ParseError{"column \"" + std::string(cell) + "\" given twice"};
    present[found] = true;
    order.push_back(found);
  }
  for (int c = 0; c < kColumnCount; ++c) {
    if (!present[c]) throw ParseError{"column \"" + std::string(TableColumns()[c]) + "\" is missing"};
  }
  return order;
}

void ParseRow(std::string_view line, const std::vector<int>& order, int lineNo, std::vector<TableRecord>& out) {
  const auto cells = SplitTabs(line);
  if (cells.size() != order.size()) {
    throw ParseError{std::to_string(cells.size()) + " cells where the header has " + std::to_string(order.size())};
  }
  std::vector<std::string_view> c(kColumnCount);
  for (std::size_t i = 0; i < cells.size(); ++i) c[order[i]] = cells[i];

  // Cells that cannot depend on the index are decoded once here and copied into every record of
  // the range.
  TableRecord base;
  base.line = lineNo;
  base.name = Text(c[kName], "");
  base.indexInAddress = Flag(c[kAddrIndex], "addr_index", false);
  base.readOnly = Flag(c[kReadOnly], "read_only", false);
  base.schemeLink = Flag(c[kSchemeLink], "scheme_link", false);
  base.typeCode = Int(c[kTypeCode], "type_code", 0);
  base.changed = Flag(c[kChanged], "changed", false);
  base.attributePeriod = Int(c[kAttrPeriod], "attr_period", 0);
  // Here "-" means 1, unlike in the other flag columns.
  base.access = Flag(c[kAccess], "access", true) ? 1 : 0;
  base.owner = Flag(c[kOwner], "owner", false) ? 1 : 0;
  // base.type still holds the default of TableRecord at this point, so "-" keeps it.
  base.type = Text(c[kType], base.type);
  base.decimals = Int(c[kDecimals], "decimals", 0);
  base.lower = Float(c[kLower], "lower");
  base.upper = Float(c[kUpper], "upper");
  base.deviceReadOnly = Flag(c[kDevRom], "dev_rom", false);

  const IndexRange range = ParseIndex(c[kIndex]);
  for (long i = range.first; i <= range.last; ++i) {
    TableRecord r = base;
    r.index = static_cast<std::int32_t>(i);
    // Unescaping comes first, so the placeholder is looked for in the decoded text.
    r.description = Substitute(Text(c[kDescription], ""), i);
    r.value = Substitute(Text(c[kValue], r.value), i);
    r.defaultValue = Substitute(Text(c[kDefault], ""), i);
    r.status = Substitute(Text(c[kStatus], ""), i);
    r.deviceValue = Substitute(Text(c[kDevValue], ""), i);
    CheckRecord(r);
    out.push_back(std::move(r));
    if (range.first < 0) break;
  }
}

// Moves pos past the line break, or to the end of the text if the last line has none. A carriage
// return before the break is dropped, so CRLF and LF files read alike. pos must not lie beyond the
// text, or substr throws.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
  const std::size_t end = text.find('\n', pos);
  std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
  pos = end == std::string_view::npos ? text.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

const std::vector<std::string_view>& TableColumns() {
  static const std::vector<std::string_view> columns = {
      "name",  "index", "addr_index", "read_only", "scheme_link", "type_code", "changed",
      "attr_period", "access", "owner", "type", "decimals", "lower", "upper",
      "value", "default", "status", "dev_value", "dev_rom", "description"};
  return columns;
}

TableLoad ParseParameterTable(std::string_view text, std::string_view sourceName) {
  TableLoad load;
  std::vector<int> order;
  std::map<std::uint16_t, Descriptor> descriptors;
  // Keyed by hash instead of name, so a repeated index is found even when the two rows spell the
  // name in different case.
  std::map<std::pair<std::uint16_t, std::int32_t>, int> rows;
  std::size_t pos = 0;
  int lineNo = 0;
  try {
    while (pos < text.size()) {
      const std::string_view line = NextLine(text, pos);
      ++lineNo;
      if (line.empty() || line.front() == '#') continue;
      // An empty order means that no header has been read yet.
      if (order.empty()) {
        order = ColumnOrder(line);
        continue;
      }
      // One row may append many records; those from here on are its own and still have to be
      // compared with the earlier ones.
      const std::size_t first = load.records.size();
      ParseRow(line, order, lineNo, load.records);
      for (std::size_t i = first; i < load.records.size(); ++i) {
        const TableRecord& r = load.records[i];
        CheckDescriptor(descriptors, r);
        if (!rows.try_emplace({NameHash(r.name), r.index}, lineNo).second) {
          throw ParseError{"\"" + r.name + "\" index " + std::to_string(r.index) + " is given twice"};
        }
      }
    }
    // A text of nothing but comments and empty lines ends here too. For an empty text the reported
    // line is 0.
    if (order.empty()) throw ParseError{"no header line"};
  } catch (const ParseError& e) {
    load.records.clear();
    load.error = std::string(sourceName) + ":" + std::to_string(lineNo) + ": " + e.what;
  }
  return load;
}

// Binary mode hands the bytes over unchanged, line ends included. A file that cannot be opened
// gives an error without a line number.
TableLoad LoadParameterTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return TableLoad{{}, path + ": cannot be opened"};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseParameterTable(text.str(), path);
}

}  // namespace sim
