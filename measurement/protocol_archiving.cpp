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

// Whether `count` bytes of `a` from `a_from` are the first `count` bytes of `b`.
bool SameBytes(int a, off_t a_from, int b, off_t count, bool& same) {
  std::vector<std::uint8_t> x(kCopyBlock), y(kCopyBlock);
  for (off_t at = 0; at < count;) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(count - at, static_cast<off_t>(kCopyBlock)));
    std::size_t gx = 0, gy = 0;
    if (!ReadAt(a, x.data(), want, a_from + at, gx) || !ReadAt(b, y.data(), want, at, gy)) return false;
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

// The copies in a join folder are derived ones (the archive and the loose file stay the record until
// the archive holds the join), so a folder left over is removed with them.
void RemoveLeftoverJoinFolders(const std::string& base_folder) {
  const std::string temp = TempFolder(base_folder);
  DIR* dir = ::opendir(temp.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != kJoinNameSize || !name.starts_with(kJoinPrefix)) continue;
    const std::string path = temp + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (DIR* inner = ::fdopendir(::dup(fd))) {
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

void ArchiveMonth(const std::string& base_folder, const std::string& archive_path,
                  std::vector<ProtocolArchive::Source> days, ArchivingReport& report) {
  ProtocolArchive archive(archive_path, true);
  JoinFolder join;
  std::vector<ProtocolArchive::Source> sources;
  std::vector<std::string> joined;  // loose files whose records went into a joined copy
  for (const auto& d : days) {
    if (!archive.HasStorage() || !archive.OpenStream(d.stream_name)) {
      sources.push_back(d);
      continue;
    }
    // The day is archived already: the loose file holds what was recorded after the clock went back
    // to it, and the archived records must stay.
    std::string error;
    if (!join.Make(base_folder)) {
      error = Errno("cannot make a folder in " + TempFolder(base_folder));
    } else if (!archive.ExtractFile(d.stream_name, join.path)) {
      error = archive.error();
    } else if (!JoinDayParts(join.path + d.stream_name, d.path, error)) {
      ::unlink((join.path + d.stream_name).c_str());
    } else {
      sources.push_back({d.stream_name, join.path + d.stream_name});
      joined.push_back(d.path);
      continue;
    }
    report.kept.push_back({d.stream_name, "the day is archived already and cannot be joined to it: " + error});
  }
  if (sources.empty()) return;
  if (archive.AddFiles(sources, true)) {
    for (const auto& path : joined) ::unlink(path.c_str());
    for (const auto& s : sources) report.archived.push_back(s.stream_name);
  } else {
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
  RemoveLeftoverJoinFolders(base_folder);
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
  if (sb.st_size >= sa.st_size && !SameBytes(a.fd, 0, b.fd, sa.st_size, prefix)) {
    return error = Errno("cannot read " + loose), false;
  }
  // A join puts the loose file's records at the end of the archived day and removes the loose file
  // only once the archive holds them; stopped in between (a kill, a power cut before the removal
  // reached the disk), it leaves the loose file as the archived day's tail.
  bool joined = false;
  if (!prefix && sb.st_size > 0 && sa.st_size >= sb.st_size &&
      !SameBytes(a.fd, sa.st_size - sb.st_size, b.fd, sb.st_size, joined)) {
    return error = Errno("cannot read " + loose), false;
  }
  off_t from = 0;  // where the loose file's new records start
  off_t keep = sa.st_size;
  if (prefix) {
    from = sa.st_size;
  } else if (joined) {
    from = sb.st_size;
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
