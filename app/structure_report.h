#pragma once
// The structure report: for each function block that can belong to one of the device's two control
// objects, one line telling which object it belongs to or why that cannot be said. The ownership is
// worked out by the Device from the structure parameters; this only assembles the lines.

#include <string>

class Device;

namespace app {

class CGVZ880Doc;

// 12 lines (measuring channels, switches, signal converters); at the full access level (2) also the
// actuator zones, the keys and the output elements, 24 lines in all. For a special modification (any
// but the standard device) a key without data is reported as missing or not initialised.
std::string BuildStructureReport(Device& device, int accessLevel, int modification);
// The report of the document's device at the program's access level.
std::string BuildStructureReport(CGVZ880Doc& doc);
// Whether the report lacks values that reading the structure parameters would bring.
bool ReportLacksData(const std::string& report);

}  // namespace app
