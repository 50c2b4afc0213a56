/*
 * Scans a device directory for serial ttys and gives each one a stable COM number.
 * ListSerialDevices filters and sorts the paths; ListSerialPorts then matches them against the
 * saved aliases, falls back to the ttyS default, and saves a new alias for what is left. Listing
 * can therefore write to the settings. The numbers in use are collected before any is handed out,
 * so a new alias cannot take the default of a ttyS that comes later.
 */
#include "platform/serial_ports.h"

#include "platform/com_ports.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

struct Found {
  std::size_t family;
  unsigned number;
  std::string path;
};

// The order is the sort order of the listing, and index 0 must stay ttyS: the UART check and the
// default COM numbers test for family 0.
constexpr std::array<std::string_view, 3> kFamilies{"ttyS", "ttyUSB", "ttyACM"};

// "ttyUSB12" -> family 1, number 12; nullopt for any other name.
std::optional<std::pair<std::size_t, unsigned>> Classify(std::string_view name) {
  for (std::size_t f = 0; f < kFamilies.size(); ++f) {
    if (name.size() <= kFamilies[f].size() || name.substr(0, kFamilies[f].size()) != kFamilies[f]) continue;
    std::string_view digits = name.substr(kFamilies[f].size());
    unsigned number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole rest must be digits: "ttySAC0" matches ttyS but leaves "AC0" and is refused.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::pair{f, number};
  }
  return std::nullopt;
}

// The kernel makes a ttyS node for every possible UART; only those with a known uart type are there.
// sysfs tells without opening the port; without sysfs the port itself is asked.
bool UartExists(const SerialScanRoots& roots, const std::string& name, const std::string& path) {
  std::ifstream typeFile(roots.sysTty + "/" + name + "/type");
  if (typeFile) {
    long type = 0;
    return static_cast<bool>(typeFile >> type) && type != PORT_UNKNOWN;
  }
  // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the port from becoming
  // the controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  bool exists = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return exists;
}

bool SameDevice(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  // Follows symbolic links, so a by-id alias matches its ttyUSB node; an alias whose target is
  // gone gives an error and counts as no match.
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

std::vector<std::string> ListSerialDevices(const SerialScanRoots& roots) {
  std::vector<Found> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(roots.dev, ec);
  // A directory that cannot be opened gives an empty list; an error midway keeps what was found.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    std::string name = entry.path().filename().string();
    auto kind = Classify(name);
    if (!kind) continue;
    std::string path = entry.path().string();
    if (kind->first == 0 && !UartExists(roots, name, path)) continue;
    found.push_back(Found{kind->first, kind->second, path});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    // Compares numbers, not text, so ttyUSB2 comes before ttyUSB10.
    return a.family != b.family ? a.family < b.family : a.number < b.number;
  });
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.path));
  return paths;
}

std::vector<std::string> ListSerialPorts(Settings& settings, const SerialScanRoots& roots) {
  const std::vector<std::string> devices = ListSerialDevices(roots);
  const auto aliases = ComAliases(settings);
  std::set<int> taken;  // numbers with an alias, or the default name of an existing ttyS
  for (const auto& alias : aliases) taken.insert(alias.first);
  for (const std::string& device : devices) {
    auto kind = Classify(std::filesystem::path(device).filename().string());
    if (kind && kind->first == 0 && kind->second < static_cast<unsigned>(kMaxComNumber)) {
      taken.insert(static_cast<int>(kind->second) + 1);
    }
  }

  std::map<int, std::string> named;
  for (const std::string& device : devices) {
    int n = 0;
    for (const auto& [number, path] : aliases) {
      if (SameDevice(path, device)) {
        n = number;
        break;
      }
    }
    auto kind = Classify(std::filesystem::path(device).filename().string());
    if (n == 0 && kind && kind->first == 0 && kind->second < static_cast<unsigned>(kMaxComNumber)) {
      int byDefault = static_cast<int>(kind->second) + 1;
      // An alias outranks the default: if COM1 is an alias of ttyUSB0, ttyS0 does not get COM1 and
      // takes a free number below.
      bool aliased = std::any_of(aliases.begin(), aliases.end(), [&](const auto& a) { return a.first == byDefault; });
      if (!aliased) n = byDefault;
    }
    if (n == 0) {
      for (int candidate = 1; candidate <= kMaxComNumber; ++candidate) {
        if (taken.count(candidate) != 0) continue;
        if (SetComAlias(settings, candidate, device)) {
          n = candidate;
          taken.insert(candidate);
        }
        // Only the lowest free number is tried; if saving fails, n stays 0 and the port is
        // skipped.
        break;
      }
    }
    // When two paths lead to one number, the first in device order keeps it.
    if (n != 0 && named.count(n) == 0) named[n] = device;
  }

  std::vector<std::string> names;
  for (const auto& entry : named) names.push_back(ComName(entry.first));
  return names;
}

std::vector<std::string> ListSerialPorts() { return ListSerialPorts(Settings::Instance()); }

}  // namespace platform
