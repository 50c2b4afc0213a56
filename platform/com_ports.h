#pragma once
// "COMn" port names and the alias table that maps them to serial devices. The table lives in the
// settings under kPortsKey as string values named "COMn" holding an absolute device path:
//   [Software\Haldmir\GVZ880\Ports]
//   COM3=sz:/dev/ttyUSB0
// A COM number without an entry means /dev/ttyS(n-1).

#include "platform/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr std::string_view kPortsKey = "Software\\Haldmir\\GVZ880\\Ports";
inline constexpr int kMaxComNumber = 256;

// "COM3" (any case) -> 3; nullopt unless the text is "COM" and a number 1..kMaxComNumber.
std::optional<int> ParseComName(std::string_view name);
// 3 -> "COM3".
std::string ComName(int n);

// The device path of COMn: its alias, or /dev/ttyS(n-1). Empty for a number outside
// 1..kMaxComNumber. An alias that is not an absolute path is ignored. The alias is the first entry
// named "COMn" (any letter case), else the first that spells the number otherwise ("COM03").
std::string ResolveComPort(const Settings& settings, int n);
std::string ResolveComPort(int n);  // the user's settings

// Maps COMn to the device; an empty device removes the alias (under every spelling of the number). false for a number outside the range,
// a device that is not an absolute path, or when the settings cannot be saved.
bool SetComAlias(Settings& settings, int n, std::string_view device);
bool SetComAlias(int n, std::string_view device);

// The valid aliases, by COM number: for each number the one ResolveComPort takes.
std::vector<std::pair<int, std::string>> ComAliases(const Settings& settings);
std::vector<std::pair<int, std::string>> ComAliases();

}  // namespace platform
