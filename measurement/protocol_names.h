#pragma once
// Names of the protocol's files: the day file of a date ("07-03-2008.log"), its month ("03-2008"),
// the month archive ("03-2008.var"), and the check of a day-file name that the user edits. A day-file
// name becomes both a file name in the protocol folder and a stream name inside the month archive,
// whose format allows at most 31 UTF-16 units, so a name is checked where it is made rather than
// shortened later into a collision.

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace measurement {

inline constexpr std::size_t kMaxStreamNameUnits = 31;

// "%d-%m-%Y" + ".log" of a local date.
std::string DayFileName(const std::tm& local_date);
// The day file of today's local date.
std::string TodayDayFileName();

// The name without its ".log" ending (compared without regard to case), else the whole name.
std::string DayTitle(std::string_view day_file_name);
// Everything behind the first hyphen of the title; the whole title when it has no hyphen.
std::string MonthPart(std::string_view day_file_name);
// The archive file name of the month a day file belongs to: MonthPart + ".var".
std::string ArchiveFileName(std::string_view day_file_name);

// Whether a directory entry is a day file: its name ends in ".log", without regard to case.
bool HasLogExtension(std::string_view name);
// The rule of the tree control's editor: a name that does not contain ".log" gets it appended.
std::string WithLogExtension(std::string_view edited_name);

// ASCII case folding is enough here: day names are digits, and the user's own names compare the way
// the file system does not (it is case-sensitive), so this only decides which loose file is today's.
bool SameDayFileName(std::string_view a, std::string_view b);

enum class NameProblem {
  None,
  Empty,
  NotUtf8,
  TooLong,        // more than 31 UTF-16 units: cannot be a stream name of the archive
  BadCharacter,   // a path separator, ':' , '!' or a control character
  DotName,        // "." or "..": not a file of its own
};

// Checks a day-file name (as it will be used, ".log" included) for use as a file and stream name.
NameProblem CheckDayFileName(std::string_view utf8_name);
// The tree control's check of an edited protocol-file name: ".log" appended by WithLogExtension, then
// CheckDayFileName; `name` receives the name as it will be used.
NameProblem CheckEditedProtocolFileName(std::string_view edited, std::string& name);
// A Russian sentence for the user, empty for NameProblem::None.
std::string NameProblemText(NameProblem problem);

// Number of UTF-16 units of a UTF-8 text; -1 when the text is not valid UTF-8.
long Utf16Units(std::string_view utf8);

}  // namespace measurement
