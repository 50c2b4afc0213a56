// A day file of the measurement protocol as the workbook export reads it: the records through the
// exports' reader, each turned into a typed cell of its column (numbers with the decimals of their
// text, times of day, texts), a further worksheet "(1)" when the day has more rows than one holds
// (here a worksheet of 40 rows, so that small inputs reach it), then the workbook written and renamed
// into place. Whatever the day holds, the workbook must be written.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "measurement/protocol_export.h"
#include "measurement/protocol_folders.h"
#include "measurement/protocol_workbook.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "support/export_columns.h"
#include "support/fuzz_support.h"

namespace {

constexpr char kDay[] = "07-03-2008.log";
constexpr std::uint32_t kRowLimit = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  static const auto columns = fuzz::ExportColumns();
  static const std::string base = fuzz::WorkFolder() + "day-workbook";
  static const bool folders = measurement::CreateProtocolFolders(base);
  if (!folders) fuzz::PropertyFailed("no protocol folders");
  fuzz::WriteWorkFile(std::string("day-workbook/protocol/") + kDay, fuzz::Bytes(data, size));

  std::vector<const model::Parameter*> shown;
  for (const auto& c : columns) shown.push_back(c.get());
  const std::vector<std::string> days{kDay};
  fuzz::NeverCancelled feedback;
  {
    measurement::ProtocolWorkbook workbook(measurement::TempFolder(base), "day.xlsx", kRowLimit);
    if (!workbook.Start()) fuzz::PropertyFailed("the workbook cannot be started: " + workbook.error());
    if (!workbook.ExportDays(base, days, shown, feedback)) fuzz::PropertyFailed("an export that was not cancelled stopped");
    if (workbook.used_sheets() < 1) fuzz::PropertyFailed("a day that is there gives no worksheet");
    if (!workbook.Finish(&feedback)) fuzz::PropertyFailed("the workbook of a day was not written: " + workbook.error());
  }
  measurement::DeleteExportWorkbooks(base);
  return 0;
}
