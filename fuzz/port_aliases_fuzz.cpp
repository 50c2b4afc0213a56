// The "COMn" alias table of the settings file (hand-edited, or written by an older run) as the port
// list and the port's open use it: the aliases listed, each COM number resolved to its device, then
// the enumeration of a folder of two adapters, which names each and saves an alias for one without.
// Every alias listed must be the device its COM number opens, and every name the port list shows must
// open one of the adapters, a different one for each name: otherwise the user picks a port and the
// program opens another.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/com_ports.h"
#include "platform/serial_ports.h"
#include "platform/settings.h"
#include "support/fuzz_support.h"

namespace {

constexpr const char* kAdapters[] = {"ttyUSB0", "ttyACM1"};

platform::SerialScanRoots MakeRoots() {
  platform::SerialScanRoots roots;
  roots.dev = fuzz::WorkFolder() + "dev";
  roots.sysTty = fuzz::WorkFolder() + "sys";
  std::filesystem::create_directories(roots.dev);
  std::filesystem::create_directories(roots.sysTty);
  for (const char* name : kAdapters) fuzz::WriteWorkFile(std::string("dev/") + name, {});
  return roots;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(a, b, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const platform::SerialScanRoots roots = MakeRoots();
  const std::string path = fuzz::WriteWorkFile("ports.conf", fuzz::Bytes(data, size));
  platform::Settings settings(path);

  for (const auto& [n, device] : platform::ComAliases(settings)) {
    if (platform::ResolveComPort(settings, n) != device) {
      fuzz::PropertyFailed("the alias list gives " + platform::ComName(n) + " as " + device + ", but it opens " +
                           platform::ResolveComPort(settings, n));
    }
  }

  const std::vector<std::string> names = platform::ListSerialPorts(settings, roots);
  std::set<std::string> opened;
  for (const std::string& name : names) {
    const auto n = platform::ParseComName(name);
    if (!n || platform::ComName(*n) != name) fuzz::PropertyFailed("the port list shows \"" + name + "\"");
    const std::string device = platform::ResolveComPort(settings, *n);
    bool adapter = false;
    for (const char* a : kAdapters) adapter = adapter || SameFile(device, roots.dev + "/" + a);
    if (!adapter) fuzz::PropertyFailed("the port list shows " + name + ", which opens " + device + ", no adapter");
    for (const std::string& other : opened) {
      if (SameFile(other, device)) fuzz::PropertyFailed("two names of the port list open " + device);
    }
    opened.insert(device);
  }
  return 0;
}
