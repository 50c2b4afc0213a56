#include "measurement/protocol_workbook.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <optional>

#include "measurement/protocol_export.h"
#include "measurement/protocol_export_texts.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_names.h"
#include "measurement/protocol_record.h"
#include "model/parameter.h"
#include "platform/text.h"

namespace measurement {
namespace {

namespace tx = export_texts;

constexpr double kColumnWidth = 20;
constexpr std::uint16_t kZoom = 75;
constexpr std::uint32_t kHeaderColour = 0xFFFFAA;  // RGB of the header row

bool ForbiddenInSheetName(char c) {
  return c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\';
}

bool UsableFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A text that starts with an apostrophe is marked as text; the apostrophe itself is not shown.
std::string_view ShownText(std::string_view text) {
  return !text.empty() && text.front() == '\'' ? text.substr(1) : text;
}

}  // namespace

std::string WorkbookHeaderText(std::span<const model::Parameter* const> columns) {
  std::string header(tx::kWorkbookHeaderStart);
  for (const model::Parameter* column : columns) {
    header += column->GetDescription();
    header += tx::kWorkbookHeaderBar;
  }
  while (!header.empty() && header.back() == '|') header.pop_back();
  return header;
}

std::vector<std::string> SplitHeaderText(std::string_view header) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = header.find('|', start);
    parts.emplace_back(header.substr(start, bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return parts;
}

std::string SheetNameOf(std::string_view day_title, int part) {
  const std::string suffix = part > 0 ? platform::text::Format("(%d)", part) : std::string();
  std::string title;
  for (char c : day_title) title += ForbiddenInSheetName(c) ? '_' : c;
  if (title.empty()) title = "_";
  if (title.front() == '\'') title.front() = '_';
  const std::size_t room = kSheetNameLimit - suffix.size();
  if (platform::text::Utf8Length(title) > room) title = platform::text::Utf8Prefix(title, room);
  if (suffix.empty() && title.back() == '\'') title.back() = '_';
  return title + suffix;
}

// --- one day -----------------------------------------------------------------------------------------
// Rows are numbered as the worksheet shows them (from 1); row 1 is the header.
class ProtocolWorkbook::DayWriter {
public:
  DayWriter(ProtocolWorkbook& book, std::string title, std::span<const ExportColumn> columns)
      : book_(book), title_(std::move(title)), columns_(columns), cells_(columns.size()) {
    sheet_ = book_.AddSheet(title_, part_);
  }

  void Take(const ProtocolRecord& record) {
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      const ExportColumn& column = columns_[k];
      if (!column.NameMatches(record)) continue;
      if (!has_row_ || record.time != row_time_) StartRow(record.time);
      if (column.IndexMatches(record)) {
        cells_[k] = ExportCellText(record, *column.parameter, CellForm::Workbook).text;
      }
    }
  }

  void Finish() { WriteRow(); }

private:
  void StartRow(std::int64_t time) {
    WriteRow();
    std::uint32_t number = next_row_;
    if (number >= book_.row_limit_) {
      // The worksheet is full: the day goes on on a worksheet of its own with its own header.
      sheet_ = book_.AddSheet(title_, ++part_);
      number = 2;
    }
    row_ = number;
    next_row_ = number + 1;
    row_time_ = time;
    has_row_ = true;
  }

  void WriteRow() {
    if (!has_row_) return;
    has_row_ = false;
    if (!sheet_) return;
    const lxw_row_t row = row_ - 1;
    worksheet_write_string(sheet_, row, 0, FormatRecordClock(row_time_).c_str(), book_.column_format_);
    for (std::size_t k = 0; k < cells_.size(); ++k) {
      if (!cells_[k]) continue;
      const std::string shown(ShownText(*cells_[k]));
      worksheet_write_string(sheet_, row, static_cast<lxw_col_t>(k + 1), shown.c_str(), book_.column_format_);
      cells_[k].reset();
    }
  }

  ProtocolWorkbook& book_;
  std::string title_;
  std::span<const ExportColumn> columns_;
  std::vector<std::optional<std::string>> cells_;
  lxw_worksheet* sheet_ = nullptr;
  int part_ = 0;
  bool has_row_ = false;
  std::uint32_t row_ = 0;
  std::uint32_t next_row_ = 2;
  std::int64_t row_time_ = 0;
};

// --- the workbook ----------------------------------------------------------------------------------------
ProtocolWorkbook::ProtocolWorkbook(std::string folder, std::string file_name, std::uint32_t row_limit)
    : folder_(std::move(folder)), row_limit_(row_limit < 3 ? 3 : row_limit) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  if (UsableFileName(file_name)) {
    path_ = folder_ + file_name;
    part_path_ = path_ + ".part";
  }
}

ProtocolWorkbook::~ProtocolWorkbook() { Discard(); }

bool ProtocolWorkbook::Start() {
  if (workbook_) return true;
  if (path_.empty()) {
    error_ = "the workbook has no usable file name";
    return false;
  }
  if (!MakeFolders(folder_, &error_) || ::access(folder_.c_str(), W_OK) != 0) {
    if (error_.empty()) error_ = "the temporary folder is not writable";
    return false;
  }
  ::unlink(part_path_.c_str());
  std::string tmpdir = folder_;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  workbook_ = workbook_new_opt(part_path_.c_str(), &options);
  if (!workbook_) {
    error_ = "the workbook cannot be created";
    return false;
  }
  header_format_ = workbook_add_format(workbook_);
  format_set_bold(header_format_);
  format_set_bg_color(header_format_, kHeaderColour);
  format_set_pattern(header_format_, LXW_PATTERN_SOLID);
  format_set_border(header_format_, LXW_BORDER_MEDIUM);
  format_set_align(header_format_, LXW_ALIGN_CENTER);
  format_set_align(header_format_, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(header_format_);
  column_format_ = workbook_add_format(workbook_);
  format_set_align(column_format_, LXW_ALIGN_CENTER);
  format_set_align(column_format_, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(column_format_);
  return true;
}

lxw_worksheet* ProtocolWorkbook::AddSheet(std::string_view day_title, int part) {
  if (!workbook_) return nullptr;
  std::string name = SheetNameOf(day_title, part);
  lxw_worksheet* sheet = nullptr;
  if (workbook_validate_sheet_name(workbook_, name.c_str()) == LXW_NO_ERROR) {
    sheet = workbook_add_worksheet(workbook_, name.c_str());
  }
  if (!sheet) {
    // A name that two days share after the forbidden characters were replaced: the format's own name.
    sheet = workbook_add_worksheet(workbook_, nullptr);
    name.clear();
  }
  if (!sheet) return nullptr;
  sheets_.push_back(sheet);
  sheet_names_.push_back(name);
  WriteHeader(sheet);
  return sheet;
}

void ProtocolWorkbook::WriteHeader(lxw_worksheet* sheet) {
  const auto count = static_cast<lxw_col_t>(header_.size());
  // The whole header row is formatted, and every column is 20 wide.
  worksheet_set_row(sheet, 0, LXW_DEF_ROW_HEIGHT, header_format_);
  worksheet_set_column(sheet, 0, count - 1, kColumnWidth, column_format_);
  if (count < LXW_COL_MAX) worksheet_set_column(sheet, count, LXW_COL_MAX - 1, kColumnWidth, nullptr);
  for (lxw_col_t col = 0; col < count; ++col) {
    worksheet_write_string(sheet, 0, col, header_[col].c_str(), header_format_);
  }
  worksheet_set_zoom(sheet, kZoom);
}

bool ProtocolWorkbook::ExportDays(const std::string& base_folder, std::span<const std::string> day_files,
                                  std::span<const model::Parameter* const> columns, ExportFeedback& feedback) {
  if (!workbook_) return false;
  header_ = SplitHeaderText(WorkbookHeaderText(columns));
  if (header_.size() > LXW_COL_MAX) header_.resize(LXW_COL_MAX);
  std::vector<ExportColumn> export_columns = ExportColumnsOf(columns);
  if (export_columns.size() + 1 > header_.size()) export_columns.resize(header_.size() - 1);
  const std::size_t count = day_files.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (feedback.Cancelled()) {
      Discard();
      return false;
    }
    feedback.DayProgress(static_cast<int>((i + 1) * 100 / count));
    ExportDay day(base_folder, day_files[i]);
    if (!day.IsOpen()) continue;
    DayWriter writer(*this, day.title(), export_columns);
    ProtocolReader reader(day.file());
    ProtocolRecord record;
    while (reader.Next(record) == RecordParse::Ok) {
      if (feedback.Cancelled()) {
        Discard();
        return false;
      }
      feedback.FileProgress(PercentOf(reader.Position(), reader.Length()));
      writer.Take(record);
    }
    writer.Finish();
  }
  return true;
}

bool ProtocolWorkbook::Finish() {
  if (!workbook_) {
    if (error_.empty()) error_ = "the workbook was not started";
    return false;
  }
  if (sheets_.empty()) workbook_add_worksheet(workbook_, nullptr);
  else worksheet_activate(sheets_.front());
  ::unlink(part_path_.c_str());
  const lxw_error result = workbook_close(workbook_);
  workbook_ = nullptr;
  if (result != LXW_NO_ERROR) {
    error_ = lxw_strerror(result);
    ::unlink(part_path_.c_str());
    return false;
  }
  if (std::rename(part_path_.c_str(), path_.c_str()) != 0) {
    error_ = "the workbook cannot be put in place";
    ::unlink(part_path_.c_str());
    return false;
  }
  return true;
}

void ProtocolWorkbook::Discard() {
  if (!workbook_) return;
  // The library frees a workbook only by writing it; the file goes again at once.
  ::unlink(part_path_.c_str());
  workbook_close(workbook_);
  workbook_ = nullptr;
  ::unlink(part_path_.c_str());
  sheets_.clear();
  sheet_names_.clear();
}

}  // namespace measurement
