/*
 * Turns a recorded poll into display text and ties records to parameters by name. A failed record
 * is answered from its error flag and first data byte alone, without the converter; a successful
 * one goes through the converter, whose zero return becomes nullopt.
 */
#include "measurement/protocol_values.h"

#include "link/device_errors.h"
#include "platform/text.h"

namespace measurement {

std::optional<std::string> DecodeRecordedValue(const model::MyConverter& converter,
                                               std::span<const std::uint8_t> data, bool has_index) {
  std::string text;
  if (converter.DecodeData(data, has_index, text) == 0) return std::nullopt;
  return text;
}

RecordedNumberForm RecordedNumberFormOf(const model::MyConverter& converter, bool has_index) {
  return {converter.NumberFormOf(), has_index};
}

std::optional<std::string> RecordText(const ProtocolRecord& record, const model::MyConverter& converter,
                                      bool has_index) {
  if (record.error) {
    if (record.data.empty()) return std::string(kTimeoutText);
    // The byte is read as signed, so 0xFF reaches the lookup as -1.
    return DeviceErrorText(static_cast<std::int8_t>(record.data[0]));
  }
  return DecodeRecordedValue(converter, record.data, has_index);
}

std::optional<std::string> RecordName(std::string_view utf8_name) {
  std::string name = platform::text::Utf8ToCp1251(utf8_name);
  // Measured after the conversion: eight Cyrillic letters take 16 bytes in UTF-8 but fit the field
  // as eight.
  if (name.size() > kProtocolNameSize) return std::nullopt;
  return name;
}

bool RecordMatchesParameter(const ProtocolRecord& record, std::string_view utf8_name, long linear_index) {
  const auto name = RecordName(utf8_name);
  return name && RecordMatches(record, *name, linear_index);
}

}  // namespace measurement
