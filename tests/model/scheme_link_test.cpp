// The scheme link: its end points, its routing around the blocks in its way, its hit test and its pens.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/scheme_link.h"
#include "model/support/recording_canvas.h"
#include "model/support/scheme_test_branch.h"

namespace model {
namespace {

using testing::RecordingCanvas;
using testing::SchemeTestBranch;
using Segments = std::vector<SchemeLink::Segment>;

// Blocks of the tests and their branches, kept alive together.
class Blocks {
public:
  // Elements of a deque stay put while others are appended at its end, so the returned reference
  // and the branch pointer held by the block stay valid through later calls. A vector could move
  // its elements and leave both dangling.
  SchemeBlock& Add(const std::string& name, int x, int y, int width, int height) {
    SchemeBlock& block = blocks_.emplace_back();
    block.SetPosition(x, y);
    block.SetSize(width, height);
    // An empty name leaves the block without a branch, which the routing tests use for blocks that
    // must not count as obstacles.
    if (!name.empty()) block.SetElement(&branches_.emplace_back(name));
    return block;
  }
  // A link whose start is (x1, y1) and end (x2, y2): blocks 100 by 100 on either side.
  SchemeLink Link(int x1, int y1, int x2, int y2, int quiet = 0) {
    // Y grows upwards and a block hangs down from its position, so a 100 high block placed at y1 +
    // 50 has its middle at y1. The first block's right edge is x1 - 100 + 100 = x1, the second
    // block's left edge is x2. The blocks stay in this object, which must therefore outlive the
    // link.
    return SchemeLink(Add("Блок А", x1 - 100, y1 + 50, 100, 100), Add("Блок Б", x2, y2 + 50, 100, 100), quiet);
  }

private:
  // Declared before the blocks and so destroyed after them, because blocks hold pointers to these
  // branches.
  std::deque<SchemeTestBranch> branches_;
  std::deque<SchemeBlock> blocks_;
};

// Turns the recorded polylines into segments in the order they were drawn, so comparing the result
// with an expected route also checks that order.
Segments Drawn(const RecordingCanvas& canvas) {
  Segments segments;
  for (const auto& call : canvas.Of(RecordingCanvas::Op::Polyline)) {
    // A fatal ASSERT is not possible in a function that returns a value, hence EXPECT.
    EXPECT_EQ(call.points.size(), 2u);
    segments.push_back({call.points.front(), call.points.back()});
  }
  return segments;
}

// Expected values follow from position and size: the first block gives x = 300 + 100 = 400 and y =
// -200 - 60 / 2 = -230. The converter's odd height rounds down, 325 / 2 = 162, giving y = -500 -
// 162 = -662. The zone's lower edge is -400 - 80 = -480 and the expected end lies 4 below it, at
// the middle x = 2150 + 100 = 2250.
TEST(SchemeLinkTest, EndPointsComeFromTheBlocksEdges) {
  Blocks b;
  SchemeBlock& from = b.Add("Регулятор №1", 300, -200, 100, 60);
  SchemeBlock& converter = b.Add("Преобразователь сигналов №1", 1780, -500, 110, 325);
  SchemeBlock& zone = b.Add("Зона исполнительного механизма №1", 2150, -400, 200, 80);
  SchemeBlock& input = b.Add("Вход №1", 170, -160, 44, 44);
  SchemeBlock& filter = b.Add("Сетевой фильтр №2", 170, -1735, 44, 44);
  struct Row {
    const char* what;
    const SchemeBlock& from;
    const SchemeBlock& to;
    SchemePoint start, end;
  };
  const Row rows[] = {
      {"middle of the right edge to the middle of the left edge", from, converter, {400, -230}, {1780, -662}},
      {"an input to a zone: below the zone's lower edge", input, zone, {214, -182}, {2250, -484}},
      {"a network filter to a zone", filter, zone, {214, -1757}, {2250, -484}},
      {"anything else to a zone: its left edge", converter, zone, {1890, -662}, {2150, -440}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const SchemeLink link(row.from, row.to);
    EXPECT_EQ(link.Start(), row.start);
    EXPECT_EQ(link.End(), row.end);
  }
}

// One block in the way: left 1000, right 1200, top -100, bottom -300.
TEST(SchemeLinkTest, ALinkBendsAroundTheBlockInItsWay) {
  // Bends lie 15 units outside the block's corners, so the possible coordinates are x = 985 or
  // 1215 and y = -85 or -315.
  struct Row {
    const char* what;
    SchemePoint start, end;
    Segments route;
  };
  // Segments are listed in drawing order, which need not be the order along the link. In the first
  // row the bend at (1215, -85) comes first; the piece from (500, -150) to it is still at about y
  // = -105 where x = 1000, just under the top edge, so it is bent again at (985, -85). The
  // remainder, (985, -85) to (1215, -85), stands last although it is the middle of the path.
  const Row rows[] = {
      {"through both sides nearer the top: above the upper right corner first",
       {500, -150},
       {1700, -150},
       {{{500, -150}, {985, -85}}, {{1215, -85}, {1700, -150}}, {{985, -85}, {1215, -85}}}},
      {"through both sides nearer the bottom: below the lower left corner first",
       {500, -250},
       {1700, -250},
       {{{500, -250}, {985, -315}}, {{985, -315}, {1215, -315}}, {{1215, -315}, {1700, -250}}}},
      {"down through the top edge", {900, 0}, {1300, -200}, {{{900, 0}, {1215, -85}}, {{1215, -85}, {1300, -200}}}},
      {"down through the top and the bottom edge",
       {900, 50},
       {1300, -450},
       {{{900, 50}, {1215, -85}}, {{1215, -85}, {1300, -450}}}},
      {"up through the bottom edge",
       {900, -450},
       {1300, -200},
       {{{900, -450}, {1215, -315}}, {{1215, -315}, {1300, -200}}}},
      {"up through the bottom and the top edge",
       {900, -450},
       {1300, 50},
       {{{900, -450}, {1215, -315}}, {{1215, -315}, {1300, 50}}}},
      {"up into the block at its lower left corner and out through the top edge",
       {920, -400},
       {1320, 100},
       {{{920, -400}, {1215, -315}}, {{1215, -315}, {1320, 100}}}},
      {"down into the block at its upper left corner and out at its lower right corner",
       {900, 0},
       {1300, -400},
       {{{900, 0}, {1215, -85}}, {{1215, -85}, {1300, -400}}}},
      {"passing above the block", {500, 0}, {1700, 0}, {{{500, 0}, {1700, 0}}}},
      {"ending above the block", {500, -150}, {1100, -150}, {{{500, -150}, {1100, -150}}}},
      {"vertical", {1100, 0}, {1100, -400}, {{{1100, 0}, {1100, -400}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Blocks b;
    SchemeLink link = b.Link(row.start.x, row.start.y, row.end.x, row.end.y);
    // The list holds only the obstacle; the link's own two end blocks are left out, so they play
    // no part in the routing.
    const SchemeBlockList list{&b.Add("Коммутатор №1", 1000, -100, 200, 200)};
    RecordingCanvas canvas;
    link.Draw(canvas, 0, &list, 0, 0);
    EXPECT_EQ(Drawn(canvas), row.route);
  }
}

TEST(SchemeLinkTest, WhatStandsInTheWay) {
  // The line at y = -150 runs between the top (-100) and the bottom (-300) of the block placed
  // below, so geometry alone puts that block in the way in each row. Only its name, its visibility
  // or the link's direction can change the outcome.
  const Segments straight{{{500, -150}, {1700, -150}}};
  struct Row {
    const char* what;
    const char* name;
    bool visible;
    bool leftwards;
    bool bent;
  };
  const Row rows[] = {
      {"a block", "Блок", true, false, true},
      {"a block without a branch", "", true, false, false},
      {"a hidden block", "Блок", false, false, false},
      {"a channel between the ends", "Канал №1", true, false, true},
      {"a channel of a link drawn leftwards is never between its ends", "Канал №1", true, true, false},
      {"a block of a link drawn leftwards", "Блок", true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Blocks b;
    // Swapping the ends keeps the same line on the canvas but makes the start x larger than the
    // end x.
    SchemeLink link = row.leftwards ? b.Link(1700, -150, 500, -150) : b.Link(500, -150, 1700, -150);
    SchemeBlock& block = b.Add(row.name, 1000, -100, 200, 200);
    block.SetVisible(row.visible);
    const SchemeBlockList list{&block};
    RecordingCanvas canvas;
    link.Draw(canvas, 0, &list, 0, 0);
    // Only the number of segments matters here: one means straight, more mean the link was bent.
    // The exact corners are checked by the test above.
    EXPECT_EQ(Drawn(canvas).size() > 1, row.bent);
  }

  // Without a list of blocks the link is straight.
  Blocks b;
  SchemeLink link = b.Link(500, -150, 1700, -150);
  RecordingCanvas canvas;
  link.Draw(canvas, 0, nullptr, 0, 0);
  EXPECT_EQ(Drawn(canvas), straight);
}

TEST(SchemeLinkTest, RoutingVisitsAtMost401BlocksOverAllPasses) {
  // With 400 blocks before it the obstacle is the 401st visited, the last one within the limit;
  // with 401 before it, it is the 402nd and is not reached.
  for (const int before : {400, 401}) {
    SCOPED_TRACE(before);
    Blocks b;
    SchemeLink link = b.Link(500, -150, 1700, -150);
    SchemeBlockList list;
    // The fillers cover the same rectangle as the obstacle, so a filler wrongly taken for an
    // obstacle would change the segment count.
    for (int i = 0; i < before; ++i) list.push_back(&b.Add("", 1000, -100, 200, 200));  // no branch: no obstacle
    list.push_back(&b.Add("Блок", 1000, -100, 200, 200));
    RecordingCanvas canvas;
    link.Draw(canvas, 0, &list, 0, 0);
    // As the 401st block the obstacle bends the link once; the pass that would follow is not made.
    EXPECT_EQ(Drawn(canvas).size(), before == 400 ? 2u : 1u);
  }
}

// Rows come in pairs on both sides of a boundary: across the line the reach ends between 29 and 31
// units, and beyond an end it lies between 40 and 60.
TEST(SchemeLinkTest, APointNearTheLinkHitsItAndTheLinkIsHighlighted) {
  const SchemePen highlight{10, PenStyle::Solid, testing::kTestHighlight};
  // Same width and style as the canvas's starting pen, so the colour alone tells a quiet link from
  // an ordinary one.
  const SchemePen grey{1, PenStyle::Solid, testing::kTestGrayText};
  struct Row {
    const char* what;
    SchemePoint point;
    int flags;
    int quiet;
    bool hit;
    // The pen expected while the line is drawn, not the one left afterwards. A plain miss expects
    // the starting pen.
    SchemePen pen;
  };
  // A segment from (0, -500) to (1000, -500).
  const Row rows[] = {
      {"29 units off the middle", {500, -529}, 0, 0, true, highlight},
      {"31 units off the middle", {500, -531}, 0, 0, false, RecordingCanvas::StartPen()},
      {"29 units off on the other side", {500, -471}, 0, 0, true, highlight},
      {"on the line 40 beyond the end", {1040, -500}, 0, 0, true, highlight},
      {"on the line 60 beyond the end", {1060, -500}, 0, 0, false, RecordingCanvas::StartPen()},
      {"no point", {0, 0}, 0, 0, false, RecordingCanvas::StartPen()},
      {"selected: highlighted, never hit", {500, -510}, kDrawSelected, 0, false, highlight},
      {"quiet: grey, never hit", {500, -510}, 0, 1, false, grey},
      {"quiet and selected: still grey", {500, -510}, kDrawSelected, 1, false, grey},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Blocks b;
    SchemeLink link = b.Link(0, -500, 1000, -500, row.quiet);
    RecordingCanvas canvas;
    EXPECT_EQ(link.Draw(canvas, row.flags, nullptr, row.point.x, row.point.y), row.hit);
    // Fatal on purpose: the next check reads the first call, which must exist.
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(canvas.calls[0].pen, row.pen);
    EXPECT_EQ(canvas.Pen(), RecordingCanvas::StartPen()) << "the pen is put back";
  }
}

TEST(SchemeLinkTest, TheHitTestLooksAtEveryRoutedSegmentButNoEmptyOne) {
  Blocks b;
  SchemeLink link = b.Link(500, -150, 1700, -150);
  const SchemeBlockList list{&b.Add("Блок", 1000, -100, 200, 200)};
  RecordingCanvas canvas;
  // The routed middle segment runs at y = -85, so this point is 5 units from it.
  EXPECT_TRUE(link.Draw(canvas, 0, &list, 1100, -90)) << "the segment above the block";
  // This point is 65 units below the routed segment, out of reach, although it lies exactly on the
  // direct line between the ends.
  EXPECT_FALSE(link.Draw(canvas, 0, &list, 1100, -150)) << "where the straight line would have run";

  // Both ends coincide, so the segment has no length. Even a point exactly on it must not count as
  // a hit.
  SchemeLink empty = b.Link(300, -300, 300, -300);
  EXPECT_FALSE(empty.Draw(canvas, 0, nullptr, 300, -300));
}

}  // namespace
}  // namespace model
