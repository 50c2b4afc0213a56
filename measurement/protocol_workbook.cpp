/*
 * Builds an .xlsx workbook from day files of poll records, folding consecutive records of the same
 * second into one row. Start opens the ".part" file and makes the shared formats, ExportDays
 * streams each day through a DayWriter, and Finish closes the workbook and renames the file into
 * place; the calls have to come in that order. They share workbook_, which is non-null only
 * between a successful Start and the Finish or Discard that ends it. Rows are filled in
 * constant-memory mode, so each worksheet is written from top to bottom.
 */
#include "measurement/protocol_workbook.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <optional>

#include "measurement/protocol_export.h"
#include "measurement/protocol_export_texts.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_names.h"
#include "measurement/protocol_record.h"
#include "measurement/protocol_texts.h"
#include "model/parameter.h"
#include "platform/error_text.h"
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

// The name is appended to the folder as it stands: a slash or a dot name would lead to another
// place, and a zero byte would cut the path short in the C calls.
bool UsableFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A text that starts with an apostrophe is marked as text; the apostrophe itself is not shown.
bool MarkedAsText(std::string_view text) { return !text.empty() && text.front() == '\''; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "0", "0.0", "0.00", ...
std::string NumberFormatText(int decimals) {
  std::string format = "0";
  if (decimals > 0) format += "." + std::string(static_cast<std::size_t>(decimals), '0');
  return format;
}

// A spreadsheet keeps a time of day as a fraction of a day: 06:00:00 is 21600 / 86400 = 0.25.
constexpr double kSecondsPerDay = 24 * 3600;

}  // namespace

std::vector<std::string> WorkbookHeader(std::span<const model::Parameter* const> columns) {
  std::vector<std::string> header;
  header.reserve(columns.size() + 1);
  header.emplace_back(tx::kTimeColumnText);
  for (const model::Parameter* column : columns) header.push_back(column->GetDescription());
  return header;
}

// Scans by hand to be stricter than a number parser: "  12.50" gives 12.5 with two decimals, while
// "+5", ".5", "1." and "1e3" give nullopt and stay text.
std::optional<WorkbookNumber> NumberOfText(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view number = text.substr(at);
  at = number.front() == '-' ? 1 : 0;
  const std::size_t integer = at;
  while (at < number.size() && IsDigit(number[at])) ++at;
  const std::size_t integer_digits = at - integer;
  // A lone zero passes, so "0.5" is a number; "05" is not, since a number cell would lose its
  // leading zero.
  if (integer_digits == 0 || (integer_digits > 1 && number[integer] == '0')) return std::nullopt;
  int decimals = 0;
  if (at < number.size() && number[at] == '.') {
    ++at;
    while (at < number.size() && IsDigit(number[at])) ++at, ++decimals;
    if (decimals == 0) return std::nullopt;
  }
  // Anything left over, such as a unit or a trailing blank, rejects the whole text. The limit on
  // decimals also keeps the index into kPowers in range.
  if (at != number.size() || decimals > kMaxNumberDecimals) return std::nullopt;
  WorkbookNumber result{0, decimals};
  // Digits that an exact double holds, divided by an exact power of ten, give the correctly rounded
  // value in one division; longer texts go through the full conversion.
  static constexpr double kPowers[kMaxNumberDecimals + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  const std::size_t digits = integer_digits + static_cast<std::size_t>(decimals);
  // Fifteen digits stay below 2^53, so the cast to double is exact. "-12.50" has four digits:
  // units becomes 1250, divided by 100 gives 12.5, and the sign is applied last.
  if (digits <= 15) {
    std::uint64_t units = 0;
    for (char c : number) {
      if (IsDigit(c)) units = units * 10 + static_cast<std::uint64_t>(c - '0');
    }
    result.value = static_cast<double>(units) / kPowers[decimals];
    if (number.front() == '-') result.value = -result.value;
    return result;
  }
  // from_chars ignores the process locale, so the point stays the decimal separator; the check of
  // ptr demands that the whole text was used.
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), result.value);
  if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) return std::nullopt;
  return result;
}

WorkbookCell WorkbookCellOf(const ProtocolRecord& record, const ExportColumn& column) {
  ExportCell cell = ExportCellText(record, column, CellForm::Workbook);
  WorkbookCell out;
  // The mark is tested before the number: "'12" becomes the text cell "12" and not the number 12.
  // A failure's text stays text even if it reads as a number.
  if (!cell.failed && !MarkedAsText(cell.text)) {
    if (const auto number = NumberOfText(cell.text)) {
      out.is_number = true;
      out.number = *number;
      return out;
    }
  }
  if (MarkedAsText(cell.text)) cell.text.erase(0, 1);
  out.text = std::move(cell.text);
  return out;
}

std::string SheetNameOf(std::string_view day_title, int part) {
  const std::string suffix = part > 0 ? platform::text::Format("(%d)", part) : std::string();
  std::string title;
  for (char c : day_title) title += ForbiddenInSheetName(c) ? '_' : c;
  if (title.empty()) title = "_";
  if (title.front() == '\'') title.front() = '_';
  // For part 12 the suffix "(12)" takes four of the 31 characters and leaves 27 for the title.
  const std::size_t room = kSheetNameLimit - suffix.size();
  if (platform::text::Utf8Length(title) > room) title = platform::text::Utf8Prefix(title, room);
  // Tested after the cut, which can leave an apostrophe at the end, where the format forbids it;
  // with a suffix the name ends in ")" anyway.
  if (suffix.empty() && title.back() == '\'') title.back() = '_';
  return title + suffix;
}

// --- one day -----------------------------------------------------------------------------------------
// Rows are numbered as the worksheet shows them (from 1); row 1 is the header.
class ProtocolWorkbook::DayWriter {
public:
  // The first worksheet is made at once, so a day that opens but holds no records still gets one
  // with a header. The book, columns, map and clock are borrowed and must outlive the writer.
  DayWriter(ProtocolWorkbook& book, std::string title, std::span<const ExportColumn> columns,
            const ExportColumnMap& map, RecordClock& clock)
      : book_(book), title_(std::move(title)), columns_(columns), map_(map), clock_(clock), cells_(columns.size()) {
    sheet_ = book_.AddSheet(title_, part_);
  }

  // Gathers records in cells_ until the time changes. Only neighbouring records share a row: a
  // time that comes back after another one starts a row of its own.
  void Take(const ProtocolRecord& record) {
    const ExportColumnMap::Match match = map_.Find(record);
    // An unnamed match opens no row, whereas a named one does even if its column list is empty.
    if (!match.named) return;
    // has_row_ is needed beside the time because row_time_ begins at 0, which is a valid record
    // time too.
    if (!has_row_ || record.time != row_time_) StartRow(record.time);
    // A later record of the same column and second takes the cell, as a later assignment would;
    // only a failed poll is not covered by a value (a poll that failed after its retries is stamped
    // when it gives up, and the next poll follows in the same second).
    for (const std::uint32_t k : match.columns) {
      Slot& slot = cells_[k];
      // Within one second, a value followed by a failure shows the failure, a failure followed by
      // a value keeps the failure, and of two failures the later one shows.
      if (slot.set && slot.failed && !record.error) continue;
      slot.cell = WorkbookCellOf(record, columns_[k]);
      slot.set = true;
      slot.failed = record.error;
    }
  }

  // Must follow the last Take: a row is otherwise written only when the next one starts, so the
  // final row would be lost.
  void Finish() { WriteRow(); }

private:
  // The slots are reused from row to row without being emptied; cell and failed count only while
  // set is true.
  struct Slot {
    bool set = false;
    bool failed = false;  // the cell shows a failed poll
    WorkbookCell cell;
  };

  void StartRow(std::int64_t time) {
    // Has to come first, since the pending row belongs to the current worksheet and sheet_ may be
    // replaced below.
    WriteRow();
    std::uint32_t number = next_row_;
    // With a limit of 3, row 2 is the only data row and the next one goes to row 2 of a new
    // worksheet. The constructor raises smaller limits to 3, so there is room for at least that
    // row.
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
    // The library counts rows from 0, so row 2 of the worksheet is index 1.
    const lxw_row_t row = row_ - 1;
    const double time_of_day = clock_.At(row_time_).seconds_of_day / kSecondsPerDay;
    worksheet_write_number(sheet_, row, 0, time_of_day, book_.time_format_);
    for (std::size_t k = 0; k < cells_.size(); ++k) {
      Slot& slot = cells_[k];
      if (!slot.set) continue;
      slot.set = false;
      // Column 0 holds the time, which shifts each export column by one, as in WorkbookHeader.
      const auto col = static_cast<lxw_col_t>(k + 1);
      if (slot.cell.is_number) {
        worksheet_write_number(sheet_, row, col, slot.cell.number.value, book_.NumberFormat(slot.cell.number.decimals));
      } else {
        worksheet_write_string(sheet_, row, col, slot.cell.text.c_str(), book_.column_format_);
      }
    }
  }

  ProtocolWorkbook& book_;
  std::string title_;
  std::span<const ExportColumn> columns_;
  const ExportColumnMap& map_;
  RecordClock& clock_;
  std::vector<Slot> cells_;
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
  // An unusable name leaves path_ empty, which Start reports as an error.
  if (UsableFileName(file_name)) {
    path_ = folder_ + file_name;
    part_path_ = path_ + ".part";
  }
}

// Has no effect after Finish, which has already cleared workbook_, so a finished file stays in
// place.
ProtocolWorkbook::~ProtocolWorkbook() { Discard(); }

bool ProtocolWorkbook::Start() {
  if (workbook_) return true;
  if (path_.empty()) {
    error_ = tx::kWorkbookNoNameText;
    return false;
  }
  if (!MakeFolders(folder_, &error_)) return false;
  // Tested early so that a folder without write permission is reported with its reason before the
  // days are read, not when Finish writes the file.
  if (::access(folder_.c_str(), W_OK) != 0) {
    error_ = std::string(tx::kWorkbookFolderText) + " " + folder_ + ": " + platform::SystemErrorText(errno);
    return false;
  }
  ::unlink(part_path_.c_str());
  std::string tmpdir = folder_;
  lxw_workbook_options options{};
  // Rows go to temporary files in tmpdir instead of staying in memory. In exchange, a row can no
  // longer be written once a later one has begun, which the ascending row numbers of DayWriter
  // respect.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  // Cleared so that a code left by an earlier call is not named as the reason below.
  errno = 0;
  workbook_ = workbook_new_opt(part_path_.c_str(), &options);
  if (!workbook_) {
    const int err = errno;
    error_ = tx::kWorkbookNotCreatedText;
    if (err != 0) error_ += ": " + platform::SystemErrorText(err);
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
  column_format_ = NewColumnFormat();
  time_format_ = NewColumnFormat();
  format_set_num_format(time_format_, "hh:mm:ss");
  // One slot for each count of decimals from 0 to 17. Formats belong to their workbook, so a Start
  // after Discard must also drop the old pointers here.
  number_formats_.assign(kMaxNumberDecimals + 1, nullptr);
  return true;
}

lxw_format* ProtocolWorkbook::NewColumnFormat() {
  lxw_format* format = workbook_add_format(workbook_);
  format_set_align(format, LXW_ALIGN_CENTER);
  format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(format);
  return format;
}

// Makes one format per count of decimals and shares it among the cells; the reference into the
// vector stores a new one for the next call. The argument must lie in 0 to 17, as NumberOfText
// ensures.
lxw_format* ProtocolWorkbook::NumberFormat(int decimals) {
  lxw_format*& format = number_formats_[static_cast<std::size_t>(decimals)];
  if (!format) {
    format = NewColumnFormat();
    format_set_num_format(format, NumberFormatText(decimals).c_str());
  }
  return format;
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
  // An empty name stands for a worksheet named by the library and keeps this list in step with
  // sheets_.
  sheet_names_.push_back(name);
  // Relies on header_, which ExportDays fills before it makes a writer. In constant-memory mode
  // the header must also precede the data rows.
  WriteHeader(sheet);
  return sheet;
}

void ProtocolWorkbook::WriteHeader(lxw_worksheet* sheet) {
  const auto count = static_cast<lxw_col_t>(header_.size());
  // The whole header row is formatted, and every column is 20 wide.
  worksheet_set_row(sheet, 0, LXW_DEF_ROW_HEIGHT, header_format_);
  // The time column makes count at least 1, so count - 1 is a valid last column.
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
  // A worksheet has LXW_COL_MAX columns; the time takes the first.
  const auto shown = columns.first(std::min<std::size_t>(columns.size(), LXW_COL_MAX - 1));
  header_ = WorkbookHeader(shown);
  const std::vector<ExportColumn> export_columns = ExportColumnsOf(shown);
  const ExportColumnMap map(export_columns);
  RecordClock clock;
  const std::size_t count = day_files.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (feedback.Cancelled()) {
      Discard();
      return false;
    }
    // Counts the day as it begins: of four days the first reports 25 and the last 100.
    feedback.DayProgress(static_cast<int>((i + 1) * 100 / count));
    ExportDay day(base_folder, day_files[i]);
    if (!day.IsOpen()) {
      // A day without a file is a day without records; one that is there but cannot be read is not.
      if (day.error_text() == kFileNotFoundText) {
        // A missing file only fills an empty day_error_, while an unreadable one overwrites it, so
        // the graver reason survives whatever the order of the days.
        if (day_error_.empty()) day_error_ = day.error_text();
      } else {
        day_error_ = day.error_text();
        unread_days_.push_back(day_files[i]);
      }
      continue;
    }
    DayWriter writer(*this, day.title(), export_columns, map, clock);
    ProtocolReader reader(day.file());
    ProtocolRecord record;
    // End and Torn both stop the loop: the records before a torn one stay in the worksheet, and
    // only a nonzero reader.error() adds a failure text.
    while (reader.Next(record) == RecordParse::Ok) {
      if (feedback.Cancelled()) {
        // The writer is left without its Finish, because Discard frees the worksheet its pending
        // row would go to.
        Discard();
        return false;
      }
      feedback.FileProgress(PercentOf(reader.Position(), reader.Length()));
      writer.Take(record);
    }
    writer.Finish();
    if (reader.error() != 0) {
      read_failures_.push_back(platform::text::Format(tx::kDayReadFailedFormat, day.file().name().c_str(),
                                                      platform::SystemErrorText(reader.error()).c_str()));
    }
  }
  return true;
}

bool ProtocolWorkbook::Finish(ExportFeedback* feedback) {
  if (!workbook_) {
    if (error_.empty()) error_ = tx::kWorkbookNotStartedText;
    return false;
  }
  // A workbook needs at least one worksheet. This one is not added to sheets_, so used_sheets()
  // still tells that no day was written.
  if (sheets_.empty()) workbook_add_worksheet(workbook_, nullptr);
  else worksheet_activate(sheets_.front());
  ::unlink(part_path_.c_str());
  errno = 0;
  const lxw_error result = workbook_close(workbook_);
  // Saved at once, before a later call can change errno.
  const int closeErrno = errno;
  // workbook_close frees the workbook on failure too, so the pointer is cleared before the result
  // is looked at and Discard cannot free it again.
  workbook_ = nullptr;
  if (result != LXW_NO_ERROR) {
    error_ = platform::WorkbookErrorText(result, closeErrno);
    ::unlink(part_path_.c_str());
    return false;
  }
  if (feedback && feedback->Cancelled()) {
    cancelled_ = true;
    ::unlink(part_path_.c_str());
    return false;
  }
  // Both paths lie in the same folder, so the rename replaces an earlier workbook in one step;
  // until then that one stays untouched.
  if (std::rename(part_path_.c_str(), path_.c_str()) != 0) {
    error_ = std::string(tx::kWorkbookNotPlacedText) + ": " + platform::SystemErrorText(errno);
    ::unlink(part_path_.c_str());
    return false;
  }
  return true;
}

void ProtocolWorkbook::Discard() {
  if (!workbook_) return;
  // Closing would write out everything filled so far, which after a long period takes as long as
  // the export did, and a cancel would wait for it. The workbook is freed unwritten instead; the
  // library leaves the worksheets' row files of the constant-memory mode open then, so they are
  // closed here first (they are already unlinked).
  lxw_worksheet* sheet = nullptr;
  STAILQ_FOREACH(sheet, workbook_->worksheets, list_pointers) {
    if (sheet->optimize_tmpfile) std::fclose(sheet->optimize_tmpfile);
    sheet->optimize_tmpfile = nullptr;
    // In constant-memory mode this points to the stream just closed, so it is cleared as well
    // before the workbook is freed.
    sheet->file = nullptr;
  }
  lxw_workbook_free(workbook_);
  workbook_ = nullptr;
  ::unlink(part_path_.c_str());
  // The worksheets went with the workbook, so these pointers must not be kept; used_sheets() falls
  // back to 0.
  sheets_.clear();
  sheet_names_.clear();
}

}  // namespace measurement
