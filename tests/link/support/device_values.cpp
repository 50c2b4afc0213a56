/*
 * Decodes the simulator's raw value bytes through a scratch parameter, and splits an error log
 * into a multiset, so lines compare without regard to order while repeated lines still count.
 */
#include "link/support/device_values.h"

#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace linktest {

std::string DeviceValueText(const sim::Simulator& device, const model::Parameter& p) {
  auto bytes = device.Value(p.Name(), p.m_bHasIndex ? p.m_nLinearIndex : -1);
  if (!bytes) return "";
  // The index follows the value, high byte first: index 300 (0x012C) appends 0x01, then 0x2C.
  if (p.m_bHasIndex) {
    bytes->push_back(static_cast<std::uint8_t>((p.m_nLinearIndex >> 8) & 0xFF));
    bytes->push_back(static_cast<std::uint8_t>(p.m_nLinearIndex & 0xFF));
  }
  // A scratch parameter takes the decoded value, so p keeps its own.
  model::Parameter decoded(p.Name());
  decoded.SetType(p.Type());
  decoded.SetDecimals(p.Decimals());
  decoded.SetRange(p.Lower(), p.Upper());
  decoded.m_bHasIndex = p.m_bHasIndex;
  decoded.m_nLinearIndex = p.m_nLinearIndex;
  if (decoded.ConvertFromData(*bytes, p.m_bHasIndex) == 0) return "";
  return decoded.Value();
}

std::multiset<std::string> ErrorLogLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::multiset<std::string> lines;
  std::size_t start = 0;
  // Text after the last CR LF is dropped.
  for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.insert(platform::text::Cp1251ToUtf8(all.substr(start, end - start)));
  return lines;
}

}  // namespace linktest
