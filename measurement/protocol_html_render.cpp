#include "measurement/protocol_html_render.h"

#include <algorithm>
#include <cstring>

#include "link/device_errors.h"
#include "measurement/protocol_export_texts.h"
#include "measurement/protocol_html.h"
#include "model/parameter.h"
#include "platform/text.h"

namespace measurement::html {
namespace {

namespace tx = export_texts;

bool IsPlainText(std::string_view utf8) {
  return std::none_of(utf8.begin(), utf8.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\n'; });
}

bool SetTag(CellTag& tag, std::string_view bytes) {
  if (bytes.size() > sizeof tag.bytes) return false;
  std::memcpy(tag.bytes, bytes.data(), bytes.size());
  tag.length = bytes.size();
  return true;
}

void SetCell(CellBytes& cell, std::string_view bytes) {
  std::memcpy(cell.bytes, bytes.data(), bytes.size());
  cell.length = static_cast<std::uint32_t>(bytes.size());
}

}  // namespace

void AppendDiskForm(std::string& out, std::string_view utf8) {
  // Plain ASCII without line feeds, the bulk of a page (tags, times, numbers), goes as it is.
  if (IsPlainText(utf8)) {
    out += utf8;
    return;
  }
  const std::string bytes = platform::text::Utf8ToCp1251(utf8);
  std::size_t start = 0;
  for (std::size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', start)) {
    out.append(bytes, start, lf - start);
    out += "\r\n";
    start = lf + 1;
  }
  out.append(bytes, start, std::string::npos);
}

std::string DiskForm(std::string_view utf8) {
  std::string out;
  AppendDiskForm(out, utf8);
  return out;
}

void AppendCellText(std::string& out, std::string_view utf8) {
  if (utf8.empty()) {
    out += tx::kHtmlEmptyCell;
    return;
  }
  const bool plain = IsPlainText(utf8) && std::none_of(utf8.begin(), utf8.end(), [](char c) {
                       return c == '&' || c == '<' || c == '>' || c == '"';
                     });
  if (plain) {
    out += utf8;
  } else {
    AppendDiskForm(out, HtmlText(utf8));
  }
}

// --- the layout -------------------------------------------------------------------------------------
PageLayout::PageLayout(std::span<const ExportColumn> columns, bool filtered)
    : columns_(columns), map_(columns), filtered_(filtered) {
  for (const ExportColumn& column : columns) {
    number_forms_.push_back(RecordedNumberFormOf(*column.parameter, column.parameter->m_bHasIndex));
  }

  std::string header(tx::kHtmlRowStart);
  header += FormatHtmlCell(HtmlCellKind::Header, 1, tx::kTimeColumnText, tx::kHtmlHeaderColour);
  for (const ExportColumn& column : columns) {
    header += FormatHtmlCell(HtmlCellKind::Header, 1, HtmlText(column.parameter->GetDescription()),
                             tx::kHtmlHeaderColour);
  }
  header += tx::kHtmlRowEnd;
  head_ = DiskForm(HtmlPageHead() + HtmlTableOpen() + header);
  row_start_ = DiskForm(tx::kHtmlRowStart);
  table_end_ = DiskForm(std::string(tx::kHtmlRowEnd) + std::string(tx::kHtmlTableClose));

  // The cell's layout comes from the one cell format: split around a marker text.
  constexpr std::string_view kMarker = "\x01";
  const std::string_view colours[] = {tx::kHtmlOddRowColour, tx::kHtmlEvenRowColour, tx::kHtmlFailedColour};
  for (int c = 0; c < 3; ++c) {
    const std::string cell = DiskForm(FormatHtmlCell(HtmlCellKind::Data, 1, kMarker, colours[c]));
    const std::size_t marker = cell.find(kMarker);
    cell_open_[c] = cell.substr(0, marker);
    cell_close_ = cell.substr(marker + kMarker.size());
  }
  for (int c = 0; c < 2; ++c) SetCell(empty_cells_[c], cell_open_[c] + DiskForm(tx::kHtmlEmptyCell) + cell_close_);

  // A failed poll shows the same text in every column: the timeout, or the device error of its code.
  const auto failed = [this](std::string_view text) {
    std::string cell = cell_open_[kFailed];
    AppendCellText(cell, text);
    return cell + cell_close_;
  };
  for (int code = 0; code < 256; ++code) {
    failed_cells_[static_cast<std::size_t>(code)] = failed(DeviceErrorText(static_cast<std::int8_t>(code)));
  }
  failed_cells_[kTimeoutCell] = failed(kTimeoutText);

  numbers_inline_ = SetTag(close_tag_, cell_close_);
  for (int c = 0; c < 3; ++c) {
    numbers_inline_ = SetTag(open_tags_[c], cell_open_[c]) && numbers_inline_ &&
                      open_tags_[c].length + kRecordedNumberMax + sizeof close_tag_.bytes <= kCellRoom;
  }
}

// --- the rows -----------------------------------------------------------------------------------------
PageRenderer::PageRenderer(const PageLayout& layout, ChunkSink& sink)
    : layout_(layout), sink_(sink), cells_(layout.columns().size()) {}

char* PageRenderer::Room(std::size_t bytes) {
  if (chunk_.room - chunk_.size < bytes) {
    chunk_.end_position = position_;
    chunk_ = sink_.Exchange(std::move(chunk_), bytes);
  }
  return chunk_.bytes.get() + chunk_.size;
}

void PageRenderer::Put(const char* bytes, std::size_t length) {
  char* out = Room(length);
  std::memcpy(out, bytes, length);
  Written(out + length);
}

void PageRenderer::Begin(std::int64_t start) {
  position_ = start;
  chunk_.size = 0;
  has_row_ = false;
  row_counter_ = 0;
  for (CellBytes& cell : cells_) cell.length = 0, cell.failed = false;
  elsewhere_.clear();
  Put(layout_.head().data(), layout_.head().size());
}

void PageRenderer::Take(const std::uint8_t* record, std::int64_t end_position) {
  position_ = end_position;
  const ExportColumnMap::Match match = layout_.map().Find(RecordNameAt(record), RecordIndexAt(record));
  // Without a filter every record counts, as long as there is a column at all.
  if (!match.named && (layout_.filtered() || layout_.columns().empty())) return;
  const std::int64_t time = RecordTimeAt(record);
  if (!has_row_ || time != row_time_) StartRow(time);
  const bool failed = RecordErrorAt(record);
  for (const std::uint32_t i : match.columns) {
    CellBytes& cell = cells_[i];
    // The first record keeps the cell, except that a failed poll is not hidden behind a value of the
    // same second (a poll that failed after its retries is stamped when it gives up, and the next
    // poll follows in the same second).
    if (cell.length == 0 || (failed && !cell.failed)) {
      Fill(cell, i, record);
      cell.failed = failed;
    }
  }
}

void PageRenderer::Finish() {
  WriteCells();
  Put(layout_.table_end().data(), layout_.table_end().size());
}

void PageRenderer::Flush() {
  chunk_.end_position = position_;
  chunk_ = sink_.Exchange(std::move(chunk_), 0);
}

void PageRenderer::StartRow(std::int64_t time) {
  WriteCells();
  ++row_counter_;
  has_row_ = true;
  row_time_ = time;
  const std::string& start = layout_.row_start();
  const std::string& open = layout_.cell_open(RowColour());
  const std::string& close = layout_.cell_close();
  char* out = Room(start.size() + open.size() + 8 + close.size());
  out = std::copy(start.begin(), start.end(), out);
  out = std::copy(open.begin(), open.end(), out);
  out = clock_.WriteClock(time, out);
  Written(std::copy(close.begin(), close.end(), out));
}

// Every cell of the row in column order, a cell no record filled empty in the row's colour. A cell is
// copied as a whole inline room, which is quicker than copying its exact length: the room asked for
// covers that.
void PageRenderer::WriteCells() {
  if (!has_row_) return;
  const CellBytes& empty = layout_.empty_cell(RowColour());
  char* out = Room(cells_.size() * kCellRoom + elsewhere_.size());
  for (CellBytes& cell : cells_) {
    const CellBytes& from = cell.length != 0 ? cell : empty;
    // Most cells (a number, an empty one) fit the first half of the room.
    std::memcpy(out, from.bytes, kCellRoom / 2);
    if (from.length > kCellRoom / 2) {
      if (from.length <= kCellRoom) {
        std::memcpy(out + kCellRoom / 2, from.bytes + kCellRoom / 2, kCellRoom / 2);
      } else {
        std::memcpy(out, elsewhere_.data() + from.elsewhere, from.length);
      }
    }
    out += from.length;
    cell.length = 0;
    cell.failed = false;
  }
  elsewhere_.clear();
  Written(out);
}

void PageRenderer::Keep(CellBytes& cell, std::string_view bytes) {
  if (bytes.size() <= kCellRoom) {
    SetCell(cell, bytes);
    return;
  }
  cell.elsewhere = static_cast<std::uint32_t>(elsewhere_.size());
  cell.length = static_cast<std::uint32_t>(bytes.size());
  elsewhere_ += bytes;
}

void PageRenderer::Fill(CellBytes& cell, std::size_t column, const std::uint8_t* record) {
  const std::span<const std::uint8_t> data = RecordDataAt(record);
  if (RecordErrorAt(record)) {
    Keep(cell, layout_.failed_cell(data));
    return;
  }
  const ExportColumn& export_column = layout_.columns()[column];
  if (export_column.form != ColumnForm::Counter && layout_.numbers_inline()) {
    const CellTag& open = layout_.open_tag(RowColour());
    std::memcpy(cell.bytes, open.bytes, sizeof open.bytes);
    if (char* end = WriteRecordedNumber(layout_.number_form(column), data, cell.bytes + open.length)) {
      const CellTag& close = layout_.close_tag();
      std::memcpy(end, close.bytes, sizeof close.bytes);
      cell.length = static_cast<std::uint32_t>(end + close.length - cell.bytes);
      return;
    }
  }
  const std::string& open = layout_.cell_open(RowColour());
  // Anything else takes the converter's way, as a record of its own.
  record_.time = RecordTimeAt(record);
  const auto* name = reinterpret_cast<const char*>(RecordNameAt(record));
  record_.name_cp1251.assign(name, strnlen(name, kProtocolNameSize));
  record_.index = RecordIndexAt(record);
  record_.error = false;
  record_.data.assign(data.begin(), data.end());
  scratch_ = open;
  AppendCellText(scratch_, ExportCellText(record_, export_column, CellForm::Html).text);
  scratch_ += layout_.cell_close();
  Keep(cell, scratch_);
}

}  // namespace measurement::html
