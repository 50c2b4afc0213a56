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
  if (const auto alias = settings.GetString(kPortsKey, ComName(n)); alias && IsDevicePath(*alias)) return *alias;
  return text::Format("/dev/ttyS%d", n - 1);
}

std::string ResolveComPort(int n) { return ResolveComPort(Settings::Instance(), n); }

bool SetComAlias(Settings& settings, int n, std::string_view device) {
  if (!InRange(n)) return false;
  if (device.empty()) {
    settings.Delete(kPortsKey, ComName(n));
    return !settings.GetString(kPortsKey, ComName(n)).has_value();
  }
  if (!IsDevicePath(device)) return false;
  return settings.SetString(kPortsKey, ComName(n), device);
}

bool SetComAlias(int n, std::string_view device) { return SetComAlias(Settings::Instance(), n, device); }

std::vector<std::pair<int, std::string>> ComAliases(const Settings& settings) {
  std::vector<std::pair<int, std::string>> out;
  for (const Settings::Value& v : settings.Values(kPortsKey)) {
    const auto n = ParseComName(v.name);
    if (n && v.kind == Settings::Kind::String && IsDevicePath(v.text)) out.emplace_back(*n, v.text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<int, std::string>> ComAliases() { return ComAliases(Settings::Instance()); }

}  // namespace platform
