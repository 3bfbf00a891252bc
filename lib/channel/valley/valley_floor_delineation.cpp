#include "channel/valley/valley_floor_delineation.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "channel/valley/valley_centre_line.h"
#include "dem/d8.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// The neighbour in direction d = 0..7 (the D8 code d + 1: E, NE, N, NW, W, SW, S, SE) clamped into the grid:
// beyond a border the border cell is taken.
inline void clamped(const GRID_HEADER& g, int c, int r, int d, int& nc, int& nr) {
  nc = std::clamp(c + kD8ColStep[static_cast<size_t>(d + 1)], 1, g.ncols);
  nr = std::clamp(r + kD8RowStep[static_cast<size_t>(d + 1)], 1, g.nrows);
}

// The largest value of the 3 x 3 window around a cell, clipped to the grid.
std::int32_t max3x3(const I4GRID_TYPE& g, int c, int r) {
  std::int32_t m = std::numeric_limits<std::int32_t>::min();
  for (int rr = std::max(1, r - 1); rr <= std::min(g.nrows, r + 1); ++rr)
    for (int cc = std::max(1, c - 1); cc <= std::min(g.ncols, c + 1); ++cc) m = std::max(m, g.val(cc, rr));
  return m;
}

// Negates the positive labels of the channel's cells, from the root up first upstream nodes.
void mark_channel(const ValleyMaskRun& run, ChannelFloor& f, std::int64_t root) {
  const CHANNELNODELIST_TYPE& list = run.list;
  std::int64_t node = root;
  for (std::int64_t steps = 0; list.in_range(node) && steps <= list.nnodes; ++steps) {
    const int c = list.GetNodeCol(node) - f.c0, r = list.GetNodeRow(node) - f.r0;
    if (f.inside(c, r) && f.valMask.val(c, r) >= 1) f.valMask.val(c, r) = -f.valMask.val(c, r);
    node = list.GetUpNode(node, 1);
    if (node < 1) break;
  }
}

}  // namespace

void keep_connected_floor(I4GRID_TYPE& valMask) {
  std::vector<std::int32_t> work = valMask.cells;
  std::vector<std::pair<int, int>> current, next;
  for (int r = 1; r <= valMask.nrows; ++r)
    for (int c = 1; c <= valMask.ncols; ++c) {
      const std::int32_t v = valMask.val(c, r);
      if (v >= 0) continue;
      // Fill in rounds from this channel cell over the cells of its label.
      const std::int32_t label = -v;
      current.assign(1, {c, r});
      while (!current.empty()) {
        next.clear();
        for (const auto& [cc, rr] : current)
          for (int d = 0; d < 8; ++d) {
            int nc = 0, nr = 0;
            clamped(valMask, cc, rr, d, nc, nr);
            std::int32_t& w = work[static_cast<size_t>(flat_index(valMask, nc, nr))];
            if (w == label) {
              w = -label;
              next.emplace_back(nc, nr);
            }
          }
        current.swap(next);
      }
    }
  for (size_t k = 0; k < work.size(); ++k) valMask.cells[k] = work[k] < 0 ? -work[k] : 0;
}

void fill_enclosed_holes(I4GRID_TYPE& valMask, I4GRID_TYPE& iedge, double cellsize) {
  const auto cellArea = static_cast<float>(cellsize * cellsize);
  for (int r = 1; r <= valMask.nrows; ++r)
    for (int c = 1; c <= valMask.ncols; ++c)
      iedge.val(c, r) = valMask.val(c, r) == 0 && max3x3(valMask, c, r) >= 1 ? -1 : 0;
  // The run whose measure visited a cell (0 none), kept apart from `iedge`, where the visit mark -n
  // of run 1 would read as an untraced edge cell.
  std::vector<std::int32_t> visited(iedge.cells.size(), 0);
  const auto at = [&](int c, int r) { return static_cast<size_t>(flat_index(iedge, c, r)); };
  struct Frame {
    int c, r, d;
  };
  std::vector<Frame> stack;
  std::vector<std::pair<int, int>> cells;
  // Spreads from (c0, r0) over the 8-connected cells `take` accepts, handing each to `mark` before
  // it spreads further (the start is the caller's).
  const auto spread = [&](int c0, int r0, auto take, auto mark) {
    cells.assign(1, {c0, r0});
    while (!cells.empty()) {
      const auto [cc, rr] = cells.back();
      cells.pop_back();
      for (int d = 0; d < 8; ++d) {
        int nc = 0, nr = 0;
        clamped(iedge, cc, rr, d, nc, nr);
        if (take(nc, nr)) {
          mark(nc, nr);
          cells.emplace_back(nc, nr);
        }
      }
    }
  };
  std::int32_t n = 0;
  for (int r = 1; r <= iedge.nrows; ++r)
    for (int c = 1; c <= iedge.ncols; ++c) {
      if (iedge.val(c, r) != -1 || visited[at(c, r)] != 0) continue;
      ++n;
      // The edge run: every untraced edge cell 8-connected to this one.
      iedge.val(c, r) = n;
      spread(
          c, r, [&](int nc, int nr) { return iedge.val(nc, nr) == -1 && visited[at(nc, nr)] == 0; },
          [&](int nc, int nr) { iedge.val(nc, nr) = n; });
      // The enclosed area, depth first as the recursive measure: a cell is entered (marked -n and
      // counted) when its turn comes; past the limit no cell visits its neighbours.
      float area = 0.0f;
      stack.clear();
      const auto enter = [&](int ec, int er) {
        iedge.val(ec, er) = -n;
        visited[at(ec, er)] = n;
        area += cellArea;
        if (area < 10000.0f) stack.push_back({ec, er, 0});
      };
      enter(c, r);
      while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.d >= 8) {
          stack.pop_back();
          continue;
        }
        int nc = 0, nr = 0;
        clamped(iedge, f.c, f.r, f.d, nc, nr);
        ++f.d;
        if (valMask.val(nc, nr) != 0 || visited[at(nc, nr)] != 0) continue;
        const std::int32_t e = iedge.val(nc, nr);
        if (e == 0 || e == n) enter(nc, nr);
      }
      if (area > 0.0f && area < 10000.0f) {
        const std::int32_t label = max3x3(valMask, c, r);
        if (label >= 1) {
          // The measured region, its cells back to n and the floor's negated label.
          iedge.val(c, r) = n;
          valMask.val(c, r) = -label;
          spread(
              c, r, [&](int nc, int nr) { return visited[at(nc, nr)] == n && iedge.val(nc, nr) == -n; },
              [&](int nc, int nr) {
                iedge.val(nc, nr) = n;
                valMask.val(nc, nr) = -label;
              });
        }
      }
    }
}

bool delineate_channel_floor(ValleyMaskRun& run, const ValleyMaskChannel& ch) {
  CHANNELNODELIST_TYPE& list = run.list;
  const DEM_TYPE& dem = run.dem;
  const ValleyFloorMaskOptions& o = run.opt;
  const double cs = run.cellsize;
  const std::string path(trim(dem.path));
  const std::string id(trim(dem.DEMID));
  ChannelFloor f;
  f.xmin = ch.xmin;
  f.ymin = ch.ymin;
  f.ncols = static_cast<int>((0.001 + ch.xmax - ch.xmin) / cs) + 1;
  f.nrows = static_cast<int>((0.001 + ch.ymax - ch.ymin) / cs) + 1;
  {
    int c = 0, r = 0;
    dem.GetColRow(ch.xmin, ch.ymax, c, r);
    f.c0 = c - 1;
    f.r0 = r - 1;
  }
  if (!make_channel_grid(f.valByNode, f, dem, 0.0f, "valByNode")) return false;
  if (ch.id < 1) {
    report_now(1000, {.routine = kValleyFloorMaskRoutine, .message = "chanID nodata value"});
    return false;
  }

  // The channel's records, then its channel cells.
  for (size_t k = ch.blockStart; k < ch.blockStart + ch.blockCount; ++k) {
    const ValleyFloorRecord& rec = run.valFloor[k];
    if (rec.node < 1) continue;
    if (list.GetNodeChannelID(rec.node) != ch.id) break;
    const int c = list.GetNodeCol(rec.node) + rec.dcol - f.c0,
              r = list.GetNodeRow(rec.node) + rec.drow - f.r0;
    if (f.inside(c, r)) f.valByNode.val(c, r) = rec.node;
  }
  const bool areaTest = run.areaTest, widthTest = run.widthTest;
  for (std::int64_t node = ch.root, steps = 0; list.GetNodeReach(node) >= 1 && steps <= list.nnodes;
       ++steps) {
    if (areaTest && list.GetNodeAreaKm2(node) < *o.minArea) break;
    if (widthTest && list.GetNodeWidth(node) < *o.minWidth) break;
    const int c = list.GetNodeCol(node) - f.c0, r = list.GetNodeRow(node) - f.r0;
    if (f.inside(c, r)) f.valByNode.val(c, r) = node;
    node = list.GetUpNode(node, 1);
    if (node < 1) break;
  }
  if (run.debug) {
    WritefltI8(f.valByNode, path + "valbynode_" + id);
    if (f.valByNode.status == 0) console().free_line("created file " + path + "valbynode_" + id);
  }

  // Labels by channel and distances to the source.
  if (!make_channel_grid(f.valMask, f, dem, 0.0f, "valMask") ||
      !make_channel_grid(f.fromSource, f, dem, 0.0f, "fromSource"))
    return false;
  for (size_t k = 0; k < f.valByNode.cells.size(); ++k) {
    const std::int64_t node = f.valByNode.cells[k];
    if (node < 1) continue;
    f.valMask.cells[k] = list.GetNodeChannelID(node);
    f.fromSource.cells[k] = static_cast<float>(list.GetNodeToSource(node));
  }
  const bool byReach = o.byReach.value_or(false);
  if (!byReach) DestroyGrid(f.valByNode);

  mark_channel(run, f, ch.root);
  keep_connected_floor(f.valMask);

  {
    I4GRID_TYPE iedge;
    if (!make_channel_grid(iedge, f, dem, 0.0f, "iedge")) return false;
    fill_enclosed_holes(f.valMask, iedge, cs);
    if (run.debug) {
      WritefltI4(iedge, std::string(trim(list.path)) + "iedge");
      if (iedge.status != 0) console().free_line("WriteFlt failed for iedge");
      WritefltI4(f.valMask, std::string(trim(list.path)) + "valmask");
      if (f.valMask.status != 0) console().free_line("WriteFlt failed for valMask");
      console().free_line("Created iedge and valmask .flt files");
    }
    DestroyGrid(iedge);
  }

  if (byReach) {
    for (size_t k = 0; k < f.valMask.cells.size(); ++k) {
      if (f.valMask.cells[k] == 0) continue;
      const std::int64_t node = f.valByNode.cells[k];
      f.valMask.cells[k] = node >= 1 ? list.GetNodeReach(node) : -1;
    }
    mark_channel(run, f, ch.root);
    keep_connected_floor(f.valMask);
  }

  if (o.valWidth != nullptr) {
    if (!measure_centre_line(run, f, ch)) return false;
  } else {
    if (f.fromSource.sized) DestroyGrid(f.fromSource);
    if (f.valByNode.sized) DestroyGrid(f.valByNode);
  }

  if (o.outFile) {
    int C0 = 0, R0 = 0;
    run.valleyMask.GetColRow(f.xmin, f.ymin + (f.nrows - 1) * cs, C0, R0);
    --C0;
    --R0;
    I4GRID_TYPE& mask = run.valleyMask;
    for (int r = 1; r <= f.nrows; ++r) {
      if (r + R0 < 1 || r + R0 > mask.nrows) continue;
      for (int c = 1; c <= f.ncols; ++c) {
        const std::int32_t label = f.valMask.val(c, r);
        if (label < 1 || c + C0 < 1 || c + C0 > mask.ncols) continue;
        std::int32_t& cell = mask.val(c + C0, r + R0);
        if (cell < 1) cell = label;
      }
    }
  }
  DestroyGrid(f.valMask);

  if (run.debug) {
    const std::string name = path + "valleymask_" + id;
    WritefltI4(run.valleyMask, name);
    if (run.valleyMask.status == 0) console().free_line("Created file grid " + name);
    console().write("Continue (y/n)? ");
    const std::string answer = console().read_line();
    const std::string_view word = trim_left(answer);
    if (word.empty() || word.front() != 'y') throw RunStopped("valley floor mask stopped at the prompt");
  }
  return true;
}

}  // namespace kestrand
