#include "measurement/protocol_html.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "measurement/protocol_export.h"
#include "measurement/protocol_export_texts.h"
#include "measurement/protocol_html_pages.h"
#include "measurement/protocol_html_render.h"
#include "measurement/protocol_record.h"
#include "model/parameter_info.h"
#include "platform/bridge.h"
#include "platform/error_text.h"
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

// The guess that a browser holds the page, and the system's own reason, which may tell otherwise (a
// full disk, a file where the folder should be).
std::string PageOpenProblem(int err) {
  std::string text(tx::kPageOpenFailedText);
  if (err != 0) text += "\n" + platform::SystemErrorText(err);
  return text;
}

// A page's file name as a relative address: a day file may be called anything the folder takes, and a
// browser reads "#" as the start of a fragment, "?" as that of a query and "%" as an escape. Other
// bytes stay as they are; the browser encodes them itself.
std::string AddressOf(std::string_view file_name) {
  std::string out;
  for (char c : file_name) {
    if (c == '%' || c == '#' || c == '?') {
      out += Format("%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

// The line of links to every hour of the day, on page `current`.
std::string NavigationLine(std::string_view title, const std::vector<std::int64_t>& page_times, std::size_t current) {
  std::string line(tx::kHtmlHoursStart);
  for (std::size_t k = 0; k < page_times.size(); ++k) {
    const std::string hour = FormatRecordHour(page_times[k]);
    line += FormatHtmlLink(hour, k == current ? std::string() : HtmlText(AddressOf(HtmlPageFileName(title, static_cast<int>(k)))));
  }
  line += tx::kHtmlHoursEnd;
  return line;
}

// The end of every page: the navigation line, which names every hour, and the page end. Only now are
// all hours of the day known.
bool EndPages(const std::function<std::string(std::size_t)>& page_path, std::string_view title,
              const html::DayPagesResult& pages) {
  for (std::size_t k = 0; k < pages.page_count; ++k) {
    html::PageFile page(page_path(k), html::PageFile::Mode::Append);
    if (!page.IsOpen()) {
      ShowPageProblem(PageOpenProblem(page.error_number()));
      return false;
    }
    page.Write(NavigationLine(title, pages.page_times, k) + HtmlPageTail());
    if (!page.Close()) {
      ShowPageProblem(Format(tx::kPageWriteFailedFormat, page.path().c_str(), page.error().c_str()));
      return false;
    }
  }
  return true;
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

std::string HtmlText(std::string_view text) {
  // Page texts stand in element content and in attributes in double quotes: an apostrophe is safe
  // there and stays one (the counter's bits are shown between two).
  return model::HtmlEscape(text, model::Apostrophe::kKept);
}

std::string HtmlPageFileName(std::string_view day_title, int page) {
  std::string name(day_title);
  if (page > 0) name += Format("(%d)", page);
  return name + ".html";
}

int ExportDayToHtml(const std::string& temp_folder, std::string_view day_title, ProtocolFile& day_file,
                    std::span<const model::Parameter* const> columns, bool filtered, ExportFeedback& feedback) {
  using Outcome = html::DayPagesResult::Outcome;
  const std::vector<ExportColumn> export_columns = ExportColumnsOf(columns);
  const html::PageLayout layout(export_columns, filtered);
  const std::function<std::string(std::size_t)> page_path = [&](std::size_t k) {
    return temp_folder + HtmlPageFileName(day_title, static_cast<int>(k));
  };
  const off_t start = day_file.IsOpen() ? ::lseek(day_file.fd(), 0, SEEK_CUR) : -1;
  if (start < 0) {
    ShowPageProblem(Format(tx::kDayReadFailedFormat, day_file.name().c_str(), platform::SystemErrorText(EBADF).c_str()));
    return 1;
  }
  const html::DayPagesResult pages = html::WriteDayPages(day_file.fd(), start, layout, page_path, feedback);
  switch (pages.outcome) {
    case Outcome::Complete:
      return EndPages(page_path, day_title, pages) ? 0 : 1;
    case Outcome::Cancelled:
      return 1;
    case Outcome::OpenFailed:
      ShowPageProblem(PageOpenProblem(pages.error));
      return 1;
    case Outcome::WriteFailed:
      ShowPageProblem(Format(tx::kPageWriteFailedFormat, pages.failed_path.c_str(), platform::SystemErrorText(pages.error).c_str()));
      return 1;
    case Outcome::ReadFailed:
      ShowPageProblem(Format(tx::kDayReadFailedFormat, day_file.name().c_str(), platform::SystemErrorText(pages.error).c_str()));
      return 1;
  }
  return 1;
}

}  // namespace measurement
