#pragma once
// What the set-point graph dialog computes, apart from its widgets: the node values through their
// parameters' types, the active nodes, the ranges and scales, the points in the 0.1 mm frame (y
// upwards), the sort, the axis labels, the duplicate test, the nodes stored back on OK, the entries
// of the input list and the cell editor's help. No Qt here: the widgets only draw and forward.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace model {
class Parameter;
}  // namespace model

namespace ui::graph {

inline constexpr int kNodeCount = 10;        // nodes of one graph
inline constexpr int kNodeParameters = 2 * kNodeCount;  // absc 0, ordn 0, absc 1, ...
inline constexpr int kUnitsPerInch = 254;    // the frame's unit is 0.1 mm
inline constexpr int kArrowRoom = 7;         // units left free for the Y axis's arrow head
inline constexpr int kHitHalfSize = 20;      // the readout's square around a point: ±2 mm
inline constexpr double kMarginShare = 0.07;

struct Node {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Node&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// A text of the parameter's own type as a number: seconds for a time ("mm:ss"), the number for the
// fixed-point and integer types; nullopt for "Нет данных", for any other type and for a text that is
// no value of the type.
std::optional<double> NumberOfText(const model::Parameter& parameter, std::string_view text);
// The parameter's value as a number (NumberOfText of its value text).
std::optional<double> NodeValue(const model::Parameter& parameter);
// A number as a value text of the parameter's type: "%.3f" for fixed point, a whole number for an
// integer, "mm:ss" for a time (as the device's replies are shown).
std::string NodeText(const model::Parameter& parameter, double value);

// One row of the node list as the computations see it; a parameter may be missing (null).
struct NodeRow {
  const model::Parameter* x = nullptr;
  const model::Parameter* y = nullptr;
  bool greyed = false;  // beyond the node count
};

// The rows that are not greyed and whose X and Y both hold a value of their type, in row order.
std::vector<Node> ActiveNodes(std::span<const NodeRow> rows);

struct Ranges {
  double minX = 0.0;
  double maxX = 0.0;
  double minY = 0.0;
  double maxY = 0.0;
};

// The minima start at the upper bounds and the maxima at the lower bounds of the first abscissa and
// ordinate (0 for a missing one); each node widens them, so with nodes inside the bounds they are
// those of the nodes.
Ranges NodeRanges(std::span<const Node> nodes, const model::Parameter* firstX, const model::Parameter* firstY);

// Value per unit along an axis of `units` units; a range of zero width (or no room) scales with 1.0.
double AxisScale(double minimum, double maximum, int units);

// Ascending X by repeated passes that swap neighbours; equal X keep their order.
void SortNodes(std::vector<Node>& nodes);

// The graph laid out in a frame of `width` × `height` units, origin at the bottom left, y upwards.
struct Layout {
  int width = 0;
  int height = 0;
  int marginX = 0;
  int marginY = 0;
  double scaleX = 1.0;
  double scaleY = 1.0;
  Ranges ranges;
  std::vector<Node> nodes;    // sorted by X
  std::vector<Point> points;  // the nodes in the frame
  int PlotLeft() const { return 2 * marginX + kArrowRoom; }
  int PlotBottom() const { return 2 * marginY; }
  int PlotRight() const { return width - 2 * marginX; }
  int PlotTop() const { return height - 2 * marginY; }
};
Layout ComputeLayout(std::vector<Node> nodes, const Ranges& ranges, int width, int height);

// Where the straight line through a and b meets x = edgeX (whole-number arithmetic, the quotient cut
// off; a zero difference of x counts as 1): the end of a dotted extension of the curve.
int ExtensionY(Point a, Point b, int edgeX);

// An axis label: three decimals below 10 (negative values included), two below 100, one below 1000,
// none above.
std::string FormatAxisValue(double value);

// Another row than `row` that is active and whose X equals `x` in single precision; -1 when none.
// Greyed rows and rows whose X holds no value never count.
int FindDuplicateX(std::span<const NodeRow> rows, float x, int row);

// Gives the parameter the value; a value that changes is marked as changed by the user, so that
// writing the changed values sends it.
void AssignValue(model::Parameter& parameter, const std::string& value);

// Gives the nodes, sorted by X, to the first rows' parameters (absc at 2r, ordn at 2r + 1) in their
// own types (AssignValue); the other rows keep their values. Returns the number of nodes stored.
int StoreNodes(std::span<const Node> sorted, std::span<model::Parameter* const> parameters);

// The entries of the input list: the items of the list (":"-separated, up to the first empty one,
// "_" shown as a blank).
std::vector<std::string> InputEntries(std::string_view itemList);
// The entry to select for the input's value: the first that begins with it (letter case ignored); the
// first entry when none matches.
int InputSelection(const std::vector<std::string>& entries, std::string_view value);

// Whether a cell of this type is typed in (fixed point, integer, time).
bool IsEditableNodeType(std::string_view type);
// The cell editor's help: the title (description, a blank, the name in double quotes) and the text
// with the parameter's bounds.
std::string EditorTipTitle(const model::Parameter& parameter);
std::string EditorTipText(const model::Parameter& parameter);

// The first point whose square of ±kHitHalfSize units holds `mouse`; -1 when none.
int HitNode(std::span<const Point> points, Point mouse);

}  // namespace ui::graph
