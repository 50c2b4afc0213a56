/*
 * Turns the last poll of a parameter into a protocol record and passes it on to the day file, and
 * answers the exports' questions about a column by handing the parameter's name, index and index
 * flag to the general record functions.
 */
#include "measurement/protocol_parameter.h"

#include <mutex>

#include "measurement/protocol_file.h"
#include "measurement/protocol_values.h"
#include "model/model_lock.h"

namespace measurement {

std::optional<ProtocolRecord> ProtocolRecordOf(const model::Parameter& parameter, std::int64_t time) {
  auto name = RecordName(parameter.Name());
  if (!name) return std::nullopt;
  ProtocolRecord record;
  record.time = time;
  record.name_cp1251 = std::move(*name);
  // Indexes 256 apart share a record index: 1 and 257 are both stored as 1.
  record.index = static_cast<std::uint8_t>(parameter.m_nLinearIndex & 0xFF);
  {
    std::lock_guard lock(model::ModelMutex());
    record.error = !parameter.Status().empty();
    record.data = parameter.RawReply();
  }
  // EncodeProtocolRecord refuses longer data, so a long reply keeps its first bytes here.
  if (record.data.size() > kProtocolMaxData) record.data.resize(kProtocolMaxData);
  return record;
}

bool WriteProtocolRecord(const model::Parameter& parameter, const std::string& base_folder,
                         std::string_view day_file_name) {
  const std::int64_t now = ProtocolTimeNow();
  const auto record = ProtocolRecordOf(parameter, now);
  return record && AppendProtocolRecord(base_folder, day_file_name, *record);
}

bool RecordMatches(const ProtocolRecord& record, const model::Parameter& column) {
  return RecordMatchesParameter(record, column.Name(), column.m_nLinearIndex);
}

std::optional<std::string> RecordText(const ProtocolRecord& record, const model::Parameter& column) {
  return RecordText(record, column, column.m_bHasIndex);
}

}  // namespace measurement
