/*
 * Checks the sorting and searching helpers: quicksort with its partition and insertion steps, a
 * stable index sort, bracket search and mode. Quicksort leaves short ranges unsorted and an
 * insertion pass finishes them, so tests look at both the steps and the whole. Random inputs come
 * from fixed seeds and are compared with the standard library or a simple reference. Positions
 * passed to or returned by these helpers count from 1.
 */
#include "variants/sediment/sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/console_capture.h"

namespace kestrand::sediment {
namespace {

template <typename T, typename Gen>
std::vector<T> random_values(std::mt19937& rng, size_t n, Gen gen) {
  std::vector<T> v(n);
  for (T& x : v) x = gen(rng);
  return v;
}

TEST(SedimentQuickSort, EqualsStdSortOnSeededRandomArrays) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    // Seeds 1 to 20 give every length from 0 to 19, which takes in both sides of the limit between
    // 17 and 18 elements; later seeds draw lengths up to 10000.
    const size_t n = seed <= 20 ? seed - 1 : std::uniform_int_distribution<size_t>(0, 10000)(rng);
    // Narrow value ranges give long runs of equal values.
    const int spread = seed % 3 == 0 ? 5 : 1000000;
    std::uniform_int_distribution<int> ints(-spread, spread);
    auto r8 = random_values<double>(rng, n, [&](std::mt19937& g) { return ints(g) / 7.0; });
    auto r4 =
        random_values<float>(rng, n, [&](std::mt19937& g) { return static_cast<float>(ints(g)) / 3.0f; });
    auto i4 = random_values<std::int32_t>(rng, n, [&](std::mt19937& g) { return ints(g); });
    // The copies must be taken before the sorts, which work in place.
    auto w8 = r8;
    auto w4 = r4;
    auto wi = i4;
    std::sort(w8.begin(), w8.end());
    std::sort(w4.begin(), w4.end());
    std::sort(wi.begin(), wi.end());
    QuickSortR8(r8);
    QuickSortR4(r4);
    QuickSortI4(i4);
    EXPECT_EQ(r8, w8) << "seed " << seed;
    EXPECT_EQ(r4, w4) << "seed " << seed;
    EXPECT_EQ(i4, wi) << "seed " << seed;
  }
}

TEST(SedimentQuickSort, SeventeenElementsAreLeftToTheInsertionPassEighteenArePartitioned) {
  // A fixed shuffle of 1..17 and of 1..18.
  std::vector<double> seventeen, eighteen;
  // 7 shares no factor with 17, nor 5 with 18, so each formula yields every number once. Distinct
  // values are what allow the strict comparison of the two parts further down.
  for (int i = 0; i < 17; ++i) seventeen.push_back((i * 7) % 17 + 1);
  for (int i = 0; i < 18; ++i) eighteen.push_back((i * 5) % 18 + 1);
  const auto before = seventeen;
  // The bounds are 1-based and inclusive, so 1 to 17 is the whole vector and must come back
  // untouched.
  QuickSortR8Step(seventeen, 1, 17);
  EXPECT_EQ(seventeen, before);
  const auto unsplit = eighteen;
  QuickSortR8Step(eighteen, 1, 18);
  // One partition around the median of three: a left part whose values are all below those of the
  // right part, the parts themselves left unsorted for the insertion pass.
  EXPECT_NE(eighteen, unsplit);
  EXPECT_FALSE(std::is_sorted(eighteen.begin(), eighteen.end()));
  bool split = false;
  // The position of the cut is not fixed by the test: any h will do where the largest value before
  // it is below the smallest after it.
  for (size_t h = 1; h < 18; ++h)
    split = split || *std::max_element(eighteen.begin(), eighteen.begin() + h) <
                         *std::min_element(eighteen.begin() + h, eighteen.end());
  EXPECT_TRUE(split);
  InsertionSortR8(eighteen);
  EXPECT_TRUE(std::is_sorted(eighteen.begin(), eighteen.end()));
  std::vector<float> f(17, 1.0f);
  // The 2 in front of sixteen ones is out of order, so its staying there shows that the float
  // version also skips 17 elements.
  f[0] = 2.0f;
  QuickSortStep(f, 1, 17);
  EXPECT_EQ(f[0], 2.0f);
}

TEST(SedimentQuickSort, EmptyOneAndMillionEqualValues) {
  std::vector<double> none;
  // There is nothing to compare afterwards; the call just has to return.
  QuickSortR8(none);
  std::vector<std::int32_t> one = {5};
  QuickSortI4(one);
  EXPECT_EQ(one, std::vector<std::int32_t>{5});
  // A million equal values (and a million of two values) sort without a deep call chain.
  std::vector<std::int32_t> equal(1000000, 7);
  QuickSortI4(equal);
  EXPECT_TRUE(std::all_of(equal.begin(), equal.end(), [](std::int32_t v) { return v == 7; }));
  std::vector<float> two(1000000);
  // 2654435761 leaves remainder 1 when divided by 3, so with a 64-bit size_t the ones fall on
  // indices 0, 3, 6 and so on.
  for (size_t i = 0; i < two.size(); ++i) two[i] = (i * 2654435761u) % 3 == 0 ? 1.0f : 0.0f;
  QuickSortR4(two);
  EXPECT_TRUE(std::is_sorted(two.begin(), two.end()));
}

TEST(SedimentQuickSort, NaNsSortAfterAllNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> a = {3.0, nan, -1.0, 2.0, nan, 0.5};
  // Thirty more values bring the length to 36, enough for the partition step to meet the NaNs and
  // not just the insertion pass.
  for (int i = 0; i < 30; ++i) a.push_back(30 - i);
  QuickSortR8(a);
  // The last two places are left out because NaN compares false with everything and has to be
  // tested separately.
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end() - 2));
  EXPECT_TRUE(std::isnan(a[a.size() - 1]) && std::isnan(a[a.size() - 2]));
  std::vector<float> b = {std::nanf(""), 2.0f, 1.0f};
  InsertionSortR4(b);
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(b[1], 2.0f);
  EXPECT_TRUE(std::isnan(b[2]));
}

TEST(SedimentSortIndexI4, StableOrderAndArraySizes) {
  // The result lists positions, not values: in 3, 1, 3, 2 the smallest is at 2, the next at 4, and
  // the equal threes follow in input order as 1 and 3. The size of `order` limits how many values
  // take part.
  struct Case {
    std::vector<std::int32_t> values;
    std::vector<std::int32_t> order;  // the order array on entry (its size matters)
    std::vector<std::int32_t> want;
  } cases[] = {
      {{3, 1, 3, 2}, {0, 0, 0, 0}, {2, 4, 1, 3}},
      {{5, 5, 5}, {0, 0, 0}, {1, 2, 3}},
      {{3, 1, 3, 2}, {0, 0}, {2, 1}},                              // shorter order: the first two values only
      {{3, 1, 3, 2}, {0, 0, 0, 0, -7, -8}, {2, 4, 1, 3, -7, -8}},  // longer: the rest unchanged
      {{9}, {0}, {1}},
      {{}, {-1}, {-1}},
  };
  for (Case& c : cases) {
    SortIndexI4(c.values, c.order);
    EXPECT_EQ(c.order, c.want);
  }
  // Against a plain stable merge on seeded random values with many ties.
  std::mt19937 rng(11u);
  std::uniform_int_distribution<int> d(0, 9);
  std::vector<std::int32_t> v(1000);
  for (auto& x : v) x = d(rng);
  std::vector<std::int32_t> order(v.size());
  SortIndexI4(v, order);
  std::vector<std::int32_t> want;
  // Collecting the positions of 0, then of 1 and so on gives the stable order directly, since ties
  // are met in input order.
  for (int value = 0; value <= 9; ++value)
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == value) want.push_back(static_cast<std::int32_t>(i + 1));
  EXPECT_EQ(order, want);
}

TEST(SedimentFindBracket, Table) {
  const std::vector<double> a = {1.0, 2.0, 2.0, 3.0};
  const std::vector<float> b = {1.0f, 2.0f, 2.0f, 3.0f};
  const double v[] = {0.5, 1.0, 2.0, 2.5, 3.0, 9.0};
  // The answer is the last position whose value does not exceed v, so 2.0 gives 3, the second of
  // the equal pair. Anything below the first value gives 1, and anything above the last gives the
  // last position.
  const std::int32_t want[] = {1, 1, 3, 3, 4, 4};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(FindBracketR8(a, v[i]), want[i]) << v[i];
    EXPECT_EQ(FindBracketR4(b, static_cast<float>(v[i])), want[i]) << v[i];
  }
  const std::vector<double> single = {4.0};
  EXPECT_EQ(FindBracketR8(single, 5.0), 1);
}

TEST(SedimentMode, Table) {
  // Zero and negative values are not counted, so 0 and -3 alone have no mode. Values tied for the
  // highest count are all returned, even when each occurs once.
  struct Case {
    std::vector<std::int32_t> values;
    std::vector<std::int32_t> want;
  } cases[] = {
      {{2, 7, 2, 7, 0, -1}, {2, 7}},
      {{4, 4, 9}, {4}},
      {{0, -3}, {}},
      {{6, 0, 6}, {6}},
      {{}, {}},
      {{1, 2000000000, 2000000000, 5}, {2000000000}},  // a wide range counted without a dense array
      {{1, 2000000000}, {1, 2000000000}},
  };
  for (const Case& c : cases) {
    // The leftover 99 must vanish, also when the result is empty.
    std::vector<std::int32_t> modes = {99};
    Mode(c.values, modes);
    EXPECT_EQ(modes, c.want);
  }
}

}  // namespace
}  // namespace kestrand::sediment
