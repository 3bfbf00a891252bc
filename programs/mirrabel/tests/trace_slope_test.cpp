#include "mirrabel/trace_slope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "hillslope_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(CellFlowLength, AspectShareAndSlopeStretch) {
  struct Case {
    float ta, aspect, gradient, length;
  };
  const float root2 = std::sqrt(2.0f);
  const std::vector<Case> cases = {
      {1.0f, 0.0f, 0.0f, 1.0f},     {1.0f, kPi / 2, 0.0f, 1.0f},
      {1.0f, kPi, 0.0f, 1.0f},      {1.0f, 3 * kPi / 2, 0.0f, 1.0f},
      {1.0f, kPi / 4, 0.0f, root2}, {0.5f, 0.0f, 0.0f, 0.5f},
      {1.0f, 0.0f, 1.0f, root2},    {1.0f, 0.0f, 2.0f, 2.0f},
      {1.0f, 0.0f, -1.0f, 1.0f},    {1.0f, 0.0f, -9999.0f, 1.0f},
      {0.25f, kPi / 4, 1.0f, 0.5f}, {1.0f, 0.0f, 1.7f, std::sqrt(1.0f + 1.7f * 1.7f)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(cell_flow_length(c.ta, c.aspect, c.gradient), c.length, 2e-6f)
        << c.ta << " " << c.aspect << " " << c.gradient;
}

// A 6 x 5 grid whose cells (2..5, 2..4) drain towards the start cell (1, 3) in a small tree:
// (2, 3) drains west into the start; (3, 3) and (2, 2) drain into (2, 3); (4, 3) into (3, 3);
// (3, 2) into (2, 2).
class TreeTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    d = hillslope_data(6, 5);
    flow(2, 3, -1, 0);
    flow(3, 3, -1, 0);
    flow(2, 2, 0, 1);
    flow(4, 3, -1, 0);
    flow(3, 2, -1, 0);
    d.FIREGRID.set(4, 3, 3);
  }
  void flow(std::int32_t c, std::int32_t r, std::int32_t dc, std::int32_t dr) {
    d.DIR.val(c, r) = code_towards(dc, dr);
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> cells(std::int32_t n) const {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::int32_t k = 0; k < n; ++k)
      out.emplace_back(d.trace.FIRECOL[static_cast<size_t>(k)], d.trace.FIREROW[static_cast<size_t>(k)]);
    return out;
  }
  MirrabelData d;
};

TEST_F(TreeTrace, SamplesComeInDepthFirstPreOrderWithRunningDistances) {
  std::int32_t N = 0;
  TRACESLOPE(d, 7, 1, 3, 0.0f, N);
  ASSERT_EQ(N, 6);
  // From (2, 3): its east subtree (3, 3), (4, 3) comes before its north neighbour (2, 2).
  EXPECT_EQ(cells(N), (std::vector<std::pair<std::int32_t, std::int32_t>>{
                          {1, 3}, {2, 3}, {3, 3}, {4, 3}, {2, 2}, {3, 2}}));
  EXPECT_EQ(std::vector<float>(d.trace.DIST.begin(), d.trace.DIST.begin() + 6),
            (std::vector<float>{1, 2, 3, 4, 3, 4}));  // falls back at the branch (2, 2)
  EXPECT_EQ(d.trace.FIRE[3], 3);
  // Exactly the recorded cells changed in IDGRID.
  for (std::int32_t r = 0; r <= 6; ++r)
    for (std::int32_t c = 0; c <= 7; ++c) {
      const bool inner = r >= 1 && r <= 5 && c >= 1 && c <= 6;
      bool recorded = false;
      for (const auto& [cc, rr] : cells(N)) recorded |= cc == c && rr == r;
      EXPECT_EQ(d.IDGRID.hillslope_id(c, r), recorded ? 7 : inner ? 0 : kRingHillslope) << c << "," << r;
    }
}

TEST_F(TreeTrace, PassedStartClaimedStartAndNeighbourTests) {
  // A start with TA 0 adds no point yet its upslope cells are traced, from its incoming distance.
  d.TA.val(1, 3) = 0.0f;
  keep_hillslope_fractions(d);
  std::int32_t N = 0;
  TRACESLOPE(d, -4, 1, 3, 0.5f, N);
  EXPECT_EQ(N, 5);
  EXPECT_EQ(d.trace.DIST[0], 1.5f);
  EXPECT_EQ(d.IDGRID.hillslope_id(1, 3), 0);
  EXPECT_EQ(d.IDGRID.hillslope_id(2, 3), -4);

  // A start claimed before is recorded again; its claimed upslope cells are not entered.
  N = 0;
  TRACESLOPE(d, 9, 2, 3, 0.0f, N);
  EXPECT_EQ(N, 1);
  EXPECT_EQ(d.IDGRID.hillslope_id(2, 3), 9);
  EXPECT_EQ(d.IDGRID.hillslope_id(3, 3), -4);
}

TEST_F(TreeTrace, StartIsRecordedWhateverItsValuesNeighboursNeedThem) {
  d.GRADIENT.val(1, 3) = -9999.0f;  // the start keeps it, unstretched
  d.ASPECT.val(2, 2) = -9999.0f;    // missing aspect: (2, 2) and its subtree not entered
  d.GRADIENT.val(3, 3) = 0.0f;      // exactly 0 is entered
  d.ASPECT.val(4, 3) = 0.0f;
  d.TA.val(2, 3) = 0.25f;
  keep_hillslope_fractions(d);
  d.GRADIENT.val(2, 3) = 1.0f;
  std::int32_t N = 0;
  TRACESLOPE(d, 2, 1, 3, 0.0f, N);
  EXPECT_EQ(cells(N), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 3}, {2, 3}, {3, 3}, {4, 3}}));
  EXPECT_EQ(d.trace.GRAD[0], -9999.0f);
  EXPECT_EQ(d.trace.DIST[0], 1.0f);
  EXPECT_EQ(d.trace.GRAD[1], 1.0f);  // the grid value, never the stretch
  EXPECT_EQ(d.trace.AREA[1], 0.25f);
  EXPECT_FLOAT_EQ(d.trace.DIST[1], 1.0f + 0.25f * std::sqrt(2.0f));
}

TEST(Trace, ALoopOfPassedCellsEnds) {
  MirrabelData d = hillslope_data(4, 3);
  // (2, 2) and (3, 2) drain into each other; both have TA 0.
  d.DIR.val(2, 2) = code_towards(1, 0);
  d.DIR.val(3, 2) = code_towards(-1, 0);
  d.TA.val(2, 2) = 0.0f;
  d.TA.val(3, 2) = 0.0f;
  keep_hillslope_fractions(d);
  d.DIR.val(3, 1) = code_towards(0, 1);  // drains into (3, 2): traced once
  std::int32_t N = 0;
  TRACESLOPE(d, 1, 2, 2, 0.0f, N);
  EXPECT_EQ(N, 1);
  EXPECT_EQ(d.trace.FIRECOL[0], 3);
  EXPECT_EQ(d.trace.FIREROW[0], 1);
}

TEST(Trace, WorkArraysGrowBy500KeepingTheirEntries) {
  // A row of 502 cells each draining west: a trace from column 1 records them all.
  for (std::int32_t length : {500, 501}) {
    MirrabelData d = hillslope_data(length, 1);
    for (std::int32_t c = 2; c <= length; ++c) d.DIR.val(c, 1) = code_towards(-1, 0);
    std::int32_t N = 0;
    TRACESLOPE(d, 1, 1, 1, 0.0f, N);
    ASSERT_EQ(N, length);
    EXPECT_EQ(d.trace.size(), length == 500 ? 500 : 1000);
    for (std::int32_t k = 1; k <= length; ++k) {
      EXPECT_EQ(d.trace.DIST[static_cast<size_t>(k - 1)], static_cast<float>(k));
      EXPECT_EQ(d.trace.FIRECOL[static_cast<size_t>(k - 1)], k);
    }
    // A second trace of the run starts over at entry 1 without growing again.
    N = 0;
    d.IDGRID = HillslopeGrid(length, 1);
    TRACESLOPE(d, 1, length, 1, 0.0f, N);
    EXPECT_EQ(N, 1);
    EXPECT_EQ(d.trace.size(), length == 500 ? 500 : 1000);
  }
}

// The recursion as the routine is defined, for comparison.
void reference_trace(MirrabelData& d, FramedGrid<std::int32_t>& IDGRID, std::int32_t id, std::int32_t c,
                     std::int32_t r, float s, std::int32_t& n, std::vector<std::array<float, 7>>& out,
                     std::vector<std::pair<std::int32_t, std::int32_t>>& chain) {
  float L = s;
  const float ta = d.TA.val(c, r);
  if (ta > 0.0f) {
    L = s + cell_flow_length(ta, d.ASPECT.val(c, r), d.GRADIENT.val(c, r));
    ++n;
    out.push_back({L, d.GRADIENT.val(c, r), ta, d.ASPECT.val(c, r), static_cast<float>(d.FIREGRID.val(c, r)),
                   static_cast<float>(c), static_cast<float>(r)});
    IDGRID.val(c, r) = id;
  }
  chain.emplace_back(c, r);
  for (std::size_t i = 1; i <= 8; ++i) {
    const std::int32_t c2 = c + DC[i], r2 = r + DR[i];
    if (IDGRID.val(c2, r2) != 0 || d.NGRID.val(c2, r2) != 0) continue;
    if (!(d.GRADIENT.val(c2, r2) >= 0.0f) || !(d.ASPECT.val(c2, r2) >= 0.0f)) continue;
    if (d.DIR.val(c2, r2) != CHKDIR[i]) continue;
    bool on_chain = false;
    for (const auto& p : chain) on_chain |= p == std::make_pair(c2, r2);
    if (on_chain) continue;
    reference_trace(d, IDGRID, id, c2, r2, L, n, out, chain);
  }
  chain.pop_back();
}

TEST(Trace, EqualsTheRecursionOnSeededRandomGrids) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> size(3, 40), pick(0, 99);
    const std::int32_t nc = size(rng), nr = size(rng);
    MirrabelData a = hillslope_data(nc, nr);
    for (std::int32_t r = 1; r <= nr; ++r)
      for (std::int32_t c = 1; c <= nc; ++c) {
        // Mostly codes that drain inward, some other values, a few channel cells and gaps.
        const int p = pick(rng);
        a.DIR.val(c, r) = p < 90 ? CHKDIR[static_cast<size_t>(1 + pick(rng) % 8)] : p - 90;
        a.TA.val(c, r) = pick(rng) < 15 ? 0.0f : pick(rng) < 20 ? 0.5f : 1.0f;
        a.ASPECT.val(c, r) = pick(rng) < 5 ? -9999.0f : static_cast<float>(pick(rng)) * 0.0628f;
        a.GRADIENT.val(c, r) = pick(rng) < 5 ? -9999.0f : static_cast<float>(pick(rng)) * 0.02f;
        a.FIREGRID.set(c, r, static_cast<std::int32_t>(pick(rng) % 4));
        if (pick(rng) < 4) a.NGRID.set(c, r, 3);
      }
    keep_hillslope_fractions(a);
    MirrabelData b = a;
    // The reference's IDGRID is a plain grid: 0 inside, the ring's value on the ring.
    FramedGrid<std::int32_t> ids(nc, nr, kRingHillslope);
    for (std::int32_t r = 1; r <= nr; ++r)
      for (std::int32_t c = 1; c <= nc; ++c) ids.val(c, r) = 0;
    for (int t = 0; t < 8; ++t) {
      const std::int32_t c = 1 + pick(rng) % nc, r = 1 + pick(rng) % nr;
      const std::int32_t id = t % 2 == 0 ? 3 : -3;
      std::int32_t na = 0, nb = 0;
      TRACESLOPE(a, id, c, r, 0.0f, na);
      std::vector<std::array<float, 7>> expected;
      std::vector<std::pair<std::int32_t, std::int32_t>> chain;
      reference_trace(b, ids, id, c, r, 0.0f, nb, expected, chain);
      ASSERT_EQ(na, nb) << "seed " << seed;
      for (std::int32_t k = 0; k < na; ++k) {
        const auto i = static_cast<size_t>(k);
        const std::array<float, 7> got = {a.trace.DIST[i],
                                          a.trace.GRAD[i],
                                          a.trace.AREA[i],
                                          a.trace.ASP[i],
                                          static_cast<float>(a.trace.FIRE[i]),
                                          static_cast<float>(a.trace.FIRECOL[i]),
                                          static_cast<float>(a.trace.FIREROW[i])};
        ASSERT_EQ(got, expected[i]) << "seed " << seed << " sample " << k;
      }
      for (std::int32_t r2 = 0; r2 <= nr + 1; ++r2)
        for (std::int32_t c2 = 0; c2 <= nc + 1; ++c2)
          ASSERT_EQ(a.IDGRID.hillslope_id(c2, r2), ids.val(c2, r2)) << "seed " << seed;
    }
  }
}

TEST(Trace, LongSerpentinePathWithoutRecursion) {
  // 1000 x 1000 cells in one path: rows alternate east and west, each row's end drains to the next
  // row down; the trace starts at the path's end (the south-west or south-east corner).
  const std::int32_t n = 1000;
  MirrabelData d = hillslope_data(n, n);
  for (std::int32_t r = 1; r <= n; ++r)
    for (std::int32_t c = 1; c <= n; ++c) {
      const bool east = r % 2 == 1;
      const bool row_end = east ? c == n : c == 1;
      d.DIR.val(c, r) = row_end ? code_towards(0, 1) : code_towards(east ? 1 : -1, 0);
    }
  const std::int32_t end_col = n % 2 == 0 ? 1 : n;
  std::int32_t N = 0;
  TRACESLOPE(d, 5, end_col, n, 0.0f, N);
  EXPECT_EQ(N, n * n);
  EXPECT_EQ(d.trace.DIST[static_cast<size_t>(N - 1)], static_cast<float>(n * n));
  EXPECT_EQ(d.trace.FIRECOL[static_cast<size_t>(N - 1)], 1);
  EXPECT_EQ(d.trace.FIREROW[static_cast<size_t>(N - 1)], 1);
  EXPECT_EQ(d.trace.size(), 1000000);
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
