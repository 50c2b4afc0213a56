#pragma once
// The function blocks a device holds: fixed arrays of each kind, the plain blocks the tree reader makes
// for branches with a scheme position (owned here), and the list of blocks shown on the scheme. The
// tree reader binds branches to the blocks by the element kind code of their records.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "model/scheme_kinds.h"

namespace model {

// Element kind codes of the tree records that bind a branch to a function block.
enum SchemeKindCode : int {
  kKindInput = 200,
  kKindChannel = 201,
  kKindComputer = 202,
  kKindRegulator = 203,
  kKindInspector = 204,
  kKindRecorder = 205,
  kKindSwitch = 206,
  kKindOutputElement = 207,
  kKindAlarm = 208,
  kKindProgramTable = 209,
  kKindActuatorZone = 210,
  kKindConverter = 211,
  kKindSetPoint = 212,
  kKindKey = 213,
};

class SchemeBlockSet {
public:
  static constexpr std::size_t kInputs = 10;
  static constexpr std::size_t kChannels = 8;
  static constexpr std::size_t kSwitches = 2;
  static constexpr std::size_t kConverters = 2;
  static constexpr std::size_t kZones = 2;
  static constexpr std::size_t kOutputElements = 2;
  static constexpr std::size_t kAlarms = 2;
  static constexpr std::size_t kProgramTables = 2;
  static constexpr std::size_t kKeys = 8;

  // `device` is what key blocks refer to once bound; it may be null.
  explicit SchemeBlockSet(SchemeDevice* device = nullptr) : m_pDevice(device) {}
  SchemeBlockSet(const SchemeBlockSet&) = delete;
  SchemeBlockSet& operator=(const SchemeBlockSet&) = delete;

  // Binds the element to the first block of the code's kind, in array order, that shows no element
  // yet; a sub-block kind takes the sub-block of the first channel (converter) whose sub-block of that
  // kind is free. A key block also gets the device. The element's previous block keeps showing it.
  // Null, binding nothing, for another code or when every block of the kind is taken.
  SchemeBlock* BindFree(int kindCode, VisibleElement& element);

  // A plain block for a branch with a scheme position: defaults, except the position and size given,
  // and not movable; it becomes the element's block. Owned by the set until ResetBaseBlocks.
  SchemeBlock* AddBaseBlock(VisibleElement& element, int x, int y, int width, int height);
  const std::vector<std::unique_ptr<SchemeBlock>>& BaseBlocks() const { return m_BaseBlocks; }
  // Deletes every base block; they leave the shown list too.
  void ResetBaseBlocks();

  // The blocks shown on the scheme, not owned.
  SchemeBlockList& ShownBlocks() { return m_ShownBlocks; }
  const SchemeBlockList& ShownBlocks() const { return m_ShownBlocks; }

  // Every block of the arrays, in the device's order (inputs, channels, switches, converters, zones,
  // output elements, alarm blocks, program tables, keys); sub-blocks are not listed.
  std::vector<SchemeBlock*> DeviceBlocks();
  void ForEachDeviceBlock(const std::function<void(SchemeBlock&)>& visit);

  std::array<InputBlock, kInputs>& Inputs() { return m_Inputs; }
  std::array<ChannelBlock, kChannels>& Channels() { return m_Channels; }
  std::array<SwitchBlock, kSwitches>& Switches() { return m_Switches; }
  std::array<ConverterBlock, kConverters>& Converters() { return m_Converters; }
  std::array<ActuatorZoneBlock, kZones>& Zones() { return m_Zones; }
  std::array<OutputElementBlock, kOutputElements>& OutputElements() { return m_OutputElements; }
  std::array<AlarmBlock, kAlarms>& Alarms() { return m_Alarms; }
  std::array<ProgramTableBlock, kProgramTables>& ProgramTables() { return m_ProgramTables; }
  std::array<KeyBlock, kKeys>& Keys() { return m_Keys; }

  SchemeDevice* GetDevice() const { return m_pDevice; }

private:
  // The block of the code's kind that a new branch of that kind takes, or null.
  SchemeBlock* FindFree(int kindCode);

  SchemeDevice* m_pDevice;
  std::array<InputBlock, kInputs> m_Inputs;
  std::array<ChannelBlock, kChannels> m_Channels;
  std::array<SwitchBlock, kSwitches> m_Switches;
  std::array<ConverterBlock, kConverters> m_Converters;
  std::array<ActuatorZoneBlock, kZones> m_Zones;
  std::array<OutputElementBlock, kOutputElements> m_OutputElements;
  std::array<AlarmBlock, kAlarms> m_Alarms;
  std::array<ProgramTableBlock, kProgramTables> m_ProgramTables;
  std::array<KeyBlock, kKeys> m_Keys;
  std::vector<std::unique_ptr<SchemeBlock>> m_BaseBlocks;
  SchemeBlockList m_ShownBlocks;
};

}  // namespace model
