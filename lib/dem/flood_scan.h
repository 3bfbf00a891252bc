// The depression scan of `Flood` (`FloodRun`'s members): the drains at interior nodata, every
// interior cell's depressions removed in turn, the walks around nodata areas, the pit-side cell of
// an outlet and the cut of a channel from it (`excavate`), else the fill. Columns and rows 1-based,
// row 1 northern; failures are reported at once and end the scan.
#pragma once

#include "dem/flood_run.h"

namespace kestrand {
namespace {

// Works on the elevations in place and uses a cell's sign as its mark: a settled cell is held
// negative, with its elevation as the magnitude. The neighbours of interior nodata are painted
// first; a row-by-row scan then stops at interior cells still above N_. There it repeats one cycle
// until the cell is settled: find an outlet, step to its pit side, try a cut, raise the depression
// if the cut is refused, and paint from the pit side. The order matters, because a cut is traced
// only through cells that are already negative.
template <typename Cells>
inline bool FloodRun<Cells>::run(std::int64_t& cutting, std::int64_t& filling) {
  drain_to_interior_nodata();
  console().write_line(" Number of closed depressions removed by");
  console().write_line("                          Cells      Cells");
  console().write_line("    Cutting   Filling    Lowered     Raised");
  console().empty_line();
  const auto above = [this](float v) { return v > N_; };
  for (int r = 2; r <= nrows_ - 1; ++r) {
    // The next column is looked up after each removal, so cells settled by that removal are
    // skipped. Both counters are only added to, so the caller sets their starting values.
    for (int c = next_column(r, 2, above); c <= ncols_ - 1; c = next_column(r, c + 1, above)) {
      if (!remove_depressions_at(c, r, cutting, filling)) return false;
    }
  }
  return cells_.ok();
}

template <typename Cells>
inline void FloodRun<Cells>::drain_to_interior_nodata() {
  const auto nodata = [this](float v) { return v == N_; };
  for (int r = 2; r <= nrows_ - 1 && cells_.ok(); ++r) {
    for (int c = next_column(r, 2, nodata); c <= ncols_ - 1; c = next_column(r, c + 1, nodata)) {
      for (int k = 1; k <= 8; ++k) {
        // Testing for positive values leaves out neighbours already marked negative. The scanned
        // cell is never on the border, so all eight neighbours are on the grid.
        if (cells_.get(c + dc(k), r + dr(k)) > 0.0f) paint(c + dc(k), r + dr(k));
      }
    }
  }
}

template <typename Cells>
inline bool FloodRun<Cells>::remove_depressions_at(int c, int r, std::int64_t& cutting,
                                                   std::int64_t& filling) {
  // One pass removes one depression, and nested ones take several passes until (c, r) is no longer
  // above N_.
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
      // Here the southern neighbour is not above N_; turning its sign makes a settled -5 an
      // unsettled 5 before the second search. Row r + 1 exists because the scan ends at nrows_ -
      // 1.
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
  // Reached only when cell access has failed, since the other ways out of the loop return
  // directly.
  return false;
}

template <typename Cells>
inline void FloodRun<Cells>::walk_around_nodata(int xc, int xr) {
  // When neighbour 8 is nodata, neighbour 1 is passed over untested. If no nodata is found, d
  // stays 9, so kNext needs an entry for 9.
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
    // The first candidate tried, nodata or not, marks the closing of the circuit. Otherwise nine
    // counted steps without a move, or the step limit, end the walk.
    if (cand == first) break;
    if (first.col == 0) first = cand;
    if (++k == 9) break;
  }
}

template <typename Cells>
inline CellPos FloodRun<Cells>::pit_side_cell(CellPos I, CellPos O) const {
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

// Returns 1 for a finished cut, 0 when the limits or the terrain refuse it, and -1 when memory
// fails. Elevations are lowered only after the whole channel is traced, so a refused cut leaves
// the magnitudes as they were.
template <typename Cells>
inline int FloodRun<Cells>::excavate(CellPos P, float eP, CellPos O, float eO) {
  if (eO - eP > cutDepth_) return 0;
  // The cell limit includes O: a cut length of 100 with cells of 30 gives 3.
  const long nmax = std::max(1L, std::lround(static_cast<double>(cutLength_) / cellsize_));
  channel_.clear();
  try {
    channel_.reserve(static_cast<size_t>(nmax));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kExcavateRoutine, .message = "chold, rhold"});
    return -1;
  }
  channel_.push_back(O);
  // Channel cells are positive while tracing, so the search for negative neighbours cannot choose
  // them again.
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
      // Among negative values the largest is the lowest ground: -5 is taken over -7. On a tie the
      // later neighbour wins.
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
    // A cell no higher than the pit side can already take the water, so the channel ends there.
    if (e <= eP || W.col == 1) {
      ok = true;
      break;
    }
  }
  // Restores the settled mark on a refused channel too.
  for (const CellPos& p : channel_) cells_.set(p.col, p.row, -std::fabs(cells_.get(p.col, p.row)));
  if (ok && eP > 0.0f) {
    // With eP 7, a cell at -9 becomes -7, while an end cell at -5 keeps its lower bed. A negative
    // eP would turn the cells positive, hence the test above.
    for (const CellPos& p : channel_) cells_.set(p.col, p.row, std::max(cells_.get(p.col, p.row), -eP));
    lowered_ += static_cast<std::int64_t>(channel_.size());
  }
  return ok ? 1 : 0;
}

}  // namespace
}  // namespace kestrand
