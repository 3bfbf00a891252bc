/*
 * Copies parts of a channel network into lists of their own, or cuts a list down in place, guided
 * by the nodes' links and flags. Both copies work in two steps: a pre-order walk collects the
 * source numbers, then a map from old to new numbers lets `down` and `up` be rewritten, since a
 * link may name a node that is copied later. The frame is then taken from the copied positions,
 * and GetChannels runs last on the linked nodes. The target's status stays -1 until that call has
 * returned. Pruning keeps the numbering and changes only links and their counts.
 */
#include "channel/nodes/subnetworks.h"

#include <algorithm>
#include <limits>
#include <new>

#include "channel/nodes/channels.h"
#include "channel/nodes/upstream_walk.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/sorting.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kClipNetRoutine = "ClipNet in ChannelNode_Module";
constexpr const char* kClipFlaggedNodesRoutine = "ClipFlaggedNodes in ChannelNode_Module";

// The nodes of the tree above `root` in pre-order; with `flaggedOnly`, only flagged upstream
// entries are followed. False on a cycle.
bool preorder(const CHANNELNODELIST_TYPE& list, std::int64_t root, bool flaggedOnly,
              std::vector<std::int64_t>& out) {
  struct Collect : UpstreamVisitor {
    const CHANNELNODELIST_TYPE& list;
    std::vector<std::int64_t>& out;
    bool flaggedOnly;
    Collect(const CHANNELNODELIST_TYPE& l, std::vector<std::int64_t>& o, bool f)
        : list(l), out(o), flaggedOnly(f) {}
    void enter(std::int64_t n) { out.push_back(n); }
    // Refusing an entry leaves out its whole upstream tree, so a flagged node above an unflagged
    // one is not reached from this root. The root's own flag is not tested.
    bool descend(std::int64_t, std::int64_t u, std::int32_t) { return !flaggedOnly || list.node[u].flag; }
  } visitor(list, out, flaggedOnly);
  return walk_upstream(list, root, visitor);
}

// The typed values a source node holds go to the copy as values of its own (the copy's attribute
// columns start empty).
void copy_typed_values(const CHANNELNODE_TYPE& s, CHANNELNODE_TYPE& t) {
  for (NodeValueLink CHANNELNODE_TYPE::*member :
       {&CHANNELNODE_TYPE::gradient, &CHANNELNODE_TYPE::fit_elev, &CHANNELNODE_TYPE::precip,
        &CHANNELNODE_TYPE::flow, &CHANNELNODE_TYPE::width, &CHANNELNODE_TYPE::depth,
        &CHANNELNODE_TYPE::sinuosity}) {
    if (const float* v = s.value(s.*member)) (t.*member).own(*v);
  }
  // Allocated like the source's, values not carried over ("not yet read or computed").
  t.att_values.assign(s.att_values.size(), -1.0f);
  if (!s.area_fp.empty()) t.area_fp = s.area_fp;
  if (!s.valley_width.empty()) t.valley_width = s.valley_width;
}

// Frame of a copied list from its nodes' smoothed positions: minima from the largest double, maxima
// from 0.0 (so a network at negative coordinates reaches to 0.0). The frame is one of cell
// positions (south-western corners, as the list's own xmin and every dem_x are), so the positions
// are taken without the half cell GetNodeX adds: the columns and rows below come from dem_x.
void frame_copy(const CHANNELNODELIST_TYPE& self, CHANNELNODELIST_TYPE& subNet, std::int64_t count) {
  double xmin = std::numeric_limits<double>::max(), ymin = xmin, xmax = 0.0, ymax = 0.0;
  for (std::int64_t k = 1; k <= count; ++k) {
    const CHANNELNODE_TYPE& nd = subNet.node[k];
    xmin = std::min(xmin, nd.dem_x + nd.dx);
    ymin = std::min(ymin, nd.dem_y + nd.dy);
    xmax = std::max(xmax, nd.dem_x + nd.dx);
    ymax = std::max(ymax, nd.dem_y + nd.dy);
  }
  if (count < 1) xmin = ymin = 0.0;  // an empty copy has no extent: the frame starts at 0
  subNet.xmin = xmin;
  subNet.ymin = ymin;
  subNet.cellsize = self.cellsize;
  subNet.cell_km2 = self.cell_km2;
  // One more than the whole cells between the extremes: with xmin 100, xmax 130 and a cell size of
  // 10, (0.001 + 30) / 10 gives 3, and 1 more makes 4 columns for the corners 100, 110, 120 and
  // 130. The 0.001 keeps a quotient that rounding leaves just under a whole number from losing a
  // cell.
  subNet.ncols =
      count < 1 ? 0 : wrap_add(real_to_int<std::int32_t>((0.001 - xmin + xmax) / subNet.cellsize), 1);
  subNet.nrows =
      count < 1 ? 0 : wrap_add(real_to_int<std::int32_t>((0.001 - ymin + ymax) / subNet.cellsize), 1);
}

}  // namespace

void ClipNet(const CHANNELNODELIST_TYPE& self, CHANNELNODELIST_TYPE& subNet, std::optional<std::int64_t> root,
             std::optional<double> x, std::optional<double> y) {
  subNet.status = -1;
  std::int64_t r = 0;
  if (root) {
    r = *root;
  } else if (x && y && self.nnodes >= 1) {
    double best = std::numeric_limits<double>::max();
    for (std::int64_t i = 1; i <= self.nnodes && i <= self.node.size(); ++i) {
      const double ex = *x - self.GetNodeX(i);
      const double ey = *y - self.GetNodeY(i);
      // Squared distances order the nodes as the distances would, without a square root. A NaN
      // coordinate makes every comparison false, so `r` stays 0.
      const double d = ex * ex + ey * ey;
      if (d < best) {
        best = d;
        r = i;
      }
    }
  }
  // A root beyond the list cannot be located either.
  if (r == 0 || r > self.nnodes || r > self.node.size()) {
    console().free_line("Error in ClipNet in ChannelNode_Module");
    console().free_line("Cannot locate root node");
    return;
  }
  console().free_line("ClipNet matched to node " + free_int(r));
  subNet.nnodes = -1;
  std::vector<std::int64_t> tree;
  if (!preorder(self, r, false, tree)) {
    report_upstream_cycle(kClipNetRoutine, r);
    return;
  }
  const auto count = static_cast<std::int64_t>(tree.size());
  // A negative root passes the test above, but the walk enters nothing for a number outside the
  // list, so the call ends here with status -1 and no message.
  if (count == 0) return;

  if (subNet.node.allocated()) {
    report_now(200, {.routine = kClipNetRoutine, .objectName = "subnet%node"});
    return;
  }
  try {
    subNet.node.allocate(count);
  } catch (const std::bad_alloc&) {
    subNet.node.release();
    report_now(200, {.routine = kClipNetRoutine, .objectName = "subnet%node"});
    return;
  }
  subNet.nnodes = count;
  subNet.sinuosityMethod = 0;
  subNet.sinuosityLength = 0.0f;
  subNet.step_heights = self.step_heights;
  std::vector<std::int64_t> newNumber;
  try {
    newNumber.assign(static_cast<size_t>(self.nnodes + 1), 0);
  } catch (const std::bad_alloc&) {
    return;  // status -1, no message
  }

  // Inverts the walk's list. If root 12 has `up` {9, 10} and node 9 has `up` {3}, `tree` is {12,
  // 9, 3, 10}, so these become 1, 2, 3 and 4, and the new node 1 gets `up` {2, 4}. The map must be
  // complete before the copying loop, which looks up nodes further on.
  for (std::int64_t k = 1; k <= count; ++k)
    newNumber[static_cast<size_t>(tree[static_cast<size_t>(k - 1)])] = k;
  for (std::int64_t k = 1; k <= count; ++k) {
    const CHANNELNODE_TYPE& s = self.node[tree[static_cast<size_t>(k - 1)]];
    CHANNELNODE_TYPE& t = subNet.node[k];
    t.dem_x = s.dem_x;
    t.dem_y = s.dem_y;
    t.dx = s.dx;
    t.dy = s.dy;
    t.col = t.row = t.d8 = 0;
    t.num_up = s.num_up;
    t.area = s.area;
    t.elev = s.elev;
    // Numbers outside the list, such as 0 or -1, are kept as they are, here and in `up`; they have
    // no entry of their own in the map.
    t.down = self.in_range(s.down) ? newNumber[static_cast<size_t>(s.down)] : s.down;
    t.up.resize(static_cast<size_t>(s.up_count()));
    for (size_t j = 0; j < t.up.size(); ++j) {
      const std::int64_t u = s.up[j];
      t.up[j] = self.in_range(u) ? newNumber[static_cast<size_t>(u)] : u;
    }
    copy_typed_values(s, t);
  }
  // The source root's `down` may be a negative mark, which the loop would have kept; 0 makes it
  // the outlet that the distances start from.
  subNet.node[1].down = 0;
  frame_copy(self, subNet, count);
  GetChannels(subNet, nullptr, true, true, true);
  subNet.status = 0;
}

void ClipFlaggedNodes(const CHANNELNODELIST_TYPE& self, CHANNELNODELIST_TYPE& subNet,
                      std::vector<std::int64_t>* oldID, std::optional<bool> toOutlet,
                      std::optional<bool> toMouth, std::optional<bool> toSource) {
  subNet.status = -1;
  const std::int64_t n = std::min(self.nnodes, self.node.size());
  std::vector<std::int64_t> newNumber;
  try {
    newNumber.assign(static_cast<size_t>(std::max<std::int64_t>(n, 0) + 1), 0);
  } catch (const std::bad_alloc&) {
    report_now(1000, {.routine = kClipFlaggedNodesRoutine, .message = "nodeList"});
    return;
  }

  // Roots: flagged, with a flagged upstream entry, draining to an outlet mark or an unflagged node.
  std::vector<std::int64_t> roots;
  std::vector<float> areas;
  for (std::int64_t i = 1; i <= n; ++i) {
    const CHANNELNODE_TYPE& nd = self.node[i];
    // A flagged node with a negative `down` is no root, and the flagged nodes above it are none
    // either because they drain to a flagged node, so such a tree is not copied.
    if (!nd.flag || nd.down < 0 || (nd.down > 0 && self.IsFlagged(nd.down))) continue;
    bool flaggedAbove = false;
    for (std::int32_t j = 0; j < nd.up_count() && !flaggedAbove; ++j)
      flaggedAbove = self.IsFlagged(nd.up[static_cast<size_t>(j)]);
    if (!flaggedAbove) continue;
    roots.push_back(i);
    areas.push_back(self.GetNodeAreaKm2(i));
  }
  std::vector<std::int32_t> rank(roots.size());
  SortIndexR4(areas, rank);

  if (oldID) {
    try {
      oldID->assign(static_cast<size_t>(std::max<std::int64_t>(subNet.nnodes, 0)), 0);
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = kClipFlaggedNodesRoutine, .message = "oldID"});
      return;
    }
  }

  // The trees, largest root area first, each in pre-order; numbered consecutively.
  std::vector<std::int64_t> order;
  // `rank` holds 1-based positions in rising order of area. Areas 5, 2 and 9 give ranks 2, 1, 3;
  // read from the back, this takes the roots with 9, 5 and 2.
  for (size_t k = rank.size(); k-- > 0;) {
    const std::int64_t r = roots[static_cast<size_t>(rank[k] - 1)];
    if (!preorder(self, r, true, order)) {
      report_upstream_cycle(kClipFlaggedNodesRoutine, r);
      return;
    }
  }
  const auto nodeCnt = static_cast<std::int64_t>(order.size());
  const std::int64_t room = std::min(subNet.nnodes, subNet.node.size());
  if (nodeCnt > room) {
    // Counted before copying, so nothing is written beyond the prepared node array.
    report_now(1000, {.routine = kClipFlaggedNodesRoutine, .message = "nodeCnt /= subNet%nnodes"});
    console().free_line("nodeCnt: " + free_int(nodeCnt));
    console().free_line("subNet%nnodes: " + free_int(subNet.nnodes));
    return;
  }
  for (std::int64_t k = 1; k <= nodeCnt; ++k)
    newNumber[static_cast<size_t>(order[static_cast<size_t>(k - 1)])] = k;
  for (std::int64_t k = 1; k <= nodeCnt; ++k) {
    const std::int64_t sIndex = order[static_cast<size_t>(k - 1)];
    const CHANNELNODE_TYPE& s = self.node[sIndex];
    CHANNELNODE_TYPE& t = subNet.node[k];
    t.dem_x = s.dem_x;
    t.dem_y = s.dem_y;
    t.dx = s.dx;
    t.dy = s.dy;
    t.area = s.area;
    t.to_mouth = s.to_mouth;
    t.to_outlet = s.to_outlet;
    t.to_source = s.to_source;
    t.length = s.length;
    t.elev = s.elev;
    if (oldID) (*oldID)[static_cast<size_t>(k - 1)] = sIndex;
    // Only flagged nodes are copied, so a root above an unflagged node becomes an outlet with
    // `down` 0.
    if (s.down < 1)
      t.down = s.down;
    else
      t.down = self.IsFlagged(s.down) ? newNumber[static_cast<size_t>(s.down)] : 0;
    const std::int32_t ups = s.up_count();
    if (ups > 0) {
      // Unflagged entries keep their place as 0, so the other entries do not shift: `up` {7, 8, 9}
      // with 8 unflagged becomes the new number of 7, then 0, then that of 9. With no flagged
      // entry `num_up` is 0 although the zeros remain.
      t.up.assign(static_cast<size_t>(ups), 0);
      bool any = false;
      for (std::int32_t j = 0; j < ups; ++j) {
        const std::int64_t u = s.up[static_cast<size_t>(j)];
        if (self.IsFlagged(u)) {
          t.up[static_cast<size_t>(j)] = newNumber[static_cast<size_t>(u)];
          any = true;
        }
      }
      t.num_up = any ? s.num_up : 0;
    }
    copy_typed_values(s, t);
    if (s.mark) t.mark = s.mark;
  }
  // More nodes than room were turned away above, so here the trees are smaller than the prepared
  // list. The nodes are already copied, but the frame and the channels are not made.
  if (nodeCnt != subNet.nnodes) {
    report_now(1000, {.routine = kClipFlaggedNodesRoutine, .message = "nodeCnt /= subNet%nnodes"});
    console().free_line("nodeCnt: " + free_int(nodeCnt));
    console().free_line("subNet%nnodes: " + free_int(subNet.nnodes));
    return;
  }

  frame_copy(self, subNet, nodeCnt);
  for (std::int64_t k = 1; k <= nodeCnt; ++k) {
    CHANNELNODE_TYPE& t = subNet.node[k];
    // The frame comes from smoothed positions but the column from the cell corner, so a node may
    // fall one column outside. With xmin 0, a cell size of 10 and the easternmost corner at 30
    // shifted by -2, xmax is 28 and `ncols` 3, while the corner gives 3 + 1 = 4, which is drawn
    // back to 3.
    std::int32_t c =
        wrap_add(real_to_int<std::int32_t>((t.dem_x + 0.001 - subNet.xmin) / subNet.cellsize), 1);
    if (c == subNet.ncols + 1) c = subNet.ncols;
    // Rows count from the north: a corner at ymin gets row `nrows`. The same kind of shift at the
    // northern edge gives 0, which becomes row 1.
    std::int32_t r =
        wrap_sub(subNet.nrows, real_to_int<std::int32_t>((t.dem_y + 0.001 - subNet.ymin) / subNet.cellsize));
    if (r == 0) r = 1;
    t.col = c;
    t.row = r;
  }
  console().free_line("Getting Channels");
  GetChannels(subNet, nullptr, toOutlet.value_or(false), toMouth.value_or(false), toSource.value_or(false));
  subNet.status = 0;
  console().free_line("Done");
}

void PruneToFlaggedNodes(CHANNELNODELIST_TYPE& self) {
  const std::int64_t n = std::min(self.nnodes, self.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = self.node[i];
    if (!nd.flag) {
      nd.down = -1;
      nd.num_up = -1;
      continue;
    }
    if (nd.down >= 1 && !self.IsFlagged(nd.down)) nd.down = 0;
    const std::int32_t k = nd.up_count();
    if (k <= 0) continue;
    if (k == 1) {
      if (!self.IsFlagged(nd.up[0])) {
        nd.up.release();
        nd.num_up = 0;
      }
      continue;
    }
    std::int32_t c = 0;
    for (std::int32_t j = 1; j < k; ++j) c += self.IsFlagged(nd.up[static_cast<size_t>(j)]) ? 1 : 0;
    if (c == 0) {
      if (self.IsFlagged(nd.up[0])) {
        nd.up.resize(1);
        nd.num_up = 1;
      } else {
        nd.up.release();
        nd.num_up = 0;
      }
      continue;
    }
    ++c;  // the main stem's position
    if (!self.IsFlagged(nd.up[0])) nd.up[0] = -1;
    // With `up` {4, 5, 6}: if 5 and 6 are flagged, `c` is 3 and the list stays as {-1, 5, 6} with
    // `num_up` unchanged. If only 6 is, `c` is 2 and the list is compacted to {6} with `num_up` 1,
    // the placeholder gone.
    if (c == k) continue;
    std::vector<std::int64_t> kept;
    for (std::int32_t j = 0; j < k; ++j) {
      const std::int64_t u = nd.up[static_cast<size_t>(j)];
      if (u >= 1 && self.IsFlagged(u)) kept.push_back(u);
    }
    nd.up = kept;
    nd.num_up = static_cast<std::int32_t>(nd.up.size());
  }
}

}  // namespace kestrand
