/*
 * Converts node parameter texts to numbers, lays the numbers out as points for drawing, and
 * converts them back to texts for storing. Going in, ActiveNodes turns list rows into plain nodes,
 * whose ranges and scales ComputeLayout uses to place integer points. Going out, nodes that
 * SortNodes has ordered pass through StoreNodes, which formats each number with NodeText and hands
 * it to AssignValue. Nothing is kept between calls; the only lasting effects are on the parameters
 * and the vector passed in.
 */
#include "ui/graph_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/converter_texts.h"
#include "model/my_converter.h"
#include "model/parameter.h"
#include "platform/text.h"
#include "ui/graph_texts.h"

namespace ui::graph {

namespace text = platform::text;

namespace {

bool HoldsValue(const model::Parameter* parameter) {
  return parameter && parameter->Value() != model::texts::kNoData;
}

}  // namespace

void AssignValue(model::Parameter& parameter, const std::string& value) {
  // Compares texts, not numbers: "1.5" over "1.500" counts as a change. An equal text returns
  // early and leaves an earlier changed mark as it was.
  if (parameter.Value() == value) return;
  parameter.SetValue(value);
  parameter.SetChangedByUser(true);
}

std::optional<double> NumberOfText(const model::Parameter& parameter, std::string_view value) {
  if (value == model::texts::kNoData) return std::nullopt;
  switch (parameter.Kind()) {
    case model::ValueKind::FixedPoint:
    case model::ValueKind::Integer: {
      // Only a text the parameter would take is a number: "10,5" read from its start is 10, and the
      // typed text was judged another row's X before it could be refused as no number.
      const std::string_view number = text::TrimTrailingBlanks(value);
      if (!text::IsWholeDecimalNumber(number)) return std::nullopt;
      return text::ScanDouble(number);
    }
    case model::ValueKind::Time: {
      const auto seconds = model::ParseTimeText(value);
      if (!seconds) return std::nullopt;
      return static_cast<double>(*seconds);
    }
    default:
      // A parameter of another kind has no number, so its row drops out of ActiveNodes and is
      // skipped by FindDuplicateX.
      return std::nullopt;
  }
}

std::optional<double> NodeValue(const model::Parameter& parameter) {
  return NumberOfText(parameter, parameter.Value());
}

std::string NodeText(const model::Parameter& parameter, double value) {
  switch (parameter.Kind()) {
    case model::ValueKind::Integer:
      return text::Format("%lld", std::llround(value));
    case model::ValueKind::Time: {
      // Negative times become 0. Minutes do not roll over into hours: 3725 seconds gives "62:05".
      const long long seconds = std::max(0LL, std::llround(value));
      return text::Format("%02lld:%02lld", seconds / 60, seconds % 60);
    }
    default:
      return text::Format("%.3f", value);
  }
}

std::vector<Node> ActiveNodes(std::span<const NodeRow> rows) {
  std::vector<Node> nodes;
  for (const NodeRow& row : rows) {
    // HoldsValue also rejects null, so the dereferences below depend on this test coming first.
    // Skipped rows leave no gap, so an index into the result is not a row number.
    if (row.greyed || !HoldsValue(row.x) || !HoldsValue(row.y)) continue;
    const auto x = NodeValue(*row.x);
    const auto y = NodeValue(*row.y);
    if (x && y) nodes.push_back({*x, *y});
  }
  return nodes;
}

Ranges NodeRanges(std::span<const Node> nodes, const model::Parameter* firstX, const model::Parameter* firstY) {
  Ranges r;
  // Starting inverted lets the first node set both ends: with bounds 0 to 100, X values 20 and 60
  // give 20 to 60. Without nodes the range stays inverted.
  if (firstX) {
    r.minX = firstX->Upper();
    r.maxX = firstX->Lower();
  }
  if (firstY) {
    r.minY = firstY->Upper();
    r.maxY = firstY->Lower();
  }
  for (const Node& n : nodes) {
    r.minX = std::min(r.minX, n.x);
    r.maxX = std::max(r.maxX, n.x);
    r.minY = std::min(r.minY, n.y);
    r.maxY = std::max(r.maxY, n.y);
  }
  return r;
}

double AxisScale(double minimum, double maximum, int units) {
  const double scale = units > 0 ? (maximum - minimum) / units : 0.0;
  // ComputeLayout divides by this result, so zero and non-finite scales must not get out.
  return scale == 0.0 || !std::isfinite(scale) ? 1.0 : scale;
}

void SortNodes(std::vector<Node>& nodes) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      // The strict comparison keeps equal X in order and lets the loop end; with >= two equal
      // nodes would swap forever.
      if (nodes[i - 1].x > nodes[i].x) {
        std::swap(nodes[i - 1], nodes[i]);
        swapped = true;
      }
    }
  }
}

Layout ComputeLayout(std::vector<Node> nodes, const Ranges& ranges, int width, int height) {
  Layout l;
  l.width = width;
  l.height = height;
  l.marginX = static_cast<int>(width * kMarginShare);
  l.marginY = static_cast<int>(height * kMarginShare);
  l.ranges = ranges;
  // The divisor equals PlotRight minus PlotLeft. For width 1000 the margin is 70, leaving 713
  // units between 147 and 860.
  l.scaleX = AxisScale(ranges.minX, ranges.maxX, width - 4 * l.marginX - kArrowRoom);
  l.scaleY = AxisScale(ranges.minY, ranges.maxY, height - 4 * l.marginY);
  // Sorting precedes the point loop so that points[i] belongs to nodes[i].
  SortNodes(nodes);
  l.nodes = std::move(nodes);
  for (const Node& n : l.nodes) {
    l.points.push_back({static_cast<int>(l.PlotLeft() + (n.x - ranges.minX) / l.scaleX),
                        static_cast<int>(l.PlotBottom() + (n.y - ranges.minY) / l.scaleY)});
  }
  return l;
}

int ExtensionY(Point a, Point b, int edgeX) {
  long long dx = static_cast<long long>(b.x) - a.x;
  if (dx == 0) dx = 1;
  // Multiplying before dividing keeps the slope: from (100, 50) and (200, 80) to edge 250, 30 *
  // 150 / 100 adds 45 and gives 95, whereas 30 / 100 would already be 0.
  const long long rise = (static_cast<long long>(b.y) - a.y) * (static_cast<long long>(edgeX) - a.x);
  return static_cast<int>(a.y + rise / dx);
}

std::string FormatAxisValue(double value) {
  if (value < 10) return text::Format("%.3f", value);
  if (value < 100) return text::Format("%.2f", value);
  if (value < 1000) return text::Format("%.1f", value);
  return text::Format("%.0f", value);
}

int FindDuplicateX(std::span<const NodeRow> rows, float x, int row) {
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const NodeRow& other = rows[static_cast<std::size_t>(r)];
    if (r == row || other.greyed || !HoldsValue(other.x)) continue;
    const auto value = NodeValue(*other.x);
    // Narrowing matters because x arrives as a float: 0.1 held as a double would not equal 0.1
    // held as a float.
    if (value && static_cast<float>(*value) == x) return r;
  }
  return -1;
}

// Stops at the first missing pair, so the result can be smaller than the number of nodes; the
// dialog writes it as the node count. The nodes are copies of the numbers, so overwriting early
// parameters cannot disturb later ones.
int StoreNodes(std::span<const Node> sorted, std::span<model::Parameter* const> parameters) {
  int stored = 0;
  for (const Node& n : sorted) {
    const std::size_t at = 2 * static_cast<std::size_t>(stored);
    if (at + 1 >= parameters.size() || !parameters[at] || !parameters[at + 1]) break;
    AssignValue(*parameters[at], NodeText(*parameters[at], n.x));
    AssignValue(*parameters[at + 1], NodeText(*parameters[at + 1], n.y));
    ++stored;
  }
  return stored;
}

std::vector<std::string> InputEntries(std::string_view itemList) {
  std::vector<std::string> entries;
  for (std::string& item : model::EnumerationItems(itemList)) {
    if (item.empty()) break;
    entries.push_back(std::move(item));
  }
  return entries;
}

int InputSelection(const std::vector<std::string>& entries, std::string_view value) {
  const std::string wanted = text::LowerRu(value);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry only has to begin with the value, so list order decides between several matches,
    // and an empty value matches the first entry.
    if (text::LowerRu(entries[i]).starts_with(wanted)) return static_cast<int>(i);
  }
  return 0;
}

bool IsEditableNodeType(std::string_view type) {
  for (const char* t : {model::texts::kTypeStoredDot, model::texts::kTypeDecDot, model::texts::kTypeClock}) {
    if (text::EqualsNoCase(type, t)) return true;
  }
  return false;
}

std::string EditorTipTitle(const model::Parameter& parameter) {
  return parameter.GetDescription() + " \"" + parameter.Name() + "\"";
}

std::string EditorTipText(const model::Parameter& parameter) {
  const bool real = text::EqualsNoCase(parameter.Type(), model::texts::kTypeStoredDot);
  // Both tip formats get the lower bound first, then the upper.
  return text::Format(real ? graph_texts::kRealTip : graph_texts::kIntegerTip, parameter.Lower(), parameter.Upper());
}

int HitNode(std::span<const Point> points, Point mouse) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The edges count: a point at x 100 is hit from 80 to 120. Where squares overlap, the lower
    // index wins.
    if (std::abs(points[i].x - mouse.x) <= kHitHalfSize && std::abs(points[i].y - mouse.y) <= kHitHalfSize) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace ui::graph
