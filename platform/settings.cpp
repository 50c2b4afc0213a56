// The registry stand-in: one INI-style file, read again when it changes, rewritten atomically.

#include "platform/settings.h"

#include "platform/archive.h"
#include "platform/error_text.h"
#include "platform/system.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kStringPrefix = "sz:";
constexpr char kCannotMakeFolder[] = "Не удалось создать папку";
constexpr std::string_view kFileComment =
    "; GVZ880 configurator settings. One section per key; name=dword:<8 hex digits> or name=sz:<text>.";

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeadingBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Without the blanks a hand-edited line puts around a name or a number; a blank written escaped
// ("\ ") belongs to the name.
std::string_view TrimBlanks(std::string_view s) {
  s = TrimLeadingBlanks(s);
  while (!s.empty() && IsBlank(s.back())) {
    std::size_t backslashes = 0;
    while (backslashes + 1 < s.size() && s[s.size() - 2 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2) break;
    s.remove_suffix(1);
  }
  return s;
}

// A key path without its outer backslashes; nullopt when empty, with an empty part or a control
// character (which would break the section header).
std::optional<std::string> NormalizeKey(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  if (key.empty() || key.find("\\\\") != std::string_view::npos) return std::nullopt;
  if (std::any_of(key.begin(), key.end(), IsControl)) return std::nullopt;
  return std::string(key);
}

bool IsSameOrParent(std::string_view parent, std::string_view key) {
  if (key.size() < parent.size() || !text::EqualsNoCase(key.substr(0, parent.size()), parent)) return false;
  return key.size() == parent.size() || key[parent.size()] == '\\';
}

std::string Escape(std::string_view s, bool isName) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '=': out += "\\="; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default:
        // A name must not look like a section header or a comment, and blanks around it would be
        // taken for the layout of a hand-edited line.
        if (isName && i == 0 && (c == '[' || c == ';' || c == '#')) out += '\\';
        if (isName && IsBlank(c) && (i == 0 || i + 1 == s.size())) out += '\\';
        out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      default: out += s[i];
    }
  }
  return out;
}

std::size_t FirstUnescapedEquals(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '=') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::optional<std::uint32_t> ParseHex32(std::string_view s) {
  if (s.empty() || s.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && text::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

std::optional<Settings::Value> ParseValueLine(std::string_view line) {
  const std::size_t eq = FirstUnescapedEquals(line);
  if (eq == std::string_view::npos) return std::nullopt;
  auto name = Unescape(TrimBlanks(line.substr(0, eq)));
  if (!name) return std::nullopt;
  // The text after "sz:" is the value as it stands, blanks included.
  const std::string_view data = TrimLeadingBlanks(line.substr(eq + 1));
  Settings::Value v;
  v.name = std::move(*name);
  if (StartsWithNoCase(data, kDwordPrefix)) {
    const auto number = ParseHex32(TrimBlanks(data.substr(kDwordPrefix.size())));
    if (!number) return std::nullopt;
    v.kind = Settings::Kind::Dword;
    v.dword = *number;
    return v;
  }
  if (StartsWithNoCase(data, kStringPrefix)) {
    auto textValue = Unescape(data.substr(kStringPrefix.size()));
    if (!textValue) return std::nullopt;
    v.kind = Settings::Kind::String;
    v.text = std::move(*textValue);
    return v;
  }
  return std::nullopt;
}

std::string ValueLine(const Settings::Value& v) {
  std::string line = Escape(v.name, true) + "=";
  if (v.kind == Settings::Kind::Dword) {
    line += std::string(kDwordPrefix) + text::Format("%08x", static_cast<unsigned>(v.dword));
  } else {
    line += std::string(kStringPrefix) + Escape(v.text, false);
  }
  return line;
}

// A line kept as it stood, with its end. Reading takes one CR off a line's end, so a line that still
// ends in one gets it back: written with LF only it would read as another line (an unreadable header
// "[key]\r" would become the header of a key, and the lines it hid would count again).
std::string KeptLine(const std::string& raw) { return raw + (!raw.empty() && raw.back() == '\r' ? "\r\n" : "\n"); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  return path.substr(0, slash);
}

// Held by a store from its read of the file to its write: every change rewrites the whole file, so
// another program's store (or a second store on the file in this one) that wrote between the two
// would have its value dropped. The lock is on the file itself; as a write replaces the file, a lock
// won on a file that has been replaced meanwhile is let go and taken on the new one.
class FileWriteLock {
public:
  // `create`: a missing file is made (empty) to hold the lock, for a change that writes it anyway.
  FileWriteLock(const std::string& path, bool create) {
    // A lock that somebody keeps for good must not stop the program: after this long the change
    // goes ahead as it would without the lock.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    if (const std::string folder = FolderOf(path); create && !folder.empty()) system::MakeFolders(folder, 0700);
    while (std::chrono::steady_clock::now() < giveUp) {
      // O_NONBLOCK: a FIFO put in the file's place must not block the open.
      int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT && create) {
        // O_EXCL: never made through a link that leads nowhere (somebody else's, in a shared folder).
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat st {};
        if (fd < 0 && errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) continue;
      }
      if (fd < 0) return;  // nothing to lock: the change reads and writes the file without the lock
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
          fd_ = fd;
          return;
        }
        ::close(fd);  // replaced since it was opened: the file to lock is the new one
        continue;
      }
      const int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~FileWriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

private:
  int fd_ = -1;
};

}  // namespace

// --- Where the user's file is ---------------------------------------------------------------------

std::string Settings::DefaultPath() {
  if (const char* own = std::getenv("GVZ880_CONFIG"); own && *own) return own;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const std::string home = system::HomeDir();
    base = (home.empty() ? std::string(".") : home) + "/.config";
  }
  return base + "/haldmir/gvz880.conf";
}

Settings& Settings::Shared() {
  static Settings shared(DefaultPath());
  return shared;
}

Settings& Settings::Instance() {
  Settings& s = Shared();
  s.SwitchTo(DefaultPath());
  return s;
}

Settings::Settings(std::string path) : path_(std::move(path)) {}

void Settings::SwitchTo(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (path == path_) return;
  path_ = path;
  doc_ = {};
  stamp_ = {};
  loaded_ = false;
  readProblem_.clear();
  writeProblem_.clear();
}

std::string Settings::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

// --- The file -------------------------------------------------------------------------------------

Settings::FileStamp Settings::StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void Settings::RefreshLocked() const {
  const FileStamp now = StampOf(path_);
  if (loaded_ && now == stamp_) return;
  ReadLocked(now);
}

void Settings::ReadLocked(const FileStamp& now) const {
  doc_ = {};
  readable_ = true;
  readProblem_.clear();
  if (now.exists) {
    try {
      const auto bytes = ReadWholeFile(path_);
      doc_ = Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
      readable_ = false;  // never overwrite a file we could not read
      readProblem_ = e.what();
    }
  }
  stamp_ = now;
  loaded_ = true;
}

// Under the file's lock the file is read whatever its stamp says: a file written by another program
// within the same tick of the clock, at the same size and on the inode that an earlier version freed,
// has the stamp of the one read before.
void Settings::FreshLocked() const { ReadLocked(StampOf(path_)); }

Settings::Document Settings::Parse(std::string_view text) {
  Document doc;
  // Editors on other systems start a UTF-8 file with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t current = 0;  // index + 1 of the section being read; 0 before the first
  bool ignoring = false;  // under a section header that could not be read
  auto keepRaw = [&](std::string_view line) {
    Line raw;
    raw.raw = std::string(line);
    if (current) {
      doc.sections[current - 1].lines.push_back(std::move(raw));
    } else {
      doc.preamble.push_back(std::move(raw.raw));
    }
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // A header or a comment may be indented by hand; a value line keeps its text as it is.
    const std::string_view raw = line;
    if (const std::string_view trimmed = TrimLeadingBlanks(line); !trimmed.empty() && (trimmed.front() == '[' ||
        trimmed.front() == ';' || trimmed.front() == '#')) {
      line = TrimBlanks(trimmed);
    }
    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      const auto key = close == std::string_view::npos ? std::nullopt : NormalizeKey(line.substr(1, close - 1));
      if (!key || close != line.size() - 1) {
        keepRaw(line);  // still a header when saved: what follows it stays unread
        ignoring = true;
        continue;
      }
      const auto it = std::find_if(doc.sections.begin(), doc.sections.end(),
                                   [&](const Section& s) { return text::EqualsNoCase(s.key, *key); });
      current = static_cast<std::size_t>(it - doc.sections.begin()) + 1;
      if (it == doc.sections.end()) doc.sections.push_back({*key, {}});
      ignoring = false;
      continue;
    }
    if (line.front() == ';' || line.front() == '#' || ignoring || !current) {
      keepRaw(raw);
      continue;
    }
    auto value = ParseValueLine(line);
    if (!value) {
      keepRaw(raw);
      continue;
    }
    // A later line of the same name wins, as a second write would.
    PutValue(doc.sections[current - 1].lines, std::move(*value));
  }
  return doc;
}

void Settings::PutValue(std::vector<Line>& lines, Value value) {
  auto same = std::find_if(lines.begin(), lines.end(),
                           [&](const Line& l) { return l.isValue && text::EqualsNoCase(l.value.name, value.name); });
  if (same != lines.end()) {
    same->value = std::move(value);
    return;
  }
  // At the end, but never after a section header that could not be read: what follows such a header
  // is not read as this key's. (A section that appears twice in the file holds the unreadable header
  // of its first part among its lines, with the values of its second part to come.)
  auto lastValue = std::find_if(lines.rbegin(), lines.rend(), [](const Line& l) { return l.isValue; });
  auto at = std::find_if(lastValue.base(), lines.end(), [](const Line& l) { return l.raw.starts_with('['); });
  lines.insert(at, {true, std::move(value), {}});
}

std::string Settings::Serialize(const Document& doc) {
  std::string out;
  for (const std::string& line : doc.preamble) out += KeptLine(line);
  for (const Section& s : doc.sections) {
    if (!out.empty()) out += "\n";
    out += "[" + s.key + "]\n";
    for (const Line& l : s.lines) out += l.isValue ? ValueLine(l.value) + "\n" : KeptLine(l.raw);
  }
  return out;
}

bool Settings::SaveLocked(const Document& doc) {
  if (!readable_) {
    writeProblem_ = readProblem_;
    return false;
  }
  if (const std::string folder = FolderOf(path_); !folder.empty() && !system::MakeFolders(folder, 0700)) {
    // A file where a folder of the path should be leaves EEXIST behind.
    const int err = errno == EEXIST || errno == 0 ? ENOTDIR : errno;
    writeProblem_ = std::string(kCannotMakeFolder) + " \"" + folder + "\": " + SystemErrorText(err);
    return false;
  }
  const std::string bytes = Serialize(doc);
  try {
    WriteFileAtomically(path_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                        0600);
  } catch (const std::exception& e) {
    writeProblem_ = e.what();
    return false;
  }
  writeProblem_.clear();
  doc_ = doc;
  stamp_ = StampOf(path_);
  return true;
}

// --- Values ---------------------------------------------------------------------------------------

const Settings::Value* Settings::FindLocked(std::string_view key, std::string_view name) const {
  const auto normal = NormalizeKey(key);
  if (!normal) return nullptr;
  for (const Section& s : doc_.sections) {
    if (!text::EqualsNoCase(s.key, *normal)) continue;
    for (const Line& l : s.lines) {
      if (l.isValue && text::EqualsNoCase(l.value.name, name)) return &l.value;
    }
  }
  return nullptr;
}

std::optional<std::uint32_t> Settings::GetDword(std::string_view key, std::string_view name) const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  const Value* v = FindLocked(key, name);
  if (!v || v->kind != Kind::Dword) return std::nullopt;
  return v->dword;
}

std::optional<std::string> Settings::GetString(std::string_view key, std::string_view name) const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  const Value* v = FindLocked(key, name);
  if (!v || v->kind != Kind::String) return std::nullopt;
  return v->text;
}

bool Settings::SetLocked(std::string_view key, Value value) {
  const auto normal = NormalizeKey(key);
  if (!normal) return false;
  const FileWriteLock fileLock(path_, true);
  FreshLocked();
  // Nothing to save: a settings file kept read-only on purpose takes the values it holds.
  if (const Value* stored = FindLocked(*normal, value.name); stored && stored->kind == value.kind &&
      (value.kind == Kind::Dword ? stored->dword == value.dword : stored->text == value.text)) {
    return true;
  }
  Document doc = doc_;
  if (doc.preamble.empty() && doc.sections.empty()) doc.preamble.emplace_back(kFileComment);
  auto section = std::find_if(doc.sections.begin(), doc.sections.end(),
                              [&](const Section& s) { return text::EqualsNoCase(s.key, *normal); });
  if (section == doc.sections.end()) {
    doc.sections.push_back({*normal, {}});
    section = doc.sections.end() - 1;
  }
  PutValue(section->lines, std::move(value));
  return SaveLocked(doc);
}

bool Settings::SetDword(std::string_view key, std::string_view name, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  Value v;
  v.name = std::string(name);
  v.kind = Kind::Dword;
  v.dword = value;
  return SetLocked(key, std::move(v));
}

bool Settings::SetString(std::string_view key, std::string_view name, std::string_view textValue) {
  std::lock_guard lock(mutex_);
  Value v;
  v.name = std::string(name);
  v.kind = Kind::String;
  v.text = std::string(textValue);
  return SetLocked(key, std::move(v));
}

bool Settings::Delete(std::string_view key, std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto normal = NormalizeKey(key);
  if (!normal) return false;
  const FileWriteLock fileLock(path_, false);
  FreshLocked();
  Document doc = doc_;
  for (Section& s : doc.sections) {
    if (!text::EqualsNoCase(s.key, *normal)) continue;
    auto it = std::find_if(s.lines.begin(), s.lines.end(),
                           [&](const Line& l) { return l.isValue && text::EqualsNoCase(l.value.name, name); });
    if (it == s.lines.end()) return false;
    s.lines.erase(it);
    return SaveLocked(doc);
  }
  return false;
}

bool Settings::KeyExists(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto normal = NormalizeKey(key);
  if (!normal) return false;
  RefreshLocked();
  return std::any_of(doc_.sections.begin(), doc_.sections.end(),
                     [&](const Section& s) { return IsSameOrParent(*normal, s.key); });
}

bool Settings::CreateKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto normal = NormalizeKey(key);
  if (!normal) return false;
  RefreshLocked();
  if (std::any_of(doc_.sections.begin(), doc_.sections.end(),
                  [&](const Section& s) { return IsSameOrParent(*normal, s.key); })) {
    return true;
  }
  const FileWriteLock fileLock(path_, true);
  FreshLocked();
  Document doc = doc_;
  if (doc.preamble.empty() && doc.sections.empty()) doc.preamble.emplace_back(kFileComment);
  doc.sections.push_back({*normal, {}});
  return SaveLocked(doc);
}

std::string Settings::ReadProblem() const {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  return readProblem_;
}

std::string Settings::WriteProblem() const {
  std::lock_guard lock(mutex_);
  return writeProblem_;
}

std::vector<Settings::Value> Settings::Values(std::string_view key) const {
  std::lock_guard lock(mutex_);
  std::vector<Value> out;
  const auto normal = NormalizeKey(key);
  if (!normal) return out;
  RefreshLocked();
  for (const Section& s : doc_.sections) {
    if (!text::EqualsNoCase(s.key, *normal)) continue;
    for (const Line& l : s.lines) {
      if (l.isValue) out.push_back(l.value);
    }
  }
  return out;
}

}  // namespace platform
