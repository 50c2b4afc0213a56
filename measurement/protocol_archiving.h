#pragma once
// Moving older day files into their month archives: every day file of the protocol folder except the
// current one goes into "<month>.var" and is deleted once its archive is safely on the disk. The
// structure build runs it at start and the main frame when the date changes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace measurement {

struct ArchivingProblem {
  std::string file;    // the day file that stays loose
  std::string reason;  // why, for the log
};

struct ArchivingReport {
  std::vector<std::string> archived;  // day files now in an archive (and deleted)
  std::vector<ArchivingProblem> kept;  // day files left loose; a later run tries them again
};

// A day file written again after its day was archived (the clock was set back to that day) is
// joined to the day's stream, its records after the archived ones, instead of replacing it.
// `current_day_file` is the name of today's file (the value of the protocol-file parameter), compared
// without regard to case. Day files of one month are stored with one rewrite of its archive. New
// archives that a crash left half-written (and that no operation holds) are removed first, and a join
// that a crash stopped is settled: its day file put back, or removed when the archive took it.
// `before_first` runs once before the first archive is written, and not at all when there is nothing
// to archive, so a caller can put up its notice only for real work.
ArchivingReport ArchiveOlderDayFiles(const std::string& base_folder, std::string_view current_day_file,
                                     const std::function<void()>& before_first = {});

// The records of a day that lies both in its month's stream and in a loose day file, one after the
// other: `archived_copy` (a copy of the stream) is extended by the records of `loose`. A loose file
// that already begins with the archived records (it outlived its archiving: a crash before it was
// deleted) adds only what follows them, so that no record appears twice. A record cut short at the
// end of the archived part is left out, since the records behind it would not be read as written.
// False with `error` set when a file cannot be read or written; `archived_copy` is then unusable.
bool JoinDayParts(const std::string& archived_copy, const std::string& loose, std::string& error);

}  // namespace measurement
