#pragma once
// The in-memory model of the connected controller and, through NetProtocol, the link to it: the
// parameter table read from the data directory, the slot and structure tables through which the
// function blocks find their parameters, the events the exchange engine's worker threads wait on,
// and the results of the current exchange. One instance, embedded in the document; g_Device points
// to it while it lives.
//
// Threads: the table and the tables of pointers are built and freed on the user-interface thread
// while the worker threads are stopped; during a run they are only read. The flags that a worker and
// the user-interface thread share are atomics.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/net_protocol.h"
#include "link/parameter_table.h"
#include "link/parameter_values_block.h"
#include "model/parameter.h"
#include "model/scheme_blocks.h"
#include "platform/sync.h"

namespace model {
class DescBranch;
class ObjectWithParameters;
}  // namespace model

// The tables the device's parameter tables are loaded as.
inline constexpr char kParameterTableName[] = "parameters.zip";
inline constexpr char kParameterTableNameM[] = "parameters_m.zip";

// One of the five block-slot tables: rows numbered object * 120 + element, a fixed number of entries
// per row. The tree builder fills them; entries point to parameters of the table (not owned).
class SlotTable {
public:
  SlotTable(int rows, int entries) : m_nRows(rows), m_nEntries(entries), m_Cells(static_cast<std::size_t>(rows * entries)) {}
  int rows() const { return m_nRows; }
  int entries() const { return m_nEntries; }
  // The cell, or null outside the table.
  model::Parameter** Cell(int row, int entry);
  model::Parameter* Get(int row, int entry) const;
  // Empties every cell, clearing the back-reference of each parameter that points to its cell.
  void Clear();

private:
  int m_nRows;
  int m_nEntries;
  std::vector<model::Parameter*> m_Cells;
};

// The values the scheme's layout keeps beside the blocks' own rectangles: the y of the two object
// boundaries a key's position is held against when it is linked (0 until a layout sets them, which
// refuses every key link).
struct SchemeLayoutValues {
  std::array<int, 2> objectBoundaryY{};
  bool operator==(const SchemeLayoutValues&) const = default;
};

class Device : public NetProtocol, public model::SchemeDevice {
public:
  // Group operations on m_GroupParameters.
  enum GroupMode : int { kGroupNone = 0, kGroupRead = 1, kGroupWrite = 2, kGroupCompare = 3 };
  static constexpr int kSlotTables = 5;
  static constexpr int kRowsPerObject = StructureTables::kObjectRows;

  // The read of one parameter that automatic reading uses (the exchange engine's single read); its
  // result is not looked at.
  using ParameterReader = std::function<int(model::Parameter&)>;

  // When the table is loaded: at once (a device of its own), or by the structure that names it (the
  // document's device, which loads each table only when the structure it builds needs it).
  enum class TableLoad { kAtOnce, kByStructure };

  // Makes itself g_Device, creates the events (all unsignalled) and, with kAtOnce, loads
  // "parameters.zip".
  explicit Device(TableLoad load = TableLoad::kAtOnce);
  ~Device() override;

  // --- the parameter table ---
  // Loads a table archive of the data directory unless a table of that name is loaded already (false
  // then). A missing archive gives an empty table; so does a damaged one, which TableProblem() names.
  bool LoadParameterTable(const std::string& fileName);
  // Loads "parameters.zip" unless some table was named already: the table a device has from its
  // construction, for a structure that names none. True when it loaded one now.
  bool EnsureParameterTable();
  void FreeParameterTable();
  // Prepares for a new structure: no poll timers running, slot tables empty, no network branch, and
  // every parameter eligible for automatic reading again.
  void Reset();
  // Empties slot tables 1 to 5.
  void ClearElementTables();

  const std::string& TableName() const { return m_strTableName; }
  // The archive's path and what was wrong with it when the loaded table was refused as damaged;
  // empty otherwise.
  const std::string& TableProblem() const { return m_strTableProblem; }
  // The same, once for each load that found it (the document reports it once).
  std::string TakeNewTableProblem();
  int ParameterCount() const { return static_cast<int>(m_Parameters.size()); }
  model::Parameter& ParameterAt(int i) { return m_Parameters.at(static_cast<std::size_t>(i)); }
  const model::Parameter& ParameterAt(int i) const { return m_Parameters.at(static_cast<std::size_t>(i)); }
  std::deque<model::Parameter>& Parameters() { return m_Parameters; }
  const std::deque<model::Parameter>& Parameters() const { return m_Parameters; }

  // The first parameter of that name (Latin letters compared without case) and, when index is 0 or
  // more, of that linear index; null when none.
  model::Parameter* FindParameter(std::string_view name, int index);
  const model::Parameter* FindParameter(std::string_view name, int index) const;

  // --- block tables ---
  // Slot table 0 to 4 (tables 1 to 5), row object * 120 + element; the fifth table has one entry per
  // row and adds the entry to the row. Null for an unknown table, a cell outside it or an empty one.
  model::Parameter* GetBlockParameter(int table, int object, int element, int entry) const;
  // The tree builder's placement: sets the cell and the parameter's back-reference; false outside.
  bool SetBlockParameter(int table, int object, int element, int entry, model::Parameter& parameter);
  StructureTables& Structure() { return m_StructureTables; }
  const StructureTables& Structure() const { return m_StructureTables; }

  // --- automatic reading ---
  void SetParameterReader(ParameterReader reader) { m_ParameterReader = std::move(reader); }
  // One step: reads the next parameter, from the cursor on and wrapping, that is eligible, has no
  // poll timer, shows "Нет данных" and has no status text; false when none does (or no reader is set).
  // A parameter whose read failed is not eligible again until the next structure.
  bool ReadNextMissingValue();
  int AutoReadCursor() const { return m_nAutoReadCursor; }

  // --- the values block of the document file ---
  void SerializeValues(platform::ArchiveWriter& archive) const;
  // Throws TableMismatchError for a file of another table, platform::ArchiveError for a damaged one.
  ValuesLoadResult SerializeValues(platform::ArchiveReader& archive);

  // --- the exchange engine's events, in the order of the transmit thread's wait list ---
  std::array<platform::Event*, 9> OperationEvents();

  platform::Event m_hReadAllEvent{platform::Event::Reset::Manual};
  platform::Event m_hSpareEvent1{platform::Event::Reset::Manual};  // nothing sets it
  platform::Event m_hSpareEvent2{platform::Event::Reset::Auto};    // nothing sets it
  platform::Event m_hWriteAllEvent{platform::Event::Reset::Auto};
  platform::Event m_hWriteChangedEvent{platform::Event::Reset::Manual};
  platform::Event m_hCompareEvent{platform::Event::Reset::Manual};
  platform::Event m_hInitEvent{platform::Event::Reset::Manual};
  platform::Event m_hReadStructureEvent{platform::Event::Reset::Manual};
  platform::Event m_hGroupEvent{platform::Event::Reset::Manual};
  platform::Event m_hCancelEvent{platform::Event::Reset::Manual};

  // --- the worker threads (link/worker_threads.cpp) ---
  // Starts the transmit thread and, with an operative tree, the scan thread, each unless it runs;
  // 1 when the scan thread could not be started, else 0.
  int StartThreads(model::ObjectWithParameters* operTree);
  // Sets the abort event, waits for both threads to end (running the work they send to the
  // user-interface thread meanwhile), then resets the event; returns 1.
  int StopThreads();

  // --- the identity check (link/device_check.cpp) ---
  static constexpr std::uint8_t kCheckThisModel = 0x01;  // the device says it is a "gvz880"
  static constexpr std::uint8_t kCheckAnswered = 0x02;   // a device answered "dev"
  // Reads "n.Err", "dev", "mod.v" and "ver" (from "parameters.zip" while no table was named yet);
  // sets the result bits and the error and information texts, and with `show` shows them.
  void CheckDevice(std::uint8_t* result, std::string& errorText, bool show, std::string* informationText = nullptr);
  // The boxes of a check's texts, as CheckDevice with `show` shows them.
  static void ShowCheckReport(const std::string& errorText, const std::string& informationText);

  std::thread m_TransmitThread;  // not joinable while not running
  std::thread m_ScanThread;

  std::vector<model::Parameter*> m_GroupParameters;  // not owned
  std::atomic<int> m_nGroupMode{kGroupNone};
  std::atomic<bool> m_bForceWriteAll{false};
  std::atomic<bool> m_bLinkLost{false};    // five reads in a row failed
  std::atomic<bool> m_bWritingAll{false};  // a write-all exchange runs
  int m_nDifferenceCount = 0;
  std::string m_strDifferences;
  std::int64_t m_nStartTime = 0;  // of the current exchange, seconds since the epoch

  model::DescBranch* m_pNetBranch = nullptr;  // the device's own network settings; null until built
  model::DescBranch* m_pInitTree = nullptr;   // target of the device initialisation
  // The two network-node branches (the set-point graphs): the branches that hold "Node" with linear
  // index 0 and 10; null when the structure has none. Written in the network-node order (switched off
  // first) by a write-all exchange.
  std::array<model::DescBranch*, 2> m_pNodeBranches{};
  // The function blocks in the device's order, the base blocks made by the tree reader, the shown list.
  model::SchemeBlockSet m_Blocks{this};
  SchemeLayoutValues m_SchemeLayout;

  // --- owners of the function blocks (BlockOwner results) ---
  // Channel 0 to 7, by its ownership entry (type 105).
  int GetChannelOwner(int channel) const;
  // Switch 0 or 1: the first of its four regulator inputs (types 101 to 104) whose channel has a
  // definite owner decides.
  int GetSwitchOwner(int switchIndex) const;
  // A converter's input entry (type 100): the channel or switch it names.
  int GetInputOwner(const model::Parameter* entry) const;
  // Zone 0 or 1: the owner of the input of the first signal converter whose zone links point at it.
  int GetZoneOwner(int zone);
  // The object whose key assignments (types 112 and 114) hold the number z.
  int FindZoneReference(int z) const;
  // Output element 0 or 1: through the zone that links to it, else through the key assignments.
  int GetOutputElementOwner(int outputElement);

  // The default layout: every bound block gets its default rectangle, the shown list is rebuilt from
  // the base blocks and the bound device blocks, and the layout values are set to the layout's object
  // areas (link/scheme_layout.cpp).
  void ArrangeSchemeBlocks();

  // --- model::SchemeDevice: what the key blocks link through ---
  model::Parameter* StructureEntry(int typeCode, int entry) const override;
  std::array<int, 2> ObjectBoundaries() const override { return m_SchemeLayout.objectBoundaryY; }
  int KeyObjectBySemaphores(int keyNumber) const override { return FindZoneReference(keyNumber); }

private:
  void LoadParameterRecords(const std::string& path);
  void PlaceByTypeCode(model::Parameter& parameter, int typeCode);
  bool QualifiesForAutoRead(const model::Parameter& parameter) const;

  std::string m_strTableName;
  std::string m_strTableProblem;
  bool m_bTableProblemNew = false;
  // A deque: parameters are added as records arrive and never move, so the pointers the tables and
  // the trees keep stay valid.
  std::deque<model::Parameter> m_Parameters;
  int m_nAutoReadCursor = 0;
  ParameterReader m_ParameterReader;

  std::array<SlotTable, kSlotTables> m_SlotTables{
      SlotTable(240, 16), SlotTable(240, 10), SlotTable(240, 2), SlotTable(960, 4), SlotTable(960, 1)};
  StructureTables m_StructureTables;
};

// Which control object a function block belongs to, as the device's structure parameters tell it.
enum BlockOwner : int {
  kOwnerObject1 = 0,
  kOwnerObject2 = 1,
  kOwnerNoData = -1,         // an entry deciding it is missing or holds "Нет данных"
  kOwnerOff = -2,            // switched off or assigned to nothing
  kOwnerContradiction = -3,  // the entries contradict each other
  kOwnerMissing = -4,        // the element is missing or not initialised (callers' own use)
};

// The text of an owner result, as the structure report and the object tables show it.
std::string GetOwnerText(int owner);

// The one Device while it lives (set by its constructor, cleared by its destructor).
inline Device* g_Device = nullptr;

// The free form of Device::GetBlockParameter on g_Device; null without a device.
model::Parameter* GetBlockParameter(int table, int object, int element, int entry);

// The folder of the program file with a trailing '/'.
std::string GetProgramDirectory();
