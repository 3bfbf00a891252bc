// The outlet search of `Flood` (`FloodRun`'s members): the direction a search starts from, the
// Moore-neighbour walk around a region's outer boundary to its lowest open rim cell, the keeping of
// that walk's cycle for the next search and the outlet read from the kept walk. Columns and rows
// 1-based, row 1 northern; a walk that never comes back finds no outlet.
#pragma once

#include "dem/flood_run.h"

namespace kestrand {
namespace {

template <typename Cells>
inline int FloodRun<Cells>::start_direction(int xc, int xr, bool forceFlag) const {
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

template <typename Cells>
inline bool FloodRun<Cells>::find_outlet(int xc, int xr, bool forceFlag, CellPos& O, CellPos& I,
                                         float& best) {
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

template <typename Cells>
inline bool FloodRun<Cells>::walk_outlet(int xc, int xr, int dstart, bool keep, CellPos& O, CellPos& I,
                                         float& best) {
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

template <typename Cells>
inline void FloodRun<Cells>::keep_cycle(int xc, int xr, int repeated) {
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

template <typename Cells>
inline bool FloodRun<Cells>::kept_outlet(CellPos& O, CellPos& I, float& best) {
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

}  // namespace
}  // namespace kestrand
