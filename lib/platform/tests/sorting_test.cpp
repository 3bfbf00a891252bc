#include "platform/sorting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kestrand {
namespace {

TEST(SortIndex, RealsStableWithNaNsLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> v = {2.0, nan, 1.0, 2.0, nan, -0.5};
  std::vector<std::int32_t> order(v.size());
  SortIndex<double>(v, order);
  EXPECT_EQ(order, (std::vector<std::int32_t>{6, 3, 1, 4, 2, 5}));
}

TEST(QuickSort, EqualsStdSortOnSeededRandomFloatsWithManyTies) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, 20);
    std::vector<float> a(5000 + seed * 101);
    for (float& x : a) x = static_cast<float>(d(rng)) * 0.25f;
    std::vector<float> want = a;
    std::sort(want.begin(), want.end());
    quick_sort(std::span<float>(a));
    EXPECT_EQ(a, want) << "seed " << seed;
  }
}

}  // namespace
}  // namespace kestrand
