// Closed-depression flags and depression flooding. Both routines run one body over the elevation
// layer's cells, read and written straight in memory or through the grid's cell services for a
// layer kept in a scratch file; every walk keeps explicit queues and counters (no recursion), and
// the paint queue and channel lists are allocated once per call and reused by every paint and cut.
// The outlet search keeps its last walk and walks again only where cells changed (rim_cycle.h).
#include "dem/flood.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/elev_cells.h"
#include "dem/region_paint.h"
#include "dem/rim_cycle.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/memory_hint.h"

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

// The drain rule and the fill rule on values alone, for `paint_in_memory`: `start` gives the start
// cell's mark, `front` what the join test needs of a front cell, `join` whether a neighbour joins
// and, when it does, its mark. They decide as `DrainPaint` and `FillPaint` do.
struct DrainRule {
  float start(float v) const { return -std::fabs(v); }
  float front(float v) const { return std::fabs(v); }
  bool join(float v, float f, float& mark) const {
    if (!(v >= f) || std::signbit(v)) return false;
    mark = -v;
    return true;
  }
};
struct FillRule {
  float level;
  std::int64_t& raised;
  float start(float) const { return level; }
  int front(float) const { return 0; }
  bool join(float v, int, float& mark) const {
    if (!(v > 0.0f && v < level)) return false;
    mark = level;
    ++raised;
    return true;
  }
};

// The queue of the in-memory paints: a first-in first-out ring of cell positions, as `PaintQueue`,
// whose capacity doubles when it has no room for a front cell's eight neighbours. Room is made
// once per front cell, before its neighbours are tested, so that a join only stores its cell.
class FrontRing {
 public:
  bool empty() const { return count_ == 0; }
  void clear() {
    head_ = 0;
    count_ = 0;
  }
  // Throws std::bad_alloc when the ring cannot grow.
  void make_room_for_eight() {
    if (count_ + 8 > ring_.size()) grow();
  }
  // After `make_room_for_eight`, at most eight times.
  void push(CellPos p) {
    assert(count_ < ring_.size());
    ring_[(head_ + count_) & mask_] = p;
    ++count_;
  }
  CellPos pop() {
    const CellPos p = ring_[head_];
    head_ = (head_ + 1) & mask_;
    --count_;
    return p;
  }

 private:
  void grow() {
    std::size_t n = ring_.empty() ? 64 : 2 * ring_.size();
    while (n < count_ + 8) n *= 2;
    std::vector<CellPos> bigger(n);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & mask_];
    ring_.swap(bigger);
    head_ = 0;
    mask_ = n - 1;
  }
  std::vector<CellPos> ring_;
  std::size_t mask_ = 0;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// The paints' queues, kept by their owner across paints: `paint_region`'s for cells behind the
// grid's cell services, the ring for cells in memory.
struct PaintQueues {
  PaintQueue generic;
  FrontRing memory;
};

// `paint_region` with the edge clamped, over the cells of an in-memory layer (`ncols` by `nrows`,
// columns fastest): the same fronts, the same neighbour order and the same joins, but a front cell
// away from the edge reads its eight neighbours at flat offsets, without clamping. `noted(flat)`
// is called after each mark is written, as a logged write would be. False when the queue cannot
// grow (the cells marked so far keep their marks).
// The order is a constant of the routine, so that the eight tests of a front cell away from the
// edge are laid out one after another at fixed offsets.
template <const NeighbourOrder& order, typename Rule, typename Noted>
bool paint_in_memory(FrontRing& queue, float* data, int ncols, int nrows, const Rule& rule,
                     const Noted& noted, int c0, int r0) {
  const std::ptrdiff_t nc = ncols;
  queue.clear();
  try {
    const std::ptrdiff_t s = (r0 - 1) * nc + (c0 - 1);
    data[s] = rule.start(data[s]);
    noted(s);
    queue.make_room_for_eight();
    queue.push({c0, r0});
    while (!queue.empty()) {
      const CellPos p = queue.pop();
      queue.make_room_for_eight();
      const std::ptrdiff_t at = (p.row - 1) * nc + (p.col - 1);
      const auto f = rule.front(data[at]);
      if (p.col > 1 && p.col < ncols && p.row > 1 && p.row < nrows) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) {
          const std::ptrdiff_t i = at + order.dr[k] * nc + order.dc[k];
          float mark;
          if (!rule.join(data[i], f, mark)) continue;
          data[i] = mark;
          noted(i);
          queue.push({p.col + order.dc[k], p.row + order.dr[k]});
        }
        continue;
      }
      for (std::size_t k = 0; k < 8; ++k) {
        int c = p.col + order.dc[k];
        int r = p.row + order.dr[k];
        c = c < 1 ? 1 : (c > ncols ? ncols : c);
        r = r < 1 ? 1 : (r > nrows ? nrows : r);
        const std::ptrdiff_t i = (r - 1) * nc + (c - 1);
        float mark;
        if (!rule.join(data[i], f, mark)) continue;
        data[i] = mark;
        noted(i);
        queue.push({c, r});
      }
    }
  } catch (const std::bad_alloc&) {
    queue.clear();
    return false;
  }
  return true;
}

// Paints from (c, r) with the drain rule; false (after the report) when the queue cannot grow.
template <const NeighbourOrder& order, typename Cells>
bool drain_paint(PaintQueues& queues, Cells& cells, int ncols, int nrows, int c, int r, const char* routine,
                 const char* text) {
  DrainPaint<Cells> m{cells};
  if (paint_region(queues.generic, m, order, PaintBounds::clamp, ncols, nrows, c, r)) return true;
  report_now(200, {.routine = routine, .message = text});
  return false;
}
// In memory: the same paint at flat offsets.
template <const NeighbourOrder& order>
bool drain_paint(PaintQueues& queues, MemoryElev& cells, int ncols, int nrows, int c, int r,
                 const char* routine, const char* text) {
  if (paint_in_memory<order>(
          queues.memory, cells.data, ncols, nrows, DrainRule{}, [](std::ptrdiff_t) {}, c, r))
    return true;
  report_now(200, {.routine = routine, .message = text});
  return false;
}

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

// Cells whose writes are noted in the outlet search's change log.
template <typename Cells>
struct LoggedCells {
  Cells& inner;
  rim::ChangeLog& log;
  std::int64_t ncols;
  float get(int c, int r) const { return inner.get(c, r); }
  void set(int c, int r, float v) {
    inner.set(c, r, v);
    log.note(static_cast<std::int64_t>(r - 1) * ncols + (c - 1));
  }
  bool ok() const { return inner.ok(); }
};

// Logged cells in memory: the paint at flat offsets, each write noted in the log.
template <const NeighbourOrder& order>
bool drain_paint(PaintQueues& queues, LoggedCells<MemoryElev>& cells, int ncols, int nrows, int c, int r,
                 const char* routine, const char* text) {
  rim::ChangeLog& log = cells.log;
  if (paint_in_memory<order>(
          queues.memory, cells.inner.data, ncols, nrows, DrainRule{},
          [&log](std::ptrdiff_t i) { log.note(i); }, c, r))
    return true;
  report_now(200, {.routine = routine, .message = text});
  return false;
}

// The fill of `Flood` from (c, r) to `level`; false when the queue cannot grow.
template <typename Cells>
bool fill_paint(PaintQueues& queues, LoggedCells<Cells>& cells, int ncols, int nrows, int c, int r,
                float level, std::int64_t& raised) {
  if constexpr (std::is_same_v<Cells, MemoryElev>) {
    rim::ChangeLog& log = cells.log;
    return paint_in_memory<kSouthFirstOrder>(
        queues.memory, cells.inner.data, ncols, nrows, FillRule{level, raised},
        [&log](std::ptrdiff_t i) { log.note(i); }, c, r);
  } else {
    FillPaint<LoggedCells<Cells>> m{cells, level, raised};
    return paint_region(queues.generic, m, kSouthFirstOrder, PaintBounds::clamp, ncols, nrows, c, r);
  }
}

// One call of `Flood` over one kind of cells.
template <typename Cells>
class FloodRun {
 public:
  FloodRun(Cells& cells, int ncols, int nrows, float nodata, double cellsize, float cutLength, float cutDepth)
      : cells_{cells, log_, ncols},
        ncols_(ncols),
        nrows_(nrows),
        N_(nodata),
        cellsize_(cellsize),
        cutLength_(cutLength),
        cutDepth_(cutDepth) {
    for (int d = 1; d <= 8; ++d) flatStep_[d] = static_cast<std::int64_t>(dr(d)) * ncols + dc(d);
  }

  // The depression scan: drains at interior nodata, the console table head, then every interior cell;
  // false when the scan stopped on an error (reported).
  bool run(std::int64_t& cutting, std::int64_t& filling) {
    drain_to_interior_nodata();
    console().write_line(" Number of closed depressions removed by");
    console().write_line("                          Cells      Cells");
    console().write_line("    Cutting   Filling    Lowered     Raised");
    console().empty_line();
    const auto above = [this](float v) { return v > N_; };
    for (int r = 2; r <= nrows_ - 1; ++r) {
      for (int c = next_column(r, 2, above); c <= ncols_ - 1; c = next_column(r, c + 1, above)) {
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
    if (!drain_paint<kSouthFirstOrder>(queue_, cells_, ncols_, nrows_, c, r, kFloodRoutine,
                                       "holdEdge in paint"))
      paintFailed_ = true;
  }

  // Every interior nodata cell starts a paint from each positive neighbour, so that the cells
  // draining into holes of the data count as open.
  void drain_to_interior_nodata() {
    const auto nodata = [this](float v) { return v == N_; };
    for (int r = 2; r <= nrows_ - 1 && cells_.ok(); ++r) {
      for (int c = next_column(r, 2, nodata); c <= ncols_ - 1; c = next_column(r, c + 1, nodata)) {
        for (int k = 1; k <= 8; ++k) {
          if (cells_.get(c + dc(k), r + dr(k)) > 0.0f) paint(c + dc(k), r + dr(k));
        }
      }
    }
  }

  // The first column from `c` to the last but one whose cell in row `r` passes `test`, or the edge
  // column `ncols` when none does. The cells are read in order; in memory straight along the row.
  template <typename Test>
  int next_column(int r, int c, const Test& test) const {
    const int last = ncols_ - 1;
    if constexpr (std::is_same_v<Cells, MemoryElev>) {
      const float* row = cells_.inner.data + static_cast<std::ptrdiff_t>(r - 1) * ncols_ - 1;
      while (c <= last && !test(row[c])) ++c;
    } else {
      while (c <= last && !test(cells_.get(c, r))) ++c;
    }
    return c;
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
        if (!fill_paint(queue_, cells_, ncols_, nrows_, P.col, P.row, eO, raised_)) {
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

  // The direction the outlet search starts from at X: the first direction below N after one
  // above N (the flag already set by a region cell to the south-east, or by `forceFlag`), 9 when
  // there is none.
  int start_direction(int xc, int xr, bool forceFlag) const {
    bool flag = forceFlag || cells_.get(xc + dc(8), xr + dr(8)) > N_;
    for (int k = 1; k <= 8; ++k) {
      const float v = cells_.get(xc + dc(k), xr + dr(k));
      if (flag) {
        if (v < N_) return k;
      } else if (v > N_) {
        flag = true;
      }
    }
    return 9;
  }

  // The outlet of the region above N that holds X: the open rim cell (below N) with the lowest
  // elevation met by a Moore-neighbour walk around the region's outer boundary, the first met on
  // a tie, and the region cell I it was seen from. `forceFlag` starts the direction search with
  // its flag set. False when no open cell was met. The walk of the last search is kept and only
  // its changed steps are walked again (rim_cycle.h); a search with `forceFlag` always walks.
  bool find_outlet(int xc, int xr, bool forceFlag, CellPos& O, CellPos& I, float& best) {
    const int dstart = start_direction(xc, xr, forceFlag);
    if (!forceFlag && log_.active() && !log_.overflow() && update_cycle(xc, xr, kNext[kPrev[dstart]])) {
      ++updatesSinceKeep_;
      keepBackoff_ = 0;
      return kept_outlet(O, I, best);
    }
    // A kept cycle that served no search cost more than it saved: the next few full walks are
    // not kept (twice as many after each such loss, up to 64).
    if (log_.active() && updatesSinceKeep_ == 0) {
      keepBackoff_ = std::min(64, std::max(1, 2 * keepBackoff_));
      keepSkip_ = keepBackoff_;
    }
    drop_cycle();
    return walk_outlet(xc, xr, dstart, !forceFlag, O, I, best);
  }

  // The full walk from X starting after direction `dstart`. The walk ends on the first step at X
  // that it has taken before; from the first step it repeats, a walk goes round in a cycle. With
  // `keep`, that cycle is kept for the next search when its steps are all distinct.
  bool walk_outlet(int xc, int xr, int dstart, bool keep, CellPos& O, CellPos& I, float& best) {
    int d = kPrev[dstart];
    int qc = xc;
    int qr = xr;
    constexpr float kNone = -1.0e30f;
    best = kNone;
    bool visited[9] = {false, false, false, false, false, false, false, false, false};
    int k = 0;
    std::int64_t steps = 0;
    const std::int64_t limit = walk_limit(ncols_, nrows_);
    int repeated = 0;
    walk_.clear();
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
        if (visited[d]) {
          repeated = d;
          break;
        }
        visited[d] = true;
      }
      const float v = cells_.get(cc, cr);
      if (keep) walk_.push_back({qc, qr, d, v < N_ ? v : rim::kNoEvent});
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
    // A short walk costs less to take again than to keep.
    if (keep && repeated != 0 && static_cast<std::int64_t>(walk_.size()) >= keptWalkMin_) {
      if (keepSkip_ > 0)
        --keepSkip_;
      else
        keep_cycle(xc, xr, repeated);
    }
    return best != kNone;
  }

  // ---- The kept walk ----

  struct WalkStep {
    std::int32_t qc;
    std::int32_t qr;
    int d;
    float ev;
  };

  std::int64_t step_key(std::int64_t qc, std::int64_t qr, int d) const {
    return (((qr - 1) * static_cast<std::int64_t>(ncols_) + (qc - 1)) << 3) | (d - 1);
  }
  std::int64_t node_key(std::int32_t id) const { return cyc_.at(id).key; }
  // The step map's view of a node's key.
  auto key_of() const {
    return [this](std::int32_t id) { return node_key(id); };
  }

  // The map of kept steps, with `dirs_` holding for each cell the directions d whose step at
  // that cell is in the map (bit d - 1): a cell's steps are found by probing only those.
  // For each cell, the directions (bit d - 1) of the kept steps and of the planned walk's fresh
  // steps that stand on it, side by side so that one look finds both.
  struct DirMarks {
    std::uint8_t kept = 0;
    std::uint8_t fresh = 0;
  };

  // A row and a cell more than the grid before it and a row and three cells after it, always
  // unmarked, so that the rows of four read by `kept_steps_near` stay inside for every cell.
  void ensure_step_dirs() {
    if (marks_ != nullptr) return;
    const std::size_t nc = static_cast<std::size_t>(ncols_);
    dirs_.assign(nc * static_cast<std::size_t>(nrows_) + 2 * nc + 4, DirMarks{});
    marks_ = dirs_.data() + nc + 1;
    std::uint8_t near[3][8] = {};
    for (int d = 1; d <= 8; ++d) {
      // The step in direction d that examines a cell stands at minus (dc, dr) from it.
      near[1 - dr(d)][2 * (1 - dc(d))] |= static_cast<std::uint8_t>(1u << (d - 1));
    }
    near[1][2] = 0xFF;  // the cell's own steps
    for (int k = 0; k < 3; ++k) std::memcpy(&nearMask_[k], near[k], 8);
  }
  // The kept steps that may stand on the cell at `m` or examine it: the marks of the cells from
  // its north-west to its south-east neighbour, read as three rows of four cells, each row's bits
  // kept where `nearMask_` tells a step at or towards the middle. For an inner cell a bit is such a
  // step (bit d - 1 of the kept byte of the cell at minus (dc, dr)); for a cell of the border ring
  // the rows run over into the rows beside it, so a clear result alone tells (no kept step is near).
  void kept_steps_near(const DirMarks* m, std::uint64_t hits[3]) const {
    static_assert(sizeof(DirMarks) == 2);
    std::memcpy(&hits[0], m - ncols_ - 1, 8);
    std::memcpy(&hits[1], m - 1, 8);
    std::memcpy(&hits[2], m + ncols_ - 1, 8);
    for (int k = 0; k < 3; ++k) hits[k] &= nearMask_[k];
  }
  // The step map's note of where it put a node's entry.
  auto slot_of() {
    return [this](std::int32_t id, std::int32_t slot) { cyc_.at(id).mapSlot = slot; };
  }
  void map_step(std::int64_t key, std::int32_t id) {
    ensure_step_dirs();
    map_.insert(key, id, slot_of());
    marks_[key >> 3].kept |= static_cast<std::uint8_t>(1u << (key & 7));
  }
  // Takes the node's step out of the map, if it is there.
  void unmap_step(std::int32_t id) {
    rim::Node& n = cyc_.at(id);
    if (n.mapSlot < 0) return;
    const std::int32_t at = n.mapSlot;
    n.mapSlot = -1;
    map_.erase_at(at, id, slot_of());
    const std::int64_t key = n.key;
    marks_[key >> 3].kept &= static_cast<std::uint8_t>(~(1u << (key & 7)));
  }
  // The fresh steps of the walk being planned: the fresh marks of `dirs_` marks their directions at each cell
  // as `dirs_` does the kept steps'. A marked step is the walk's first repeated step, met once per plan, so
  // its plan index is looked up along the plan.
  void index_fresh(std::int64_t key) {
    ensure_step_dirs();
    marks_[key >> 3].fresh |= static_cast<std::uint8_t>(1u << (key & 7));
  }
  void unindex_fresh(std::int64_t key) {
    marks_[key >> 3].fresh &= static_cast<std::uint8_t>(~(1u << (key & 7)));
  }
  std::int32_t find_fresh(std::int64_t key) {
    if (marks_ == nullptr || ((marks_[key >> 3].fresh >> (key & 7)) & 1u) == 0) return -1;
    for (std::size_t i = 0; i < plan_.size(); ++i)
      if (plan_[i].fresh >= 0 && node_key(plan_[i].fresh) == key) return static_cast<std::int32_t>(i);
    return -1;
  }

  // The node of a kept step, or -1.
  std::int32_t find_step(std::int64_t key) const {
    if (marks_ == nullptr || ((marks_[key >> 3].kept >> (key & 7)) & 1u) == 0) return -1;
    return map_.find(key, key_of());
  }

  void drop_cycle() {
    if (!log_.active()) return;
    for (std::size_t i = 0; i < cyc_.nodes.size(); ++i) unmap_step(static_cast<std::int32_t>(i));
    cyc_.reset();
    log_.stop();
  }

  void arm_log() {
    // Past about twice the cycle's steps, marking the written cells costs more than walking and
    // keeping the cycle afresh.
    log_.arm(std::max<std::size_t>(1024, 2 * static_cast<std::size_t>(cyc_.count)));
  }

  // Keeps the cycle of the full walk just taken: its steps from the first step at X in direction
  // `repeated` on. Nothing is kept when a step comes twice (the walk went round more than once).
  void keep_cycle(int xc, int xr, int repeated) {
    std::size_t j = 0;
    while (j < walk_.size() && !(walk_[j].qc == xc && walk_[j].qr == xr && walk_[j].d == repeated)) ++j;
    bool distinct = true;
    fresh_.clear();
    for (std::size_t i = j; i < walk_.size(); ++i) {
      const WalkStep& s = walk_[i];
      const std::int64_t key = step_key(s.qc, s.qr, s.d);
      if (find_step(key) >= 0) {
        distinct = false;
        break;
      }
      const std::int32_t id = new_step(s.qc, s.qr, s.d, s.ev, key);
      map_step(key, id);
      fresh_.push_back(id);
    }
    if (distinct) cyc_.build(fresh_);
    updatesSinceKeep_ = 0;
    tail_.clear();
    arm_log();
    if (!distinct || cyc_.head < 0) drop_cycle();
  }

  // A new step node (mapped once it joins the kept cycle).
  std::int32_t new_step(std::int32_t qc, std::int32_t qr, int d, float ev, std::int64_t key) {
    return cyc_.make(qc, qr, d, ev, key);
  }

  void mark_affected(std::int32_t id) {
    if (id < 0) return;
    rim::Node& n = cyc_.at(id);
    if (n.affected) return;
    n.affected = true;
    affected_.push_back(id);
  }

  // Lets go the kept steps from `x` up to `stop` (not included) along the old cycle; their count.
  std::int32_t free_steps(std::int32_t x, std::int32_t stop) {
    // At most the old cycle's steps: a walk along it that has not met `stop` by then is on a
    // broken cycle.
    const std::int32_t limit = cyc_.count;
    std::int32_t freed = 0;
    for (; x != stop && freed < limit; ++freed) {
      const std::int32_t next = cyc_.at(x).next;
      free_step(x);
      x = next;
    }
    assert(x == stop && "a run's end on the kept cycle");
    return freed;
  }
  void free_step(std::int32_t x) {
    unmap_step(x);
    cyc_.at(x).affected = false;
    cyc_.release(x);
  }

  // One item of the new walk: the kept steps of the old cycle from node `from` up to node `to` (not
  // included; -1 when the run goes on to the node the old cycle was entered at), or a fresh step.
  struct PlanItem {
    std::int32_t from;
    std::int32_t to;
    std::int32_t fresh;
  };

  // Where the walk from X met the kept cycle: whether it met a kept step, the first kept step it
  // met (where the old cycle is entered), and the plan index of the walk's first repeated step.
  struct WalkMeeting {
    bool entered = false;
    std::int32_t base = -1;
    std::int32_t z = -1;
  };

  // Makes the kept cycle that of the walk from the step (X, d0) over the cells as they are now,
  // and `tail_` the fresh steps the walk takes before it. False when it cannot (the caller then
  // walks in full): the walk's first repeated step is not at X, or runs of kept steps repeat.
  bool update_cycle(int xc, int xr, int d0) {
    std::int32_t oldLen = 0;
    if (!mark_written_steps(oldLen)) return false;
    WalkMeeting meet;
    if (!plan_walk(xc, xr, d0, oldLen, meet)) return false;
    take_tail(meet.z);
    splice_cycle(meet);
    return true;
  }

  // Marks the kept steps standing on a written cell or examining one (in any order: the marks are a
  // set, and the plan sorts them along the cycle). Only steps in the map are probed for, as the
  // marks tell. False (every mark taken back) when so much of the cycle changed that walking it
  // afresh costs less than mending it.
  bool mark_written_steps(std::int32_t& oldLen) {
    affected_.clear();
    probes_.clear();
    // The keys are gathered first and looked up after, their slots asked for meanwhile.
    auto probe = [this](std::int64_t key) {
      map_.prefetch(key);
      probes_.push_back(key);
    };
    ensure_step_dirs();
    for (const std::int64_t flat : log_) {
      const DirMarks* marks = marks_ + flat;
      std::uint64_t hits[3];
      kept_steps_near(marks, hits);
      if ((hits[0] | hits[1] | hits[2]) == 0) continue;
      const int c = static_cast<int>(flat % ncols_) + 1;
      const int r = static_cast<int>(flat / ncols_) + 1;
      if (c > 1 && c < ncols_ && r > 1 && r < nrows_) {
        // Inside the border ring each bit is one kept step: byte 2j + 0 of row k is the kept byte
        // of the cell at (j - 1, k - 1) from the written one, and its bit d - 1 the direction.
        for (int k = 0; k < 3; ++k)
          for (std::uint64_t h = hits[k]; h != 0; h &= h - 1) {
            const int bit = std::countr_zero(h);
            const std::int64_t q = flat + static_cast<std::int64_t>(k - 1) * ncols_ + (bit >> 4) - 1;
            probe((q << 3) | (bit & 7));
          }
        continue;
      }
      const std::uint8_t own = marks->kept;
      if (own != 0)
        for (int d = 1; d <= 8; ++d)
          if ((own >> (d - 1)) & 1u) probe((flat << 3) | (d - 1));
      for (int d = 1; d <= 8; ++d) {
        const int qc = c - dc(d);
        const int qr = r - dr(d);
        if (qc < 1 || qc > ncols_ || qr < 1 || qr > nrows_) continue;
        const std::int64_t q = static_cast<std::int64_t>(qr - 1) * ncols_ + (qc - 1);
        if ((marks_[q].kept >> (d - 1)) & 1u) probe((q << 3) | (d - 1));
      }
    }
    for (const std::int64_t key : probes_) mark_affected(map_.find(key, key_of()));
    log_.clear();
    oldLen = cyc_.count;
    if (affected_.size() * 4 > static_cast<std::size_t>(oldLen)) {
      for (const std::int32_t id : affected_) cyc_.at(id).affected = false;
      return false;
    }
    return true;
  }

  // Plans the walk from X: fresh steps until the first kept step that is not affected (where the
  // old cycle is entered), then runs of kept steps up to the next affected step and fresh steps in
  // between, until a step comes again. False, with the fresh steps released, when the plan cannot
  // be used. The plan's steps are distinct (a fresh step stands where no unaffected kept step does,
  // and runs end at distinct affected steps), so the walk stays within its step limit.
  bool plan_walk(int xc, int xr, int d0, std::int32_t oldLen, WalkMeeting& meet) {
    plan_.clear();
    fresh_.clear();
    std::int32_t qc = xc;
    std::int32_t qr = xr;
    // The flat index of (qc, qr), moved along with it.
    std::int64_t q = static_cast<std::int64_t>(qr - 1) * ncols_ + (qc - 1);
    int d = d0;
    std::int32_t entry = -1;  // the plan index of the first run
    bool entryAtX = false;
    std::int32_t& z = meet.z;  // the plan index of the first repeated step
    bool zAtX = false;
    bool ok = true;
    for (;;) {
      const std::int64_t key = (q << 3) | (d - 1);
      if (const std::int32_t f = find_fresh(key); f >= 0) {
        z = f;
        zAtX = qc == xc && qr == xr;
        break;
      }
      const std::int32_t n = find_step(key);
      if (n >= 0 && !cyc_.at(n).affected) {
        std::uint64_t p = 0;
        if (!meet.entered) {
          meet.entered = true;
          meet.base = n;
          affPos_.clear();
          for (const std::int32_t id : affected_) affPos_.push_back({cyc_.offset(id, n), id});
          std::sort(affPos_.begin(), affPos_.end());
          affUsed_.assign(affPos_.size(), false);
          entry = static_cast<std::int32_t>(plan_.size());
          entryAtX = qc == xc && qr == xr;
        } else {
          if (n == meet.base) {
            z = entry;
            zAtX = entryAtX;
            break;
          }
          p = cyc_.offset(n, meet.base);
        }
        // Offsets of affected steps are never 0 (the base is not affected), so the first affected
        // step after n is the first with an offset above p.
        const auto it = std::upper_bound(affPos_.begin(), affPos_.end(),
                                         std::pair<std::uint64_t, std::int32_t>{p, INT32_MAX});
        if (it == affPos_.end()) {
          plan_.push_back({n, -1, -1});
          z = entry;
          zAtX = entryAtX;
          break;
        }
        plan_.push_back({n, it->second, -1});
        const std::size_t ai = static_cast<std::size_t>(it - affPos_.begin());
        if (affUsed_[ai]) {
          ok = false;
          break;
        }
        affUsed_[ai] = true;
        const rim::Node& b = cyc_.at(it->second);
        qc = b.qc;
        qr = b.qr;
        q = b.key >> 3;
        d = b.d;
        continue;
      }
      if (static_cast<std::int64_t>(fresh_.size()) > oldLen / 2 + 256) {
        ok = false;
        break;
      }
      const int cc = qc + dc(d);
      const int cr = qr + dr(d);
      const float v = cells_.get(cc, cr);
      const std::int32_t id = new_step(qc, qr, d, v < N_ ? v : rim::kNoEvent, key);
      index_fresh(key);
      fresh_.push_back(id);
      plan_.push_back({-1, -1, id});
      ++examined_;
      if (v > N_) {
        qc = cc;
        qr = cr;
        q += flatStep_[d];
        d = kNext[kBack[d]];
      } else {
        d = kNext[d];
      }
    }
    for (const std::int32_t id : affected_) cyc_.at(id).affected = false;
    for (const std::int32_t id : fresh_) unindex_fresh(node_key(id));
    // The walk ends on its first repeated step only when that step lies at X; the steps before
    // the cycle must all be fresh.
    if (ok && !zAtX) ok = false;
    for (std::int32_t i = 0; ok && i < z; ++i)
      if (plan_[static_cast<std::size_t>(i)].fresh < 0) ok = false;
    if (!ok) {
      for (const std::int32_t id : fresh_) cyc_.release(id);
      return false;
    }
    return true;
  }

  // The tail (fresh steps before the cycle) is read and let go.
  void take_tail(std::int32_t z) {
    tail_.clear();
    for (std::int32_t i = 0; i < z; ++i) {
      const std::int32_t id = plan_[static_cast<std::size_t>(i)].fresh;
      const rim::Node& nd = cyc_.at(id);
      tail_.push_back({nd.qc, nd.qr, nd.d, nd.ev});
      cyc_.release(id);
    }
  }

  // Lets go the steps of the old cycle outside the kept runs, links the runs and the fresh steps in
  // walk order from the first repeated step, labels the fresh steps between the runs around them
  // (the whole cycle afresh when the runs come in another order or the labels between two runs run
  // short) and maps the fresh steps.
  void splice_cycle(const WalkMeeting& meet) {
    const std::size_t z = static_cast<std::size_t>(meet.z);
    std::int32_t count = 0;
    // The last node of each run, read before the old links change.
    for (std::size_t i = z; i < plan_.size(); ++i) {
      PlanItem& it = plan_[i];
      if (it.fresh >= 0) {
        ++count;
        map_.prefetch(node_key(it.fresh));
        continue;
      }
      it.fresh = -2 - cyc_.at(it.to >= 0 ? it.to : meet.base).prev;  // the run's last node, encoded
    }
    if (meet.entered) {
      // Runs by where they stand after the base; what lies between one run's end and the next
      // run's start goes.
      runs_.clear();
      for (std::size_t i = z; i < plan_.size(); ++i)
        if (plan_[i].fresh < -1) runs_.push_back({cyc_.offset(plan_[i].from, meet.base), i});
      std::sort(runs_.begin(), runs_.end());
      std::int32_t freed = 0;
      for (std::size_t k = 0; k < runs_.size(); ++k) {
        const PlanItem& it = plan_[runs_[k].second];
        const std::int32_t next = plan_[runs_[(k + 1) % runs_.size()].second].from;
        if (it.to >= 0) freed += free_steps(it.to, next);
      }
      count += cyc_.count - freed;
    } else if (cyc_.head >= 0) {
      // No kept step met: the whole old cycle goes.
      const std::int32_t h = cyc_.head;
      free_steps(cyc_.at(h).next, h);
      free_step(h);
    }
    // Link the items in walk order, the last back to the first.
    std::int32_t first = -1;
    std::int32_t prev = -1;
    auto link = [&](std::int32_t a, std::int32_t b) {
      cyc_.at(a).next = b;
      cyc_.at(b).prev = a;
    };
    for (std::size_t i = z; i < plan_.size(); ++i) {
      const PlanItem& it = plan_[i];
      const std::int32_t a = it.fresh >= 0 ? it.fresh : it.from;
      const std::int32_t b = it.fresh >= 0 ? it.fresh : -2 - it.fresh;
      if (prev >= 0)
        link(prev, a);
      else
        first = a;
      prev = b;
    }
    link(prev, first);
    cyc_.head = first;
    cyc_.count = count;
    label_fresh(meet);
    for (std::size_t i = z; i < plan_.size(); ++i) {
      const std::int32_t id = plan_[i].fresh;
      if (id < 0) continue;
      map_step(node_key(id), id);
      cyc_.join(id);
    }
    arm_log();
  }

  // Labels the fresh steps of the new cycle (plan items from z on) between the runs around them.
  void label_fresh(const WalkMeeting& meet) {
    const std::size_t z = static_cast<std::size_t>(meet.z);
    const std::size_t n = plan_.size() - z;
    std::size_t firstRun = n;
    std::size_t runCount = 0;
    std::size_t descents = 0;
    std::uint64_t lastOffset = 0;
    std::uint64_t firstOffset = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const PlanItem& it = plan_[z + j];
      if (it.fresh >= 0) continue;
      const std::uint64_t o = cyc_.offset(it.from, meet.base);
      if (runCount == 0) {
        firstRun = j;
        firstOffset = o;
      } else if (o < lastOffset) {
        ++descents;
      }
      lastOffset = o;
      ++runCount;
    }
    // The runs keep their labels when they follow one another as on the old cycle: round the new
    // cycle their offsets fall once at most.
    if (runCount > 1 && firstOffset < lastOffset) ++descents;
    if (runCount == 0 || descents > 1 || relabelAlways_) {
      cyc_.relabel();
      return;
    }
    // From each run's last node, the fresh steps up to the next run's first node.
    for (std::size_t j = firstRun, seen = 0; seen < runCount; ++seen) {
      const std::int32_t last = -2 - plan_[z + j].fresh;
      std::size_t k = (j + 1) % n;
      std::uint64_t fresh = 0;
      while (plan_[z + k].fresh >= 0) {
        ++fresh;
        k = (k + 1) % n;
      }
      if (fresh > 0) {
        const std::int32_t nextFirst = plan_[z + k].from;
        const std::uint64_t gap = cyc_.at(nextFirst).label - cyc_.at(last).label;
        // One run of one node alone in the cycle leaves the whole label circle.
        const std::uint64_t step = (nextFirst == last ? ~std::uint64_t{0} : gap) / (fresh + 1);
        if (step == 0) {
          cyc_.relabel();
          return;
        }
        std::uint64_t l = cyc_.at(last).label;
        for (std::size_t m = (j + 1) % n; m != k; m = (m + 1) % n) {
          l += step;
          cyc_.at(plan_[z + m].fresh).label = l;
        }
      }
      j = k;
    }
  }

  // The outlet of the last updated walk: the first highest event of its tail and then its cycle.
  bool kept_outlet(CellPos& O, CellPos& I, float& best) {
    constexpr float kNone = -1.0e30f;
    best = kNone;
    for (const WalkStep& s : tail_) {
      if (s.ev > best) {
        best = s.ev;
        I = {s.qc, s.qr};
        O = {s.qc + dc(s.d), s.qr + dr(s.d)};
      }
    }
    if (const std::int32_t b = cyc_.best_node(); b >= 0) {
      const rim::Node& n = cyc_.at(b);
      if (n.ev > best) {
        best = n.ev;
        I = {n.qc, n.qr};
        O = {n.qc + dc(n.d), n.qr + dr(n.d)};
      }
    }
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
      // W lies inside the border ring, so its neighbours are on the grid: in memory they are read
      // at flat offsets, and a neighbour is O when its flat index is.
      const std::int64_t w = static_cast<std::int64_t>(W.row - 1) * ncols_ + (W.col - 1);
      const std::int64_t o = static_cast<std::int64_t>(O.row - 1) * ncols_ + (O.col - 1);
      for (int j = 1; j <= 8; ++j) {
        float v;
        if constexpr (std::is_same_v<Cells, MemoryElev>)
          v = cells_.inner.data[w + flatStep_[j]];
        else
          v = cells_.get(W.col + dc(j), W.row + dr(j));
        if (v == 0.0f) {
          zero = true;
          break;
        }
        if (w + flatStep_[j] == o) continue;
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

  rim::ChangeLog log_;
  LoggedCells<Cells> cells_;
  int ncols_;
  int nrows_;
  float N_;
  double cellsize_;
  float cutLength_;
  float cutDepth_;
  PaintQueues queue_;
  std::vector<CellPos> channel_;
  // The kept walk and the work lists of its updates.
  rim::Cycle cyc_;
  rim::StepMap map_;
  std::vector<WalkStep> walk_;
  std::vector<std::int32_t> affected_;
  std::vector<std::int64_t> probes_;
  std::vector<std::pair<std::uint64_t, std::int32_t>> affPos_;
  std::vector<std::pair<std::uint64_t, std::size_t>> runs_;
  std::vector<bool> affUsed_;
  std::vector<PlanItem> plan_;
  std::vector<std::int32_t> fresh_;
  std::vector<DirMarks> dirs_;
  // The marks of the grid's first cell within `dirs_`, once they exist.
  DirMarks* marks_ = nullptr;
  // The bits of `kept_steps_near`'s three rows that tell a kept step at or towards the middle cell.
  std::uint64_t nearMask_[3] = {};
  // The flat offset of the cell a step in direction d examines, from the cell it stands on.
  std::int64_t flatStep_[9] = {};
  std::vector<WalkStep> tail_;
  std::int64_t keptWalkMin_ = dem_module_state().floodKeptWalkMin;
  bool relabelAlways_ = dem_module_state().floodRelabelAlways;
  int updatesSinceKeep_ = 0;
  int keepBackoff_ = 0;
  int keepSkip_ = 0;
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
