// Closed-depression flags and depression flooding. Both routines run one body over the elevation
// layer's cells, read and written straight in memory or through the grid's cell services for a
// layer kept in a scratch file; every walk keeps explicit queues and counters (no recursion), and
// the paint queue and channel lists are allocated once per call and reused by every paint and cut.
#include "dem/flood.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/elev_cells.h"
#include "dem/region_paint.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

constexpr const char* kFloodRoutine = "Flood in DEM_Module";
constexpr const char* kFlagRoutine = "FlagClosedDepressions in DEM_Module";
constexpr const char* kFillRoutine = "Fill in DEM_module";
constexpr const char* kExcavateRoutine = "excavate, CONTAINED in Flood in DEM_Module";

// Directions 1..8 of the boundary walks in the south-first order (S, SW, W, NW, N, NE, E, SE),
// with 9 for "none found": the next direction, the direction to resume from after a move in
// direction d, and the previous direction.
constexpr int kNext[10] = {0, 2, 3, 4, 5, 6, 7, 8, 1, 1};
constexpr int kBack[9] = {0, 7, 7, 1, 1, 3, 3, 5, 5};
constexpr int kPrev[10] = {0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
inline int dc(int d) {
  return kSouthFirstColStep[static_cast<size_t>(d)];
}
inline int dr(int d) {
  return kSouthFirstRowStep[static_cast<size_t>(d)];
}

// More steps than a boundary walk can take without repeating a state (eight directions at every
// cell): a walk still going after them circles a boundary that never leads back to its end.
inline std::int64_t walk_limit(int ncols, int nrows) {
  return 8 * (static_cast<std::int64_t>(ncols) + 2) * (static_cast<std::int64_t>(nrows) + 2) + 16;
}

// The `paint` member of both hosts: a neighbour joins when its value is at least the magnitude of
// the front cell's value, and is marked -|value|. A cell holding -0.0 (a painted zero) does not
// join again: -0.0 compares equal to 0.0, and a region of zero cells would otherwise be painted
// for ever.
template <typename Cells>
struct DrainPaint {
  Cells& cells;
  void start(int c, int r) { cells.set(c, r, -std::fabs(cells.get(c, r))); }
  float front(int c, int r) const { return std::fabs(cells.get(c, r)); }
  bool join(int c, int r, float f) {
    const float v = cells.get(c, r);
    if (!(v >= f) || std::signbit(v)) return false;
    cells.set(c, r, -v);
    return true;
  }
};

// `fill2`: the start cell and every cell joined to it whose value lies strictly between 0 and the
// level take the level; each joined cell is counted.
template <typename Cells>
struct FillPaint {
  Cells& cells;
  float level;
  std::int64_t& raised;
  void start(int c, int r) { cells.set(c, r, level); }
  int front(int, int) const { return 0; }
  bool join(int c, int r, int) {
    const float v = cells.get(c, r);
    if (!(v > 0.0f && v < level)) return false;
    cells.set(c, r, level);
    ++raised;
    return true;
  }
};

// Paints from (c, r) with the drain rule; false (after the report) when the queue cannot grow.
template <typename Cells>
bool drain_paint(PaintQueue& queue, Cells& cells, const NeighbourOrder& order, int ncols, int nrows, int c,
                 int r, const char* routine, const char* text) {
  DrainPaint<Cells> m{cells};
  if (paint_region(queue, m, order, PaintBounds::clamp, ncols, nrows, c, r)) return true;
  report_now(200, {.routine = routine, .message = text});
  return false;
}

// Returns true when all went well; false after a failed paint (reported) or a failed write.
template <typename Cells>
bool flag_closed_depressions(Cells& cells, int ncols, int nrows) {
  PaintQueue queue;
  bool ok = true;
  auto paint = [&](int c, int r) {
    if (!drain_paint(queue, cells, kD8Order, ncols, nrows, c, r, kFlagRoutine, "holdEdge in paint"))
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

// One call of `Flood` over one kind of cells.
template <typename Cells>
class FloodRun {
 public:
  FloodRun(Cells& cells, int ncols, int nrows, float nodata, double cellsize, float cutLength, float cutDepth)
      : cells_(cells),
        ncols_(ncols),
        nrows_(nrows),
        N_(nodata),
        cellsize_(cellsize),
        cutLength_(cutLength),
        cutDepth_(cutDepth) {}

  // Steps 3 to the end of the scan; false when the scan stopped on an error (reported).
  bool run(std::int64_t& cutting, std::int64_t& filling) {
    drain_to_interior_nodata();
    console().write_line(" Number of closed depressions removed by");
    console().write_line("                          Cells      Cells");
    console().write_line("    Cutting   Filling    Lowered     Raised");
    console().empty_line();
    for (int r = 2; r <= nrows_ - 1; ++r) {
      for (int c = 2; c <= ncols_ - 1; ++c) {
        if (!(cells_.get(c, r) > N_)) continue;
        if (!remove_depressions_at(c, r, cutting, filling)) return false;
      }
    }
    return cells_.ok();
  }

  bool paintFailed() const { return paintFailed_; }
  std::int64_t lowered() const { return lowered_; }
  std::int64_t raised() const { return raised_; }
  std::int64_t examined() const { return examined_; }

 private:
  void paint(int c, int r) {
    if (!drain_paint(queue_, cells_, kSouthFirstOrder, ncols_, nrows_, c, r, kFloodRoutine,
                     "holdEdge in paint"))
      paintFailed_ = true;
  }

  // Every interior nodata cell starts a paint from each positive neighbour, so that the cells
  // draining into holes of the data count as open.
  void drain_to_interior_nodata() {
    for (int r = 2; r <= nrows_ - 1 && cells_.ok(); ++r) {
      for (int c = 2; c <= ncols_ - 1; ++c) {
        if (cells_.get(c, r) != N_) continue;
        for (int k = 1; k <= 8; ++k) {
          if (cells_.get(c + dc(k), r + dr(k)) > 0.0f) paint(c + dc(k), r + dr(k));
        }
      }
    }
  }

  bool has_nodata_neighbour(int c, int r) const {
    for (int k = 1; k <= 8; ++k) {
      if (cells_.get(c + dc(k), r + dr(k)) == N_) return true;
    }
    return false;
  }

  // Removes depressions from the scan cell X = (c, r) until X no longer lies above N.
  bool remove_depressions_at(int c, int r, std::int64_t& cutting, std::int64_t& filling) {
    while (cells_.ok()) {
      if (cells_.get(c, r) > N_ && has_nodata_neighbour(c, r)) {
        paint(c, r);
        walk_around_nodata(c, r);
      }
      if (!(cells_.get(c, r) > N_)) return true;

      CellPos O, I;
      float best = 0.0f;
      if (!find_outlet(c, r, false, O, I, best)) {
        if (cells_.get(c, r + 1) > N_) {
          report_now(1000, {.routine = "Flood", .message = "Aberrent pixel"});
          return false;
        }
        cells_.set(c, r + 1, -cells_.get(c, r + 1));
        // A second search without an outlet would take -1.0e30 as the outlet's elevation and
        // raise the depression to 1.0e30; it is reported as the same inconsistency instead.
        if (!find_outlet(c, r, true, O, I, best)) {
          report_now(1000, {.routine = "Flood", .message = "Aberrent pixel"});
          return false;
        }
      }
      const float eO = std::fabs(best);
      const CellPos P = pit_side_cell(I, O);
      const float eP = cells_.get(P.col, P.row);
      int cut = excavate(P, eP, O, eO);
      if (cut < 0) return false;
      if (cut == 1) {
        ++cutting;
      } else {
        ++filling;
        FillPaint<Cells> m{cells_, eO, raised_};
        if (!paint_region(queue_, m, kSouthFirstOrder, PaintBounds::clamp, ncols_, nrows_, P.col, P.row)) {
          report_now(200, {.routine = kFillRoutine, .message = "holdEdge in fill2"});
          paintFailed_ = true;
        }
      }
      paint(P.col, P.row);
    }
    return false;
  }

  // Walks around the nodata area next to X along the data cells that border it, painting from
  // every cell above N met on the way.
  void walk_around_nodata(int xc, int xr) {
    bool flag = cells_.get(xc + dc(8), xr + dr(8)) != N_;
    int d = 9;
    for (int k = 1; k <= 8; ++k) {
      if (flag) {
        if (cells_.get(xc + dc(k), xr + dr(k)) == N_) {
          d = k;
          break;
        }
      } else {
        flag = true;
      }
    }
    int qc = xc;
    int qr = xr;
    CellPos first{0, 0};
    int k = 0;
    std::int64_t limit = walk_limit(ncols_, nrows_);
    while (cells_.ok() && --limit > 0) {
      d = kNext[d];
      const CellPos cand{qc + dc(d), qr + dr(d)};
      const float v = cells_.get(cand.col, cand.row);
      if (v != N_) {
        if (v > N_) paint(cand.col, cand.row);
        k = 0;
        d = kBack[d];
        qc = cand.col;
        qr = cand.row;
      }
      if (cand == first) break;
      if (first.col == 0) first = cand;
      if (++k == 9) break;
    }
  }

  // The outlet of the region above N that holds X: the open rim cell (below N) with the lowest
  // elevation met by a Moore-neighbour walk around the region's outer boundary, the first met on
  // a tie, and the region cell I it was seen from. `forceFlag` starts the direction search with
  // its flag set. False when no open cell was met.
  bool find_outlet(int xc, int xr, bool forceFlag, CellPos& O, CellPos& I, float& best) {
    bool flag = forceFlag || cells_.get(xc + dc(8), xr + dr(8)) > N_;
    int d = 9;
    for (int k = 1; k <= 8; ++k) {
      const float v = cells_.get(xc + dc(k), xr + dr(k));
      if (flag) {
        if (v < N_) {
          d = k;
          break;
        }
      } else if (v > N_) {
        flag = true;
      }
    }
    d = kPrev[d];
    int qc = xc;
    int qr = xr;
    constexpr float kNone = -1.0e30f;
    best = kNone;
    bool visited[9] = {false, false, false, false, false, false, false, false, false};
    int k = 0;
    std::int64_t steps = 0;
    const std::int64_t limit = walk_limit(ncols_, nrows_);
    for (;;) {
      if (++steps > limit) {
        // A walk that never comes back to X circles something else (possible only when painted
        // cells do not lie below N): no outlet.
        best = kNone;
        break;
      }
      d = kNext[d];
      const int cc = qc + dc(d);
      const int cr = qr + dr(d);
      if (qc == xc && qr == xr) {
        if (visited[d]) break;
        visited[d] = true;
      }
      const float v = cells_.get(cc, cr);
      if (v == N_) {
        // neither open nor in the region
      } else if (v > N_) {
        qc = cc;
        qr = cr;
        d = kBack[d];
        k = 0;
      } else if (v > best) {
        best = v;
        O = {cc, cr};
        I = {qc, qr};
      }
      if (++k > 8) break;
    }
    examined_ += steps;
    return best != kNone;
  }

  // The pit-side cell: from I, steps to the lowest positive neighbour within one cell of O that
  // is strictly lower than the current cell (the first on a tie), while there is one.
  CellPos pit_side_cell(CellPos I, CellPos O) const {
    CellPos cur = I;
    float cv = cells_.get(cur.col, cur.row);
    for (;;) {
      int bj = 0;
      float bv = 0.0f;
      for (int j = 1; j <= 8; ++j) {
        const int nc = cur.col + dc(j);
        const int nr = cur.row + dr(j);
        if (std::abs(nc - O.col) > 1 || std::abs(nr - O.row) > 1) continue;
        const float v = cells_.get(nc, nr);
        if (v > 0.0f && v < cv && (bj == 0 || v < bv)) {
          bj = j;
          bv = v;
        }
      }
      if (bj == 0) return cur;
      cur = {cur.col + dc(bj), cur.row + dr(bj)};
      cv = bv;
    }
  }

  // Tries to cut a channel down from O: 1 when cut (the channel lowered to at most eP and its
  // cells counted), 0 when the depression must be filled instead, -1 when the channel lists could
  // not be allocated (reported).
  int excavate(CellPos P, float eP, CellPos O, float eO) {
    if (eO - eP > cutDepth_) return 0;
    const long nmax = std::max(1L, std::lround(static_cast<double>(cutLength_) / cellsize_));
    channel_.clear();
    try {
      channel_.reserve(static_cast<size_t>(nmax));
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = kExcavateRoutine, .message = "chold, rhold"});
      return -1;
    }
    channel_.push_back(O);
    cells_.set(O.col, O.row, eO);
    const bool diagonalStart = P.col != O.col && P.row != O.row;
    double length =
        static_cast<double>(diagonalStart ? kSouthFirstDistance[2] : kSouthFirstDistance[1]) * cellsize_;
    bool ok = false;
    CellPos W = O;
    while (cells_.ok()) {
      if (W.col == 1 || W.col == ncols_ || W.row == 1 || W.row == nrows_) {
        ok = true;
        break;
      }
      int bj = 0;
      float bv = 0.0f;
      bool zero = false;
      for (int j = 1; j <= 8; ++j) {
        const int nc = W.col + dc(j);
        const int nr = W.row + dr(j);
        const float v = cells_.get(nc, nr);
        if (v == 0.0f) {
          zero = true;
          break;
        }
        if (nc == O.col && nr == O.row) continue;
        if (v < 0.0f && (bj == 0 || v >= bv)) {
          bj = j;
          bv = v;
        }
      }
      if (zero) {
        ok = true;
        break;
      }
      if (bj == 0) break;
      const float e = std::fabs(bv);
      const double step = static_cast<double>(kSouthFirstDistance[static_cast<size_t>(bj)]) * cellsize_;
      if (e - eP > cutDepth_ || length + step > static_cast<double>(cutLength_)) break;
      if (static_cast<long>(channel_.size()) >= nmax) break;
      length += step;
      W = {W.col + dc(bj), W.row + dr(bj)};
      channel_.push_back(W);
      cells_.set(W.col, W.row, e);
      if (e <= eP || W.col == 1) {
        ok = true;
        break;
      }
    }
    for (const CellPos& p : channel_) cells_.set(p.col, p.row, -std::fabs(cells_.get(p.col, p.row)));
    if (ok && eP > 0.0f) {
      for (const CellPos& p : channel_) cells_.set(p.col, p.row, std::max(cells_.get(p.col, p.row), -eP));
      lowered_ += static_cast<std::int64_t>(channel_.size());
    }
    return ok ? 1 : 0;
  }

  Cells& cells_;
  int ncols_;
  int nrows_;
  float N_;
  double cellsize_;
  float cutLength_;
  float cutDepth_;
  PaintQueue queue_;
  std::vector<CellPos> channel_;
  std::int64_t lowered_ = 0;
  std::int64_t raised_ = 0;
  std::int64_t examined_ = 0;
  bool paintFailed_ = false;
};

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

// Peak memory: the paint queue (8 bytes per cell of the largest front, doubling) and the channel
// lists (8 bytes per cell of the cut length); the layer itself is changed in place.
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
