#pragma once
// The measurement protocol seen from a parameter: the record of a polled parameter that the tree
// view's handler appends to the current day file, and the column rules of the exports (which records
// belong to a parameter's column and what text they show in it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "measurement/protocol_record.h"
#include "model/parameter.h"

namespace measurement {

// The record of the poll that has just run: the short name, the low byte of the linear index, error
// flag = the status text is not empty, the raw reply kept from the request. Status and reply are read
// under the model lock, so they belong to the same poll. nullopt when the name does not fit the
// record's eight bytes.
std::optional<ProtocolRecord> ProtocolRecordOf(const model::Parameter& parameter, std::int64_t time);

// Appends the polled value of `parameter` to the day file `day_file_name` (the value of the
// document's protocol-file parameter) in the protocol folder of `base_folder`, with the local time of
// this call. The file is opened for this record only; a record that cannot be written is lost (false).
bool WriteProtocolRecord(const model::Parameter& parameter, const std::string& base_folder,
                         std::string_view day_file_name);

// Whether a record belongs to the column of `column` (its name, and the low byte of its linear index).
bool RecordMatches(const ProtocolRecord& record, const model::Parameter& column);

// The text of a record in the column of `column`, decoded by its converter without touching its live
// value (nullopt: no text).
std::optional<std::string> RecordText(const ProtocolRecord& record, const model::Parameter& column);

}  // namespace measurement
