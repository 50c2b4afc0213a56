#include "measurement/protocol_html.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

// The disk form of page text: Windows-1251, every line feed preceded by a carriage return. Plain
// ASCII without line feeds, the bulk of a page (tags, times, numbers), goes as it is.
void AppendDiskForm(std::string& out, std::string_view utf8) {
  const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || c == '\n';
  });
  if (plain) {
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

// A cell's text as the page shows it: escaped, in its disk form.
void AppendCellText(std::string& out, std::string_view utf8) {
  const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || c == '\n' || c == '&' || c == '<' || c == '>' || c == '"' ||
           c == '\'';
  });
  if (plain) {
    out += utf8;
  } else {
    AppendDiskForm(out, HtmlText(utf8));
  }
}

// One page file, written in blocks of its disk form. The page is created afresh and never written
// through a link that someone put into the temporary folder.
class PageFile {
public:
  enum class Mode { Create, Append };
  PageFile(const std::string& path, Mode mode) : path_(path) {
    const int flags = mode == Mode::Create ? O_CREAT | O_TRUNC : O_APPEND;
    fd_ = ::open(path.c_str(), O_WRONLY | flags | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ >= 0) block_.reserve(kBlockSize + kBlockSize / 8);
  }
  ~PageFile() { Close(); }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // UTF-8 text with "\n" line ends.
  void Write(std::string_view utf8) {
    AppendDiskForm(block_, utf8);
    Written();
  }
  // Bytes already in their disk form; `block()` is filled directly the same way.
  void WriteDisk(std::string_view bytes) {
    block_ += bytes;
    Written();
  }
  std::string& block() { return block_; }
  void Written() {
    if (block_.size() >= kBlockSize) Flush();
  }

  // Closes the page; false (with the reason in error()) when any byte did not reach the file.
  bool Close() {
    if (fd_ < 0) return error_ == 0;
    Flush();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_ == 0;
  }
  std::string error() const { return error_ == 0 ? std::string() : std::strerror(error_); }
  const std::string& path() const { return path_; }

private:
  static constexpr std::size_t kBlockSize = 1 << 20;

  void Flush() {
    std::size_t done = 0;
    while (fd_ >= 0 && error_ == 0 && done < block_.size()) {
      const ssize_t n = ::write(fd_, block_.data() + done, block_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    block_.clear();
  }

  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  std::string block_;
};

// The fixed parts of the data rows in their disk form, made once per export.
struct RowFragments {
  enum Colour { kOdd, kEven, kFailed };
  std::string row_start;
  std::string cell_open[3];
  std::string cell_close;
  std::string empty_text;

  RowFragments() {
    row_start = DiskForm(tx::kHtmlRowStart);
    const std::string_view colours[] = {tx::kHtmlOddRowColour, tx::kHtmlEvenRowColour, tx::kHtmlFailedColour};
    // The cell's layout comes from the one cell format: split around a marker text.
    for (int c = 0; c < 3; ++c) {
      const std::string cell = DiskForm(FormatHtmlCell(HtmlCellKind::Data, 1, kMarker, colours[c]));
      const std::size_t marker = cell.find(kMarker);
      cell_open[c] = cell.substr(0, marker);
      cell_close = cell.substr(marker + kMarker.size());
    }
    empty_text = DiskForm(tx::kHtmlEmptyCell);
  }

private:
  static constexpr std::string_view kMarker = "\x01";
};

struct Cell {
  bool set = false;
  bool failed = false;
  std::string text;  // escaped, in its disk form
};

// The rows of one page's table. A row is written when the next one starts (or the page ends): its
// cells are only known then.
class PageTable {
public:
  PageTable(PageFile& page, std::span<const ExportColumn> columns, const ExportColumnMap& map,
            const RowFragments& fragments, RecordClock& clock, bool filtered)
      : page_(page), columns_(columns), map_(map), fragments_(fragments), clock_(clock), filtered_(filtered),
        cells_(columns.size()) {}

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

  // A record whose name some column has starts a row (when its second is new); without a filter
  // every record does, as long as there is a column at all.
  void Take(const ProtocolRecord& record) {
    const ExportColumnMap::Match match = map_.Find(record);
    if (!match.named && (filtered_ || columns_.empty())) return;
    StartRowFor(record);
    for (const std::uint32_t i : match.columns) {
      Cell& cell = cells_[i];
      if (cell.set) continue;  // a cell keeps the first record that fills it
      const ExportCell text = ExportCellText(record, columns_[i], CellForm::Html);
      cell.set = true;
      cell.failed = text.failed;
      cell.text.clear();
      AppendCellText(cell.text, text.text);
    }
  }

  void Finish() {
    WriteCells();
    page_.Write(std::string(tx::kHtmlRowEnd) + std::string(tx::kHtmlTableClose));
  }

private:
  RowFragments::Colour RowColour() const { return row_counter_ % 2 == 1 ? RowFragments::kOdd : RowFragments::kEven; }

  void StartRowFor(const ProtocolRecord& record) {
    if (has_row_ && record.time == row_time_) return;
    WriteCells();
    ++row_counter_;
    has_row_ = true;
    row_time_ = record.time;
    std::string& out = page_.block();
    out += fragments_.row_start;
    AppendCell(out, RowColour(), clock_.At(record.time).text);
    page_.Written();
  }

  void AppendCell(std::string& out, RowFragments::Colour colour, std::string_view disk_text) const {
    out += fragments_.cell_open[colour];
    out += disk_text.empty() ? std::string_view(fragments_.empty_text) : disk_text;
    out += fragments_.cell_close;
  }

  void WriteCells() {
    if (!has_row_) return;
    std::string& out = page_.block();
    for (Cell& cell : cells_) {
      AppendCell(out, cell.set && cell.failed ? RowFragments::kFailed : RowColour(), cell.set ? cell.text : "");
      cell.set = false;
    }
    page_.Written();
  }

  PageFile& page_;
  std::span<const ExportColumn> columns_;
  const ExportColumnMap& map_;
  const RowFragments& fragments_;
  RecordClock& clock_;
  bool filtered_;
  std::vector<Cell> cells_;
  bool has_row_ = false;
  int row_counter_ = 0;
  std::int64_t row_time_ = 0;
};

// The line of links to every hour of the day, on page `current`.
std::string NavigationLine(std::string_view title, const std::vector<std::int64_t>& page_times, std::size_t current) {
  std::string line(tx::kHtmlHoursStart);
  for (std::size_t k = 0; k < page_times.size(); ++k) {
    const std::string hour = FormatRecordHour(page_times[k]);
    line += FormatHtmlLink(hour, k == current ? std::string() : HtmlText(HtmlPageFileName(title, static_cast<int>(k))));
  }
  line += tx::kHtmlHoursEnd;
  return line;
}

bool ClosePage(PageFile& page) {
  if (page.Close()) return true;
  ShowPageProblem(Format(tx::kPageWriteFailedFormat, page.path().c_str(), page.error().c_str()));
  return false;
}

// The pages of one day in one pass over its records: a page holds one clock hour and is closed when
// the next hour begins; the navigation line, which names every hour, and the end of each page follow
// once the day has been read. Until then (and after a cancel) the pages stand without their ends.
class DayPages {
public:
  DayPages(const std::string& temp_folder, std::string_view title, std::span<const ExportColumn> columns,
           bool filtered)
      : temp_folder_(temp_folder), title_(title), columns_(columns), map_(columns), filtered_(filtered) {}

  // 0 when every page is complete, 1 after a failure (told to the user) or a cancel.
  int Export(ProtocolReader& reader, ExportFeedback& feedback) {
    ProtocolRecord record;
    int hour = -1;
    while (reader.Next(record) == RecordParse::Ok) {
      if (feedback.Cancelled()) return 1;
      const int percent = PercentOf(reader.Position(), reader.Length());
      feedback.FileProgress(percent);
      feedback.DayProgress(percent);
      const int record_hour = clock_.At(record.time).hour;
      if (!page_ || record_hour != hour) {
        if (!EndPage() || !StartPage(record.time)) return 1;
        hour = record_hour;
      }
      table_->Take(record);
    }
    // A day without records still gets its page, with the header row only.
    if (!page_ && !StartPage(std::nullopt)) return 1;
    if (!EndPage()) return 1;
    for (std::size_t k = 0; k < page_count_; ++k) {
      PageFile page(PagePath(k), PageFile::Mode::Append);
      if (!page.IsOpen()) {
        ShowPageProblem(std::string(tx::kPageOpenFailedText));
        return 1;
      }
      page.Write(NavigationLine(title_, page_times_, k) + HtmlPageTail());
      if (!ClosePage(page)) return 1;
    }
    return 0;
  }

private:
  std::string PagePath(std::size_t k) const { return temp_folder_ + HtmlPageFileName(title_, static_cast<int>(k)); }

  bool StartPage(std::optional<std::int64_t> first_time) {
    page_ = std::make_unique<PageFile>(PagePath(page_count_), PageFile::Mode::Create);
    if (!page_->IsOpen()) {
      page_.reset();
      ShowPageProblem(std::string(tx::kPageOpenFailedText));
      return false;
    }
    ++page_count_;
    if (first_time) page_times_.push_back(*first_time);
    page_->Write(HtmlPageHead() + HtmlTableOpen());
    table_ = std::make_unique<PageTable>(*page_, columns_, map_, fragments_, clock_, filtered_);
    table_->WriteHeader();
    return true;
  }

  // Ends the table of the page being written and closes it; true when there is none.
  bool EndPage() {
    if (!page_) return true;
    table_->Finish();
    table_.reset();
    const bool closed = ClosePage(*page_);
    page_.reset();
    return closed;
  }

  const std::string& temp_folder_;
  std::string_view title_;
  std::span<const ExportColumn> columns_;
  const ExportColumnMap map_;
  const RowFragments fragments_;
  RecordClock clock_;
  bool filtered_;
  std::unique_ptr<PageFile> page_;
  std::unique_ptr<PageTable> table_;
  std::size_t page_count_ = 0;
  std::vector<std::int64_t> page_times_;  // the time of each page's first record
};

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
  DayPages pages(temp_folder, day_title, export_columns, filtered);
  return pages.Export(reader, feedback);
}

}  // namespace measurement
