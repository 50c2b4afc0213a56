#pragma once
// One page of the HTML protocol turned from records into its bytes on the disk: the parts that every
// page of an export shares, made once, and the rows of one page's table. The records are read in
// place; the common values (measured and fixed-point numbers, failed polls) are written straight into
// the page without a string per cell. The bytes leave in chunks through the page's sink, so that a
// page of any size needs a bounded buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/protocol_export.h"
#include "measurement/protocol_record.h"
#include "measurement/protocol_values.h"

namespace measurement::html {

// The disk form of page text: Windows-1251, every line feed preceded by a carriage return.
void AppendDiskForm(std::string& out, std::string_view utf8);
std::string DiskForm(std::string_view utf8);
// A cell's text as the page shows it: escaped, in its disk form; "&nbsp;" for an empty one.
void AppendCellText(std::string& out, std::string_view utf8);

// A piece of a page in its disk form: `room` bytes (left uninitialised: only what is written is ever
// touched), `size` of them written; `end_position` is the file position after the last record whose
// text the chunk holds.
struct PageChunk {
  std::unique_ptr<char[]> bytes;
  std::size_t room = 0;
  std::size_t size = 0;
  std::int64_t end_position = 0;
};

// Where the chunks of a page go.
class ChunkSink {
public:
  virtual ~ChunkSink() = default;
  // Takes a written chunk (possibly empty) and gives an empty one with room for `room` bytes at least.
  virtual PageChunk Exchange(PageChunk written, std::size_t room) = 0;
};

// A cell in its disk form, from its opening tag to its closing one. Texts longer than the inline
// room are kept elsewhere (`length` above kCellRoom).
inline constexpr std::size_t kCellRoom = 96;
struct alignas(32) CellBytes {
  char bytes[kCellRoom] = {};
  std::uint32_t length = 0;  // 0: not filled
  std::uint32_t elsewhere = 0;
  bool failed = false;  // filled by a failed poll
};

// A short fixed piece of a cell (its opening or closing tag), kept in a room of fixed size so that it
// is copied as a whole room.
struct CellTag {
  char bytes[32] = {};
  std::size_t length = 0;
};

// What the pages of one export share, read-only while they are made (by several threads).
class PageLayout {
public:
  enum Colour { kOdd, kEven, kFailed };
  PageLayout(std::span<const ExportColumn> columns, bool filtered);

  std::span<const ExportColumn> columns() const { return columns_; }
  const ExportColumnMap& map() const { return map_; }
  bool filtered() const { return filtered_; }
  const RecordedNumberForm& number_form(std::size_t column) const { return number_forms_[column]; }

  // The page head, the table start and the header row.
  const std::string& head() const { return head_; }
  const std::string& row_start() const { return row_start_; }
  // The row end and table end that close the table.
  const std::string& table_end() const { return table_end_; }
  const std::string& cell_open(Colour colour) const { return cell_open_[colour]; }
  const std::string& cell_close() const { return cell_close_; }
  // An empty data cell in a row's colour.
  const CellBytes& empty_cell(Colour colour) const { return empty_cells_[colour]; }
  // The cell of a failed poll: without reply data, or with the device error code `data[0]`.
  const std::string& failed_cell(std::span<const std::uint8_t> data) const {
    return failed_cells_[data.empty() ? kTimeoutCell : data[0]];
  }
  // The tags as fixed rooms, when every tag fits its room and a number cell the inline room: then
  // numbers are written straight into their cell.
  bool numbers_inline() const { return numbers_inline_; }
  const CellTag& open_tag(Colour colour) const { return open_tags_[colour]; }
  const CellTag& close_tag() const { return close_tag_; }

private:
  static constexpr std::size_t kTimeoutCell = 256;

  std::span<const ExportColumn> columns_;
  ExportColumnMap map_;
  bool filtered_;
  std::vector<RecordedNumberForm> number_forms_;
  std::string head_;
  std::string row_start_;
  std::string table_end_;
  std::string cell_open_[3];
  std::string cell_close_;
  CellBytes empty_cells_[2];
  std::array<std::string, 257> failed_cells_;
  CellTag open_tags_[3];
  CellTag close_tag_;
  bool numbers_inline_ = false;
};

// The table of a page. A row is written when the next one starts (or the page ends): its cells are
// only known then.
class PageRenderer {
public:
  PageRenderer(const PageLayout& layout, ChunkSink& sink);

  // Starts a page whose records begin at file position `start`: the page head, the table start and
  // the header row.
  void Begin(std::int64_t start);
  // A whole record (header and data) at `record`; `end_position` is the file position after it. A
  // record whose name some column has starts a row (when its second is new); without a filter every
  // record does, as long as there is a column at all. A cell keeps the first record that fills it,
  // unless a later one is a failed poll and the first was not.
  void Take(const std::uint8_t* record, std::int64_t end_position);
  // Ends the table: the last row's cells, the row end and the table end.
  void Finish();
  // Hands on what has been written (after Finish, or the page as it stands when it is cut short).
  void Flush();

private:
  PageLayout::Colour RowColour() const { return row_counter_ % 2 == 1 ? PageLayout::kOdd : PageLayout::kEven; }
  char* Room(std::size_t bytes);
  void Written(char* end) { chunk_.size = static_cast<std::size_t>(end - chunk_.bytes.get()); }
  void Put(const char* bytes, std::size_t length);
  void StartRow(std::int64_t time);
  void WriteCells();
  void Fill(CellBytes& cell, std::size_t column, const std::uint8_t* record);
  void Keep(CellBytes& cell, std::string_view bytes);

  const PageLayout& layout_;
  ChunkSink& sink_;
  PageChunk chunk_;
  std::int64_t position_ = 0;
  std::vector<CellBytes> cells_;
  std::string elsewhere_;  // the cells of the current row that do not fit their inline room
  LocalClock clock_;
  bool has_row_ = false;
  int row_counter_ = 0;
  std::int64_t row_time_ = 0;
  ProtocolRecord record_;  // a record for the converter, when a value needs it
  std::string scratch_;
};

}  // namespace measurement::html
