#include "measurement/protocol_html.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "measurement/protocol_export.h"
#include "measurement/protocol_export_texts.h"
#include "measurement/protocol_record.h"
#include "model/parameter.h"
#include "model/parameter_info.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace measurement {
namespace {

namespace tx = export_texts;
using platform::text::Format;

std::string ColourAttribute(std::string_view colour) {
  if (colour.empty()) return {};
  std::string out(tx::kHtmlColourAttribute);
  out += '"';
  out += colour;
  out += '"';
  return out;
}

void ShowPageProblem(const std::string& text) {
  platform::ShowPrompt({std::string(tx::kExportErrorCaption), text, platform::PromptIcon::Warning,
                        platform::PromptButtons::Ok});
}

// One page file: UTF-8 fragments in, Windows-1251 with CR LF out. The page is created afresh and never
// written through a link that someone put into the temporary folder.
class PageFile {
public:
  explicit PageFile(const std::string& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    file_ = ::fdopen(fd, "wb");
    if (!file_) ::close(fd);
  }
  ~PageFile() { Close(); }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  void Write(std::string_view utf8) {
    if (!file_) return;
    std::string bytes;
    bytes.reserve(utf8.size() + 16);
    for (char c : platform::text::Utf8ToCp1251(utf8)) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() && error_ == 0) error_ = errno;
  }

  // Closes the page; false (with the reason in error()) when any byte did not reach the file.
  bool Close() {
    if (!file_) return error_ == 0;
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno;
    file_ = nullptr;
    return error_ == 0;
  }
  std::string error() const { return error_ == 0 ? std::string() : std::strerror(error_); }
  const std::string& path() const { return path_; }

private:
  std::string path_;
  std::FILE* file_ = nullptr;
  int error_ = 0;
};

// Where a page of the day starts: the record that changed the hour, and its time.
struct PageStart {
  std::int64_t offset = 0;
  std::int64_t time = 0;
};

int LocalHourOf(std::int64_t time) { return LocalTimeOf(time).tm_hour; }

// The first pass: the pages of the day and the time of each one's first record. False when cancelled.
bool FindPages(ProtocolReader& reader, std::vector<PageStart>& pages, ExportFeedback& feedback) {
  ProtocolRecord record;
  int hour = -1;
  while (reader.Next(record) == RecordParse::Ok) {
    if (feedback.Cancelled()) return false;
    const int record_hour = LocalHourOf(record.time);
    if (pages.empty() || record_hour != hour) {
      pages.push_back({reader.RecordStart(), record.time});
      hour = record_hour;
    }
  }
  return true;
}

struct Cell {
  std::string text;    // as it goes into the page
  std::string colour;
};

// The rows of one page's table. A row is written when the next one starts (or the page ends): its
// cells are only known then.
class PageTable {
public:
  PageTable(PageFile& page, std::span<const ExportColumn> columns, bool filtered)
      : page_(page), columns_(columns), filtered_(filtered), cells_(columns.size()) {}

  void WriteHeader() {
    std::string row(tx::kHtmlRowStart);
    row += FormatHtmlCell(HtmlCellKind::Header, 1, tx::kTimeColumnText, tx::kHtmlHeaderColour);
    for (const ExportColumn& column : columns_) {
      row += FormatHtmlCell(HtmlCellKind::Header, 1, HtmlText(column.parameter->GetDescription()),
                            tx::kHtmlHeaderColour);
    }
    row += tx::kHtmlRowEnd;
    page_.Write(row);
  }

  void Take(const ProtocolRecord& record) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const ExportColumn& column = columns_[i];
      if (column.NameMatches(record)) {
        StartRowFor(record);
        if (column.IndexMatches(record) && !cells_[i]) cells_[i] = CellOf(record, *column.parameter);
      } else if (!filtered_) {
        StartRowFor(record);
      }
    }
  }

  void Finish() {
    WriteCells();
    page_.Write(std::string(tx::kHtmlRowEnd) + std::string(tx::kHtmlTableClose));
  }

private:
  std::string_view RowColour() const {
    return row_counter_ % 2 == 1 ? tx::kHtmlOddRowColour : tx::kHtmlEvenRowColour;
  }

  void StartRowFor(const ProtocolRecord& record) {
    if (has_row_ && record.time == row_time_) return;
    WriteCells();
    ++row_counter_;
    has_row_ = true;
    row_time_ = record.time;
    page_.Write(std::string(tx::kHtmlRowStart) +
                FormatHtmlCell(HtmlCellKind::Data, 1, FormatRecordClock(record.time), RowColour()));
  }

  Cell CellOf(const ProtocolRecord& record, const model::Parameter& parameter) const {
    const ExportCell cell = ExportCellText(record, parameter, CellForm::Html);
    return {HtmlText(cell.text), std::string(cell.failed ? tx::kHtmlFailedColour : RowColour())};
  }

  void WriteCells() {
    if (!has_row_) return;
    std::string out;
    for (auto& cell : cells_) {
      out += cell ? FormatHtmlCell(HtmlCellKind::Data, 1, cell->text, cell->colour)
                  : FormatHtmlCell(HtmlCellKind::Data, 1, {}, RowColour());
      cell.reset();
    }
    page_.Write(out);
  }

  PageFile& page_;
  std::span<const ExportColumn> columns_;
  bool filtered_;
  std::vector<std::optional<Cell>> cells_;
  bool has_row_ = false;
  int row_counter_ = 0;
  std::int64_t row_time_ = 0;
};

std::string NavigationLine(std::string_view title, const std::vector<PageStart>& pages, std::size_t current) {
  std::string line(tx::kHtmlHoursStart);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::string hour = FormatRecordHour(pages[k].time);
    line += FormatHtmlLink(hour, k == current ? std::string() : HtmlText(HtmlPageFileName(title, static_cast<int>(k))));
  }
  line += tx::kHtmlHoursEnd;
  return line;
}

enum class PageResult { Done, Cancelled, Failed };

// Writes page `k`, whose records run from pages[k].offset up to the next page's start.
PageResult WritePage(const std::string& temp_folder, std::string_view title, ProtocolReader& reader,
                     const std::vector<PageStart>& pages, std::size_t k, std::span<const ExportColumn> columns,
                     bool filtered, ExportFeedback& feedback) {
  PageFile page(temp_folder + HtmlPageFileName(title, static_cast<int>(k)));
  if (!page.IsOpen()) {
    ShowPageProblem(std::string(tx::kPageOpenFailedText));
    return PageResult::Failed;
  }
  page.Write(HtmlPageHead() + HtmlTableOpen());
  PageTable table(page, columns, filtered);
  table.WriteHeader();

  if (k < pages.size()) {
    const std::int64_t end =
        k + 1 < pages.size() ? pages[k + 1].offset : std::numeric_limits<std::int64_t>::max();
    if (!reader.Seek(pages[k].offset)) return PageResult::Failed;
    ProtocolRecord record;
    while (reader.Position() < end && reader.Next(record) == RecordParse::Ok) {
      if (feedback.Cancelled()) return PageResult::Cancelled;
      const int percent = PercentOf(reader.Position(), reader.Length());
      feedback.FileProgress(percent);
      feedback.DayProgress(percent);
      table.Take(record);
    }
  }
  table.Finish();
  page.Write(NavigationLine(title, pages, k) + HtmlPageTail());
  if (!page.Close()) {
    ShowPageProblem(Format(tx::kPageWriteFailedFormat, page.path().c_str(), page.error().c_str()));
    return PageResult::Failed;
  }
  return PageResult::Done;
}

}  // namespace

std::string HtmlPageHead() {
  return std::string(tx::kHtmlHeadStart) + std::string(tx::kHtmlTitle) + std::string(tx::kHtmlHeadEnd);
}
std::string HtmlTableOpen() { return std::string(tx::kHtmlTableOpen); }
std::string HtmlTableClose() { return std::string(tx::kHtmlTableClose); }
std::string HtmlPageTail() { return std::string(tx::kHtmlPageTail); }

std::string FormatHtmlCell(HtmlCellKind kind, int number, std::string_view text, std::string_view colour) {
  const std::string attribute = ColourAttribute(colour);
  const std::string body = text.empty() ? std::string(tx::kHtmlEmptyCell) : std::string(text);
  if (kind == HtmlCellKind::Header) return Format(tx::kHtmlHeaderCellFormat, attribute.c_str(), number, body.c_str());
  return Format(tx::kHtmlDataCellFormat, attribute.c_str(), body.c_str());
}

std::string FormatHtmlLink(std::string_view hour, std::string_view file_name) {
  const std::string h(hour);
  if (file_name.empty()) return Format(tx::kHtmlOwnHourFormat, h.c_str());
  const std::string f(file_name);
  return Format(tx::kHtmlLinkFormat, f.c_str(), h.c_str());
}

std::string HtmlText(std::string_view text) { return model::HtmlEscape(text); }

std::string HtmlPageFileName(std::string_view day_title, int page) {
  std::string name(day_title);
  if (page > 0) name += Format("(%d)", page);
  return name + ".html";
}

int ExportDayToHtml(const std::string& temp_folder, std::string_view day_title, ProtocolFile& day_file,
                    std::span<const model::Parameter* const> columns, bool filtered, ExportFeedback& feedback) {
  const std::vector<ExportColumn> export_columns = ExportColumnsOf(columns);
  ProtocolReader reader(day_file);
  std::vector<PageStart> pages;
  if (!FindPages(reader, pages, feedback)) return 1;
  // A day without records still gets its page, with the header row only.
  const std::size_t page_count = pages.empty() ? 1 : pages.size();
  for (std::size_t k = 0; k < page_count; ++k) {
    if (WritePage(temp_folder, day_title, reader, pages, k, export_columns, filtered, feedback) != PageResult::Done) {
      return 1;
    }
  }
  return 0;
}

}  // namespace measurement
