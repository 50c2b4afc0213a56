#include "link/parameter_values_block.h"

#include <unordered_map>

#include "link/device.h"
#include "model/parameter.h"
#include "platform/text.h"

std::uint32_t ParameterValueKey(const model::Parameter& p) {
  const std::uint32_t index = p.m_bHasIndex ? static_cast<std::uint32_t>(p.m_nLinearIndex) : 0xFFFFu;
  return index << 16 | p.GetHashCode();
}

TableMismatchError::TableMismatchError(std::string storedTable, std::string currentTable)
    : platform::ArchiveError(Kind::BadValue, "the file was saved with another parameter table"),
      m_strStored(std::move(storedTable)),
      m_strCurrent(std::move(currentTable)) {}

std::string TableMismatchError::Message() const {
  return link_texts::kTableMismatchStart + m_strStored + link_texts::kTableMismatchMiddle + m_strCurrent +
         link_texts::kTableMismatchEnd;
}

std::string ValuesLoadResult::CountWarning() const {
  return platform::text::Format(link_texts::kCountWarningFormat, static_cast<int>(storedCount),
                                static_cast<int>(currentCount));
}

void Device::SerializeValues(platform::ArchiveWriter& archive) const {
  std::uint32_t polled = 0;
  for (const auto& p : m_Parameters) polled += p.HasPollTimer() ? 1 : 0;
  archive.WriteString(m_strTableName);
  archive.WriteU32(static_cast<std::uint32_t>(m_Parameters.size()));
  archive.WriteU32(polled);
  for (const auto& p : m_Parameters) {
    if (p.HasPollTimer()) continue;
    archive.WriteU32(ParameterValueKey(p));
    p.Store(archive);
  }
}

ValuesLoadResult Device::SerializeValues(platform::ArchiveReader& archive) {
  const std::string stored = archive.ReadString();
  if (stored != m_strTableName) throw TableMismatchError(stored, m_strTableName);

  ValuesLoadResult result;
  result.storedCount = archive.ReadU32();
  archive.ReadU32();  // the polled count is informative only
  result.currentCount = static_cast<std::uint32_t>(m_Parameters.size());

  // Two parameters of one key: the first in table order receives the value.
  std::unordered_map<std::uint32_t, model::Parameter*> byKey;
  for (auto& p : m_Parameters) {
    if (!p.HasPollTimer()) byKey.try_emplace(ParameterValueKey(p), &p);
  }

  model::Parameter discarded;  // takes the entries that match no parameter, to stay in step
  while (archive.remaining() >= 4) {
    const std::uint32_t key = archive.ReadU32();
    ++result.entriesRead;
    const auto found = byKey.find(key);
    if (found != byKey.end()) {
      found->second->Load(archive);
      ++result.entriesMatched;
    } else {
      discarded.Load(archive);
    }
  }
  return result;
}
