// The mending of `Flood`'s kept outlet walk (`FloodRun`'s members): the kept steps near the cells
// written since the last search marked, the new walk planned over the kept runs and fresh steps,
// the old cycle's steps outside the runs let go and the new cycle spliced and labelled. Where
// mending costs more than walking afresh, or the plan cannot be used, the caller walks in full.
#pragma once

#include "dem/flood_run.h"

namespace kestrand {
namespace {

template <typename Cells>
inline void FloodRun<Cells>::ensure_step_dirs() {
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

template <typename Cells>
inline std::int32_t FloodRun<Cells>::free_steps(std::int32_t x, std::int32_t stop) {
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

template <typename Cells>
inline bool FloodRun<Cells>::update_cycle(int xc, int xr, int d0) {
  std::int32_t oldLen = 0;
  if (!mark_written_steps(oldLen)) return false;
  WalkMeeting meet;
  if (!plan_walk(xc, xr, d0, oldLen, meet)) return false;
  take_tail(meet.z);
  splice_cycle(meet);
  return true;
}

template <typename Cells>
inline bool FloodRun<Cells>::mark_written_steps(std::int32_t& oldLen) {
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

template <typename Cells>
inline bool FloodRun<Cells>::plan_walk(int xc, int xr, int d0, std::int32_t oldLen, WalkMeeting& meet) {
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

template <typename Cells>
inline void FloodRun<Cells>::take_tail(std::int32_t z) {
  tail_.clear();
  for (std::int32_t i = 0; i < z; ++i) {
    const std::int32_t id = plan_[static_cast<std::size_t>(i)].fresh;
    const rim::Node& nd = cyc_.at(id);
    tail_.push_back({nd.qc, nd.qr, nd.d, nd.ev});
    cyc_.release(id);
  }
}

template <typename Cells>
inline void FloodRun<Cells>::splice_cycle(const WalkMeeting& meet) {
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

template <typename Cells>
inline void FloodRun<Cells>::label_fresh(const WalkMeeting& meet) {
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

}  // namespace
}  // namespace kestrand
