#pragma once
// Clearing old months of the measurement protocol: every month archive ("MM-YYYY.var") of the
// protocol folder up to and including a chosen month is deleted.

#include <optional>
#include <string>
#include <string_view>

namespace measurement {

struct ArchiveMonth {
  int month = 0;
  int year = 0;
};

// The month of an archive from its title: the parts between hyphens, the first the month number,
// the second the year (later parts are not used). nullopt when the title does not start with two
// numbers.
std::optional<ArchiveMonth> ArchiveMonthOf(std::string_view archive_file_name);

// Whether the archive's month is not later than `last` in calendar order.
bool NotLaterThan(const ArchiveMonth& month, const ArchiveMonth& last);

// Deletes every ".var" file of the protocol folder of `base_folder` whose month is not later than
// `last`; returns how many were deleted (a file that cannot be deleted is not counted).
int ClearArchivesUpTo(const std::string& base_folder, const ArchiveMonth& last);

}  // namespace measurement
