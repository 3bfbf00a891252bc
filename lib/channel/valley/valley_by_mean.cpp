#include "channel/valley/valley_by_mean.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "channel/nodes/upstream_walk.h"
#include "channel/valley/channel_profile_smoothing.h"
#include "channel/valley/radial_spreading.h"
#include "channel/valley/valley_floor_cells.h"
#include "dem/dem.h"
#include "grid/distance_transform.h"
#include "grid/grid_access.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/cell_budget.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

void report(int code, const std::string& message) {
  report_now(code, {.routine = kByMeanRoutine, .message = message});
}

void report_object(const char* object) {
  report_now(200, {.routine = kByMeanRoutine, .objectName = object});
}

void report_node(std::int64_t node, const char* what, float value) {
  report(1000, "Inode " + free_int(node) + " returns " + what + " value " + free_real(value));
}

// True when the kernel's distances grow strictly with the squared offset, so that the distance
// transform's ties are exactly the kernel's ties.
bool kernel_orders_strictly(const ValleyWidthRun& run, int ibuf) {
  const int K = std::min(ibuf, run.distKernel.K);
  std::vector<std::pair<std::int64_t, float>> byD2;
  byD2.reserve(static_cast<size_t>(K + 1) * static_cast<size_t>(K + 2) / 2);
  for (int i = 0; i <= K; ++i)
    for (int j = 0; j <= i; ++j)
      byD2.emplace_back(static_cast<std::int64_t>(i) * i + static_cast<std::int64_t>(j) * j,
                        run.distKernel.at(i, j));
  std::sort(byD2.begin(), byD2.end());
  for (size_t k = 1; k < byD2.size(); ++k) {
    if (byD2[k].first == byD2[k - 1].first) {
      if (byD2[k].second != byD2[k - 1].second) return false;
    } else if (!(byD2[k].second > byD2[k - 1].second)) {
      return false;
    }
  }
  return true;
}

// The per-cell form of the claims: every square, cell by cell, in path order.
void claim_by_squares(ValleyWidthRun& run, const std::vector<std::int64_t>& path, int ibuf, int colMin,
                      int colMax, int rowMin, int rowMax) {
  for (std::int64_t p : path) {
    if (!run.hasFit[static_cast<size_t>(p)]) continue;
    const int c0 = run.list.GetNodeCol(p), r0 = run.list.GetNodeRow(p);
    for (int r = std::max(rowMin, r0 - ibuf); r <= std::min(rowMax, r0 + ibuf); ++r)
      for (int c = std::max(colMin, c0 - ibuf); c <= std::min(colMax, c0 + ibuf); ++c) {
        const float d = run.distKernel.at(c - c0, r - r0);
        const auto k = static_cast<size_t>(run.flat(c, r));
        if (run.distTochan[k] > d) {
          run.distTochan[k] = d;
          run.closestNode[k] = static_cast<std::int32_t>(p);
        }
      }
  }
}

}  // namespace

bool channel_path(const CHANNELNODELIST_TYPE& list, std::int64_t start, std::vector<std::int64_t>& path) {
  path.clear();
  std::int64_t node = start;
  while (list.in_range(node)) {
    path.push_back(node);
    if (static_cast<std::int64_t>(path.size()) > list.nnodes) {
      report_upstream_cycle(kByMeanRoutine, start);
      return false;
    }
    if (list.NumUpNodes(node) <= 0) break;
    const std::int64_t up = list.GetUpNode(node, 1);
    if (up < 1) break;
    node = up;
  }
  return true;
}

void claim_nearest_path_nodes(ValleyWidthRun& run, const std::vector<std::int64_t>& path, int ibuf,
                              int colMin, int colMax, int rowMin, int rowMax) {
  if (colMax < colMin || rowMax < rowMin || path.empty()) return;
  if (run.plainForm || ibuf > run.distKernel.K || !kernel_orders_strictly(run, ibuf)) {
    claim_by_squares(run, path, ibuf, colMin, colMax, rowMin, rowMax);
    return;
  }
  const int w = colMax - colMin + 1;
  const int h = rowMax - rowMin + 1;
  // Each path node's cell carries the first path position standing on it; the nearest carried
  // position of every window cell comes a row at a time, so nothing of the window's size is made.
  std::vector<LabelledCell> features;
  features.reserve(path.size());
  for (size_t k = 0; k < path.size(); ++k) {
    const std::int64_t p = path[k];
    if (!run.hasFit[static_cast<size_t>(p)]) continue;
    const int c = run.list.GetNodeCol(p), r = run.list.GetNodeRow(p);
    if (c < colMin || c > colMax || r < rowMin || r > rowMax) continue;
    features.push_back({.col = c - colMin, .row = r - rowMin, .label = static_cast<std::int64_t>(k) + 1});
  }
  nearest_labelled_feature_rows(
      w, h, std::move(features), ibuf, [&](int wr, const std::int64_t*, const std::int64_t* label) {
        const int r = rowMin + wr;
        for (int c = colMin; c <= colMax; ++c) {
          const std::int64_t l = label[c - colMin];
          if (l == kNoFeature) continue;
          const std::int64_t p = path[static_cast<size_t>(l - 1)];
          const float d = run.distKernel.at(c - run.list.GetNodeCol(p), r - run.list.GetNodeRow(p));
          const auto k = static_cast<size_t>(run.flat(c, r));
          if (run.distTochan[k] > d) {
            run.distTochan[k] = d;
            run.closestNode[k] = static_cast<std::int32_t>(p);
          }
        }
      });
}

namespace {

// The working window of one channel: DEM columns and rows (1-based, inclusive) that every array of
// the call covers.
struct ValleyWindow {
  int colMin = 0, colMax = 0, rowMin = 0, rowMax = 0;
};

// The search radius of a node of channel width `width`: the width times the parameters' factor
// between the radius limits, never beyond the inflow window.
float search_radius(const ValleyWidthRun& run, float width) {
  const float windowLimit = static_cast<float>(run.inflow.C * run.cellsize);
  float r = std::max(run.par.minRadius, std::min(run.par.maxRadius, static_cast<float>(run.par.nw) * width));
  return std::min(r, windowLimit);
}

// The channel's path from `start` up first upstream nodes into `run.path`, and its extent in
// `extent`: false after a report on a cycle or a node off the DEM. Path nodes other than the start
// node without a fitted elevation are reported and passed over later.
bool channel_path_extent(ValleyWidthRun& run, std::int64_t start, ValleyWindow& extent) {
  const CHANNELNODELIST_TYPE& list = run.list;
  std::vector<std::int64_t>& path = run.path;
  if (!channel_path(list, start, path)) return false;
  extent = {run.ncols + 1, 0, run.nrows + 1, 0};
  for (std::int64_t p : path) {
    const int c = list.GetNodeCol(p), r = list.GetNodeRow(p);
    extent.colMin = std::min(extent.colMin, c);
    extent.colMax = std::max(extent.colMax, c);
    extent.rowMin = std::min(extent.rowMin, r);
    extent.rowMax = std::max(extent.rowMax, r);
  }
  for (std::int64_t p : path) {
    if (!run.inside(list.GetNodeCol(p), list.GetNodeRow(p))) {
      report(1000, "Inode " + free_int(p) + " lies outside the DEM");
      return false;
    }
  }
  for (std::int64_t p : path)
    if (!run.hasFit[static_cast<size_t>(p)]) report_node(p, "fitted elevation", -9999.0f);
  return true;
}

// The working window: the path's extent widened by the start node's search radius (of channel
// width `w0`, kept in the run).
void open_window(ValleyWidthRun& run, const ValleyWindow& extent, float w0, ValleyWindow& window) {
  run.rbuf = search_radius(run, w0);
  run.ibuf = static_cast<std::int32_t>(std::lround(static_cast<double>(run.rbuf) / run.cellsize)) + 1;
  window.colMin = std::max(1, extent.colMin - run.ibuf);
  window.colMax = std::min(run.ncols, extent.colMax + run.ibuf);
  window.rowMin = std::max(1, extent.rowMin - run.ibuf);
  window.rowMax = std::min(run.nrows, extent.rowMax + run.ibuf);
}

// The window arrays over the working window, made once the nearest-node claims (which need none
// of them) are done. Their tiles are made where the spreading writes, so they hold 20 bytes a cell
// of the channel's valley, not of its window. False after a report when they cannot be made.
bool make_window_arrays(ValleyWidthRun& run, const ValleyWindow& window) {
  const auto [colMin, colMax, rowMin, rowMax] = window;
  const char* object = "egrid";
  try {
    run.egrid.assign(colMin, colMax, rowMin, rowMax, 0.0f);
    object = "dgrid";
    run.dgrid.assign(colMin, colMax, rowMin, rowMax, 0.0f);
    object = "wgrid";
    run.wgrid.assign(colMin, colMax, rowMin, rowMax, 0.0f);
    object = "wmax";
    run.wmax.assign(colMin, colMax, rowMin, rowMax, 0.0f);
    object = "whichID";
    run.whichID.assign(colMin, colMax, rowMin, rowMax, -1);
  } catch (const std::bad_alloc&) {
    report_object(object);
    return false;
  }
  return true;
}

// Pass A: node cells take their fitted elevations and are marked; every cell learns its nearest
// path node.
void mark_path_nodes(ValleyWidthRun& run, const ValleyWindow& window) {
  const CHANNELNODELIST_TYPE& list = run.list;
  for (std::int64_t p : run.path) {
    if (!run.hasFit[static_cast<size_t>(p)]) continue;
    const int c = list.GetNodeCol(p), r = list.GetNodeRow(p);
    run.elev[static_cast<size_t>(run.flat(c, r))] = run.fit[static_cast<size_t>(p)];
    run.mark(c, r);
  }
  claim_nearest_path_nodes(run, run.path, run.ibuf, window.colMin, window.colMax, window.rowMin,
                           window.rowMax);
}

// Pass B: node weights, spread radially from each path node with a width and depth, and summed
// into the window's elevation, depth and weight sums.
void spread_node_weights(ValleyWidthRun& run, const ValleyWindow& window) {
  const CHANNELNODELIST_TYPE& list = run.list;
  for (std::int64_t p : run.path) {
    if (!run.hasFit[static_cast<size_t>(p)]) continue;
    const float w = list.GetNodeWidth(p);
    if (w <= 0.0f) {
      report_node(p, "width", w);
      continue;
    }
    const float d = list.GetNodeDepth(p);
    if (d <= 0.0f) {
      report_node(p, "depth", d);
      continue;
    }
    const int c0 = list.GetNodeCol(p), r0 = list.GetNodeRow(p);
    run.searchRadius = search_radius(run, w);
    const int ibuf = static_cast<int>(std::lround(static_cast<double>(run.searchRadius) / run.cellsize)) + 1;
    run.hMax = run.vh * 3.0f * d;
    run.zRef = run.fit[static_cast<size_t>(p)];
    run.nodeColMin = std::max(window.colMin, c0 - ibuf);
    run.nodeColMax = std::min(window.colMax, c0 + ibuf);
    run.nodeRowMin = std::max(window.rowMin, r0 - ibuf);
    run.nodeRowMax = std::min(window.rowMax, r0 + ibuf);
    run.written.clear();
    if (run.plainForm) run.nodeWeight.clear();
    SpreadFromNode(run, p);
    const float fp = run.fit[static_cast<size_t>(p)];
    if (run.plainForm) {
      for (int r = run.nodeRowMin; r <= run.nodeRowMax; ++r)
        for (int c = run.nodeColMin; c <= run.nodeColMax; ++c) {
          const float v = run.nodeWeight.get(c - c0, r - r0);
          run.egrid.at(c, r) += v * fp;
          run.dgrid.at(c, r) += v * d;
          run.wgrid.at(c, r) += v;
        }
      run.written.clear();
      continue;
    }
    for (const auto& [di, dj] : run.written) {
      float& v = run.nodeWeight.at(di, dj);
      const int c = c0 + di, r = r0 + dj;
      run.egrid.at(c, r) += v * fp;
      run.dgrid.at(c, r) += v * d;
      run.wgrid.at(c, r) += v;
      v = 0.0f;
    }
    run.written.clear();
  }
}

// Means: the summed elevations and depths divided by their weights; the weight arrays go. The
// spreading writes the three sums into the same cells, so a weight tile has its sum tiles.
void weighted_means(ValleyWidthRun& run) {
  run.wmax.release();
  for (size_t t = 0; t < run.wgrid.tiles.size(); ++t) {
    const float* w = run.wgrid.tiles[t].get();
    if (w == nullptr) continue;
    float* e = run.egrid.tiles[t].get();
    float* d = run.dgrid.tiles[t].get();
    assert(e != nullptr && d != nullptr);
    for (size_t k = 0; k < static_cast<size_t>(CellBlock<float>::kTile) * CellBlock<float>::kTile; ++k) {
      const float s = w[k];
      if (s > 0.0f) {
        e[k] /= s;
        d[k] /= s;
      }
    }
  }
  run.wgrid.release();
}

// Pass C: the marks go; node cells take their own fitted elevation and depth.
void restore_node_cells(ValleyWidthRun& run) {
  const CHANNELNODELIST_TYPE& list = run.list;
  run.clear_marks();
  for (std::int64_t p : run.path) {
    if (!run.hasFit[static_cast<size_t>(p)]) continue;
    const int c = list.GetNodeCol(p), r = list.GetNodeRow(p);
    run.egrid.at(c, r) = run.fit[static_cast<size_t>(p)];
    const float d = list.GetNodeDepth(p);
    run.dgrid.at(c, r) = d;
    if (d <= 0.0f) report_node(p, "depth", d);
  }
}

// Water: cells of the mask reached by a node of this channel lie at that node's channel level.
void level_water_cells(ValleyWidthRun& run, std::int32_t channelID, const ValleyWindow& window) {
  const CHANNELNODELIST_TYPE& list = run.list;
  for (int r = window.rowMin; r <= window.rowMax; ++r)
    for (int c = window.colMin; c <= window.colMax; ++c) {
      if (ExtractI4ValueColRow(run.watermaskGrid, c, r) <= 0) continue;
      const std::int64_t m = run.whichID.get(c, r);
      if (m == -1 || list.GetNodeChannelID(m) != channelID) continue;
      const float fm = run.fit_of(m);
      run.egrid.at(c, r) = std::min(run.egrid.at(c, r), fm);
      run.dgrid.at(c, r) = list.GetNodeDepth(m);
      run.elev[static_cast<size_t>(run.flat(c, r))] = fm;
    }
}

// Cleaning: a cell standing higher, in channel depths, than its lowest neighbour above that
// neighbour's reference takes the neighbour's reference level and depth; repeated for the
// parameters' number of iterations over the window's interior, row by row (a cell sees the levels
// its earlier neighbours took in the same iteration). Only cells with a reference level (made
// tiles) take part, so the pass visits their tiles only. False after a report when the held copy
// cannot be made.
bool clean_reference_levels(ValleyWidthRun& run, const ValleyWindow& window) {
  constexpr size_t kTileCells = static_cast<size_t>(CellBlock<float>::kTile) * CellBlock<float>::kTile;
  CellBlock<float> ehold;
  try {
    ehold.assign(window.colMin, window.colMax, window.rowMin, window.rowMax, 0.0f);
    for (size_t t = 0; t < run.egrid.tiles.size(); ++t)
      if (run.egrid.tiles[t]) ehold.tiles[t] = std::make_unique<float[]>(kTileCells);
  } catch (const std::bad_alloc&) {
    report_object("ehold");
    return false;
  }
  CellBlock<float>& egrid = run.egrid;
  CellBlock<float>& dgrid = run.dgrid;
  for (std::int32_t it = 0; it < run.par.cleaningIterations; ++it) {
    // The cleaning writes only cells that hold a level, so the made tiles stay the same.
    for (size_t t = 0; t < egrid.tiles.size(); ++t)
      if (egrid.tiles[t])
        std::copy(egrid.tiles[t].get(), egrid.tiles[t].get() + kTileCells, ehold.tiles[t].get());
    for (int r = window.rowMin + 1; r <= window.rowMax - 1; ++r) {
      for (int tc = 0; tc < ehold.tilesAcross; ++tc) {
        const float* held = ehold.row_of_tile(tc, r);
        if (held == nullptr) continue;
        const int first = ehold.first_col(tc);
        for (int c = std::max(first, window.colMin + 1); c <= std::min(ehold.last_col(tc), window.colMax - 1);
             ++c) {
          if (held[c - first] == 0.0f || dgrid.get(c, r) == 0.0f) continue;
          int cn = c, rn = r;
          float low = 0.0f;
          bool any = false;
          for (int rr = r - 1; rr <= r + 1; ++rr)
            for (int cc = c - 1; cc <= c + 1; ++cc) {
              if (ehold.get(cc, rr) == 0.0f) continue;
              const float e = run.elev[static_cast<size_t>(run.flat(cc, rr))];
              if (!any || e < low) {
                low = e;
                cn = cc;
                rn = rr;
                any = true;
              }
            }
          if (cn == c && rn == r) continue;
          const float dn = dgrid.get(cn, rn);
          if (dn == 0.0f) continue;
          const float e1 = run.elev[static_cast<size_t>(run.flat(c, r))];
          const float e2 = low;
          const float en = egrid.get(cn, rn);
          if ((e2 - en) / dn > 1.2f * (e1 - egrid.get(c, r)) / dgrid.get(c, r)) {
            egrid.at(c, r) = e1 - e2 + en;
            dgrid.at(c, r) = dn;
          }
        }
      }
    }
  }
  return true;
}

// The nearest path node and the mean depth of the window's cells as rasters on the DEM frame
// (debug; 0 outside the window).
void write_window_rasters(ValleyWidthRun& run, const ValleyWindow& window) {
  const std::string path(trim(run.dem.path));
  CreateGridOptions o;
  o.templateHeader = &run.dem;
  I8GRID_TYPE which;
  R4GRID_TYPE depth;
  CreateGrid(which, o);
  CreateGrid(depth, o);
  if (which.status == 0 && depth.status == 0) {
    std::vector<std::int64_t> irow(static_cast<size_t>(run.ncols));
    std::vector<float> rrow(static_cast<size_t>(run.ncols));
    for (int r = window.rowMin; r <= window.rowMax; ++r) {
      std::fill(irow.begin(), irow.end(), 0);
      std::fill(rrow.begin(), rrow.end(), 0.0f);
      for (int c = window.colMin; c <= window.colMax; ++c) {
        irow[static_cast<size_t>(c - 1)] = run.whichID.get(c, r);
        rrow[static_cast<size_t>(c - 1)] = run.dgrid.get(c, r);
      }
      SetI8row(which, r, irow);
      SetR4row(depth, r, rrow);
    }
    WritefltI8(which, path + "whichID");
    WritefltR4(depth, path + "dgrid");
    console().free_line("created whichid and dgrid rasters");
  }
  DestroyGrid(which);
  DestroyGrid(depth);
}

}  // namespace

// The phases in order: the channel's path and its extent, the profile smoothing, the working
// window, passes A to C (nearest nodes, spread weights and their means, node cells restored), the
// water cells, the cleaning, the debug rasters and the valley-floor cells.
std::int32_t ByMean(ValleyWidthRun& run, std::int32_t channelID, std::int64_t start) {
  // Whatever ends the call, the channel marks and the window arrays go with it.
  struct Cleanup {
    ValleyWidthRun& run;
    ~Cleanup() {
      run.clear_marks();
      run.egrid.release();
      run.dgrid.release();
      run.wgrid.release();
      run.wmax.release();
      run.whichID.release();
    }
  } cleanup{run};

  if (!run.hasFit[static_cast<size_t>(start)]) {
    report(1000, "Smoothed channel node elevations are not available");
    return -1;
  }
  ValleyWindow extent;
  if (!channel_path_extent(run, start, extent)) return -1;
  const auto n = static_cast<std::int64_t>(run.path.size());
  if (run.par.smoothingModel != 0 && n >= 4 && !smooth_channel_profile(run, run.path)) return -1;

  const float w0 = run.list.GetNodeWidth(start);
  if (w0 <= 0.0f) {
    report(1000, "Channel width is unavailable");
    return -1;
  }
  ValleyWindow window;
  open_window(run, extent, w0, window);
  mark_path_nodes(run, window);
  if (!make_window_arrays(run, window)) return -1;
  try {
    spread_node_weights(run, window);
    weighted_means(run);
    restore_node_cells(run);
    if (run.useWaterMask) level_water_cells(run, channelID, window);
  } catch (const std::bad_alloc&) {
    // A tile of the window arrays could not be made.
    report_object("egrid");
    return -1;
  }
  if (run.cleaning && run.par.cleaningIterations > 0 && !clean_reference_levels(run, window)) return -1;
  if (run.debug) write_window_rasters(run, window);

  return valley_floor_cells(run, channelID, start, run.path) ? 0 : -1;
}

}  // namespace kestrand
