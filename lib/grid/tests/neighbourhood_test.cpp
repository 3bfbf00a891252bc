#include "grid/neighbourhood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/raster_reader.h"
#include "platform/simd_targets.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::make_grid;
using testing::OwnedGrid;
using testing::report_lines;
using testing::ScratchDir;
using testing::Storage;

// Cell (c, r) of an ncols-wide grid holds 10 r + c.
template <typename T>
void fill_numbered(GridT<T>& g) {
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) g.val(c, r) = static_cast<T>(10 * r + c);
}

template <typename T>
Block3x3<T> filled(T v) {
  Block3x3<T> b;
  b.fill(v);
  return b;
}

// At column 1, row 1 positions 1, 2, 3, 4 and 7 (NW, N, NE, W, SW) hold the grid's nodata.
TEST(Extract3x3, CornerBlockKeepsNodataOutsideTheGrid) {
  OwnedGrid<float> r4;
  make_grid(r4.g, Storage::Memory, 4, 3, 0.0f, -7.0f);
  fill_numbered(r4.g);
  EXPECT_EQ(extractR4_3x3(r4.g, 1, 1), (Block3x3<float>{-7, -7, -7, -7, 11, 12, -7, 21, 22}));
  EXPECT_EQ(extractR4_3x3(r4.g, 3, 2), (Block3x3<float>{12, 13, 14, 22, 23, 24, 32, 33, 34}));
  EXPECT_EQ(extractR4_3x3(r4.g, 4, 3), (Block3x3<float>{23, 24, -7, 33, 34, -7, -7, -7, -7}));
  EXPECT_EQ(extractR4_3x3(r4.g, 9, 9), filled<float>(-7));

  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, Storage::Memory, 4, 3, 0.0f, -7.5f);
  fill_numbered(i4.g);
  EXPECT_EQ(extraceI4_3x3(i4.g, 1, 1), (Block3x3<std::int32_t>{-7, -7, -7, -7, 11, 12, -7, 21, 22}));
  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, Storage::Memory, 4, 3, 0.0f, -7.0f);
  fill_numbered(i8.g);
  EXPECT_EQ(extractI8_3x3(i8.g, 1, 1), (Block3x3<std::int64_t>{-7, -7, -7, -7, 11, 12, -7, 21, 22}));
}

// A scratch-file grid in cell access gives the blocks of the same grid in memory, at every cell.
TEST(Extract3x3, ScratchGridInCellAccessMatchesMemory) {
  ScratchDir scratch;
  OwnedGrid<float> mem;
  make_grid(mem.g, Storage::Memory, 4, 3, 0.0f);
  fill_numbered(mem.g);
  OwnedGrid<float> disk;
  make_grid(disk.g, Storage::Disk, 4, 3, 0.0f);
  disk.g.setCellAccess();
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) SetR4CellColRow(disk.g, c, r, mem.g.val(c, r));
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 5; ++c)
      EXPECT_EQ(extractR4_3x3(disk.g, c, r), extractR4_3x3(mem.g, c, r)) << c << "," << r;
}

// Without cell access each form reports its own text and returns nine -9999; the access stays.
TEST(Extract3x3, ScratchGridInRowAccessGivesMissingBlocks) {
  ScratchDir scratch;
  ConsoleCapture cap;
  OwnedGrid<float> r4;
  make_grid(r4.g, Storage::Disk, 3, 3, 1.0f, -5.0f);
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, Storage::Disk, 3, 3, 1.0f);
  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, Storage::Disk, 3, 3, 1.0f);
  EXPECT_EQ(extractR4_3x3(r4.g, 2, 2), filled<float>(-9999));
  EXPECT_EQ(extraceI4_3x3(i4.g, 2, 2), filled<std::int32_t>(-9999));
  EXPECT_EQ(extractI8_3x3(i8.g, 2, 2), filled<std::int64_t>(-9999));
  EXPECT_TRUE(r4.g.rowAccess);
  EXPECT_EQ(cap.lines(),
            testing::concat({report_lines("extractR4_3x3 in Grid_Module", {"Cell access not set"}),
                             report_lines("extraceI4_3x3 in Grid_Module", {"cell access not set"}),
                             report_lines("extractI8_3x3 in Grid_Module", {"cell Access not set"})}));
}

// Blocks of a 3 x 3 grid centred at (2, 2).
class Block3x3Stats : public ::testing::Test {
 protected:
  void set(const std::vector<float>& nine) {
    make_grid(g_.g, Storage::Memory, 3, 3, 0.0f);
    g_.g.cells = nine;
  }
  OwnedGrid<float> g_;
};

TEST_F(Block3x3Stats, MinimumOfQualifyingValues) {
  constexpr float kLargest = 3.4028235e+38f;
  set({-9999, 4, 2, 0, -1, 3, -9999, 5, 6});
  EXPECT_EQ(Min3x3R4(g_.g, 2, 2), -1.0f);
  EXPECT_EQ(Min3x3R4(g_.g, 2, 2, true), 2.0f);
  set({0, -1, -2, 0, -9999, 0, -3, 0, -1});
  EXPECT_EQ(Min3x3R4(g_.g, 2, 2, true), kLargest);
  set(std::vector<float>(9, -9999.0f));
  EXPECT_EQ(Min3x3R4(g_.g, 2, 2), kLargest);
  // At a corner the positions outside the grid are nodata and do not count.
  set({5, 6, 7, 8, 9, 10, 11, 12, 13});
  EXPECT_EQ(Min3x3R4(g_.g, 3, 3), 9.0f);
}

TEST_F(Block3x3Stats, MeanWithWeightsAndPositiveOnly) {
  set(std::vector<float>(9, 1.0f));
  EXPECT_EQ(Mean3x3R4(g_.g, 2, 2), 1.0f);
  EXPECT_NEAR(Mean3x3R4(g_.g, 2, 2, false, true), 0.8698252f, 1e-7f);
  EXPECT_NEAR(Mean3x3R4(g_.g, 2, 2, true, true), 1.0f, 1e-7f);
  // Without positiveOnly nodata values count like any other.
  set({-9999, 1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_FLOAT_EQ(Mean3x3R4(g_.g, 2, 2), -9991.0f / 9.0f);
  EXPECT_FLOAT_EQ(Mean3x3R4(g_.g, 2, 2, true), 1.0f);
  // Positive values on a diagonal (weight 0.70710677) and an edge (1): their weighted mean.
  set({2, 4, -1, 0, -9999, 0, 0, 0, 0});
  EXPECT_FLOAT_EQ(Mean3x3R4(g_.g, 2, 2, true, true), (2.0f * 0.70710677f + 4.0f) / (0.70710677f + 1.0f));
  EXPECT_FLOAT_EQ(Mean3x3R4(g_.g, 2, 2, true), 3.0f);
  set({0, 0, -1, 0, -9999, 0, 0, 0, 0});
  EXPECT_EQ(Mean3x3R4(g_.g, 2, 2, true), -9999.0f);
}

// A surface z = f(x, y) sampled at the lower-left corners of a grid (cell size 1, origin (0, 0)).
template <typename F>
void make_surface(OwnedGrid<float>& og, int n, F f, double cs = 1.0) {
  make_grid(og.g, Storage::Memory, n, n, 0.0f, -9999.0f, 0.0, 0.0, cs);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) {
      double x = 0.0, y = 0.0;
      og.g.GetXY(c, r, x, y);
      og.g.val(c, r) = static_cast<float>(f(x, y));
    }
}

struct Metrics {
  float slope = 0, plan = 0, profile = 0, bcon = 0;
  int status = 0;
};

Metrics metrics_at(R4GRID_TYPE& g, int col, int row, float radius) {
  Metrics m;
  surfaceMetricsZTC(g, radius, std::nullopt, std::nullopt, col, row, &m.slope, &m.plan, &m.profile, &m.bcon);
  m.status = g.status;
  return m;
}

TEST(SurfaceMetrics, TiltedPlane) {
  OwnedGrid<float> og;
  make_surface(
      og, 21, [](double x, double) { return 0.1 * x; }, 10.0);
  for (float radius : {5.0f, 10.0f, 25.0f}) {
    const Metrics m = metrics_at(og.g, 11, 11, radius);
    EXPECT_EQ(m.status, 0);
    EXPECT_NEAR(m.slope, 0.1f, 1e-6f) << radius;
    EXPECT_NEAR(m.plan, 0.0f, 1e-6f) << radius;
    EXPECT_NEAR(m.profile, 0.0f, 1e-6f) << radius;
    EXPECT_NEAR(m.bcon, 1.0f, 1e-6f) << radius;
  }
  // By map coordinates, between cells.
  float slope = 0;
  surfaceMetricsZTC(og.g, 10.0f, 103.0, 97.0, std::nullopt, std::nullopt, &slope);
  EXPECT_EQ(og.g.status, 0);
  EXPECT_NEAR(slope, 0.1f, 1e-6f);
}

TEST(SurfaceMetrics, FlatPeakAndPit) {
  OwnedGrid<float> flat;
  make_surface(flat, 9, [](double, double) { return 50.0; });
  const Metrics m = metrics_at(flat.g, 5, 5, 1.0f);
  EXPECT_EQ(m.status, 0);
  EXPECT_EQ(m.slope, 0.0f);
  EXPECT_EQ(m.plan, 0.0f);
  EXPECT_EQ(m.profile, 0.0f);
  EXPECT_EQ(m.bcon, 1.0f);

  // A peak: every outer sample (three cells out, where the lookup sees only the 99 cells) equally
  // below the centre; a pit the other way round.
  OwnedGrid<float> peak;
  make_surface(peak, 9, [](double x, double y) { return x == 4.0 && y == 4.0 ? 100.0 : 99.0; });
  EXPECT_EQ(metrics_at(peak.g, 5, 5, 3.0f).bcon, static_cast<float>(8 * 0.3826834323650898));
  OwnedGrid<float> pit;
  make_surface(pit, 9, [](double x, double y) { return x == 4.0 && y == 4.0 ? 0.0 : 99.0; });
  const Metrics p = metrics_at(pit.g, 5, 5, 3.0f);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.bcon, 1.0f);
}

// Missing outputs and bad centres: status -1, outputs -9999.0, no message.
TEST(SurfaceMetrics, NodataCentreAndBadRadius) {
  ConsoleCapture cap;
  OwnedGrid<float> og;
  make_surface(og, 5, [](double x, double) { return x; });
  og.g.val(3, 3) = -9999.0f;
  EXPECT_EQ(metrics_at(og.g, 3, 3, 1.0f).status, -1);
  for (float radius :
       {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    const Metrics m = metrics_at(og.g, 2, 2, radius);
    EXPECT_EQ(m.status, -1) << radius;
    EXPECT_EQ(m.slope, -9999.0f);
    EXPECT_EQ(m.plan, -9999.0f);
    EXPECT_EQ(m.profile, -9999.0f);
    EXPECT_EQ(m.bcon, -9999.0f);
  }
  float slope = 0;
  surfaceMetricsZTC(og.g, 1.0f, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &slope);
  EXPECT_EQ(og.g.status, -1);
  EXPECT_EQ(slope, -9999.0f);
  EXPECT_EQ(cap.text(), "");
}

// On z = x^2 the profile curvature comes out as -2 r, which shows the radius actually used: the
// radius shrinks by whole cells while samples are missing (5 -> 4 -> 3 -> 2; 2.5 -> 1).
TEST(SurfaceMetrics, RadiusShrinksNearTheEdge) {
  OwnedGrid<float> og;
  make_surface(og, 20, [](double x, double) { return x * x; });
  struct Case {
    int col;
    float radius;
    float profile;
  };
  for (const Case& c : {Case{10, 5.0f, -10.0f}, Case{3, 5.0f, -4.0f}, Case{4, 5.0f, -6.0f},
                        Case{3, 2.5f, -2.0f}, Case{6, 5.0f, -10.0f}}) {
    const Metrics m = metrics_at(og.g, c.col, 10, c.radius);
    EXPECT_EQ(m.status, 0);
    EXPECT_NEAR(m.profile, c.profile, 1e-4f) << c.col << " " << c.radius;
    EXPECT_NEAR(m.plan, 0.0f, 1e-4f);
  }
}

// At the south-west corner with a radius of one cell, samples outside are reflected through the
// centre where the opposite sample exists (W from E, S from N, SW from NE) and take the centre
// value where both are missing (NW and SE).
TEST(SurfaceMetrics, CornerSamplesAreReflected) {
  OwnedGrid<float> og;
  make_surface(og, 6, [](double x, double y) { return 0.1 * x + 0.2 * y; });
  const Metrics m = metrics_at(og.g, 1, 6, 1.0f);
  EXPECT_EQ(m.status, 0);
  // Axis gradient exact by reflection; NE lies in the corner cell itself (an edge cell, its own
  // value), so the diagonal pairs add nothing.
  EXPECT_NEAR(m.slope, std::sqrt(0.05f) / 2.0f, 1e-6f);
}

// A scratch-file grid in row access is switched to cell access and gives the memory results.
TEST(SurfaceMetrics, ScratchGridMatchesMemory) {
  ScratchDir scratch;
  OwnedGrid<float> mem;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 5.0f);
  make_grid(mem.g, Storage::Memory, 12, 12, 0.0f);
  for (float& v : mem.g.cells) v = u(rng);
  mem.g.cells[30] = -9999.0f;
  OwnedGrid<float> disk;
  make_grid(disk.g, Storage::Disk, 12, 12, 0.0f);
  for (int r = 1; r <= 12; ++r)
    SetR4row(disk.g, r, std::vector<float>(mem.g.rowData(r), mem.g.rowData(r) + 12));
  ASSERT_TRUE(disk.g.rowAccess);
  for (int r = 1; r <= 12; ++r)
    for (int c = 1; c <= 12; ++c) {
      const Metrics a = metrics_at(mem.g, c, r, 25.0f);
      const Metrics b = metrics_at(disk.g, c, r, 25.0f);
      EXPECT_EQ(a.status, b.status);
      EXPECT_EQ(a.slope, b.slope);
      EXPECT_EQ(a.plan, b.plan);
      EXPECT_EQ(a.profile, b.profile);
      EXPECT_EQ(a.bcon, b.bcon);
    }
  EXPECT_TRUE(disk.g.cellAccess);
}

// The surface metrics in their plain form: nine samples through the plain interpolating getter,
// the radius shrinking and completion rules, then the fit. The reference of the library's form.
struct PlainMetrics {
  int status = -1;
  float slope = -9999.0f, plan = -9999.0f, profile = -9999.0f, bcon = -9999.0f;
};
PlainMetrics plain_metrics(const R4GRID_TYPE& g, float radius, std::optional<double> x,
                           std::optional<double> y, std::optional<int> col, std::optional<int> row) {
  PlainMetrics out;
  const double n = g.nodata;
  double x0 = 0.0, y0 = 0.0;
  if (col) {
    const float centre = g.inside(*col, *row) ? g.val(*col, *row) : g.nodata;
    if (centre == g.nodata) return out;
    g.GetXY(*col, *row, x0, y0);
  } else {
    x0 = *x;
    y0 = *y;
  }
  double r = radius;
  const double cs = g.cellsize;
  if (!(r > 0.0) || !std::isfinite(r) || !(cs > 0.0)) return out;
  constexpr double q = 0.7071067811865475;
  static constexpr double kUx[9] = {-q, 0.0, q, -1.0, 0.0, 1.0, -q, 0.0, q};
  static constexpr double kUy[9] = {q, 1.0, q, 0.0, 0.0, 0.0, -q, -1.0, -q};
  double Z[9];
  for (;;) {
    bool complete = true;
    for (int k = 0; k < 9; ++k) {
      Z[k] = testing::plain_interpolated(g, x0 + kUx[k] * r, y0 + kUy[k] * r, true);
      if (!(Z[k] > n)) complete = false;
    }
    if (complete) break;
    if (Z[4] == n) return out;
    if (r >= 2.0 * cs) {
      r = cs * (std::trunc(r / cs) - 1.0);
      continue;
    }
    static constexpr int kPairs[4][2] = {{0, 8}, {1, 7}, {2, 6}, {3, 5}};
    for (const auto& p : kPairs) {
      double& a = Z[p[0]];
      double& b = Z[p[1]];
      if (a == n && b > n) {
        a = 2.0 * Z[4] - b;
      } else if (a != n && b == n) {
        b = 2.0 * Z[4] - a;
      }
    }
    for (double& v : Z)
      if (!(v > n)) v = Z[4];
    break;
  }
  double z[9];
  for (int k = 0; k < 9; ++k) z[k] = (Z[k] - Z[4]) / r;
  const double G = (z[5] - z[3]) / 2.0, H = (z[1] - z[7]) / 2.0;
  const double D = (z[3] + z[5]) / 2.0, E = (z[1] + z[7]) / 2.0;
  const double F = ((z[2] - z[0]) - z[8] + z[6]) / 2.0;
  const double P = G * G + H * H;
  out.plan = static_cast<float>(P > 0.0 ? 2.0 * (D * H * H + E * G * G - F * G * H) / P : 0.0);
  out.profile = static_cast<float>(P > 0.0 ? -2.0 * (D * G * G + E * H * H + F * G * H) / P : 0.0);
  const double d1 = (z[8] - z[0]) / 2.0, d2 = (z[2] - z[6]) / 2.0;
  out.slope = static_cast<float>((std::sqrt(P) + std::sqrt(d1 * d1 + d2 * d2)) / 2.0);
  const double ring[8] = {z[1], z[2], z[5], z[8], z[7], z[6], z[3], z[0]};
  double sum = 0.0;
  int counted = 0;
  for (int k = 0; k < 8; ++k) {
    const double a = ring[k], b = ring[(k + 1) % 8];
    const double h = -(a + b) / 2.0;
    if (!(h > 0.0)) continue;
    const double u = h / 0.9238795325112867;
    const double v = ((b - a) / 2.0) / 0.3826834323650898;
    sum += u / std::sqrt(u * u + v * v);
    ++counted;
  }
  out.bcon = static_cast<float>(counted > 0 ? 0.3826834323650898 * sum : 1.0);
  out.status = 0;
  return out;
}

void expect_same_metrics(R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                         std::optional<int> col, std::optional<int> row) {
  const PlainMetrics want = plain_metrics(g, radius, x, y, col, row);
  float slope = 0, plan = 0, profile = 0, bcon = 0;
  surfaceMetricsZTC(g, radius, x, y, col, row, &slope, &plan, &profile, &bcon);
  const bool same = g.status == want.status && testing::same_bits(slope, want.slope) &&
                    testing::same_bits(plan, want.plan) && testing::same_bits(profile, want.profile) &&
                    testing::same_bits(bcon, want.bcon);
  ASSERT_TRUE(same) << "radius " << radius << (col ? " at cell " : " at point ")
                    << (col ? std::to_string(*col) + ", " + std::to_string(*row)
                            : std::to_string(*x) + ", " + std::to_string(*y))
                    << ": status " << g.status << " slope " << slope << " plan " << plan << " profile "
                    << profile << " bcon " << bcon << "; plain form: status " << want.status << " slope "
                    << want.slope << " plan " << want.plan << " profile " << want.profile << " bcon "
                    << want.bcon;
}

// The metrics of an in-memory grid equal, bit for bit, those of the plain form on seeded random
// grids with nodata cells: at every cell, with radii below, at and above one and two cells and
// shrinking ones, and at probe points on and beside cell borders, off the grid and NaN.
TEST(SurfaceMetrics, InMemoryFormEqualsThePlainForm) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    OwnedGrid<float> og;
    testing::make_random_grid(og.g, rng);
    R4GRID_TYPE& g = og.g;
    const double cs = g.cellsize;
    const double drawn = std::uniform_real_distribution<double>(0.1, 7.0)(rng);
    for (double cells : {0.5, 1.0, 1.5, 2.0, 2.5, 5.0, drawn}) {
      const float radius = static_cast<float>(cells * cs);
      for (int r = 1; r <= g.nrows; ++r)
        for (int c = 1; c <= g.ncols; ++c)
          ASSERT_NO_FATAL_FAILURE(expect_same_metrics(g, radius, {}, {}, c, r));
    }
    for (const auto& [x, y] : testing::probe_points(g, rng, 100))
      ASSERT_NO_FATAL_FAILURE(expect_same_metrics(g, static_cast<float>(1.5 * cs), x, y, {}, {}));
  }
}

// Radii reaching far beyond the grid (up to a million cells) give, bit for bit, what the loop of
// whole-cell steps gives: all cells at tens of cells, a few cells (corners first) at thousands to a
// million. The cell sizes include ones whose multiples do not divide back exactly (0.7, 1/3, 0.1,
// 0.3), where the loop's step is two cells at some radii (0.7: after 3, 6, 12, 24 and 29 cells).
TEST(SurfaceMetrics, FarReachingRadiusEqualsTheShrinkingLoop) {
  static constexpr double kSizes[] = {0.7, 1.0 / 3.0, 0.1, 0.3, 10.0, 1234.5};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    OwnedGrid<float> og;
    testing::make_random_grid(og.g, rng);
    R4GRID_TYPE& g = og.g;
    const double cs = kSizes[seed % 6];
    g.SetHeader(g.ncols, g.nrows, g.xmin, g.ymin, cs);
    for (double cells : {10.0, 37.5, 70.0}) {
      const float radius = static_cast<float>(cells * cs);
      for (int r = 1; r <= g.nrows; ++r)
        for (int c = 1; c <= g.ncols; ++c)
          ASSERT_NO_FATAL_FAILURE(expect_same_metrics(g, radius, {}, {}, c, r));
    }
    std::uniform_int_distribution<int> uc(1, g.ncols), ur(1, g.nrows);
    const std::pair<int, int> picked[] = {{1, 1}, {g.ncols, g.nrows}, {uc(rng), ur(rng)}};
    for (double cells : {1e3, 1.5e4}) {
      const float radius = static_cast<float>(cells * cs);
      for (const auto& [c, r] : picked) ASSERT_NO_FATAL_FAILURE(expect_same_metrics(g, radius, {}, {}, c, r));
    }
    if (seed <= 2) {
      const float radius = static_cast<float>(1e6 * cs);
      ASSERT_NO_FATAL_FAILURE(expect_same_metrics(g, radius, {}, {}, picked[2].first, picked[2].second));
    }
  }
}

// Where two radii in a row take the loop's step of two (cell size 1/3600: after 230 and after 229
// cells), a start radius shrinking through them lands where the loop lands: cells whose largest
// radius on the grid is about 228 to 231 cells, radius a thousand cells.
TEST(SurfaceMetrics, FarReachingRadiusKeepsTheLoopsDoubleSteps) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.0f, 100.0f);
  OwnedGrid<float> og;
  make_grid(og.g, Storage::Memory, 600, 600, 0.0f, -9999.0f, 0.0, 0.0, 1.0 / 3600.0);
  for (float& v : og.g.cells) v = u(rng);
  for (int c = 226; c <= 236; ++c)
    ASSERT_NO_FATAL_FAILURE(expect_same_metrics(og.g, static_cast<float>(1e3 / 3600.0), {}, {}, c, 300));
}

// The whole-grid pass equals fitSurface, cell for cell and bit for bit, for every output and for
// every choice of outputs: seeded random grids with nodata holes (and NaN and very low cells), at
// radii of 0.5, 1, 2.5 and 10 cells, so that edge cells, shrinking radii and completed samples
// take their turns; and the sample DEM at radii of one and two cells.
void expect_pass_equals_fit(R4GRID_TYPE& g, float radius, const std::string& what, bool everyChoice = true) {
  static constexpr unsigned kChoices[] = {kAllSurfaceOutputs,
                                          kSurfaceSlope,
                                          kSurfacePlan,
                                          kSurfaceProfile,
                                          kSurfaceBcon,
                                          kSurfaceGradient,
                                          kSurfaceSlope | kSurfaceBcon};
  for (unsigned wanted : kChoices) {
    if (!everyChoice && wanted != kAllSurfaceOutputs) break;
    SurfaceFitPass pass(g, radius, wanted);
    for (int r = 1; r <= g.nrows; ++r)
      for (int c = 1; c <= g.ncols; ++c) {
        SurfaceFit want, got;
        const bool ok = fitSurface(g, radius, std::nullopt, std::nullopt, c, r, want);
        const int wantStatus = g.status;
        g.status = 7;
        const bool fitted = pass.fit(c, r, got);
        bool same = ok == fitted && g.status == wantStatus;
        if (ok) {
          if (wanted & kSurfaceSlope) same &= testing::same_bits(got.slope, want.slope);
          if (wanted & kSurfacePlan) same &= testing::same_bits(got.plan, want.plan);
          if (wanted & kSurfaceProfile) same &= testing::same_bits(got.profile, want.profile);
          if (wanted & kSurfaceBcon) same &= testing::same_bits(got.bcon, want.bcon);
          if (wanted & kSurfaceGradient)
            same &= testing::same_bits(got.G, want.G) && testing::same_bits(got.H, want.H) &&
                    testing::same_bits(got.d1, want.d1) && testing::same_bits(got.d2, want.d2);
        }
        ASSERT_TRUE(same) << what << " radius " << radius << " outputs " << wanted << " cell " << c << ", "
                          << r << ": slope " << got.slope << " / " << want.slope << " bcon " << got.bcon
                          << " / " << want.bcon;
      }
    // Four cells at a time: each lane as its own fit, and the status of the last.
    constexpr int kLanes = SurfaceFitPass::kLanes;
    for (int r = 1; r <= g.nrows; ++r)
      for (int c = 1; c + kLanes - 1 <= g.ncols; c += kLanes) {
        SurfaceFit lanes[kLanes];
        g.status = 7;
        const unsigned fitted = pass.fit4(c, r, lanes);
        const int laneStatus = g.status;
        for (int l = 0; l < kLanes; ++l) {
          SurfaceFit want;
          const bool ok = fitSurface(g, radius, std::nullopt, std::nullopt, c + l, r, want);
          bool same = ok == (((fitted >> l) & 1u) != 0);
          if (ok && (wanted & kSurfaceSlope)) same &= testing::same_bits(lanes[l].slope, want.slope);
          if (ok && (wanted & kSurfacePlan)) same &= testing::same_bits(lanes[l].plan, want.plan);
          if (ok && (wanted & kSurfaceProfile)) same &= testing::same_bits(lanes[l].profile, want.profile);
          if (ok && (wanted & kSurfaceBcon)) same &= testing::same_bits(lanes[l].bcon, want.bcon);
          if (ok && (wanted & kSurfaceGradient))
            same &= testing::same_bits(lanes[l].G, want.G) && testing::same_bits(lanes[l].d2, want.d2);
          if (!ok) same &= lanes[l].slope == -9999.0f && lanes[l].bcon == -9999.0f;
          ASSERT_TRUE(same) << what << " radius " << radius << " outputs " << wanted << " four from " << c
                            << ", " << r << " lane " << l;
        }
        ASSERT_EQ(laneStatus, g.status) << what << " four from " << c << ", " << r;
      }
    // Eight cells at a time: the fits, bits and status of two calls of four, at every start
    // column (so that groups straddle the edge bands, the holes and the grid's last columns).
    for (int r = 1; r <= g.nrows; ++r)
      for (int c = 1; c + 2 * kLanes - 1 <= g.ncols; ++c) {
        SurfaceFit eight[2 * kLanes], four[2 * kLanes];
        g.status = 7;
        const unsigned fitted = pass.fit8(c, r, eight);
        const int eightStatus = g.status;
        g.status = 7;
        const unsigned want = pass.fit4(c, r, four) | (pass.fit4(c + kLanes, r, four + kLanes) << kLanes);
        bool same = fitted == want && eightStatus == g.status;
        for (int l = 0; l < 2 * kLanes; ++l) {
          const SurfaceFit& a = eight[l];
          const SurfaceFit& b = four[l];
          if (wanted & kSurfaceSlope) same &= testing::same_bits(a.slope, b.slope);
          if (wanted & kSurfacePlan) same &= testing::same_bits(a.plan, b.plan);
          if (wanted & kSurfaceProfile) same &= testing::same_bits(a.profile, b.profile);
          if (wanted & kSurfaceBcon) same &= testing::same_bits(a.bcon, b.bcon);
          if (wanted & kSurfaceGradient)
            same &= testing::same_bits(a.G, b.G) && testing::same_bits(a.H, b.H) &&
                    testing::same_bits(a.d1, b.d1) && testing::same_bits(a.d2, b.d2);
        }
        ASSERT_TRUE(same) << what << " radius " << radius << " outputs " << wanted << " eight from " << c
                          << ", " << r << ": bits " << fitted << " / " << want;
      }
  }
}

// The SIMD targets this processor runs, each in turn: the pass's gathers and lanes must give the
// same values on all.
class SurfaceFitOnEveryTarget : public ::testing::TestWithParam<SimdTarget> {
 protected:
  ScopedSimdTarget only_{GetParam()};
};

std::string target_name(const ::testing::TestParamInfo<SimdTarget>& info) {
  return info.param.name;
}

// Every target, best first, as the run found them before any test restricted them.
const std::vector<SimdTarget>& every_target() {
  static const std::vector<SimdTarget> all = simd_targets();
  return all;
}

TEST_P(SurfaceFitOnEveryTarget, PassEqualsFitSurfaceBitForBit) {
  ASSERT_EQ(simd_target_in_use().bits, GetParam().bits);
  // The best target (the one a run takes) over every seed and both radii of the sample DEM; the
  // others, whose lanes run the same source, over fewer, to keep the tests' time.
  const bool best = GetParam().bits == every_target().front().bits;
  const unsigned seeds = best ? 8 : 3;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    std::mt19937 rng(seed);
    OwnedGrid<float> og;
    testing::make_random_grid(og.g, rng);
    for (double cells : {0.5, 1.0, 2.5, 10.0})
      ASSERT_NO_FATAL_FAILURE(expect_pass_equals_fit(og.g, static_cast<float>(cells * og.g.cellsize),
                                                     "seed " + std::to_string(seed)));
  }
  const std::string sample =
      std::filesystem::path(std::string(KESTRAND_TEST_DATA) + "/../../../../examples/jacksboro/elev_jb")
          .lexically_normal()
          .string();
  OwnedGrid<float> dem;
  ReadGrid(dem.g, sample);
  if (dem.g.status != 0) GTEST_SKIP() << "sample DEM not present";
  for (float radius : {90.0f, 135.0f}) {
    ASSERT_NO_FATAL_FAILURE(expect_pass_equals_fit(dem.g, radius, "sample DEM", false));
    if (!best) break;
  }
}

// Every SIMD target of the four-cell fit that this processor runs gives each lane the values of
// the one-cell fit, bit for bit: samples of every kind (smooth and rough ground, flat lanes, ties,
// huge, tiny and subnormal values and radii, +infinity, NaN), every choice of outputs, and a
// Bcontour margin that settles almost every cell, one that leaves about half of them to the
// one-cell arithmetic and one that leaves all of them.
namespace lanes {

using surface_detail::kFitLanes;

struct Lanes {
  double Z[9][kFitLanes];
  double r;
};

// One random group of four cells: each lane's nine samples are floats, as the pass reads them.
Lanes random_lanes(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  static constexpr double kRadii[] = {1.0, 45.0, 0.001, 1e-30f, 1e30f, 3.0e38f, 1.5e-45f};
  Lanes g{};
  g.r = static_cast<float>(kRadii[std::uniform_int_distribution<int>(0, 6)(rng)] * (0.5 + u(rng)));
  for (int l = 0; l < kFitLanes; ++l) {
    const int kind = std::uniform_int_distribution<int>(0, 8)(rng);
    const double base = 1000.0 * (u(rng) - 0.5);
    const double scale = kind == 0 ? 0.0 : kind == 1 ? 1e-3 : kind == 2 ? 1e30 : kind == 3 ? 1e-30 : 10.0;
    for (int k = 0; k < 9; ++k) {
      double v = base + scale * (u(rng) - 0.5);
      if (kind == 4) v = base + std::floor(3.0 * u(rng));  // ties and flat sectors
      if (kind == 5 && u(rng) < 0.2) v = std::numeric_limits<double>::infinity();
      if (kind == 6) v = static_cast<double>(std::uniform_int_distribution<int>(-2, 2)(rng)) * 3.0e38;
      // Subnormal floats about zero, and a NaN now and then.
      if (kind == 8) v = u(rng) < 0.1 ? std::numeric_limits<double>::quiet_NaN() : (u(rng) - 0.5) * 1e-40;
      g.Z[k][l] = static_cast<float>(v);
    }
  }
  return g;
}

void expect_lanes_equal_one_cell(const Lanes& g, unsigned wanted, double margin, const std::string& what) {
  SurfaceFit got[kFitLanes];
  surface_detail::fit_lanes(g.Z, g.r, wanted, got, margin);
  for (int l = 0; l < kFitLanes; ++l) {
    double Z[9];
    for (int k = 0; k < 9; ++k) Z[k] = g.Z[k][l];
    SurfaceFit want;
    surface_detail::fit_samples(Z, g.r, wanted, want);
    bool same = true;
    if (wanted & kSurfaceSlope) same &= testing::same_bits(got[l].slope, want.slope);
    if (wanted & kSurfacePlan) same &= testing::same_bits(got[l].plan, want.plan);
    if (wanted & kSurfaceProfile) same &= testing::same_bits(got[l].profile, want.profile);
    if (wanted & kSurfaceBcon) same &= testing::same_bits(got[l].bcon, want.bcon);
    if (wanted & kSurfaceGradient)
      same &= testing::same_bits(got[l].G, want.G) && testing::same_bits(got[l].H, want.H) &&
              testing::same_bits(got[l].d1, want.d1) && testing::same_bits(got[l].d2, want.d2);
    ASSERT_TRUE(same) << what << " target " << simd_target_in_use().name << " outputs " << wanted
                      << " margin " << margin << " lane " << l << ": bcon " << got[l].bcon << " / "
                      << want.bcon;
  }
}

}  // namespace lanes

TEST_P(SurfaceFitOnEveryTarget, LanesEqualTheOneCellFit) {
  static constexpr unsigned kChoices[] = {kAllSurfaceOutputs, kSurfaceBcon, kSurfaceSlope,
                                          kSurfacePlan | kSurfaceProfile, kSurfaceGradient};
  ASSERT_EQ(simd_target_in_use().bits, GetParam().bits);
  for (unsigned seed = 1; seed <= 4000; ++seed) {
    std::mt19937 rng(seed);
    const lanes::Lanes g = lanes::random_lanes(rng);
    for (unsigned wanted : kChoices)
      for (double margin : {surface_detail::kBconMargin, 0x1p-25, 0.5})
        ASSERT_NO_FATAL_FAILURE(
            lanes::expect_lanes_equal_one_cell(g, wanted, margin, "seed " + std::to_string(seed)));
  }
}

// The cells whose Bcontour lies nearest a rounding boundary of the float result (the hardest
// cells for a fit that settles the rounding from an estimate): among a million cells with a
// single falling sector, the dozen whose sum lies nearest the midpoint of two floats, on every
// target with the margin the pass uses.
TEST_P(SurfaceFitOnEveryTarget, LanesAgreeNearFloatRoundingBoundaries) {
  using surface_detail::kFitLanes;
  struct Candidate {
    double distance;
    float a, b;
  };
  std::vector<Candidate> best;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0.05f, 1.0f);
  for (int i = 0; i < 1000000; ++i) {
    // North and north-east samples below the centre, every other one far above it: the one
    // falling sector lies between them; its value as the one-cell arithmetic takes it.
    const float a = -u(rng), b = -u(rng);
    const double h = -(static_cast<double>(a) + b) / 2.0;
    const double uu = h / surface_detail::kCos22;
    const double vv = ((static_cast<double>(b) - a) / 2.0) / surface_detail::kSin22;
    const double value = surface_detail::kSin22 * (uu / std::sqrt(uu * uu + vv * vv));
    const float f = static_cast<float>(value);
    const float other = value > f ? std::nextafter(f, 2.0f) : std::nextafter(f, 0.0f);
    const double mid = (static_cast<double>(f) + other) / 2.0;
    best.push_back({std::fabs(value - mid) / value, a, b});
    if (best.size() > 64) {
      std::sort(best.begin(), best.end(),
                [](const Candidate& x, const Candidate& y) { return x.distance < y.distance; });
      best.resize(12);
    }
  }
  std::sort(best.begin(), best.end(),
            [](const Candidate& x, const Candidate& y) { return x.distance < y.distance; });
  best.resize(12);
  EXPECT_LT(best.front().distance, 0x1p-40);
  for (const Candidate& c : best) {
    lanes::Lanes g{};
    g.r = 1.0;
    // Samples 1 NW, 2 N, 3 NE, 4 W, 5 centre, 6 E, 7 SW, 8 S, 9 SE.
    for (int l = 0; l < kFitLanes; ++l) {
      for (int k = 0; k < 9; ++k) g.Z[k][l] = 50.0;
      g.Z[4][l] = 0.0;
      g.Z[1][l] = c.a;
      g.Z[2][l] = c.b;
    }
    ASSERT_NO_FATAL_FAILURE(lanes::expect_lanes_equal_one_cell(g, kSurfaceBcon, surface_detail::kBconMargin,
                                                               "near a rounding boundary"));
  }
}

INSTANTIATE_TEST_SUITE_P(SurfaceFitPass, SurfaceFitOnEveryTarget, ::testing::ValuesIn(simd_targets()),
                         target_name);

// A scratch-file grid takes fitSurface for every cell: the same values as in memory.
TEST(SurfaceFitPass, ScratchFileGridMatchesMemory) {
  ScratchDir scratch;
  std::mt19937 rng(3);
  OwnedGrid<float> mem;
  testing::make_random_grid(mem.g, rng);
  OwnedGrid<float> disk;
  make_grid(disk.g, Storage::Disk, mem.g.ncols, mem.g.nrows, 0.0f, -9999.0f, mem.g.xmin, mem.g.ymin,
            mem.g.cellsize);
  for (int r = 1; r <= mem.g.nrows; ++r)
    SetR4row(disk.g, r, std::vector<float>(mem.g.rowData(r), mem.g.rowData(r) + mem.g.ncols));
  const float radius = static_cast<float>(1.5 * mem.g.cellsize);
  SurfaceFitPass a(mem.g, radius, kAllSurfaceOutputs), b(disk.g, radius, kAllSurfaceOutputs);
  for (int r = 1; r <= mem.g.nrows; ++r)
    for (int c = 1; c <= mem.g.ncols; ++c) {
      SurfaceFit x, y;
      ASSERT_EQ(a.fit(c, r, x), b.fit(c, r, y));
      ASSERT_TRUE(testing::same_bits(x.slope, y.slope) && testing::same_bits(x.bcon, y.bcon) &&
                  testing::same_bits(x.plan, y.plan) && testing::same_bits(x.profile, y.profile));
    }
}

// A radius the shrinking loop could never count down (its steps vanish in the rounding) ends: it
// gives the result of the largest radius that loop reaches by whole cells from a million cells.
TEST(SurfaceMetrics, EndlessRadiusEndsLikeAMillionCells) {
  std::mt19937 rng(99);
  OwnedGrid<float> og;
  testing::make_random_grid(og.g, rng);
  R4GRID_TYPE& g = og.g;
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) {
      const Metrics far = metrics_at(g, c, r, 1e20f);
      const Metrics million = metrics_at(g, c, r, static_cast<float>(1e6 * g.cellsize));
      ASSERT_EQ(far.status, million.status) << c << "," << r;
      ASSERT_TRUE(
          testing::same_bits(far.slope, million.slope) && testing::same_bits(far.plan, million.plan) &&
          testing::same_bits(far.profile, million.profile) && testing::same_bits(far.bcon, million.bcon))
          << c << "," << r;
    }
}

}  // namespace
}  // namespace kestrand
