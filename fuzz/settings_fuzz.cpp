// The settings file (the registry stand-in) as the program reads it: every section and value line,
// the values the program asks for, the key listing; then a value written, which rewrites the whole
// file. After the rewrite a fresh read must find every value the file held before, unchanged, and the
// one written: a hand-edited file must never lose a setting because the program saved another one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"
#include "platform/text.h"
#include "support/fuzz_support.h"

namespace {

constexpr char kWrittenName[] = "fuzz_written";
constexpr char kWrittenText[] = "a=b\\c\nd";

// The keys the program uses, and those the file names in its section headers.
std::vector<std::string> KeysOf(std::string_view text) {
  std::vector<std::string> keys = {std::string(platform::kProgramKey), std::string(platform::kDevicesKey),
                                   std::string(platform::kProgramKey) + "\\Ports",
                                   std::string(platform::kProgramKey) + "\\Recent File List"};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') keys.emplace_back(line.substr(1, line.size() - 2));
  }
  return keys;
}

bool Same(const platform::Settings::Value& a, const platform::Settings::Value& b) {
  return a.name == b.name && a.kind == b.kind && a.dword == b.dword && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteWorkFile("settings.conf", fuzz::Bytes(data, size));
  const std::vector<std::string> keys =
      KeysOf(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::vector<platform::Settings::Value>> before;
  {
    platform::Settings settings(path);
    for (const std::string& key : keys) before.push_back(settings.Values(key));
    (void)settings.GetDword(platform::kProgramKey, "baud_rate");
    (void)settings.GetString(platform::kProgramKey, "datadirectory");
    (void)settings.KeyExists(platform::kDevicesKey);
    if (!settings.SetString(platform::kProgramKey, kWrittenName, kWrittenText)) {
      fuzz::PropertyFailed("a setting could not be written");
    }
  }
  platform::Settings reread(path);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    for (const platform::Settings::Value& value : before[k]) {
      if (keys[k] != platform::kProgramKey || !platform::text::EqualsNoCase(value.name, kWrittenName)) {
        bool found = false;
        for (const platform::Settings::Value& now : reread.Values(keys[k])) found = found || Same(now, value);
        if (!found) fuzz::PropertyFailed("saving a setting lost \"" + value.name + "\" of [" + keys[k] + "]");
      }
    }
  }
  if (reread.GetString(platform::kProgramKey, kWrittenName) != std::string(kWrittenText)) {
    fuzz::PropertyFailed("the setting written does not read back");
  }
  return 0;
}
