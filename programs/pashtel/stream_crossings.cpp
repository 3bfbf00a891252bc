// Stream-crossing detection over the road segments in channel cells.
#include "pashtel/stream_crossings.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "channel/inflow/wings.h"
#include "grid/grid_access.h"
#include "platform/console.h"

namespace kestrand::pashtel {

namespace {

// The edge of a straight direction (east 1, north 2, west 3, south 4); 0 for the diagonals.
int edge_of(int direction) {
  switch (direction) {
    case 1:
      return 1;
    case 3:
      return 2;
    case 5:
      return 3;
    case 7:
      return 4;
    default:
      return 0;
  }
}

int opposite(int direction) {
  return direction > 4 ? direction - 4 : direction + 4;
}

// The D8 code of the step by (column, row) offsets; 0 when the cells are not neighbours.
int step_code(int dc, int dr) {
  static constexpr int kCodes[3][3] = {{4, 3, 2}, {5, 0, 1}, {6, 7, 8}};  // [dr + 1][dc + 1]
  if (dc < -1 || dc > 1 || dr < -1 || dr > 1) return 0;
  return kCodes[dr + 1][dc + 1];
}

bool channel_cell(const RoadRun& run, const ROADSEGMENT_TYPE& s) {
  return ExtractR4ValueColRow(run.flowLengthGrid, s.column, s.row) == 0.0f;
}

// The downstream and upstream directions of the channel in a segment's cell; absent when the cell
// has no valid channel node, the node has no neighbouring node, or its neighbours are not in
// neighbouring cells (the sides are then left as they are).
struct ChannelDirections {
  int down = 0;
  int up = 0;
};

std::optional<ChannelDirections> channel_directions(const RoadRun& run, const ROADSEGMENT_TYPE& s) {
  const CHANNELNODELIST_TYPE& list = run.nodeList;
  const std::int64_t k = std::llabs(wing_cell(run.wingGrid, s.column, s.row));
  if (k < 1 || k > list.GetNNodes()) return std::nullopt;
  const int kc = list.GetNodeCol(k);
  const int kr = list.GetNodeRow(k);
  auto code_to = [&](std::int64_t other) {
    return step_code(list.GetNodeCol(other) - kc, list.GetNodeRow(other) - kr);
  };
  ChannelDirections d;
  const std::int64_t downNode = list.GetDownNode(k);
  const std::int64_t upNode = list.NumUpNodes(k) >= 1 ? list.GetUpNode(k, 1) : 0;
  if (downNode >= 1) d.down = code_to(downNode);
  if (upNode >= 1) d.up = code_to(upNode);
  if (downNode >= 1 && d.down == 0) return std::nullopt;
  if (upNode >= 1 && d.up == 0) return std::nullopt;
  if (d.down == 0 && d.up == 0) return std::nullopt;
  if (d.up == 0) d.up = opposite(d.down);
  if (d.down == 0) d.down = opposite(d.up);
  return d;
}

// Sets `side` from the point of end `end` (1 or 2) of segment `s` when the point lies on an edge of
// the segment's cell; a point on no edge, or a cell without channel directions, leaves it.
void point_side(const RoadRun& run, const WhichSide& whichSide, const ROADSEGMENT_TYPE& s,
                const std::optional<ChannelDirections>& dirs, int end, std::int32_t& side) {
  if (!dirs) return;
  constexpr double kTol = static_cast<double>(1.0e-7f);
  const double cs = run.dem.cellsize;
  const double x0 = run.dem.xmin + (s.column - 1) * cs;
  const double y0 = run.dem.ymin + (run.dem.nrows - s.row) * cs;
  const double dx = (s.x[end - 1] - x0) / cs;
  const double dy = (s.y[end - 1] - y0) / cs;
  int ex = 0, ey = 0;
  if (dx < kTol) {
    ex = 3;
  } else if (std::fabs(dx - 1.0) < kTol) {
    ex = 1;
  }
  if (dy < kTol) {
    ey = 4;
  } else if (std::fabs(dy - 1.0) < kTol) {
    ey = 2;
  }
  if (ex == 0 && ey == 0) return;
  const std::int32_t vx = ex != 0 ? whichSide(dirs->down, dirs->up, ex) : 0;
  const std::int32_t vy = ey != 0 ? whichSide(dirs->down, dirs->up, ey) : 0;
  side = ex != 0 && ey != 0 ? std::max(vx, vy) : (ex != 0 ? vx : vy);
}

// One level of the walk: the segment, its remembered end, the channel directions of its cell, and
// where its loop over its ends' segment lists stands.
struct Frame {
  std::int64_t s;
  int r = 0;
  int e = 1;
  size_t k = 0;
  std::optional<ChannelDirections> dirs;
};

void enter(RoadRun& run, std::int64_t s, CrossingWalk& w) {
  ROADSEGMENT_TYPE& seg = run.seg(s);
  seg.visited = 1;
  for (std::int64_t n : {seg.node1, seg.node2}) {
    if (n == 0) continue;
    const ROADNODE_TYPE& nd = run.nd(n);
    if (nd.type == kOrdinaryNode && nd.elev < w.lowestElev) {
      w.lowestElev = nd.elev;
      w.lowestNode = n;
    } else if (nd.type == kRoadChangeNode) {
      w.changeNode = n;
    }
  }
}

}  // namespace

WhichSide::WhichSide() {
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      if (j == i) continue;
      std::int32_t marker = 1;
      for (int step = 1; step <= 7; ++step) {
        const int a = (i - 1 + step) % 8 + 1;
        if (a == j) marker = 2;
        const int e = edge_of(a);
        if (e != 0 && e != edge_of(i) && e != edge_of(j))
          table_[static_cast<size_t>(((i * 9) + j) * 5 + e)] = marker;
      }
    }
  }
}

void TraceCrossing(RoadRun& run, const WhichSide& whichSide, std::int64_t segment, CrossingWalk& w) {
  std::vector<Frame> stack;
  enter(run, segment, w);
  stack.push_back(Frame{segment, 0, 1, 0, channel_directions(run, run.seg(segment))});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.e > 2) {
      stack.pop_back();
      continue;
    }
    const ROADSEGMENT_TYPE& s = run.seg(f.s);
    const std::int64_t n = f.e == 1 ? s.node1 : s.node2;
    if (n == 0 || f.k >= run.nd(n).segments.size()) {
      ++f.e;
      f.k = 0;
      continue;
    }
    const std::int64_t t = run.nd(n).segments[f.k++];
    if (run.seg(t).visited != 0) continue;
    const int e = f.e;
    const int other = 3 - e;
    if (channel_cell(run, run.seg(t))) {
      if (w.side1 == 0) {
        point_side(run, whichSide, s, f.dirs, other, w.side1);
        f.r = e;
      }
      enter(run, t, w);
      std::optional<ChannelDirections> dirs = channel_directions(run, run.seg(t));
      stack.push_back(Frame{t, 0, 1, 0, dirs});  // `f` is not used after this
    } else if (w.side1 == 0) {
      point_side(run, whichSide, s, f.dirs, e, w.side1);
      f.r = other;
    } else {
      point_side(run, whichSide, s, f.dirs, f.r != 0 ? f.r : e, w.side2);
    }
  }
}

void FlagStreamCrossings(RoadRun& run) {
  console().free_line("Building direction (whichSide) matrix");
  const WhichSide whichSide;
  console().free_line("Flagging stream crossings");
  for (ROADSEGMENT_TYPE& s : run.cellSegments) s.visited = 0;
  for (std::int64_t u = 1; u <= run.segmentCount(); ++u) {
    if (run.seg(u).visited != 0 || !channel_cell(run, run.seg(u))) continue;
    CrossingWalk w;
    TraceCrossing(run, whichSide, u, w);
    if (w.side1 >= 1 && w.side2 >= 1 && w.side1 != w.side2) {
      if (w.changeNode >= 1) {
        run.nd(w.changeNode).type = kCrossingNode;
      } else if (w.lowestNode >= 1) {
        run.nd(w.lowestNode).type = kCrossingNode;
      }
    }
  }
}

}  // namespace kestrand::pashtel
