#include "measurement/protocol_archiving.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "measurement/protocol_archive.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_names.h"
#include "measurement/protocol_record.h"
#include "platform/error_text.h"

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

constexpr std::size_t kCopyBlock = 1 << 20;

std::string Errno(const std::string& what) { return what + ": " + platform::SystemErrorText(errno); }

// Reads exactly `count` bytes at `offset`, fewer only at the end of the file.
bool ReadAt(int fd, std::uint8_t* buf, std::size_t count, off_t offset, std::size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, buf + got, count - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const std::uint8_t* buf, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, buf, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buf += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// The length of the whole records at the start of the file of `size` bytes.
bool WholeRecordsLength(int fd, off_t size, off_t& length) {
  std::vector<std::uint8_t> buf(kCopyBlock);
  length = 0;
  while (length < size) {
    std::size_t got = 0;
    if (!ReadAt(fd, buf.data(), buf.size(), length, got)) return false;
    std::size_t at = 0;
    while (const auto record = ProtocolRecordSize(std::span(buf.data() + at, got - at))) at += *record;
    if (at == 0) return true;  // a record cut short (none is longer than the block)
    length += static_cast<off_t>(at);
  }
  return true;
}

// Whether the first `count` bytes of both files are the same.
bool SamePrefix(int a, int b, off_t count, bool& same) {
  std::vector<std::uint8_t> x(kCopyBlock), y(kCopyBlock);
  for (off_t at = 0; at < count;) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(count - at, static_cast<off_t>(kCopyBlock)));
    std::size_t gx = 0, gy = 0;
    if (!ReadAt(a, x.data(), want, at, gx) || !ReadAt(b, y.data(), want, at, gy)) return false;
    if (gx != want || gy != want || std::memcmp(x.data(), y.data(), want) != 0) {
      same = false;
      return true;
    }
    at += static_cast<off_t>(want);
  }
  same = true;
  return true;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Day files joined to their archived part live in a folder of their own until the archive holds
// them, so that nothing else takes them for days. The folder is locked while it is in use: one that
// nobody holds was left by a program killed during a join.
constexpr std::string_view kJoinPrefix = "join-";
constexpr std::size_t kJoinNameSize = kJoinPrefix.size() + 6;  // mkdtemp's six characters

struct JoinFolder {
  std::string path;
  int lock = -1;
  ~JoinFolder() {
    if (!path.empty()) ::rmdir(path.c_str());
    if (lock >= 0) ::close(lock);
  }
  bool Make(const std::string& base_folder) {
    if (!path.empty()) return true;
    const std::string temp = TempFolder(base_folder);
    if (!MakeFolders(temp)) return false;
    std::string pattern = temp + std::string(kJoinPrefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    path = pattern + "/";
    lock = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) ::flock(lock, LOCK_EX | LOCK_NB);
    return true;
  }
};

// A loose day file taken into a join waits in the join folder as "<day>.loose"; the archived records
// joined with it are "<day>.joining" until the join is complete, "<day>" from then on, until the
// archive holds the join; only then are both removed, the loose file first. A folder that nobody
// holds was left by a program stopped during a join: when the archive's stream is the complete
// joined copy, the join went through and the loose file's records are in the archive; otherwise the
// loose file goes back to the protocol folder, to be joined anew.
constexpr std::string_view kLooseSuffix = ".loose";
constexpr std::string_view kJoiningSuffix = ".joining";

// A listing of the folder open as `fd` from its start (a duplicate shares the position of the last).
DIR* OpenListing(int fd) {
  const int own = ::dup(fd);
  if (own < 0) return nullptr;
  DIR* listing = ::fdopendir(own);
  if (!listing) {
    ::close(own);
    return nullptr;
  }
  ::rewinddir(listing);
  return listing;
}

bool SameFileBytes(const std::string& a, const std::string& b) {
  Fd x, y;
  x.fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  y.fd = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat sx{}, sy{};
  if (x.fd < 0 || y.fd < 0 || ::fstat(x.fd, &sx) != 0 || ::fstat(y.fd, &sy) != 0 || sx.st_size != sy.st_size) {
    return false;
  }
  bool same = false;
  return SamePrefix(x.fd, y.fd, sx.st_size, same) && same;
}

// Whether the stream of `day` in its month's archive is the file `copy`.
bool ArchiveHolds(const std::string& base_folder, const std::string& day, const std::string& copy) {
  JoinFolder scratch;
  if (!scratch.Make(base_folder)) return false;
  ProtocolArchive archive(ProtocolFolder(base_folder) + ArchiveFileName(day), false);
  if (!archive.ExtractFile(day, scratch.path)) return false;
  const bool holds = SameFileBytes(scratch.path + day, copy);
  ::unlink((scratch.path + day).c_str());
  return holds;
}

// Settles the loose files of a join folder left over; false when one of them has to stay there
// (its day file was made anew meanwhile, or it cannot be moved back).
bool SettleLeftoverJoin(const std::string& base_folder, const std::string& folder, int fd) {
  bool settled = true;
  DIR* inner = OpenListing(fd);
  if (!inner) return false;
  while (const dirent* entry = ::readdir(inner)) {
    const std::string name = entry->d_name;
    if (name.size() <= kLooseSuffix.size() || !name.ends_with(kLooseSuffix)) continue;
    const std::string day = name.substr(0, name.size() - kLooseSuffix.size());
    if (CheckDayFileName(day) != NameProblem::None) continue;
    if (ArchiveHolds(base_folder, day, folder + day)) {
      ::unlinkat(fd, name.c_str(), 0);
    } else if (::renameat2(fd, name.c_str(), AT_FDCWD, (ProtocolFolder(base_folder) + day).c_str(),
                           RENAME_NOREPLACE) != 0) {
      settled = false;
    }
  }
  ::closedir(inner);
  return settled;
}

void RecoverLeftoverJoins(const std::string& base_folder) {
  const std::string temp = TempFolder(base_folder);
  DIR* dir = ::opendir(temp.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != kJoinNameSize || !name.starts_with(kJoinPrefix)) continue;
    const std::string path = temp + name + "/";
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        SettleLeftoverJoin(base_folder, path, fd)) {
      // What is left are copies made from the archive and the loose files.
      if (DIR* inner = OpenListing(fd)) {
        while (const dirent* copy = ::readdir(inner)) {
          struct stat cs{};
          if (::fstatat(fd, copy->d_name, &cs, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(cs.st_mode)) {
            ::unlinkat(fd, copy->d_name, 0);
          }
        }
        ::closedir(inner);
      }
      ::rmdir(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// A loose day file taken into a join: its day, its place in the protocol folder, its place in the
// join folder beside the joined copy.
struct TakenDay {
  std::string day, original, waiting;
};

// Puts a loose file back into the protocol folder, unless the archive holds its join already (the
// add failed only to flush the folder after its rename).
void ReturnLooseFile(const std::string& base_folder, const TakenDay& t, const std::string& copy) {
  if (ArchiveHolds(base_folder, t.day, copy)) {
    ::unlink(t.waiting.c_str());
  } else {
    ::renameat2(AT_FDCWD, t.waiting.c_str(), AT_FDCWD, t.original.c_str(), RENAME_NOREPLACE);
  }
}

void ArchiveMonth(const std::string& base_folder, const std::string& archive_path,
                  std::vector<ProtocolArchive::Source> days, ArchivingReport& report) {
  ProtocolArchive archive(archive_path, true);
  JoinFolder join;
  std::vector<ProtocolArchive::Source> sources;
  std::vector<TakenDay> taken;
  for (const auto& d : days) {
    if (!archive.HasStorage() || !archive.OpenStream(d.stream_name)) {
      sources.push_back(d);
      continue;
    }
    // The day is archived already: the loose file holds what was recorded after the clock went back
    // to it, and the archived records must stay.
    std::string error;
    if (!join.Make(base_folder)) {
      report.kept.push_back({d.stream_name, "the day is archived already and cannot be joined to it: " +
                                                Errno("cannot make a folder in " + TempFolder(base_folder))});
      continue;
    }
    const std::string copy = join.path + d.stream_name;
    const std::string joining = copy + std::string(kJoiningSuffix);
    const std::string waiting = copy + std::string(kLooseSuffix);
    if (!archive.ExtractFile(d.stream_name, join.path)) {
      error = archive.error();
    } else if (::rename(copy.c_str(), joining.c_str()) != 0 || ::rename(d.path.c_str(), waiting.c_str()) != 0) {
      error = Errno("cannot move " + d.path);
      ::unlink(copy.c_str());
      ::unlink(joining.c_str());
    } else if (!JoinDayParts(joining, waiting, error) || ::rename(joining.c_str(), copy.c_str()) != 0) {
      if (error.empty()) error = Errno("cannot write " + copy);
      ::renameat2(AT_FDCWD, waiting.c_str(), AT_FDCWD, d.path.c_str(), RENAME_NOREPLACE);
      ::unlink(joining.c_str());
    } else {
      sources.push_back({d.stream_name, copy});
      taken.push_back({d.stream_name, d.path, waiting});
      continue;
    }
    report.kept.push_back({d.stream_name, "the day is archived already and cannot be joined to it: " + error});
  }
  if (sources.empty()) return;
  if (archive.AddFiles(sources, false)) {
    // The loose files before the joined copies: a copy left without its loose file is only a copy.
    for (const auto& t : taken) ::unlink(t.waiting.c_str());
    for (const auto& s : sources) {
      ::unlink(s.path.c_str());
      report.archived.push_back(s.stream_name);
    }
  } else {
    for (const auto& t : taken) ReturnLooseFile(base_folder, t, join.path + t.day);
    for (const auto& s : sources) {
      if (s.path.rfind(join.path, 0) == 0 && !join.path.empty()) ::unlink(s.path.c_str());
      report.kept.push_back({s.stream_name, archive.error()});
    }
  }
}

}  // namespace

ArchivingReport ArchiveOlderDayFiles(const std::string& base_folder, std::string_view current_day_file,
                                     const std::function<void()>& before_first) {
  ArchivingReport report;
  const std::string folder = ProtocolFolder(base_folder);
  RemoveLeftoverTemporaries(folder);
  RecoverLeftoverJoins(base_folder);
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
  for (auto& [archive_path, days] : months) ArchiveMonth(base_folder, archive_path, std::move(days), report);
  return report;
}

bool JoinDayParts(const std::string& archived_copy, const std::string& loose, std::string& error) {
  Fd a, b;
  a.fd = ::open(archived_copy.c_str(), O_RDWR | O_CLOEXEC);
  if (a.fd < 0) return error = Errno("cannot open " + archived_copy), false;
  b.fd = ::open(loose.c_str(), O_RDONLY | O_CLOEXEC);
  if (b.fd < 0) return error = Errno("cannot open " + loose), false;
  struct stat sa{}, sb{};
  if (::fstat(a.fd, &sa) != 0 || ::fstat(b.fd, &sb) != 0) return error = Errno("cannot read " + loose), false;
  bool prefix = false;
  if (sb.st_size >= sa.st_size && !SamePrefix(a.fd, b.fd, sa.st_size, prefix)) {
    return error = Errno("cannot read " + loose), false;
  }
  off_t from = 0;  // where the loose file's new records start
  off_t keep = sa.st_size;
  if (prefix) {
    from = sa.st_size;
  } else if (!WholeRecordsLength(a.fd, sa.st_size, keep)) {
    return error = Errno("cannot read " + archived_copy), false;
  }
  if (::ftruncate(a.fd, keep) != 0 || ::lseek(a.fd, keep, SEEK_SET) != keep) {
    return error = Errno("cannot write " + archived_copy), false;
  }
  std::vector<std::uint8_t> buf(kCopyBlock);
  for (off_t at = from;;) {
    std::size_t got = 0;
    if (!ReadAt(b.fd, buf.data(), buf.size(), at, got)) return error = Errno("cannot read " + loose), false;
    if (got == 0) break;
    if (!WriteAll(a.fd, buf.data(), got)) return error = Errno("cannot write " + archived_copy), false;
    at += static_cast<off_t>(got);
  }
  if (::close(a.fd) != 0) {
    a.fd = -1;
    return error = Errno("cannot write " + archived_copy), false;
  }
  a.fd = -1;
  return true;
}

}  // namespace measurement
