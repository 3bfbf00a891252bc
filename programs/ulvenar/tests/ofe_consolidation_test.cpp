#include "ulvenar/ofe_consolidation.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ulvenar/tests/ofe_test_support.h"

namespace kestrand::ulvenar {
namespace {

using testing::cells_of;
using testing::run_of;
using testing::WingCells;
using Runs = std::vector<WINGRUNTYPE>;

std::string show(const Runs& runs) {
  std::string s;
  for (const WINGRUNTYPE& r : runs)
    s += "(" + std::to_string(r.cover) + "," + std::to_string(r.soil) + "," + std::to_string(r.area) + "," +
         std::to_string(r.count) + ")";
  return s;
}

Runs consolidated(Runs runs, const WingCells& cells, float w, std::int32_t m) {
  ErrorList err;
  consolidate(runs, cells.view(), w, m, err);
  EXPECT_FALSE(err.messagesPresent);
  return runs;
}

struct Case {
  const char* name;
  float w;
  std::int32_t m;
  Runs in;
  Runs out;
};

// Runs of 3 classes in turn (cover 1, 2, 3, 1, ...; soil 1), `count` cells each.
Runs cycle_of_three(const std::vector<std::int32_t>& counts) {
  Runs runs;
  for (size_t j = 0; j < counts.size(); ++j)
    runs.push_back(run_of(static_cast<std::int32_t>(j % 3) + 1, 1, counts[j]));
  return runs;
}

// The merging rules, the entry to the search and its tie rules, one case each. Each run's cells carry
// its own classes.
TEST(Consolidate, MergesSmallRunsAndSearchesCuts) {
  const std::vector<Case> cases = {
      {"a small first run merges into the second, with the larger run's classes",
       5.0f,
       3,
       {run_of(1, 1, 2), run_of(2, 1, 10)},
       {run_of(2, 1, 12)}},
      {"on equal areas the classes of run 2", 5.0f, 3, {run_of(1, 1, 3), run_of(2, 2, 3)}, {run_of(2, 2, 6)}},
      {"a small second run merges into the first",
       5.0f,
       3,
       {run_of(1, 1, 10), run_of(2, 1, 2)},
       {run_of(1, 1, 12)}},
      // Two small neighbours: only the smaller merges (into the run above) and the pass leaves three
      // runs, so consolidation ends although a small run is left.
      {"of two small neighbours the smaller merges",
       5.0f,
       3,
       {run_of(1, 1, 10), run_of(2, 1, 3), run_of(3, 1, 2), run_of(4, 1, 10)},
       {run_of(1, 1, 10), run_of(2, 1, 5), run_of(4, 1, 10)}},
      {"of two equal small neighbours the upper merges",
       5.0f,
       3,
       {run_of(1, 1, 10), run_of(2, 1, 3), run_of(3, 1, 3), run_of(4, 1, 10)},
       {run_of(1, 1, 13), run_of(3, 1, 3), run_of(4, 1, 10)}},
      {"neighbours left with equal classes join",
       5.0f,
       2,
       {run_of(1, 1, 10), run_of(2, 1, 2), run_of(1, 1, 10)},
       {run_of(1, 1, 22)}},
      // No run is small: straight to the search; with m = 1 the wing's dominant pair.
      {"m = 1 gives the dominant pair",
       1.0f,
       1,
       {run_of(1, 1, 3), run_of(2, 1, 5), run_of(1, 1, 4)},
       {run_of(1, 1, 12)}},
      {"tied pairs: the smaller soil first", 1.0f, 1, {run_of(1, 2, 4), run_of(2, 1, 4)}, {run_of(2, 1, 8)}},
      {"tied pairs of one soil: the smaller cover",
       1.0f,
       1,
       {run_of(2, 1, 4), run_of(1, 1, 4)},
       {run_of(1, 1, 8)}},
      // 20 runs (W = 2): the last merges in sweep 1, leaving 19; sweeps 2 to 11 run at 2 to 20, so the
      // run of 23 survives and the search starts after sweep 11 (a 12th sweep at 22 would have merged
      // it into the run above). The search joins it with the run below, the first cut in order of
      // the two of least cost, under that run's classes.
      {"20 runs: the search starts after sweep 11", 2.0f, 18,
       cycle_of_three(
           {120, 120, 120, 120, 120, 120, 120, 120, 120, 23, 120, 120, 120, 120, 120, 120, 120, 120, 120, 1}),
       [] {
         Runs r = cycle_of_three(
             {120, 120, 120, 120, 120, 120, 120, 120, 120, 23, 120, 120, 120, 120, 120, 120, 120, 120, 121});
         r[9] = run_of(r[10].cover, 1, 143);
         r.erase(r.begin() + 10);
         return r;
       }()},
      // 25 runs: 24 after sweep 1, so all 50 sweeps run; sweep 50 at 49W = 98 takes the run of 97 (no
      // earlier sweep could) but not the run of 99 (no sweep runs at 50W); then the search joins the
      // run of 99 with the run below it.
      {"25 runs: all 50 sweeps, then the search", 2.0f, 22,
       cycle_of_three({120, 120, 120, 120, 120, 97,  120, 120, 120, 120, 120, 99, 120,
                       120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 1}),
       [] {
         Runs r = cycle_of_three({120, 120, 120, 120, 120, 97,  120, 120, 120, 120, 120, 99,
                                  120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 121});
         r[11] = run_of(r[12].cover, 1, 219);
         r.erase(r.begin() + 12);
         r[4] = run_of(r[4].cover, 1, 217);
         r.erase(r.begin() + 5);
         return r;
       }()},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const Runs got = consolidated(t.in, cells_of(t.in), t.w, t.m);
    EXPECT_EQ(show(got), show(t.out));
  }
}

// A best cut whose three groups share one cover and soil: the first two join and the third is not
// compared again, so two runs of one class remain.
TEST(Consolidate, ThreeEqualGroupsOfTheBestCutEndAsTwo) {
  const Runs in = {run_of(1, 1, 3), run_of(2, 1, 3), run_of(3, 1, 3), run_of(4, 1, 3)};
  WingCells cells;
  for (int k = 0; k < 12; ++k) cells.add(5, 2, 0.0f);
  EXPECT_EQ(show(consolidated(in, cells, 1.0f, 3)), show(Runs{run_of(5, 2, 6), run_of(5, 2, 6)}));
}

// The search as written out plainly: the full cover-by-soil-by-cell table, every cut in
// lexicographic order scored whole, the first of least cost kept.
Runs reference_search(const Runs& runs, const WingCells& cells, std::int32_t m) {
  const WingCellsView v = cells.view();
  const int nc = v.coverMax - v.coverMin + 1;
  const int ns = v.soilMax - v.soilMin + 1;
  const int n = static_cast<int>(runs.size());
  const int cellsN = v.nCells();
  std::vector<float> acum(static_cast<size_t>(nc * ns * (cellsN + 1)), 0.0f);
  auto at = [&](int c, int s, int k) -> float& {
    return acum[static_cast<size_t>((k * ns + (s - v.soilMin)) * nc + (c - v.coverMin))];
  };
  for (int k = 1; k <= cellsN; ++k) {
    for (int s = v.soilMin; s <= v.soilMax; ++s)
      for (int c = v.coverMin; c <= v.coverMax; ++c) at(c, s, k) = at(c, s, k - 1);
    at(v.cover_of(k), v.soil_of(k), k) += v.weight[v.at(k)];
  }
  std::vector<int> ends(static_cast<size_t>(n) + 1, 0);
  for (int j = 1; j <= n; ++j)
    ends[static_cast<size_t>(j)] = ends[static_cast<size_t>(j - 1)] + runs[static_cast<size_t>(j - 1)].count;
  struct G {
    float cost;
    int c, s;
  };
  auto group = [&](int a, int b) {
    float sum = 0.0f, top = -1.0f;
    int tc = 0, ts = 0;
    for (int s = v.soilMin; s <= v.soilMax; ++s)
      for (int c = v.coverMin; c <= v.coverMax; ++c) {
        const float x = at(c, s, ends[static_cast<size_t>(b)]) - at(c, s, ends[static_cast<size_t>(a)]);
        sum += x;
        if (x > top) {
          top = x;
          tc = c;
          ts = s;
        }
      }
    return G{sum - top, tc, ts};
  };
  std::vector<int> cut(static_cast<size_t>(m) + 1, 0), best;
  cut[static_cast<size_t>(m)] = n;
  float bestCost = std::numeric_limits<float>::max();
  // Every cut, in lexicographic order, by counting up the breaks.
  for (int i = 1; i < m; ++i) cut[static_cast<size_t>(i)] = i;
  while (true) {
    float cost = 0.0f;
    for (int i = 1; i <= m; ++i)
      cost += group(cut[static_cast<size_t>(i - 1)], cut[static_cast<size_t>(i)]).cost;
    if (cost < bestCost) {
      bestCost = cost;
      best = cut;
    }
    int i = m - 1;
    while (i >= 1 && cut[static_cast<size_t>(i)] == n - m + i) --i;
    if (i < 1) break;
    ++cut[static_cast<size_t>(i)];
    for (int j = i + 1; j < m; ++j) cut[static_cast<size_t>(j)] = cut[static_cast<size_t>(j - 1)] + 1;
  }
  int groups = m;
  for (int i = 1; i < groups; ++i) {
    const G a = group(best[static_cast<size_t>(i - 1)], best[static_cast<size_t>(i)]);
    const G b = group(best[static_cast<size_t>(i)], best[static_cast<size_t>(i + 1)]);
    if (a.c == b.c && a.s == b.s) {
      best.erase(best.begin() + i);
      --groups;
    }
  }
  Runs out;
  for (int i = 1; i <= groups; ++i) {
    const G g = group(best[static_cast<size_t>(i - 1)], best[static_cast<size_t>(i)]);
    WINGRUNTYPE r{g.c, g.s, 0.0f, 0};
    for (int j = best[static_cast<size_t>(i - 1)] + 1; j <= best[static_cast<size_t>(i)]; ++j) {
      r.area += runs[static_cast<size_t>(j - 1)].area;
      r.count += runs[static_cast<size_t>(j - 1)].count;
    }
    out.push_back(r);
  }
  return out;
}

// The search on seeded random wings whose runs are all too large to merge (so consolidation goes
// straight to it) and whose cells mix classes within runs: it equals the plain form, keeps at most m
// runs and covers every cell. Cells of weight 1, as wings have them, and of weight 0.75 (the cut
// search without the cost table).
TEST(Consolidate, SearchEqualsThePlainFullTableForm) {
  for (unsigned seed = 1; seed <= 600; ++seed) {
    const float weight = seed % 2 == 0 ? 1.0f : 0.75f;
    std::mt19937 rng(seed);
    const int n = 2 + static_cast<int>(rng() % 11);
    const std::int32_t m = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(std::min(n, 6)));
    Runs runs;
    WingCells cells;
    std::int32_t total = 0;
    for (int j = 0; j < n; ++j) {
      const std::int32_t count = 2 + static_cast<std::int32_t>(rng() % 6);
      const std::int32_t cover = 1 + static_cast<std::int32_t>(rng() % 3);
      const std::int32_t soil = 3 + static_cast<std::int32_t>(rng() % 2);
      runs.push_back(run_of(cover, soil, count));
      for (std::int32_t k = 0; k < count; ++k)
        cells.add(rng() % 4 == 0 ? 1 + static_cast<std::int32_t>(rng() % 3) : cover,
                  rng() % 5 == 0 ? 3 : soil, 0.0f, weight);
      total += count;
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Runs got = consolidated(runs, cells, 1.0f, m);
    EXPECT_EQ(show(got), show(reference_search(runs, cells, m)));
    EXPECT_LE(static_cast<std::int32_t>(got.size()), m);
    std::int32_t counted = 0;
    for (const WINGRUNTYPE& r : got) counted += r.count;
    EXPECT_EQ(counted, total);
  }
}

// Through the merging stage and into the search, on random runs of one cell class each: at most m
// runs, every cell counted, areas kept.
TEST(Consolidate, ResultsCoverEveryCell) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const int n = 2 + static_cast<int>(rng() % 30);
    const std::int32_t m = 1 + static_cast<std::int32_t>(rng() % 4);
    Runs runs;
    std::int32_t total = 0;
    for (int j = 0; j < n; ++j) {
      const std::int32_t count = 1 + static_cast<std::int32_t>(rng() % 40);
      runs.push_back(
          run_of(1 + static_cast<std::int32_t>(rng() % 4), 1 + static_cast<std::int32_t>(rng() % 2), count));
      total += count;
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Runs got = consolidated(runs, cells_of(runs), 3.0f, m);
    EXPECT_LE(static_cast<std::int32_t>(got.size()), m);
    std::int32_t counted = 0;
    float area = 0.0f;
    for (const WINGRUNTYPE& r : got) {
      counted += r.count;
      area += r.area;
    }
    EXPECT_EQ(counted, total);
    EXPECT_EQ(area, static_cast<float>(total));
  }
}

}  // namespace
}  // namespace kestrand::ulvenar
