#pragma once
// The fourteen kinds of function blocks the device has. Each keeps its blocks within its column of the
// scheme when moved; the channel and the signal converter enclose sub-blocks of their own.

#include <array>
#include <cstdint>

#include "model/scheme_block.h"

class Device;

namespace model {

class InputBlock : public SchemeBlock {
public:
  static constexpr int kMaxX = 250;
  InputBlock();
  SchemeOffset MoveBy(int dx, int dy) override;
};

// The sub-blocks of a channel answer every link question with their channel.
class ChannelPartBlock : public SchemeBlock {
public:
  bool Connect(SchemeBlock* other, bool& changed) override;
  bool IsConnectedTo(SchemeBlock* other) override;
  bool CanConnectTo(SchemeBlock* other) override;

protected:
  explicit ChannelPartBlock(SchemeBlock* channel) : SchemeBlock(channel) {}
};

class ComputerBlock : public ChannelPartBlock {
public:
  explicit ComputerBlock(SchemeBlock* channel) : ChannelPartBlock(channel) {}
  std::string GetCaption() const override;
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
  // The channel keeps its column; its four sub-blocks follow by the offsets it applied.
  SchemeOffset MoveBy(int dx, int dy) override;
  // Its own element, then each sub-block that has an element; true when any read ran.
  bool ReadFromDevice(ElementReadLauncher& launcher) override;
  // Its own branch, then the sub-blocks' branches under the channel's item.
  TreeItem AddToTree(TreeSink& tree, bool showLinearIndex, TreeItem parent) override;
  void AppendMenuItems(std::vector<SchemeMenuItem>& menu) const override;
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
  SchemeOffset MoveBy(int dx, int dy) override;
};

class SetPointBlock : public SchemeBlock {
public:
  static constexpr int kHeight = 120;
  static constexpr int kWidth = 320;
  explicit SetPointBlock(SchemeBlock* converter);
  // Always linked to its converter: refuses with a message.
  bool CanConnectTo(SchemeBlock* other) override;
};

class ConverterBlock : public SchemeBlock {
public:
  static constexpr int kMinX = 1760;
  static constexpr int kMaxX = 1800;
  // Gap between the converter's top and the set point's bottom.
  static constexpr int kSetPointGap = 50;

  ConverterBlock();
  SchemeOffset MoveBy(int dx, int dy) override;
  // Itself, then the set point when it has an element (so the set point comes first).
  void CollectInto(SchemeBlockList& list) override;
  bool HasMissingLinkedData() const override;
  void CollectLinkedParameters(std::vector<Parameter*>& list) const override;

  SetPointBlock& SetPoint() { return m_SetPoint; }
  const SetPointBlock& SetPoint() const { return m_SetPoint; }
  // A set point with an element sits right above the converter, at its x.
  void PlaceSetPoint();

private:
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
  SchemeOffset MoveBy(int dx, int dy) override;
  void AppendMenuItems(std::vector<SchemeMenuItem>& menu) const override;

  std::int32_t Polarity() const { return m_nPolarity; }

protected:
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

  // The device the key's assignments live in; set when a branch is bound to the key.
  ::Device* GetDevice() const { return m_pDevice; }
  void SetDevice(::Device* device) { m_pDevice = device; }

private:
  ::Device* m_pDevice = nullptr;
};

class ProgramTableBlock : public SchemeBlock {
public:
  ProgramTableBlock();
  void AppendMenuItems(std::vector<SchemeMenuItem>& menu) const override;
};

}  // namespace model
