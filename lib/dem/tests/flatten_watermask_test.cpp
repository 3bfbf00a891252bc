/*
 * Runs FlattenWatermask on small made-up DEMs and water masks and compares what it leaves with
 * hand-worked figures or with reference_flatten, a slow, plain form of the same steps. A test puts
 * a DEM in memory or on scratch, names a mask, makes the call, then reads the result from several
 * places: the lowered cells in dem.elev, the marks in the module state's initMask, the tallies
 * from last_water_body_counts() and, in some tests, the written flattened_t.flt. The module state
 * is shared by the whole program, so it is reset before each test and between calls within one.
 * Grids are read by 1-based column and row, while the vectors here are 0-based and indexed
 * [row][column].
 */
#include "dem/flatten_watermask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/file_units.h"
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
using IRows = std::vector<std::vector<int>>;

// The nodata value the tests put into elevations and pass to reference_flatten.
constexpr float N = -9999.0f;

using testing::rows_of;

// Turns the 1-based (column, row) cells of a byte grid into 0-based [row][column] vectors, so that
// marks compare directly with Outcome::marks.
IRows marks_of(const I1GRID_TYPE& g) {
  IRows out(static_cast<size_t>(g.nrows), std::vector<int>(static_cast<size_t>(g.ncols)));
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) out[r - 1][c - 1] = ExtractI1ValueColRow(g, c, r);
  return out;
}

// Takes the raw bytes as consecutive 4-byte floats in this machine's byte order, without
// consulting the header. The copy goes through memcpy because the byte buffer may not be read as
// floats directly.
std::vector<float> read_flt(const std::string& base) {
  const std::vector<unsigned char> bytes = testing::read_binary_file(base + ".flt");
  std::vector<float> cells(bytes.size() / 4);
  for (size_t i = 0; i < cells.size(); ++i) std::memcpy(&cells[i], bytes.data() + 4 * i, 4);
  return cells;
}
// Joins the rows top to bottom, the cell order in which the written raster is expected.
std::vector<float> flat(const Rows& rows) {
  std::vector<float> out;
  for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

// What the plain form of the routine leaves: the elevations, the marks and the counts.
struct Outcome {
  // Marks are 2 where a cell was lowered and 0 elsewhere. Every connected group of shore cells
  // counts as a ring, but only those of at least 6 cells count as bodies too.
  Rows elev;
  IRows marks;
  std::int64_t rings = 0;
  std::int64_t bodies = 0;
};

// The routine as its steps describe it, on a mask already on the DEM frame: shores by the 3 x 3
// window maximum, rings by a walk over an explicit stack, the fill front by front in D8 order with
// clamped neighbours, distances by the window search of half-width max(1, nint(R)) around every
// edge cell, the centre line, and the lowering (nodata cells skipped).
Outcome reference_flatten(const IRows& raw, Rows elev, double cellsize, float nodata) {
  const int nrows = static_cast<int>(raw.size());
  const int ncols = static_cast<int>(raw[0].size());
  // Working codes: 0 is not water, -1 water, -2 shore not yet walked; labels from 3 upwards and
  // their negatives come later. Only raster values above 0 are water, so -1 and -9999 in a mask
  // count as land.
  IRows m(static_cast<size_t>(nrows), std::vector<int>(static_cast<size_t>(ncols)));
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) m[r][c] = raw[r][c] > 0 ? -1 : 0;
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      // Recoding in place is harmless: the test asks only whether the window holds a 0, and
      // turning -1 into -2 neither makes nor removes one. The window is clipped at the grid, so
      // water along the grid's border is not shore unless land lies beside it.
      if (m[r][c] != -1) continue;
      int mx = INT_MIN;
      for (int rr = std::max(0, r - 1); rr <= std::min(nrows - 1, r + 1); ++rr)
        for (int cc = std::max(0, c - 1); cc <= std::min(ncols - 1, c + 1); ++cc)
          mx = std::max(mx, m[rr][cc]);
      if (mx == 0) m[r][c] = -2;
    }
  // The reach of 250 map units expressed in cells: 25 for 10 m cells, 0.83 for 300 m cells. The
  // window half-width h is rounded and at least 1, while the exact R still decides which distances
  // count.
  const float R = 250.0f / static_cast<float>(cellsize);
  const int h = std::max(1, static_cast<int>(std::lround(R)));
  // Distances start at 1 on the shore cell itself, which keeps 0 free to mean "not in this body".
  // Beyond R the result is a huge number that can never win a minimum over a real distance.
  auto dist = [&](int i, int j) {
    const float s = std::sqrt(static_cast<float>(i * i + j * j));
    return s <= R ? 1.0f + s : 1.0e30f;
  };
  Outcome out;
  out.marks.assign(static_cast<size_t>(nrows), std::vector<int>(static_cast<size_t>(ncols), 0));
  // The first ring gets label 3, so that a negated label can never be mistaken for the codes -1
  // and -2.
  int n = 2;
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      if (m[r][c] != -2) continue;
      ++n;
      ++out.rings;
      int cmin = INT_MAX, rmin = INT_MAX, cmax = 0, rmax = 0, count = 0;
      std::vector<std::pair<int, int>> stack{{c, r}};
      // Cells are relabelled when pushed, not when popped. Each therefore enters the stack once,
      // and count is the exact size of the ring.
      m[r][c] = -n;
      while (!stack.empty()) {
        auto [pc, pr] = stack.back();
        stack.pop_back();
        ++count;
        cmin = std::min(cmin, pc), rmin = std::min(rmin, pr), cmax = std::max(cmax, pc),
        rmax = std::max(rmax, pr);
        for (int k = 0; k < 8; ++k) {
          // The step tables are used from index 1 to 8, hence k + 1.
          const int nc = pc + kD8ColStep[static_cast<size_t>(k + 1)],
                    nr = pr + kD8RowStep[static_cast<size_t>(k + 1)];
          if (nc < 0 || nr < 0 || nc >= ncols || nr >= nrows || m[nr][nc] != -2) continue;
          m[nr][nc] = -n;
          stack.push_back({nc, nr});
        }
      }
      // A ring this small is counted but not filled or lowered. Its cells keep the label -n, so
      // the scan does not start from them again.
      if (count < 6) continue;
      ++out.bodies;
      const int w = cmax - cmin + 1, hh = rmax - rmin + 1;
      IRows tm(static_cast<size_t>(hh), std::vector<int>(static_cast<size_t>(w), 0));
      // Cells outside the ring's bounding box read as -9999, which is not 0 and so looks already
      // filled. That keeps the fill inside the box and the indexing of tm valid.
      auto tmv = [&](int cc, int rr) {
        const int i = cc - cmin, j = rr - rmin;
        return (i < 0 || j < 0 || i >= w || j >= hh) ? -9999 : tm[j][i];
      };
      // The start cell is queued without a label in tm. It gets one when a neighbour, or its own
      // clamped step at the grid's border, looks back at it.
      std::deque<std::pair<int, int>> front{{c, r}};
      while (!front.empty()) {
        auto [pc, pr] = front.front();
        front.pop_front();
        for (int k = 0; k < 8; ++k) {
          const int nc = std::clamp(pc + kD8ColStep[static_cast<size_t>(k + 1)], 0, ncols - 1),
                    nr = std::clamp(pr + kD8RowStep[static_cast<size_t>(k + 1)], 0, nrows - 1);
          if (m[nr][nc] == 0 || tmv(nc, nr) != 0) continue;
          // Open water becomes n and everything else that is not land becomes -n. An island's
          // shore, still -2 here, thus joins this body as edge cells, and the outer scan no longer
          // finds a ring there.
          const int label = m[nr][nc] == -1 ? n : -n;
          m[nr][nc] = label;
          tm[nr - rmin][nc - cmin] = label;
          front.push_back({nc, nr});
        }
      }
      // Zero marks box cells outside the body; body cells start at a huge distance and are brought
      // down by the edge cells within reach.
      Rows dte(static_cast<size_t>(hh), std::vector<float>(static_cast<size_t>(w)));
      for (int j = 0; j < hh; ++j)
        for (int i = 0; i < w; ++i) dte[j][i] = tm[j][i] != 0 ? 1.0e30f : 0.0f;
      for (int j = 0; j < hh; ++j)
        for (int i = 0; i < w; ++i) {
          // Only edge cells spread distances, island shores included, so each body cell ends with
          // the distance to its nearest edge in reach.
          if (tm[j][i] != -n) continue;
          for (int y = std::max(0, j - h); y <= std::min(hh - 1, j + h); ++y)
            for (int x = std::max(0, i - h); x <= std::min(w - 1, i + h); ++x)
              if (tm[y][x] != 0) dte[y][x] = std::min(dte[y][x], dist(x - i, y - j));
        }
      for (int j = 0; j < hh; ++j)
        for (int i = 0; i < w; ++i) {
          const float d = dte[j][i];
          // Drops cells outside the body (0) and those too far from a shore. As distances start at
          // 1, a cell size above 250 gives R below 1 and lowers nothing, not even the shore.
          if (!(d > 0.0f && d <= R)) continue;
          for (int k = 0; k < 8; ++k) {
            // For each direction, a is one step ahead and b two steps behind. The uneven pair lets
            // both middle rows of an even width qualify: with 1, 2, 2, 1 across, the second cell
            // sees 1 ahead and 1 two behind.
            const int ai = i + kD8ColStep[static_cast<size_t>(k + 1)],
                      aj = j + kD8RowStep[static_cast<size_t>(k + 1)],
                      bi = i - 2 * kD8ColStep[static_cast<size_t>(k + 1)],
                      bj = j - 2 * kD8RowStep[static_cast<size_t>(k + 1)];
            // Both cells must lie inside the box. A straight lake three rows deep (1, 2, 1)
            // therefore has no valid pair across it, since two steps back from its middle row
            // leave the box.
            if (ai < 0 || aj < 0 || ai >= w || aj >= hh || bi < 0 || bj < 0 || bi >= w || bj >= hh) continue;
            if (d > dte[aj][ai] && d > dte[bj][bi]) {
              float& e = elev[rmin + j][cmin + i];
              // Nodata must stay exactly nodata, so such a cell is neither lowered nor marked. The
              // break below applies either way, so one body lowers a cell by 1 at most once,
              // however many directions qualify.
              if (e != nodata) {
                e -= 1.0f;
                out.marks[rmin + j][cmin + i] = 2;
              }
              break;
            }
          }
        }
    }
  out.elev = std::move(elev);
  return out;
}

class FlattenWatermaskTest : public ::testing::Test {
 protected:
  // Clears state left by earlier tests, then opens the scratch file that on-disk grids need.
  // Status starts at -1, so the assertion holds only if the call itself sets 0.
  void SetUp() override {
    dem_module_state().reset();
    utilities_state().reset();
    shapefile_reader_state().reset();
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
    ASSERT_EQ(status, 0);
  }
  // Runs before the two temporary folders below are destroyed, so the shared state is dropped
  // while they still exist.
  void TearDown() override {
    dem_module_state().reset();
    utilities_state().reset();
    shapefile_reader_state().reset();
  }

  // A DEM named "t" in the test folder with `elev` in memory (or a scratch file).
  void make_dem(DEM_TYPE& dem, const Rows& rows, double cellsize, bool onDisk = false) {
    // The output name is built from path and DEMID, giving flattened_t in the test folder; hence
    // the trailing slash. The origin must match the one in mask_raster for the two frames to
    // coincide.
    dem.path = dir.path() + "/";
    dem.DEMID = "t";
    testing::dem_from_rows(dem, rows,
                           {.cellsize = cellsize, .xmin = 1000.0, .ymin = 2000.0, .onDisk = onDisk});
  }
  // The mask raster "mask" on the DEM's frame.
  std::string mask_raster(const IRows& mask, double cellsize) {
    // Returns the name without an extension, the form in which a raster mask is passed. A later
    // call in the same test overwrites the file.
    Rows rows;
    for (const auto& row : mask) rows.emplace_back(row.begin(), row.end());
    testing::write_tiny_flt(dir.file("mask"), rows, 1000.0, 2000.0, cellsize);
    return dir.file("mask");
  }

  testing::TempDir scratch;
  testing::TempDir dir;
};

Rows sloping(int ncols, int nrows) {
  // Steps of 1 and 0.25 from 100 are exact in a float, so a height less 1.0 can be compared with
  // plain equality.
  Rows z(static_cast<size_t>(nrows), std::vector<float>(static_cast<size_t>(ncols)));
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) z[r][c] = 100.0f + static_cast<float>(r) + 0.25f * static_cast<float>(c);
  return z;
}

// A lake of 4 rows and 20 columns (rows 5 to 8, columns 5 to 24) in 30 x 13 cells of 10 m.
IRows narrow_lake() {
  IRows m(13, std::vector<int>(30, 0));
  for (int r = 4; r < 8; ++r)
    for (int c = 4; c < 24; ++c) m[r][c] = 1;
  return m;
}

TEST_F(FlattenWatermaskTest, NarrowLakeIsLoweredAlongItsMiddle) {
  DEM_TYPE dem;
  const Rows z = sloping(30, 13);
  make_dem(dem, z, 10.0);
  ConsoleCapture cap;
  FlattenWatermask(dem, mask_raster(narrow_lake(), 10.0));
  ASSERT_EQ(dem.status, 0) << cap.text();
  EXPECT_EQ(cap.lines(), (Lines{" FlattenWatermask2", " Reading mask", " Flagging edges",
                                " Iterating through polygons", " FlattenWaterMask2 all done"}));
  const DEM_ModuleState& state = dem_module_state();
  EXPECT_TRUE(state.useInitMask);
  const Rows out = rows_of(dem.elev);
  const IRows marks = marks_of(state.initMask);
  // Across the lake the distances run 1, 2, 2, 1: both middle rows are centre cells, from the
  // second column of the lake to the last but one.
  for (int r = 0; r < 13; ++r)
    for (int c = 0; c < 30; ++c) {
      const bool centre = (r == 5 || r == 6) && c >= 5 && c <= 22;
      EXPECT_EQ(out[r][c], centre ? z[r][c] - 1.0f : z[r][c]) << c + 1 << "," << r + 1;
      EXPECT_EQ(marks[r][c], centre ? 2 : 0) << c + 1 << "," << r + 1;
    }
  const WaterBodyCounts counts = last_water_body_counts();
  EXPECT_EQ(counts.rings, 1);
  EXPECT_EQ(counts.bodies, 1);
  // Two middle rows of 18 columns each (6 to 23).
  EXPECT_EQ(counts.lowered, 36);
  // The whole conditioned grid is written, and opens in GDAL with the DEM's frame.
  EXPECT_EQ(read_flt(dir.file("flattened_t")), flat(out));
  // Comes after the checks that need no tools, so a machine without GDAL still runs those.
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto info = testing::gdalinfo_json(dir.file("flattened_t.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("\"size\":[\n    30,\n    13\n  ]"), std::string::npos)
      << info.output.substr(0, 600);
  EXPECT_NE(info.output.find("1000.0,"), std::string::npos);
}

TEST_F(FlattenWatermaskTest, WrittenWithoutWaterAndNodataNeverLowered) {
  // No water: nothing changes, the file is still written and the marks exist, all 0.
  {
    DEM_TYPE dem;
    const Rows z = sloping(12, 9);
    make_dem(dem, z, 10.0);
    ConsoleCapture cap;
    FlattenWatermask(dem, mask_raster(IRows(9, std::vector<int>(12, 0)), 10.0));
    ASSERT_EQ(dem.status, 0) << cap.text();
    EXPECT_EQ(read_flt(dir.file("flattened_t")), flat(z));
    EXPECT_EQ(marks_of(dem_module_state().initMask), IRows(9, std::vector<int>(12, 0)));
    EXPECT_TRUE(dem_module_state().useInitMask);
  }
  dem_module_state().reset();
  // A nodata cell on the centre line keeps its value and gets no mark.
  DEM_TYPE dem;
  Rows z = sloping(30, 13);
  // Column 11, row 6 in the grid's 1-based terms, one of the 36 centre cells of the narrow lake.
  z[5][10] = N;
  make_dem(dem, z, 10.0);
  ConsoleCapture cap;
  FlattenWatermask(dem, mask_raster(narrow_lake(), 10.0));
  ASSERT_EQ(dem.status, 0) << cap.text();
  EXPECT_EQ(dem.elev.val(11, 6), N);
  EXPECT_EQ(dem_module_state().initMask.val(11, 6), 0);
  // The next cell along is still lowered: distances come from the mask alone, so a gap in the
  // elevations does not break the centre line.
  EXPECT_EQ(dem.elev.val(12, 6), z[5][11] - 1.0f);
  EXPECT_EQ(last_water_body_counts().lowered, 35);
}

TEST_F(FlattenWatermaskTest, SmallRingsWideBodiesAndCoarseCells) {
  struct Case {
    const char* what;
    double cellsize;
    IRows mask;
    // A lowered count of -1 means no hand-worked figure; the cells are then checked against
    // reference_flatten only.
    std::int64_t rings, bodies, lowered;
  };
  IRows pond(10, std::vector<int>(10, 0));  // 2 x 2 cells: a ring of 4
  pond[4][4] = pond[4][5] = pond[5][4] = pond[5][5] = 1;
  IRows wide(40, std::vector<int>(40, 0));  // 30 x 30 cells of 5 m: R = 50, the middle is a point
  for (int r = 5; r < 35; ++r)
    for (int c = 5; c < 35; ++c) wide[r][c] = 1;
  IRows island(16, std::vector<int>(30, 0));        // a lake 10 rows deep round an island of 2 cells:
  for (int r = 3; r < 13; ++r)                      // the island's shore is a ring of its own, reached
    for (int c = 4; c < 24; ++c) island[r][c] = 1;  // by the lake's fill first: one ring, one body
  island[7][12] = island[8][12] = 0;
  const Case cases[] = {
      {"pond", 10.0, pond, 1, 0, 0},
      {"coarse cells", 300.0, narrow_lake(), 1, 1, 0},
      {"island", 10.0, island, 1, 1, -1},
      {"wide", 5.0, wide, 1, 1, -1},
  };
  for (const Case& k : cases) {
    dem_module_state().reset();
    const int nrows = static_cast<int>(k.mask.size()), ncols = static_cast<int>(k.mask[0].size());
    const Rows z = sloping(ncols, nrows);
    DEM_TYPE dem;
    make_dem(dem, z, k.cellsize);
    ConsoleCapture cap;
    FlattenWatermask(dem, mask_raster(k.mask, k.cellsize));
    ASSERT_EQ(dem.status, 0) << k.what << cap.text();
    const WaterBodyCounts counts = last_water_body_counts();
    EXPECT_EQ(counts.rings, k.rings) << k.what;
    EXPECT_EQ(counts.bodies, k.bodies) << k.what;
    if (k.lowered >= 0) {
      EXPECT_EQ(counts.lowered, k.lowered) << k.what;
    }
    const Outcome want = reference_flatten(k.mask, z, k.cellsize, N);
    EXPECT_EQ(rows_of(dem.elev), want.elev) << k.what;
    EXPECT_EQ(marks_of(dem_module_state().initMask), want.marks) << k.what;
  }
}

TEST_F(FlattenWatermaskTest, EqualsTheWindowFormOnRandomMasks) {
  // Radii of 2.3 to 8 cells, masks of random discs and rectangles with speckle, raster values
  // above 0, 0 and below 0 (and nodata) alike.
  const double cellsizes[] = {31.25, 50.0, 62.5, 70.0, 110.0, 83.0};
  std::int64_t bodies = 0, lowered = 0;
  for (unsigned seed = 1; seed <= 36; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 8 + static_cast<int>(rng() % 57);
    const int nrows = 8 + static_cast<int>(rng() % 57);
    IRows mask(static_cast<size_t>(nrows), std::vector<int>(static_cast<size_t>(ncols), 0));
    const int shapes = 1 + static_cast<int>(rng() % 6);
    for (int s = 0; s < shapes; ++s) {
      const int x = static_cast<int>(rng() % ncols), y = static_cast<int>(rng() % nrows);
      const int a = 1 + static_cast<int>(rng() % 14), b = 1 + static_cast<int>(rng() % 14);
      const int value = 1 + static_cast<int>(rng() % 3);
      const bool disc = rng() % 2 == 0;
      for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c) {
          // The ellipse inequality multiplied through by a²b², which keeps it in whole numbers.
          const bool in = disc ? (c - x) * (c - x) * b * b + (r - y) * (r - y) * a * a <= a * a * b * b
                               : std::abs(c - x) <= a && std::abs(r - y) <= b;
          if (in) mask[r][c] = value;
        }
    }
    std::uniform_int_distribution<int> speckle(0, 40);
    for (auto& row : mask)
      for (int& v : row) {
        // Roughly one cell in 41 takes each of the four values. Lone water cells make rings too
        // small to be bodies, and holes make island shores inside lakes.
        const int s = speckle(rng);
        if (s == 0) v = 1;
        if (s == 1) v = 0;
        if (s == 2) v = -9999;
        if (s == 3) v = -1;
      }
    Rows z = sloping(ncols, nrows);
    std::bernoulli_distribution missing(0.03);
    for (auto& row : z)
      for (float& v : row)
        if (missing(rng)) v = N;
    const double cellsize = cellsizes[seed % 6];
    dem_module_state().reset();
    DEM_TYPE dem;
    make_dem(dem, z, cellsize);
    ConsoleCapture cap;
    FlattenWatermask(dem, mask_raster(mask, cellsize));
    ASSERT_EQ(dem.status, 0) << cap.text();
    const Outcome want = reference_flatten(mask, z, cellsize, N);
    ASSERT_EQ(rows_of(dem.elev), want.elev) << "seed " << seed;
    ASSERT_EQ(marks_of(dem_module_state().initMask), want.marks) << "seed " << seed;
    EXPECT_EQ(last_water_body_counts().rings, want.rings) << "seed " << seed;
    EXPECT_EQ(last_water_body_counts().bodies, want.bodies) << "seed " << seed;
    bodies += want.bodies;
    // Outcome holds no lowered count, so this sums the routine's own, whose cells were just
    // matched through the marks.
    lowered += last_water_body_counts().lowered;
  }
  // The masks hold bodies, and their centre lines are lowered: the comparison is not an empty one.
  EXPECT_GT(bodies, 36);
  EXPECT_GT(lowered, 1000);
}

TEST_F(FlattenWatermaskTest, PolygonShapefileAndScratchFilesGiveTheRasterResult) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  // The lake of the raster test as a polygon just inside the cells' area (x 1040..1240, y
  // 2050..2090), so that its outline runs through the lake's own cells.
  const std::string base = shapefile_test::make_shapefile(
      dir, "lake", "WKT,ID\n\"POLYGON ((1041 2051,1041 2089,1239 2089,1239 2051,1041 2051))\",1\n",
      "POLYGON");
  ASSERT_FALSE(base.empty());
  const Rows z = sloping(30, 13);
  // One raster-based reference serves both passes, as neither the outline nor the storage may
  // change the result.
  const Outcome want = reference_flatten(narrow_lake(), z, 10.0, N);
  for (bool onDisk : {false, true}) {
    dem_module_state().reset();
    DEM_TYPE dem;
    make_dem(dem, z, 10.0, onDisk);
    ConsoleCapture cap;
    {
      // Every grid made during the call (the burnt mask, the marks) goes to a scratch file too.
      CellBudgetScope budget(onDisk ? std::optional<std::int64_t>(100) : std::nullopt);
      FlattenWatermask(dem, base + ".shp");
    }
    ASSERT_EQ(dem.status, 0) << cap.text();
    // Confirms that the small budget really sent the marks to scratch; otherwise the second pass
    // would repeat the first.
    EXPECT_EQ(dem_module_state().initMask.onDisk, onDisk);
    if (onDisk) {
      // The write left the layer in row access; the checks read cells.
      dem.elev.setCellAccess();
      dem_module_state().initMask.setCellAccess();
    }
    EXPECT_EQ(rows_of(dem.elev), want.elev) << onDisk;
    EXPECT_EQ(marks_of(dem_module_state().initMask), want.marks) << onDisk;
  }
}

TEST_F(FlattenWatermaskTest, MissingMaskChangesNothing) {
  DEM_TYPE dem;
  const Rows z = sloping(6, 5);
  make_dem(dem, z, 10.0);
  ConsoleCapture cap;
  FlattenWatermask(dem, dir.file("nowhere"));
  EXPECT_EQ(dem.status, -1);
  // The log stops after "Reading mask": the failure comes before any edge is flagged, in keeping
  // with the untouched heights and absent marks checked below.
  EXPECT_EQ(cap.lines(),
            (Lines{" FlattenWatermask2", " Reading mask", "", " ERROR: FlattenWatermask in DEM_Module",
                   " Water mask not found: " + dir.file("nowhere"),
                   " (neither a raster .flt/.hdr nor a polygon shapefile)"}));
  EXPECT_EQ(rows_of(dem.elev), z);
  EXPECT_FALSE(dem_module_state().initMask.exists());
  EXPECT_FALSE(dem_module_state().useInitMask);
}

TEST_F(FlattenWatermaskTest, UnwritableGridEndsWithStatusMinusOne) {
  DEM_TYPE dem;
  const Rows z = sloping(30, 13);
  make_dem(dem, z, 10.0);
  // The mask goes into the existing test folder before dem.path is pointed at a missing one, so
  // reading succeeds and only writing the result fails.
  const std::string maskName = mask_raster(narrow_lake(), 10.0);
  dem.path = dir.path() + "/no such folder/";
  ConsoleCapture cap;
  FlattenWatermask(dem, maskName);
  EXPECT_EQ(dem.status, -1);
  const Lines lines = cap.lines();
  // Stops the test here on a short log, because stepping four back from the end below needs at
  // least four lines.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
            (Lines{"", " ERROR: FlattenWatermask in DEM_Module", " elev%writeflt failed",
                   " FlattenWaterMask2 all done"}));
  // The lowering and the marks stay in memory.
  EXPECT_EQ(dem.elev.val(10, 6), z[5][9] - 1.0f);
  EXPECT_EQ(dem_module_state().initMask.val(10, 6), 2);
  EXPECT_TRUE(dem_module_state().useInitMask);
}

}  // namespace
}  // namespace kestrand
