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
#include "support/fuzz_support.h"

namespace {

constexpr char kDay[] = "07-03-2008.log";
constexpr std::uint32_t kRowLimit = 40;

class NeverCancelled : public measurement::ExportFeedback {
public:
  bool Cancelled() override { return false; }
  void FileProgress(int) override {}
  void DayProgress(int) override {}
};

// Export columns of the kinds a day file holds: measured values, a fixed-point and an indexed integer
// setting, an enumeration, a network name, a time.
std::vector<std::unique_ptr<model::Parameter>> MakeColumns() {
  struct Column {
    const char* name;
    const char* type;
    int index;
  };
  const Column columns[] = {{"rEAd", "STORED_DOT", 0}, {"rEAd", "STORED_DOT", 1},       {"Lo.L", "STORED_DOT", 2},
                            {"F.tim", "DEC_dot", 3},   {"rEGL", "Отключен:Включен", 0}, {"n.nAm", "name", 0},
                            {"t.Stp", "CLK_frm", 0}};
  std::vector<std::unique_ptr<model::Parameter>> made;
  for (const Column& c : columns) {
    auto p = std::make_unique<model::Parameter>(c.name);
    p->SetType(c.type);
    p->SetDescription(std::string(c.name) + " описание");
    p->m_bHasIndex = true;
    p->m_nLinearIndex = c.index;
    made.push_back(std::move(p));
  }
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  static const auto columns = MakeColumns();
  static const std::string base = fuzz::WorkFolder() + "day-workbook";
  static const bool folders = measurement::CreateProtocolFolders(base);
  if (!folders) fuzz::PropertyFailed("no protocol folders");
  fuzz::WriteWorkFile(std::string("day-workbook/protocol/") + kDay, fuzz::Bytes(data, size));

  std::vector<const model::Parameter*> shown;
  for (const auto& c : columns) shown.push_back(c.get());
  const std::vector<std::string> days{kDay};
  NeverCancelled feedback;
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
