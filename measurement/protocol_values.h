#pragma once
// What a recorded value means: the text the exports show for a record in the column of a parameter.
// The value text comes from the column parameter's converter through its const decoding path, so the
// parameter's live value (which the poll thread and the views use meanwhile) is never touched.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "measurement/protocol_record.h"
#include "measurement/protocol_texts.h"
#include "model/my_converter.h"
#include "platform/text.h"

namespace measurement {

// The value text the converter gives for recorded reply data (`has_index`: the 2-byte linear index
// follows the value); an error text of the conversion counts as a text. nullopt when the converter
// produces nothing for these bytes.
std::optional<std::string> DecodeRecordedValue(const model::MyConverter& converter,
                                               std::span<const std::uint8_t> data, bool has_index);

// How a column prints its recorded numbers, found once per column (see model::NumberForm).
struct RecordedNumberForm {
  model::NumberForm form = model::NumberForm::None;
  bool has_index = false;
};
RecordedNumberForm RecordedNumberFormOf(const model::MyConverter& converter, bool has_index);
// The most WriteRecordedNumber writes.
inline constexpr std::size_t kRecordedNumberMax = platform::text::kFixedTextMax;
// Writes the value text of recorded reply data that decode to a number, exactly as
// DecodeRecordedValue gives it, to `out` and returns its end; nullptr for any other data, whose text
// DecodeRecordedValue gives.
inline char* WriteRecordedNumber(const RecordedNumberForm& form, std::span<const std::uint8_t> data, char* out) {
  const auto number = model::DecodeNumber(form.form, data, form.has_index);
  if (!number) return nullptr;
  if (number->single) return platform::text::FormatFixedTo(out, static_cast<float>(number->value), 3, number->width);
  return platform::text::FormatFixedTo(out, number->value, 3, number->width);
}

// The text of a record: a failed poll without data gives kTimeoutText, a failed poll with data the
// device error text of its first byte, a successful one the decoded value (nullopt: no text).
std::optional<std::string> RecordText(const ProtocolRecord& record, const model::MyConverter& converter,
                                      bool has_index);

// The record form of a parameter name (Windows-1251, at most eight bytes); nullopt when the name does
// not fit the field.
std::optional<std::string> RecordName(std::string_view utf8_name);

// RecordMatches for a parameter name in UTF-8.
bool RecordMatchesParameter(const ProtocolRecord& record, std::string_view utf8_name, long linear_index);

}  // namespace measurement
