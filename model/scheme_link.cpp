#include "model/scheme_link.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace model {
namespace {

// Names by which the link recognises its blocks (plain substring tests, case kept).
constexpr std::string_view kInputWord = "Вход";
constexpr std::string_view kFilterWord = "ильтр";
constexpr std::string_view kZoneWord = "Зона исполнительного механизма";
constexpr std::string_view kChannelWord = "Канал";

bool NameHas(const SchemeBlock& block, std::string_view word) {
  const VisibleElement* element = block.Element();
  return element && element->GetName().find(word) != std::string::npos;
}

bool Between(int value, int low, int high) { return low < value && value < high; }

// The segment's y where it passes x, cut to whole units.
int YAt(SchemePoint left, SchemePoint right, int x) {
  const double slope = static_cast<double>(right.y - left.y) / static_cast<double>(right.x - left.x);
  return static_cast<int>(left.y + slope * (x - left.x));
}

// Where a segment that spans the block from left to right is bent: S and U are its heights at the
// block's left and right edge.
std::optional<SchemePoint> BendPoint(int S, int U, int L, int R, int B, int T) {
  const int m = SchemeLink::kBendMargin;
  const SchemePoint aboveRight{R + m, T + m};
  const SchemePoint aboveLeft{L - m, T + m};
  const SchemePoint belowLeft{L - m, B - m};
  const SchemePoint belowRight{R + m, B - m};
  if ((S > T && U < T) || (S < T && U > T)) {
    if (S > B && U < B) return aboveRight;
    if (Between(S, B, T)) return aboveLeft;
    if (Between(U, B, T)) return aboveRight;
  } else if ((S > B && U < B) || (S < B && U > B)) {
    if (Between(S, B, T)) return belowLeft;
    if (Between(U, B, T)) return belowRight;
  } else if (Between(S, B, T) && Between(U, B, T)) {
    return T - S < U - B ? aboveRight : belowLeft;
  }
  // From one of its horizontal edges (or a corner) to the other the line runs through the block's body,
  // which the cases above leave straight when it goes up, or when it meets a corner: below the lower
  // right corner when it goes up, above the upper right one when it goes down, as they bend a line
  // down through both edges.
  if (S <= B && U >= T) return belowRight;
  if (S >= T && U <= B) return aboveRight;
  return std::nullopt;
}

double Distance(SchemePoint p, SchemePoint q) { return std::hypot(p.x - q.x, p.y - q.y); }

}  // namespace

SchemeLink::SchemeLink(const SchemeBlock& from, const SchemeBlock& to, int quiet)
    : m_pFrom(&from), m_pTo(&to), m_nQuiet(quiet) {
  m_nStartX = from.X() + from.Width();
  m_nStartY = from.Y() - from.Height() / 2;
  const bool sensorToZone = (NameHas(from, kInputWord) || NameHas(from, kFilterWord)) && NameHas(to, kZoneWord);
  if (sensorToZone) {
    m_nEndX = to.X() + to.Width() / 2;
    m_nEndY = to.Y() - to.Height() - kSensorEndGap;
  } else {
    m_nEndX = to.X();
    m_nEndY = to.Y() - to.Height() / 2;
  }
}

bool SchemeLink::IsObstacle(const SchemeBlock& block) const {
  if (!block.IsVisible() || !block.Element()) return false;
  // A channel is a tall frame around its parts: only one standing wholly between the link's ends is
  // in its way.
  if (NameHas(block, kChannelWord)) return m_nStartX < block.X() && block.X() + block.Width() < m_nEndX;
  return true;
}

bool SchemeLink::BendAround(std::vector<Segment>& segments, const SchemeBlock& block) {
  const int L = block.X();
  const int R = block.X() + block.Width();
  const int T = block.Y();
  const int B = block.Y() - block.Height();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment segment = segments[i];
    if (segment.a.x == segment.b.x) continue;
    const SchemePoint left = segment.a.x < segment.b.x ? segment.a : segment.b;
    const SchemePoint right = segment.a.x < segment.b.x ? segment.b : segment.a;
    if (!(left.x < L && right.x > R)) continue;
    const std::optional<SchemePoint> bend = BendPoint(YAt(left, right, L), YAt(left, right, R), L, R, B, T);
    if (!bend) continue;
    segments[i].b = *bend;
    segments.push_back({*bend, segment.b});
    return true;
  }
  return false;
}

std::vector<SchemeLink::Segment> SchemeLink::Route(const SchemeBlockList* blocks) const {
  std::vector<Segment> segments{{Start(), End()}};
  if (!blocks) return segments;
  int visits = 0;
  bool bent = true;
  while (bent) {
    bent = false;
    for (const SchemeBlock* block : *blocks) {
      if (visits == kMaxBlockVisits) return segments;
      ++visits;
      if (!block || !IsObstacle(*block)) continue;
      if (BendAround(segments, *block)) {
        bent = true;
        break;  // every bend starts the pass again from the first block
      }
    }
  }
  return segments;
}

bool SchemeLink::Hits(const std::vector<Segment>& segments, SchemePoint q) {
  for (const Segment& s : segments) {
    const double length = Distance(s.a, s.b);
    if (length < 1) continue;
    if (Distance(q, s.a) + Distance(q, s.b) >= length + kHitSlack) continue;
    const double cross = static_cast<double>(s.b.x - s.a.x) * (q.y - s.a.y) -
                         static_cast<double>(s.b.y - s.a.y) * (q.x - s.a.x);
    if (std::fabs(cross) / length < kHitDistance) return true;
  }
  return false;
}

bool SchemeLink::Draw(SchemeCanvas& canvas, int flags, const SchemeBlockList* blocks, int x, int y) {
  const std::vector<Segment> segments = Route(blocks);
  const bool selected = (flags & kDrawSelected) != 0;
  const bool pointGiven = x != 0 || y != 0;
  const bool hit = !selected && pointGiven && m_nQuiet == 0 && Hits(segments, {x, y});

  KeepPen keep(canvas);
  if (m_nQuiet != 0) {
    canvas.SetPen({1, PenStyle::Solid, canvas.SystemColour(SystemColor::GrayText)});
  } else if (selected || hit) {
    canvas.SetPen({10, PenStyle::Solid, canvas.SystemColour(SystemColor::Highlight)});
  }
  for (const Segment& s : segments) canvas.Polyline({s.a, s.b});
  return hit;
}

}  // namespace model
