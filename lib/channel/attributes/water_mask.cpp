// Water cells are shared out among the nodes by one sweep over the rows instead of one window per
// node: for each row, every column that holds nodes offers its node nearest to the row, and the
// lower envelope of the parabolas (column distance)^2 + (row distance)^2 of those nodes gives each
// water cell its nearest node (the separable exact distance transform, carried out with node
// identities). All distances are compared as exact integers in cells, so the owner of a cell is
// the node with the least distance and, among equal distances, the lowest number: what claiming
// window by window in node order gives, as long as the real-valued distances of the windows order
// like the integer ones (for radii up to about 2,000 cells). The work is linear in the cells plus
// the nodes, whatever the radius.
#include "channel/attributes/water_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "channel/nodes/upstream_walk.h"
#include "dem/d8.h"
#include "grid/grid.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "WaterMask in ChannelNode_Module";
constexpr std::string_view kWaterMaskIDPrefix = "waterMaskID_";
constexpr float kMissing = -9999.0f;

// Cell states of the owner array: dry, water that no node holds, or the holding node's site
// number + 1 (negative once the cell is found to be an edge cell).
constexpr std::int32_t kDry = 0;
constexpr std::int32_t kUnclaimed = std::numeric_limits<std::int32_t>::min();

// The largest half-width of the claim window in cells: beyond it the exact integer arithmetic of
// the sweep would not fit its types (a radius of 16 million cells).
constexpr std::int64_t kMaxWindow = std::int64_t{1} << 24;

// A node that can hold water: its cell (which may lie off the grid within the window) and number.
// One site per cell: of several nodes in one cell only the lowest-numbered can hold anything.
struct Site {
  std::int32_t col;
  std::int32_t row;
  std::int64_t node;
};

// The sites of the columns that have any, each column's sites by row.
struct SiteColumns {
  std::vector<Site> sites;          // by column, then row
  std::vector<std::int32_t> col;    // the distinct columns, ascending
  std::vector<std::int64_t> begin;  // first site of each column; begin[a + 1] ends column a
};

// The claim rule: a cell at squared distance d2 (cells) and column distance dc, row distance dr,
// from its nearest node is held when |dc| and |dr| are at most the window and its distance in map
// units, sqrt(d2) x cell size, is at most the radius.
struct ClaimRule {
  std::int64_t window = 0;  // half-width of the window in cells
  std::int64_t maxD2 = -1;  // largest squared distance held (-1: nothing is held)
};

ClaimRule claim_rule(float radius, double cellsize) {
  ClaimRule rule;
  if (!(cellsize > 0.0) || !(radius >= 0.0f)) return rule;
  const double cells = static_cast<double>(radius) / cellsize;
  rule.window =
      cells >= static_cast<double>(kMaxWindow) ? kMaxWindow : static_cast<std::int64_t>(std::round(cells));
  auto held = [&](std::int64_t d2) {
    return std::sqrt(static_cast<double>(d2)) * cellsize <= static_cast<double>(radius);
  };
  // The squared distances held form a prefix 0..maxD2 (the test is monotone in d2).
  const std::int64_t limit = 2 * rule.window * rule.window;
  std::int64_t d2 =
      static_cast<std::int64_t>(std::min(static_cast<double>(limit), std::floor(cells * cells)));
  while (d2 < limit && held(d2 + 1)) ++d2;
  while (d2 >= 0 && !held(d2)) --d2;
  rule.maxD2 = d2;
  return rule;
}

// Gives every water cell (kUnclaimed on entry) within the rule of a site that site's number + 1.
// Throws std::bad_alloc when the per-row work arrays cannot be had.
void claim_water(int ncols, int nrows, std::vector<std::int32_t>& owner,
                 const std::vector<std::uint8_t>& rowHasWater, const SiteColumns& sc, const ClaimRule& rule) {
  const size_t ncolumns = sc.col.size();
  if (ncolumns == 0 || rule.maxD2 < 0) return;
  std::vector<std::int64_t> ptr(sc.begin.begin(), sc.begin.end() - 1);
  // Per row: the offered site of each column, then the envelope of their parabolas with its
  // breakpoints as exact fractions zNum / zDen (zDen > 0).
  std::vector<std::int64_t> offerCol(ncolumns), offerF(ncolumns), offerSite(ncolumns);
  std::vector<size_t> v(ncolumns);
  std::vector<__int128> zNum(ncolumns), zDen(ncolumns);
  const std::vector<Site>& sites = sc.sites;
  const std::int64_t nc = ncols;

  for (int y = 1; y <= nrows; ++y) {
    if (rowHasWater[static_cast<size_t>(y)] == 0) continue;
    // Each column's site nearest to the row (the lower node number on equal distances), when within
    // the window.
    size_t offers = 0;
    for (size_t a = 0; a < ncolumns; ++a) {
      std::int64_t p = ptr[a];
      const std::int64_t end = sc.begin[a + 1];
      while (p < end && sites[static_cast<size_t>(p)].row < y) ++p;
      ptr[a] = p;
      std::int64_t best = -1;
      std::int64_t bestDy = 0;
      if (p < end) {
        const std::int64_t dy = sites[static_cast<size_t>(p)].row - y;
        if (dy <= rule.window) {
          best = p;
          bestDy = dy;
        }
      }
      if (p > sc.begin[a]) {
        const std::int64_t dy = y - sites[static_cast<size_t>(p - 1)].row;
        if (dy <= rule.window && (best < 0 || dy < bestDy ||
                                  (dy == bestDy && sites[static_cast<size_t>(p - 1)].node <
                                                       sites[static_cast<size_t>(best)].node))) {
          best = p - 1;
          bestDy = dy;
        }
      }
      if (best < 0) continue;
      offerCol[offers] = sc.col[a];
      offerF[offers] = bestDy * bestDy;
      offerSite[offers] = best;
      ++offers;
    }
    if (offers == 0) continue;

    // Lower envelope. A parabola is dropped only when the next one meets its predecessor strictly
    // before its own left breakpoint: one that touches the envelope at a single point stays, so
    // that every parabola tied for the least distance at a cell is looked at there.
    std::int64_t k = -1;
    for (size_t q = 0; q < offers; ++q) {
      const std::int64_t cq = offerCol[q];
      const std::int64_t hq = offerF[q] + cq * cq;
      __int128 num = 0, den = 1;
      while (k >= 0) {
        const size_t p = v[static_cast<size_t>(k)];
        const std::int64_t cp = offerCol[p];
        num = static_cast<__int128>(hq - (offerF[p] + cp * cp));
        den = static_cast<__int128>(2 * (cq - cp));
        if (k > 0 && num * zDen[static_cast<size_t>(k)] < zNum[static_cast<size_t>(k)] * den) {
          --k;
          continue;
        }
        break;
      }
      ++k;
      v[static_cast<size_t>(k)] = q;
      zNum[static_cast<size_t>(k)] = num;
      zDen[static_cast<size_t>(k)] = den;
    }

    std::int32_t* row = owner.data() + static_cast<size_t>(y - 1) * static_cast<size_t>(nc);
    std::int64_t j = 0;
    for (std::int64_t x = 1; x <= nc; ++x) {
      if (row[x - 1] != kUnclaimed) continue;
      while (j < k &&
             zNum[static_cast<size_t>(j + 1)] < static_cast<__int128>(x) * zDen[static_cast<size_t>(j + 1)])
        ++j;
      // The envelope's parabola at x, and those whose stretch begins exactly at x.
      size_t best = v[static_cast<size_t>(j)];
      std::int64_t dx = x - offerCol[best];
      std::int64_t bestD2 = dx * dx + offerF[best];
      for (std::int64_t jj = j + 1; jj <= k && zNum[static_cast<size_t>(jj)] ==
                                                   static_cast<__int128>(x) * zDen[static_cast<size_t>(jj)];
           ++jj) {
        const size_t q = v[static_cast<size_t>(jj)];
        const std::int64_t dq = x - offerCol[q];
        const std::int64_t d2 = dq * dq + offerF[q];
        if (d2 < bestD2 || (d2 == bestD2 && sites[static_cast<size_t>(offerSite[q])].node <
                                                sites[static_cast<size_t>(offerSite[best])].node)) {
          best = q;
          bestD2 = d2;
        }
      }
      dx = x - offerCol[best];
      if (bestD2 <= rule.maxD2 && dx <= rule.window && -dx <= rule.window)
        row[x - 1] = static_cast<std::int32_t>(offerSite[best] + 1);
    }
  }
}

// Counts each node's held cells and marks edge cells (a held cell with a dry cell among its eight
// neighbours on the grid) by negating them. `siteNode` maps site numbers to node numbers.
void mark_edges(int ncols, int nrows, std::vector<std::int32_t>& owner,
                const std::vector<std::int64_t>& siteNode, std::vector<std::int32_t>& nodeArea) {
  GRID_HEADER frame;
  frame.SetHeader(ncols, nrows, 0.0, 0.0, 1.0);
  const D8Offsets offsets = d8_offsets(frame);
  std::int32_t* cell = owner.data();
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      const std::int64_t i = flat_index(frame, c, r);
      const std::int32_t s = cell[i];
      if (s <= 0) continue;
      bool edge = false;
      if (d8_interior(frame, c, r)) {
        for (int k = 1; k <= 8 && !edge; ++k) edge = cell[i + offsets.offset[static_cast<size_t>(k)]] == kDry;
      } else {
        for (int k = 1; k <= 8 && !edge; ++k) {
          const int nc = c + kD8ColStep[static_cast<size_t>(k)];
          const int nr = r + kD8RowStep[static_cast<size_t>(k)];
          edge = frame.inside(nc, nr) && cell[flat_index(frame, nc, nr)] == kDry;
        }
      }
      if (edge) cell[i] = -s;
      ++nodeArea[static_cast<size_t>(siteNode[static_cast<size_t>(s - 1)] - 1)];
    }
  }
}

// Adds to each node's edge length, for every edge cell of the node, the weight of each D8 link to
// a neighbour on the grid that is an edge cell or water no node holds.
void edge_lengths(int ncols, int nrows, const std::vector<std::int32_t>& owner,
                  const std::vector<std::int64_t>& siteNode, double cellsize, std::vector<float>& nodeEdge) {
  std::array<float, 9> weight{};
  for (int k = 1; k <= 8; ++k)
    weight[static_cast<size_t>(k)] =
        static_cast<float>(0.5 * static_cast<double>(kD8Distance[static_cast<size_t>(k)]) * cellsize);
  GRID_HEADER frame;
  frame.SetHeader(ncols, nrows, 0.0, 0.0, 1.0);
  const D8Offsets offsets = d8_offsets(frame);
  const std::int32_t* cell = owner.data();
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      const std::int64_t i = flat_index(frame, c, r);
      const std::int32_t s = cell[i];
      if (s >= 0 || s == kUnclaimed) continue;
      float& edge = nodeEdge[static_cast<size_t>(siteNode[static_cast<size_t>(-s - 1)] - 1)];
      if (d8_interior(frame, c, r)) {
        for (int k = 1; k <= 8; ++k)
          if (cell[i + offsets.offset[static_cast<size_t>(k)]] < 0) edge += weight[static_cast<size_t>(k)];
      } else {
        for (int k = 1; k <= 8; ++k) {
          const int nc = c + kD8ColStep[static_cast<size_t>(k)];
          const int nr = r + kD8RowStep[static_cast<size_t>(k)];
          if (frame.inside(nc, nr) && cell[flat_index(frame, nc, nr)] < 0)
            edge += weight[static_cast<size_t>(k)];
        }
      }
    }
  }
}

// Writes the owners as the check raster: node numbers, negative at edge cells, the unclaimed
// marker at water no node holds, 0 dry.
void write_owner_raster(const CHANNELNODELIST_TYPE& list, const GRID_HEADER& frame,
                        const std::vector<std::int32_t>& owner, const std::vector<std::int64_t>& siteNode,
                        std::int64_t unclaimedMarker) {
  I8GRID_TYPE wID;
  CreateGridOptions o;
  o.ncols = frame.ncols;
  o.nrows = frame.nrows;
  o.xmin = frame.xmin;
  o.ymin = frame.ymin;
  o.cellsize = frame.cellsize;
  o.units = frame.units;
  o.initialValue = 0.0f;
  CreateGrid(wID, o);
  if (wID.status != 0) {
    report_now(1000, {.routine = kRoutine, .message = "CreateGrid failed for wID"});
    return;
  }
  std::vector<std::int64_t> row(static_cast<size_t>(frame.ncols));
  for (int r = 1; r <= frame.nrows; ++r) {
    const std::int32_t* o32 = owner.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(frame.ncols);
    for (int c = 0; c < frame.ncols; ++c) {
      const std::int32_t s = o32[c];
      row[static_cast<size_t>(c)] = s == kDry         ? 0
                                    : s == kUnclaimed ? unclaimedMarker
                                    : s > 0           ? siteNode[static_cast<size_t>(s - 1)]
                                                      : -siteNode[static_cast<size_t>(-s - 1)];
    }
    SetI8row(wID, r, row);
  }
  WritefltI8(
      wID, std::string(trim(list.path)) + std::string(kWaterMaskIDPrefix) + std::string(trim(list.data_id)));
  DestroyGrid(wID);
}

// The sums of one point's window of channel (see the header): `cells` and `edge` gather what the
// counted nodes hold, the return value is the channel length walked.
class PointWindow {
 public:
  PointWindow(const CHANNELNODELIST_TYPE& list, const std::vector<std::int32_t>& nodeArea,
              const std::vector<float>& nodeEdge)
      : list_(list), area_(nodeArea), edge_(nodeEdge) {}

  // Sums the window around `node` into cells, edge (max(edge, 0) + each counted node's edge).
  float sum(std::int64_t node, float target, std::int64_t& cells, float& edge) {
    node_ = node;
    cells_ = 0;
    edge_sum_ = edge;
    upNext_ = node;
    upDone_ = false;
    downCurrent_ = node;
    downDone_ = false;
    float len = 0.0f;
    len += up_leg(0.5f * target);
    if (len < target) len += down_leg(target - len);
    while (len < target && !(upDone_ && downDone_))
      len += upDone_ ? down_leg(target - len) : up_leg(target - len);
    cells = cells_;
    edge = edge_sum_;
    return len;
  }

 private:
  float count(std::int64_t n) {
    cells_ += area_[static_cast<size_t>(n - 1)];
    edge_sum_ = std::max(edge_sum_, 0.0f) + edge_[static_cast<size_t>(n - 1)];
    return list_.GetNodeLength(n);
  }

  // Up the first upstream nodes from the first node not yet counted, until the leg reaches the
  // target (that node counted) or no upstream node is left.
  float up_leg(float target) {
    float leg = 0.0f;
    for (std::int64_t steps = 0; !upDone_; ++steps) {
      if (steps > list_.nnodes) {
        report_upstream_cycle(kRoutine, node_);
        upDone_ = true;
        break;
      }
      leg += count(upNext_);
      const std::int64_t next = list_.NumUpNodes(upNext_) == 0 ? 0 : list_.GetUpNode(upNext_, 1);
      if (next < 1 || !list_.in_range(next))
        upDone_ = true;
      else
        upNext_ = next;
      if (leg >= target) break;
    }
    return leg;
  }

  // Down the node's own channel: a step is taken only while the current node is the first upstream
  // node of its downstream node.
  float down_leg(float target) {
    float leg = 0.0f;
    for (std::int64_t steps = 0; !downDone_; ++steps) {
      const std::int64_t d = list_.GetDownNode(downCurrent_);
      if (d < 1 || !list_.in_range(d) || list_.GetUpNode(d, 1) != downCurrent_) {
        downDone_ = true;
        break;
      }
      if (steps > list_.nnodes) {
        report_downstream_cycle(kRoutine, node_);
        downDone_ = true;
        break;
      }
      leg += count(d);
      downCurrent_ = d;
      if (leg >= target) break;
    }
    return leg;
  }

  const CHANNELNODELIST_TYPE& list_;
  const std::vector<std::int32_t>& area_;
  const std::vector<float>& edge_;
  std::int64_t node_ = 0;
  std::int64_t cells_ = 0;
  float edge_sum_ = 0.0f;
  std::int64_t upNext_ = 0;
  bool upDone_ = false;
  std::int64_t downCurrent_ = 0;
  bool downDone_ = false;
};

// The mask, turned into the owner array (dry or unclaimed water) row by row, with a mark per row
// (1-based) that holds water, then released; `frame` takes the mask's frame. False after a report.
bool read_water_owner(const CHANNELNODELIST_TYPE& list, const std::string& maskName, GRID_HEADER& frame,
                      std::vector<std::int32_t>& owner, std::vector<std::uint8_t>& rowHasWater) {
  R4GRID_TYPE mask;
  ReadGrid(mask, maskName);
  if (mask.status != 0) {
    report_now(1000, {.routine = kRoutine, .message = "ReadGrid failed for " + maskName});
    return false;
  }
  if (list.ncols > 0 && list.nrows > 0 && (mask.ncols != list.ncols || mask.nrows != list.nrows)) {
    report_now(1000, {.routine = kRoutine,
                      .fileName = maskName,
                      .message = "Water mask does not match the channel network extent"});
    return false;
  }
  const int ncols = mask.ncols;
  const int nrows = mask.nrows;
  frame.SetHeader(ncols, nrows, mask.xmin, mask.ymin, mask.cellsize);
  frame.units = mask.units;
  try {
    owner.resize(static_cast<size_t>(mask.cellCount()));
    rowHasWater.assign(static_cast<size_t>(nrows) + 1, 0);
  } catch (const std::bad_alloc&) {
    report_now(1000, {.routine = kRoutine, .message = "CreateGrid failed for wID"});
    return false;
  }
  std::vector<float> buffer;
  for (int r = 1; r <= nrows; ++r) {
    const float* m = nullptr;
    if (mask.onDisk) {
      ExtractR4Row(mask, r, buffer);
      if (static_cast<int>(buffer.size()) != ncols) buffer.assign(static_cast<size_t>(ncols), 0.0f);
      m = buffer.data();
    } else {
      m = mask.rowData(r);
    }
    std::int32_t* o = owner.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(ncols);
    std::uint8_t any = 0;
    for (int c = 0; c < ncols; ++c) {
      const bool water = m[c] > 0.0f;
      o[c] = water ? kUnclaimed : kDry;
      any |= static_cast<std::uint8_t>(water);
    }
    rowHasWater[static_cast<size_t>(r)] = any;
  }
  DestroyGrid(mask);
  return true;
}

// The nodes that may hold water (of `channel` alone when given), one per cell, grouped by
// column, claim the water cells by `rule`; `siteNode` gets each site's node, the owner array the
// claiming site. False after a report (with the list's status -1) when memory runs out.
bool claim_water_by_nodes(CHANNELNODELIST_TYPE& list, int ncols, int nrows, const ClaimRule& rule,
                          std::optional<std::int32_t> channel, std::vector<std::int32_t>& owner,
                          const std::vector<std::uint8_t>& rowHasWater, std::vector<std::int64_t>& siteNode) {
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  const bool oneChannel = channel.has_value() && *channel > 0;
  SiteColumns sc;
  try {
    const std::int64_t w = rule.window;
    for (std::int64_t j = 1; j <= n; ++j) {
      if (oneChannel && list.GetNodeChannelID(j) != *channel) continue;
      const std::int64_t c = list.GetNodeCol(j);
      const std::int64_t r = list.GetNodeRow(j);
      if (c < 1 - w || c > ncols + w || r < 1 - w || r > nrows + w) continue;
      sc.sites.push_back({static_cast<std::int32_t>(c), static_cast<std::int32_t>(r), j});
    }
    if (sc.sites.size() >= static_cast<size_t>(std::numeric_limits<std::int32_t>::max()))
      throw std::bad_alloc();
    std::stable_sort(sc.sites.begin(), sc.sites.end(), [](const Site& a, const Site& b) {
      return a.col != b.col ? a.col < b.col : a.row < b.row;
    });
    // The lowest-numbered node of each cell (first after the stable sort) stands for the cell.
    sc.sites.erase(std::unique(sc.sites.begin(), sc.sites.end(),
                               [](const Site& a, const Site& b) { return a.col == b.col && a.row == b.row; }),
                   sc.sites.end());
    siteNode.resize(sc.sites.size());
    for (size_t s = 0; s < sc.sites.size(); ++s) {
      siteNode[s] = sc.sites[s].node;
      if (s == 0 || sc.sites[s].col != sc.sites[s - 1].col) {
        sc.col.push_back(sc.sites[s].col);
        sc.begin.push_back(static_cast<std::int64_t>(s));
      }
    }
    sc.begin.push_back(static_cast<std::int64_t>(sc.sites.size()));
    claim_water(ncols, nrows, owner, rowHasWater, sc, rule);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kRoutine, .message = "dist"});
    list.status = -1;
    return false;
  }
  return true;
}

// The per-node sums sized for `n` nodes, all 0. False after a report when they do not fit.
bool size_node_sums(std::int64_t n, std::vector<std::int32_t>& nodeArea, std::vector<float>& nodeEdge) {
  const size_t nn = static_cast<size_t>(std::max<std::int64_t>(n, 0));
  try {
    nodeArea.assign(nn, 0);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kRoutine, .message = "node_WM_area"});
    return false;
  }
  try {
    nodeEdge.assign(nn, 0.0f);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kRoutine, .message = "node_WM_edge"});
    return false;
  }
  return true;
}

// Sums by reach: each node of a reach adds its length, water cells and edge to its reach's entry
// (entries start from missing).
void sum_by_reach(const CHANNELNODELIST_TYPE& list, const std::vector<std::int32_t>& nodeArea,
                  const std::vector<float>& nodeEdge, std::vector<float>& len, std::vector<float>& wArea,
                  std::vector<float>& wEdge) {
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  const size_t entries = len.size();
  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int32_t r = list.GetNodeReach(j);
    if (r < 1 || static_cast<size_t>(r) > entries) continue;
    const size_t k = static_cast<size_t>(r - 1);
    len[k] += list.GetNodeLength(j);
    wArea[k] = std::max(wArea[k], 0.0f) + static_cast<float>(nodeArea[static_cast<size_t>(j - 1)]);
    wEdge[k] = std::max(wEdge[k], 0.0f) + nodeEdge[static_cast<size_t>(j - 1)];
  }
}

// Sums by point: each point's node gathers the nodes along its channel over 40 channel widths
// (100 m without a width) into the point's entry.
void sum_by_point(const CHANNELNODELIST_TYPE& list, const POINTVECTORTYPE& points,
                  const std::vector<std::int32_t>& nodeArea, const std::vector<float>& nodeEdge,
                  std::vector<float>& len, std::vector<float>& wArea, std::vector<float>& wEdge) {
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  PointWindow window(list, nodeArea, nodeEdge);
  const std::int64_t npoints =
      std::min<std::int64_t>(points.RecordCount(), static_cast<std::int64_t>(len.size()));
  for (std::int64_t p = 1; p <= npoints; ++p) {
    const std::int64_t node = points.PointID(p);
    if (node < 1 || !list.in_range(node) || node > n) continue;
    const float width = list.GetNodeWidth(node);
    const float target = width > 0.0f ? 40.0f * width : 100.0f;
    const size_t k = static_cast<size_t>(p - 1);
    std::int64_t cells = 0;
    len[k] = window.sum(node, target, cells, wEdge[k]);
    wArea[k] = static_cast<float>(cells);
  }
}

// The sums per unit channel length: area in square map units, edge in map units.
void per_unit_length(double cellsize, const std::vector<float>& len, std::vector<float>& wArea,
                     std::vector<float>& wEdge) {
  const double cellArea = cellsize * cellsize;
  for (size_t k = 0; k < len.size(); ++k) {
    if (wArea[k] > 0.0f && !(len[k] > 0.0f)) {
      // Water along no channel length has no value per unit length.
      wArea[k] = kMissing;
      wEdge[k] = kMissing;
      continue;
    }
    if (wArea[k] > 0.0f) wArea[k] = static_cast<float>(static_cast<double>(wArea[k]) * cellArea / len[k]);
    if (wEdge[k] > 0.0f) wEdge[k] = wEdge[k] / len[k];
  }
}

}  // namespace

// The phases in order: the mask read into the owner array, the water claimed by the nearby
// nodes, each node's water cells and edge length, the sums by reach or by point, the debug
// raster, and the sums per unit channel length.
void WaterMask(CHANNELNODELIST_TYPE& list, std::string_view maskFile, float radius, std::vector<float>& wArea,
               std::vector<float>& wEdge, std::optional<std::int32_t> channel,
               const POINTVECTORTYPE* points) {
  console().free_line("Getting watermask attributes");
  const std::string maskName(trim(maskFile));
  GRID_HEADER frame;
  std::vector<std::int32_t> owner;
  std::vector<std::uint8_t> rowHasWater;
  if (!read_water_owner(list, maskName, frame, owner, rowHasWater)) return;
  const int ncols = frame.ncols, nrows = frame.nrows;

  const ClaimRule rule = claim_rule(radius, frame.cellsize);
  std::vector<std::int64_t> siteNode;
  if (!claim_water_by_nodes(list, ncols, nrows, rule, channel, owner, rowHasWater, siteNode)) return;

  const std::int64_t n = std::min(list.nnodes, list.node.size());
  std::vector<std::int32_t> nodeArea;
  std::vector<float> nodeEdge;
  if (!size_node_sums(n, nodeArea, nodeEdge)) return;
  std::fill(wArea.begin(), wArea.end(), kMissing);
  std::fill(wEdge.begin(), wEdge.end(), kMissing);
  mark_edges(ncols, nrows, owner, siteNode, nodeArea);
  edge_lengths(ncols, nrows, owner, siteNode, frame.cellsize, nodeEdge);

  std::vector<float> len(std::min(wArea.size(), wEdge.size()), 0.0f);
  if (points == nullptr)
    sum_by_reach(list, nodeArea, nodeEdge, len, wArea, wEdge);
  else
    sum_by_point(list, *points, nodeArea, nodeEdge, len, wArea, wEdge);

  if (channel_node_module_state().debugMode)
    write_owner_raster(list, frame, owner, siteNode, -(static_cast<std::int64_t>(wArea.size()) + 1));
  per_unit_length(frame.cellsize, len, wArea, wEdge);
}

}  // namespace kestrand
