// Little-endian archive reader and writer, and the whole-file helpers.

#include "platform/archive.h"

#include "platform/error_text.h"
#include "platform/text.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::uint8_t kLongLength = 0xFF;
constexpr std::uint16_t kWideLength = 0xFFFF;
constexpr std::uint16_t kUnicodeMark = 0xFFFE;

// The messages reach the user's boxes as they are: Russian, with the system's number.
constexpr char kCannotOpen[] = "Не удалось открыть";
constexpr char kCannotRead[] = "Не удалось прочитать";
constexpr char kCannotWrite[] = "Не удалось записать";
constexpr char kCannotCreateTemporary[] = "Не удалось создать временный файл для";

std::string SystemError(const char* what, const std::string& path, int err) {
  return std::string(what) + " \"" + path + "\": " + SystemErrorText(err);
}

}  // namespace

// --- Writer ---------------------------------------------------------------------------------------

void ArchiveWriter::WriteU8(std::uint8_t v) { bytes_.push_back(v); }

void ArchiveWriter::WriteU16(std::uint16_t v) {
  bytes_.push_back(static_cast<std::uint8_t>(v));
  bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ArchiveWriter::WriteU32(std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void ArchiveWriter::WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }

void ArchiveWriter::WriteF32(float v) { WriteU32(std::bit_cast<std::uint32_t>(v)); }

void ArchiveWriter::WriteF64(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void ArchiveWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ArchiveWriter::WriteString(std::string_view utf8) { WriteRawString(text::Utf8ToCp1251(utf8)); }

void ArchiveWriter::WriteRawString(std::string_view cp1251) {
  const std::size_t n = cp1251.size();
  if (n > 0xFFFFFFFFu) throw ArchiveError(ArchiveError::Kind::BadLength, "string too long for the archive");
  if (n < kLongLength) {
    WriteU8(static_cast<std::uint8_t>(n));
  } else if (n < kUnicodeMark) {
    WriteU8(kLongLength);
    WriteU16(static_cast<std::uint16_t>(n));
  } else {
    WriteU8(kLongLength);
    WriteU16(kWideLength);
    WriteU32(static_cast<std::uint32_t>(n));
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(cp1251.data());
  bytes_.insert(bytes_.end(), p, p + n);
}

// --- Reader ---------------------------------------------------------------------------------------

std::span<const std::uint8_t> ArchiveReader::Take(std::size_t count) {
  if (count > remaining()) {
    throw ArchiveError(ArchiveError::Kind::EndOfData,
                       "archive ends at byte " + std::to_string(data_.size()) + ", " + std::to_string(count) +
                           " more bytes wanted at byte " + std::to_string(pos_));
  }
  const auto part = data_.subspan(pos_, count);
  pos_ += count;
  return part;
}

std::uint8_t ArchiveReader::ReadU8() { return Take(1)[0]; }

std::uint16_t ArchiveReader::ReadU16() {
  const auto b = Take(2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ArchiveReader::ReadU32() {
  const auto b = Take(4);
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[static_cast<std::size_t>(i)];
  return v;
}

std::int32_t ArchiveReader::ReadI32() { return static_cast<std::int32_t>(ReadU32()); }

float ArchiveReader::ReadF32() { return std::bit_cast<float>(ReadU32()); }

double ArchiveReader::ReadF64() {
  const auto b = Take(8);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[static_cast<std::size_t>(i)];
  return std::bit_cast<double>(v);
}

std::vector<std::uint8_t> ArchiveReader::ReadBytes(std::size_t count) {
  const auto b = Take(count);
  return {b.begin(), b.end()};
}

std::string ArchiveReader::ReadRawString() {
  const std::size_t start = pos_;
  std::size_t n = ReadU8();
  if (n == kLongLength) {
    n = ReadU16();
    if (n == kUnicodeMark) {
      throw ArchiveError(ArchiveError::Kind::BadValue,
                         "wide-character string at byte " + std::to_string(start) + " is not supported");
    }
    if (n == kWideLength) n = ReadU32();
  }
  if (n > remaining()) {
    throw ArchiveError(ArchiveError::Kind::BadLength, "string at byte " + std::to_string(start) + " claims " +
                                                          std::to_string(n) + " bytes, only " +
                                                          std::to_string(remaining()) + " remain");
  }
  const auto b = Take(n);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string ArchiveReader::ReadString() { return text::Cp1251ToUtf8(ReadRawString()); }

// --- Files ----------------------------------------------------------------------------------------

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(SystemError(kCannotOpen, path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A FIFO, a terminal or a device such as /dev/zero has no end that a whole-file read could wait for.
    const int err = errno;
    const bool statFailed = st.st_mode == 0;
    ::close(fd);
    if (statFailed) throw std::runtime_error(SystemError(kCannotRead, path, err));
    if (S_ISDIR(st.st_mode)) throw std::runtime_error(SystemError(kCannotRead, path, EISDIR));
    throw std::runtime_error(std::string(kCannotRead) + " \"" + path + "\": это не обычный файл");
  }
  const auto tooLarge = [&] {
    ::close(fd);
    return std::runtime_error(std::string(kCannotRead) + " \"" + path + "\": файл больше " +
                              std::to_string(kMaxWholeFileBytes >> 20) + " МБ");
  };
  if (static_cast<std::uint64_t>(st.st_size) > kMaxWholeFileBytes) throw tooLarge();
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw std::runtime_error(SystemError(kCannotRead, path, err));
    }
    data.insert(data.end(), chunk, chunk + n);
    if (data.size() > kMaxWholeFileBytes) throw tooLarge();  // it grew while it was read
  }
  ::close(fd);
  return data;
}

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

constexpr char kTemporaryMark[] = ".tmp";
constexpr std::size_t kTemporaryDigits = 12;

std::string FileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a temporary's name starts with: the target's name, or as much of it as leaves room for the
// mark and the digits within the longest name the folder takes, cut where a character starts. A
// long name that the folder allows (120 Cyrillic letters are 240 bytes) would otherwise get no
// temporary, and the file could never be saved. Targets cut to the same start share their
// temporaries' names; only unlocked ones, left by killed saves, are ever removed.
std::string TemporaryHead(const std::string& folder, const std::string& name) {
  constexpr std::size_t kSuffix = sizeof kTemporaryMark - 1 + kTemporaryDigits;
  const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t longest = most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
  if (longest <= kSuffix || name.size() + kSuffix <= longest) return name;
  std::size_t cut = longest - kSuffix;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// Creates a new file beside `path` with a name nobody else uses ("<name>.tmp" and 12 hex digits) and
// holds an exclusive flock on it until it is closed: a temporary file without that lock belongs to
// a save that is no longer running (killed, or the machine went down), and the next save removes it.
// The mode 0666 lets the umask decide, as for any file the user creates.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath) {
  std::random_device seed;
  std::mt19937_64 rng(seed());
  const auto slash = path.rfind('/');
  const std::string head =
      path.substr(0, slash == std::string::npos ? 0 : slash + 1) + TemporaryHead(FolderOf(path), FileNameOf(path));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%s%012llx", kTemporaryMark,
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    tempPath = head + suffix;
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fd;
    }
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // A network share without a lock service has no locks for anybody: no clean-up there can take
    // a file for the leftover of a killed save (its own lock fails the same way), so the save goes
    // on without one.
    if (locked != 0 && errno != ENOLCK) {
      const int err = errno;
      ::close(fd);
      ::unlink(tempPath.c_str());  // made by this open, O_EXCL: nobody else's
      errno = err;
      return -1;
    }
    struct stat st {};
    // Another save's clean-up may have taken the unlocked file away between its creation and the lock.
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool IsTemporaryName(const std::string& name, const std::string& targetHead) {
  const std::string head = targetHead + kTemporaryMark;
  if (name.size() != head.size() + kTemporaryDigits || name.compare(0, head.size(), head) != 0) return false;
  for (std::size_t i = head.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> RemoveStaleTemporaries(const std::string& path) {
  std::vector<std::string> removed;
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string target = TemporaryHead(folder, FileNameOf(path));
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return removed;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryName(entry->d_name, target)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string candidate = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // A save still running holds its lock; the file is removed only while this lock is held and
    // the name still leads to the same regular file.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(candidate.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev &&
        ::unlink(candidate.c_str()) == 0) {
      removed.push_back(candidate);
    }
    ::close(fd);
  }
  return removed;
}

namespace {

// 0 or the errno of the first failure.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Permissions first, so the contents never sit in a file more open than intended; then the bytes,
// flushed to the disk. 0 or the errno of the first failure.
int FillTemporary(int fd, const std::string& path, std::span<const std::uint8_t> bytes, const mode_t* mode) {
  struct stat old {};
  if (mode) {
    if (::fchmod(fd, *mode) != 0) return errno;
  } else if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return errno;  // a replaced file keeps its permissions
  }
  if (const int err = WriteAll(fd, bytes)) return err;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename itself has happened; the folder's flush is best effort
  ::fsync(fd);
  ::close(fd);
}

// A rename would put a plain file in the place of whatever the name leads to: a device such as
// /dev/null (which a job may well be given as the file to read into), a FIFO or a socket would be
// gone for every program that uses it, and the writer meant for them would never see the bytes.
void RefuseTargetThatIsNoFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
  if (S_ISDIR(st.st_mode)) throw std::runtime_error(SystemError(kCannotWrite, path, EISDIR));
  throw std::runtime_error(std::string(kCannotWrite) + " \"" + path + "\": это не обычный файл");
}

// A rename replaces a file whatever its own permissions say; a file made read-only, for this user or
// for everybody (root included, as a read-only attribute would), is meant to stay as it is.
void RefuseReadOnlyTarget(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) throw std::runtime_error(SystemError(kCannotWrite, path, EACCES));
  if (::access(path.c_str(), W_OK) != 0) throw std::runtime_error(SystemError(kCannotWrite, path, errno));
}

// The file a name leads to. A rename over a symbolic link would put the new file in the link's place
// and leave the file it points to, which its user keeps there, unchanged. Only a link of the user's
// own is followed: one that somebody else placed (in a shared folder) must not steer the write. A link
// whose file does not exist yet (its first save, or a folder on a disk not mounted now) leads to that
// file all the same: replaced by a plain file, the link would be gone and the save would sit where
// nobody looks for it.
std::string LinkTarget(const std::string& path) {
  constexpr int kMostLinks = 40;  // as many as the system follows in one name
  std::string current = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return current;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error || next.empty()) return current;
    // Joined, not simplified: ".." after a linked folder is the system's to resolve.
    current = next.is_absolute() ? next.string() : (std::filesystem::path(current).parent_path() / next).string();
  }
  return current;
}

void WriteFileAtomicallyWithMode(const std::string& named, std::span<const std::uint8_t> bytes,
                                 const mode_t* mode) {
  const std::string path = LinkTarget(named);
  RefuseTargetThatIsNoFile(path);
  RefuseReadOnlyTarget(path);
  std::string tempPath;
  const int fd = CreateTemporaryBeside(path, tempPath);
  if (fd < 0) throw std::runtime_error(SystemError(kCannotCreateTemporary, path, errno));
  int err = FillTemporary(fd, path, bytes, mode);
  // The lock stays on the temporary until it has its place: closed and unlocked before the rename,
  // it would look like the leftover of a killed save to another save of the same target (another
  // program saving the same file), whose clean-up would take it away under this one.
  const int lockHolder = ::dup(fd);
  if (lockHolder < 0 && err == 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(tempPath.c_str());
  if (lockHolder >= 0) ::close(lockHolder);
  if (err != 0) throw std::runtime_error(SystemError(kCannotWrite, path, err));
  SyncFolder(FolderOf(path));
  RemoveStaleTemporaries(path);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  WriteFileAtomicallyWithMode(path, bytes, nullptr);
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  WriteFileAtomicallyWithMode(path, bytes, &mode);
}

}  // namespace platform
