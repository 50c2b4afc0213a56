#include "link/device.h"

#include <fstream>
#include <limits>
#include <utility>

#include "link/exchange_operations.h"
#include "link/parameter_table_cache.h"
#include "model/converter_texts.h"
#include "model/registry_settings.h"
#include "platform/system.h"
#include "platform/text.h"

// --- slot tables ---

model::Parameter** SlotTable::Cell(int row, int entry) {
  if (row < 0 || row >= m_nRows || entry < 0 || entry >= m_nEntries) return nullptr;
  return &m_Cells[static_cast<std::size_t>(row * m_nEntries + entry)];
}

model::Parameter* SlotTable::Get(int row, int entry) const {
  if (row < 0 || row >= m_nRows || entry < 0 || entry >= m_nEntries) return nullptr;
  return m_Cells[static_cast<std::size_t>(row * m_nEntries + entry)];
}

void SlotTable::Clear() {
  for (auto& cell : m_Cells) {
    if (cell && cell->m_ppSlot == &cell) cell->m_ppSlot = nullptr;
    cell = nullptr;
  }
}

// --- construction ---

Device::Device(TableLoad load) {
  g_Device = this;
  if (load == TableLoad::kAtOnce) LoadParameterTable(kParameterTableName);
}

Device::~Device() {
  // The worker threads have ended before (the exchange engine stops them), so nothing waits on the
  // events any more and the table can go.
  FreeParameterTable();
  if (g_Device == this) g_Device = nullptr;
}

std::array<platform::Event*, 9> Device::OperationEvents() {
  return {&m_hReadAllEvent,  &m_hSpareEvent1, &m_hSpareEvent2,       &m_hWriteAllEvent, &m_hWriteChangedEvent,
          &m_hCompareEvent, &m_hInitEvent,   &m_hReadStructureEvent, &m_hGroupEvent};
}

// --- the parameter table ---

bool Device::LoadParameterTable(const std::string& fileName) {
  if (fileName == m_strTableName) return false;
  FreeParameterTable();
  m_strTableName = fileName;
  // The data directory setting may lack its trailing separator.
  const std::string path = platform::system::JoinPath(model::ReadDataDirectory(), fileName);
  LoadParameterRecords(path);
  return true;
}

bool Device::EnsureParameterTable() {
  return m_strTableName.empty() && LoadParameterTable(kParameterTableName);
}

void Device::LoadParameterRecords(const std::string& path) {
  const auto take = [this](const ParameterTableRecord& record) {
    model::Parameter& p = m_Parameters.emplace_back();
    record.ApplyTo(p);
    PlaceByTypeCode(p, record.typeCode);
  };
  // Before the open: what it reads is then the content the copy is stored for, or no copy is stored.
  table_cache::Copy cache(path);
  if (cache.Replay(take)) return;
  std::ifstream file;
  if (OpenArchiveFile(file, path) == GzipCheck::kNotAFile) {
    m_strTableProblem = path + "\n" + GzipCheckText(GzipCheck::kNotAFile);
    m_bTableProblemNew = true;
    return;
  }
  if (!file) return;  // no archive: an empty table
  const StatedGzipSize size = ReadStatedGzipSize(file);
  const std::size_t limit = PlausibleRecordCount(size.stated, size.fileSize);
  const RecordsRead read = ReadParameterRecords(file, limit, [&](const ParameterTableRecord& record) {
    take(record);
    cache.Add(record);
  });
  cache.Commit(read.check);
  if (read.check == GzipCheck::kWhole) return;
  // Parameters from a damaged archive may be wrong in any field: none is better than a wrong one.
  const std::string name = m_strTableName;
  FreeParameterTable();
  m_strTableName = name;
  m_strTableProblem = path + "\n" + GzipCheckText(read.check);
  m_bTableProblemNew = true;
}

std::string Device::TakeNewTableProblem() {
  if (!m_bTableProblemNew) return {};
  m_bTableProblemNew = false;
  return m_strTableProblem;
}

void Device::PlaceByTypeCode(model::Parameter& p, int typeCode) {
  // A table code whose entry lies outside its table places nothing.
  if (StructureTables::IsStructureCode(typeCode)) {
    m_StructureTables.Place(typeCode, p);
  } else {
    p.m_nSlotKind = typeCode;  // tells the tree builder which slot table takes it
  }
}

void Device::FreeParameterTable() {
  for (auto& p : m_Parameters) p.m_bAutoReadable = false;
  m_StructureTables.Clear();
  // Nothing may keep pointing into the array once it is gone.
  ClearElementTables();
  m_GroupParameters.clear();
  m_Parameters.clear();
  m_strTableName.clear();
  m_strTableProblem.clear();
  m_bTableProblemNew = false;
  m_nAutoReadCursor = 0;
}

void Device::Reset() {
  // The next structure is built on this table (or loads another, which starts eligible anyway): what
  // automatic reading passed over in this one is tried again there.
  for (auto& p : m_Parameters) {
    p.ReleasePollTimer();
    p.m_bAutoReadable = true;
  }
  m_nAutoReadCursor = 0;
  ClearElementTables();
  m_pNetBranch = nullptr;
  m_pNodeBranches = {};
  m_Blocks.ResetBaseBlocks();
}

void Device::ClearElementTables() {
  for (auto& table : m_SlotTables) table.Clear();
}

const model::Parameter* Device::FindParameter(std::string_view name, int index) const {
  for (const auto& p : m_Parameters) {
    if (!platform::text::EqualsNoCase(p.Name(), name)) continue;
    if (index >= 0 && p.m_nLinearIndex != index) continue;
    return &p;
  }
  return nullptr;
}

model::Parameter* Device::FindParameter(std::string_view name, int index) {
  return const_cast<model::Parameter*>(std::as_const(*this).FindParameter(name, index));
}

// --- block tables ---

namespace {

// Row and entry of a cell, or false when they cannot be formed without overflow.
bool SlotPosition(int table, int object, int element, int entry, int& row, int& column) {
  const long long r = static_cast<long long>(object) * Device::kRowsPerObject + element + (table == 4 ? entry : 0);
  if (r < 0 || r > std::numeric_limits<int>::max()) return false;
  row = static_cast<int>(r);
  column = table == 4 ? 0 : entry;
  return true;
}

}  // namespace

model::Parameter* Device::GetBlockParameter(int table, int object, int element, int entry) const {
  if (table < 0 || table >= kSlotTables) return nullptr;
  int row = 0, column = 0;
  if (!SlotPosition(table, object, element, entry, row, column)) return nullptr;
  return m_SlotTables[static_cast<std::size_t>(table)].Get(row, column);
}

bool Device::SetBlockParameter(int table, int object, int element, int entry, model::Parameter& p) {
  if (table < 0 || table >= kSlotTables) return false;
  int row = 0, column = 0;
  if (!SlotPosition(table, object, element, entry, row, column)) return false;
  model::Parameter** cell = m_SlotTables[static_cast<std::size_t>(table)].Cell(row, column);
  if (!cell) return false;
  if (*cell && *cell != &p && (*cell)->m_ppSlot == cell) (*cell)->m_ppSlot = nullptr;
  *cell = &p;
  p.m_ppSlot = cell;
  return true;
}

model::Parameter* GetBlockParameter(int table, int object, int element, int entry) {
  return g_Device ? g_Device->GetBlockParameter(table, object, element, entry) : nullptr;
}

// --- automatic reading ---

bool Device::QualifiesForAutoRead(const model::Parameter& p) const {
  return p.m_bAutoReadable && !p.HasPollTimer() && p.Value() == model::texts::kNoData && p.Status().empty();
}

bool Device::ReadNextMissingValue() {
  const int count = ParameterCount();
  if (count == 0 || !m_ParameterReader) return false;
  for (int examined = 0; examined < count; ++examined) {
    if (m_nAutoReadCursor < 0 || m_nAutoReadCursor >= count) m_nAutoReadCursor = 0;
    model::Parameter& p = m_Parameters[static_cast<std::size_t>(m_nAutoReadCursor)];
    if (QualifiesForAutoRead(p)) {
      // The cursor stays: a failed read sets the status text, so the parameter is passed over next time.
      // A failure that leaves no text (a graph node beyond the graph's node count, a negative index)
      // would be read again at every step for good: such a parameter is passed over until the next
      // structure.
      const int result = m_ParameterReader(p);
      if (result != kExchangeCancelled && (result != 0 || QualifiesForAutoRead(p))) p.m_bAutoReadable = false;
      return true;
    }
    m_nAutoReadCursor = (m_nAutoReadCursor + 1) % count;
  }
  return false;
}

std::string GetProgramDirectory() { return platform::system::ProgramDir(); }
