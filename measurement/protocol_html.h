#pragma once
// The HTML protocol of one day: one page per clock hour in the temporary folder, each a table with a
// row per point in time and a column per export column, and a line of links to every hour of the day.
// Pages are Windows-1251 text with CR LF line ends, for the browser.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/protocol_file.h"

namespace model {
class Parameter;
}  // namespace model

namespace measurement {

class ExportFeedback;

// The fragments of a page (UTF-8, "\n" line ends).
std::string HtmlPageHead();
std::string HtmlTableOpen();
std::string HtmlTableClose();
std::string HtmlPageTail();

enum class HtmlCellKind { Header, Data };
// A header or data cell; an empty colour gives no colour attribute, an empty text "&nbsp;". The text
// is written as it stands (callers escape what they take from outside).
std::string FormatHtmlCell(HtmlCellKind kind, int number, std::string_view text, std::string_view colour);
// A navigation entry: a link to `file_name`, or the page's own hour when `file_name` is empty.
std::string FormatHtmlLink(std::string_view hour, std::string_view file_name);

// "&", "<", ">" and '"' as entities, so that a description or value text cannot break the page.
std::string HtmlText(std::string_view text);

// The file name of page `page` of a day: "<title>.html" for page 0, "<title>(n).html" after it.
std::string HtmlPageFileName(std::string_view day_title, int page);

// Writes the pages of the day file (open for reading, positioned at its first record) into
// `temp_folder` (with a trailing '/'): page 0 is temp_folder + HtmlPageFileName(title, 0). Returns 0
// when every page is complete; 1 when a page could not be created or written or the day file could
// not be read (the user is told), or the export was cancelled (the page being written is left as it
// stands, no later page is made).
int ExportDayToHtml(const std::string& temp_folder, std::string_view day_title, ProtocolFile& day_file,
                    std::span<const model::Parameter* const> columns, bool filtered, ExportFeedback& feedback);

}  // namespace measurement
