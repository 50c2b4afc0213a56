#pragma once
// The serial ports this computer has: on-board UARTs that really exist (/dev/ttyS* whose uart type is
// known), USB adapters (/dev/ttyUSB*) and modem-class adapters (/dev/ttyACM*), and their "COMn" names.

#include "platform/settings.h"

#include <string>
#include <vector>

namespace platform {

// Where the enumeration looks; tests point it at a folder of their own.
struct SerialScanRoots {
  std::string dev = "/dev";
  std::string sysTty = "/sys/class/tty";
};

// Device paths in a fixed order: ttyS, then ttyUSB, then ttyACM, each by number.
std::vector<std::string> ListSerialDevices(const SerialScanRoots& roots = {});

// The "COMn" names of the ports that exist, by number. A port is known by its alias (also through a
// symbolic link such as /dev/serial/by-id/...), else /dev/ttyS(n-1) is COMn; a port without a name
// gets an alias at the lowest number that neither has an alias nor belongs to an existing ttyS, so
// that it keeps its name from run to run. A port whose alias cannot be saved is left out.
std::vector<std::string> ListSerialPorts(Settings& settings, const SerialScanRoots& roots = {});
std::vector<std::string> ListSerialPorts();  // the user's settings

}  // namespace platform
