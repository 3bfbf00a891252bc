/*
 * Checks extremes, counts, mean, variance and quantiles of grids against results worked out by
 * hand or by a plain sort. Most grids mix nodata cells with valid ones, so a function that failed
 * to skip nodata would give a visibly different number. Grids with no valid cell are covered too,
 * and the outcome depends on the function: a start value, NaN, or results left as they were.
 * Several tests repeat their checks in memory and in a scratch file.
 */
#include "grid/grid_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "lib/grid/tests/grid_ops_test_support.h"

namespace kestrand {
namespace {

using gridops_test::make_grid;
using gridops_test::Owned;
using gridops_test::ScratchScope;

TEST(GridStatistics, MinMaxStartValuesAndRanges) {
  ScratchScope scratch;
  for (bool disk : {false, true}) {
    SCOPED_TRACE(gridops_test::storage_label(disk));
    Owned<std::int8_t> i1;
    make_grid<std::int8_t>(i1.g, disk, {{-20, -16}, {-128, -100}}, -99.0f);
    // The largest cell is -16, so -15 is a start value that no cell exceeded.
    EXPECT_EQ(MaxI1(i1.g), -15);

    Owned<float> r4;
    make_grid<float>(r4.g, disk, {{-9999.0f, -3.0f, 0.0f}, {-1.0f, -9999.0f, -2.0f}});
    // The flag limits the search to cells above zero. The largest valid cell is 0, which does not
    // count, so the start value, the largest float, comes back.
    EXPECT_EQ(MinR4(r4.g, std::nullopt, true), 3.4028235e38f);
    EXPECT_EQ(MinR4(r4.g), -3.0f);
    // With the last flag set nodata cells take part, and -9999 is then the smallest.
    EXPECT_EQ(MinR4(r4.g, std::nullopt, std::nullopt, true), -9999.0f);
    EXPECT_EQ(MaxR4(r4.g), 0.0f);
    // The range covers -1 and a nodata cell in row 2; the 0 in row 1 would win if the range were
    // ignored.
    EXPECT_EQ(MaxR4(r4.g, CellRange{1, 2, 2, 2}), -1.0f);
    EXPECT_EQ(MaxR4(r4.g, CellRange{2, 1, 1, 2}), -9999.0f);  // empty range: the start value
    EXPECT_EQ(MaxR4(r4.g, std::nullopt, -0.5f), -1.0f);       // only cells below the cut-off
    EXPECT_EQ(CountValidR4(r4.g), 4);

    Owned<std::int32_t> i4;
    make_grid<std::int32_t>(i4.g, disk, {{-9999, 0, 7}, {3, -5, -9999}});
    EXPECT_EQ(maxI4(i4.g), 7);
    EXPECT_EQ(MinI4(i4.g), -5);
    // Zero is not positive, so 3 is chosen from 0, 7, 3 and -5.
    EXPECT_EQ(MinI4(i4.g, std::nullopt, true), 3);
    EXPECT_EQ(MinI4(i4.g, CellRange{2, 2, 1, 1}, true), 2147483647);
    EXPECT_EQ(CountPositiveI4(i4.g), 2);
    Owned<std::int32_t> none;
    make_grid<std::int32_t>(none.g, disk, {{-9999, -9999}});
    EXPECT_EQ(maxI4(none.g), -9999);
  }
}

TEST(GridStatistics, MeanVarianceAndStandardDeviation) {
  ScratchScope scratch;
  for (bool disk : {false, true}) {
    Owned<float> g;
    make_grid<float>(g.g, disk, {{1.0f, 2.0f, -9999.0f}, {3.0f, 4.0f, -9999.0f}});
    float mean = 0, var = 0, sd = 0;
    meanR4(g.g, mean, &var, &sd);
    EXPECT_EQ(mean, 2.5f);
    // The squared deviations 2.25, 0.25, 0.25 and 2.25 add up to 5, divided by the 4 valid cells,
    // not by 3.
    EXPECT_EQ(var, 1.25f);
    EXPECT_FLOAT_EQ(sd, 1.118034f);
  }
  Owned<float> empty;
  make_grid<float>(empty.g, false, {{-9999.0f}});
  float mean = 0, var = 0;
  meanR4(empty.g, mean, &var);
  EXPECT_TRUE(std::isnan(mean));
  EXPECT_TRUE(std::isnan(var));
}

TEST(GridStatistics, ExactQuantilesOfOneToTenInAnyOrder) {
  ScratchScope scratch;
  const std::vector<float> fractions = {0.5f, 0.25f, 0.05f, 0.15f, 0.95f, 1.0f, 1.5f};
  // Results keep the order of the fractions. A fraction of 0.25 is position 2.5 among ten values,
  // halfway between 2 and 3; 0.05 and 0.15 both give the minimum, and fractions from 1 upwards the
  // maximum.
  const std::vector<float> expected = {5.0f, 2.5f, 1.0f, 1.0f, 9.5f, 10.0f, 10.0f};
  std::vector<float> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::mt19937 rng(7);
  for (int trial = 0; trial < 4; ++trial) {
    std::shuffle(values.begin(), values.end(), rng);
    std::vector<float> row = values;
    // The nodata cell moves one place further in each trial, so its position must not matter.
    row.insert(row.begin() + trial, -9999.0f);
    for (bool disk : {false, true}) {
      Owned<float> g;
      make_grid<float>(g.g, disk, {row});
      std::vector<float> results;
      quantileR4(g.g, fractions, results);
      EXPECT_EQ(results, expected);
    }
  }
}

TEST(GridStatistics, QuantileSortEqualsPlainSortOnRandomValues) {
  const unsigned seed = 20240611;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 9);
  std::normal_distribution<float> value(0.0f, 1000.0f);
  std::vector<float> v(64 * 64);
  for (float& x : v) {
    int k = pick(rng);
    x = k == 0 ? 0.0f : k == 1 ? -0.0f : k == 2 ? 7.0f : value(rng);  // many equal values and zeros
  }
  std::vector<float> ref = v;
  // Plain < treats -0.0 and 0.0 as equal; the reference puts -0.0 first, since the bitwise
  // comparison below would notice any other order.
  std::stable_sort(ref.begin(), ref.end(),
                   [](float a, float b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); });
  sort_quantile_values(v);
  EXPECT_TRUE(gridops_test::same_bits(v, ref)) << "seed " << seed;
  // NaN has no place under <, so the sort must put it last explicitly.
  std::vector<float> withNaN = {3.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f};
  sort_quantile_values(withNaN);
  EXPECT_EQ(withNaN[0], -1.0f);
  EXPECT_EQ(withNaN[1], 3.0f);
  EXPECT_TRUE(std::isnan(withNaN[2]));
}

TEST(GridStatistics, ApproximateQuantilesUseTenThousandBins) {
  // 20000 valid cells 1..20000 (one nodata cell besides).
  std::vector<float> row;
  for (int i = 1; i <= 20000; ++i) row.push_back(static_cast<float>(i));
  row.push_back(-9999.0f);
  Owned<float> g;
  make_grid<float>(g.g, false, {row});
  std::vector<float> results;
  // 0.0001 of 20000 cells is 2, and the first bin, from 1 to about 3, already holds the cells 1
  // and 2.
  quantileR4(g.g, {1.0f, 0.0001f, 0.5f, 0.25f}, results, true);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0], 20000.0f);  // the maximum
  EXPECT_EQ(results[1], 1.0f);      // not above the first bin's share: the minimum
  // Otherwise a bin limit L(j) = j * width + minimum, within a bin or two of the true quantile.
  const float width = (20000.0f - 1.0f) / 10000.0f;
  for (float q : {results[2], results[3]}) {
    // Rounding recovers the bin number; the result must then be reproduced exactly by the same
    // float arithmetic.
    const float j = std::round((q - 1.0f) / width);
    EXPECT_EQ(q, j * width + 1.0f);
  }
  EXPECT_NEAR(results[2], 10000.0f, 2 * width);
  EXPECT_NEAR(results[3], 5000.0f, 2 * width);
  std::vector<float> exact;
  quantileR4(g.g, {0.5f}, exact);
  EXPECT_EQ(exact[0], 10000.0f);
}

TEST(GridStatistics, QuantilesOfGridWithoutValidCellsLeaveResults) {
  Owned<float> g;
  make_grid<float>(g.g, false, {{-9999.0f, -9999.0f}});
  std::vector<float> results = {42.0f};
  quantileR4(g.g, {0.5f}, results);
  // Neither method reports the lack of data through the results, so a caller sees its earlier
  // value of 42 again.
  EXPECT_EQ(results[0], 42.0f);
  quantileR4(g.g, {0.5f}, results, true);
  EXPECT_EQ(results[0], 42.0f);
}

}  // namespace
}  // namespace kestrand
