#include "measurement/protocol_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "measurement/protocol_folders.h"
#include "measurement/protocol_names.h"
#include "measurement/protocol_record.h"
#include "platform/error_text.h"

namespace measurement {
namespace {

int OpenRegularFile(const std::string& path, int flags, int& err) {
  // O_NONBLOCK keeps a FIFO of that name from blocking the open; it is cleared once the descriptor
  // is known to be a regular file.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = EINVAL;
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// What the writer last left in a day file: its size right after the record it wrote, when the file
// ended on a record, and that record's bytes. It spares the scan of a large file on every record. A
// file that still holds that record where the writer left it ends on a record; one that has grown
// since, with that record still in its place, was appended to by another writer (a second program
// recording into the same folder), which appends whole records as well: only what came after it is
// scanned. Any other state (after a restart, a file rewritten behind the writer's back, a new file
// that got the inode of an old one) is scanned from its start. The size and the modification time
// alone do not tell: the file system's clock is coarse, and a file written again within its tick to
// the same size looks unchanged.
class BoundaryCache {
public:
  // Where the file, grown since this writer's last record, is to be scanned from: the end of that
  // record while it is still there, else 0.
  off_t KnownStart(int fd, const struct stat& st);
  void Put(const struct stat& st, const std::vector<std::uint8_t>& last_record) {
    std::lock_guard lock(mutex_);
    if (known_.size() >= 16) known_.clear();
    known_[{st.st_dev, st.st_ino}] = {st.st_size, last_record};
  }
  void Forget(const struct stat& st) {
    std::lock_guard lock(mutex_);
    known_.erase({st.st_dev, st.st_ino});
  }

private:
  struct Seen {
    off_t size;
    std::vector<std::uint8_t> last_record;
  };
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, Seen> known_;
};

BoundaryCache& Boundaries() {
  static BoundaryCache cache;
  return cache;
}

ssize_t PreadFull(int fd, std::uint8_t* buf, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, buf + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The end of the last whole record at or after `from` (a record boundary) within `size` bytes; -1 on
// a read error.
off_t ScanForBoundary(int fd, off_t from, off_t size) {
  std::vector<std::uint8_t> buf(1 << 20);
  off_t pos = from;
  while (pos < size) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(buf.size()), size - pos));
    const ssize_t got = PreadFull(fd, buf.data(), want, pos);
    if (got < 0) return -1;
    std::size_t used = 0;
    while (auto rec = ProtocolRecordSize(std::span(buf.data() + used, static_cast<std::size_t>(got) - used))) {
      used += *rec;
    }
    // A buffer larger than any record that holds no whole record can only be the torn tail.
    if (used == 0) return pos;
    pos += static_cast<off_t>(used);
  }
  return pos;
}

off_t BoundaryCache::KnownStart(int fd, const struct stat& st) {
  Seen seen;
  {
    std::lock_guard lock(mutex_);
    const auto it = known_.find({st.st_dev, st.st_ino});
    if (it == known_.end()) return 0;
    seen = it->second;
  }
  const auto length = static_cast<off_t>(seen.last_record.size());
  if (length == 0 || seen.size < length || seen.size > st.st_size) return 0;
  std::vector<std::uint8_t> there(seen.last_record.size());
  if (PreadFull(fd, there.data(), there.size(), seen.size - length) != static_cast<ssize_t>(there.size())) return 0;
  return there == seen.last_record ? seen.size : 0;
}

off_t VerifiedBoundary(int fd, const struct stat& st) {
  return ScanForBoundary(fd, Boundaries().KnownStart(fd, st), st.st_size);
}

// Two writers of one day file (two programs recording into one protocol folder) take turns for the
// moment a record takes, with an open-file-description lock of their own. The file's flock, which
// an export holds for as long as it reads, is only tried after that: a record that meets a reader is
// dropped at once, one that meets another writer waits for it.
class WritersTurn {
public:
  explicit WritersTurn(int fd) : fd_(fd) {
    // A writer that stopped while holding its turn (a program stopped in a debugger) must not stop
    // this one: after this long the record goes on to the flock, which then refuses it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    struct flock turn{};
    turn.l_type = F_WRLCK;
    turn.l_whence = SEEK_SET;
    while (::fcntl(fd_, F_OFD_SETLK, &turn) != 0) {
      if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || std::chrono::steady_clock::now() >= give_up) return;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    held_ = true;
  }
  ~WritersTurn() {
    if (!held_) return;
    struct flock turn{};
    turn.l_type = F_UNLCK;
    turn.l_whence = SEEK_SET;
    ::fcntl(fd_, F_OFD_SETLK, &turn);
  }
  WritersTurn(const WritersTurn&) = delete;
  WritersTurn& operator=(const WritersTurn&) = delete;

private:
  int fd_;
  bool held_ = false;
};

// One write() for the record; should it be cut short, the rest follows (the writer holds the file's
// lock), which on a full disk or at the file-size limit fails with the errno that says why.
bool WriteOnce(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ProtocolFile::ProtocolFile(std::string path, ProtocolOpen mode, std::string* error_text, bool no_seek)
    : path_(std::move(path)), mode_(mode) {
  int err = 0;
  // The writer also reads, to find a torn record at the end before it appends.
  const int flags = mode == ProtocolOpen::Append ? (O_RDWR | O_CREAT | O_APPEND) : O_RDONLY;
  int fd = OpenRegularFile(path_, flags, err);
  if (fd >= 0 && mode == ProtocolOpen::Read && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    err = errno;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    if (error_text) *error_text = std::string(err == ENOENT ? kFileNotFoundText : kFileOpenErrorText);
    return;
  }
  if (mode == ProtocolOpen::Read && !no_seek) ::lseek(fd, 0, SEEK_END);
  fd_ = fd;
}

ProtocolFile::~ProtocolFile() { Close(); }

void ProtocolFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ProtocolFile::Remove() {
  if (IsOpen()) return false;
  return ::unlink(path_.c_str()) == 0;
}

namespace {

// Takes the writer's lock for one record, without waiting: a reader that holds the file keeps it.
class RecordLock {
public:
  explicit RecordLock(int fd) : fd_(fd), held_(::flock(fd, LOCK_EX | LOCK_NB) == 0) {}
  ~RecordLock() {
    if (held_) ::flock(fd_, LOCK_UN);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  bool held() const { return held_; }

private:
  int fd_;
  bool held_;
};

// Whether the open file is still the one its name leads to: one deleted, renamed over, or moved
// away while open (into a backup folder, say) would take the day's records where nobody looks for them.
bool StillNamed(const ProtocolFile& file) {
  struct stat open{};
  struct stat named{};
  return ::fstat(file.fd(), &open) == 0 && open.st_nlink > 0 && ::stat(file.name().c_str(), &named) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

bool WriteProtocolRecord(const ProtocolRecord& record, ProtocolFile& file) {
  if (!file.IsOpen() || file.mode() != ProtocolOpen::Append) return false;
  const auto bytes = EncodeProtocolRecord(record);
  if (!bytes) return false;
  const WritersTurn turn(file.fd());
  const RecordLock lock(file.fd());
  if (!lock.held()) return false;
  struct stat st{};
  if (::fstat(file.fd(), &st) != 0) return false;
  const off_t boundary = VerifiedBoundary(file.fd(), st);
  if (boundary < 0) return false;
  if (boundary != st.st_size && ::ftruncate(file.fd(), boundary) != 0) return false;
  if (!WriteOnce(file.fd(), *bytes)) {
    // Whatever part of the record reached the file is taken back, so the file still ends on a record.
    if (::ftruncate(file.fd(), boundary) != 0) Boundaries().Forget(st);
    return false;
  }
  struct stat after{};
  if (::fstat(file.fd(), &after) == 0) Boundaries().Put(after, *bytes);
  return true;
}

bool ProtocolRecorder::Append(const std::string& base_folder, std::string_view day_file_name,
                              const ProtocolRecord& record) {
  error_.clear();
  if (CheckDayFileName(day_file_name) != NameProblem::None) {
    error_ = kFileOpenErrorText;
    return false;
  }
  const std::string path = ProtocolFolder(base_folder) + std::string(day_file_name);
  if (!file_ || path != path_ || !StillNamed(*file_)) {
    file_ = std::make_unique<ProtocolFile>(path, ProtocolOpen::Append, &error_);
    path_ = path;
  }
  if (!file_->IsOpen()) {
    file_.reset();
    return false;
  }
  errno = 0;
  if (WriteProtocolRecord(record, *file_)) return true;
  error_ = errno != 0 ? platform::SystemErrorText(errno) : std::string(kFileOpenErrorText);
  return false;
}

std::string RecordDayFile(std::string_view current, std::int64_t time) {
  const std::tm local = LocalTimeOf(time);
  const std::string own = DayFileName(local);
  if (SameDayFileName(current, own)) return std::string(current);
  for (int days : {-1, 1}) {
    // At noon, so that a day of 23 or 25 hours does not skip or repeat a date.
    std::tm next = local;
    next.tm_mday += days;
    next.tm_hour = 12;
    next.tm_min = next.tm_sec = 0;
    next.tm_isdst = -1;
    if (std::mktime(&next) == static_cast<std::time_t>(-1)) continue;
    if (SameDayFileName(current, DayFileName(next))) return own;
  }
  return std::string(current);
}

bool AppendProtocolRecord(const std::string& base_folder, std::string_view day_file_name,
                          const ProtocolRecord& record) {
  ProtocolRecorder recorder;
  return recorder.Append(base_folder, day_file_name, record);
}

ProtocolReader::ProtocolReader(ProtocolFile& file) : file_(file), buffer_(256 * 1024) {
  if (!file_.IsOpen()) {
    failed_ = true;
    error_ = EBADF;
    return;
  }
  const off_t pos = ::lseek(file_.fd(), 0, SEEK_CUR);
  position_ = record_start_ = pos < 0 ? 0 : pos;
  struct stat st{};
  if (::fstat(file_.fd(), &st) == 0) length_ = st.st_size;
}

bool ProtocolReader::Fill() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(file_.fd(), buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed_ = true;
      error_ = errno;
      return false;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
  }
}

RecordParse ProtocolReader::Next(ProtocolRecord& record) {
  record_start_ = position_;
  for (;;) {
    std::size_t consumed = 0;
    const auto result = ParseProtocolRecord(std::span(buffer_.data() + begin_, end_ - begin_), record, consumed);
    if (result == RecordParse::Ok) {
      begin_ += consumed;
      position_ += static_cast<std::int64_t>(consumed);
      return result;
    }
    if (failed_) return RecordParse::Torn;
    if (eof_ || !Fill()) {
      if (failed_) return RecordParse::Torn;
      return end_ == begin_ ? RecordParse::End : RecordParse::Torn;
    }
  }
}

bool ProtocolReader::Seek(std::int64_t offset) {
  if (!file_.IsOpen() || offset < 0 || ::lseek(file_.fd(), offset, SEEK_SET) < 0) return false;
  begin_ = end_ = 0;
  eof_ = failed_ = false;
  error_ = 0;
  position_ = record_start_ = offset;
  struct stat st{};
  if (::fstat(file_.fd(), &st) == 0) length_ = st.st_size;
  return true;
}

}  // namespace measurement
