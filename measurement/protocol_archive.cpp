#include "measurement/protocol_archive.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "measurement/chunk_pipeline.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_names.h"
#include "platform/error_text.h"

namespace measurement {
namespace {

constexpr std::size_t kChunkHeader = 8;

// The compound-file reader repairs a damaged directory as it goes (an entry reached twice, an entry
// of an unknown kind, a broken chain of blocks) and tells only through GLib messages of its log
// domain. While an archive is opened, the messages of that thread are collected here.
thread_local std::vector<std::string>* t_readerComplaints = nullptr;

void CollectReaderMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  if (t_readerComplaints) {
    t_readerComplaints->emplace_back(message ? message : "");
    return;
  }
  g_log_default_handler(domain, level, message, data);
}

void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    g_log_set_handler("libgsf:msole", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                      CollectReaderMessage, nullptr);
  });
}

class ReaderComplaints {
public:
  ReaderComplaints() { t_readerComplaints = &messages_; }
  ~ReaderComplaints() { t_readerComplaints = nullptr; }
  ReaderComplaints(const ReaderComplaints&) = delete;
  ReaderComplaints& operator=(const ReaderComplaints&) = delete;
  const std::vector<std::string>& messages() const { return messages_; }

private:
  std::vector<std::string> messages_;
};

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() {
    if (error) g_error_free(error);
  }
  std::string text() const { return error && error->message ? error->message : "unknown error"; }
};

std::string Errno(const std::string& what) { return what + ": " + platform::SystemErrorText(errno); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Element names compare the way the compound-file format does: without regard to case.
std::string NameKey(std::string_view utf8) {
  gchar* up = g_utf8_strup(utf8.data(), static_cast<gssize>(utf8.size()));
  std::string key = up ? up : std::string(utf8);
  g_free(up);
  return key;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// The root entry of a compound file has no siblings. The reader takes an entry that has them for the
// root of a second directory tree, which it drops with everything under it: a month damaged that way
// opens as an archive without streams, without any message, and would lose its days to the next add.
// False also when the file is too short or its header unreasonable: the reader refuses those itself.
bool RootEntryHasSiblings(std::FILE* file) {
  std::uint8_t header[512];
  std::rewind(file);
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return false;
  const unsigned shift = static_cast<unsigned>(header[0x1E] | header[0x1F] << 8);
  if (shift < 6 || shift >= 31) return false;
  const std::uint64_t sector = std::uint64_t{1} << shift;
  const std::uint64_t offset = std::max<std::uint64_t>(sizeof header, sector) + (std::uint64_t{GetU32(header + 0x30)} << shift);
  std::uint8_t root[128];
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(root, 1, sizeof root, file) != sizeof root) {
    return false;
  }
  return GetU32(root + 0x44) != kNoStream || GetU32(root + 0x48) != kNoStream;
}

bool ReadFull(int fd, std::uint8_t* buf, std::size_t count, std::size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, buf + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Moves `from` to `to` only when nothing is at `to` yet, so that two programs creating the same month
// at once cannot overwrite each other's archive.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Copies one element (a stream, or a storage with everything in it) into the new archive.
bool CopyElement(GsfInput* in, GsfOutfile* out_parent, std::vector<std::uint8_t>& buf, std::string& error) {
  const char* name = gsf_input_name(in);
  const bool is_storage = GSF_IS_INFILE(in) && gsf_infile_num_children(GSF_INFILE(in)) >= 0;
  GsfPtr<GsfOutput> out(gsf_outfile_new_child(out_parent, name, is_storage));
  if (!out) {
    error = std::string("cannot create element ") + name + " in the new archive";
    return false;
  }
  bool ok = true;
  if (is_storage) {
    GsfInfile* dir = GSF_INFILE(in);
    const int count = gsf_infile_num_children(dir);
    for (int i = 0; ok && i < count; ++i) {
      GsfPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
      ok = child && CopyElement(child.get(), GSF_OUTFILE(out.get()), buf, error);
      if (!child) error = std::string("cannot read an element of ") + name;
    }
  } else {
    gsf_off_t remaining = gsf_input_size(in);
    while (ok && remaining > 0) {
      const auto n = static_cast<std::size_t>(std::min<gsf_off_t>(remaining, static_cast<gsf_off_t>(buf.size())));
      ok = gsf_input_read(in, n, buf.data()) != nullptr && gsf_output_write(out.get(), n, buf.data());
      if (!ok) error = std::string("cannot copy stream ") + name;
      remaining -= static_cast<gsf_off_t>(n);
    }
  }
  if (!gsf_output_close(out.get()) && ok) {
    error = std::string("cannot finish element ") + name;
    ok = false;
  }
  return ok;
}

// Compresses one day file into a new stream of the archive.
bool WriteDayStream(const ProtocolArchive::Source& source, GsfOutfile* root, std::vector<std::uint8_t>& raw,
                    std::vector<std::uint8_t>& packed, std::string& error) {
  std::string open_error;
  ProtocolFile day(source.path, ProtocolOpen::Read, &open_error, true);
  if (!day.IsOpen()) {
    error = "cannot open day file " + source.path + ": " + open_error;
    return false;
  }
  GsfPtr<GsfOutput> out(gsf_outfile_new_child(root, source.stream_name.c_str(), FALSE));
  if (!out) {
    error = "cannot create stream " + source.stream_name;
    return false;
  }
  bool ok = true;
  for (;;) {
    std::size_t got = 0;
    if (!ReadFull(day.fd(), raw.data(), ProtocolArchive::kChunkSize, got)) {
      error = Errno("cannot read day file " + source.path);
      ok = false;
      break;
    }
    if (got == 0) break;
    uLongf packed_size = static_cast<uLongf>(packed.size() - kChunkHeader);
    if (compress2(packed.data() + kChunkHeader, &packed_size, raw.data(), static_cast<uLong>(got),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
      error = "cannot compress day file " + source.path;
      ok = false;
      break;
    }
    PutU32(packed.data(), static_cast<std::uint32_t>(got));
    PutU32(packed.data() + 4, static_cast<std::uint32_t>(packed_size));
    if (!gsf_output_write(out.get(), kChunkHeader + packed_size, packed.data())) {
      error = "cannot write stream " + source.stream_name;
      ok = false;
      break;
    }
    if (got < ProtocolArchive::kChunkSize) break;
  }
  if (!gsf_output_close(out.get()) && ok) {
    error = "cannot finish stream " + source.stream_name;
    ok = false;
  }
  return ok;
}

}  // namespace

ProtocolArchive::ProtocolArchive(std::string path, bool create) : path_(std::move(path)) {
  InitGsf();
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT && create) {
      state_ = State::Empty;
    } else {
      Fail(Errno("cannot open archive " + path_));
    }
    return;
  }
  struct stat st{};
  struct stat at_path{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail("archive " + path_ + " is not a regular file");
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    Fail("archive " + path_ + " is in use by another operation");
    return;
  }
  // The lock only counts when the file is still the one at the path (an archive renamed into place
  // meanwhile is a new file).
  if (::stat(path_.c_str(), &at_path) != 0 || at_path.st_ino != st.st_ino || at_path.st_dev != st.st_dev) {
    ::close(fd);
    Fail("archive " + path_ + " was replaced while it was opened");
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    Fail(Errno("cannot open archive " + path_));
    return;
  }
  Attach(file);
}

ProtocolArchive::~ProtocolArchive() { Release(); }

bool ProtocolArchive::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

void ProtocolArchive::Release() {
  if (stream_) g_object_unref(stream_);
  if (root_) g_object_unref(root_);
  if (input_) g_object_unref(input_);
  if (file_) std::fclose(file_);
  stream_ = nullptr;
  root_ = nullptr;
  input_ = nullptr;
  file_ = nullptr;
  state_ = State::None;
}

bool ProtocolArchive::Attach(std::FILE* file) {
  file_ = file;
  if (RootEntryHasSiblings(file_)) {
    Release();
    return Fail("archive " + path_ + " has a damaged directory (its root entry has siblings); it is left as it is");
  }
  std::rewind(file_);
  GErrorHolder err;
  ReaderComplaints complaints;
  input_ = gsf_input_stdio_new_FILE(path_.c_str(), file_, TRUE);
  if (input_) root_ = gsf_infile_msole_new(input_, &err.error);
  if (!root_) {
    Release();
    return Fail("archive " + path_ + " is not a compound file (" + err.text() + "); it is left as it is");
  }
  // What the reader had to repair is not the month as it was written: an add would replace the file
  // with what could be read.
  if (!complaints.messages().empty()) {
    const std::string first = complaints.messages().front();
    Release();
    return Fail("archive " + path_ + " has a damaged directory (" + first + "); it is left as it is");
  }
  state_ = State::Open;
  return true;
}

bool ProtocolArchive::AddFile(std::string_view stream_name, const std::string& source_path, bool delete_source) {
  const Source source{std::string(stream_name), source_path};
  return AddFiles(std::span(&source, 1), delete_source);
}

bool ProtocolArchive::AddFiles(std::span<const Source> sources, bool delete_sources) {
  if (state_ == State::None) return Fail(error_.empty() ? "archive " + path_ + " has no storage" : error_);
  std::vector<std::string> replaced;
  for (const auto& s : sources) {
    if (CheckDayFileName(s.stream_name) != NameProblem::None) return Fail("bad stream name " + s.stream_name);
    const std::string key = NameKey(s.stream_name);
    for (const auto& k : replaced) {
      if (k == key) return Fail("stream name given twice: " + s.stream_name);
    }
    replaced.push_back(key);
  }

  std::string tmp_path = path_ + ".XXXXXX";
  const int tmp_fd = ::mkstemp(tmp_path.data());
  if (tmp_fd < 0) return Fail(Errno("cannot create a new archive next to " + path_));
  // Locked before it is renamed into place, so that the new archive is never seen unlocked.
  ::flock(tmp_fd, LOCK_EX | LOCK_NB);
  ::fcntl(tmp_fd, F_SETFD, FD_CLOEXEC);
  std::FILE* tmp_file = ::fdopen(tmp_fd, "w+b");
  if (!tmp_file) {
    ::close(tmp_fd);
    ::unlink(tmp_path.c_str());
    return Fail(Errno("cannot create a new archive next to " + path_));
  }
  auto abandon = [&](std::string message) {
    std::fclose(tmp_file);
    ::unlink(tmp_path.c_str());
    return Fail(std::move(message));
  };

  std::string error;
  bool ok = true;
  {
    GsfPtr<GsfOutput> sink(gsf_output_stdio_new_FILE(tmp_path.c_str(), tmp_file, TRUE));
    GsfPtr<GsfOutfile> out(sink ? gsf_outfile_msole_new(sink.get()) : nullptr);
    // The library's objects let go of the FILE before it is closed: errors leave this block first.
    if (!out) {
      error = "cannot start a new archive for " + path_;
      ok = false;
    }
    std::vector<std::uint8_t> raw(kChunkSize);
    std::vector<std::uint8_t> packed(kChunkHeader + kCompressedLimit);
    if (ok && state_ == State::Open) {
      const int count = gsf_infile_num_children(root_);
      for (int i = 0; ok && i < count; ++i) {
        const char* name = gsf_infile_name_by_index(root_, i);
        bool is_replaced = false;
        for (const auto& k : replaced) is_replaced = is_replaced || (name && k == NameKey(name));
        if (is_replaced) continue;
        GsfPtr<GsfInput> child(gsf_infile_child_by_index(root_, i));
        ok = child && CopyElement(child.get(), out.get(), raw, error);
        if (!child) error = "cannot read element " + std::to_string(i) + " of " + path_;
      }
    }
    for (std::size_t i = 0; ok && i < sources.size(); ++i) {
      ok = WriteDayStream(sources[i], out.get(), raw, packed, error);
    }
    if (out && !gsf_output_close(GSF_OUTPUT(out.get())) && ok) {
      error = "cannot finish the new archive for " + path_;
      ok = false;
    }
    if (sink && !gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get()) && ok) {
      error = "cannot write the new archive for " + path_;
      ok = false;
    }
  }
  if (!ok) return abandon(error);
  if (std::fflush(tmp_file) != 0 || ::fsync(::fileno(tmp_file)) != 0) {
    return abandon(Errno("cannot write the new archive for " + path_));
  }
  const bool renamed = state_ == State::Open ? ::rename(tmp_path.c_str(), path_.c_str()) == 0
                                             : RenameNoReplace(tmp_path, path_);
  if (!renamed) return abandon(Errno("cannot put the new archive in place of " + path_));
  if (!SyncFolder(FolderOf(path_))) {
    // The archive is complete but its name may not survive a crash yet: keep the day files.
    const std::string message = Errno("cannot flush the folder of " + path_);
    Release();
    Attach(tmp_file);
    return Fail(message);
  }
  Release();
  if (!Attach(tmp_file)) return false;
  if (delete_sources) {
    for (const auto& s : sources) ::unlink(s.path.c_str());
  }
  error_.clear();
  return true;
}

bool ProtocolArchive::OpenStream(std::string_view stream_name) {
  if (stream_) g_object_unref(stream_);
  stream_ = nullptr;
  if (state_ != State::Open) return Fail("archive " + path_ + " has no stream " + std::string(stream_name));
  const std::string key = NameKey(stream_name);
  const int count = gsf_infile_num_children(root_);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(root_, i);
    if (!name || NameKey(name) != key) continue;
    GsfInput* child = gsf_infile_child_by_index(root_, i);
    if (child && GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      g_object_unref(child);  // a storage, not a stream
      continue;
    }
    stream_ = child;
    if (stream_) return true;
  }
  return Fail("archive " + path_ + " has no stream " + std::string(stream_name));
}

bool ProtocolArchive::ListStreams(std::vector<std::string>& names) {
  if (state_ == State::None) return Fail(error_.empty() ? "archive " + path_ + " has no storage" : error_);
  if (state_ == State::Empty) return true;
  const int count = gsf_infile_num_children(root_);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(root_, i);
    if (name) names.emplace_back(name);
  }
  return true;
}

bool ProtocolArchive::ExtractCurrentStream(int out_fd) {
  ChunkPipeline pipeline(out_fd, ExtractionWorkers(), kChunkSize, kCompressedLimit);
  std::uint8_t header[kChunkHeader];
  const std::string where = " in stream " + std::string(gsf_input_name(stream_)) + " of " + path_;
  // What the chunks handed over came to; a failure among them comes before `problem` of a later chunk.
  const auto settle = [&](const std::string& problem) {
    if (pipeline.Finish()) return problem.empty() || Fail(problem);
    const ChunkPipeline::Failure f = pipeline.failure();
    const std::string at = " at chunk " + std::to_string(f.chunk) + where;
    if (f.in_write) {
      errno = f.error_number;
      return Fail(Errno("cannot write the extracted day" + at));
    }
    return Fail("chunk data does not decompress to its raw length (zlib " + std::to_string(f.zlib_result) + ")" + at);
  };
  for (std::size_t chunk = 0;; ++chunk) {
    const gsf_off_t remaining = gsf_input_remaining(stream_);
    if (remaining == 0) return settle({});
    const std::string at = " at chunk " + std::to_string(chunk) + where;
    if (remaining < static_cast<gsf_off_t>(kChunkHeader) || !gsf_input_read(stream_, kChunkHeader, header)) {
      return settle("truncated chunk header" + at);
    }
    const std::uint32_t raw_size = GetU32(header);
    const std::uint32_t packed_size = GetU32(header + 4);
    if (raw_size == 0 || raw_size > kChunkSize) {
      return settle("raw length " + std::to_string(raw_size) + " out of bounds" + at);
    }
    if (packed_size == 0 || packed_size > kCompressedLimit ||
        static_cast<gsf_off_t>(packed_size) > remaining - static_cast<gsf_off_t>(kChunkHeader)) {
      return settle("compressed length " + std::to_string(packed_size) + " out of bounds" + at);
    }
    std::uint8_t* packed = pipeline.NextPacked();
    if (!packed) return settle({});
    if (!gsf_input_read(stream_, packed_size, packed)) return settle("cannot read chunk data" + at);
    pipeline.Submit(raw_size, packed_size);
  }
}

bool ProtocolArchive::ExtractFile(std::string_view stream_name, const std::string& target_folder) {
  if (state_ == State::None) return Fail(error_.empty() ? "archive " + path_ + " has no storage" : error_);
  // The name becomes part of a path: it must be a plain file name.
  if (CheckDayFileName(stream_name) != NameProblem::None) return Fail("bad stream name " + std::string(stream_name));
  const auto slash = target_folder.rfind('/');
  std::string folder_error;
  if (slash != std::string::npos && !MakeFolders(target_folder.substr(0, slash + 1), &folder_error)) {
    return Fail(folder_error);
  }
  if (!OpenStream(stream_name)) return false;
  const std::string target = target_folder + std::string(stream_name);
  std::string tmp_path = target + ".XXXXXX";
  const int fd = ::mkstemp(tmp_path.data());
  if (fd < 0) return Fail(Errno("cannot create " + target));
  bool ok = ExtractCurrentStream(fd);
  // The copy is a temporary one of the exports (the archive stays the record), so it is not flushed
  // to the disk; it still appears under its name only when complete.
  if (::close(fd) != 0 && ok) ok = Fail(Errno("cannot write " + target));
  g_object_unref(stream_);
  stream_ = nullptr;
  if (ok && ::rename(tmp_path.c_str(), target.c_str()) != 0) ok = Fail(Errno("cannot create " + target));
  if (!ok) {
    ::unlink(tmp_path.c_str());
    return false;
  }
  error_.clear();
  return true;
}

}  // namespace measurement
