/*
 * Hands out the device's ready-made scheme blocks to tree elements, and creates plain ones for
 * branches that bring their own position. A block counts as free while its Element() is null, so
 * binding an element is itself what takes the block. BindFree looks up a free block by kind code
 * and binds it; AddBaseBlock allocates one instead. The shown list holds raw pointers into both
 * groups, so base blocks must leave it before they are destroyed.
 */
#include "model/scheme_blocks.h"

#include <algorithm>

namespace model {
namespace {

template <typename Block, std::size_t N>
SchemeBlock* FirstFree(std::array<Block, N>& blocks) {
  for (Block& block : blocks) {
    if (!block.Element()) return &block;
  }
  return nullptr;
}

// Looks at the part's own element and not at that of the whole, so a part can be bound while its
// channel or converter is still empty. If the computers of channels 0 and 1 are taken, the next
// computer goes to channel 2.
template <typename Whole, std::size_t N, typename PartOf>
SchemeBlock* FirstFreePart(std::array<Whole, N>& wholes, PartOf partOf) {
  for (Whole& whole : wholes) {
    SchemeBlock& part = partOf(whole);
    if (!part.Element()) return &part;
  }
  return nullptr;
}

SchemeBlock& ComputerOf(ChannelBlock& c) { return c.Computer(); }
SchemeBlock& RegulatorOf(ChannelBlock& c) { return c.Regulator(); }
SchemeBlock& InspectorOf(ChannelBlock& c) { return c.Inspector(); }
SchemeBlock& RecorderOf(ChannelBlock& c) { return c.Recorder(); }
SchemeBlock& SetPointOf(ConverterBlock& c) { return c.SetPoint(); }

}  // namespace

SchemeBlock* SchemeBlockSet::FindFree(int kindCode) {
  switch (kindCode) {
    case kKindInput: return FirstFree(m_Inputs);
    case kKindChannel: return FirstFree(m_Channels);
    case kKindComputer: return FirstFreePart(m_Channels, ComputerOf);
    case kKindRegulator: return FirstFreePart(m_Channels, RegulatorOf);
    case kKindInspector: return FirstFreePart(m_Channels, InspectorOf);
    case kKindRecorder: return FirstFreePart(m_Channels, RecorderOf);
    case kKindSwitch: return FirstFree(m_Switches);
    case kKindOutputElement: return FirstFree(m_OutputElements);
    case kKindAlarm: return FirstFree(m_Alarms);
    case kKindProgramTable: return FirstFree(m_ProgramTables);
    case kKindActuatorZone: return FirstFree(m_Zones);
    case kKindConverter: return FirstFree(m_Converters);
    case kKindSetPoint: return FirstFreePart(m_Converters, SetPointOf);
    case kKindKey: return FirstFree(m_Keys);
    default: return nullptr;
  }
}

SchemeBlock* SchemeBlockSet::BindFree(int kindCode, VisibleElement& element) {
  SchemeBlock* block = FindFree(kindCode);
  if (!block) return nullptr;
  block->SetElement(&element);
  // The downcast holds because FindFree takes blocks for this code from m_Keys alone.
  if (kindCode == kKindKey) static_cast<KeyBlock*>(block)->SetDevice(m_pDevice);
  return block;
}

SchemeBlock* SchemeBlockSet::AddBaseBlock(VisibleElement& element, int x, int y, int width, int height) {
  auto block = std::make_unique<SchemeBlock>();
  block->SetPosition(x, y);
  block->SetSize(width, height);
  block->SetMovable(false);
  block->SetElement(&element);
  m_BaseBlocks.push_back(std::move(block));
  // `block` is null after the move, so the pointer comes from the vector. It stays valid when the
  // vector grows, because each block has its own heap allocation.
  return m_BaseBlocks.back().get();
}

void SchemeBlockSet::ResetBaseBlocks() {
  // Must run before the clear below: afterwards the shown list would hold pointers to deleted
  // blocks.
  m_ShownBlocks.remove_if([this](const SchemeBlock* shown) {
    return std::any_of(m_BaseBlocks.begin(), m_BaseBlocks.end(),
                       [shown](const auto& base) { return base.get() == shown; });
  });
  m_BaseBlocks.clear();
}

// Visits free blocks as well as bound ones, so a visitor that needs an element has to check for
// it.
void SchemeBlockSet::ForEachDeviceBlock(const std::function<void(SchemeBlock&)>& visit) {
  for (auto& b : m_Inputs) visit(b);
  for (auto& b : m_Channels) visit(b);
  for (auto& b : m_Switches) visit(b);
  for (auto& b : m_Converters) visit(b);
  for (auto& b : m_Zones) visit(b);
  for (auto& b : m_OutputElements) visit(b);
  for (auto& b : m_Alarms) visit(b);
  for (auto& b : m_ProgramTables) visit(b);
  for (auto& b : m_Keys) visit(b);
}

std::vector<SchemeBlock*> SchemeBlockSet::DeviceBlocks() {
  std::vector<SchemeBlock*> blocks;
  ForEachDeviceBlock([&blocks](SchemeBlock& block) { blocks.push_back(&block); });
  return blocks;
}

}  // namespace model
