#include "velquist/proportion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "grid/raster_header.h"
#include "grid/raster_writer.h"
#include "inputfile/utilities.h"
#include "platform/sorting.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "velquist/debris_flow_delivery.h"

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

// The proportions read from the recorded deliveries, with the maximum proportions written a row at a
// time, equal the grid form that makes the delivery grid and writes it with WritefltR8: density and
// traversal cells bit for bit and the maximum's .flt and .hdr byte for byte, on seeded random grids
// with buffers of 0, 10 and 25 m, values drawn from a few levels (ties) or spread, and a case without
// deliveries (the file then holds the deliveries, as the grid form leaves them). Without a buffer the
// source proportions equal a plain ranking by the stable index sort.
TEST(Proportion, RecordedDeliveriesGiveTheDeliveryGridsCellsAndFile) {
  using kestrand::testing::read_binary_file;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    kestrand::testing::TempDir dir;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int ncols = 1 + static_cast<int>(rng() % 40), nrows = 1 + static_cast<int>(rng() % 40);
    const double cellsize = seed % 2 == 0 ? 2.625 : 10.0;
    const float widths[3] = {0.0f, 10.0f, 25.0f};
    const float W = widths[seed % 3];
    const bool ties = seed % 2 == 1, none = seed % 4 == 0;
    const auto value = [&](double scale) {
      return ties ? scale * (1.0 + static_cast<double>(rng() % 3)) : scale * u(rng);
    };
    Rows d(static_cast<size_t>(nrows), std::vector<double>(static_cast<size_t>(ncols))), t = d;
    R8GRID_TYPE frame;
    make(frame, d, cellsize);
    frame.nodata = -9999.0f;
    DeliveredSources one(frame.cellCount()), two(frame.cellCount());
    std::vector<double> v(static_cast<size_t>(frame.cellCount()), 0.0);
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c) {
        const size_t flat = static_cast<size_t>(r) * static_cast<size_t>(ncols) + static_cast<size_t>(c);
        d[static_cast<size_t>(r)][static_cast<size_t>(c)] =
            u(rng) < 0.6 ? value(5.0) : (u(rng) < 0.5 ? 0.0 : -9999.0);
        t[static_cast<size_t>(r)][static_cast<size_t>(c)] =
            u(rng) < 0.5 ? value(0.4) : (u(rng) < 0.5 ? 0.0 : 1.5);
        if (!none && u(rng) < 0.5) {
          v[flat] = value(0.3);
          one.add(static_cast<std::int64_t>(flat), v[flat]);
          two.add(static_cast<std::int64_t>(flat), v[flat]);
        }
      }
    R8GRID_TYPE gd, gt, deliv, rd, rt;
    make(gd, d, cellsize);
    make(gt, t, cellsize);
    make(rd, d, cellsize);
    make(rt, t, cellsize);
    Lines gridLines, rowLines;
    {
      ConsoleCapture capture;
      ASSERT_TRUE(MakeDeliveryGrid(frame, one, deliv));
      Proportion(gd, gt, deliv, W);
      WritefltR8(deliv, dir.file("grid"));
      ASSERT_EQ(deliv.status, 0);
      gridLines = capture.lines();
    }
    {
      ConsoleCapture capture;
      EXPECT_TRUE(Proportion(rd, rt, two, frame, dir.file("rows"), W));
      rowLines = capture.lines();
    }
    gridLines.push_back(" Created " + dir.file("rows"));
    EXPECT_EQ(rowLines, gridLines) << "seed " << seed;
    EXPECT_EQ(rd.cells, gd.cells) << "seed " << seed;
    EXPECT_EQ(rt.cells, gt.cells) << "seed " << seed;
    EXPECT_EQ(read_binary_file(dir.file("rows") + ".flt"), read_binary_file(dir.file("grid") + ".flt"))
        << seed;
    EXPECT_EQ(read_binary_file(dir.file("rows") + ".hdr"), read_binary_file(dir.file("grid") + ".hdr"))
        << seed;
    if (W > 0.0f || none) continue;
    // The plain ranking of the products in scan order.
    std::vector<double> val;
    std::vector<size_t> at;
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c) {
        const double dv = d[static_cast<size_t>(r)][static_cast<size_t>(c)];
        const double vv = v[static_cast<size_t>(r) * static_cast<size_t>(ncols) + static_cast<size_t>(c)];
        if (dv > 0.0 && vv > 0.0) {
          val.push_back(dv * vv);
          at.push_back(static_cast<size_t>(r) * static_cast<size_t>(ncols) + static_cast<size_t>(c));
        }
      }
    ASSERT_FALSE(val.empty());
    std::vector<std::int32_t> ordr(val.size());
    SortIndexR8(std::span<const double>(val), std::span<std::int32_t>(ordr));
    for (size_t p = val.size() - 1; p-- > 0;)
      val[static_cast<size_t>(ordr[p] - 1)] += val[static_cast<size_t>(ordr[p + 1] - 1)];
    const double total = val[static_cast<size_t>(ordr[0] - 1)];
    for (size_t i = 0; i < val.size(); ++i)
      EXPECT_EQ(rd.cells[at[i]], val[i] / total) << "seed " << seed << " " << i;
  }
}

// Grids off the delivery's frame are left to the grid form: nothing is done.
TEST(Proportion, RecordedDeliveriesNeedTheDeliverysFrame) {
  R8GRID_TYPE d, t, frame;
  make(d, Rows{{1.0, 2.0}});
  make(t, Rows{{0.5, 0.5}});
  make(frame, Rows{{0.0, 0.0, 0.0}});
  DeliveredSources none(frame.cellCount());
  ConsoleCapture capture;
  EXPECT_FALSE(Proportion(d, t, none, frame, "unused"));
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(cells(d), (Rows{{1.0, 2.0}}));
}

}  // namespace
}  // namespace kestrand::velquist
