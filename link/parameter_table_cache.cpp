#include "link/parameter_table_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/system.h"

namespace table_cache {
namespace {

constexpr char kMagic[8] = {'G', 'V', 'Z', '8', '8', '0', 'T', 'C'};
// Raised whenever what a record holds or how it is parsed from the archive changes.
constexpr std::uint32_t kFormat = 2;
// Far above any real archive or its copy (some tens of kilobytes and about 1 MB); a larger file is
// neither cached nor taken from the cache.
constexpr std::size_t kMaxFileBytes = 64u << 20;
// No text of a record comes near this, even as UTF-8 from its longest field.
constexpr std::uint32_t kMaxText = 4096;

// The archive's real path, so that one file reached by two paths has one copy.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The whole of a plain file, or nothing when it is missing, not a plain file or too large.
std::optional<std::string> ReadPlainFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxFileBytes) {
    bytes.emplace(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got != bytes->size()) bytes.reset();  // it changed under the read
  }
  ::close(fd);
  return bytes;
}

// A copy's bytes mapped from the page cache. Read into the heap, its megabyte would be fresh memory,
// zeroed and then faulted in page by page (a fifth of the table step's page faults at the start); mapped
// with its pages populated at once, it costs neither. Only this program writes copies, and always under
// a new name that replaces the old one (WriteAtomically), so a mapped copy is never cut short under its
// read; an archive, which others may rewrite in place, is read, not mapped.
class MappedCopy {
public:
  explicit MappedCopy(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) <= kMaxFileBytes) {
      void* mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                            fd, 0);
      if (mapped != MAP_FAILED) {
        m_pBytes = static_cast<const char*>(mapped);
        m_nSize = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedCopy() {
    if (m_pBytes) ::munmap(const_cast<char*>(m_pBytes), m_nSize);
  }
  MappedCopy(const MappedCopy&) = delete;
  MappedCopy& operator=(const MappedCopy&) = delete;

  // Empty when the file is missing, empty, not a plain file of the user's own, or too large.
  std::string_view Bytes() const { return {m_pBytes, m_nSize}; }

private:
  const char* m_pBytes = nullptr;
  std::size_t m_nSize = 0;
};

// What must be as it was for a copy to serve the archive: its content (its size and a 64-bit check of
// every byte, which the archive's own trailer check of the inflated data feeds as well) and the
// program that parsed it. File times are not enough: a rewrite of the same size within one tick of the
// file system's clock keeps them. Empty when the archive cannot be read.
std::string KeyOf(const std::string& realPath) {
  const std::optional<std::string> bytes = ReadPlainFile(realPath);
  if (!bytes) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
  return std::to_string(bytes->size()) + ':' + std::to_string(crc64_ecma_refl(0, data, bytes->size())) + ':' +
         platform::system::ProgramVersion().text;
}

std::string CacheFileName(const std::string& realPath) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : realPath) hash = (hash ^ c) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "table-%016llx.cache", static_cast<unsigned long long>(hash));
  return name;
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU8(std::string& out, std::uint8_t v) { out += static_cast<char>(v); }
void PutI32(std::string& out, std::int32_t v) { PutU32(out, static_cast<std::uint32_t>(v)); }
void PutF32(std::string& out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PutU32(out, bits);
}
void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

std::uint32_t Crc(std::string_view bytes) {
  return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Reads back what the writer put, every length checked against what is left.
class Reader {
public:
  explicit Reader(std::string_view bytes) : m_Bytes(bytes) {}
  bool Failed() const { return m_bFailed; }
  bool AtEnd() const { return m_nAt == m_Bytes.size(); }

  std::string_view Take(std::size_t n) {
    if (m_bFailed || n > m_Bytes.size() - m_nAt) {
      m_bFailed = true;
      return {};
    }
    const std::string_view part = m_Bytes.substr(m_nAt, n);
    m_nAt += n;
    return part;
  }
  std::uint32_t U32() {
    const std::string_view b = Take(4);
    if (b.size() != 4) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
  }
  std::uint8_t U8() {
    const std::string_view b = Take(1);
    return b.empty() ? 0 : static_cast<std::uint8_t>(b[0]);
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32() {
    const std::uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string_view Text() {
    const std::uint32_t n = U32();
    if (n > kMaxText) m_bFailed = true;
    return Take(n);
  }

private:
  std::string_view m_Bytes;
  std::size_t m_nAt = 0;
  bool m_bFailed = false;
};

// A record's fields in the order of the copy: one list for the writer, the reader and the check.
template <typename Record, typename Fixed, typename Texts>
void ForEachField(Record& r, Fixed&& fixed, Texts&& texts) {
  fixed(r.index);
  fixed(r.indexInAddress);
  fixed(r.readOnly);
  fixed(r.schemeLink);
  fixed(r.typeCode);
  fixed(r.changed);
  fixed(r.attrPeriod);
  fixed(r.access);
  fixed(r.owner);
  fixed(r.decimals);
  fixed(r.lower);
  fixed(r.upper);
  for (auto* text : {&r.name, &r.description, &r.type, &r.value, &r.defaultText, &r.status}) texts(*text);
}

void PutRecord(std::string& out, const ParameterTableRecord& r) {
  ForEachField(
      r,
      [&](const auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        static_assert(sizeof(T) == 1 || sizeof(T) == 4, "a wider field needs a writer and a reader of its own");
        if constexpr (sizeof(T) == 1) {
          PutU8(out, field);
        } else if constexpr (std::is_same_v<T, float>) {
          PutF32(out, field);
        } else {
          PutI32(out, field);
        }
      },
      [&](const std::string& text) { PutText(out, text); });
}

// A fixed field as PutRecord wrote it.
template <typename T>
void TakeFixed(Reader& in, T& field) {
  if constexpr (sizeof(T) == 1) {
    field = in.U8();
  } else if constexpr (std::is_same_v<T, float>) {
    field = in.F32();
  } else {
    field = in.I32();
  }
}

// One record into `r`, whose texts keep their storage from record to record.
void TakeRecord(Reader& in, ParameterTableRecord& r) {
  ForEachField(
      r, [&](auto& field) { TakeFixed(in, field); }, [&](std::string& text) { text = in.Text(); });
}

// The records' part of a cache file made for `key`, checked whole; empty when it is not such a file.
std::string_view RecordsFor(std::string_view bytes, const std::string& key, std::uint32_t& count) {
  if (bytes.size() < sizeof kMagic + 4) return {};
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader trailer(bytes.substr(body.size()));
  if (trailer.U32() != Crc(body)) return {};
  Reader in(body);
  if (in.Take(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) || in.U32() != kFormat) return {};
  const std::uint32_t keySize = in.U32();
  if (in.Take(keySize) != key) return {};
  count = in.U32();
  if (in.Failed() || count > kMaxTableRecords) return {};
  const std::size_t header = sizeof kMagic + 4 + 4 + keySize + 4;
  return body.substr(header);
}

// True when `records` holds exactly `count` well-formed records (their texts looked at, not copied).
bool WellFormed(std::string_view records, std::uint32_t count) {
  Reader in(records);
  ParameterTableRecord scratch;
  for (std::uint32_t i = 0; i < count && !in.Failed(); ++i) {
    ForEachField(
        scratch, [&](auto& field) { TakeFixed(in, field); }, [&](const std::string&) { in.Text(); });
  }
  return !in.Failed() && in.AtEnd();
}

// The temporary name a copy is written under: the copy's name, ".", and mkstemp's six characters.
constexpr std::size_t kTemporarySuffix = 7;
bool IsTemporaryName(std::string_view name) {
  return name.starts_with("table-") && name.size() > kTemporarySuffix &&
         name.substr(0, name.size() - kTemporarySuffix).ends_with(".cache") &&
         name[name.size() - kTemporarySuffix] == '.';
}

// A temporary that nobody holds locked was left by a load killed while it stored its copy. One that
// a running store holds, or that is no plain file of ours, stays.
void RemoveIfLeftOver(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {};
  struct stat named {};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      held.st_uid == ::geteuid() && ::lstat(file.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
      named.st_dev == held.st_dev) {
    ::unlink(file.c_str());
  }
  ::close(fd);
}

// Keeps the newest kMaxCachedTables copies in the folder, and removes the temporaries of killed stores.
void Prune(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::pair<std::int64_t, std::string>> copies;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (IsTemporaryName(name)) RemoveIfLeftOver(dir + std::string(name));
    if (!name.starts_with("table-") || !name.ends_with(".cache")) continue;
    struct stat st {};
    const std::string file = dir + std::string(name);
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    copies.emplace_back(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, file);
  }
  ::closedir(d);
  if (copies.size() <= static_cast<std::size_t>(kMaxCachedTables)) return;
  std::sort(copies.begin(), copies.end());
  for (std::size_t i = 0; i + kMaxCachedTables < copies.size(); ++i) ::unlink(copies[i].second.c_str());
}

// Writes the file whole under a temporary name and puts it in place, so that a reader sees either the
// old copy or the new one.
bool WriteAtomically(const std::string& dir, const std::string& name, std::string_view bytes) {
  std::string temporary = dir + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Locked until it has its place, so that another program's clean-up does not take it for the
  // leftover of a killed store (where there are no locks, such a clean-up at worst costs this store).
  ::flock(fd, LOCK_EX | LOCK_NB);
  const int lockHolder = ::dup(fd);
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
  const bool written = ::close(fd) == 0 && put == bytes.size();
  const bool placed = written && ::rename(temporary.c_str(), (dir + name).c_str()) == 0;
  if (!placed) ::unlink(temporary.c_str());
  if (lockHolder >= 0) ::close(lockHolder);
  return placed;
}

}  // namespace

Copy::Copy(const std::string& path) : m_strPath(RealPath(path)), m_strKey(KeyOf(m_strPath)) {}

bool Copy::Replay(const std::function<void(const ParameterTableRecord&)>& onRecord) const {
  if (m_strKey.empty()) return false;
  const MappedCopy copy(platform::system::CacheDir() + CacheFileName(m_strPath));
  std::uint32_t count = 0;
  const std::string_view records = RecordsFor(copy.Bytes(), m_strKey, count);
  // Checked before the first record goes out: a copy is taken whole or not at all.
  if (records.empty() || !WellFormed(records, count)) return false;
  Reader in(records);
  ParameterTableRecord record;
  for (std::uint32_t i = 0; i < count; ++i) {
    TakeRecord(in, record);
    onRecord(record);
  }
  return true;
}

void Copy::Add(const ParameterTableRecord& record) {
  if (m_strKey.empty()) return;
  PutRecord(m_strRecords, record);
  ++m_nCount;
}

void Copy::Commit(GzipCheck check) {
  if (check != GzipCheck::kWhole || m_strKey.empty() || KeyOf(m_strPath) != m_strKey) return;
  std::string bytes(kMagic, sizeof kMagic);
  PutU32(bytes, kFormat);
  PutText(bytes, m_strKey);
  PutU32(bytes, m_nCount);
  bytes += m_strRecords;
  PutU32(bytes, Crc(bytes));
  const std::string dir = platform::system::CacheDir();
  if (WriteAtomically(dir, CacheFileName(m_strPath), bytes)) Prune(dir);
}

}  // namespace table_cache
