/*
 * Deletes month archives judging by their file names alone. The deletion loop turns each name into
 * a month and year, compares that with the limit and unlinks the match. A name that yields no
 * month is skipped, so its file stays.
 */
#include "measurement/archive_cleanup.h"

#include <unistd.h>

#include "measurement/protocol_export.h"
#include "measurement/protocol_folders.h"
#include "platform/text.h"

namespace measurement {
namespace {

std::string_view TitleOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The number at the start of a part, as the C scanner reads it ("08" is eight).
std::optional<int> NumberOf(std::string_view part) {
  const auto value = platform::text::ScanDecimal(part);
  // The bounds are checked before the cast, so the narrowing to int cannot overflow.
  if (!value || *value < -1'000'000 || *value > 1'000'000) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

std::optional<ArchiveMonth> ArchiveMonthOf(std::string_view archive_file_name) {
  const std::string_view title = TitleOf(archive_file_name);
  const std::size_t hyphen = title.find('-');
  if (hyphen == std::string_view::npos) return std::nullopt;
  const std::string_view rest = title.substr(hyphen + 1);
  const auto month = NumberOf(title.substr(0, hyphen));
  // Without a second hyphen, find gives npos and substr takes the whole rest; "03-2021-2.var"
  // still yields month 3, year 2021.
  const auto year = NumberOf(rest.substr(0, rest.find('-')));
  if (!month || !year) return std::nullopt;
  return ArchiveMonth{*month, *year};
}

bool NotLaterThan(const ArchiveMonth& month, const ArchiveMonth& last) {
  // Months count only within the same year: 12/2020 is not later than 3/2021, though 12 > 3.
  return month.year < last.year || (month.year == last.year && month.month <= last.month);
}

int ClearArchivesUpTo(const std::string& base_folder, const ArchiveMonth& last) {
  const std::string protocol = ProtocolFolder(base_folder);
  int count = 0;
  for (const std::string& name : FolderFilesEndingWith(protocol, ".var")) {
    const auto month = ArchiveMonthOf(name);
    if (!month || !NotLaterThan(*month, last)) continue;
    // The name is appended directly, so the folder path must end with a slash.
    if (::unlink((protocol + name).c_str()) == 0) ++count;
  }
  return count;
}

}  // namespace measurement
