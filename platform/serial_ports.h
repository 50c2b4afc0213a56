#pragma once
// The serial ports this computer has: on-board UARTs that really exist (/dev/ttyS* whose uart type is
// known), USB adapters (/dev/ttyUSB*) and modem-class adapters (/dev/ttyACM*).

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

}  // namespace platform
