#pragma once
// The line that joins two blocks of the function-block scheme: it runs from the middle of the first
// block's right edge to the second block's left edge (or, for a position sensor of a zone, to the
// middle of the zone's lower edge), bends around the blocks in its way when it is given the scheme's
// blocks, tells whether a point lies on it, and draws itself.

#include <vector>

#include "model/scheme_block.h"

namespace model {

class SchemeLink {
public:
  // Bends tried over all passes of one routing together; long block lists are cut off by this bound.
  static constexpr int kMaxBlockVisits = 401;
  // How far a bend stands off the corner of the block it goes around.
  static constexpr int kBendMargin = 15;
  // A point hits a segment nearer than this to its line, and not farther beyond its ends than the
  // slack allows.
  static constexpr int kHitDistance = 30;
  static constexpr int kHitSlack = 100;
  // How far below a zone's lower edge a position sensor's link ends.
  static constexpr int kSensorEndGap = 4;

  struct Segment {
    SchemePoint a;
    SchemePoint b;
    bool operator==(const Segment&) const = default;
  };

  // A quiet link is drawn thin and grey and is never hit.
  SchemeLink(const SchemeBlock& from, const SchemeBlock& to, int quiet = 0);
  virtual ~SchemeLink() = default;

  // Draws the link, routed around the blocks of the list when one is given; true when the point
  // (x, y) lies on it. (0, 0) is no point; a selected or quiet link is never hit.
  virtual bool Draw(SchemeCanvas& canvas, int flags, const SchemeBlockList* blocks, int x, int y);

  SchemePoint Start() const { return {m_nStartX, m_nStartY}; }
  SchemePoint End() const { return {m_nEndX, m_nEndY}; }

private:
  std::vector<Segment> Route(const SchemeBlockList* blocks) const;
  bool IsObstacle(const SchemeBlock& block) const;
  // Bends the first segment that runs through the block; false when none does.
  static bool BendAround(std::vector<Segment>& segments, const SchemeBlock& block);
  static bool Hits(const std::vector<Segment>& segments, SchemePoint q);

  const SchemeBlock* m_pFrom;
  const SchemeBlock* m_pTo;
  int m_nStartX = 0;
  int m_nStartY = 0;
  int m_nEndX = 0;
  int m_nEndY = 0;
  int m_nQuiet = 0;
};

}  // namespace model
