#pragma once
// The link of a tree branch to another element, rebuilt from the tree description each time the
// structure is built; nothing of it is stored in a file.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/class_registry.h"

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

namespace model {

class Connector {
public:
  static constexpr RuntimeClass kRuntimeClass{"Connector", "CObject"};

  Connector() = default;
  explicit Connector(std::string_view text) : m_strText(text) {}
  Connector(std::string_view text, std::string_view ownerName, std::string_view linkText,
            std::string_view parameterName, std::int32_t minimum, std::int32_t maximum)
      : m_strText(text),
        m_strOwnerName(ownerName),
        m_strLinkText(linkText),
        m_strParameterName(parameterName),
        m_nMinimum(minimum),
        m_nMaximum(maximum) {}
  virtual ~Connector();

  virtual const RuntimeClass& GetRuntimeClass() const { return kRuntimeClass; }
  // Stores and loads nothing.
  virtual void Store(platform::ArchiveWriter&) const {}
  virtual void Load(platform::ArchiveReader&) {}

  std::string m_strText;  // the caption of the connector's tree item
  std::string m_strOwnerName;
  std::string m_strLinkText;  // "#" where the number goes, "_" for a blank
  std::string m_strParameterName;  // the parameter whose value selects the linked element
  std::int32_t m_nMinimum = 0;
  std::int32_t m_nMaximum = 0;
};

}  // namespace model
