#pragma once
// The measurement protocol of one or more days as a spreadsheet workbook (.xlsx, written with
// libxlsxwriter into the temporary folder): one worksheet per day named by the day's title, a further
// one named "<title>(1)" when a day has more rows than a worksheet holds, a formatted header row
// "Время" plus one column per export column, then one row per point in time.
//
// Cells are typed as a spreadsheet would type what was entered: the time of a row is a time of day
// shown "hh:mm:ss", a value text that is a plain decimal number is a number shown with the decimals
// the text has, everything else (failures, names, "r.Cn" and "rtC", whose apostrophe marks them as
// text) is text.
//
// The workbook is written to "<name>.part" and renamed into place when it is complete, so a cancelled
// or failed export leaves no half-written workbook behind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct lxw_workbook lxw_workbook;
typedef struct lxw_worksheet lxw_worksheet;
typedef struct lxw_format lxw_format;

namespace model {
class Parameter;
}  // namespace model

namespace measurement {

class ExportFeedback;
struct ExportColumn;
struct ProtocolRecord;

// Rows of a worksheet of the format; data rows run from 2 to the limit - 1 (1-based).
inline constexpr std::uint32_t kSheetRowLimit = 1'048'576;
// Characters a worksheet name may have.
inline constexpr std::size_t kSheetNameLimit = 31;

// Number formats go up to this many decimals; a text with more stays text.
inline constexpr int kMaxNumberDecimals = 17;

// The header row: "Время" and each column's description, one cell per column whatever the
// descriptions hold.
std::vector<std::string> WorkbookHeader(std::span<const model::Parameter* const> columns);

struct WorkbookNumber {
  double value = 0;
  int decimals = 0;
};
// A value text as a number: blanks in front (the width of the value conversion), an optional minus,
// digits without a leading zero, and optionally a point and digits; nothing else is a number.
std::optional<WorkbookNumber> NumberOfText(std::string_view text);

struct WorkbookCell {
  bool is_number = false;
  WorkbookNumber number;
  std::string text;  // a text cell's text, the marking apostrophe left out
};
// The cell a record gives in a column.
WorkbookCell WorkbookCellOf(const ProtocolRecord& record, const ExportColumn& column);
// A worksheet name from a day title and the number of the day's worksheet (0: the title, n: the
// title and "(n)"): characters the format forbids become "_", and the name is cut to 31 characters
// keeping the "(n)".
std::string SheetNameOf(std::string_view day_title, int part);

class ProtocolWorkbook {
public:
  // The workbook `folder` + `file_name`; `row_limit` is the worksheet's row count (smaller in tests).
  ProtocolWorkbook(std::string folder, std::string file_name, std::uint32_t row_limit = kSheetRowLimit);
  // An unfinished workbook is discarded.
  ~ProtocolWorkbook();
  ProtocolWorkbook(const ProtocolWorkbook&) = delete;
  ProtocolWorkbook& operator=(const ProtocolWorkbook&) = delete;

  // Creates the workbook; false when it cannot be made.
  bool Start();
  // Fills a worksheet (or more) for each day that opens, in order; a day that does not open is
  // skipped (unread_days() names those that are there). False when cancelled: the workbook is then
  // discarded.
  bool ExportDays(const std::string& base_folder, std::span<const std::string> day_files,
                  std::span<const model::Parameter* const> columns, ExportFeedback& feedback);
  // Writes the file and activates the first worksheet (a workbook without any day gets one empty
  // worksheet: callers check used_sheets() first). False with error() when it could not be written.
  // Writing a long period takes a while: with `feedback`, a cancel that came meanwhile drops the
  // written file before it replaces anything (false, cancelled()).
  bool Finish(ExportFeedback* feedback = nullptr);
  // Drops the workbook without leaving a file.
  void Discard();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  bool cancelled() const { return cancelled_; }
  int used_sheets() const { return static_cast<int>(sheets_.size()); }
  // Why the days that did not open did not: kFileOpenErrorText when one of them is there but could
  // not be read, else kFileNotFoundText.
  const std::string& day_error() const { return day_error_; }
  // The days that are there (a loose file, a stream of the month archive, or a month archive that
  // cannot be opened) but could not be read, in order.
  const std::vector<std::string>& unread_days() const { return unread_days_; }
  // What went wrong with the days that opened but could not be read to their end (their worksheets
  // hold the records read before), one text each.
  const std::vector<std::string>& read_failures() const { return read_failures_; }

private:
  class DayWriter;

  lxw_worksheet* AddSheet(std::string_view day_title, int part);
  void WriteHeader(lxw_worksheet* sheet);
  lxw_format* NewColumnFormat();
  lxw_format* NumberFormat(int decimals);

  std::string folder_;
  std::string path_;
  std::string part_path_;
  std::uint32_t row_limit_;
  lxw_workbook* workbook_ = nullptr;
  lxw_format* header_format_ = nullptr;
  lxw_format* column_format_ = nullptr;
  lxw_format* time_format_ = nullptr;
  std::vector<lxw_format*> number_formats_;  // by decimals, made when first needed
  std::vector<lxw_worksheet*> sheets_;
  std::vector<std::string> sheet_names_;
  std::vector<std::string> header_;
  std::string error_;
  bool cancelled_ = false;
  std::string day_error_;
  std::vector<std::string> unread_days_;
  std::vector<std::string> read_failures_;
};

}  // namespace measurement
