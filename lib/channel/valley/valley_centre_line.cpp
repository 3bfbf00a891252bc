#include "channel/valley/valley_centre_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "channel/nodes/channels.h"
#include "channel/nodes/node_list_construction.h"
#include "channel/nodes/node_points.h"
#include "channel/nodes/node_smoothing.h"
#include "dem/d8.h"
#include "grid/distance_transform.h"
#include "grid/grid_access.h"
#include "grid/neighbourhood.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr float kUnset = 1.0e20f;
// The step lengths of the eight directions d = 0..7, which are the D8 codes d + 1 (E, NE, N, NW,
// W, SW, S, SE).
constexpr float kStep[8] = {1.0f, 1.414214f, 1.0f, 1.414214f, 1.0f, 1.414214f, 1.0f, 1.414214f};

// The kernel's distance for a squared offset in cells: the root and the product in single
// precision, the largest real beyond MAX RADIUS.
float kernel_distance(std::int64_t d2, double cellsize, float maxRadius) {
  const auto d = static_cast<float>(cellsize * static_cast<double>(std::sqrt(static_cast<float>(d2))));
  return d <= maxRadius ? d : std::numeric_limits<float>::max();
}

// True when the kernel's distances grow strictly with the squared offset up to R, so that the
// transform's ties at equal squared distance are exactly the kernel's ties.
bool strictly_ordered(const OffsetSquare<float>& dist) {
  const int K = dist.K;
  std::vector<std::pair<std::int64_t, float>> byD2;
  for (int i = 0; i <= K; ++i)
    for (int j = 0; j <= i; ++j)
      byD2.emplace_back(static_cast<std::int64_t>(i) * i + static_cast<std::int64_t>(j) * j, dist.at(i, j));
  std::sort(byD2.begin(), byD2.end());
  for (size_t k = 1; k < byD2.size(); ++k) {
    if (byD2[k].first == byD2[k - 1].first) continue;
    const float a = byD2[k - 1].second, b = byD2[k].second;
    if (a == std::numeric_limits<float>::max()) break;  // beyond MAX RADIUS nothing is claimed
    if (!(b > a)) return false;
  }
  return true;
}

// The zones by the kernel's windows around every node in node order (the reference form, used when
// the kernel does not order distances strictly).
void zones_by_windows(const std::vector<std::pair<int, int>>& cells, const OffsetSquare<float>& dist,
                      R4GRID_TYPE& toCenter, I4GRID_TYPE& center) {
  const int R = dist.K;
  for (size_t k = 0; k < cells.size(); ++k) {
    const auto [c0, r0] = cells[k];
    for (int r = std::max(1, r0 - R); r <= std::min(toCenter.nrows, r0 + R); ++r)
      for (int c = std::max(1, c0 - R); c <= std::min(toCenter.ncols, c0 + R); ++c) {
        const float d = dist.at(c - c0, r - r0);
        if (d < toCenter.val(c, r)) {
          toCenter.val(c, r) = d;
          center.val(c, r) = static_cast<std::int32_t>(k + 1);
        }
      }
  }
}

void report(int code, const std::string& text, bool object = false) {
  if (object)
    report_now(code, {.routine = kValleyFloorMaskRoutine, .objectName = text});
  else
    report_now(code, {.routine = kValleyFloorMaskRoutine, .message = text});
}

}  // namespace

void valley_edge_distance(const I4GRID_TYPE& valMask, double cellsize, float maxRadius, R4GRID_TYPE& edge) {
  const int nc = valMask.ncols, nr = valMask.nrows;
  // Boundary cells: non-floor cells with a label of magnitude 1 or more in their 3 x 3 window.
  std::vector<std::uint8_t> boundary(valMask.cells.size(), 0);
  for (int r = 1; r <= nr; ++r)
    for (int c = 1; c <= nc; ++c) {
      if (valMask.val(c, r) != 0) continue;
      bool next = false;
      for (int rr = std::max(1, r - 1); rr <= std::min(nr, r + 1) && !next; ++rr)
        for (int cc = std::max(1, c - 1); cc <= std::min(nc, c + 1); ++cc)
          if (std::abs(valMask.val(cc, rr)) >= 1) {
            next = true;
            break;
          }
      boundary[static_cast<size_t>(flat_index(valMask, c, r))] = next ? 1 : 0;
    }
  // A boundary cell beyond the kernel's square lies beyond MAX RADIUS, so the nearest boundary cell
  // overall decides: its kernel distance when within MAX RADIUS, else the unset value.
  std::vector<std::int64_t> d2;
  squared_distance_transform(
      nc, nr, [&](std::int64_t i) { return boundary[static_cast<size_t>(i)] != 0; }, d2);
  for (size_t k = 0; k < valMask.cells.size(); ++k) {
    if (valMask.cells[k] == 0) {
      edge.cells[k] = 0.0f;
      continue;
    }
    const float d =
        d2[k] == kNoFeature ? std::numeric_limits<float>::max() : kernel_distance(d2[k], cellsize, maxRadius);
    edge.cells[k] = std::min(kUnset, d);
  }
}

void centre_zones(const I4GRID_TYPE& valMask, const std::vector<std::pair<int, int>>& cells,
                  const OffsetSquare<float>& dist, double cellsize, float maxRadius, R4GRID_TYPE& toCenter,
                  I4GRID_TYPE& center) {
  for (size_t k = 0; k < valMask.cells.size(); ++k) {
    toCenter.cells[k] = valMask.cells[k] >= 1 ? kUnset : 0.0f;
    center.cells[k] = 0;
  }
  // Nodes off the grid (never met along a walk on it) or a kernel that does not order distances
  // strictly: the windows themselves.
  const bool offGrid = std::any_of(cells.begin(), cells.end(), [&](const std::pair<int, int>& cell) {
    return !valMask.inside(cell.first, cell.second);
  });
  if (offGrid || !strictly_ordered(dist)) {
    zones_by_windows(cells, dist, toCenter, center);
    return;
  }
  // Each node's cell carries the lowest node number standing on it.
  std::vector<std::int64_t> label(valMask.cells.size(), 0);
  for (size_t k = 0; k < cells.size(); ++k) {
    std::int64_t& slot = label[static_cast<size_t>(flat_index(valMask, cells[k].first, cells[k].second))];
    if (slot == 0) slot = static_cast<std::int64_t>(k + 1);
  }
  std::vector<std::int64_t> d2, nearest;
  nearest_labelled_feature(
      valMask.ncols, valMask.nrows, [&](std::int64_t i) { return label[static_cast<size_t>(i)]; }, -1, d2,
      nearest);
  for (size_t k = 0; k < valMask.cells.size(); ++k) {
    if (nearest[k] == kNoFeature) continue;
    const float d = kernel_distance(d2[k], cellsize, maxRadius);
    if (d < toCenter.cells[k]) {
      toCenter.cells[k] = d;
      center.cells[k] = static_cast<std::int32_t>(nearest[k]);
    }
  }
}

void add_length_mode_widths(const CHANNELNODELIST_TYPE& list, std::int64_t root, const ChannelFloor& f,
                            const I4GRID_TYPE& center, const std::vector<float>& centerNodeWidth,
                            double cellsize, std::int32_t firstReach, std::vector<float>& valWidth,
                            std::vector<float>& reachLen) {
  const auto tenth = static_cast<float>(0.1 * cellsize);
  std::int32_t w = 0;
  bool set = false;
  std::int64_t node = root;
  for (std::int64_t steps = 0; list.in_range(node) && steps <= list.nnodes; ++steps) {
    const std::int32_t reach = list.GetNodeReach(node);
    if (reach >= 1) {
      const int c = list.GetNodeCol(node) - f.c0, r = list.GetNodeRow(node) - f.r0;
      bool use = true;
      if (f.inside(c, r)) {
        const std::int32_t k = center.val(c, r);
        const float cw = k >= 1 && static_cast<size_t>(k) <= centerNodeWidth.size()
                             ? centerNodeWidth[static_cast<size_t>(k - 1)]
                             : 0.0f;
        if (k >= 1 && tenth < cw && cw < kUnset) {
          w = static_cast<std::int32_t>(cw);  // whole metres
        } else {
          w = 0;
          use = false;
        }
        set = true;
      } else if (!set) {
        use = false;
      }
      const std::int32_t slot = reach - firstReach;
      if (use && w >= 1 && slot >= 0 && static_cast<size_t>(slot) < valWidth.size()) {
        const float L = list.GetNodeLength(node);
        if (L > 0.0f) {
          valWidth[static_cast<size_t>(slot)] += L * static_cast<float>(w);
          reachLen[static_cast<size_t>(slot)] += L;
        } else {
          console().free_line("nodeLength returned nodata for node " + free_int(node));
        }
      }
    }
    node = list.GetUpNode(node, 1);
    if (node < 1) break;
  }
}

namespace {

// Edge distances: the channel's `edge` grid gets every floor cell's distance to the nearest
// non-floor cell; the floor's node labels are no longer needed after it.
bool edge_distances(const ValleyMaskRun& run, ChannelFloor& f, R4GRID_TYPE& edge) {
  if (!make_channel_grid(edge, f, run.dem, 0.0f, "edge")) return false;
  valley_edge_distance(f.valMask, run.cellsize, run.maxRadius, edge);
  if (f.valByNode.sized) DestroyGrid(f.valByNode);
  return true;
}

// The centre line: `edge2` keeps the edge distance of cells standing above a near neighbour and
// the cell two steps beyond on the other side, unless those two belong to valleys far apart along
// the network; the channel's own node cells are kept with at least a tenth of a cell. Writes the
// debug grids, then releases `edge` and the floor's distance from source.
void centre_cells(const ValleyMaskRun& run, ChannelFloor& f, std::int64_t root, R4GRID_TYPE& edge,
                  R4GRID_TYPE& edge2) {
  const CHANNELNODELIST_TYPE& list = run.list;
  const auto tenth = static_cast<float>(0.1 * run.cellsize);
  for (int r = 1; r <= f.nrows; ++r)
    for (int c = 1; c <= f.ncols; ++c) {
      const float e = edge.val(c, r);
      if (!(e > 0.0f)) continue;
      for (int d = 0; d < 8; ++d) {
        const int ac = c + kD8ColStep[static_cast<size_t>(d + 1)],
                  ar = r + kD8RowStep[static_cast<size_t>(d + 1)];
        const int bc = c - 2 * kD8ColStep[static_cast<size_t>(d + 1)],
                  br = r - 2 * kD8RowStep[static_cast<size_t>(d + 1)];
        if (!f.inside(ac, ar) || !f.inside(bc, br)) continue;
        const float ea = edge.val(ac, ar), eb = edge.val(bc, br);
        if (!(e > ea) || !(e > eb)) continue;
        const float sa = f.fromSource.val(ac, ar), sb = f.fromSource.val(bc, br);
        if (ea > 0.0f && eb > 0.0f && sa > 0.0f && sb > 0.0f && std::fabs(sa - sb) > 1000.0f) continue;
        edge2.val(c, r) = e;
        break;
      }
    }
  for (std::int64_t node = root, steps = 0; list.in_range(node) && steps <= list.nnodes; ++steps) {
    const int c = list.GetNodeCol(node) - f.c0, r = list.GetNodeRow(node) - f.r0;
    if (f.inside(c, r) && edge.val(c, r) > 0.0f) edge2.val(c, r) = std::max(edge2.val(c, r), tenth);
    node = list.GetUpNode(node, 1);
    if (node < 1) break;
  }
  if (run.debug) {
    const std::string path(trim(run.dem.path));
    WritefltR4(edge, path + "edge");
    if (edge.status == 0) console().free_line("Created grid " + path + "edge");
    WritefltR4(f.fromSource, path + "fromSource");
    if (f.fromSource.status == 0) console().free_line("Created grid " + path + "fromsource");
    WritefltR4(edge2, path + "edge2");
    if (edge2.status == 0) console().free_line("Created grid " + path + "edge2");
  }
  DestroyGrid(f.fromSource);
  DestroyGrid(edge);
}

// How the distance from the seed ended: a report made, no seed on the floor grid (the channel is
// left without widths), or `flowDist` filled.
enum class SeedDistance { failed, seedOutside, measured };

// Distance along the centre line from the seed, the first centre cell met going down from the
// channel's head: `flowDist` holds, for every centre cell of `edge2`, the shortest 8-step path
// length from the seed over centre cells (steps onto node-only cells count ten times); other cells
// 0.
SeedDistance distance_from_seed(const ValleyMaskRun& run, const ChannelFloor& f, const ValleyMaskChannel& ch,
                                const R4GRID_TYPE& edge2, R4GRID_TYPE& flowDist) {
  const CHANNELNODELIST_TYPE& list = run.list;
  const auto tenth = static_cast<float>(0.1 * run.cellsize);
  if (!make_channel_grid(flowDist, f, run.dem, 0.0f, "flowDistSource")) return SeedDistance::failed;
  for (size_t k = 0; k < edge2.cells.size(); ++k)
    if (edge2.cells[k] > 0.0f) flowDist.cells[k] = kUnset;
  std::int64_t node = ch.root;
  for (std::int64_t steps = 0; steps <= list.nnodes && list.NumUpNodes(node) > 0; ++steps) {
    const std::int64_t up = list.GetUpNode(node, 1);
    if (up < 1) break;
    node = up;
  }
  for (std::int64_t steps = 0; steps <= list.nnodes; ++steps) {
    const int c = list.GetNodeCol(node) - f.c0, r = list.GetNodeRow(node) - f.r0;
    if (f.inside(c, r) && flowDist.val(c, r) == kUnset) break;
    const std::int64_t down = list.GetDownNode(node);
    if (down < 1) break;
    node = down;
  }
  const int seedCol = list.GetNodeCol(node) - f.c0, seedRow = list.GetNodeRow(node) - f.r0;
  if (!f.inside(seedCol, seedRow)) {
    console().free_line("WARNING: ValleyFloorMask; the centre-line seed of channel " + free_int(ch.id) +
                        " lies outside its floor grid; no widths are measured for it");
    return SeedDistance::seedOutside;
  }
  flowDist.val(seedCol, seedRow) = -1.0f;
  std::vector<std::pair<int, int>> current(1, {seedCol, seedRow}), next;
  std::vector<std::int32_t> listed(flowDist.cells.size(), 0);
  std::int32_t round = 0;
  while (!current.empty()) {
    ++round;
    next.clear();
    for (const auto& [c, r] : current) {
      for (int d = 0; d < 8; ++d) {
        const int nc = std::clamp(c + kD8ColStep[static_cast<size_t>(d + 1)], 1, f.ncols),
                  nr = std::clamp(r + kD8RowStep[static_cast<size_t>(d + 1)], 1, f.nrows);
        float& v = flowDist.val(nc, nr);
        if (!(std::fabs(v) > 0.0f)) continue;
        const float step = kStep[d] * (edge2.val(nc, nr) == tenth ? 10.0f : 1.0f);
        const float candidate = std::fabs(flowDist.val(c, r)) + step;
        if (std::fabs(v) > candidate) {
          v = -candidate;
          std::int32_t& mark = listed[static_cast<size_t>(flat_index(flowDist, nc, nr))];
          if (mark != round) {
            mark = round;
            next.emplace_back(nc, nr);
          }
        }
      }
    }
    current.swap(next);
  }
  for (float& v : flowDist.cells) v = std::fabs(v);
  if (run.debug) {
    const std::string path(trim(run.dem.path));
    WritefltR4(flowDist, path + "flowDist");
    if (flowDist.status != 0) {
      report(1000, "writeFlt failed for flowDist");
      return SeedDistance::failed;
    }
    console().free_line("Created file " + path + "flowDist");
  }
  return SeedDistance::measured;
}

// The walk down the centre line from the root's cell: each step goes to the unvisited centre cell
// around that is no farther from the seed and scores best on edge distance and nearness to the
// seed; visited cells are negated in `edge2`. Hands on the map positions of the cells stepped onto.
void walk_centre_line(const CHANNELNODELIST_TYPE& list, const ChannelFloor& f, std::int64_t root,
                      R4GRID_TYPE& edge2, const R4GRID_TYPE& flowDist, std::vector<double>& px,
                      std::vector<double>& py) {
  int c = list.GetNodeCol(root) - f.c0, r = list.GetNodeRow(root) - f.r0;
  while (f.inside(c, r)) {
    edge2.val(c, r) = -edge2.val(c, r);
    struct Candidate {
      float e, f;
      int d;
    };
    Candidate cand[8];
    int n = 0;
    const float here = flowDist.val(c, r);
    for (int d = 0; d < 8; ++d) {
      const int nc = c + kD8ColStep[static_cast<size_t>(d + 1)],
                nr = r + kD8RowStep[static_cast<size_t>(d + 1)];
      if (!f.inside(nc, nr) || !(edge2.val(nc, nr) > 0.0f) || flowDist.val(nc, nr) > here) continue;
      cand[n++] = {edge2.val(nc, nr), flowDist.val(nc, nr), d};
    }
    if (n == 0) break;
    float F = cand[0].f, G = cand[0].f, E = cand[0].e;
    for (int k = 1; k < n; ++k) {
      F = std::max(F, cand[k].f);
      G = std::min(G, cand[k].f);
      E = std::max(E, cand[k].e);
    }
    int best = 0;
    float bestScore = -std::numeric_limits<float>::max();
    for (int k = 0; k < n; ++k) {
      const float fn = F > G ? (F - cand[k].f) / (F - G) : 0.0f;
      const float score = cand[k].e / E + 0.5f * fn;
      if (score > bestScore) {
        bestScore = score;
        best = k;
      }
    }
    c += kD8ColStep[static_cast<size_t>(cand[best].d + 1)];
    r += kD8RowStep[static_cast<size_t>(cand[best].d + 1)];
    double x = 0.0, y = 0.0;
    edge2.GetXY(c, r, x, y);
    px.push_back(x);
    py.push_back(y);
  }
}

// Widths at the centre points: twice the edge distance at each point, or the edge distance itself
// on a narrow floor whose 3 x 3 window sums small; 0 at points of node-only cells. False after a
// report when the widths do not fit in memory.
bool centre_point_widths(const R4GRID_TYPE& edge2, const std::vector<double>& px,
                         const std::vector<double>& py, double cellsize,
                         std::vector<float>& centerNodeWidth) {
  const auto tenth = static_cast<float>(0.1 * cellsize);
  const auto narrow = static_cast<float>(1.1 * cellsize);
  const auto sumLimit = static_cast<float>(5.0 * cellsize);
  try {
    centerNodeWidth.assign(px.size(), 0.0f);
  } catch (const std::bad_alloc&) {
    report(200, "centerNodeWidth", true);
    return false;
  }
  for (size_t k = 0; k < px.size(); ++k) {
    int c = 0, r = 0;
    edge2.GetColRow(px[k], py[k], c, r);
    const float v = std::fabs(ExtractR4ValueColRow(edge2, c, r));
    if (v <= tenth) continue;
    if (v > narrow) {
      centerNodeWidth[k] = 2.0f * v;
      continue;
    }
    const Block3x3<float> block = extractR4_3x3(edge2, c, r);
    float sum = 0.0f;
    for (float b : block) sum += b;
    centerNodeWidth[k] = sum < sumLimit ? v : 2.0f * v;
  }
  return true;
}

// The centre nodes: a node list of the centre points in walk order, each draining to the one
// before, smoothed and measured with distances; `cells` gets each node's cell on the floor grid.
// Releases the points. False when the list cannot be made.
bool make_centre_nodes(const ValleyMaskRun& run, const ChannelFloor& f, std::vector<double>& px,
                       std::vector<double>& py, CHANNELNODELIST_TYPE& centre,
                       std::vector<std::pair<int, int>>& cells) {
  const CHANNELNODELIST_TYPE& list = run.list;
  const auto n = static_cast<std::int64_t>(px.size());
  CreateChannelNodeList(centre, {.path = std::string(list.path),
                                 .dataID = std::string(list.data_id),
                                 .nodeCount = n,
                                 .xmin = f.xmin,
                                 .ymin = f.ymin,
                                 .cellsize = run.cellsize,
                                 .ncols = f.ncols,
                                 .nrows = f.nrows});
  if (centre.status != 0) return false;
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = centre.node[i];
    nd.dem_x = px[static_cast<size_t>(i - 1)];
    nd.dem_y = py[static_cast<size_t>(i - 1)];
    int c = 0, r = 0;
    run.dem.GetColRow(nd.dem_x, nd.dem_y, c, r);
    nd.col = c;
    nd.row = r;
    nd.down = i - 1;
    if (i < n) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
    cells.emplace_back(c - f.c0, r - f.r0);
  }
  std::vector<double>().swap(px);
  std::vector<double>().swap(py);
  Smooth(centre);
  GetChannels(centre, nullptr, true, true, true);
  return true;
}

// Zones of the centre nodes: `center` gets, for every floor cell, the number of its nearest centre
// node (the distances themselves are written only as debug output and then dropped). False after
// a report when a grid cannot be made.
bool centre_node_zones(const ValleyMaskRun& run, const ChannelFloor& f,
                       const std::vector<std::pair<int, int>>& cells, CHANNELNODELIST_TYPE& centre,
                       I4GRID_TYPE& center) {
  R4GRID_TYPE toCenter;
  struct Guard {
    R4GRID_TYPE* g;
    ~Guard() {
      if (g->sized) DestroyGrid(*g);
    }
  } guard{&toCenter};
  if (!make_channel_grid(toCenter, f, run.dem, 0.0f, "toCenter") ||
      !make_channel_grid(center, f, run.dem, 0.0f, "center"))
    return false;
  centre_zones(f.valMask, cells, run.dist, run.cellsize, run.maxRadius, toCenter, center);
  if (run.debug) {
    const std::string name = std::string(trim(run.list.path)) + "center";
    WritefltI4(center, name);
    if (center.status == 0) console().free_line("Created file " + name);
    WriteNodeCsvFile(centre, std::string(trim(run.list.path)) + "centerNodes.csv");
    console().free_line("Created file centerNodes.csv");
  }
  DestroyGrid(toCenter);
  return true;
}

// The reach sums of area mode: each reach's run of centre nodes (from the zone of its lowest node
// along the channel to that of its highest) adds the area of their zones to `valWidth` and their
// lengths to `reachLen` (indexed from reach `firstReach`); `n` is the number of centre nodes. False after a
// report when the areas do not fit in memory.
bool add_area_mode_widths(const CHANNELNODELIST_TYPE& list, std::int64_t root, const ChannelFloor& f,
                          const I4GRID_TYPE& center, const CHANNELNODELIST_TYPE& centre, std::int64_t n,
                          double cellsize, std::int32_t firstReach, std::vector<float>& valWidth,
                          std::vector<float>& reachLen) {
  std::vector<float> areaByNode;
  try {
    areaByNode.assign(static_cast<size_t>(n), 0.0f);
  } catch (const std::bad_alloc&) {
    report(200, "areaByNode", true);
    return false;
  }
  std::vector<std::int64_t> count(static_cast<size_t>(n), 0);
  for (std::int32_t k : center.cells)
    if (k >= 1 && k <= n) ++count[static_cast<size_t>(k - 1)];
  const auto cellArea = static_cast<float>(cellsize * cellsize);
  for (size_t k = 0; k < count.size(); ++k) areaByNode[k] = static_cast<float>(count[k]) * cellArea;
  struct ReachSpan {
    std::int64_t first = 0, last = 0;
    double lo = 1.0e20, hi = -9999.0;
  };
  std::vector<ReachSpan> spans(valWidth.size());
  for (std::int64_t nd = root, steps = 0; list.in_range(nd) && steps <= list.nnodes; ++steps) {
    const std::int32_t reach = list.GetNodeReach(nd);
    const int c = list.GetNodeCol(nd) - f.c0, r = list.GetNodeRow(nd) - f.r0;
    const std::int32_t slot = reach - firstReach;
    if (reach >= 1 && slot >= 0 && static_cast<size_t>(slot) < spans.size() && f.inside(c, r)) {
      const std::int32_t k = center.val(c, r);
      if (k >= 1) {
        ReachSpan& s = spans[static_cast<size_t>(slot)];
        const double t = centre.GetNodeToOutlet(k);
        if (t < s.lo) {
          s.first = k;
          s.lo = t;
        }
        if (t > s.hi) {
          s.last = k;
          s.hi = t;
        }
      }
    }
    nd = list.GetUpNode(nd, 1);
    if (nd < 1) break;
  }
  for (size_t s = 0; s < spans.size(); ++s) {
    if (spans[s].first < 1 || spans[s].last < 1) continue;
    std::int64_t k = spans[s].first;
    for (std::int64_t steps = 0; steps <= n && centre.in_range(k); ++steps) {
      valWidth[s] += areaByNode[static_cast<size_t>(k - 1)];
      reachLen[s] += centre.GetNodeLength(k);
      if (k == spans[s].last) break;
      k = centre.GetUpNode(k, 1);
      if (k < 1) break;
    }
  }
  return true;
}

}  // namespace

// The phases in order: edge distances, the centre cells, their distance from the seed, the walk
// down the centre line, the widths at its points, the centre nodes, their zones and the reach sums.
// The working grids are released on every exit.
bool measure_centre_line(ValleyMaskRun& run, ChannelFloor& f, const ValleyMaskChannel& ch) {
  R4GRID_TYPE edge, edge2, flowDist;
  struct Grids {
    R4GRID_TYPE *a, *b, *c;
    ~Grids() {
      for (R4GRID_TYPE* g : {a, b, c})
        if (g->sized) DestroyGrid(*g);
    }
  } guard{&edge, &edge2, &flowDist};

  if (!edge_distances(run, f, edge)) return false;
  if (!make_channel_grid(edge2, f, run.dem, 0.0f, "edge2")) return false;
  centre_cells(run, f, ch.root, edge, edge2);
  switch (distance_from_seed(run, f, ch, edge2, flowDist)) {
    case SeedDistance::failed:
      return false;
    case SeedDistance::seedOutside:
      return true;
    case SeedDistance::measured:
      break;
  }
  std::vector<double> px, py;
  walk_centre_line(run.list, f, ch.root, edge2, flowDist, px, py);
  DestroyGrid(flowDist);

  std::vector<float> centerNodeWidth;
  if (!centre_point_widths(edge2, px, py, run.cellsize, centerNodeWidth)) return false;
  DestroyGrid(edge2);
  if (px.size() < 2) return true;

  CHANNELNODELIST_TYPE centre;
  std::vector<std::pair<int, int>> cells;
  if (!make_centre_nodes(run, f, px, py, centre, cells)) return false;

  I4GRID_TYPE center;
  struct Zones {
    I4GRID_TYPE* g;
    ~Zones() {
      if (g->sized) DestroyGrid(*g);
    }
  } zonesGuard{&center};
  if (!centre_node_zones(run, f, cells, centre, center)) return false;

  ReachValleyWidths& widths = *run.opt.valWidth;
  if (run.opt.byArea.value_or(false))
    return add_area_mode_widths(run.list, ch.root, f, center, centre, static_cast<std::int64_t>(cells.size()),
                                run.cellsize, widths.first, widths.width, run.reachLen);
  add_length_mode_widths(run.list, ch.root, f, center, centerNodeWidth, run.cellsize, widths.first,
                         widths.width, run.reachLen);
  return true;
}

}  // namespace kestrand
