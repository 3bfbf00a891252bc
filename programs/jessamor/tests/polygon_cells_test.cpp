// Gathering the valid cells of each polygon: the one-scan sums and the grouped values against a
// plain per-polygon reference on seeded random grids; the rank rule, the proportions and field
// names of a run, and the fitting of table values to their length.
#include "jessamor/polygon_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "jessamor/polygon_statistics.h"
#include "jessamor/summary_tables.h"

namespace kestrand::jessamor {
namespace {

// Grids of `ncols` x `nrows` cells in memory, on one frame.
template <typename T>
void make_grid(GridT<T>& g, int ncols, int nrows, float nodata) {
  CreateGridOptions o;
  o.ncols = ncols;
  o.nrows = nrows;
  o.cellsize = 1.0;
  o.nodata = nodata;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  // A failed ASSERT leaves just this helper, not the test that called it, so the caller would go
  // on with the grid as it stands.
  ASSERT_EQ(g.status, 0);
}

TEST(PolygonCells, SumsAndValuesEqualAPlainScanPerPolygon) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    // Sizes run from 1 to 64 and records from 1 to 9, so one-cell grids and records without a
    // single cell can come up. Taking remainders of rng() keeps the draws the same with every
    // standard library, which the standard distributions do not promise.
    const int ncols = 1 + static_cast<int>(rng() % 64), nrows = 1 + static_cast<int>(rng() % 64);
    const std::int64_t nrec = 1 + rng() % 9;
    const float nodata = seed % 2 ? -9999.0f : -3.4028235e38f;
    I4GRID_TYPE polys;
    R4GRID_TYPE raster;
    make_grid(polys, ncols, nrows, -9999.0f);
    make_grid(raster, ncols, nrows, nodata);
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) {
        // Record numbers 0..nrec+1 (the last one beyond the table), some nodata and NaN values.
        polys.val(c, r) = static_cast<std::int32_t>(rng() % (nrec + 2));
        // About one cell in ten gets nodata and one in ten NaN. The others are eighths from -125
        // to 125, which a double adds without rounding, so the sums below can be compared exactly,
        // whatever the order of adding.
        const unsigned k = rng() % 10;
        raster.val(c, r) = k == 0   ? nodata
                           : k == 1 ? std::numeric_limits<float>::quiet_NaN()
                                    : static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 8.0f;
      }
    std::vector<std::int64_t> count, start;
    std::vector<double> sum;
    std::vector<float> values;
    polygon_sums(polys, raster, nrec, count, sum);
    // The room counted per polygon here is an input of polygon_values, so polygon_room has to run
    // first.
    std::vector<std::int64_t> room;
    polygon_room(polys, nrec, room);
    polygon_values(polys, raster, nrec, room, start, values);
    ASSERT_EQ(count.size(), static_cast<size_t>(nrec)) << "seed " << seed;
    // One entry more than there are records: the values of polygon p lie from start[p - 1] up to,
    // but not including, start[p], and the last polygon needs an end too.
    ASSERT_EQ(start.size(), static_cast<size_t>(nrec + 1)) << "seed " << seed;
    for (std::int64_t p = 1; p <= nrec; ++p) {
      std::vector<float> want;
      double s = 0.0;
      // Records 0 and nrec + 1 match no p and so drop out. NaN differs from any nodata value, so
      // it counts as a valid cell and turns the whole sum of its polygon into NaN.
      for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
          if (polys.val(c, r) == p && raster.val(c, r) != nodata) {
            want.push_back(raster.val(c, r));
            s += raster.val(c, r);
          }
      const auto i = static_cast<size_t>(p - 1);
      EXPECT_EQ(count[i], static_cast<std::int64_t>(want.size())) << "seed " << seed << " polygon " << p;
      EXPECT_TRUE(sum[i] == s || (std::isnan(sum[i]) && std::isnan(s))) << "seed " << seed;
      // The loop below reads want.size() values from start[i], so a wrong group length has to end
      // the test here. A polygon without cells has two equal starts.
      ASSERT_EQ(start[i + 1] - start[i], static_cast<std::int64_t>(want.size())) << "seed " << seed;
      // Values are compared place by place, so each group must keep the row by row order of the
      // scan.
      for (size_t k = 0; k < want.size(); ++k) {
        const float got = values[static_cast<size_t>(start[i]) + k];
        EXPECT_TRUE(got == want[k] || (std::isnan(got) && std::isnan(want[k]))) << "seed " << seed;
      }
    }
  }
}

TEST(PolygonCells, SortPutsNaNLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> v = {3.0f, nan, -1.0f, 2.0f, nan, -7.5f};
  // NaN compares false with every number, so a plain less-than is no valid order for a sort once
  // NaN is present.
  sort_values(v);
  EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 4), (std::vector<float>{-7.5f, -1.0f, 2.0f, 3.0f}));
  EXPECT_TRUE(std::isnan(v[4]) && std::isnan(v[5]));
}

TEST(PolygonCells, RanksOfProportions) {
  // The five sorted values 2, 3, 5, 7, 11: p 0 -> 2, 0.25 -> 2, 0.5 -> 5, 1 -> 11; four values:
  // the median is the second.
  const std::vector<float> five = {2, 3, 5, 7, 11};
  // The expected ranks are n * p rounded to the nearest whole number, halves upward, and at least
  // 1: 5 * 0.25 = 1.25 gives 1, 5 * 0.5 = 2.5 gives 3, and p = 0 gives 1.
  struct Case {
    std::int64_t n;
    float p;
    std::int64_t rank;
  } cases[] = {{5, 0.0f, 1}, {5, 0.25f, 1}, {5, 0.5f, 3}, {5, 1.0f, 5}, {4, 0.5f, 2},
               {1, 0.5f, 1}, {8, 0.75f, 6}, {3, 0.5f, 2}, {7, 0.5f, 4}};
  for (const Case& c : cases) EXPECT_EQ(cdf_rank(c.n, c.p), c.rank) << c.n << " " << c.p;
  // Ranks count from 1 and the vector from 0: rank 3 is five[2], the value 5.
  EXPECT_EQ(five[static_cast<size_t>(cdf_rank(5, 0.5f) - 1)], 5.0f);
}

TEST(PolygonStatistics, ProportionsAndFieldNamesOfARun) {
  JessamorSettings s;
  EXPECT_TRUE(run_proportions(s).empty());
  s.nbins = 4;
  EXPECT_EQ(run_proportions(s), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
  // One bin gives the single proportion 0, not the pair 0 and 1 that the pattern of four bins
  // suggests.
  s.nbins = 1;
  EXPECT_EQ(run_proportions(s), (std::vector<float>{0.0f}));
  s.cdfAtFlag = true;
  s.CDFvalue = {0.5f};
  EXPECT_EQ(run_proportions(s), (std::vector<float>{0.5f}));
  s.nbins = 100;
  // CDFvalue still holds 0.5 here, but with the flag off the bins decide: 100 bins give 101
  // proportions, from 0 to 1.
  s.cdfAtFlag = false;
  const std::vector<float> p = run_proportions(s);
  ASSERT_EQ(p.size(), 101u);
  // The trailing blank of the name is dropped before the percentage is added.
  EXPECT_EQ(distribution_field_name("grad ", p[0]), "grad_0");
  EXPECT_EQ(distribution_field_name("grad", p[1]), "grad_1");
  EXPECT_EQ(distribution_field_name("grad", p[100]), "grad_100");
  EXPECT_EQ(distribution_field_name("", 0.5f), "_50");
  // 0.125 is 12.5 percent, and the half goes up to 13.
  EXPECT_EQ(distribution_field_name("E", 0.125f), "E_13");
}

TEST(SummaryTables, ValueTextsKeepTheirWholePart) {
  struct Case {
    const char* text;
    std::int32_t length;
    const char* want;
  } cases[] = {
      {"12345.678901", 8, "12345.67"},     {"1.50000", 15, "1.50000"},
      {"123456789.00000", 8, "123456789"}, {"-1234.5", 5, "-1234"},
      {"-9999.00000", 15, "-9999.00000"},  {"42", 1, "42"},
  };
  // Text is cut, not rounded: 12345.678901 at length 8 becomes 12345.67. Digits before the point
  // stay even when they exceed the length, and a cut that reaches the point leaves none behind.
  for (const Case& c : cases) EXPECT_EQ(fit_value_text(c.text, c.length), c.want) << c.text;
}

}  // namespace
}  // namespace kestrand::jessamor
