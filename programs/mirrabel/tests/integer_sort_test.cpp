/*
 * Checks that SORTI puts 32-bit integers in the same ascending order as std::sort, on hand-picked
 * vectors and on seeded random ones. Each case sorts one copy with std::sort and another in place
 * with SORTI, while a fresh SortiTrace records figures on how the sort ran.
 */
#include "mirrabel/integer_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace kestrand::mirrabel {
namespace {

TEST(Sorti, SmallAndSpecialVectors) {
  struct Case {
    std::vector<std::int32_t> in;
    std::int32_t partitions;
  };
  std::vector<std::int32_t> descending15, ascending40,
      sixteen = {9, 3, 7, 1, 8, 2, 6, 4, 5, 0, 15, 11, 13, 12, 14, 10};
  for (std::int32_t v = 15; v >= 1; --v) descending15.push_back(v);
  // Thirteen runs of three equal values and a single 13 at the end: input already in order, with
  // duplicates.
  for (std::int32_t v = 0; v < 40; ++v) ascending40.push_back(v / 3);
  const std::vector<Case> cases = {
      {{}, 0},
      {{42}, 0},
      {descending15, 0},  // insertion alone
      {sixteen, 1},       // one partition, then insertion on each part
      // Partition counts of the rest are not fixed here (-1).
      {{5, 5, 1, 5, 1, 1, 5, 5, 1, 1, 5, 1, 5, 5, 1, 1, 5, 1, 1, 5}, -1},
      {{3, INT_MIN, 0, INT_MAX, -1, INT_MIN + 1, 7, 2, 2, -7, 9, 1, 0, -3, 4, 6, 8, 5}, -1},
      {ascending40, -1},
      {std::vector<std::int32_t>(33, 4), -1},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> v = c.in, want = c.in;
    std::sort(want.begin(), want.end());
    SortiTrace t;
    SORTI(v, &t);
    EXPECT_EQ(v, want);
    if (c.partitions >= 0) {
      EXPECT_EQ(t.partitions, c.partitions) << c.in.size();
    }
  }
}

TEST(Sorti, EqualsStdSortOnSeededRandomVectors) {
  std::mt19937 rng(20240607);
  for (std::size_t n : {17u, 100u, 1000u, 65536u, 1000000u}) {
    for (int range : {3, 1000, INT_MAX}) {
      if (n == 1000000u && range == 1000) continue;
      // The full range starts at INT_MIN because -INT_MAX would leave that one value out. Range 3
      // gives just seven distinct values, so even 17 elements must repeat some.
      std::uniform_int_distribution<std::int32_t> pick(range == INT_MAX ? INT_MIN : -range, range);
      std::vector<std::int32_t> v(n);
      for (auto& x : v) x = pick(rng);
      std::vector<std::int32_t> want = v;
      std::sort(want.begin(), want.end());
      SortiTrace t;
      SORTI(v, &t);
      ASSERT_EQ(v, want) << n << " " << range;
      EXPECT_LE(t.deepest, 50);
    }
  }
}

}  // namespace
}  // namespace kestrand::mirrabel
