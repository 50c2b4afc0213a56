#pragma once
// The program's settings in place of the registry: the same key paths and value names, 32-bit numbers
// (DWORD) and texts kept apart, in one INI-style UTF-8 file.
//
// The file. `Settings::Instance()` uses, in this order:
//   $GVZ880_CONFIG                                   when set and not empty (the demo's own file)
//   $XDG_CONFIG_HOME/haldmir/gvz880.conf             when XDG_CONFIG_HOME is an absolute path
//   ~/.config/haldmir/gvz880.conf                    otherwise
// Its folders are made (mode 0700) on the first write; the file is always rewritten as a whole,
// atomically, with mode 0600 (it holds the access passwords).
//
// Layout: one section per key, values below it:
//   [Software\Haldmir\GVZ880]
//   baud_rate=dword:00002580
//   datadirectory=sz:/usr/share/gvz880/data/
// In names and texts a backslash, '=', a line feed, a carriage return and NUL are written as
// "\\", "\=", "\n", "\r" and "\0", so any text round-trips. Lines starting with ';' or '#' are comments.
// A line that cannot be read (and everything under a section header that cannot be read) is ignored,
// but kept in the file as it stands when the file is rewritten.
//
// Key paths and value names compare without regard to the case of Latin letters, as in the registry;
// leading and trailing backslashes of a key path are ignored. A key exists when it was created or
// holds a value, and so do its parent keys. Every call sees the file as it is now: it is read again
// whenever it changed on disk (another instance of the program, or a hand edit). A change holds an
// advisory lock (flock) on the file from its read to its write, so that two programs that change
// different values at the same time keep both.
//
// Thread-safe: every call takes the store's one mutex.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// The program's key and the device maker's key.
inline constexpr std::string_view kProgramKey = "Software\\Haldmir\\GVZ880";
inline constexpr std::string_view kDevicesKey = "Software\\Haldmir\\Devices\\GVZ880";

class Settings {
public:
  enum class Kind { Dword, String };
  struct Value {
    std::string name;
    Kind kind = Kind::String;
    std::uint32_t dword = 0;  // when kind is Dword
    std::string text;         // when kind is String
  };

  // The user's store (see above). The path is worked out again on every call: when the environment
  // names another file (tests change XDG_CONFIG_HOME), the same object switches to it.
  static Settings& Instance();
  // The file Instance() would use now.
  static std::string DefaultPath();

  // A store on the given file.
  explicit Settings(std::string path);
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  std::string path() const;

  // nullopt when the value is missing or is of the other kind.
  std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name) const;
  std::optional<std::string> GetString(std::string_view key, std::string_view name) const;

  // Creates the key when missing, sets the value (replacing one of either kind) and saves the file.
  // false when the key path is invalid or the file cannot be written; the store is then unchanged.
  bool SetDword(std::string_view key, std::string_view name, std::uint32_t value);
  bool SetString(std::string_view key, std::string_view name, std::string_view text);

  // true when the value existed and the file without it was saved.
  bool Delete(std::string_view key, std::string_view name);

  bool KeyExists(std::string_view key) const;
  // true when the key exists afterwards (it is saved at once, empty if need be).
  bool CreateKey(std::string_view key);

  // The values of the key in file order; empty when the key has none.
  std::vector<Value> Values(std::string_view key) const;

  // What went wrong with the file, in Russian with the system's reason; empty when nothing did.
  // ReadProblem: the file is there but cannot be read, so the store holds none of its values (and
  // never overwrites it). WriteProblem: the last change that had to be saved was not; a change
  // saved since clears it. A change to the value already stored saves nothing and cannot fail.
  std::string ReadProblem() const;
  std::string WriteProblem() const;

private:
  struct Line {
    bool isValue = false;
    Value value;      // when isValue
    std::string raw;  // a comment or a line that could not be read, kept as it was
  };
  struct Section {
    std::string key;
    std::vector<Line> lines;
  };
  struct Document {
    std::vector<std::string> preamble;
    std::vector<Section> sections;
  };
  struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  };

  static Settings& Shared();
  void SwitchTo(const std::string& path);

  void RefreshLocked() const;
  void FreshLocked() const;
  void ReadLocked(const FileStamp& now) const;
  bool SaveLocked(const Document& doc);
  const Value* FindLocked(std::string_view key, std::string_view name) const;
  bool SetLocked(std::string_view key, Value value);

  static Document Parse(std::string_view text);
  // Sets the value in a section's lines: in place of one of the same name, else where a later read of
  // the file finds it.
  static void PutValue(std::vector<Line>& lines, Value value);
  static std::string Serialize(const Document& doc);
  static FileStamp StampOf(const std::string& path);

  mutable std::mutex mutex_;
  std::string path_;
  mutable Document doc_;
  mutable FileStamp stamp_;
  mutable bool loaded_ = false;
  mutable bool readable_ = true;  // false when the file exists but could not be read
  mutable std::string readProblem_;
  std::string writeProblem_;
};

}  // namespace platform
