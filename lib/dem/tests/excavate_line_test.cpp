#include "dem/excavate_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/dem_rows.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;
using Cells = std::vector<std::pair<int, int>>;

constexpr float N = -9999.0f;

void make_dem(DEM_TYPE& dem, const Rows& rows, double cellsize = 10.0, double xmin = 0.0, double ymin = 0.0,
              bool onDisk = false, float nodata = N) {
  testing::dem_from_rows(
      dem, rows, {.cellsize = cellsize, .xmin = xmin, .ymin = ymin, .gridNodata = nodata, .onDisk = onDisk});
  dem.nodata = nodata;
}
using testing::rows_of;

// The map position of a cell's centre on `g`.
double cx(const GRID_HEADER& g, int c) {
  return g.xmin + (c - 0.5) * g.cellsize;
}
double cy(const GRID_HEADER& g, int r) {
  return g.ymin + (g.nrows - r + 0.5) * g.cellsize;
}

Cells line_cells(const GRID_HEADER& g, double x1, double y1, double x2, double y2) {
  std::vector<std::int32_t> cols, rows;
  GetLineCells(g, x1, y1, x2, y2, cols, rows);
  EXPECT_EQ(cols.size(), rows.size());
  Cells out;
  for (size_t k = 0; k < cols.size(); ++k) out.push_back({cols[k], rows[k]});
  return out;
}
Cells between(const GRID_HEADER& g, int c1, int r1, int c2, int r2) {
  return line_cells(g, cx(g, c1), cy(g, r1), cx(g, c2), cy(g, r2));
}

// A line table of single-part records whose vertices are the centres of the given cells.
LINEVECTORTYPE table_of(const GRID_HEADER& g, const std::vector<Cells>& records) {
  LINEVECTORTYPE t;
  t.nrecords = static_cast<std::int64_t>(records.size());
  t.segment.resize(records.size());
  t.segment_allocated = true;
  for (size_t i = 0; i < records.size(); ++i) {
    for (auto [c, r] : records[i]) {
      t.segment[i].x.push_back(cx(g, c));
      t.segment[i].y.push_back(cy(g, r));
    }
    t.segment[i].parts = {1};
  }
  return t;
}

// The excavation as the steps describe it, with the line window over each record's vertex box and
// the weights clamped to 0 or more, nodata cells never changed: the form the sparse footprints
// must reproduce exactly.
void reference_excavate(R4GRID_TYPE& elev, const GRID_HEADER& frame, const LINEVECTORTYPE& table,
                        float radius) {
  const double cs = frame.cellsize;
  int f = 0;
  if (radius > 0.0f) f = static_cast<int>(static_cast<double>(radius) / cs + 0.5);
  auto weight = [&](int di, int dj) {
    if (di * di + dj * dj > f * f) return 0.0f;
    const float s = std::sqrt(static_cast<float>(di * di + dj * dj));
    const auto p = static_cast<float>(static_cast<double>(s) * cs);
    return std::max(0.0f, 1.0f - p / radius);
  };
  const float nodata = elev.nodata;
  for (std::int64_t n = 1; n <= table.nrecords; ++n) {
    const SEGMENTTYPE& s = table.segment[static_cast<size_t>(n - 1)];
    const size_t m = s.x.size();
    if (m == 0) continue;
    int wc1 = 0, wc2 = 0, wr1 = 0, wr2 = 0;
    std::vector<float> window;
    int ww = 0;
    if (f >= 1) {
      const double x0 = *std::min_element(s.x.begin(), s.x.end()),
                   x1 = *std::max_element(s.x.begin(), s.x.end());
      const double y0 = *std::min_element(s.y.begin(), s.y.end()),
                   y1 = *std::max_element(s.y.begin(), s.y.end());
      int c1, c2, r1, r2;
      frame.GetColRow(x0, y1, c1, r1);
      frame.GetColRow(x1, y0, c2, r2);
      wc1 = std::max(1, c1 - f);
      wc2 = std::min(frame.ncols, c2 + f);
      wr1 = std::max(1, r1 - f);
      wr2 = std::min(frame.nrows, r2 + f);
      ww = wc2 - wc1 + 1;
      for (int r = wr1; r <= wr2; ++r)
        for (int c = wc1; c <= wc2; ++c) window.push_back(elev.val(c, r));
    }
    float level = 1.0e30f;
    if (m < 2) continue;
    for (size_t k = 0; k + 1 < m; ++k)
      for (auto [c, r] : line_cells(frame, s.x[k], s.y[k], s.x[k + 1], s.y[k + 1])) {
        const float v = elev.val(c, r);
        if (v != nodata && v < level) level = v;
      }
    if (!(level < 1.0e30f)) continue;
    for (size_t k = 0; k + 1 < m; ++k)
      for (auto [c, r] : line_cells(frame, s.x[k], s.y[k], s.x[k + 1], s.y[k + 1])) {
        if (f < 1) {
          if (elev.val(c, r) != nodata) elev.val(c, r) = level;
          continue;
        }
        for (int rr = std::max(1, r - f); rr <= std::min(frame.nrows, r + f); ++rr)
          for (int cc = std::max(1, c - f); cc <= std::min(frame.ncols, c + f); ++cc) {
            const float w = elev.val(cc, rr);
            if (w == nodata) continue;
            const float candidate = w + (level - w) * weight(cc - c, rr - r);
            const float v = std::min(candidate, w);
            float& lw = window[static_cast<size_t>((rr - wr1) * ww + (cc - wc1))];
            if (v < lw) lw = v;
          }
      }
    if (f >= 1)
      for (int r = wr1; r <= wr2; ++r)
        for (int c = wc1; c <= wc2; ++c) {
          const float lw = window[static_cast<size_t>((r - wr1) * ww + (c - wc1))];
          if (elev.val(c, r) > lw) elev.val(c, r) = lw;
        }
  }
}

class ExcavateLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utilities_state().reset();
    shapefile_reader_state().reset();
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    utilities_state().reset();
    shapefile_reader_state().reset();
  }
  testing::TempDir scratch;
  testing::TempDir dir;
};

// ---- GetLineCells ---------------------------------------------------------------------------

TEST(GetLineCells, IntegerLineRuleFromEitherEnd) {
  GRID_HEADER g;
  g.SetHeader(10, 10, 0.0, 0.0, 10.0);
  EXPECT_EQ(between(g, 1, 1, 4, 2), (Cells{{1, 1}, {2, 1}, {3, 2}, {4, 2}}));
  const Cells steep{{2, 1}, {2, 2}, {2, 3}, {1, 4}, {1, 5}};
  EXPECT_EQ(between(g, 2, 1, 1, 5), steep);
  EXPECT_EQ(between(g, 1, 5, 2, 1), steep);
  EXPECT_EQ(between(g, 7, 7, 7, 7), (Cells{{7, 7}}));
  // The last column and the top row lie on the grid: a line along them keeps its cells.
  EXPECT_EQ(between(g, 10, 1, 10, 4), (Cells{{10, 1}, {10, 2}, {10, 3}, {10, 4}}));
  EXPECT_EQ(between(g, 8, 1, 10, 1), (Cells{{8, 1}, {9, 1}, {10, 1}}));
}

TEST(GetLineCells, LongSegmentGivesEachCellOnce) {
  GRID_HEADER g;
  g.SetHeader(130, 10, 0.0, 0.0, 10.0);
  const Cells cells = between(g, 3, 2, 122, 9);
  ASSERT_EQ(cells.size(), 120u);
  for (size_t k = 0; k < cells.size(); ++k) EXPECT_EQ(cells[k].first, static_cast<int>(3 + k));
  EXPECT_EQ(cells.front(), (std::pair<int, int>{3, 2}));
  EXPECT_EQ(cells.back(), (std::pair<int, int>{122, 9}));
}

TEST(GetLineCells, EndsOffTheGridMoveToItsEdge) {
  GRID_HEADER g;
  g.SetHeader(10, 10, 0.0, 0.0, 10.0);
  // From cell (5, 5) west beyond the grid: the cells from the west edge to (5, 5).
  EXPECT_EQ(line_cells(g, cx(g, 5), cy(g, 5), -50.0, cy(g, 5)),
            (Cells{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  // Both ends off the grid on one side: no cell.
  EXPECT_TRUE(line_cells(g, -50.0, 20.0, -10.0, 60.0).empty());
}

TEST(GetLineCells, NegativeCoordinatesAreCellsLikeAnyOther) {
  // The clipped columns and rows decide: a grid west and south of the origin has cells too.
  GRID_HEADER neg;
  neg.SetHeader(10, 10, -1000.0, -500.0, 10.0);
  EXPECT_EQ(between(neg, 2, 1, 1, 5), (Cells{{2, 1}, {2, 2}, {2, 3}, {1, 4}, {1, 5}}));
  EXPECT_EQ(between(neg, 1, 1, 4, 2), (Cells{{1, 1}, {2, 1}, {3, 2}, {4, 2}}));
}

// ---- Weights --------------------------------------------------------------------------------

TEST(ExcavationWeights, RampToTheRadiusAndZeroBeyond) {
  const ExcavationWeights w = excavation_weights(25.0f, 10.0, 100, 100);
  ASSERT_EQ(w.f, 3);
  ASSERT_EQ(w.half, 3);
  struct Case {
    int di, dj;
    float weight;
  };
  const float r2 = 1.0f - static_cast<float>(static_cast<double>(std::sqrt(2.0f)) * 10.0) / 25.0f;
  const float r4 = 1.0f - 20.0f / 25.0f;
  const float r5 = 1.0f - static_cast<float>(static_cast<double>(std::sqrt(5.0f)) * 10.0) / 25.0f;
  for (const Case& k :
       {Case{0, 0, 1.0f}, Case{1, 0, 0.6f}, Case{0, -1, 0.6f}, Case{1, 1, r2}, Case{-1, 1, r2},
        Case{2, 0, r4}, Case{0, 2, r4}, Case{2, 1, r5}, Case{-1, -2, r5}, Case{2, 2, 0.0f}, Case{3, 0, 0.0f},
        Case{0, -3, 0.0f}, Case{3, 3, 0.0f}, Case{3, 1, 0.0f}}) {
    EXPECT_EQ(w.at(k.di, k.dj), k.weight) << k.di << "," << k.dj;
  }
  EXPECT_NEAR(r4, 0.2, 1e-6);
  EXPECT_NEAR(r2, 0.434, 0.001);
  EXPECT_NEAR(r5, 0.106, 0.001);
  EXPECT_EQ(w.reach[3], 2);   // dj = 0: weights above 0 up to |di| = 2
  EXPECT_EQ(w.reach[0], -1);  // dj = -3: none
  // Half a cell gives f = 1 and nothing but the line cell itself above 0.
  const ExcavationWeights half = excavation_weights(5.0f, 10.0, 100, 100);
  EXPECT_EQ(half.f, 1);
  EXPECT_EQ(half.at(0, 0), 1.0f);
  EXPECT_EQ(half.at(1, 0), 0.0f);
  for (float radius : {0.0f, -3.0f, 4.9f})
    EXPECT_EQ(excavation_weights(radius, 10.0, 100, 100).f, 0) << radius;
}

// ---- Excavation -----------------------------------------------------------------------------

Rows flat_with_line() {
  Rows z(7, std::vector<float>(9, 20.0f));
  z[3] = {20, 15, N, 12, 18, 19, 20, 20, 20};
  z[0][1] = 5.0f;  // lower than the line's level, three rows north of it
  return z;
}

TEST_F(ExcavateLineTest, WithoutFootprintOnlyTheLineCellsTakeItsLevel) {
  for (float radius : {0.0f, -3.0f, 4.9f}) {
    DEM_TYPE dem;
    make_dem(dem, flat_with_line());
    const GRID_HEADER frame = excavation_frame(dem);
    const LINEVECTORTYPE t = table_of(frame, {{{1, 4}, {6, 4}}});
    ASSERT_TRUE(excavate_lines(dem.elev, frame, t, excavation_weights(radius, 10.0, 9, 7)));
    Rows want = flat_with_line();
    want[3] = {12, 12, N, 12, 12, 12, 20, 20, 20};  // the nodata cell on the line stays nodata
    EXPECT_EQ(rows_of(dem.elev), want) << radius;
  }
}

TEST_F(ExcavateLineTest, FootprintLowersAlongTheRampAndNeverBelowItsCells) {
  DEM_TYPE dem;
  make_dem(dem, flat_with_line());
  const GRID_HEADER frame = excavation_frame(dem);
  const LINEVECTORTYPE t = table_of(frame, {{{1, 4}, {6, 4}}});
  ASSERT_TRUE(excavate_lines(dem.elev, frame, t, excavation_weights(25.0f, 10.0, 9, 7)));
  const Rows z = rows_of(dem.elev);
  EXPECT_EQ(z[3][0], 12.0f);
  EXPECT_EQ(z[3][2], N);
  EXPECT_EQ(z[2][3], 20.0f + (12.0f - 20.0f) * 0.6f);  // one cell north of the line
  EXPECT_EQ(z[1][3], 20.0f + (12.0f - 20.0f) * 0.2f);  // two cells north
  EXPECT_EQ(z[0][3], 20.0f);                           // three: weight 0
  EXPECT_EQ(z[3][8], 20.0f);                           // three cells east of the line's end
  // A cell below the line's level at a distance where the unclamped weight is negative keeps its
  // value: nothing is lowered beyond the radius.
  EXPECT_EQ(z[0][1], 5.0f);
}

TEST_F(ExcavateLineTest, EqualsTheWindowFormOnRandomLines) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 4 + static_cast<int>(rng() % 45);
    const int nrows = 4 + static_cast<int>(rng() % 45);
    std::uniform_real_distribution<float> z(100.0f, 300.0f);
    std::bernoulli_distribution missing(0.1);
    // Nodata below every elevation, or above them (where a ramp would reach it).
    const float nodata = seed % 2 == 0 ? N : 32767.0f;
    Rows rows(static_cast<size_t>(nrows), std::vector<float>(static_cast<size_t>(ncols)));
    for (auto& row : rows)
      for (float& v : row) v = missing(rng) ? nodata : z(rng);
    const float radii[] = {0.0f, 4.0f, 5.0f, 10.0f, 14.0f, 25.0f, 33.0f, 61.0f, 17.0f};
    const float radius = radii[seed % 9];
    DEM_TYPE fast, plain;
    make_dem(fast, rows, 10.0, -300.0, -200.0, false, nodata);
    make_dem(plain, rows, 10.0, -300.0, -200.0, false, nodata);
    const GRID_HEADER frame = excavation_frame(fast);
    std::vector<Cells> records(1 + rng() % 4);
    for (Cells& rec : records) {
      const int m = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < m; ++k)
        rec.push_back({1 + static_cast<int>(rng() % ncols), 1 + static_cast<int>(rng() % nrows)});
    }
    LINEVECTORTYPE t = table_of(frame, records);
    // Vertices anywhere in their cells, not only at the centres.
    std::uniform_real_distribution<double> jitter(-4.9, 4.9);
    for (SEGMENTTYPE& s : t.segment)
      for (size_t k = 0; k < s.x.size(); ++k) {
        s.x[k] += jitter(rng);
        s.y[k] += jitter(rng);
      }
    ASSERT_TRUE(excavate_lines(fast.elev, frame, t, excavation_weights(radius, 10.0, ncols, nrows)));
    reference_excavate(plain.elev, frame, t, radius);
    ASSERT_EQ(rows_of(fast.elev), rows_of(plain.elev)) << "seed " << seed << ", radius " << radius;
  }
}

TEST_F(ExcavateLineTest, NodataAboveTheLevelIsNeverChanged) {
  // A DEM whose nodata value lies above its elevations: a footprint would pull such cells down
  // the ramp into made-up elevations; they keep nodata.
  constexpr float hi = 32767.0f;
  Rows rows(5, std::vector<float>(7, 40.0f));
  rows[2] = {40, 30, hi, 35, 38, 40, 40};
  rows[1][3] = hi;
  rows[3][5] = hi;
  for (float radius : {0.0f, 25.0f}) {
    DEM_TYPE dem;
    make_dem(dem, rows, 10.0, 0.0, 0.0, false, hi);
    const GRID_HEADER frame = excavation_frame(dem);
    const LINEVECTORTYPE t = table_of(frame, {{{1, 3}, {6, 3}}});
    ASSERT_TRUE(excavate_lines(dem.elev, frame, t, excavation_weights(radius, 10.0, 7, 5)));
    const Rows z = rows_of(dem.elev);
    EXPECT_EQ(z[2][2], hi) << radius;
    EXPECT_EQ(z[1][3], hi) << radius;
    EXPECT_EQ(z[3][5], hi) << radius;
    EXPECT_EQ(z[2][3], 30.0f) << radius;
  }
}

TEST_F(ExcavateLineTest, LinesThatChangeNothing) {
  Rows rows(6, std::vector<float>(6, 30.0f));
  rows[2] = {30, N, N, N, N, 30};
  DEM_TYPE dem;
  make_dem(dem, rows);
  const GRID_HEADER frame = excavation_frame(dem);
  // One vertex; and a line over nodata cells only (its level stays 1e30).
  const LINEVECTORTYPE t = table_of(frame, {{{3, 5}}, {{2, 3}, {5, 3}}});
  ASSERT_TRUE(excavate_lines(dem.elev, frame, t, excavation_weights(25.0f, 10.0, 6, 6)));
  EXPECT_EQ(rows_of(dem.elev), rows);
}

TEST_F(ExcavateLineTest, PartsOfOneRecordAreWalkedOnTheirOwn) {
  DEM_TYPE dem;
  make_dem(dem, Rows(6, std::vector<float>(6, 30.0f)));
  const GRID_HEADER frame = excavation_frame(dem);
  LINEVECTORTYPE t = table_of(frame, {{{1, 1}, {3, 1}, {3, 5}, {5, 5}}});
  t.segment[0].parts = {1, 3};
  dem.elev.val(2, 1) = 10.0f;
  ASSERT_TRUE(excavate_lines(dem.elev, frame, t, excavation_weights(0.0f, 10.0, 6, 6)));
  // Both parts take the record's level; the gap between (3, 1) and (3, 5) is left alone.
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(dem.elev.val(c, 1), 10.0f) << c;
  for (int c = 3; c <= 5; ++c) EXPECT_EQ(dem.elev.val(c, 5), 10.0f) << c;
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(dem.elev.val(3, r), 30.0f) << r;
}

TEST_F(ExcavateLineTest, ScratchFileLayerGivesTheSameCells) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> z(100.0f, 300.0f);
  Rows rows(20, std::vector<float>(30));
  for (auto& row : rows)
    for (float& v : row) v = z(rng);
  DEM_TYPE mem, disk;
  make_dem(mem, rows);
  make_dem(disk, rows, 10.0, 0.0, 0.0, true);
  ASSERT_TRUE(disk.elev.onDisk);
  const GRID_HEADER frame = excavation_frame(mem);
  const LINEVECTORTYPE t = table_of(frame, {{{2, 2}, {28, 17}, {5, 19}}, {{15, 1}, {15, 20}}});
  ASSERT_TRUE(excavate_lines(mem.elev, frame, t, excavation_weights(33.0f, 10.0, 30, 20)));
  ASSERT_TRUE(excavate_lines(disk.elev, frame, t, excavation_weights(33.0f, 10.0, 30, 20)));
  EXPECT_EQ(rows_of(disk.elev), rows_of(mem.elev));
}

// ---- ExcavateLine from a shapefile ------------------------------------------------------------

TEST_F(ExcavateLineTest, ShapefileOnAGridOfNegativeCoordinates) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  // 8 x 6 cells of 10 m from (-500, -300): the line runs along row 3 from column 2 to column 7.
  Rows rows(6, std::vector<float>(8, 50.0f));
  rows[2] = {50, 44, 47, 41, 49, 45, 43, 50};
  DEM_TYPE dem;
  make_dem(dem, rows, 10.0, -500.0, -300.0);
  dem.path = dir.path() + "/";
  const std::string base = shapefile_test::make_shapefile(
      dir, "line", "WKT,ID\n\"LINESTRING (-485 -265,-435 -265)\",1\n", "LINESTRING");
  ASSERT_FALSE(base.empty());
  ConsoleCapture cap;
  ExcavateLine(dem, base + ".shp", 0.0f, true);
  ASSERT_EQ(dem.status, 0) << cap.text();
  Rows want = rows;
  want[2] = {50, 41, 41, 41, 41, 41, 41, 50};
  EXPECT_EQ(rows_of(dem.elev), want);
  EXPECT_EQ(cap.lines(), (Lines{" Created flt raster " + dir.path() + "/lineExcavateChk"}));
  // The check grid opens in GDAL with the excavated cells.
  const auto grid = testing::gdal_aaigrid(dir.file("lineExcavateChk.flt"));
  ASSERT_EQ(grid.status, 0) << grid.output;
  EXPECT_NE(grid.output.find("xllcorner    -500"), std::string::npos) << grid.output;
  EXPECT_NE(grid.output.find(" 50 41 41 41 41 41 41 50"), std::string::npos) << grid.output;
  // A check grid that cannot be written is reported by the writer; the excavation still succeeds
  // and no "Created" line is written.
  dem.path = dir.path() + "/no such folder/";
  cap.clear();
  ExcavateLine(dem, base, 0.0f, true);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(cap.text().find("Created flt raster"), std::string::npos) << cap.text();
  EXPECT_NE(cap.text().find("ERROR: "), std::string::npos) << cap.text();
}

TEST_F(ExcavateLineTest, FeetDemPlacesLinesOnItsMetreFrame) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  // A DEM of 10-foot cells: its header read in feet and converted to metres, its elevations read
  // in feet and multiplied by 0.3048; the layer's own header stays in feet.
  Rows rows(6, std::vector<float>(8, 100.0f));
  rows[1] = {100, 90, 95, 80, 85, 92, 100, 100};
  testing::write_tiny_flt(dir.file("elev_ft"), rows, 0.0, 0.0, 10.0);
  DEM_TYPE dem;
  dem.DEMfile = dir.file("elev_ft");
  dem.units = 'f';
  ConsoleCapture cap;
  dem.resolveDEMname();
  ASSERT_EQ(dem.status, 0) << cap.text();
  dem.ConvertHeaderToMeters();
  dem.GetElev();
  ASSERT_EQ(dem.status, 0) << cap.text();
  ASSERT_FALSE(dem.elev.convertedToMeters);
  // The line in feet along row 2, from column 2 to column 6.
  const std::string base = shapefile_test::make_shapefile(
      dir, "line_ft", "WKT,ID\n\"LINESTRING (15 45,55 45)\",1\n", "LINESTRING");
  ASSERT_FALSE(base.empty());
  cap.clear();
  ExcavateLine(dem, base, 0.0f, false);
  ASSERT_EQ(dem.status, 0) << cap.text();
  EXPECT_EQ(cap.lines(), (Lines{"   Shapefile is converted to meters internally"}));
  const float low = 80.0f * 0.3048f;
  const Rows z = rows_of(dem.elev);
  for (int c = 0; c < 8; ++c) {
    const float want = c >= 1 && c <= 5 ? low : rows[1][c] * 0.3048f;
    EXPECT_EQ(z[1][c], want) << c;
    EXPECT_EQ(z[0][c], 100.0f * 0.3048f) << c;
    EXPECT_EQ(z[2][c], 100.0f * 0.3048f) << c;
  }
}

TEST_F(ExcavateLineTest, UnreadableShapefileEndsTheRun) {
  DEM_TYPE dem;
  make_dem(dem, Rows(3, std::vector<float>(3, 1.0f)));
  ConsoleCapture cap;
  EXPECT_THROW(ExcavateLine(dem, dir.file("none"), 10.0f, false), RunStopped);
  EXPECT_EQ(dem.status, -1);
  const std::string none = dir.file("none");
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: fsize in Utilities", " Error opening file " + none + ".dbf", "",
                   " ERROR: NewDataTable in TabularDataModule",
                   " fsize returned zero file length for " + none + ".dbf", "",
                   " ERROR: ReadPolylineShapefile in DataTableModule", " NewDataTable failed for " + none, "",
                   "readPolylineShapefile failed for " + none}));
  EXPECT_EQ(rows_of(dem.elev), Rows(3, std::vector<float>(3, 1.0f)));
}

TEST_F(ExcavateLineTest, MissingLayerIsReported) {
  DEM_TYPE dem;
  dem.SetHeader(3, 3, 0.0, 0.0, 10.0);
  ConsoleCapture cap;
  ExcavateLine(dem, dir.file("none"), 10.0f, false);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ExcavateLine in DEM_Module", " Elevation grid not loaded"}));
}

}  // namespace
}  // namespace kestrand
