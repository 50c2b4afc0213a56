// The "COMn" alias table kept in the settings.

#include "platform/com_ports.h"

#include "platform/text.h"

#include <algorithm>

namespace platform {
namespace {

bool IsDevicePath(std::string_view path) {
  return !path.empty() && path.front() == '/' &&
         std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool InRange(int n) { return n >= 1 && n <= kMaxComNumber; }

// The entry of the table that decides what COMn opens: the first of the number's own name ("COM3", in
// any letter case, the one the settings find), else the first that spells the number otherwise
// ("COM03", written by hand). The port list and the port's open must both go by the same entry:
// otherwise the list offers an adapter as COM3 and the open takes /dev/ttyS2.
const Settings::Value* DecidingEntry(const std::vector<Settings::Value>& values, int n) {
  const std::string own = ComName(n);
  const Settings::Value* other = nullptr;
  for (const Settings::Value& v : values) {
    if (text::EqualsNoCase(v.name, own)) return &v;
    if (!other && ParseComName(v.name) == n) other = &v;
  }
  return other;
}

const std::string* UsableAlias(const Settings::Value* entry) {
  return entry && entry->kind == Settings::Kind::String && IsDevicePath(entry->text) ? &entry->text : nullptr;
}

}  // namespace

std::optional<int> ParseComName(std::string_view name) {
  if (name.size() < 4 || name.size() > 6 || !text::EqualsNoCase(name.substr(0, 3), "COM")) return std::nullopt;
  int n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (!InRange(n)) return std::nullopt;
  return n;
}

std::string ComName(int n) { return text::Format("COM%d", n); }

std::string ResolveComPort(const Settings& settings, int n) {
  if (!InRange(n)) return {};
  const std::vector<Settings::Value> values = settings.Values(kPortsKey);
  if (const std::string* alias = UsableAlias(DecidingEntry(values, n))) return *alias;
  return text::Format("/dev/ttyS%d", n - 1);
}

std::string ResolveComPort(int n) { return ResolveComPort(Settings::Instance(), n); }

bool SetComAlias(Settings& settings, int n, std::string_view device) {
  if (!InRange(n)) return false;
  if (device.empty()) {
    // Every spelling of the number goes: one left behind would take the removed one's place.
    for (;;) {
      const std::vector<Settings::Value> values = settings.Values(kPortsKey);
      const Settings::Value* entry = DecidingEntry(values, n);
      if (!entry) return true;
      if (!settings.Delete(kPortsKey, entry->name)) return false;
    }
  }
  if (!IsDevicePath(device)) return false;
  return settings.SetString(kPortsKey, ComName(n), device);
}

bool SetComAlias(int n, std::string_view device) { return SetComAlias(Settings::Instance(), n, device); }

std::vector<std::pair<int, std::string>> ComAliases(const Settings& settings) {
  const std::vector<Settings::Value> values = settings.Values(kPortsKey);
  std::vector<int> numbers;
  for (const Settings::Value& v : values) {
    if (const auto n = ParseComName(v.name)) numbers.push_back(*n);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::pair<int, std::string>> out;
  for (int n : numbers) {
    if (const std::string* alias = UsableAlias(DecidingEntry(values, n))) out.emplace_back(n, *alias);
  }
  return out;
}

std::vector<std::pair<int, std::string>> ComAliases() { return ComAliases(Settings::Instance()); }

}  // namespace platform
