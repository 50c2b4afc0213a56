#pragma once
// The fourteen kinds of function blocks the device has. Each keeps its blocks within its column of the
// scheme when moved; the channel and the signal converter enclose sub-blocks of their own.

#include <array>
#include <cstdint>

#include "model/scheme_block.h"
#include "model/scheme_device.h"

namespace model {

// A sensor ("Вход") or a network filter ("Сетевой фильтр"): it feeds a channel's computer or gives a
// three-position actuator zone its position.
class InputBlock : public SchemeBlock {
public:
  static constexpr int kMaxX = 250;
  InputBlock();
  SchemeOffset MoveBy(int dx, int dy) override;
  // After the confirmation on the computer side; without one on the zone side.
  bool Connect(SchemeBlock* other, bool& changed) override;
  bool IsConnectedTo(SchemeBlock* other) override;
  // A channel or a computer; a zone only with a three-position actuator (else a message).
  bool CanConnectTo(SchemeBlock* other) override;
};

// The sub-blocks of a channel answer every link question with their channel.
class ChannelPartBlock : public SchemeBlock {
public:
  bool Connect(SchemeBlock* other, bool& changed) override;
  bool IsConnectedTo(SchemeBlock* other) override;
  bool CanConnectTo(SchemeBlock* other) override;
  // The channel's frame carries the connection point.
  void DrawConnectionPoint(SchemeCanvas&, int) override {}

protected:
  explicit ChannelPartBlock(SchemeBlock* channel) : SchemeBlock(channel) {}
};

class ComputerBlock : public ChannelPartBlock {
public:
  explicit ComputerBlock(SchemeBlock* channel) : ChannelPartBlock(channel) {}
  std::string GetCaption() const override;
  // The kind of computation above the base caption.
  void DrawCaption(SchemeCanvas& canvas, int flags) override;
  // A repeater is only a line through the middle.
  void DrawIfVisible(SchemeCanvas& canvas, int flags) override;
  // The other block is asked to connect to the computer's channel.
  bool Connect(SchemeBlock* other, bool& changed) override;
};

class RegulatorBlock : public ChannelPartBlock {
public:
  explicit RegulatorBlock(SchemeBlock* channel) : ChannelPartBlock(channel) {}
  std::string GetCaption() const override;
};

class InspectorBlock : public ChannelPartBlock {
public:
  explicit InspectorBlock(SchemeBlock* channel) : ChannelPartBlock(channel) {}
  std::string GetCaption() const override;
};

class RecorderBlock : public ChannelPartBlock {
public:
  explicit RecorderBlock(SchemeBlock* channel) : ChannelPartBlock(channel) {}
  std::string GetCaption() const override;
};

class ChannelBlock : public SchemeBlock {
public:
  static constexpr int kMinX = 300;
  static constexpr int kMaxX = 400;

  ChannelBlock();
  // Its own caption text, which nothing sets.
  std::string GetCaption() const override { return m_strCaption; }
  // A dashed frame that hides nothing of its parts.
  void Draw(SchemeCanvas& canvas, int flags) override;
  // The base caption, then the parts in use, each joined to the computer.
  void DrawCaption(SchemeCanvas& canvas, int flags) override;
  // The channel keeps its column; its four sub-blocks follow by the offsets it applied.
  SchemeOffset MoveBy(int dx, int dy) override;
  // Its own element, then each sub-block that has an element; true when any read ran.
  bool ReadFromDevice(ElementReadLauncher& launcher) override;
  // Its own branch, then the sub-blocks' branches under the channel's item.
  TreeItem AddToTree(TreeSink& tree, bool showLinearIndex, TreeItem parent) override;
  void AppendMenuItems(std::vector<SchemeMenuItem>& menu) const override;
  // The regulator to a switch or a signal converter, the recorder to an output element; after the
  // confirmation, and only with a computer.
  bool Connect(SchemeBlock* other, bool& changed) override;
  bool IsConnectedTo(SchemeBlock* other) override;
  bool CanConnectTo(SchemeBlock* other) override;
  bool HasMissingLinkedData() const override;
  void CollectLinkedParameters(std::vector<Parameter*>& list) const override;

  ComputerBlock& Computer() { return m_Computer; }
  RegulatorBlock& Regulator() { return m_Regulator; }
  InspectorBlock& Inspector() { return m_Inspector; }
  RecorderBlock& Recorder() { return m_Recorder; }
  const ComputerBlock& Computer() const { return m_Computer; }
  const RegulatorBlock& Regulator() const { return m_Regulator; }
  const InspectorBlock& Inspector() const { return m_Inspector; }
  const RecorderBlock& Recorder() const { return m_Recorder; }
  // Computer, regulator, inspector, recorder.
  std::array<SchemeBlock*, 4> SubBlocks();
  std::array<const SchemeBlock*, 4> SubBlocks() const;

private:
  ComputerBlock m_Computer{this};
  RegulatorBlock m_Regulator{this};
  InspectorBlock m_Inspector{this};
  RecorderBlock m_Recorder{this};
  std::string m_strCaption;
};

class AlarmBlock : public SchemeBlock {
public:
  static constexpr int kMinX = 1250;
  static constexpr int kMaxX = 1310;
  SchemeOffset MoveBy(int dx, int dy) override;
  // Always linked to the inspectors of its object: refuses with a message.
  bool CanConnectTo(SchemeBlock* other) override;
};

class SwitchBlock : public SchemeBlock {
public:
  static constexpr int kMinX = 1460;
  static constexpr int kMaxX = 1520;
  static constexpr int kRegulatorInputs = 4;
  SchemeOffset MoveBy(int dx, int dy) override;
  // Its output to a signal converter, after the confirmation.
  bool Connect(SchemeBlock* other, bool& changed) override;
  bool IsConnectedTo(SchemeBlock* other) override;
  bool CanConnectTo(SchemeBlock* other) override;

  // The name ("r.in.n") of the first regulator input that names no regulator; empty when all four do
  // or the switch has no element.
  std::string FindFreeRegulatorInput() const;
};

class SetPointBlock : public SchemeBlock {
public:
  static constexpr int kHeight = 120;
  static constexpr int kWidth = 320;
  explicit SetPointBlock(SchemeBlock* converter);
  // An ellipse.
  void DrawBody(SchemeCanvas& canvas, const ElementRect& rect) override;
  // Always linked to its converter: refuses with a message.
  bool CanConnectTo(SchemeBlock* other) override;
  void DrawConnectionPoint(SchemeCanvas&, int) override {}
};

class ConverterBlock : public SchemeBlock {
public:
  static constexpr int kMinX = 1760;
  static constexpr int kMaxX = 1800;
  // Gap between the converter's top and the set point's bottom.
  static constexpr int kSetPointGap = 50;

  ConverterBlock();
  // Itself, then its set point above it, joined by a line and never shown selected.
  void DrawIfVisible(SchemeCanvas& canvas, int flags) override;
  SchemeOffset MoveBy(int dx, int dy) override;
  // Its output to an actuator zone, in the range of the zone's polarity; asks the zone's polarity and
  // actuator type when they are not known. No confirmation.
  bool Connect(SchemeBlock* other, bool& changed) override;
  // Offers to correct the zone's polarity when it does not match the range that links it.
  bool IsConnectedTo(SchemeBlock* other) override;
  bool CanConnectTo(SchemeBlock* other) override;
  // Itself, then the set point when it has an element (so the set point comes first).
  void CollectInto(SchemeBlockList& list) override;
  bool HasMissingLinkedData() const override;
  void CollectLinkedParameters(std::vector<Parameter*>& list) const override;

  SetPointBlock& SetPoint() { return m_SetPoint; }
  const SetPointBlock& SetPoint() const { return m_SetPoint; }
  // A set point with an element sits right above the converter, at its x.
  void PlaceSetPoint();

private:
  // The range (1 or 2) whose links name the zone; 0 when none does.
  int LinkingRange(const SchemeBlock& zone) const;

  SetPointBlock m_SetPoint{this};
};

class ActuatorZoneBlock : public SchemeBlock {
public:
  static constexpr int kMinX = 2130;
  static constexpr int kMaxX = 2185;
  static constexpr std::int32_t kPolarityUndefined = 0;
  static constexpr std::int32_t kPolarityPositive = 1;
  static constexpr std::int32_t kPolarityNegative = -1;

  // "Зона   ИМ  №n" with the element's number; the base caption without a branch.
  std::string GetCaption() const override;
  // The block, then the sign of its polarity.
  void DrawIfVisible(SchemeCanvas& canvas, int flags) override;
  SchemeOffset MoveBy(int dx, int dy) override;
  // Its links to output elements. No confirmation.
  bool Connect(SchemeBlock* other, bool& changed) override;
  bool IsConnectedTo(SchemeBlock* other) override;
  bool CanConnectTo(SchemeBlock* other) override;
  void AppendMenuItems(std::vector<SchemeMenuItem>& menu) const override;

  std::int32_t Polarity() const { return m_nPolarity; }
  // While the zone's semaphore says it is not free, only after the user insists.
  bool SetPolarity(std::int32_t polarity);

protected:
  // The converter corrects the polarity when the user agrees to take that of the linking range.
  friend class ConverterBlock;
  std::int32_t m_nPolarity = kPolarityUndefined;
};

class OutputElementBlock : public SchemeBlock {
public:
  static constexpr int kMinX = 2620;
  static constexpr int kMaxX = 2680;
  SchemeOffset MoveBy(int dx, int dy) override;
};

class KeyBlock : public SchemeBlock {
public:
  static constexpr int kMinX = 2355;
  static constexpr int kMaxX = 2460;
  SchemeOffset MoveBy(int dx, int dy) override;
  // Through the device's key-assignment tables, in the object the key stands in. No confirmation.
  bool Connect(SchemeBlock* other, bool& changed) override;
  bool IsConnectedTo(SchemeBlock* other) override;
  bool CanConnectTo(SchemeBlock* other) override;

  // The device the key's assignments live in; set when a branch is bound to the key.
  SchemeDevice* GetDevice() const { return m_pDevice; }
  void SetDevice(SchemeDevice* device) { m_pDevice = device; }

private:
  bool Unlink(const SchemeBlock& output);
  bool Link(const SchemeBlock& output);

  SchemeDevice* m_pDevice = nullptr;
};

class ProgramTableBlock : public SchemeBlock {
public:
  ProgramTableBlock();
  void AppendMenuItems(std::vector<SchemeMenuItem>& menu) const override;
};

}  // namespace model
