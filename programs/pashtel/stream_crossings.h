// Stream crossings: groups of road segments joined through road nodes that lie in channel cells
// (flow length exactly 0) are walked once each, and where the road enters the channel cells on one
// bank and leaves them on the other, one node of the group becomes a stream crossing (type 6): the
// group's road-change node, else its lowest ordinary node. D8 codes 1..8 from east counterclockwise;
// cell edges 1 east, 2 north, 3 west, 4 south. Nothing here fails.
#pragma once

#include <array>
#include <cstdint>

#include "pashtel/road_run.h"

namespace kestrand::pashtel {

// whichSide(i, j, e): the side (1 left looking downstream, 2 right, 0 none) of edge e of a cell
// whose channel enters from direction j and leaves toward direction i.
class WhichSide {
 public:
  WhichSide();
  std::int32_t operator()(int i, int j, int e) const {
    return table_[static_cast<size_t>(((i * 9) + j) * 5 + e)];
  }

 private:
  std::array<std::int32_t, 9 * 9 * 5> table_{};
};

// What one walk over a group of channel-cell segments found.
struct CrossingWalk {
  float lowestElev = 3.4028235e38f;
  std::int64_t changeNode = 0;
  std::int64_t lowestNode = 0;
  std::int32_t side1 = 0;
  std::int32_t side2 = 0;
};

// Walks from segment `segment` (in a channel cell) over the unvisited segments joined to it through
// road nodes, depth first in the order of the nodes' segment lists (an explicit stack: the order
// decides which sides and nodes are recorded).
void TraceCrossing(RoadRun& run, const WhichSide& whichSide, std::int64_t segment, CrossingWalk& walk);

// "Building direction (whichSide) matrix" and "Flagging stream crossings".
void FlagStreamCrossings(RoadRun& run);

}  // namespace kestrand::pashtel
