// The default scheme of the demo device, drawn on a QPainter as the device lays it out: the values
// read from the simulated device, a few links made by the link rules as a user would make them, the
// links between the blocks routed around the blocks in their way. The picture is written to
// scheme-demo.png in the build folder for a person to look at; the test checks its pixels.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/exchange_operations.h"
#include "model/desc_branch.h"
#include "model/scheme_link.h"
#include "model/zone_questions.h"
#include "ui/scheme_painter.h"
#include "ui/support/frame_fixture.h"

namespace ui::testing {
namespace {

using model::SchemeBlock;

constexpr double kScale = 0.4;  // pixels per scheme unit
constexpr int kWidthUnits = 2900;
constexpr int kHeightUnits = 7000;

// The sub-branches a block links by; the long per-step tables stay unread.
bool LinkBranch(std::string_view name) {
  for (std::string_view prefix : {"Подключение №", "Диапазон №", "Ссылка №"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

void Read(const model::DescBranch& branch) {
  for (model::Parameter* p : branch.Parameters()) ASSERT_EQ(ReadParameter(p, 0), 0) << p->Name();
  for (const auto& sub : branch.SubBranches()) {
    if (LinkBranch(sub->GetName())) Read(*sub);
  }
}

void ReadBlock(const SchemeBlock& block) {
  if (const auto* branch = dynamic_cast<const model::DescBranch*>(block.Element())) Read(*branch);
  if (const auto* channel = dynamic_cast<const model::ChannelBlock*>(&block)) {
    for (const SchemeBlock* part : channel->SubBlocks()) ReadBlock(*part);
  }
}

class SchemeRenderTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    questions = std::make_shared<model::ScriptedZoneQuestions>();
    model::SetZoneQuestions(questions);
  }
  void TearDown() override {
    model::SetZoneQuestions(nullptr);
    FrameTest::TearDown();
  }

  QPoint Pixel(model::SchemePoint p) const {
    return {static_cast<int>(std::lround(p.x * kScale)), static_cast<int>(std::lround(-p.y * kScale))};
  }
  // Whether a pixel within `radius` of the scheme point shows the colour: nearer to it than to the white
  // paper by far (an antialiased line mixes its colour with the paper).
  bool Near(const QImage& image, model::SchemePoint point, const QColor& colour, int radius = 2) const {
    auto distance = [](const QColor& a, const QColor& b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const int paperToColour = distance(Qt::white, colour);
    const QPoint centre = Pixel(point);
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) {
        if (distance(image.pixelColor(centre + QPoint(dx, dy)), colour) * 5 < paperToColour * 2) return true;
      }
    }
    return false;
  }

  std::shared_ptr<model::ScriptedZoneQuestions> questions;
};

struct Link {
  const SchemeBlock* from;
  const SchemeBlock* to;
};

// Keeps the segments a link draws, and nothing else.
class RouteCollector : public model::SchemeCanvas {
public:
  model::SchemeColor SystemColour(model::SystemColor) const override { return {}; }
  model::SchemePen Pen() const override { return {}; }
  void SetPen(const model::SchemePen&) override {}
  model::SchemeFont Font() const override { return {}; }
  void SetFont(const model::SchemeFont&) override {}
  void Rectangle(const model::ElementRect&) override {}
  void Ellipse(const model::ElementRect&) override {}
  void Circle(model::SchemePoint, int) override {}
  void Polyline(const std::vector<model::SchemePoint>& points) override {
    segments.push_back({points.front(), points.back()});
  }
  void Text(std::string_view, const model::ElementRect&, unsigned) override {}
  void Image(model::SchemeImage, model::SchemePoint) override {}

  std::vector<model::SchemeLink::Segment> segments;
};

// Whether the segment runs through the inside of the block's rectangle (touching its edges is not).
bool Crosses(const model::SchemeLink::Segment& s, const SchemeBlock& block) {
  const double left = block.X() + 1, right = block.X() + block.Width() - 1;
  const double bottom = block.Y() - block.Height() + 1, top = block.Y() - 1;
  double t0 = 0, t1 = 1;
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {s.a.x - left, right - s.a.x, s.a.y - bottom, top - s.a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  return t0 < t1;
}

TEST_F(SchemeRenderTest, TheDemoDevicesDefaultSchemeWithItsLinks) {
  device = std::make_unique<SimulatedDevice>();
  doc = MakeDoc(2);
  Device& d = doc->m_Device;
  model::SchemeBlockSet& b = d.m_Blocks;
  const model::SchemeBlockList& shown = b.ShownBlocks();
  ASSERT_EQ(shown.size(), 2u + 10 + 8 + 2 + 2 + 2 + 2 + 2 + 2 + 8 + 2) << "every block of the standard device";

  // The values as the device holds them, but for switch 2 and output element 2, which stay unread; the
  // structure parameters too (the key assignments among them).
  ASSERT_EQ(ReadStructureParameters(d), 0);
  for (const SchemeBlock* block : shown) {
    if (block != &b.Switches()[1] && block != &b.OutputElements()[1]) ReadBlock(*block);
  }
  // Converter 1 drives zone 1 in the demo; the zone's polarity, which only the program keeps, the user
  // sets to positive, insisting past the semaphore that tells converter 1 holds the zone. Then links a
  // user makes on the scheme: network filter 1 as the zone's position sensor, the zone to output
  // element 1, key 1 to output element 1.
  model::ConverterBlock& converter = b.Converters()[0];
  model::ActuatorZoneBlock& zone = b.Zones()[0];
  SchemeBlock& output = b.OutputElements()[0];
  model::KeyBlock& key = b.Keys()[0];
  prompt->QueueAnswer(platform::IDYES);
  ASSERT_TRUE(zone.SetPolarity(model::ActuatorZoneBlock::kPolarityPositive));
  ASSERT_EQ(prompt->asked().size(), 1u) << "the zone is taken by converter 1";
  bool changed = false;
  ASSERT_TRUE(b.Inputs()[8].Connect(&zone, changed));
  ASSERT_TRUE(zone.Connect(&output, changed));
  ASSERT_TRUE(key.Connect(&output, changed));
  EXPECT_EQ(prompt->asked().size(), 1u);

  // Every link the rules see between the shown blocks.
  std::vector<Link> links;
  for (auto& input : b.Inputs()) {
    for (auto& channel : b.Channels()) {
      if (input.IsConnectedTo(&channel)) links.push_back({&input, &channel.Computer()});
    }
    if (input.IsConnectedTo(&zone)) links.push_back({&input, &zone});
  }
  for (auto& channel : b.Channels()) {
    for (auto& c : b.Converters()) {
      if (channel.IsConnectedTo(&c)) links.push_back({&channel.Regulator(), &c});
    }
  }
  for (auto& z : b.Zones()) {
    if (converter.IsConnectedTo(&z)) links.push_back({&converter, &z});
    if (z.IsConnectedTo(&output)) links.push_back({&z, &output});
  }
  if (key.IsConnectedTo(&output)) links.push_back({&key, &output});
  EXPECT_GE(links.size(), 8u + 8 + 4) << "the demo's inputs feed their channels, its regulators the converters";
  EXPECT_EQ(prompt->asked().size(), 1u) << "the zone's polarity matches its range";

  QImage image(static_cast<int>(kWidthUnits * kScale), static_cast<int>(kHeightUnits * kScale), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    SchemePainter canvas(painter, kScale, QPointF(0, 0));
    // The object areas first, then the links, then the blocks over them; a sub-block is drawn by the
    // block that holds it.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
      if (!(*it)->IsMovable()) (*it)->DrawIfVisible(canvas, 0);
    }
    for (const Link& link : links) model::SchemeLink(*link.from, *link.to).Draw(canvas, 0, &shown, 0, 0);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
      SchemeBlock* block = *it;
      if (block->IsMovable() && !block->Parent()) block->DrawIfVisible(canvas, block == &key ? model::kDrawSelected : 0);
    }
  }
  const std::string path = std::string(GVZ_BINARY_DIR) + "/scheme-demo.png";
  ASSERT_TRUE(image.save(QString::fromStdString(path))) << path;

  QPainter probe(&image);
  const SchemePainter colours(probe, kScale, QPointF(0, 0));
  const QColor ink = ToQColor(colours.SystemColour(model::SystemColor::WindowText));
  const QColor highlight = ToQColor(colours.SystemColour(model::SystemColor::Highlight));
  probe.end();

  // Zone 1, changed by the links, has a green frame; key 1, selected, the highlight.
  EXPECT_TRUE(Near(image, {zone.X(), zone.Y() - zone.Height() / 2}, QColor(0, 200, 0)));
  EXPECT_TRUE(Near(image, {key.X(), key.Y() - key.Height() / 2}, highlight));
  // The unread blocks: no data (output element 2), no data of its links (switch 2, by its inputs).
  const SchemeBlock& unread = b.OutputElements()[1];
  EXPECT_TRUE(Near(image, {unread.X() + 6 + 16, unread.Y() + 4 - 16}, QColor(235, 235, 238), 4));
  const SchemeBlock& unlinked = b.Switches()[1];
  EXPECT_TRUE(Near(image, {unlinked.X() + 6 + 16, unlinked.Y() + 4 - 16}, QColor(255, 210, 110), 4));
  // Zone 1 is positive now, zone 2 has no polarity yet.
  const SchemeBlock& zone2 = b.Zones()[1];
  EXPECT_TRUE(Near(image, {zone.X() + zone.Width() - 6 - 16, zone.Y() + 4 - 16}, QColor(200, 45, 40), 4));
  EXPECT_TRUE(Near(image, {zone2.X() + zone2.Width() - 6 - 16, zone2.Y() + 4 - 16}, QColor(45, 95, 200), 4));

  // The regulators of the lower channels drive converter 1 far above them: their links run steeply up
  // past switch 2 and the alarm block below it, and bend around them instead of through them.
  int regulatorLinks = 0;
  for (const Link& link : links) {
    if (!dynamic_cast<const model::RegulatorBlock*>(link.from)) continue;
    ++regulatorLinks;
    RouteCollector routed;
    model::SchemeLink(*link.from, *link.to).Draw(routed, 0, &shown, 0, 0);
    for (const SchemeBlock* block : shown) {
      if (block == link.to || !block->IsMovable() || dynamic_cast<const model::ChannelBlock*>(block)) continue;
      for (const auto& segment : routed.segments) {
        EXPECT_FALSE(Crosses(segment, *block))
            << "the regulator's link to " << link.to->GetCaption() << " runs through " << block->GetCaption()
            << " from (" << segment.a.x << ", " << segment.a.y << ") to (" << segment.b.x << ", " << segment.b.y << ")";
      }
    }
  }
  EXPECT_EQ(regulatorLinks, 8) << "every channel's regulator drives a converter";

  // The zone's link to the output element bends around key 1, which stands in the straight line's way.
  RouteCollector route;
  model::SchemeLink(zone, output).Draw(route, 0, &shown, 0, 0);
  ASSERT_GT(route.segments.size(), 1u);
  const model::SchemePoint start = route.segments[0].a;
  const model::SchemePoint end = model::SchemeLink(zone, output).End();
  const int insideKeyX = key.X() + 8;  // inside its frame, left of its caption
  const model::SchemePoint straightThroughKey{insideKeyX, start.y + (end.y - start.y) * (insideKeyX - start.x) / (end.x - start.x)};
  ASSERT_LT(straightThroughKey.y, key.Y());
  ASSERT_GT(straightThroughKey.y, key.Y() - key.Height());
  EXPECT_FALSE(Near(image, straightThroughKey, ink, 1)) << "no line through the key's body";
  const model::SchemePoint bend = route.segments[0].b;
  EXPECT_EQ(bend.x, key.X() - model::SchemeLink::kBendMargin) << "first bent beside the key's left edge";
  EXPECT_TRUE(Near(image, bend, ink)) << "the bent link is drawn";

  // Channel 8 averages sensor 8 and network filter 2: its computer is a block of its own, drawn with
  // its frame, where the repeater of channel 1 is only a line through its middle.
  const model::ChannelBlock& averaging = b.Channels()[7];
  EXPECT_TRUE(b.Inputs()[7].IsConnectedTo(&b.Channels()[7]));
  EXPECT_TRUE(b.Inputs()[9].IsConnectedTo(&b.Channels()[7]));
  for (const model::ChannelBlock* c : {&averaging, static_cast<const model::ChannelBlock*>(&b.Channels()[0])}) {
    const SchemeBlock& computer = c->Computer();
    const model::SchemePoint leftEdge{computer.X(), computer.Y() - computer.Height() / 4};
    EXPECT_EQ(Near(image, leftEdge, ink, 1), c == &averaging) << c->GetCaption();
  }

  // Inside channel 1 the computer (a repeater: a line) is joined to its regulator.
  const model::ChannelBlock& channel = b.Channels()[0];
  const model::SchemeLink inside(channel.Computer(), channel.Regulator());
  const model::SchemePoint middle{(inside.Start().x + inside.End().x) / 2, (inside.Start().y + inside.End().y) / 2};
  EXPECT_TRUE(Near(image, middle, ink));
}

}  // namespace
}  // namespace ui::testing
