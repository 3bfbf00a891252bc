// The search keeps, instead of a cover-by-soil-by-cell table, the running weight of each
// cover-and-soil pair present in the wing at the end of each run only: a group's table is the
// difference of two such slices. Pairs absent from the wing would add exact zeros to every sum and
// can never be the dominant pair of a group (a group holds cells), and the slices at run ends are the
// very running sums the full table holds there, so costs, ties and results are those of the full
// table, in (runs + 1) x (pairs) reals rather than (classes x classes x cells).
#include "ulvenar/ofe_consolidation.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "platform/fortran_format.h"
#include "platform/sorting.h"

namespace kestrand::ulvenar {

namespace {

// A run is small at threshold g when its area less g is below 0.001 (single precision).
bool small(float area, float g) {
  return area - g < 0.001f;
}

float smallest_area(const std::vector<WINGRUNTYPE>& runs) {
  float a = runs.front().area;
  for (const WINGRUNTYPE& r : runs) a = std::min(a, r.area);
  return a;
}

// Adds `from`'s area and count to `to`.
void absorb(WINGRUNTYPE& to, const WINGRUNTYPE& from) {
  to.area += from.area;
  to.count += from.count;
}

// One merging pass at threshold g: the small runs, smallest first, are merged into the run above
// them, never two neighbours in one pass (run 1 only together with run 2); then neighbours of equal
// classes become one run.
void merging_pass(std::vector<WINGRUNTYPE>& runs, float g) {
  const std::int32_t n = static_cast<std::int32_t>(runs.size());
  std::vector<char> keep(static_cast<size_t>(n) + 2, 1);  // runs 0 .. n + 1
  std::vector<float> areas(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) areas[static_cast<size_t>(i)] = runs[static_cast<size_t>(i)].area;
  std::vector<std::int32_t> byArea(static_cast<size_t>(n));
  SortIndexR4(areas, byArea);
  if (small(runs[0].area, g)) keep[1] = keep[2] = 0;
  for (std::int32_t i : byArea) {
    if (!small(runs[static_cast<size_t>(i - 1)].area, g)) break;
    if (keep[static_cast<size_t>(i - 1)] && keep[static_cast<size_t>(i + 1)])
      keep[static_cast<size_t>(i)] = 0;
  }

  std::vector<WINGRUNTYPE> merged;
  merged.reserve(static_cast<size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    const WINGRUNTYPE& run = runs[static_cast<size_t>(i - 1)];
    if (keep[static_cast<size_t>(i)]) {
      merged.push_back(run);
      continue;
    }
    if (merged.empty()) {
      // Runs 1 and 2 together: the classes of the larger (run 2 on equal areas).
      const WINGRUNTYPE& larger = runs[0].area > runs[1].area ? runs[0] : runs[1];
      merged.push_back({larger.cover, larger.soil, 0.0f, 0});
    }
    absorb(merged.back(), run);
  }

  runs.clear();
  for (const WINGRUNTYPE& run : merged) {
    if (!runs.empty() && run.cover == runs.back().cover && run.soil == runs.back().soil)
      absorb(runs.back(), run);
    else
      runs.push_back(run);
  }
}

// The merging stage: sweeps p = 1 .. 50 at W, W, 2W, ... 49W, each one pass, or two while a small
// run remains after the first. True when it brought the runs down to m or fewer.
bool merging_stage(std::vector<WINGRUNTYPE>& runs, float w, std::int32_t m) {
  for (int p = 1; p <= 50; ++p) {
    const float g = p <= 2 ? w : static_cast<float>(p - 1) * w;
    for (int pass = 1; pass <= 2; ++pass) {
      merging_pass(runs, g);
      if (static_cast<std::int32_t>(runs.size()) <= m) return true;
      if (pass == 2 || !small(smallest_area(runs), g)) break;
    }
    if (p > 10 && runs.size() < 20) break;
  }
  return false;
}

// The search of the best cut of the runs into m groups.
class CutSearch {
 public:
  CutSearch(const std::vector<WINGRUNTYPE>& runs, const WingCellsView& cells, std::int32_t m)
      : runs_(runs), n_(static_cast<std::int32_t>(runs.size())), m_(m) {
    // The pairs present, in table order (cover fastest, soil slowest), and each cell's pair.
    const std::int32_t nCells = cells.nCells();
    cellCount_ = nCells;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // (soil, cover)
    pairs.reserve(static_cast<size_t>(nCells));
    for (std::int32_t k = 1; k <= nCells; ++k) pairs.push_back({cells.soil_of(k), cells.cover_of(k)});
    std::vector<std::pair<std::int32_t, std::int32_t>> distinct = pairs;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    pairs_ = distinct;
    p_ = static_cast<std::int32_t>(distinct.size());

    // Running weights of each pair at the end of every run (slice j after run j; slice 0 zero).
    slices_.assign(static_cast<size_t>(n_ + 1) * static_cast<size_t>(p_), 0.0f);
    std::vector<float> running(static_cast<size_t>(p_), 0.0f);
    std::int32_t k = 0;
    for (std::int32_t j = 1; j <= n_; ++j) {
      for (std::int32_t c = 0; c < runs[static_cast<size_t>(j - 1)].count && k < nCells; ++c) {
        ++k;
        const auto at = std::lower_bound(distinct.begin(), distinct.end(), pairs[static_cast<size_t>(k - 1)]);
        const float w = cells.weight[cells.at(k)];
        running[static_cast<size_t>(at - distinct.begin())] += w;
        unitWeights_ = unitWeights_ && w == 1.0f;
      }
      std::copy(running.begin(), running.end(), slices_.begin() + static_cast<std::ptrdiff_t>(j) * p_);
    }
  }

  // The best cut's breaks B(0..m') after the merge of equal neighbours, as the new runs.
  std::vector<WINGRUNTYPE> run() {
    std::vector<std::int32_t> cut(static_cast<size_t>(m_) + 1, 0);
    cut[static_cast<size_t>(m_)] = n_;
    best_.clear();
    bestCost_ = std::numeric_limits<float>::max();
    if (unitWeights_ && cellCount_ < (1 << 24))
      best_by_cost_table();
    else
      visit(cut, 1, 0.0f);

    // Neighbouring groups of equal classes become one; a merged group is not compared again.
    std::vector<std::int32_t> breaks = best_;  // B(0..m)
    std::int32_t groups = m_;
    for (std::int32_t i = 1; i < groups; ++i) {
      const Group a = group(breaks[static_cast<size_t>(i - 1)], breaks[static_cast<size_t>(i)]);
      const Group b = group(breaks[static_cast<size_t>(i)], breaks[static_cast<size_t>(i + 1)]);
      if (a.pair == b.pair) {
        breaks.erase(breaks.begin() + i);
        --groups;
      }
    }

    std::vector<WINGRUNTYPE> out;
    for (std::int32_t i = 1; i <= groups; ++i) {
      const std::int32_t lo = breaks[static_cast<size_t>(i - 1)];
      const std::int32_t hi = breaks[static_cast<size_t>(i)];
      const Group gr = group(lo, hi);
      WINGRUNTYPE r{pairs_[static_cast<size_t>(gr.pair)].second, pairs_[static_cast<size_t>(gr.pair)].first,
                    0.0f, 0};
      for (std::int32_t j = lo + 1; j <= hi; ++j) absorb(r, runs_[static_cast<size_t>(j - 1)]);
      out.push_back(r);
    }
    return out;
  }

 private:
  struct Group {
    float cost;
    std::int32_t pair;  // the dominant pair
  };

  // Runs lo + 1 .. hi as one group: its dominant pair (the first of the largest weights in table
  // order) and the weight outside it.
  Group group(std::int32_t lo, std::int32_t hi) const {
    const float* a = slices_.data() + static_cast<std::ptrdiff_t>(lo) * p_;
    const float* b = slices_.data() + static_cast<std::ptrdiff_t>(hi) * p_;
    float sum = 0.0f;
    float top = 0.0f;
    std::int32_t pair = 0;
    for (std::int32_t q = 0; q < p_; ++q) {
      const float v = b[q] - a[q];
      sum += v;
      if (q == 0 || v > top) {
        top = v;
        pair = q;
      }
    }
    return {sum - top, pair};
  }

  // Depth-first over the breaks in ascending order, so that cuts come in lexicographic order; a cut
  // replaces the best only with a smaller cost, and a prefix whose cost reaches the best is dropped.
  void visit(std::vector<std::int32_t>& cut, std::int32_t level, float cost) {
    const std::int32_t lo = cut[static_cast<size_t>(level - 1)];
    if (level == m_) {
      const float total = cost + group(lo, n_).cost;
      if (total < bestCost_) {
        bestCost_ = total;
        best_ = cut;
      }
      return;
    }
    for (std::int32_t b = lo + 1; b <= n_ - m_ + level; ++b) {
      const float running = cost + group(lo, b).cost;
      if (running >= bestCost_) continue;
      cut[static_cast<size_t>(level)] = b;
      visit(cut, level + 1, running);
    }
  }

  // With every cell of weight 1 (and fewer than 2^24 of them) every table entry, group cost and
  // running cost is a whole number held exactly, so the order of the sums cannot change a cost and
  // the first cut of least cost in lexicographic order, which the depth-first search keeps, is found
  // by dynamic programming over the groups left: least[g][j] is the least cost of runs j + 1 .. n in
  // g groups; each break is then the smallest that keeps the least total. m x n^2 group costs, not
  // one per cut: the search of every cut grows as n^(m - 1) and would not end for many runs.
  void best_by_cost_table() {
    const size_t width = static_cast<size_t>(n_) + 1;
    std::vector<float> cost;  // group costs of runs a + 1 .. b, when n is small enough to keep them
    const bool keep = n_ <= 2048;
    if (keep) {
      cost.assign(width * width, 0.0f);
      for (std::int32_t a = 0; a < n_; ++a)
        for (std::int32_t b = a + 1; b <= n_; ++b)
          cost[static_cast<size_t>(a) * width + static_cast<size_t>(b)] = group(a, b).cost;
    }
    auto group_cost = [&](std::int32_t a, std::int32_t b) {
      return keep ? cost[static_cast<size_t>(a) * width + static_cast<size_t>(b)] : group(a, b).cost;
    };
    const float far = std::numeric_limits<float>::max();
    std::vector<std::vector<float>> least(static_cast<size_t>(m_) + 1, std::vector<float>(width, far));
    for (std::int32_t j = 0; j < n_; ++j) least[1][static_cast<size_t>(j)] = group_cost(j, n_);
    for (std::int32_t g = 2; g <= m_; ++g)
      for (std::int32_t j = 0; j <= n_ - g; ++j) {
        float best = far;
        for (std::int32_t b = j + 1; b <= n_ - g + 1; ++b)
          best = std::min(best, group_cost(j, b) + least[static_cast<size_t>(g - 1)][static_cast<size_t>(b)]);
        least[static_cast<size_t>(g)][static_cast<size_t>(j)] = best;
      }
    best_.assign(static_cast<size_t>(m_) + 1, 0);
    best_[static_cast<size_t>(m_)] = n_;
    std::int32_t j = 0;
    for (std::int32_t level = 1; level < m_; ++level) {
      const std::int32_t left = m_ - level + 1;  // groups from this one on
      const float target = least[static_cast<size_t>(left)][static_cast<size_t>(j)];
      std::int32_t b = j + 1;
      const std::int32_t last = n_ - m_ + level;
      while (b < last &&
             group_cost(j, b) + least[static_cast<size_t>(left - 1)][static_cast<size_t>(b)] != target)
        ++b;
      best_[static_cast<size_t>(level)] = b;
      j = b;
    }
    bestCost_ = least[static_cast<size_t>(m_)][0];
  }

  const std::vector<WINGRUNTYPE>& runs_;
  bool unitWeights_ = true;
  std::int32_t cellCount_ = 0;
  std::int32_t n_;
  std::int32_t m_;
  std::int32_t p_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs_;  // (soil, cover) in table order
  std::vector<float> slices_;
  std::vector<std::int32_t> best_;
  float bestCost_ = 0.0f;
};

std::string table_bounds(const WingCellsView& cells) {
  return "acum(" + format_i(cells.coverMin, 9) + ":" + format_i(cells.coverMax, 9) + "," +
         format_i(cells.soilMin, 9) + ":" + format_i(cells.soilMax, 9) + ",0:" + format_i(cells.nCells(), 9) +
         ")";
}

}  // namespace

void consolidate(std::vector<WINGRUNTYPE>& runs, const WingCellsView& cells, float effWidth,
                 std::int32_t maxOFE, ErrorList& err) {
  const std::int32_t m = std::max<std::int32_t>(maxOFE, 1);
  if (runs.size() < 2) return;  // nothing to merge or to cut
  if (small(smallest_area(runs), effWidth) && merging_stage(runs, effWidth, m)) return;
  // No cut into m groups exists, or no cells to score one by.
  if (static_cast<std::int32_t>(runs.size()) < m || cells.nCells() == 0) return;

  try {
    CutSearch search(runs, cells, m);
    runs = search.run();
  } catch (const std::bad_alloc&) {
    ReportError(err, 200, {.routine = kConsolidateRoutine, .message = table_bounds(cells), .print = false});
  }
}

}  // namespace kestrand::ulvenar
