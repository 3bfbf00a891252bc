#include "velquist/proportion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "grid/raster_header.h"
#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::velquist {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<double>>;

void make(R8GRID_TYPE& g, const Rows& rows, double cellsize = 10.0) {
  const int nr = static_cast<int>(rows.size()), nc = static_cast<int>(rows[0].size());
  CreateGrid(
      g, {.ncols = nc, .nrows = nr, .xmin = 0.0, .ymin = 0.0, .cellsize = cellsize, .initialValue = 0.0f});
  for (int r = 1; r <= nr; ++r)
    for (int c = 1; c <= nc; ++c) g.val(c, r) = rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
}
Rows cells(const R8GRID_TYPE& g) {
  Rows out(static_cast<size_t>(g.nrows), std::vector<double>(static_cast<size_t>(g.ncols)));
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c)
      out[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = g.val(c, r);
  return out;
}
MATCHER_P(NearRows, want, "") {
  for (size_t r = 0; r < want.size(); ++r)
    for (size_t c = 0; c < want[r].size(); ++c)
      if (std::fabs(arg[r][c] - want[r][c]) > 1e-12) {
        *result_listener << "cell (" << c + 1 << ", " << r + 1 << ") is " << arg[r][c] << ", not "
                         << want[r][c];
        return false;
      }
  return true;
}

constexpr double X = -9999.0;

// Products 4, 3, 2 and 1 (density times delivery) rank to 0.4, 0.7, 0.9 and 1.0; a density cell
// without delivery ends at -9999; equal traversal values rank by scan order; traversal values
// above 1 are left out; the maximum proportion is the smaller of the two where both exist.
TEST(Proportion, RanksProductsAndTraversalsWithoutBuffer) {
  R8GRID_TYPE density, traversal, delivery;
  make(density, {{4.0, 6.0, 0.0}, {1.0, 2.0, 5.0}});
  make(delivery, {{1.0, 0.5, 1.0}, {2.0, 0.5, 0.0}});  // products 4, 3; 2, 1; (5 x 0)
  make(traversal, {{0.5, 0.5, 1.5}, {1.0, 0.0, -3.0}});
  ConsoleCapture capture;
  Proportion(density, traversal, delivery, 0.0f);
  EXPECT_EQ(capture.lines(), (Lines{" Calculating proportions"}));
  EXPECT_THAT(cells(density), NearRows(Rows{{0.4, 0.7, X}, {0.9, 1.0, X}}));
  // Traversal 1.0 ranks first (largest: 0.5 of the total 2.0); the two 0.5 cells follow in scan
  // order, the later one ranking above the earlier: 0.75, then 1.0 for the first.
  EXPECT_THAT(cells(traversal), NearRows(Rows{{1.0, 0.75, X}, {0.5, X, X}}));
  EXPECT_THAT(cells(delivery), NearRows(Rows{{0.4, 0.7, X}, {0.5, X, X}}));
}

TEST(Proportion, EqualProductsRankByScanOrder) {
  R8GRID_TYPE density, traversal, delivery;
  make(density, {{0.0, 2.0}, {2.0, 0.0}});
  make(delivery, {{0.0, 1.0}, {1.0, 0.0}});
  make(traversal, {{0.0, 0.0}, {0.0, 0.0}});
  ConsoleCapture capture;
  Proportion(density, traversal, delivery, 0.0f);
  EXPECT_EQ(density.val(2, 1), 1.0);
  EXPECT_EQ(density.val(1, 2), 0.5);
  // No traversal value in (0, 1]: nothing ranked, every maximum proportion -9999.
  EXPECT_THAT(cells(delivery), NearRows(Rows{{X, X}, {X, X}}));
  EXPECT_THAT(cells(traversal), NearRows(Rows{{X, X}, {X, X}}));
}

TEST(Proportion, NoSourceCellReportsAndLeavesTheGrids) {
  R8GRID_TYPE density, traversal, delivery;
  const Rows d = {{1.0, 0.0}, {-9999.0, 2.0}}, v = {{0.0, 1.0}, {1.0, -9999.0}}, t = {{0.2, 3.0}, {0.0, 1.0}};
  make(density, d);
  make(delivery, v);
  make(traversal, t);
  ConsoleCapture capture;
  Proportion(density, traversal, delivery);
  EXPECT_EQ(capture.lines(),
            (Lines{" Calculating proportions", "", " ERROR: Proportion in LandslideModule",
                   " No cells had landslide density and delivery probability both greater than zero"}));
  EXPECT_EQ(cells(density), d);
  EXPECT_EQ(cells(delivery), v);
  EXPECT_EQ(cells(traversal), t);
}

// One source cell on 10 m cells with a 30 m buffer: every cell within 30 m takes its 1.0.
TEST(Proportion, BufferSpreadsTheSmallestProportionOverTheDisc) {
  R8GRID_TYPE density, traversal, delivery;
  Rows zero(9, std::vector<double>(9, 0.0));
  make(density, zero);
  make(delivery, zero);
  make(traversal, zero);
  density.val(5, 5) = 3.0;
  delivery.val(5, 5) = 0.5;
  traversal.val(5, 5) = 0.25;
  ConsoleCapture capture;
  Proportion(density, traversal, delivery, 30.0f);
  for (int r = 1; r <= 9; ++r)
    for (int c = 1; c <= 9; ++c) {
      const bool near = std::hypot(c - 5, r - 5) * 10.0 <= 30.0;
      EXPECT_EQ(density.val(c, r), near ? 1.0 : X) << c << "," << r;
      EXPECT_EQ(traversal.val(c, r), near ? 1.0 : X) << c << "," << r;
      EXPECT_EQ(delivery.val(c, r), near ? 1.0 : X) << c << "," << r;
    }
}

// The plain form: a (2n+1)-square window of the unbuffered grid times the disc mask around every
// cell; a cell whose window holds a positive value takes the smallest one.
void plain_buffer(R8GRID_TYPE& g, float width, double cellsize, DiscPrecision p) {
  const int n = buffer_cells(width, cellsize);
  const R8GRID_TYPE& before = g;
  const Rows clone = cells(before);
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) {
      double largest = 0.0, smallest = 0.0;
      bool any = false;
      for (int j = -n; j <= n; ++j)
        for (int i = -n; i <= n; ++i) {
          const int cc = c + i, rr = r + j;
          double hold = 0.0;
          if (cc >= 1 && cc <= g.ncols && rr >= 1 && rr <= g.nrows)
            hold = clone[static_cast<size_t>(rr - 1)][static_cast<size_t>(cc - 1)] *
                   (in_disc(i, j, cellsize, width, p) ? 1.0 : 0.0);
          largest = std::max(largest, hold);
          if (hold > 0.0 && (!any || hold < smallest)) {
            smallest = hold;
            any = true;
          }
        }
      if (largest > 0.0) g.val(c, r) = smallest;
    }
}

TEST(BufferPositiveMinimum, EqualsThePlainWindowFormOnRandomGrids) {
  struct Case {
    float width;
    double cellsize;
  };
  const Case cases[] = {{10.0f, 10.0f}, {14.9f, 10.0},  {15.0f, 10.0}, {25.0f, 10.0}, {30.0f, 10.0},
                        {44.0f, 7.5},   {100.0f, 10.0}, {5.0f, 10.0},  {900.0f, 10.0}};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int nc = 20 + static_cast<int>(rng() % 45), nr = 20 + static_cast<int>(rng() % 45);
    const double density = u(rng) * 0.2;
    Rows rows(static_cast<size_t>(nr), std::vector<double>(static_cast<size_t>(nc)));
    for (auto& row : rows)
      for (double& v : row) {
        const double k = u(rng);
        v = k < density ? u(rng) : (k < 0.5 ? -9999.0 : (k < 0.7 ? 0.0 : -u(rng)));
      }
    for (const Case& cs : cases)
      for (DiscPrecision p : {DiscPrecision::single, DiscPrecision::full}) {
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << " width " << cs.width << " cell " << cs.cellsize
                     << (p == DiscPrecision::single ? " single" : " double"));
        R8GRID_TYPE fast, plain;
        make(fast, rows, cs.cellsize);
        make(plain, rows, cs.cellsize);
        buffer_positive_minimum(fast, cs.width, cs.cellsize, p);
        plain_buffer(plain, cs.width, cs.cellsize, p);
        ASSERT_EQ(cells(fast), cells(plain));
      }
  }
}

// Grids held in scratch files give the same proportions as in memory.
TEST(Proportion, ScratchFileGridsGiveTheSameCells) {
  kestrand::testing::TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Rows d(30, std::vector<double>(25)), t = d, v = d;
  for (size_t r = 0; r < d.size(); ++r)
    for (size_t c = 0; c < d[r].size(); ++c) {
      d[r][c] = u(rng) < 0.3 ? u(rng) * 5.0 : (u(rng) < 0.5 ? 0.0 : -9999.0);
      v[r][c] = u(rng) < 0.7 ? u(rng) : 0.0;
      t[r][c] = u(rng) < 0.5 ? u(rng) * 1.2 : 0.0;
    }
  R8GRID_TYPE md, mt, mv;
  make(md, d);
  make(mt, t);
  make(mv, v);
  R8GRID_TYPE dd, dt, dv;
  md.clone(dd, true);
  mt.clone(dt, true);
  mv.clone(dv, true);
  ASSERT_TRUE(dd.onDisk && dt.onDisk && dv.onDisk);
  ConsoleCapture capture;
  Proportion(md, mt, mv, 25.0f);
  Proportion(dd, dt, dv, 25.0f);
  EXPECT_EQ(capture.lines(), (Lines{" Calculating proportions", " Calculating proportions"}));
  const auto disk = [](const R8GRID_TYPE& g, int c, int r) {
    double v = 0.0;
    EXPECT_TRUE(g.readCellRecord(c, r, v));
    return v;
  };
  for (int r = 1; r <= md.nrows; ++r)
    for (int c = 1; c <= md.ncols; ++c) {
      EXPECT_EQ(disk(dd, c, r), md.val(c, r)) << c << "," << r;
      EXPECT_EQ(disk(dt, c, r), mt.val(c, r)) << c << "," << r;
      EXPECT_EQ(disk(dv, c, r), mv.val(c, r)) << c << "," << r;
    }
}

// The delivery grid, whose cells go while the rankings run, comes back with the header it had:
// frame, nodata, units and stamps, so its file header is the same.
TEST(Proportion, TheDeliveryGridKeepsItsHeader) {
  R8GRID_TYPE density, traversal, delivery;
  make(density, {{4.0, 6.0, 0.0}, {1.0, 2.0, 5.0}}, 2.5);
  make(traversal, {{0.5, 0.5, 1.5}, {1.0, 0.0, -3.0}}, 2.5);
  CreateGrid(delivery, {.ncols = 3,
                        .nrows = 2,
                        .xmin = 1000.5,
                        .ymin = -20.25,
                        .cellsize = 2.5,
                        .nodata = -32768.0f,
                        .initialValue = 0.5f,
                        .units = 'f'});
  delivery.setStamps({"Velquist", "1.0", "today", "now"});
  const std::string before = grid_header_text(delivery, nullptr);
  ConsoleCapture capture;
  Proportion(density, traversal, delivery, 0.0f);
  EXPECT_EQ(grid_header_text(delivery, nullptr), before);
  EXPECT_EQ(delivery.units, 'f');
  EXPECT_EQ(delivery.nodata, -32768.0f);
  // Products 2, 3, 0.5, 1 and 2.5 rank to 7.5, 3, 9, 8.5 and 5.5 ninths; the maximum proportions
  // are the smaller of those and the traversal proportions 1.0, 0.75 and 0.5.
  EXPECT_THAT(cells(delivery), NearRows(Rows{{7.5 / 9.0, 3.0 / 9.0, X}, {0.5, X, X}}));
}

TEST(BufferPositiveMinimum, RadiusAndDisc) {
  EXPECT_EQ(buffer_cells(30.0f, 10.0), 3);
  EXPECT_EQ(buffer_cells(25.0f, 10.0), 3);  // halves away from zero
  EXPECT_EQ(buffer_cells(24.0f, 10.0), 2);
  EXPECT_EQ(buffer_cells(2.0f, 10.0), 1);  // at least 1
  EXPECT_TRUE(in_disc(3, 0, 10.0, 30.0f, DiscPrecision::single));
  EXPECT_FALSE(in_disc(1, 1, 10.0, 14.0f, DiscPrecision::full));
  EXPECT_TRUE(in_disc(0, 0, 10.0, 2.0f, DiscPrecision::full));
  EXPECT_FALSE(in_disc(1, 0, 10.0, 2.0f, DiscPrecision::full));
}

}  // namespace
}  // namespace kestrand::velquist
