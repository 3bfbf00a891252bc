/*
 * Tests `accumulator`, which sums an input grid along flow angles so that a cell gathers the
 * shares of the neighbours draining into it, and `infill_zero_cells`, which fills zero cells from
 * their positive neighbours. Small grids are checked against values worked out by hand. Random
 * grids are checked bit for bit against slow, plain versions written here: `Reference` for the
 * walk and `infill_by_passes` for the filling. The scratch-file tests run the same data once in
 * memory and once on disk and compare the two; they open the scratch file before creating such a
 * grid and reset the shared utilities state at the end.
 */
#include "dem/accumulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "grid/neighbourhood.h"
#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// Flow angles are in radians, clockwise from north. A negative angle means the cell has no flow
// direction; the tests write -1.0 for it.
const float kNorth = 0.0f;
const float kEast = static_cast<float>(kPi / 2.0);
const float kSouth = static_cast<float>(kPi);
const float kWest = static_cast<float>(3.0 * kPi / 2.0);

// A DEM frame of 10 m cells with its `aspect` layer in memory, every angle `angle`.
void make_dem(DEM_TYPE& dem, int ncols, int nrows, float angle) {
  // The header must be set first, because `CreateGrid` takes the frame of the layer from `dem`.
  dem.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
  CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = angle});
}

void make_grid(R4GRID_TYPE& g, const DEM_TYPE& dem, float value) {
  CreateGrid(g, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = value});
}

// Stricter than == for the comparisons with the references: 0.0 and -0.0 differ here, while two
// not-a-number values with the same bits are equal.
bool same_bits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each cell holds 1 and passes everything to the cell below, so row 3 gets its own 1 plus the 2
// gathered by row 2. `DA` counts the contributing cells, which with an input of 1 everywhere is
// the same number.
TEST(Accumulator, PlaneDrainingSouthGivesTheRowNumber) {
  DEM_TYPE dem;
  make_dem(dem, 5, 7, kSouth);
  R4GRID_TYPE ingrid, accum, DA;
  make_grid(ingrid, dem, 1.0f);
  ErrorList errors;
  ConsoleCapture cap;
  accumulator(dem, ingrid, accum, errors, std::nullopt, std::nullopt, &DA);
  EXPECT_EQ(accum.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 5; ++c) {
      EXPECT_EQ(accum.val(c, r), static_cast<float>(r)) << c << "," << r;
      EXPECT_EQ(DA.val(c, r), static_cast<float>(r)) << c << "," << r;
    }
}

// A loop in the angles must end. A cell is marked as visited before its neighbours are walked, so
// (2,1) does not walk back into (1,1); it takes the 1 held there and reaches 2 + 1 = 3.
TEST(Accumulator, TwoCellsPointingAtEachOtherEnd) {
  DEM_TYPE dem;
  make_dem(dem, 2, 1, kEast);
  dem.aspect.val(2, 1) = kWest;
  R4GRID_TYPE ingrid, accum;
  make_grid(ingrid, dem, 1.0f);
  ingrid.val(2, 1) = 2.0f;
  ErrorList errors;
  accumulator(dem, ingrid, accum, errors);
  EXPECT_EQ(accum.status, 0);
  // (1,1) is visited first, walks (2,1), which takes (1,1)'s value as it then stands.
  EXPECT_EQ(accum.val(2, 1), 3.0f);
  // Its own 1 plus the finished 3 of (2,1). The result of a loop therefore depends on which of its
  // cells is visited first.
  EXPECT_EQ(accum.val(1, 1), 4.0f);
}

// The share falls linearly from 1, when the neighbour points straight at the centre, to 0 at 45
// degrees off. For the southern neighbour the straight angle is 0, so 2pi - pi/8 has to wrap to
// -pi/8 and gives 1 - (pi/8)/(pi/4) = 0.5, the same as pi/8.
TEST(Accumulator, ShareOfANeighbourFollowsItsAngle) {
  // Centre (2,2) drains west; one neighbour of it holds 1.0 and the angle of the case.
  struct Case {
    const char* what;
    int col, row;
    double angle;
    float share;
  } cases[] = {
      {"south, due north", 2, 3, 0.0, 1.0f},
      {"south, pi/8", 2, 3, kPi / 8.0, 0.5f},
      {"south, 2pi - pi/8", 2, 3, 2.0 * kPi - kPi / 8.0, 0.5f},
      {"south, pi/4", 2, 3, kPi / 4.0, 0.0f},
      {"east, 3pi/2", 3, 2, 1.5 * kPi, 1.0f},
      {"east, 3pi/2 + pi/4", 3, 2, 1.75 * kPi, 0.0f},
      {"east, 3pi/2 - pi/4", 3, 2, 1.25 * kPi, 0.0f},
      {"north-west, 3pi/4", 1, 1, 0.75 * kPi, 1.0f},
  };
  for (const Case& k : cases) {
    DEM_TYPE dem;
    // With -1.0 everywhere else, no cell but the one under test can contribute to the centre. The
    // centre itself needs an angle, or it would not be visited at all.
    make_dem(dem, 3, 3, -1.0f);
    dem.aspect.val(2, 2) = kWest;
    dem.aspect.val(k.col, k.row) = static_cast<float>(k.angle);
    R4GRID_TYPE ingrid, accum;
    make_grid(ingrid, dem, 0.0f);
    ingrid.val(k.col, k.row) = 1.0f;
    ErrorList errors;
    accumulator(dem, ingrid, accum, errors);
    ASSERT_EQ(accum.status, 0) << k.what;
    // A tolerance is needed because the angle was rounded to float before the share was computed.
    // The neighbour's own value below is exact, as nothing drains into it.
    EXPECT_NEAR(accum.val(2, 2), k.share, 1e-6f) << k.what;
    EXPECT_EQ(accum.val(k.col, k.row), 1.0f) << k.what;
  }
}

// A negative input, nodata or not, keeps the cell from passing anything on, so the 5 from the top
// is lost and the bottom keeps its own 1. A zero input adds nothing but lets the flow through: 5 +
// 0 + 1 = 6, and with 3 in the middle 5 + 3 + 1 = 9.
TEST(Accumulator, NegativeInputBlocksWhatItGathered) {
  // A column of three draining south: 5 on top, the middle value of the case, 1 at the bottom.
  struct Case {
    float middle;
    float bottom;
  } cases[] = {{-9999.0f, 1.0f}, {-2.0f, 1.0f}, {0.0f, 6.0f}, {3.0f, 9.0f}};
  for (const Case& k : cases) {
    DEM_TYPE dem;
    make_dem(dem, 1, 3, kSouth);
    R4GRID_TYPE ingrid, accum;
    make_grid(ingrid, dem, 5.0f);
    ingrid.val(1, 2) = k.middle;
    ingrid.val(1, 3) = 1.0f;
    ErrorList errors;
    accumulator(dem, ingrid, accum, errors);
    EXPECT_EQ(accum.val(1, 3), k.bottom) << k.middle;
  }
}

TEST(Accumulator, SuppliedAccumIsAddedToAndNegativeAnglesAreNotVisited) {
  DEM_TYPE dem;
  make_dem(dem, 3, 1, kEast);
  dem.aspect.val(3, 1) = -1.0f;
  R4GRID_TYPE ingrid, accum;
  make_grid(ingrid, dem, 0.0f);
  ingrid.val(2, 1) = 2.0f;
  ingrid.val(3, 1) = 4.0f;
  // An `accum` that exists before the call supplies the starting values. One that does not exist
  // yet starts at 0.
  make_grid(accum, dem, 5.0f);
  ErrorList errors;
  accumulator(dem, ingrid, accum, errors);
  EXPECT_EQ(accum.status, 0);
  EXPECT_EQ(accum.val(1, 1), 5.0f);         // input 0, nothing upslope: keeps what it held
  EXPECT_EQ(accum.val(2, 1), 2.0f + 5.0f);  // own input replaces 5, then (1,1) adds its 5
  EXPECT_EQ(accum.val(3, 1), 5.0f);         // no flow angle: never visited
}

// A factor of 0 means no scaling: the grid keeps its values and no warning is printed. A factor of
// 2 turns 1.5 into 3.0 in the caller's own `ingrid`, hence the warning, but leaves the nodata cell
// at -9999.0.
TEST(Accumulator, FactorScalesIngridAndWarns) {
  for (float factor : {0.0f, 2.0f}) {
    DEM_TYPE dem;
    make_dem(dem, 1, 3, kSouth);
    R4GRID_TYPE ingrid, accum;
    make_grid(ingrid, dem, 1.5f);
    ingrid.val(1, 2) = -9999.0f;
    ErrorList errors;
    ConsoleCapture cap;
    accumulator(dem, ingrid, accum, errors, factor);
    const float m = factor == 0.0f ? 1.0f : factor;
    EXPECT_EQ(ingrid.val(1, 1), 1.5f * m);
    EXPECT_EQ(ingrid.val(1, 2), -9999.0f);
    // The nodata cell in the middle blocks the top cell, so the bottom holds its own scaled input
    // alone.
    EXPECT_EQ(accum.val(1, 3), 1.5f * m);
    EXPECT_EQ(cap.lines(),
              factor == 0.0f ? Lines{} : Lines{" WARNING in Accumulator: ingrid is being altered"});
  }
}

TEST(Accumulator, InfillFillsZeroCellsBeforeAccumulating) {
  DEM_TYPE dem;
  make_dem(dem, 3, 3, kSouth);
  // Cells without a flow angle are masked before the infilling, which the 7.0 put here makes
  // visible: left in place, it would raise (2,2) from 2.0 to (1 + 2 + 3 + 7) / 4 = 3.25.
  dem.aspect.val(3, 3) = -1.0f;
  R4GRID_TYPE ingrid, accum;
  make_grid(ingrid, dem, 0.0f);
  ingrid.val(1, 1) = 1.0f;
  ingrid.val(2, 1) = 2.0f;
  ingrid.val(3, 1) = 3.0f;
  ingrid.val(3, 3) = 7.0f;  // no flow angle: becomes -9999.0
  ErrorList errors;
  ConsoleCapture cap;
  accumulator(dem, ingrid, accum, errors, std::nullopt, false);  // present: its value does not count
  EXPECT_EQ(accum.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" Infilling zero values of ingrid", " Done infilling"}));
  EXPECT_EQ(ingrid.val(3, 3), -9999.0f);
  EXPECT_EQ(ingrid.val(2, 2), 2.0f);  // 1, 2, 3 and five zeros in the first pass
  EXPECT_EQ(ingrid.val(1, 2), 1.5f);  // an edge cell averages its in-grid neighbours: 1, 2
  EXPECT_EQ(ingrid.val(3, 2), 2.5f);  // 2, 3 (the -9999.0 below does not count)
  EXPECT_EQ(ingrid.val(2, 3), (1.5f + 2.0f + 2.5f) / 3.0f);  // second pass
  // The whole middle column drains south, so the infilled values are accumulated like given ones:
  // 2 + 2 + 2 = 6.
  EXPECT_EQ(accum.val(2, 3), 2.0f + 2.0f + (1.5f + 2.0f + 2.5f) / 3.0f);
}

// Only a zero cell that has a flow angle calls for infilling. Without one the step is skipped
// whole, including its masking, so (2,2) stays 0.0 instead of becoming -9999.0, and nothing is
// printed.
TEST(Accumulator, InfillWithoutZeroCellsChangesNothing) {
  DEM_TYPE dem;
  make_dem(dem, 2, 2, kSouth);
  dem.aspect.val(2, 2) = -1.0f;
  R4GRID_TYPE ingrid, accum;
  make_grid(ingrid, dem, 1.0f);
  ingrid.val(2, 2) = 0.0f;  // zero, but without a flow angle
  ErrorList errors;
  ConsoleCapture cap;
  accumulator(dem, ingrid, accum, errors, std::nullopt, true);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(ingrid.val(2, 2), 0.0f);
}

TEST(Accumulator, ReadsTheAngleLayerWhenAbsent) {
  TempDir dir;
  testing::write_tiny_flt(dir.file("ang_9"), {{kSouth, kSouth}, {kSouth, kSouth}}, 0.0, 0.0, 10.0);
  DEM_TYPE dem;
  // `make_dem` is not used here because it would create the `aspect` layer. Its absence is what
  // makes the call read the file "ang_" plus `DEMID` from `path`, which must end in a slash.
  dem.SetHeader(2, 2, 0.0, 0.0, 10.0);
  dem.path = dir.path() + "/";
  dem.DEMID = "9";
  R4GRID_TYPE ingrid, accum;
  make_grid(ingrid, dem, 1.0f);
  ErrorList errors;
  accumulator(dem, ingrid, accum, errors);
  EXPECT_EQ(accum.status, 0);
  EXPECT_TRUE(dem.aspect.exists());
  EXPECT_EQ(accum.val(2, 2), 2.0f);
}

// Each case meets the conditions that the earlier cases break and fails on the next one, so a new
// check in `accumulator` needs its case placed and set up accordingly. The failures are printed
// and set the status of `accum`; the caller's error list stays empty.
TEST(Accumulator, FailuresReportAndLeaveStatusMinusOne) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<void(DEM_TYPE&, R4GRID_TYPE&, R4GRID_TYPE&)> setUp;
    std::string message;
  } cases[] = {
      {"no DEM", [](DEM_TYPE&, R4GRID_TYPE&, R4GRID_TYPE&) {},
       " Must create DEM prior to calling this subroutine"},
      {"no ingrid", [](DEM_TYPE& d, R4GRID_TYPE&, R4GRID_TYPE&) { make_dem(d, 3, 3, kSouth); },
       " Must create ingrid prior to calling this subroutine"},
      {"small ingrid",
       [](DEM_TYPE& d, R4GRID_TYPE& in, R4GRID_TYPE&) {
         make_dem(d, 3, 3, kSouth);
         CreateGrid(in, {.ncols = 2, .nrows = 3, .cellsize = 10.0, .initialValue = 1.0f});
       },
       " ingrid does not cover the DEM frame"},
      {"accum cell size",
       [](DEM_TYPE& d, R4GRID_TYPE& in, R4GRID_TYPE& acc) {
         make_dem(d, 3, 3, kSouth);
         make_grid(in, d, 1.0f);
         // The dimensions match the DEM, so the cell size is the one thing that can be refused.
         CreateGrid(acc, {.ncols = 3, .nrows = 3, .cellsize = 10.1, .initialValue = 0.0f});
       },
       " Provided accum grid has a different cellsize than the DEM"},
      {"accum dimensions",
       [](DEM_TYPE& d, R4GRID_TYPE& in, R4GRID_TYPE& acc) {
         make_dem(d, 3, 3, kSouth);
         make_grid(in, d, 1.0f);
         CreateGrid(acc, {.ncols = 3, .nrows = 4, .cellsize = 10.0, .initialValue = 0.0f});
       },
       " Provided accum grid has different dimensions than the DEM"},
      {"angle file",
       [&dir](DEM_TYPE& d, R4GRID_TYPE& in, R4GRID_TYPE&) {
         d.SetHeader(3, 3, 0.0, 0.0, 10.0);
         d.path = dir.path() + "/";
         d.DEMID = "404";
         make_grid(in, d, 1.0f);
       },
       " ReadGrid failed for " + dir.path() + "/ang_404"},
  };
  for (const Case& k : cases) {
    DEM_TYPE dem;
    R4GRID_TYPE ingrid, accum;
    k.setUp(dem, ingrid, accum);
    ErrorList errors;
    ConsoleCapture cap;
    accumulator(dem, ingrid, accum, errors);
    EXPECT_EQ(accum.status, -1) << k.what;
    const Lines lines = cap.lines();
    // Must stop the test here: with fewer than three lines, `lines.end() - 3` below would point
    // before the start of the vector.
    ASSERT_GE(lines.size(), 3u) << k.what;
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"", " ERROR: accumulator in DEM_Module", k.message}))
        << k.what;
    EXPECT_FALSE(ErrorsPresent(errors)) << k.what;
  }
}

// ---- A single flow path through every cell (a serpentine ending at (1,1)) ----
void make_serpentine(DEM_TYPE& dem, int n) {
  make_dem(dem, n, n, -1.0f);
  // Odd rows run west and even rows run east, and the last cell of a row steps north into the row
  // above. With n = 3 the path is (3,3) west to (1,3), north to (1,2), east to (3,2), north to
  // (3,1), and west to (1,1).
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) {
      float a;
      if (r % 2 == 1) {
        a = (c == 1 && r > 1) ? kNorth : kWest;
      } else {
        a = c == n ? kNorth : kEast;
      }
      dem.aspect.val(c, r) = a;
    }
  dem.aspect.val(1, 1) = -1.0f;  // the outlet
}

TEST(Accumulator, LongestPathDoesNotOverflowTheStack) {
  // A million cells on one path, so a walk that used one call frame per cell would need a million
  // frames. The counts stay below 2^24, up to which a float holds every whole number exactly.
  constexpr int n = 1000;
  DEM_TYPE dem;
  make_serpentine(dem, n);
  R4GRID_TYPE ingrid, accum;
  make_grid(ingrid, dem, 1.0f);
  ErrorList errors;
  accumulator(dem, ingrid, accum, errors);
  ASSERT_EQ(accum.status, 0);
  // (2,1) is the first cell visited and the last before the outlet: a million levels deep.
  EXPECT_EQ(accum.val(2, 1), static_cast<float>(n * n - 1));
  // Everything from row 3 down, n * (n - 2) cells, has passed through here, plus the cell itself:
  // 998001.
  EXPECT_EQ(accum.val(1, 2), static_cast<float>(n * n - 2 * n + 1));
  // The outlet has no flow angle and is not visited, so it keeps the starting 0 although the whole
  // path leads to it.
  EXPECT_EQ(accum.val(1, 1), 0.0f);
}

// ---- The recursive form, written plainly, as the reference of the walk ----
struct Reference {
  int ncols, nrows;
  std::vector<float> angle, input, acc, da;
  std::vector<std::int8_t> chk;
  bool withDA;

  size_t at(int c, int r) const { return static_cast<size_t>((r - 1) * ncols + (c - 1)); }
  // Direction j counts clockwise from the southern neighbour, and the angle pointing from it to
  // the centre is (j - 1) * pi/4. For the western neighbour, j = 3, that is pi/2, and angles
  // between pi/4 and 3pi/4 give a share. Only the sector of j = 1 straddles north, so large angles
  // are moved below zero for it alone.
  static float share(int j, float a) {
    double t = a;
    if (j == 1 && t > static_cast<double>(3.1415927f)) t -= 2.0 * kPi;
    const double lo = (j - 2) * kPi / 4.0, mid = (j - 1) * kPi / 4.0, hi = j * kPi / 4.0;
    if (!(lo < t && t < hi)) return 0.0f;
    double u = 1.0 - std::fabs(t - mid) / (kPi / 4.0);
    u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
    float s = static_cast<float>(u);
    // Float angles miss the multiples of pi/4 by a rounding error. Snapping makes an aligned
    // neighbour give exactly 1 and one on the sector's edge exactly 0, not a tiny share that would
    // open a false path.
    if (s < 1.0e-6f) s = 0.0f;
    if (s > 0.999999f) s = 1.0f;
    return s;
  }
  void cell(int c, int r) {
    // Marked before the neighbours are walked, so that a loop of angles ends the recursion.
    chk[at(c, r)] = 1;
    if (input[at(c, r)] > 0.0f) acc[at(c, r)] = input[at(c, r)];
    for (int j = 1; j <= 8; ++j) {
      const int nc = c + kSouthFirstColStep[j], nr = r + kSouthFirstRowStep[j];
      if (nc < 1 || nc > ncols || nr < 1 || nr > nrows) continue;
      const float a = angle[at(nc, nr)];
      if (a < 0.0f) continue;
      // Written as a negation so that a not-a-number input is refused along with the negative
      // ones.
      if (!(input[at(nc, nr)] >= 0.0f)) continue;
      const float u = share(j, a);
      if (u > 0.0f) {
        if (chk[at(nc, nr)] == 0) cell(nc, nr);
        // Adds whatever the neighbour holds now, which in a loop may be an unfinished sum. The
        // order of the directions and of the terms affects the rounding, so the bitwise comparison
        // depends on both.
        acc[at(c, r)] = acc[at(nc, nr)] * u + acc[at(c, r)];
        if (withDA) da[at(c, r)] = da[at(nc, nr)] * u + da[at(c, r)];
      }
    }
  }
  // Starts row by row from the north-west. The order matters where angles form loops, since the
  // first cell visited decides where the loop is cut. Cells with a negative input are started too:
  // they gather, but pass nothing on.
  void run() {
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c)
        if (angle[at(c, r)] >= 0.0f && chk[at(c, r)] == 0) cell(c, r);
  }
};

TEST(Accumulator, WalkEqualsTheRecursiveFormOnRandomGrids) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> anyAngle(0.0f, static_cast<float>(2.0 * kPi));
    std::uniform_int_distribution<int> pick(0, 99);
    const int ncols = 8 + static_cast<int>(seed * 5 % 57), nrows = 64 - static_cast<int>(seed % 7);
    DEM_TYPE dem;
    make_dem(dem, ncols, nrows, 0.0f);
    R4GRID_TYPE ingrid, accum, DA;
    make_grid(ingrid, dem, 0.0f);
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) {
        const int p = pick(rng);
        // Angles on the axes and diagonals, between them, and undefined.
        dem.aspect.val(c, r) =
            p < 10 ? -1.0f : (p < 40 ? static_cast<float>((p % 8) * kPi / 4.0) : anyAngle(rng));
        const int q = pick(rng);
        ingrid.val(c, r) = q < 10 ? -9999.0f : (q < 30 ? 0.0f : static_cast<float>(q) * 0.37f);
      }
    // The angles and inputs are copied into the reference before `accumulator` runs, so neither
    // computation sees the other's changes.
    Reference ref{ncols,
                  nrows,
                  dem.aspect.cells,
                  ingrid.cells,
                  std::vector<float>(ingrid.cells.size(), 0.0f),
                  {},
                  std::vector<std::int8_t>(ingrid.cells.size(), 0),
                  true};
    // The contributing count starts at 1 for a cell and at 0 where the angle is -9999.0 or the
    // input is not above nodata. An angle of -1.0 is not -9999.0, so such a cell keeps its 1.
    ref.da.assign(ingrid.cells.size(), 1.0f);
    for (size_t i = 0; i < ref.da.size(); ++i)
      if (ref.angle[i] == -9999.0f || ingrid.nodata >= ref.input[i]) ref.da[i] = 0.0f;
    ref.run();

    ErrorList errors;
    accumulator(dem, ingrid, accum, errors, std::nullopt, std::nullopt, &DA);
    ASSERT_EQ(accum.status, 0) << "seed " << seed;
    int differ = 0;
    for (size_t i = 0; i < ref.acc.size(); ++i) {
      if (!same_bits(accum.cells[i], ref.acc[i]) || !same_bits(DA.cells[i], ref.da[i])) ++differ;
    }
    EXPECT_EQ(differ, 0) << "seed " << seed;
  }
}

TEST(Accumulator, ScratchFileAngleLayerGivesTheSameCells) {
  TempDir scratch;
  int status = -1;
  // The scratch file has to be open before a grid with `onDisk` set is created.
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> anyAngle(-1.0f, static_cast<float>(2.0 * kPi));
  std::uniform_real_distribution<float> value(-1.0f, 5.0f);
  constexpr int ncols = 23, nrows = 19;
  std::vector<float> angles(ncols * nrows), inputs(ncols * nrows);
  for (float& a : angles) a = anyAngle(rng);
  for (float& v : inputs) v = value(rng);

  // The first index is `onDisk` used as 0 or 1, the second is the layer: `accum`, then `DA`.
  std::vector<float> results[2][2];
  for (bool onDisk : {false, true}) {
    DEM_TYPE dem;
    dem.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
    CreateGrid(dem.aspect,
               {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f, .onDisk = onDisk});
    for (int r = 1; r <= nrows; ++r)
      SetR4row(dem.aspect, r, std::span<const float>(angles.data() + (r - 1) * ncols, ncols));
    R4GRID_TYPE ingrid, accum, DA;
    make_grid(ingrid, dem, 0.0f);
    ingrid.cells = inputs;
    ErrorList errors;
    accumulator(dem, ingrid, accum, errors, std::nullopt, std::nullopt, &DA);
    ASSERT_EQ(accum.status, 0) << onDisk;
    results[onDisk][0] = accum.cells;
    results[onDisk][1] = DA.cells;
  }
  EXPECT_EQ(results[1][0], results[0][0]);
  EXPECT_EQ(results[1][1], results[0][1]);
  // The scratch file belongs to state shared between tests, while its directory goes away with
  // `scratch`; the reset keeps later tests from relying on it.
  utilities_state().reset();
}

// An input grid in a scratch file (a DEM above the cell budget) is scaled, masked, infilled and
// walked through the access its storage needs: the cells equal those of the grid in memory, with
// zero cells to infill, negative inputs and cells without a flow angle.
TEST(Accumulator, ScratchFileIngridGivesTheSameCells) {
  TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  std::mt19937 rng(91);
  std::uniform_real_distribution<float> anyAngle(-1.0f, static_cast<float>(2.0 * kPi));
  std::uniform_real_distribution<float> value(-1.0f, 5.0f);
  std::bernoulli_distribution zero(0.3);
  constexpr int ncols = 21, nrows = 17;
  std::vector<float> angles(ncols * nrows), inputs(ncols * nrows);
  for (float& a : angles) a = anyAngle(rng);
  for (float& v : inputs) v = zero(rng) ? 0.0f : value(rng);

  std::vector<float> results[2][3];
  for (bool onDisk : {false, true}) {
    DEM_TYPE dem;
    make_dem(dem, ncols, nrows, 0.0f);
    for (int r = 1; r <= nrows; ++r)
      SetR4row(dem.aspect, r, std::span<const float>(angles.data() + (r - 1) * ncols, ncols));
    R4GRID_TYPE ingrid, accum, DA;
    CreateGrid(ingrid, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f, .onDisk = onDisk});
    // Makes sure that the second round really uses the scratch file; otherwise the test would
    // compare memory with memory.
    ASSERT_EQ(ingrid.onDisk, onDisk);
    for (int r = 1; r <= nrows; ++r)
      SetR4row(ingrid, r, std::span<const float>(inputs.data() + (r - 1) * ncols, ncols));
    ErrorList errors;
    {
      ConsoleCapture cap;
      // The factor and the infilling are both switched on so that every step that rewrites
      // `ingrid` runs on both kinds of storage. The expected lines also fix the order: scaling
      // comes before infilling.
      accumulator(dem, ingrid, accum, errors, 0.25f, true, &DA);
      ASSERT_EQ(accum.status, 0) << onDisk << cap.text();
      EXPECT_EQ(cap.lines(), (Lines{" WARNING in Accumulator: ingrid is being altered",
                                    " Infilling zero values of ingrid", " Done infilling"}));
    }
    for (int r = 1; r <= nrows; ++r) {
      for (int c = 1; c <= ncols; ++c) {
        // Read through the accessor, which works for either storage, where `cells` would serve
        // only a grid in memory. `ingrid` is compared as well because the call changes it.
        results[onDisk][0].push_back(ExtractR4ValueColRow(accum, c, r));
        results[onDisk][1].push_back(ExtractR4ValueColRow(DA, c, r));
        results[onDisk][2].push_back(ExtractR4ValueColRow(ingrid, c, r));
      }
    }
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(results[1][k], results[0][k]) << k;
  utilities_state().reset();
}

// ---- Infilling: the frontier form against whole-grid passes into a copy ----
// The reference: pass after pass over every cell, reading the grid and writing the copy, until a
// pass fills nothing.
int infill_by_passes(R4GRID_TYPE& grid) {
  // Counts the passes that changed something; the last one, which finds nothing to fill, is left
  // out. Reading `grid` while writing `hold` keeps a value filled in this pass from feeding its
  // neighbours before the next one.
  int passes = 0;
  for (;;) {
    R4GRID_TYPE hold;
    cloneR4(grid, hold);
    bool changed = false;
    for (int r = 1; r <= grid.nrows; ++r)
      for (int c = 1; c <= grid.ncols; ++c) {
        if (grid.val(c, r) != 0.0f) continue;
        const Block3x3<float> b = extractR4_3x3(grid, c, r);
        float s = 0.0f;
        int n = 0;
        for (int k = 0; k < 9; ++k) {
          const int cc = c + k % 3 - 1, rr = r + k / 3 - 1;
          // At the border part of the 3 by 3 block lies outside the grid and must not enter the
          // mean, whatever the block holds there.
          if (!grid.inside(cc, rr)) continue;
          if (b[static_cast<size_t>(k)] > 0.0f) {
            s += b[static_cast<size_t>(k)];
            ++n;
          }
        }
        if (n > 0) {
          const float mean = s / static_cast<float>(n);
          hold.val(c, r) = mean;
          // The mean of tiny positive values can round to 0. The cell then remains a zero cell,
          // and counting it as a change would keep the loop running forever.
          if (mean != 0.0f) changed = true;
        }
      }
    if (!changed) return passes;
    ++passes;
    cloneR4(hold, grid);
  }
}

TEST(InfillZeroCells, NeighboursOneTwoThreeGiveTwo) {
  R4GRID_TYPE g;
  CreateGrid(g, {.ncols = 3, .nrows = 3, .cellsize = 1.0, .initialValue = 0.0f});
  g.val(1, 1) = 1.0f;
  g.val(2, 1) = 2.0f;
  g.val(3, 1) = 3.0f;
  g.val(3, 3) = -9999.0f;
  // The first pass fills row 2 from row 1, the second fills the two zero cells of row 3 from row
  // 2. The corner (1,3) gets (1.5 + 2.0) / 2 = 1.75, because (2,3) was still zero when it was
  // read.
  EXPECT_EQ(infill_zero_cells(g), 2);
  EXPECT_EQ(g.val(2, 2), 2.0f);
  EXPECT_EQ(g.val(1, 3), (1.5f + 2.0f) / 2.0f);  // a corner: only its in-grid neighbours
  EXPECT_EQ(g.val(3, 3), -9999.0f);

  // Neighbours 1, 2, 3 and five zeros: the mean of the three, 2.0, in the first pass; the five
  // zero neighbours are filled in that pass too, so no later pass changes the centre.
  R4GRID_TYPE h;
  CreateGrid(h, {.ncols = 3, .nrows = 3, .cellsize = 1.0, .initialValue = 0.0f});
  h.val(1, 1) = 1.0f;
  h.val(2, 1) = 2.0f;
  h.val(3, 1) = 3.0f;
  EXPECT_EQ(infill_zero_cells(h), 2);
  EXPECT_EQ(h.val(2, 2), 2.0f);
  EXPECT_EQ(h.val(1, 2), 1.5f);
  EXPECT_EQ(h.val(3, 2), 2.5f);
}

// A negative neighbour is no source, so no cell can be filled: the count of passes is 0 and the
// zeros remain.
TEST(InfillZeroCells, ZerosWithoutPositiveNeighboursStay) {
  R4GRID_TYPE g;
  CreateGrid(g, {.ncols = 4, .nrows = 2, .cellsize = 1.0, .initialValue = 0.0f});
  g.val(1, 1) = -1.0f;
  EXPECT_EQ(infill_zero_cells(g), 0);
  EXPECT_EQ(g.val(3, 2), 0.0f);
}

TEST(InfillZeroCells, EqualsWholeGridPassesOnRandomGrids) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_real_distribution<float> value(0.001f, 50.0f);
    const int ncols = 16 + static_cast<int>(seed * 7 % 49), nrows = 64 - static_cast<int>(seed % 11);
    R4GRID_TYPE a;
    CreateGrid(a, {.ncols = ncols, .nrows = nrows, .cellsize = 1.0, .initialValue = 0.0f});
    // Mostly zeros in blocks, a few positive seeds, some nodata and negatives.
    const int density = 2 + static_cast<int>(seed % 5);
    for (float& v : a.cells) {
      // One draw splits the cells into bands. With a density of 4, draws 0 to 3 give a positive
      // value, 4 to 6 nodata, 7 and 8 give -2.5, and the remaining 91 give zero.
      const int p = pick(rng);
      v = p < density ? value(rng) : (p < density + 3 ? -9999.0f : (p < density + 5 ? -2.5f : 0.0f));
    }
    if (seed % 4 == 0) {
      // One large zero region ringed by positive cells.
      for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
          a.val(c, r) = (r == 1 || c == 1 || r == nrows || c == ncols) ? value(rng) : 0.0f;
    }
    R4GRID_TYPE b;
    // Copied before the call, since `infill_zero_cells` works in place.
    cloneR4(a, b);
    const int passesFast = infill_zero_cells(a);
    const int passesPlain = infill_by_passes(b);
    // Equal pass counts show that the frontier advances one ring per pass, as the plain form does,
    // and does not merely end at the same values.
    EXPECT_EQ(passesFast, passesPlain) << "seed " << seed;
    int differ = 0;
    for (size_t i = 0; i < a.cells.size(); ++i)
      if (!same_bits(a.cells[i], b.cells[i])) ++differ;
    EXPECT_EQ(differ, 0) << "seed " << seed;
  }
}

TEST(InfillZeroCells, LargeZeroBlockFillsRingByRing) {
  constexpr int n = 400;
  R4GRID_TYPE g;
  CreateGrid(g, {.ncols = n, .nrows = n, .cellsize = 1.0, .initialValue = 0.0f});
  for (int k = 1; k <= n; ++k) {
    g.val(k, 1) = g.val(k, n) = 4.0f;
    g.val(1, k) = g.val(n, k) = 4.0f;
  }
  // The inner 398 by 398 block loses one cell on each side per pass, so it closes after 398 / 2 =
  // 199 passes; the + 1 rounds up for an odd width. Means of equal 4.0 values are exact, which
  // allows the exact comparison below.
  EXPECT_EQ(infill_zero_cells(g), (n - 2 + 1) / 2);
  for (const float v : g.cells) ASSERT_EQ(v, 4.0f);
}

}  // namespace
}  // namespace kestrand
