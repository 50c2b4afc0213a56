/*
 * Gives each kind of scheme block its own rules for moving, connecting, reading and menus on top
 * of SchemeBlock. A move goes through the base first and then through KeepInColumn, whose result
 * is the offset reported to the caller. The channel passes that offset on to its four parts, while
 * the converter places its set point anew from its own position. Connection requests made to a
 * channel's part end up at the channel, its parent. Questions about linked data are answered from
 * the branches of the parts.
 */
#include "model/scheme_kinds.h"

#include <climits>

#include "model/scheme_texts.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace model {
namespace {

namespace texts = scheme_texts;

// Tells the user why a connection is refused; the callers still have to return false themselves.
void Refuse(const char* text) {
  platform::PromptRequest box;
  box.text = text;
  box.icon = platform::PromptIcon::Error;
  platform::ShowPrompt(box);
}

// A block without a branch has nothing linked, so it counts as not missing anything.
bool BranchHasMissingLinkedData(const SchemeBlock& block) {
  const SchemeBranch* branch = block.Branch();
  return branch && branch->HasMissingLinkedData();
}

void CollectBranchLinkedParameters(const SchemeBlock& block, std::vector<Parameter*>& list) {
  if (const SchemeBranch* branch = block.Branch()) branch->CollectLinkedParameters(list);
}

}  // namespace

// --- input -----------------------------------------------------------------------------------------

InputBlock::InputBlock() { SetInsets({1, -6, -100, -100}); }

SchemeOffset InputBlock::MoveBy(int dx, int dy) {
  // INT_MIN leaves the left side open, so an input is limited only by kMaxX.
  return KeepInColumn(SchemeBlock::MoveBy(dx, dy), INT_MIN, kMaxX);
}

// --- channel and its parts -------------------------------------------------------------------------

bool ChannelPartBlock::Connect(SchemeBlock* other, bool& changed) {
  // Cleared before the parent is tested: without a parent the call below is skipped, and the
  // caller must still find a defined value.
  changed = false;
  return Parent() && Parent()->Connect(other, changed);
}

bool ChannelPartBlock::IsConnectedTo(SchemeBlock* other) { return Parent() && Parent()->IsConnectedTo(other); }

// The part itself accepts no connection and, unlike the alarm and the set point, shows no message.
bool ChannelPartBlock::CanConnectTo(SchemeBlock*) { return false; }

std::string ComputerBlock::GetCaption() const { return texts::kCaptionComputer; }

// Reverses the direction: the other block is asked to connect to this computer's channel, so the
// other block's own rules decide. That is why a null `other` has to be turned away first.
bool ComputerBlock::Connect(SchemeBlock* other, bool& changed) {
  changed = false;
  if (!other) return false;
  return other->Connect(Parent(), changed);
}

std::string RegulatorBlock::GetCaption() const { return texts::kCaptionRegulator; }
std::string InspectorBlock::GetCaption() const { return texts::kCaptionInspector; }
std::string RecorderBlock::GetCaption() const { return texts::kCaptionRecorder; }

ChannelBlock::ChannelBlock() = default;

// Moving, reading and the tree all follow this order, so changing it also reorders the channel's
// entries in the tree.
std::array<SchemeBlock*, 4> ChannelBlock::SubBlocks() {
  return {&m_Computer, &m_Regulator, &m_Inspector, &m_Recorder};
}

std::array<const SchemeBlock*, 4> ChannelBlock::SubBlocks() const {
  return {&m_Computer, &m_Regulator, &m_Inspector, &m_Recorder};
}

SchemeOffset ChannelBlock::MoveBy(int dx, int dy) {
  const SchemeOffset applied = KeepInColumn(SchemeBlock::MoveBy(dx, dy), kMinX, kMaxX);
  // Parts move by the applied offset, not the requested one. If a move of 50 is cut to 30, each
  // part also moves 30 and keeps its place in the channel. Unbound parts move too, so they are in
  // position when an element is bound later.
  for (SchemeBlock* part : SubBlocks()) part->MoveBy(applied.dx, applied.dy);
  return applied;
}

bool ChannelBlock::ReadFromDevice(ElementReadLauncher& launcher) {
  bool any = SchemeBlock::ReadFromDevice(launcher);
  for (SchemeBlock* part : SubBlocks()) {
    // The read stands in the condition and `any` does not end the loop, so one successful read
    // does not keep the remaining parts from being read.
    if (part->Element() && part->ReadFromDevice(launcher)) any = true;
  }
  return any;
}

TreeItem ChannelBlock::AddToTree(TreeSink& tree, bool showLinearIndex, TreeItem parent) {
  TreeItem item = SchemeBlock::AddToTree(tree, showLinearIndex, parent);
  // The channel's own item is the parent here, so it has to be added before its parts.
  for (SchemeBlock* part : SubBlocks()) part->AddToTree(tree, showLinearIndex, item);
  return item;
}

void ChannelBlock::AppendMenuItems(std::vector<SchemeMenuItem>& menu) const {
  if (!Element() || !IsMovable()) return;
  menu.push_back({});
  const std::string object = Element()->GetValue(texts::kChannelObjectParameter);
  // A channel assigned to neither object is offered both; one already assigned is offered only
  // switching off, so going from object 1 to object 2 takes two steps.
  if (!platform::text::EqualsNoCaseRu(object, texts::kObject1) && !platform::text::EqualsNoCaseRu(object, texts::kObject2)) {
    menu.push_back({texts::kCommandToObject1, texts::kMenuToObject1});
    menu.push_back({texts::kCommandToObject2, texts::kMenuToObject2});
  } else {
    menu.push_back({texts::kCommandSwitchOff, texts::kMenuSwitchOff});
  }
}

// Asks only the branches of the four parts, and stops at the first that lacks data.
bool ChannelBlock::HasMissingLinkedData() const {
  for (const SchemeBlock* part : SubBlocks()) {
    if (BranchHasMissingLinkedData(*part)) return true;
  }
  return false;
}

void ChannelBlock::CollectLinkedParameters(std::vector<Parameter*>& list) const {
  for (const SchemeBlock* part : SubBlocks()) CollectBranchLinkedParameters(*part, list);
}

// --- alarm decision, switch ------------------------------------------------------------------------

SchemeOffset AlarmBlock::MoveBy(int dx, int dy) {
  return KeepInColumn(SchemeBlock::MoveBy(dx, dy), kMinX, kMaxX);
}

// Has a side effect despite its name: each call opens an error prompt, so do not use it just to
// probe whether a connection is possible.
bool AlarmBlock::CanConnectTo(SchemeBlock*) {
  Refuse(texts::kAlarmAlwaysConnected);
  return false;
}

SchemeOffset SwitchBlock::MoveBy(int dx, int dy) {
  return KeepInColumn(SchemeBlock::MoveBy(dx, dy), kMinX, kMaxX);
}

// --- signal converter and its set point ------------------------------------------------------------

SetPointBlock::SetPointBlock(SchemeBlock* converter) : SchemeBlock(converter) {
  SetInsets({1, -30, -1, 1});
  SetSize(kWidth, kHeight);
}

// As with the alarm, asking brings up a prompt, and the answer is no for every block.
bool SetPointBlock::CanConnectTo(SchemeBlock*) {
  Refuse(texts::kSetPointAlwaysConnected);
  return false;
}

ConverterBlock::ConverterBlock() = default;

SchemeOffset ConverterBlock::MoveBy(int dx, int dy) {
  const SchemeOffset applied = KeepInColumn(SchemeBlock::MoveBy(dx, dy), kMinX, kMaxX);
  // Must follow the move, because the set point's place is computed from the converter's final
  // position. Computing it afresh keeps repeated moves from adding up an error.
  PlaceSetPoint();
  return applied;
}

void ConverterBlock::PlaceSetPoint() {
  if (!m_SetPoint.Element()) return;
  // Y is the upper edge and grows upwards, so the set point's own height is added along with the
  // gap. With the converter at 500, a height of 60 and a gap of 20, its top is at 580 and its
  // bottom at 520.
  m_SetPoint.SetPosition(X(), Y() + m_SetPoint.Height() + kSetPointGap);
}

void ConverterBlock::CollectInto(SchemeBlockList& list) {
  SchemeBlock::CollectInto(list);
  // An unbound set point stays out of the list, just as it is neither placed nor drawn.
  if (m_SetPoint.Element()) m_SetPoint.CollectInto(list);
}

bool ConverterBlock::HasMissingLinkedData() const { return BranchHasMissingLinkedData(m_SetPoint); }

void ConverterBlock::CollectLinkedParameters(std::vector<Parameter*>& list) const {
  CollectBranchLinkedParameters(m_SetPoint, list);
}

// --- actuator zone, output element, key, program table ---------------------------------------------

std::string ActuatorZoneBlock::GetCaption() const {
  // The number in the caption comes from the branch, so a zone without one falls back to the base
  // caption.
  if (const SchemeBranch* branch = Branch()) {
    return platform::text::Format(texts::kCaptionZoneFormat, branch->ElementNumber());
  }
  return SchemeBlock::GetCaption();
}

SchemeOffset ActuatorZoneBlock::MoveBy(int dx, int dy) {
  return KeepInColumn(SchemeBlock::MoveBy(dx, dy), kMinX, kMaxX);
}

// Offered whether or not an element is bound, unlike the channel's commands.
void ActuatorZoneBlock::AppendMenuItems(std::vector<SchemeMenuItem>& menu) const {
  menu.push_back({});
  menu.push_back({texts::kCommandChangeZonePolarity, texts::kMenuChangeZonePolarity});
}

SchemeOffset OutputElementBlock::MoveBy(int dx, int dy) {
  return KeepInColumn(SchemeBlock::MoveBy(dx, dy), kMinX, kMaxX);
}

SchemeOffset KeyBlock::MoveBy(int dx, int dy) {
  return KeepInColumn(SchemeBlock::MoveBy(dx, dy), kMinX, kMaxX);
}

// Movability is switched off once here, and this class sets no column limits of its own in this
// code.
ProgramTableBlock::ProgramTableBlock() { SetMovable(false); }

void ProgramTableBlock::AppendMenuItems(std::vector<SchemeMenuItem>& menu) const {
  menu.push_back({});
  menu.push_back({texts::kCommandProgramTable, texts::kMenuProgramTable});
}

}  // namespace model
