#pragma once
// What the fuzz targets share: a folder of the process's own that the settings, the data folders and
// the runtime folder point into (so a campaign never touches the user's files), a prompt that answers
// every box with its default without recording it, files written from an input, and a gzip member of
// given bytes (for the targets that also feed the parsers behind a valid compression layer).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A fresh folder under $TMPDIR (or /tmp), made on the first call and removed when the process exits
// normally. Ends with '/'.
const std::string& WorkFolder();

// Points GVZ880_CONFIG, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR into the work folder, copies
// the small data directory there and makes the copy the setting "datadirectory", installs the quiet
// prompt and puts the application state at its start with the given mode flags. Once per process.
void PrepareProgram(std::uint32_t modeFlags);

// The small data directory of the fuzz targets, written by the build; ends with '/'.
std::string SmallDataDirectory();
// Its copy in the work folder, which the program reads and the archive targets replace files of.
std::string DataDirectory();

// Writes the bytes to `name` in the work folder, replacing what was there; returns the path.
std::string WriteWorkFile(std::string_view name, std::span<const std::uint8_t> bytes);

// One gzip member holding `bytes` (deflated, with the right CRC-32 and size in its trailer).
std::vector<std::uint8_t> GzipMember(std::span<const std::uint8_t> bytes);

// The input as bytes.
inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) { return {data, size}; }

// Ends the process with a report when a property of the program's own output does not hold (a
// crash the fuzzer keeps the input of).
[[noreturn]] void PropertyFailed(const std::string& what);

}  // namespace fuzz
