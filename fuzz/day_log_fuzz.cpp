// A day file of the measurement protocol as the program reads it: the record reader of the exports
// (from the start and again from a record it reported), the HTML export of the day with columns of
// several value types, and the recorder's append, which first drops a torn record at the end. After
// an append the file must read as whole records only, ending with the one appended.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "measurement/protocol_export.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_html.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "support/export_columns.h"
#include "support/fuzz_support.h"

namespace {

constexpr char kDay[] = "07-03-2008";

void ReadAll(const std::string& path) {
  measurement::ProtocolFile file(path, measurement::ProtocolOpen::Read, nullptr, true);
  measurement::ProtocolReader reader(file);
  measurement::ProtocolRecord record;
  std::int64_t middle = -1;
  for (int n = 0; reader.Next(record) == measurement::RecordParse::Ok; ++n) {
    if (n == 1) middle = reader.RecordStart();
  }
  if (middle >= 0 && reader.Seek(middle)) {
    while (reader.Next(record) == measurement::RecordParse::Ok) {
    }
  }
}

void CheckAppend(const std::string& path) {
  measurement::ProtocolRecord added;
  added.time = 1204880400;
  added.name_cp1251 = "rEAd";
  added.index = 1;
  added.data = {0x42, 0x28, 0x00, 0x00};
  {
    measurement::ProtocolFile file(path, measurement::ProtocolOpen::Append);
    if (!measurement::WriteProtocolRecord(added, file)) fuzz::PropertyFailed("a record could not be appended");
  }
  measurement::ProtocolFile file(path, measurement::ProtocolOpen::Read, nullptr, true);
  measurement::ProtocolReader reader(file);
  measurement::ProtocolRecord record, last;
  measurement::RecordParse result;
  while ((result = reader.Next(record)) == measurement::RecordParse::Ok) last = record;
  if (result != measurement::RecordParse::End) fuzz::PropertyFailed("after an append the day file ends inside a record");
  if (!(last == added)) fuzz::PropertyFailed("after an append the day file does not end with the record appended");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  static const auto columns = fuzz::ExportColumns();
  static const std::string base = fuzz::WorkFolder() + "day-log";
  static const bool folders = measurement::CreateProtocolFolders(base);
  if (!folders) fuzz::PropertyFailed("no protocol folders");
  const std::string path =
      fuzz::WriteWorkFile(std::string("day-log/protocol/") + kDay + ".log", fuzz::Bytes(data, size));

  ReadAll(path);
  {
    std::vector<const model::Parameter*> shown;
    for (const auto& c : columns) shown.push_back(c.get());
    measurement::ProtocolFile file(path, measurement::ProtocolOpen::Read, nullptr, true);
    fuzz::NeverCancelled feedback;
    // Filtered or not by the parity of the size, so that the seeds stay plain day files.
    measurement::ExportDayToHtml(measurement::TempFolder(base), kDay, file, shown, size % 2 == 1, feedback);
  }
  CheckAppend(path);
  measurement::DeleteExportPages(base);
  return 0;
}
