/*
 * Reads and writes the program's settings in the one Settings store. The helpers under the
 * program's key check or create the key, then touch the value, and leave the outcome in
 * g_RegistryStatus; reads fall back on the caller's default. The helpers with a key path create
 * that key even for a read, answer with a bool and leave the status alone. The status is one
 * variable for all callers and threads, so it has to be looked at before the next helper call.
 */
#include "model/registry_settings.h"

#include "platform/settings.h"
#include "platform/system.h"
#include "platform/text.h"

namespace model {
namespace {

platform::Settings& Store() { return platform::Settings::Instance(); }

// The program's key for a write. Without an installer nobody else creates it, so a write makes it.
bool OpenProgramKeyForWrite() {
  return Store().KeyExists(platform::kProgramKey) || Store().CreateKey(platform::kProgramKey);
}

// Whether a text fits a buffer of `buffer` bytes as the registry reads it: its Windows-1251 bytes
// and the terminator.
bool FitsBuffer(const std::string& utf8, std::size_t buffer) {
  // "Да" is four bytes in UTF-8 but two in Windows-1251, so it needs a buffer of three.
  return platform::text::Utf8ToCp1251(utf8).size() + 1 <= buffer;
}

}  // namespace

std::uint32_t ReadRegistryDword(std::string_view name, std::uint32_t defaultValue) {
  if (!Store().KeyExists(platform::kProgramKey)) {
    g_RegistryStatus = kRegistryKeyFailed;
    return defaultValue;
  }
  const auto value = Store().GetDword(platform::kProgramKey, name);
  // A stored 0 is a value too; the default stands in only when nothing could be read.
  if (!value) {
    g_RegistryStatus = kRegistryValueFailed;
    return defaultValue;
  }
  g_RegistryStatus = kRegistryOk;
  return *value;
}

void WriteRegistryDword(std::string_view name, std::uint32_t value) {
  if (!OpenProgramKeyForWrite()) {
    g_RegistryStatus = kRegistryKeyFailed;
    return;
  }
  g_RegistryStatus =
      Store().SetDword(platform::kProgramKey, name, value) ? kRegistryOk : kRegistryValueFailed;
}

std::string ReadRegistryString(std::string_view name, std::string_view defaultText) {
  if (!Store().KeyExists(platform::kProgramKey)) {
    g_RegistryStatus = kRegistryKeyFailed;
    return std::string(defaultText);
  }
  // Looked up first so that a missing value is told apart from one that is there but cannot be
  // read as a text.
  bool exists = false;
  for (const auto& v : Store().Values(platform::kProgramKey))
    if (platform::text::EqualsNoCase(v.name, name)) exists = true;
  if (!exists) {
    g_RegistryStatus = kRegistrySizeFailed;
    return std::string(defaultText);
  }
  const auto text = Store().GetString(platform::kProgramKey, name);
  if (!text) {
    g_RegistryStatus = kRegistryValueFailed;
    return std::string(defaultText);
  }
  g_RegistryStatus = kRegistryOk;
  return *text;
}

void WriteRegistryString(std::string_view name, std::string_view text) {
  if (!OpenProgramKeyForWrite()) {
    g_RegistryStatus = kRegistryKeyFailed;
    return;
  }
  g_RegistryStatus =
      Store().SetString(platform::kProgramKey, name, text) ? kRegistryOk : kRegistryValueFailed;
}

bool WriteRegistryStringAt(std::string_view keyPath, std::string_view text, std::string_view name) {
  if (!Store().CreateKey(keyPath)) return false;
  return Store().SetString(keyPath, name, text);
}

bool WriteRegistryStringIfMissing(std::string_view text, std::string_view name,
                                  std::string_view keyPath) {
  if (!Store().CreateKey(keyPath)) return false;
  // A value of the other kind counts as present: it can be read, only not as a text.
  if (Store().GetDword(keyPath, name)) return false;
  // One byte tighter than ReadRegistryStringAt: a text of up to 1022 Windows-1251 bytes is kept, a
  // longer one is overwritten.
  const auto existing = Store().GetString(keyPath, name);
  if (existing && FitsBuffer(*existing, kRegistryTextBuffer - 1)) return false;
  return Store().SetString(keyPath, name, text);
}

bool ReadRegistryStringAt(std::string& out, std::string_view keyPath, std::string_view name) {
  // Cleared before the arguments are used, so `keyPath` and `name` must not be views into `out`.
  out.clear();
  if (!Store().CreateKey(keyPath)) return false;
  const auto text = Store().GetString(keyPath, name);
  if (!text || !FitsBuffer(*text, kRegistryTextBuffer)) return false;
  out = *text;
  return true;
}

std::string ReadDataDirectory() {
  return ReadRegistryString("datadirectory", platform::system::DefaultDataDirectory());
}

}  // namespace model
