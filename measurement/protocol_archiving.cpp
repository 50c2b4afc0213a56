#include "measurement/protocol_archiving.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_names.h"

namespace measurement {
namespace {

// The loose day files of the folder, sorted by name so that the archive's streams come in date order
// within a month.
std::vector<std::string> LooseDayFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!HasLogExtension(name)) continue;
    struct stat st{};
    if (::stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A new archive is written as "<month>.var.XXXXXX" and renamed into place; a crash in between leaves
// such a file, as large as the month. One that nobody holds locked is such a leftover.
bool IsArchiveTemporary(const std::string& name) {
  const auto pos = name.rfind(".var.");
  return pos != std::string::npos && pos > 0 && name.size() == pos + 5 + 6;
}

void RemoveLeftoverTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsArchiveTemporary(name)) continue;
    const std::string path = folder + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

void ArchiveMonth(const std::string& archive_path, const std::vector<ProtocolArchive::Source>& days,
                  ArchivingReport& report) {
  ProtocolArchive archive(archive_path, true);
  if (archive.AddFiles(days, true)) {
    for (const auto& d : days) report.archived.push_back(d.stream_name);
  } else {
    for (const auto& d : days) report.kept.push_back({d.stream_name, archive.error()});
  }
}

}  // namespace

ArchivingReport ArchiveOlderDayFiles(const std::string& base_folder, std::string_view current_day_file,
                                     const std::function<void()>& before_first) {
  ArchivingReport report;
  const std::string folder = ProtocolFolder(base_folder);
  RemoveLeftoverTemporaries(folder);
  std::map<std::string, std::vector<ProtocolArchive::Source>> months;
  for (const auto& name : LooseDayFiles(folder)) {
    if (SameDayFileName(name, current_day_file)) continue;
    if (const auto problem = CheckDayFileName(name); problem != NameProblem::None) {
      report.kept.push_back({name, "the name cannot be a stream of the archive: " + NameProblemText(problem)});
      continue;
    }
    auto& days = months[folder + ArchiveFileName(name)];
    // Two loose files whose names differ only in case would be one stream of the archive.
    const bool twin = std::any_of(days.begin(), days.end(), [&](const auto& d) {
      return SameDayFileName(d.stream_name, name);
    });
    if (twin) {
      report.kept.push_back({name, "another day file of the same name in other letter case is archived first"});
      continue;
    }
    days.push_back({name, folder + name});
  }
  if (!months.empty() && before_first) before_first();
  for (const auto& [archive_path, days] : months) ArchiveMonth(archive_path, days, report);
  return report;
}

}  // namespace measurement
