#pragma once
// What the simulated device holds, in the program's terms: the value text the program would show for
// a parameter's device value, and the lines of an "elog" file. Header-only, so that the tests of the
// program's jobs use the same judgement.

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "model/parameter.h"
#include "platform/text.h"
#include "sim/simulator.h"

namespace linktest {

// The device's value of the parameter as the parameter would show it after reading it from a reply
// in the request's layout; "" when the device has no such value.
inline std::string DeviceValueText(const sim::Simulator& device, const model::Parameter& p) {
  auto bytes = device.Value(p.Name(), p.m_bHasIndex ? p.m_nLinearIndex : -1);
  if (!bytes) return "";
  if (p.m_bHasIndex) {
    bytes->push_back(static_cast<std::uint8_t>((p.m_nLinearIndex >> 8) & 0xFF));
    bytes->push_back(static_cast<std::uint8_t>(p.m_nLinearIndex & 0xFF));
  }
  model::Parameter decoded(p.Name());
  decoded.SetType(p.Type());
  decoded.SetDecimals(p.Decimals());
  decoded.SetRange(p.Lower(), p.Upper());
  decoded.m_bHasIndex = p.m_bHasIndex;
  decoded.m_nLinearIndex = p.m_nLinearIndex;
  if (decoded.ConvertFromData(*bytes, p.m_bHasIndex) == 0) return "";
  return decoded.Value();
}

// The device's last error code changes with every error reply it gives, so its value at the end of a
// read is not the one read.
inline bool ChangesWhileRead(const model::Parameter& p) { return platform::text::EqualsNoCase(p.Name(), "n.Err"); }

// A graph node beyond its graph's node count is refused by the device, and that is no error to show.
inline bool IsGraphNode(const model::Parameter& p) {
  return platform::text::EqualsNoCase(p.Name(), "absc") || platform::text::EqualsNoCase(p.Name(), "ordn");
}

// The lines of an error-log file (Windows-1251, CR LF) in UTF-8, without their line ends.
inline std::multiset<std::string> ErrorLogLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::multiset<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.insert(platform::text::Cp1251ToUtf8(all.substr(start, end - start)));
  return lines;
}

}  // namespace linktest
