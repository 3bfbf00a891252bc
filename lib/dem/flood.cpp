// Closed-depression flags and depression flooding. Both routines run one body over the elevation
// layer's cells, read and written straight in memory or through the grid's cell services for a
// layer kept in a scratch file; every walk keeps explicit queues and counters (no recursion), and
// the paint queue and channel lists are allocated once per call and reused by every paint and cut.
// The outlet search keeps its last walk and walks again only where cells changed (rim_cycle.h).
// Here: the flags' boundary walk and the two routines; `Flood`'s run is `FloodRun` (flood_run.h,
// its members by role in flood_scan.h, flood_outlet_walk.h and flood_kept_walk.h) and the paints
// both use are in depression_paint.h. Only this file includes those headers, whose definitions
// are internal to it (an unnamed namespace), as when they were written here: the compiler then
// inlines the routines called once (the cut, the plan and splice of the kept walk, the fill) as
// before, which it does not for definitions other files might share.
#include "dem/flood.h"

#include <cstdint>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/depression_paint.h"
#include "dem/elev_cells.h"
#include "dem/flood_kept_walk.h"
#include "dem/flood_outlet_walk.h"
#include "dem/flood_run.h"
#include "dem/flood_scan.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/memory_hint.h"

namespace kestrand {

namespace {

// Returns true when all went well; false after a failed paint (reported) or a failed write.
template <typename Cells>
bool flag_closed_depressions(Cells& cells, int ncols, int nrows) {
  PaintQueues queue;
  bool ok = true;
  auto paint = [&](int c, int r) {
    if (!drain_paint<kD8Order>(queue, cells, ncols, nrows, c, r, kFlagRoutine, "holdEdge in paint"))
      ok = false;
  };

  // The start cell: the first positive cell in scan order.
  int sc = 0;
  int sr = 0;
  for (int r = 1; r <= nrows && sc == 0; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      if (cells.get(c, r) > 0.0f) {
        sc = c;
        sr = r;
        break;
      }
    }
  }
  if (sc == 0) return cells.ok();
  paint(sc, sr);

  // Starting direction: the first direction whose neighbour is 0, passing over direction 1 when
  // the south-east neighbour is 0 (positions outside the grid read as the nodata value).
  bool flag = cells.get(sc + dc(8), sr + dr(8)) != 0.0f;
  int d = 9;
  for (int k = 1; k <= 8; ++k) {
    if (flag) {
      if (cells.get(sc + dc(k), sr + dr(k)) == 0.0f) {
        d = k;
        break;
      }
    } else {
      flag = true;
    }
  }

  // Moore-neighbour walk around the outer boundary of the non-zero region, painting from every
  // positive cell met. It ends on meeting its first candidate again or after nine rejected
  // candidates in a row (an isolated start cell).
  int pc = sc;
  int pr = sr;
  CellPos first{0, 0};
  int n = 0;
  std::int64_t steps = walk_limit(ncols, nrows);
  while (cells.ok() && --steps > 0) {
    d = kNext[d];
    const CellPos cand{pc + dc(d), pr + dr(d)};
    if (cand.col >= 1 && cand.col <= ncols && cand.row >= 1 && cand.row <= nrows) {
      const float v = cells.get(cand.col, cand.row);
      if (v != 0.0f) {
        if (v > 0.0f) paint(cand.col, cand.row);
        n = 0;
        d = kBack[d];
        pc = cand.col;
        pr = cand.row;
      }
    }
    if (cand == first) break;
    if (first.col == 0) first = cand;
    if (++n == 9) break;
  }
  return ok && cells.ok();
}

// Puts a scratch-file layer into cell access; false (reported under `routine`) when it cannot.
bool elev_cell_access(R4GRID_TYPE& elev, const char* routine) {
  if (!elev.onDisk) return true;
  elev.setCellAccess();
  if (elev.status == 0) return true;
  report_now(1000, {.routine = routine, .message = "elev%setCellAccess failed"});
  return false;
}

bool flag_layer(R4GRID_TYPE& elev) {
  if (!elev.onDisk) {
    MemoryElev cells(elev);
    return flag_closed_depressions(cells, elev.ncols, elev.nrows);
  }
  DiskElev cells(elev);
  return flag_closed_depressions(cells, elev.ncols, elev.nrows);
}

// Runs the scan; `paintFailed` tells whether a paint could not allocate its queue (the scan then
// goes on). False when the scan stopped on an error.
template <typename Cells>
bool flood_layer(Cells& cells, R4GRID_TYPE& elev, float cutLength, float cutDepth, DEM_ModuleState& state,
                 bool& paintFailed) {
  FloodRun<Cells> run(cells, elev.ncols, elev.nrows, elev.nodata, elev.cellsize, cutLength, cutDepth);
  const bool completed = run.run(state.floodCutting, state.floodFilling);
  state.floodLowered = run.lowered();
  state.floodRaised = run.raised();
  state.floodExamined = run.examined();
  paintFailed = run.paintFailed();
  return completed;
}

}  // namespace

void FlagClosedDepressions(DEM_TYPE& dem) {
  if (!dem.elev.exists()) {
    dem.status = -1;
    report_now(1000, {.routine = kFlagRoutine, .message = "Elevation grid not loaded"});
    return;
  }
  if (!elev_cell_access(dem.elev, kFlagRoutine)) {
    dem.status = -1;
    return;
  }
  dem.status = -1;
  if (flag_layer(dem.elev)) dem.status = 0;
}

// Peak memory: the paint queue (8 bytes per cell of the largest front, doubling), the channel
// lists (8 bytes per cell of the cut length), the kept outlet walk (at most about 150 bytes per
// step of the longest region boundary) and two bytes per cell; the layer itself is changed in place.
void Flood(DEM_TYPE& dem, float cutLength, float cutDepth) {
  dem.status = -1;
  if (!dem.elev.exists()) {
    report_now(1000, {.routine = kFloodRoutine, .message = "Elevation grid not loaded"});
    return;
  }
  if (!elev_cell_access(dem.elev, kFloodRoutine)) return;
  FlagClosedDepressions(dem);
  if (dem.status != 0) {
    dem.status = -1;
    report_now(1000, {.routine = kFloodRoutine, .message = "FlagClosedDepressions failed"});
    return;
  }
  dem.status = -1;

  DEM_ModuleState& state = dem_module_state();
  R4GRID_TYPE& elev = dem.elev;
  bool completed = false;
  bool paintFailed = false;
  if (!elev.onDisk) {
    MemoryElev cells(elev);
    completed = flood_layer(cells, elev, cutLength, cutDepth, state, paintFailed);
  } else {
    DiskElev cells(elev);
    completed = flood_layer(cells, elev, cutLength, cutDepth, state, paintFailed);
  }
  release_freed_memory();  // the walks' and paints' buffers
  if (!completed) return;
  console().write_line(format_i(state.floodCutting, 9) + " " + format_i(state.floodFilling, 9) + "   " +
                       format_i(state.floodLowered, 9) + "   " + format_i(state.floodRaised, 9));
  console().write_line("---------------------------------------------");
  if (!paintFailed) dem.status = 0;
}

FloodCounts last_flood_counts() {
  const DEM_ModuleState& s = dem_module_state();
  return {s.floodCutting, s.floodFilling, s.floodLowered, s.floodRaised, s.floodExamined};
}

}  // namespace kestrand
