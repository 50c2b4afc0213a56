#include "link/parameter_values_block.h"

#include <unordered_map>

#include "link/device.h"
#include "model/parameter.h"
#include "platform/text.h"

std::uint32_t ParameterValueKey(bool hasIndex, std::int32_t linearIndex, std::uint16_t nameHash) {
  const std::uint32_t index = hasIndex ? static_cast<std::uint32_t>(linearIndex) : 0xFFFFu;
  return index << 16 | nameHash;
}

std::uint32_t ParameterValueKey(const model::Parameter& p) {
  return ParameterValueKey(p.m_bHasIndex, p.m_nLinearIndex, p.GetHashCode());
}

namespace {

// The key that an entry's own contents give (its stored name, has-index flag and linear index), read
// without moving the archive; an entry cut short throws as its load would.
std::uint32_t KeyOfEntry(platform::ArchiveReader entry) {
  const std::string name = entry.ReadString();
  entry.ReadString();  // the value
  entry.ReadString();  // the description
  const bool hasIndex = entry.ReadU8() != 0;
  const std::int32_t linearIndex = entry.ReadI32();
  return ParameterValueKey(hasIndex, linearIndex, model::GetHashCode(name));
}

// Loads the entry's state into the parameter. What addresses it on the wire (its name, index and
// address offset) is the table's and stays.
void LoadEntryInto(model::Parameter& p, platform::ArchiveReader& archive) {
  const std::string name = p.Name();
  const bool hasIndex = p.m_bHasIndex;
  const std::int32_t linearIndex = p.m_nLinearIndex;
  const std::int32_t addressOffset = p.m_nAddressOffset;
  p.Load(archive);
  p.SetName(name);
  p.m_bHasIndex = hasIndex;
  p.m_nLinearIndex = linearIndex;
  p.m_nAddressOffset = addressOffset;
}

}  // namespace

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

std::string ValuesLoadResult::RejectedWarning() const {
  if (entriesRejected == 0) return {};
  return platform::text::Format(link_texts::kRejectedWarningFormat, static_cast<int>(entriesRejected));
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
  result.storedPolledCount = archive.ReadU32();  // tells how many entries follow; nothing else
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
    if (KeyOfEntry(archive) != key) {
      discarded.Load(archive);
      ++result.entriesRejected;
    } else if (found == byKey.end()) {
      discarded.Load(archive);
    } else {
      LoadEntryInto(*found->second, archive);
      ++result.entriesMatched;
    }
  }
  return result;
}
