#include "platform/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace kestrand {
namespace {

using Index = std::vector<std::int32_t>;

// The permutation a stable sort gives (1-based).
template <typename T>
Index stable_reference(const std::vector<T>& v) {
  Index idx(v.size());
  std::iota(idx.begin(), idx.end(), 1);
  std::stable_sort(idx.begin(), idx.end(),
                   [&](std::int32_t a, std::int32_t b) { return v[a - 1] < v[b - 1]; });
  return idx;
}

// The plain index merge as the sort is written: pairs, then runs merged through a work array of
// positions, every comparison reading the values through the positions. It fixes the order the
// sort gives to NaN, which no comparison-based reference defines.
Index plain_index_merge(const std::vector<float>& v) {
  const size_t n = v.size();
  Index idx(n);
  if (n == 0) return idx;
  if (n == 1) return {1};
  for (size_t k = 0; k + 1 < n; k += 2) {
    const bool keep = v[k] <= v[k + 1];
    idx[k] = static_cast<std::int32_t>(keep ? k + 1 : k + 2);
    idx[k + 1] = static_cast<std::int32_t>(keep ? k + 2 : k + 1);
  }
  if (n % 2) idx[n - 1] = static_cast<std::int32_t>(n);
  Index work(n);
  for (size_t run = 2; run < n; run *= 2) {
    for (size_t s = 0; s + run < n; s += 2 * run) {
      const size_t e = std::min(s + 2 * run, n);
      std::copy(idx.begin() + s, idx.begin() + s + run, work.begin());
      size_t a = 0, b = s + run, o = s;
      while (a < run && b < e) idx[o++] = v[idx[b] - 1] < v[work[a] - 1] ? idx[b++] : work[a++];
      while (a < run) idx[o++] = work[a++];
    }
  }
  return idx;
}

TEST(SortIndex, SmallCases) {
  // Each case takes a fresh index vector (a reused one makes GCC 12 warn of a false overflow at -O3).
  Index idx(4, 0);
  SortIndexR4(std::vector<float>{5, 3, 5, 3}, idx);
  EXPECT_EQ(idx, (Index{2, 4, 1, 3}));
  idx = Index(2, 0);
  SortIndexR4(std::vector<float>{7, 7}, idx);
  EXPECT_EQ(idx, (Index{1, 2}));
  idx = Index(1, 0);
  SortIndexR4(std::vector<float>{-4}, idx);
  EXPECT_EQ(idx, (Index{1}));
  idx = Index(4, 0);
  SortIndexR8(std::vector<double>{5, 5, 1, 5}, idx);
  EXPECT_EQ(idx, (Index{3, 1, 2, 4}));
  SortIndexI4(std::vector<std::int32_t>{3, 1, 3, 2}, idx);
  EXPECT_EQ(idx, (Index{2, 4, 1, 3}));
  idx = Index(3, 0);
  SortIndexR8(std::vector<double>{3.0, 1.0, 2.0}, idx);
  EXPECT_EQ(idx, (Index{2, 3, 1}));
  // Reversed: the positions backwards; sorted: the identity.
  idx = Index(8, 0);
  SortIndexR8(std::vector<double>{8, 7, 6, 5, 4, 3, 2, 1}, idx);
  EXPECT_EQ(idx, (Index{8, 7, 6, 5, 4, 3, 2, 1}));
  SortIndexR8(std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}, idx);
  EXPECT_EQ(idx, (Index{1, 2, 3, 4, 5, 6, 7, 8}));
  idx = Index(4, 0);
  // Descending with the stable tie rule: read backwards, the higher index of equal values first.
  SortIndexR4(std::vector<float>{2, 9, 2, 9}, idx);
  EXPECT_EQ(Index(idx.rbegin(), idx.rend()), (Index{4, 2, 3, 1}));
}

TEST(SortIndex, TheShorterArraySetsTheLength) {
  // A shorter index ranks only the first values.
  Index idx(3, 0);
  SortIndexR4(std::vector<float>{9, 8, 7, 1, 0}, idx);
  EXPECT_EQ(idx, (Index{3, 2, 1}));
  // A longer index keeps its entries beyond the values.
  idx.assign(5, -7);
  SortIndexR4(std::vector<float>{4, 2, 3}, idx);
  EXPECT_EQ(idx, (Index{2, 3, 1, -7, -7}));
  // No values: nothing written.
  idx.assign(2, -7);
  SortIndexR4(std::vector<float>{}, idx);
  EXPECT_EQ(idx, (Index{-7, -7}));
}

TEST(SortIndex, EqualsAStableSortOnAllShortLengths) {
  std::mt19937 rng(12345);
  for (int n = 1; n <= 70; ++n) {
    for (int rep = 0; rep < 20; ++rep) {
      std::uniform_int_distribution<int> d(0, n / 3 + 1);
      std::vector<float> r4(static_cast<size_t>(n));
      std::vector<std::int32_t> i4(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) i4[static_cast<size_t>(k)] = d(rng) - 2;
      for (int k = 0; k < n; ++k)
        r4[static_cast<size_t>(k)] = static_cast<float>(i4[static_cast<size_t>(k)]) * 0.5f;
      Index got(static_cast<size_t>(n));
      SortIndexR4(r4, got);
      ASSERT_EQ(got, stable_reference(r4)) << "n " << n << " rep " << rep;
      SortIndexI4(i4, got);
      ASSERT_EQ(got, stable_reference(i4)) << "n " << n << " rep " << rep;
      const std::vector<double> r8(r4.begin(), r4.end());
      SortIndexR8(r8, got);
      ASSERT_EQ(got, stable_reference(r8)) << "n " << n << " rep " << rep;
      const std::vector<std::int64_t> i8(i4.begin(), i4.end());
      SortIndexI8(i8, got);
      ASSERT_EQ(got, stable_reference(i8)) << "n " << n << " rep " << rep;
    }
  }
}

TEST(SortIndex, MillionValuesWithManyTiesEqualAStableSort) {
  const std::uint32_t seed = 20240611;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 999);
  std::vector<float> r4(1000000);
  std::vector<double> r8(100000);
  for (float& v : r4) v = static_cast<float>(d(rng)) * 0.25f;
  for (double& v : r8) v = static_cast<double>(d(rng)) / 3.0;
  Index got(r4.size());
  SortIndexR4(r4, got);
  EXPECT_EQ(got, stable_reference(r4)) << "seed " << seed;
  got.resize(r8.size());
  SortIndexR8(r8, got);
  EXPECT_EQ(got, stable_reference(r8)) << "seed " << seed;
}

TEST(SortIndex, NaNsFallWhereThePlainIndexMergePutsThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(99);
  for (int n = 1; n <= 40; ++n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = rng() % 4 == 0 ? nan : static_cast<float>(rng() % 5);
    Index got(v.size());
    SortIndexR4(v, got);
    ASSERT_EQ(got, plain_index_merge(v)) << "n " << n;
  }
}

// 64-bit integers compare as integers: the extremes and neighbours that a double cannot tell apart.
TEST(SortIndex, I8RightAtTheExtremesAndStable) {
  const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  const std::int64_t big = std::int64_t{1} << 53;
  const std::vector<std::int64_t> v = {hi, lo, 0, hi - 1, lo, big + 1, big, hi};
  Index idx(v.size(), 0);
  SortIndexI8(v, idx);
  EXPECT_EQ(idx, (Index{2, 5, 3, 7, 6, 4, 1, 8}));
}

TEST(SortIndex, RealsStableWithNaNsLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> v = {2.0, nan, 1.0, 2.0, nan, -0.5};
  std::vector<std::int32_t> order(v.size());
  SortIndex<double>(v, order, IndexSortNaN::last);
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
