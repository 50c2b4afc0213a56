#pragma once
// The program's settings helpers on the settings store (the registry's stand-in). The first four work
// under the program's key "Software\Haldmir\GVZ880" and report their outcome in g_RegistryStatus;
// the keyed three take a key path of their own (the machine-wide keys of the registry become the same
// key paths in the one settings file).

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace model {

// Outcome of the last call of the four helpers under the program's key.
inline constexpr int kRegistryOk = 0;
inline constexpr int kRegistryValueFailed = 1;  // reading or writing the value failed (also: missing)
inline constexpr int kRegistryKeyFailed = 2;    // the key could not be opened
inline constexpr int kRegistrySizeFailed = 3;   // the size of a text value could not be queried
inline std::atomic<int> g_RegistryStatus{kRegistryOk};

// The buffers of the keyed helpers: a text that does not fit (terminator included) is not read.
inline constexpr std::size_t kRegistryTextBuffer = 1024;

// The stored number, or `defaultValue` when the key or a 32-bit value of that name is missing.
std::uint32_t ReadRegistryDword(std::string_view name, std::uint32_t defaultValue);
void WriteRegistryDword(std::string_view name, std::uint32_t value);
// The stored text, or `defaultText` when the key or a text value of that name is missing.
std::string ReadRegistryString(std::string_view name, std::string_view defaultText);
void WriteRegistryString(std::string_view name, std::string_view text);
// The data directory setting ("datadirectory"), or the installed demo data when it is missing; it
// may lack its trailing separator.
std::string ReadDataDirectory();

// Creates the key when missing and writes the text; true on success.
bool WriteRegistryStringAt(std::string_view keyPath, std::string_view text, std::string_view name);
// Creates the key when missing and writes the text only when no value of that name can be read;
// true when it was written.
bool WriteRegistryStringIfMissing(std::string_view text, std::string_view name,
                                  std::string_view keyPath);
// Creates the key when missing and reads the text into `out` (empty on failure); true on success.
bool ReadRegistryStringAt(std::string& out, std::string_view keyPath, std::string_view name);

}  // namespace model
