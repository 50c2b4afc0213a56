#pragma once
// What the simulated device holds, in the program's terms: the value text the program would show for
// a parameter's device value, and the lines of an "elog" file.

#include <set>
#include <string>

#include "model/parameter.h"
#include "sim/simulator.h"

namespace linktest {

// The device's value of the parameter as the parameter would show it after reading it from a reply
// in the request's layout; "" when the device has no such value.
std::string DeviceValueText(const sim::Simulator& device, const model::Parameter& parameter);

// The lines of an error-log file (Windows-1251, CR LF) in UTF-8, without their line ends.
std::multiset<std::string> ErrorLogLines(const std::string& path);

}  // namespace linktest
