#include "dem/flats.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dem/d8.h"
#include "dem/lane_arctangent.h"
#include "platform/simd_targets.h"

namespace kestrand {
namespace {

// ---- The plain reference: the drainer's five stages written plainly, over an index grid of the
// flat's widened bounding box, every iteration looking at every cell ----

struct Reference {
  FlatDrainOutcome outcome = FlatDrainOutcome::drained;
  std::vector<quad> e3;
  std::vector<std::uint8_t> drained;
  std::int64_t ndrained = 0;
  int iterations = 0;
  std::int32_t failedCell = 0;
};

Reference reference_drain(const FlatRegion& g) {
  const int n = static_cast<int>(g.size());
  const int bc = g.maxCol - g.minCol + 3;
  const int br = g.maxRow - g.minRow + 3;
  std::vector<int> index(static_cast<size_t>(bc * br), 0);
  auto at = [&](int c, int r) -> int& {
    return index[static_cast<size_t>((r - g.minRow + 1) * bc + (c - g.minCol + 1))];
  };
  for (int k = 1; k <= n; ++k) at(g.cell[k - 1].col, g.cell[k - 1].row) = k;
  auto neighbour = [&](int k, int j) {
    return at(g.cell[k - 1].col + kSouthFirstColStep[j], g.cell[k - 1].row + kSouthFirstRowStep[j]);
  };
  std::vector<int> e1(g.e1.begin(), g.e1.end());
  std::vector<int> e2(g.e2.begin(), g.e2.end());

  // Gradient away from higher ground: breadth-first distances from the high edge.
  std::vector<int> front(g.high.begin(), g.high.end());
  for (;;) {
    for (int k = 0; k < n; ++k)
      if (e1[k] >= 1) e1[k] += 1;
    if (front.empty()) break;
    std::vector<int> next;
    for (int u : front)
      for (int j = 1; j <= 8; ++j) {
        const int v = neighbour(u, j);
        if (v > 0 && e1[v - 1] == 0) {
          e1[v - 1] = 1;
          next.push_back(v);
        }
      }
    if (next.empty()) break;
    front = next;
  }
  // Gradient towards the drains: breadth-first distances from the cells next to a way out.
  front.assign(g.drains.begin(), g.drains.end());
  for (int r = 1;; ++r) {
    for (int k = 0; k < n; ++k)
      if (e2[k] == 2 * r + 2) e2[k] += 2;
    if (front.empty()) break;
    std::vector<int> next;
    for (int u : front)
      for (int j = 1; j <= 8; ++j) {
        const int v = neighbour(u, j);
        if (v > 0 && e2[v - 1] == 2 * r + 4) {
          e2[v - 1] = 2 * r + 2;
          next.push_back(v);
        }
      }
    if (next.empty()) break;
    front = next;
  }
  // The combined surface of the two gradients, its lowest cell shifted to 2.
  Reference out;
  out.e3.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) out.e3[k] = static_cast<quad>(e1[k]) + static_cast<quad>(e2[k]);
  quad m = *std::min_element(out.e3.begin(), out.e3.end());
  if (m > 2.0Q)
    for (quad& v : out.e3) v = v - (m - 2.0Q);
  // The paint, by fronts.
  out.drained.assign(static_cast<size_t>(n), 0);
  auto paint = [&](int k) {
    std::vector<int> edge{k};
    while (!edge.empty()) {
      std::vector<int> hold;
      for (int u : edge)
        for (int j = 1; j <= 8; ++j) {
          const int v = neighbour(u, j);
          if (v > 0 && out.drained[v - 1] == 0 && out.e3[v - 1] > out.e3[u - 1]) {
            out.drained[v - 1] = 1;
            ++out.ndrained;
            hold.push_back(v);
          }
        }
      edge = hold;
    }
  };
  // Seeding: each seed cell (next to a way out) is drained, lowered by 1.8 and painted from.
  for (int k = 1; k <= n; ++k) {
    if (out.drained[k - 1] != 0) continue;
    if (g.seed[k - 1] != 0) {
      out.drained[k - 1] = 1;
      ++out.ndrained;
      out.e3[k - 1] -= 1.8Q;
      paint(k);
    }
  }
  if (out.ndrained == n) return out;
  // Iterations that lower tied drained cells until every cell is drained.
  std::vector<quad> de3(static_cast<size_t>(n), 0);
  const quad lmc = least_meaningful_change();
  for (;;) {
    ++out.iterations;
    int lowered = 0;
    for (int i = 1; i <= n; ++i) {
      if (out.drained[i - 1] == 0) continue;
      bool tie = false;
      quad ehigh = 0;
      for (int j = 1; j <= 8; ++j) {
        const int v = neighbour(i, j);
        if (v == 0) continue;
        if (out.drained[v - 1] == 0 && out.e3[v - 1] == out.e3[i - 1]) tie = true;
        if (out.drained[v - 1] != 0 && out.e3[v - 1] < out.e3[i - 1] && out.e3[v - 1] > ehigh)
          ehigh = out.e3[v - 1];
      }
      if (tie && ehigh != 0) {
        de3[i - 1] = -0.9Q * (out.e3[i - 1] - ehigh);
        if (fabsq((out.e3[i - 1] + de3[i - 1]) - out.e3[i - 1]) < lmc) {
          out.outcome = FlatDrainOutcome::incrementLost;
          out.failedCell = i;
          return out;
        }
        ++lowered;
      }
    }
    if (lowered == 0) {
      out.outcome = FlatDrainOutcome::noCellsLowered;
      return out;
    }
    for (int k = 0; k < n; ++k) out.e3[k] += de3[k];
    for (int k = 1; k <= n; ++k)
      if (de3[k - 1] != 0) paint(k);
    std::fill(de3.begin(), de3.end(), 0);
    if (out.ndrained == n) return out;
    if (out.iterations > n) {
      out.outcome = FlatDrainOutcome::tooManyIterations;
      return out;
    }
  }
}

// A random 8-connected flat in a box of up to 12 x 12 (cells taken by a random walk from the
// centre), with random higher-ground marks, drains and seeds, numbered in breadth-first order.
FlatRegion random_flat(std::mt19937& rng) {
  const int w = 2 + static_cast<int>(rng() % 11);
  const int h = 2 + static_cast<int>(rng() % 11);
  std::vector<std::uint8_t> in(static_cast<size_t>(w * h), 0);
  int c = w / 2, r = h / 2;
  const int steps = 2 + static_cast<int>(rng() % static_cast<unsigned>(w * h * 2));
  for (int s = 0; s < steps; ++s) {
    in[static_cast<size_t>(r * w + c)] = 1;
    c = std::clamp(c + static_cast<int>(rng() % 3) - 1, 0, w - 1);
    r = std::clamp(r + static_cast<int>(rng() % 3) - 1, 0, h - 1);
  }
  in[static_cast<size_t>(r * w + c)] = 1;
  FlatRegion g;
  std::vector<int> number(static_cast<size_t>(w * h), 0);
  // Breadth-first from the walk's start, so cells are numbered as a collection numbers them.
  g.cell.push_back({w / 2 + 10, h / 2 + 10});
  number[static_cast<size_t>((h / 2) * w + w / 2)] = 1;
  for (size_t head = 0; head < g.cell.size(); ++head) {
    for (int j = 1; j <= 8; ++j) {
      const int nc = g.cell[head].col - 10 + kSouthFirstColStep[j];
      const int nr = g.cell[head].row - 10 + kSouthFirstRowStep[j];
      if (nc < 0 || nr < 0 || nc >= w || nr >= h || in[static_cast<size_t>(nr * w + nc)] == 0 ||
          number[static_cast<size_t>(nr * w + nc)] != 0)
        continue;
      g.cell.push_back({nc + 10, nr + 10});
      number[static_cast<size_t>(nr * w + nc)] = static_cast<int>(g.cell.size());
    }
  }
  const size_t n = g.cell.size();
  g.minCol = g.maxCol = g.cell[0].col;
  g.minRow = g.maxRow = g.cell[0].row;
  for (const CellPos& p : g.cell) {
    g.minCol = std::min(g.minCol, p.col);
    g.maxCol = std::max(g.maxCol, p.col);
    g.minRow = std::min(g.minRow, p.row);
    g.maxRow = std::max(g.maxRow, p.row);
  }
  g.neighbours.assign(8 * n, 0);
  for (size_t k = 0; k < n; ++k)
    for (int j = 1; j <= 8; ++j) {
      const int nc = g.cell[k].col - 10 + kSouthFirstColStep[j];
      const int nr = g.cell[k].row - 10 + kSouthFirstRowStep[j];
      if (nc >= 0 && nr >= 0 && nc < w && nr < h)
        g.neighbours[8 * k + (j - 1)] = number[static_cast<size_t>(nr * w + nc)];
    }
  const unsigned drainOdds = 2 + rng() % 12;
  const unsigned highOdds = 1 + rng() % 4;
  // In `Flow` every drain lies next to a way out and seeds itself, and the gradients then rise
  // strictly from the drains, so seeding drains every cell; drains without a way out (next to
  // nodata) leave cells for the iterations. Half the flats seed only some of their drains.
  const bool oneWayOut = rng() % 2 == 0;
  g.e1.assign(n, 0);
  g.e2.assign(n, 4);
  g.seed.assign(n, 0);
  for (size_t k = 0; k < n; ++k) {
    const bool drain = rng() % drainOdds == 0;
    if (drain) {
      g.e2[k] = 2;
      g.drains.push_back(static_cast<std::int32_t>(k + 1));
      // Most drains lie next to a way out.
      g.seed[k] = oneWayOut ? (g.drains.size() == 1 || rng() % 3 == 0 ? 1 : 0) : (rng() % 8 != 0 ? 1 : 0);
    } else if (rng() % highOdds == 0) {
      g.e1[k] = 1;
      g.high.push_back(static_cast<std::int32_t>(k + 1));
    }
  }
  return g;
}

TEST(DrainFlatSurface, EqualsThePlainIterationOnRandomFlats) {
  FlatDrainWork work;
  int drainedFlats = 0;
  int outcomes[4] = {0, 0, 0, 0};
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const FlatRegion g = random_flat(rng);
    const Reference ref = reference_drain(g);
    FlatDrainResult fast;
    drain_flat_surface(g, fast, work);
    ASSERT_EQ(fast.outcome, ref.outcome) << "seed " << seed;
    ASSERT_EQ(fast.iterations, ref.iterations) << "seed " << seed;
    ASSERT_EQ(fast.failedCell, ref.failedCell) << "seed " << seed;
    ASSERT_EQ(fast.ndrained, ref.ndrained) << "seed " << seed;
    ASSERT_EQ(fast.drained, ref.drained) << "seed " << seed;
    ASSERT_EQ(fast.e3.size(), ref.e3.size());
    for (size_t k = 0; k < ref.e3.size(); ++k)
      ASSERT_TRUE(fast.e3[k] == ref.e3[k]) << "seed " << seed << " cell " << k + 1;
    if (ref.iterations > 1) ++drainedFlats;
    outcomes[static_cast<int>(ref.outcome)]++;
  }
  // The random flats must exercise the iterations, not only the seeding.
  EXPECT_GT(drainedFlats, 20) << outcomes[0] << " " << outcomes[1] << " " << outcomes[2] << " "
                              << outcomes[3];
}

TEST(DrainFlatSurface, GradientsFollowDistancesFromHigherGroundAndDrains) {
  // A row of five cells: cell 1 borders higher ground, cell 5 is the drain (and a seed).
  FlatRegion g;
  for (int c = 1; c <= 5; ++c) g.cell.push_back({c + 1, 2});
  g.minCol = 2;
  g.maxCol = 6;
  g.minRow = g.maxRow = 2;
  g.neighbours.assign(40, 0);
  for (int k = 1; k <= 5; ++k) {
    if (k > 1) g.neighbours[8 * (k - 1) + 2] = k - 1;  // west (j = 3)
    if (k < 5) g.neighbours[8 * (k - 1) + 6] = k + 1;  // east (j = 7)
  }
  g.e1 = {1, 0, 0, 0, 0};
  g.e2 = {4, 4, 4, 4, 2};
  g.high = {1};
  g.drains = {5};
  g.seed = {0, 0, 0, 0, 1};
  FlatDrainResult r;
  FlatDrainWork work;
  drain_flat_surface(g, r, work);
  EXPECT_EQ(r.outcome, FlatDrainOutcome::drained);
  // e1 = 6, 5, 4, 3, 2 (D = 4), e2 = 10, 8, 6, 4, 2: sums 16, 13, 10, 7, 4, shifted so the least
  // is 2; the seed then loses 1.8 and the paint drains the rest uphill.
  const std::vector<double> expected{14.0, 11.0, 8.0, 5.0, 0.2};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(static_cast<double>(r.e3[k]), expected[k], 1e-12) << k;
  EXPECT_EQ(r.iterations, 0);
  EXPECT_EQ(r.ndrained, 5);
}

// ---- The facet rule ----

using Block = std::array<std::array<float, 3>, 3>;

// The SIMD targets this processor runs, each in turn: the facet rule's lanes must give the plain
// rule's angles on all.
class FacetRuleOnEveryTarget : public testing::TestWithParam<SimdTarget> {
 protected:
  ScopedSimdTarget only_{GetParam()};
};

std::string target_name(const testing::TestParamInfo<SimdTarget>& info) {
  return info.param.name;
}

TEST_P(FacetRuleOnEveryTarget, EdgeCasesOfTheFacets) {
  ASSERT_EQ(simd_target_in_use().bits, GetParam().bits);
  bool undefined = false;
  // Plane falling east: facet 2 wins the tie with facet 3.
  EXPECT_EQ(facet_angle(10.0f, Block{{{11, 10, 9}, {11, 10, 9}, {11, 10, 9}}}, undefined), 1.5707964f);
  // Falling north: facet 1 (0) wins the tie with facet 8 (2 pi).
  EXPECT_EQ(facet_angle(10.0f, Block{{{9, 9, 9}, {10, 10, 10}, {11, 11, 11}}}, undefined), 0.0f);
  // Steepest direction beyond the facet: the diagonal (north-east).
  EXPECT_EQ(facet_angle(10.0f, Block{{{20, 9.9f, 1}, {20, 10, 20}, {20, 20, 20}}}, undefined), 0.7853982f);
  // Inside facet 1: atan2(0.5, 1).
  EXPECT_EQ(facet_angle(10.0f, Block{{{20, 9, 8.5f}, {20, 10, 20}, {20, 20, 20}}}, undefined),
            std::atan2(0.5f, 1.0f));
  // A zero north neighbour: 2 pi (the last facet with a zero cardinal is 8); a zero north-east
  // neighbour alone: north (0), the cardinal on its counter-clockwise side; zero east and
  // north-east: the cardinal decides (east).
  EXPECT_EQ(facet_angle(10.0f, Block{{{20, 0, 20}, {20, 10, 5}, {20, 20, 20}}}, undefined), 6.2831855f);
  EXPECT_EQ(facet_angle(10.0f, Block{{{20, 20, 0}, {20, 10, 20}, {20, 20, 20}}}, undefined), 0.0f);
  EXPECT_EQ(facet_angle(10.0f, Block{{{20, 20, 0}, {20, 10, 0}, {20, 20, 20}}}, undefined), 1.5707964f);
  EXPECT_FALSE(undefined);
  // Nothing lower: undefined.
  EXPECT_EQ(facet_angle(10.0f, Block{{{20, 20, 20}, {20, 10, 20}, {20, 20, 20}}}, undefined), -1.0f);
  EXPECT_TRUE(undefined);
}

// Whether the facet lies beyond pi/4 as the plain rule asks it: the real32 atan2 itself.
bool plain_beyond(float s1, float s2) {
  return std::atan2(s2, s1) > 0.7853982f;
}

TEST(FacetAngle, BeyondTheFacetIsTheAtan2sAnswerAroundTheBandAndEverywhere) {
  std::mt19937 rng(20261219);
  std::uniform_int_distribution<std::uint32_t> bits(1, 0x7f7fffffu);
  std::uniform_real_distribution<double> ratio(-0.01, 0.01);
  int checked = 0;
  auto check = [&](float s1, float s2) {
    if (!(s1 > 0.0f) || !(s2 > 0.0f) || !std::isfinite(s1) || !std::isfinite(s2)) return;
    ++checked;
    ASSERT_EQ(facet_beyond_quarter(s1, s2), plain_beyond(s1, s2)) << std::hexfloat << s1 << " " << s2;
  };
  for (int n = 0; n < 200000; ++n) {
    // s1 over every magnitude, subnormals included.
    const std::uint32_t u = bits(rng);
    float s1 = 0.0f;
    std::memcpy(&s1, &u, sizeof s1);
    // The floats next to both edges of the band, inside and outside it, and s2 = s1 with its
    // neighbours.
    for (double edge : {1.0 - 0x1p-12, 1.0 + 0x1p-12, 1.0}) {
      float s2 = static_cast<float>(static_cast<double>(s1) * edge);
      for (int i = 0; i < 4; ++i) s2 = std::nextafter(s2, 0.0f);
      for (int i = 0; i < 9; ++i, s2 = std::nextafter(s2, INFINITY)) check(s1, s2);
    }
    // Ratios anywhere near 1, and pairs far apart.
    check(s1, static_cast<float>(static_cast<double>(s1) * (1.0 + ratio(rng))));
    const std::uint32_t v = bits(rng);
    float s2 = 0.0f;
    std::memcpy(&s2, &v, sizeof s2);
    check(s1, s2);
  }
  EXPECT_GT(checked, 2000000);
}

// The facet rule written plainly, the atan2 taken for every facet that descends into it. Both
// forms of the library's rule (the one this processor takes and the facet-by-facet one) must give
// its angles bit for bit.
float plain_facet_angle(float e0, const Block& b, bool& undefined) {
  struct F {
    int cc, cr, dc, dr, ac, af;
  };
  const F facets[9] = {{0, 0, 0, 0, 0, 0},    {0, -1, 1, -1, 0, 1},  {1, 0, 1, -1, 1, -1},
                       {1, 0, 1, 1, 1, 1},    {0, 1, 1, 1, 2, -1},   {0, 1, -1, 1, 2, 1},
                       {-1, 0, -1, 1, 3, -1}, {-1, 0, -1, -1, 3, 1}, {0, -1, -1, -1, 4, -1}};
  const float quarterPi = 0.7853982f;
  const float halfPi = 1.5707964f;
  const float sqrt2 = 1.4142135f;
  undefined = false;
  float s = 0.0f;
  float rb = 0.0f;
  int best = 0;
  int cardinalZero = 0;
  int diagonalZero = 0;
  for (int i = 1; i <= 8; ++i) {
    const F& f = facets[i];
    const float cv = b[static_cast<size_t>(f.cr + 1)][static_cast<size_t>(f.cc + 1)];
    const float dv = b[static_cast<size_t>(f.dr + 1)][static_cast<size_t>(f.dc + 1)];
    if (cv == 0.0f) {
      cardinalZero = i;
      continue;
    }
    if (dv == 0.0f) {
      diagonalZero = i;
      continue;
    }
    const float z1 = std::fabs(cv);
    const float z2 = std::fabs(dv);
    const float s1 = e0 - z1;
    const float s2 = z1 - z2;
    float r = 0.0f;
    float t = 0.0f;
    if (e0 > z1 && z1 > z2) {
      r = std::atan2(s2, s1);
      if (r > quarterPi) {
        r = quarterPi;
        t = (e0 - z2) / sqrt2;
      } else {
        t = std::sqrt(s1 * s1 + s2 * s2);
      }
    } else if (e0 > z1) {
      t = s1;
    } else if (e0 > z2) {
      r = quarterPi;
      t = (e0 - z2) / sqrt2;
    }
    if (t > s) {
      s = t;
      best = i;
      rb = r;
    }
  }
  if (cardinalZero != 0) return static_cast<float>(facets[cardinalZero].ac) * halfPi;
  if (diagonalZero != 0) return static_cast<float>(facets[diagonalZero - 1].ac) * halfPi;
  if (best == 0) {
    undefined = true;
    return -1.0f;
  }
  return static_cast<float>(facets[best].ac) * halfPi + static_cast<float>(facets[best].af) * rb;
}

TEST_P(FacetRuleOnEveryTarget, EqualsThePlainRuleBitForBitOnRandomBlocks) {
  std::mt19937 rng(110);
  // Heights on a coarse step (many ties, falls equal along and across a facet), on a fine one,
  // and continuous; some blocks lean on a plane, some hold exact zeros (outside the data) and
  // negative values (cells still to drain), as the layer does.
  std::uniform_int_distribution<int> step(0, 2);
  std::uniform_int_distribution<int> coarse(-3, 3);
  std::uniform_real_distribution<float> fine(-1.0f, 1.0f);
  std::uniform_int_distribution<int> odds(0, 99);
  int inside = 0;
  std::vector<FacetInsideAngle> later;
  std::vector<float> laterPlain;
  for (int n = 0; n < 400000; ++n) {
    const int kind = step(rng);
    const float base = 100.0f + static_cast<float>(odds(rng));
    const float gx = kind == 0 ? static_cast<float>(coarse(rng)) : fine(rng) * 4.0f;
    const float gy = kind == 0 ? static_cast<float>(coarse(rng)) : fine(rng) * 4.0f;
    Block b{};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        float v = base + gx * static_cast<float>(i - 1) + gy * static_cast<float>(j - 1);
        if (kind == 0) v += static_cast<float>(coarse(rng)) * 0.25f;
        if (kind == 1) v += fine(rng) * 0.001f;
        if (kind == 2) v += fine(rng) * 3.0f;
        const int o = odds(rng);
        if (o < 2) v = 0.0f;
        if (o >= 2 && o < 12) v = -v;
        b[static_cast<size_t>(j)][static_cast<size_t>(i)] = v;
      }
    const float e0 = std::fabs(b[1][1]);
    bool undefinedFast = false;
    bool undefinedPlain = false;
    bool undefinedScan = false;
    const float fast = facet_angle(e0, b, undefinedFast);
    const float scan = facet_angle_by_facet(e0, b, undefinedScan);
    const float plain = plain_facet_angle(e0, b, undefinedPlain);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(fast), std::bit_cast<std::uint32_t>(plain)) << "block " << n;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(scan), std::bit_cast<std::uint32_t>(plain)) << "block " << n;
    ASSERT_EQ(undefinedFast, undefinedPlain) << "block " << n;
    ASSERT_EQ(undefinedScan, undefinedPlain) << "block " << n;
    if (std::fmod(fast, 0.7853982f) != 0.0f) ++inside;
    // The form that leaves the inside angle's arctangent for later: at once where it does not,
    // else finished in a batch below, both bit for bit the plain rule's.
    bool undefinedLater = false;
    float now = 0.0f;
    FacetInsideAngle part;
    if (facet_angle_or_inside(e0, b, undefinedLater, now, part)) {
      ASSERT_NE(part.turn, 0.0f) << "block " << n;
      later.push_back(part);
      laterPlain.push_back(plain);
    } else {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(now), std::bit_cast<std::uint32_t>(plain)) << "block " << n;
      ASSERT_EQ(undefinedLater, undefinedPlain) << "block " << n;
    }
  }
  // Most blocks take an angle inside a facet, not only the fixed ones.
  EXPECT_GT(inside, 100000);
  // The facet rule runs in lanes on every target: those are the angles left for later.
  EXPECT_GT(later.size(), 100000u);
  std::vector<float> s1;
  std::vector<float> s2;
  for (const FacetInsideAngle& p : later) {
    s1.push_back(p.s1);
    s2.push_back(p.s2);
  }
  std::vector<float> rb(later.size());
  atan2_of_positive_pairs(s2.data(), s1.data(), rb.data(), static_cast<int>(rb.size()));
  for (size_t k = 0; k < later.size(); ++k)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(later[k].base + later[k].turn * rb[k]),
              std::bit_cast<std::uint32_t>(laterPlain[k]))
        << "inside angle " << k << ": " << s2[k] << " / " << s1[k];
}

// Sixteen cells of a row at once against the facet rule cell by cell, on rows of 18 x 3 cells of
// the same kinds as above (ties, fine and noisy slopes, zeros outside the data, cells already
// given their angle), with flats, nodata, infinite and NaN heights, rows of subnormal heights and
// cells without descent mixed in:
// where the lanes take a row, every cell still to drain is ordinary, its angle the rule's bit for
// bit or left undone exactly where the rule finds no descent or falls that are not a number.
TEST_P(FacetRuleOnEveryTarget, SixteenCellsOfARowEqualTheRuleCellByCell) {
  ASSERT_EQ(simd_target_in_use().bits, GetParam().bits);
  // The lanes follow the C library's atanf method; a library of another method is not a processor's
  // want, and the rows then take the rule cell by cell.
  if (!facet_lanes_available()) GTEST_SKIP() << "this C library's atanf is not the lanes' method";
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> kindOf(0, 2);
  std::uniform_int_distribution<int> coarse(-3, 3);
  std::uniform_real_distribution<float> fine(-1.0f, 1.0f);
  std::uniform_int_distribution<int> odds(0, 999);
  constexpr float kNodata = -9999.0f;
  int taken = 0;
  int refused = 0;
  int angles = 0;
  int undone = 0;
  int infinite = 0;
  for (int n = 0; n < 40000; ++n) {
    const int kind = kindOf(rng);
    const float gx = kind == 0 ? static_cast<float>(coarse(rng)) : fine(rng) * 4.0f;
    const float gy = kind == 0 ? static_cast<float>(coarse(rng)) : fine(rng) * 4.0f;
    const int special = odds(rng);
    float g[3][18];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 18; ++i) {
        float v = 100.0f + gx * static_cast<float>(i) + gy * static_cast<float>(j);
        if (kind == 0) v += static_cast<float>(coarse(rng)) * 0.25f;
        if (kind == 1) v += fine(rng) * 0.001f;
        if (kind == 2) v += fine(rng) * 3.0f;
        if (special >= 60 && special < 80) v *= 1e-42f;  // subnormal heights
        const int o = odds(rng);
        if (o < 15) v = 0.0f;                      // outside the data
        if (j == 1 && o >= 15 && o < 100) v = -v;  // already given its angle (positive)
        if (special < 20 && o == 500) v = std::numeric_limits<float>::infinity();
        if (special < 20 && o == 502) v = std::numeric_limits<float>::quiet_NaN();
        if (special >= 20 && special < 30 && o == 501) v = kNodata;
        g[j][i] = j == 1 && v > 0.0f && !(o >= 15 && o < 100) ? -v : std::fabs(v);
        if (v == kNodata) g[j][i] = kNodata;
      }
    // A cell with no lower neighbour (a flat's) or no descent now and then.
    if (special >= 30 && special < 60) {
      const int k = 1 + static_cast<int>(rng() % 16);
      const float e = std::fabs(g[1][k]);
      for (int j = 0; j < 3; ++j)
        for (int i = k - 1; i <= k + 1; ++i)
          if (j != 1 || i != k) g[j][i] = special < 45 ? e : e + 1.0f;
    }
    FacetRowLanes lanes;
    const bool took = facet_angles_of_lanes(&g[0][1], &g[1][1], &g[2][1], kNodata, lanes);
    bool mustRefuse = false;
    for (int k = 1; k <= 16; ++k) {
      const float z = g[1][k];
      if (z == kNodata) mustRefuse = true;
      if (!(z < 0.0f) || z == kNodata) continue;
      bool lower = false;
      for (int j = 0; j < 3; ++j)
        for (int i = k - 1; i <= k + 1; ++i) lower |= (j != 1 || i != k) && std::fabs(g[j][i]) < -z;
      if (!lower) mustRefuse = true;
    }
    ASSERT_EQ(took, !mustRefuse) << "row " << n;
    if (!took) {
      ++refused;
      continue;
    }
    ++taken;
    for (int k = 1; k <= 16; ++k) {
      const unsigned bit = 1u << (k - 1);
      const float z = g[1][k];
      ASSERT_EQ((lanes.ordinary & bit) != 0, z < 0.0f) << "row " << n << ", cell " << k;
      if (!(z < 0.0f)) continue;
      Block b{};
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) b[static_cast<size_t>(j)][static_cast<size_t>(i)] = g[j][k - 1 + i];
      bool undefined = false;
      const float rule = facet_angle_by_facet(-z, b, undefined);
      if ((lanes.undone & bit) != 0) {
        ++undone;
        bool infinite = false;
        for (const auto& line : b)
          for (float v : line) infinite |= std::isinf(v);
        EXPECT_TRUE(undefined || infinite) << "row " << n << ", cell " << k;
        continue;
      }
      ASSERT_FALSE(undefined) << "row " << n << ", cell " << k;
      for (const auto& line : b)
        for (float v : line) infinite += std::isinf(v) || std::isnan(v) ? 1 : 0;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.angle[k - 1]), std::bit_cast<std::uint32_t>(rule))
          << "row " << n << ", cell " << k;
      ++angles;
    }
  }
  // Every kind of outcome occurs.
  EXPECT_GT(taken, 10000);
  EXPECT_GT(refused, 1000);
  EXPECT_GT(angles, 100000);
  EXPECT_GT(infinite, 100);
  // The rule finds a descent for every cell with a lower neighbour, so none is left undone here.
  EXPECT_EQ(undone, 0);
}

INSTANTIATE_TEST_SUITE_P(FacetAngle, FacetRuleOnEveryTarget, testing::ValuesIn(simd_targets()), target_name);

}  // namespace
}  // namespace kestrand
