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

// `current_day_file` is the name of today's file (the value of the protocol-file parameter), compared
// without regard to case. Day files of one month are stored with one rewrite of its archive. New
// archives that a crash left half-written (and that no operation holds) are removed first.
// `before_first` runs once before the first archive is written, and not at all when there is nothing
// to archive, so a caller can put up its notice only for real work.
ArchivingReport ArchiveOlderDayFiles(const std::string& base_folder, std::string_view current_day_file,
                                     const std::function<void()>& before_first = {});

}  // namespace measurement
