// The default layout of the function-block scheme: one column per kind of block, the blocks of the
// first control object above those of the second, and the list of blocks the scheme shows. The layout
// also tells which object's area a block stands in, which decides the object a key is linked in.

#include <array>
#include <cstddef>

#include "link/device.h"

namespace {

struct Rect {
  int x;
  int y;
  int width;
  int height;
};

// Kinds the device holds two of: one y per block, the same x and size.
struct PairColumn {
  int x;
  std::array<int, 2> y;
  int width;
  int height;
};

// The two objects' areas, one below the other from the top of the scheme: the pair columns put each
// object's block into its own area, and the keys' column runs through both.
constexpr int kObjectAreaTop = -100;
constexpr int kObjectAreaHeight = 800;

constexpr PairColumn kAlarms{1280, {-180, -980}, 190, 150};
constexpr PairColumn kSwitches{1500, {-180, -880}, 240, 240};
constexpr PairColumn kConverters{1780, {-500, -1200}, 110, 325};
constexpr PairColumn kZones{2140, {-250, -1050}, 150, 160};
constexpr PairColumn kOutputElements{2630, {-250, -1050}, 150, 170};
constexpr PairColumn kProgramTables{700, {-180, -980}, 60, 545};

// Kinds laid out as a column of equally spaced blocks: the first block's y and the step downwards.
struct RunColumn {
  int x;
  int firstY;
  int step;
  int width;
  int height;
};

constexpr RunColumn kInputs{170, -160, 175, 44, 44};
constexpr RunColumn kKeys{2410, -250, 150, 110, 140};

// A channel is a tall frame around its four parts: the computer on its input side, the regulator,
// the inspector and the recorder on its output side. The channels stand one below the other, a small
// gap apart, so that no frame hides another.
constexpr int kChannelX = 365;
constexpr int kChannelHeight = 840;
constexpr int kChannelFirstY = -100;
constexpr int kChannelGap = 10;
constexpr int kChannelInputSideX = 380;
constexpr int kChannelOutputSideX = 820;
constexpr int kChannelPartWidth = 55;

void Place(model::SchemeBlock& block, const Rect& r) {
  block.SetPosition(r.x, r.y);
  block.SetSize(r.width, r.height);
}

Rect PairPlace(const PairColumn& column, std::size_t i) {
  return {column.x, column.y[i], column.width, column.height};
}

Rect RunPlace(const RunColumn& column, std::size_t i) {
  return {column.x, column.firstY - column.step * static_cast<int>(i), column.width, column.height};
}

// The parts keep their own height; the computer sits halfway down the frame, the three output parts
// share the frame's height in equal gaps.
void PlaceChannel(model::ChannelBlock& channel, std::size_t i) {
  const int top = kChannelFirstY - (kChannelHeight + kChannelGap) * static_cast<int>(i);
  channel.SetPosition(kChannelX, top);
  channel.SetSize(channel.Width(), kChannelHeight);

  model::SchemeBlock& computer = channel.Computer();
  computer.SetPosition(kChannelInputSideX, top - (kChannelHeight - computer.Height()) / 2);
  computer.SetSize(kChannelPartWidth, computer.Height());

  model::SchemeBlock* outputs[] = {&channel.Regulator(), &channel.Inspector(), &channel.Recorder()};
  int used = 0;
  for (const model::SchemeBlock* part : outputs) used += part->Height();
  const int gap = (kChannelHeight - used) / 4;
  int y = top - gap;
  for (model::SchemeBlock* part : outputs) {
    part->SetPosition(kChannelOutputSideX, y);
    part->SetSize(kChannelPartWidth, part->Height());
    y -= part->Height() + gap;
  }
}

template <typename Blocks, typename PlaceFn>
void ArrangeKind(Blocks& blocks, model::SchemeBlockList& shown, PlaceFn place) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto& block = blocks[i];
    if (!block.Element()) continue;
    place(block, i);
    block.CollectInto(shown);
  }
}

}  // namespace

void Device::ArrangeSchemeBlocks() {
  model::SchemeBlockList& shown = m_Blocks.ShownBlocks();
  shown.clear();
  m_SchemeLayout = {};
  for (std::size_t i = 0; i < m_SchemeLayout.objectBoundaryY.size(); ++i) {
    m_SchemeLayout.objectBoundaryY[i] = kObjectAreaTop - kObjectAreaHeight * static_cast<int>(i + 1);
  }

  for (const auto& base : m_Blocks.BaseBlocks()) {
    if (base->Element()) base->CollectInto(shown);
  }

  auto pair = [](const PairColumn& column) {
    return [&column](model::SchemeBlock& block, std::size_t i) { Place(block, PairPlace(column, i)); };
  };
  auto run = [](const RunColumn& column) {
    return [&column](model::SchemeBlock& block, std::size_t i) { Place(block, RunPlace(column, i)); };
  };

  ArrangeKind(m_Blocks.Inputs(), shown, run(kInputs));
  ArrangeKind(m_Blocks.Channels(), shown, [](model::ChannelBlock& channel, std::size_t i) { PlaceChannel(channel, i); });
  ArrangeKind(m_Blocks.Switches(), shown, pair(kSwitches));
  ArrangeKind(m_Blocks.Converters(), shown, [](model::ConverterBlock& converter, std::size_t i) {
    Place(converter, PairPlace(kConverters, i));
    converter.PlaceSetPoint();
  });
  ArrangeKind(m_Blocks.Zones(), shown, pair(kZones));
  ArrangeKind(m_Blocks.OutputElements(), shown, pair(kOutputElements));
  ArrangeKind(m_Blocks.Alarms(), shown, pair(kAlarms));
  ArrangeKind(m_Blocks.ProgramTables(), shown, pair(kProgramTables));
  ArrangeKind(m_Blocks.Keys(), shown, run(kKeys));
}

model::Parameter* Device::StructureEntry(int typeCode, int entry) const { return m_StructureTables.Get(typeCode, entry); }
