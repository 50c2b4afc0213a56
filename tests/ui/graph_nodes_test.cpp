// What the set-point graph dialog computes: node values through their types, the active nodes, the
// sort and the nodes stored on OK, the duplicate test, the layout with its zero-range rule, the
// extensions, the axis labels, the input list and the editor's help.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "model/converter_texts.h"
#include "model/parameter.h"
#include "ui/graph_nodes.h"

namespace {

using namespace ui::graph;
using model::Parameter;
constexpr const char* kNoData = model::texts::kNoData;

// Sets type, decimals, range and text in one call and hands back the same object, so it can wrap
// the result of emplace_back directly. One decimal is set on purpose for real types too: the texts
// expected further down still carry three.
Parameter& Describe(Parameter& p, const char* type, const std::string& value, double lower = -999.9,
                 double upper = 9999.9) {
  p.SetType(type);
  p.SetDecimals(1);
  p.SetRange(lower, upper);
  p.SetValue(value);
  return p;
}

// Ten rows of parameters whose values the cases give; rows at or beyond `count` are greyed.
struct NodeTable {
  // Row r takes two neighbouring parameters, X at index 2r and Y at 2r + 1, and the tests address
  // cells by that rule. Rows for which no pair is given hold the no-data text, so a short list
  // still yields a full table.
  NodeTable(const std::vector<std::pair<std::string, std::string>>& values, int count, const char* xType = "STORED_DOT") {
    for (int r = 0; r < kNodeCount; ++r) {
      const bool given = r < static_cast<int>(values.size());
      Describe(params.emplace_back("absc"), xType, given ? values[r].first : kNoData);
      Describe(params.emplace_back("ordn"), "STORED_DOT", given ? values[r].second : kNoData);
    }
    for (int r = 0; r < kNodeCount; ++r) {
      rows.push_back({&params[2 * r], &params[2 * r + 1], r >= count});
      pointers[2 * r] = &params[2 * r];
      pointers[2 * r + 1] = &params[2 * r + 1];
    }
  }
  std::deque<Parameter> params;  // stable addresses
  // Both rows and pointers refer into params of this very object; a copied table would go on
  // pointing at the parameters of its source.
  std::vector<NodeRow> rows;
  std::array<Parameter*, kNodeParameters> pointers{};
};

TEST(GraphNodeValues, AreReadAndWrittenThroughTheParametersOwnType) {
  struct Case {
    const char* type;
    const char* text;
    std::optional<double> number;
  };
  // Clock texts read as seconds: 02:30 is 2 * 60 + 30 = 150 and 1:05:00 is 3600 + 300 = 3900,
  // while a bare 90 is taken as it stands. A fraction in a clock value, the no-data text and an
  // entry of a named list give no number, which is kept apart from zero.
  const Case reads[] = {
      {"STORED_DOT", "12.500", 12.5},   {"STORED_DOT", "-3.250", -3.25}, {"DEC_dot", "7", 7.0},
      {"CLK_frm", "02:30", 150.0},      {"CLK_frm", "1:05:00", 3900.0},  {"CLK_frm", "90", 90.0},
      {"CLK_frm", "2.5", std::nullopt}, {"STORED_DOT", kNoData, std::nullopt},
      {"CLK_frm", kNoData, std::nullopt}, {"Выкл:Вкл", "Вкл", std::nullopt},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(std::string(c.type) + " " + c.text);
    Parameter p("absc");
    Describe(p, c.type, c.text);
    EXPECT_EQ(NodeValue(p), c.number);
  }
  struct Write {
    const char* type;
    double value;
    const char* text;
  };
  // Minutes are not carried into hours on writing, so 3900 becomes 65:00 although the reading side
  // also takes 1:05:00. The numbers are exact in binary or whole, which lets the round trip below
  // be compared without a tolerance.
  const Write writes[] = {
      {"STORED_DOT", 9.5, "9.500"}, {"STORED_DOT", -0.25, "-0.250"}, {"DEC_dot", 12.0, "12"},
      {"CLK_frm", 150.0, "02:30"},  {"CLK_frm", 3900.0, "65:00"},    {"CLK_frm", 5.0, "00:05"},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(std::string(w.type) + " " + w.text);
    Parameter p("absc");
    Describe(p, w.type, kNoData, 0, 9999);
    EXPECT_EQ(NodeText(p, w.value), w.text);
    // What is stored is a value of the type: the converter can send it and it reads back the same.
    p.SetValue(w.text);
    std::vector<std::uint8_t> data;
    EXPECT_EQ(p.ConvertToData(data), 1);
    EXPECT_EQ(NodeValue(p), w.value);
  }
}

TEST(GraphActiveNodes, FollowTheNodeCountAndSkipRowsWithoutValues) {
  const std::vector<std::pair<std::string, std::string>> all = {
      {"0.0", "1.0"}, {"1.0", "2.0"}, {"2.0", "3.0"}, {"3.0", "4.0"}, {"4.0", "5.0"},
      {"5.0", "6.0"}, {"6.0", "7.0"}, {"7.0", "8.0"}, {"8.0", "9.0"}, {"9.0", "10.0"}};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> values;
    int count;
    std::size_t active;
  };
  // In the last case row 1 lacks its X and row 2 its Y, so of four rows within the count two nodes
  // remain.
  const Case cases[] = {
      {"node count 0: every row greyed", all, 0, 0},
      {"node count 10: every row active", all, 10, 10},
      {"rows beyond the count are left out", all, 4, 4},
      {"a row without X or Y is no node", {{"0.0", "1.0"}, {kNoData, "2.0"}, {"2.0", kNoData}, {"3.0", "4.0"}}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NodeTable t(c.values, c.count);
    EXPECT_EQ(ActiveNodes(t.rows).size(), c.active);
  }
  // Skipped rows leave no gap: row 2 becomes node 1, so a node's index can't be used as a row
  // index.
  const NodeTable t({{"5.0", "1.0"}, {kNoData, "2.0"}, {"7.0", "3.0"}}, 3);
  EXPECT_EQ(ActiveNodes(t.rows), (std::vector<Node>{{5, 1}, {7, 3}}));
}

TEST(GraphSort, NodesTypedInDescendingXAreStoredAscendingAndCompacted) {
  // Of six given rows the count of 5 greys the one with 99.0, and the third has no X. Four nodes
  // are left, fewer than the active rows, which is what makes the compaction visible.
  NodeTable t({{"30.0", "3.0"}, {"20.0", "2.0"}, {kNoData, "9.0"}, {"10.0", "1.0"}, {"-5.0", "0.5"}, {"99.0", "99.0"}},
              5);
  std::vector<Node> nodes = ActiveNodes(t.rows);
  SortNodes(nodes);
  EXPECT_EQ(nodes, (std::vector<Node>{{-5, 0.5}, {10, 1}, {20, 2}, {30, 3}}));
  EXPECT_EQ(StoreNodes(nodes, t.pointers), 4);
  const char* expected[][2] = {{"-5.000", "0.500"}, {"10.000", "1.000"}, {"20.000", "2.000"}, {"30.000", "3.000"}};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(t.params[2 * r].Value(), expected[r][0]) << r;
    EXPECT_EQ(t.params[2 * r + 1].Value(), expected[r][1]) << r;
    EXPECT_TRUE(t.params[2 * r].ChangedByUser()) << r;
  }
  // The rows past the stored nodes keep what they held, greyed or not.
  EXPECT_EQ(t.params[8].Value(), "-5.0");
  // Index 10 is the X of row 5, the greyed one. Index 8 is the X of row 4, so -5 now stands both
  // there and in row 0, where sorting moved it.
  EXPECT_EQ(t.params[10].Value(), "99.0");
  EXPECT_FALSE(t.params[10].ChangedByUser());

  // Equal X keep their order; an unchanged value is not marked as changed.
  std::vector<Node> same = {{1, 2}, {1, 1}, {0, 5}};
  SortNodes(same);
  EXPECT_EQ(same, (std::vector<Node>{{0, 5}, {1, 2}, {1, 1}}));
  // The texts already have the three-decimal form that storing produces, so writing the node 0, 5
  // leaves them identical.
  NodeTable kept({{"0.000", "5.000"}}, 1);
  EXPECT_EQ(StoreNodes(std::vector<Node>{{0, 5}}, kept.pointers), 1);
  EXPECT_FALSE(kept.params[0].ChangedByUser());
}

TEST(GraphDuplicateX, CountsOnlyActiveRowsWithAValue) {
  // Row 1 has no X and row 4 is greyed by the count of 4; the results below are row indexes, with
  // -1 for no duplicate.
  const NodeTable t({{"10.0", "1.0"}, {kNoData, "2.0"}, {"30.0", "3.0"}, {"0.1", "4.0"}, {"50.0", "5.0"}}, 4);
  struct Case {
    const char* what;
    float x;
    int row;
    int duplicate;
  };
  // The 0.0 case guards against a missing X being read as zero. The 0.1 case needs the comparison
  // in float: 0.1f widened to double differs from the double 0.1, and row 3 would be missed.
  const Case cases[] = {
      {"another active row", 10.0f, 2, 0},
      {"the edited row itself", 10.0f, 0, -1},
      {"a greyed row never counts", 50.0f, 0, -1},
      {"a row showing no data never counts", 0.0f, 0, -1},
      {"single precision", 0.1f, 1, 3},
      {"a new value", 20.0f, 1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindDuplicateX(t.rows, c.x, c.row), c.duplicate) << c.what;
}

TEST(GraphLayout, PlacesTheNodesInTheFrameAndScalesAZeroRangeWithOne) {
  // 1000 × 500 units: margins 70 and 35; plot from (147, 70) to (860, 430), 713 × 360 units.
  const Layout spread = ComputeLayout({{713, 360}, {0, 0}}, {0, 713, 0, 360}, 1000, 500);
  EXPECT_EQ(spread.marginX, 70);
  EXPECT_EQ(spread.marginY, 35);
  EXPECT_DOUBLE_EQ(spread.scaleX, 1.0);
  EXPECT_DOUBLE_EQ(spread.scaleY, 1.0);
  // The node with the larger X is passed first, yet the points are expected by ascending X: 0, 0
  // lands on 147, 70 and 713, 360 on 860, 430.
  EXPECT_EQ(spread.points, (std::vector<Point>{{147, 70}, {860, 430}}));
  const Layout halved = ComputeLayout({{0, 0}, {1426, 36}}, {0, 1426, 0, 36}, 1000, 500);
  // A scale is value per layout unit, so positions come from dividing by it: 1426 / 713 = 2 and 36
  // / 360 = 0.1, which puts the last node at 147 + 1426 / 2 = 860 and 70 + 36 / 0.1 = 430.
  EXPECT_DOUBLE_EQ(halved.scaleX, 2.0);
  EXPECT_DOUBLE_EQ(halved.scaleY, 0.1);
  EXPECT_EQ(halved.points.back(), (Point{860, 430}));

  struct Case {
    const char* what;
    std::vector<Node> nodes;
    bool flatX;
    bool flatY;
  };
  const Case cases[] = {
      {"all X equal", {{5, 1}, {5, 2}, {5, 3}}, true, false},
      {"all Y equal", {{1, 7}, {2, 7}}, false, true},
      {"a single node", {{4, 4}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parameter x("absc");
    Describe(x, "STORED_DOT", kNoData, -100, 100);
    Parameter y("ordn");
    Describe(y, "STORED_DOT", kNoData, -100, 100);
    // The range must come from the nodes, not from the bounds of -100 to 100: with every X at 5
    // the minimum and maximum meet, and the zero-range rule applies.
    const Ranges r = NodeRanges(c.nodes, &x, &y);
    const Layout l = ComputeLayout(c.nodes, r, 1000, 500);
    if (c.flatX) {
      EXPECT_DOUBLE_EQ(l.scaleX, 1.0);
      // With a zero range each node has offset 0 from the minimum, so the points gather on the
      // plot's edge, not in its middle.
      for (const Point& p : l.points) EXPECT_EQ(p.x, l.PlotLeft());
    }
    if (c.flatY) {
      EXPECT_DOUBLE_EQ(l.scaleY, 1.0);
      for (const Point& p : l.points) EXPECT_EQ(p.y, l.PlotBottom());
    }
  }
  EXPECT_DOUBLE_EQ(AxisScale(1, 2, 0), 1.0);  // no room at all: no division by zero either
}

// The minimum starts at the upper bound and the maximum at the lower one, and each node then pulls
// them apart. For nodes within the bounds the start values vanish; beyond them one survives, as
// with X = 150 against an upper bound of 100.
TEST(GraphRanges, StartFromTheFirstNodesBoundsReversed) {
  Parameter x("absc");
  Describe(x, "STORED_DOT", kNoData, -100, 100);
  Parameter y("ordn");
  Describe(y, "STORED_DOT", kNoData, 0, 50);
  const Ranges inside = NodeRanges(std::vector<Node>{{-10, 5}, {20, 15}}, &x, &y);
  EXPECT_DOUBLE_EQ(inside.minX, -10);
  EXPECT_DOUBLE_EQ(inside.maxX, 20);
  EXPECT_DOUBLE_EQ(inside.minY, 5);
  EXPECT_DOUBLE_EQ(inside.maxY, 15);
  const Ranges outside = NodeRanges(std::vector<Node>{{150, 60}}, &x, &y);
  EXPECT_DOUBLE_EQ(outside.minX, 100);  // the upper bound stays the lowest value seen
  EXPECT_DOUBLE_EQ(outside.maxX, 150);
  EXPECT_DOUBLE_EQ(outside.maxY, 60);
}

TEST(GraphExtensions, MeetTheEdgesInWholeNumbers) {
  struct Case {
    Point a, b;
    int edge;
    int y;
  };
  // The line is followed from a: a.y + (edge - a.x) * dy / dx. Multiplying comes first, as 5 * 1 /
  // 3 gives 1 where 1 / 3 would already be 0. The vertical case gives 10 + (10 - 40) * 80 / 1 =
  // -2390.
  const Case cases[] = {
      {{100, 100}, {200, 200}, 50, 50},  // to the left edge
      {{100, 100}, {200, 200}, 300, 300},
      {{0, 0}, {3, 1}, 5, 1},         // the quotient is cut off
      {{0, 0}, {3, -1}, 5, -1},       // towards zero
      {{40, 10}, {40, 90}, 10, -2390},  // no x difference counts as 1
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionY(c.a, c.b, c.edge), c.y) << c.edge;
}

TEST(GraphAxisLabels, TakeTheirDecimalsFromTheSize) {
  struct Case {
    double value;
    const char* text;
  };
  // Below 10 there are three decimals, below 100 two, then one, and none for 2000. The signed
  // value picks the band, not its magnitude, so -1500 falls below 10 and keeps three.
  const Case cases[] = {
      {9.5, "9.500"}, {12, "12.00"}, {150, "150.0"}, {2000, "2000"}, {-5, "-5.000"}, {-1500, "-1500.000"},
      {99.999, "100.00"},  // below 100, so two decimals, rounded as printf does
  };
  for (const Case& c : cases) EXPECT_EQ(FormatAxisValue(c.value), c.text) << c.value;
}

TEST(GraphInputList, EntriesStopAtTheFirstEmptyItemAndTheValueSelectsByItsBeginning) {
  // Underscores turn into spaces, and the item after the double colon is dropped.
  const std::vector<std::string> entries = InputEntries("Не_подключен:Вычислитель_№1:Время_шага::Лишний");
  EXPECT_EQ(entries, (std::vector<std::string>{"Не подключен", "Вычислитель №1", "Время шага"}));
  struct Case {
    const char* value;
    int selected;
  };
  // The value has to be only the beginning of an entry, with case ignored for Cyrillic letters as
  // well. No match gives 0, the same result as a match with the first entry.
  const Case cases[] = {
      {"Вычислитель №1", 1}, {"время", 2}, {"ВРЕМЯ ШАГА", 2}, {"Нет данных", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(InputSelection(entries, c.value), c.selected) << c.value;
}

TEST(GraphEditorHelp, NamesTheParameterAndItsBounds) {
  Parameter real("absc");
  Describe(real, "STORED_DOT", "1.0", -999.9, 9999.9);
  real.SetDescription("Абсцисса узла графика (индекс 3)");
  EXPECT_EQ(EditorTipTitle(real), "Абсцисса узла графика (индекс 3) \"absc\"");
  EXPECT_EQ(EditorTipText(real), "Значение параметра должно быть вещественного типа, от -999.900 до 9999.900.");
  Parameter time("absc");
  // Bounds of a clock type appear as plain whole numbers, 5999 and not 99:59.
  Describe(time, "CLK_frm", "01:00", 0, 5999);
  EXPECT_EQ(EditorTipText(time), "Значение параметра должно быть целого типа, от 0 до 5999.");
  struct Case {
    const char* type;
    bool editable;
  };
  // Type names match whatever their case; a named list and a string are not editable as nodes.
  for (const Case& c : {Case{"stored_dot", true}, Case{"DEC_DOT", true}, Case{"CLK_frm", true},
                        Case{"Выкл:Вкл", false}, Case{"string", false}}) {
    EXPECT_EQ(IsEditableNodeType(c.type), c.editable) << c.type;
  }
}

TEST(GraphReadout, HitsTheFirstPointWithinTwoMillimetres) {
  const std::vector<Point> points = {{100, 100}, {130, 100}, {400, 300}};
  struct Case {
    Point mouse;
    int node;
  };
  // The reach is 20 units on each axis, edge included, so it is a square: 120, 120 hits node 0
  // though it is about 28 units away. That spot is also within reach of node 1, and the lower
  // index wins; at 121 only node 1 is left.
  const Case cases[] = {
      {{100, 100}, 0}, {{120, 120}, 0}, {{121, 100}, 1}, {{80, 80}, 0}, {{79, 100}, -1}, {{400, 321}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(HitNode(points, c.mouse), c.node) << c.mouse.x << "," << c.mouse.y;
}

}  // namespace
