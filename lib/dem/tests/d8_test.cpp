/*
 * Checks how flow angles become codes for the eight neighbours, and how the flow at an angle is
 * shared between two of them. The table tests tie codes, steps, distances and flat offsets to each
 * other, and the share tests hold inflow_share and accumulation_share to the same values. The
 * CalcD8Test cases then run whole grids: CalcD8 turns an aspect layer into codes, in memory or on
 * disk and with several thread counts, while GetD8 works from an angle file. Those cases share
 * module state and a scratch file, which the fixture sets up and resets around each test.
 */
#include "dem/d8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/threads.h"
#include "tests/support/console_capture.h"
#include "tests/support/seeded_dem.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// One compass step of 45 degrees, held as float like the aspect cells it is stored in.
constexpr float kQuarterPi = static_cast<float>(kPi / 4.0);

TEST(D8Tables, OppositeCodesPointBackAlongTheSameStep) {
  for (int d = 1; d <= 8; ++d) {
    const int o = kD8Opposite[d];
    // Codes count counter-clockwise from east, so opposites are four apart, such as 1 (east) and 5
    // (west).
    EXPECT_EQ(kD8Opposite[o], d) << d;
    EXPECT_EQ(kD8ColStep[o], -kD8ColStep[d]) << d;
    EXPECT_EQ(kD8RowStep[o], -kD8RowStep[d]) << d;
    const bool diagonal = kD8ColStep[d] != 0 && kD8RowStep[d] != 0;
    EXPECT_FLOAT_EQ(kD8Distance[d], diagonal ? 1.4142135f : 1.0f) << d;
  }
  // East, north (row - 1), west, south.
  EXPECT_EQ(kD8ColStep[1], 1);
  EXPECT_EQ(kD8RowStep[3], -1);
  EXPECT_EQ(kD8ColStep[5], -1);
  EXPECT_EQ(kD8RowStep[7], 1);
}

TEST(D8Tables, SouthFirstNeighbourSendsItsAngleIntoTheCentre) {
  // Neighbour j's flow at angle A(j+1) (clockwise from north) moves by the opposite of its offset.
  for (int j = 1; j <= 8; ++j) {
    // Angles run clockwise from north and rows grow southward, hence sin for the column and -cos
    // for the row. Rounding turns the 0.707 of a diagonal into a full step. For j = 1 the angle is
    // 0: the flow goes one row up, so that neighbour lies to the south.
    const double a = kSouthFirstAngle[j + 1];
    const int dc = static_cast<int>(std::lround(std::sin(a)));
    const int dr = static_cast<int>(std::lround(-std::cos(a)));
    EXPECT_EQ(dc, -kSouthFirstColStep[j]) << j;
    EXPECT_EQ(dr, -kSouthFirstRowStep[j]) << j;
  }
}

TEST(D8Tables, FlatOffsetsMatchColumnAndRowSteps) {
  GRID_HEADER h;
  h.SetHeader(7, 5, 0.0, 0.0, 1.0);
  const D8Offsets o = d8_offsets(h);
  for (int d = 1; d <= 8; ++d) {
    EXPECT_EQ(o.offset[d], flat_index(h, 4 + kD8ColStep[d], 3 + kD8RowStep[d]) - flat_index(h, 4, 3)) << d;
  }
  // An interior cell has all eight neighbours inside the grid, which is what makes the flat
  // offsets usable there. On the 7 x 5 frame, columns 1 and 7 and row 5 are border.
  EXPECT_TRUE(d8_interior(h, 2, 2));
  EXPECT_FALSE(d8_interior(h, 1, 3));
  EXPECT_FALSE(d8_interior(h, 7, 3));
  EXPECT_FALSE(d8_interior(h, 3, 5));
}

TEST(D8Code, AnglesToCodes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A code covers pi/8 on either side of its direction, and north's sector wraps, so 6.2 gives 3.
  // The float nearest to 2 pi is slightly above the exact value and must still count as north,
  // while 6.5 and 7.0 lie beyond a full turn and give -1, as do negative, NaN and infinite angles.
  struct Case {
    float angle;
    int code;
  } cases[] = {
      {0.0f, 3},
      {kQuarterPi, 2},
      {2 * kQuarterPi, 1},
      {3 * kQuarterPi, 8},
      {4 * kQuarterPi, 7},
      {5 * kQuarterPi, 6},
      {6 * kQuarterPi, 5},
      {7 * kQuarterPi, 4},
      {static_cast<float>(kPi / 8.0) - 0.001f, 3},
      {static_cast<float>(kPi / 8.0) + 0.001f, 2},
      {6.2f, 3},
      {static_cast<float>(2.0 * kPi), 3},
      {-1.0f, -1},
      {-9999.0f, -1},
      {nan, -1},
      {7.0f, -1},
      {6.5f, -1},
      {std::numeric_limits<float>::infinity(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(d8_code_of_angle(c.angle), c.code) << c.angle;
}

TEST(InflowShare, SplitsBetweenNeighboursAndWrapsSouth) {
  // The share is 1 when the flow points straight at the centre and falls linearly to 0 one
  // 45-degree step away. The angle 15 pi / 8 is halfway between neighbour 8's direction and a full
  // turn, so neighbour 1 gets half.
  EXPECT_FLOAT_EQ(inflow_share(1, 0.0), 1.0f);
  EXPECT_FLOAT_EQ(inflow_share(1, 7.0 * kPi / 4.0 + kPi / 8.0), 0.5f);
  EXPECT_FLOAT_EQ(inflow_share(1, kPi / 4.0), 0.0f);
  EXPECT_FLOAT_EQ(inflow_share(2, kPi / 4.0), 1.0f);
  // Between two neighbours the two shares add up to one.
  for (double a : {0.1, 1.0, 2.5, 4.0, 5.9}) {
    float sum = 0.0f;
    // At 5.9 the two neighbours are 8 with about 0.49 and 1 with about 0.51, so the sum also holds
    // across the wrap at north.
    for (int j = 1; j <= 8; ++j) sum += inflow_share(j, a);
    EXPECT_NEAR(sum, 1.0f, 1e-6f) << a;
  }
  EXPECT_FLOAT_EQ(inflow_share(8, 2.0 * kPi), 0.0f);
  EXPECT_FLOAT_EQ(inflow_share(1, 2.0 * kPi), 1.0f);
}

// The accumulation's form of the share gives the same shares on the cases that matter; the two
// forms differ only by rounding.
TEST(InflowShare, AccumulationFormAgreesWithInflowShare) {
  struct Case {
    int j;
    double angle;
    float share;
  };
  const Case cases[] = {
      {1, 0.0, 1.0f},
      {1, kPi / 8.0, 0.5f},
      {1, 2.0 * kPi - kPi / 8.0, 0.5f},
      {1, kPi / 4.0, 0.0f},
      {7, 3.0 * kPi / 2.0, 1.0f},
      {7, 5.0 * kPi / 4.0, 0.0f},
      {7, 7.0 * kPi / 4.0, 0.0f},
      {2, kPi / 8.0, 0.5f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(accumulation_share(c.j, c.angle), c.share) << c.j << " " << c.angle;
  // The tolerance is absolute because a share that should be 0 may come out as a tiny rounding
  // residue, which a relative comparison would reject.
  for (double a = 0.0; a < 2.0 * kPi; a += 0.001)
    for (int j = 1; j <= 8; ++j)
      ASSERT_NEAR(accumulation_share(j, a), inflow_share(j, a), 1e-6f) << j << " " << a;
}

// A DEM frame of `ncols` x 1 cells with the given angles in its aspect layer (in memory or on disk).
void make_dem_with_aspect(DEM_TYPE& dem, const std::vector<float>& angles, bool onDisk = false) {
  dem.SetHeader(static_cast<int>(angles.size()), 1, 0.0, 0.0, 10.0);
  CreateGrid(dem.aspect, {.templateHeader = &dem, .onDisk = onDisk});
  // A failed ASSERT ends only this helper; the calling test carries on after it.
  ASSERT_EQ(dem.aspect.status, 0);
  if (onDisk) {
    dem.aspect.setRowAccess();
    SetR4row(dem.aspect, 1, angles);
  } else {
    for (size_t i = 0; i < angles.size(); ++i) dem.aspect.val(static_cast<int>(i) + 1, 1) = angles[i];
  }
}

// Gives each test clean module state and an open scratch file, which the on-disk grids need.
class CalcD8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    dem_module_state().reset();
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
    ASSERT_EQ(status, 0);
  }
  // Runs before the members are destroyed, so the state is reset while the scratch folder still
  // exists.
  void TearDown() override {
    dem_module_state().reset();
    utilities_state().reset();
  }
  TempDir scratch;
};

TEST_F(CalcD8Test, CodesOfEveryCellInMemoryAndOnDisk) {
  const std::vector<float> angles = {0.0f,
                                     kQuarterPi,
                                     2 * kQuarterPi,
                                     3 * kQuarterPi,
                                     4 * kQuarterPi,
                                     5 * kQuarterPi,
                                     6 * kQuarterPi,
                                     7 * kQuarterPi,
                                     -1.0f,
                                     -9999.0f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     7.0f,
                                     6.2f};
  // One code per angle above, in the same order; negative, nodata, NaN and more-than-a-full-turn
  // angles share the code -1.
  const std::vector<int> want = {3, 2, 1, 8, 7, 6, 5, 4, -1, -1, -1, -1, 3};
  for (bool onDisk : {false, true}) {
    DEM_TYPE dem;
    make_dem_with_aspect(dem, angles, onDisk);
    CalcD8(dem, dem.D8, onDisk);
    ASSERT_EQ(dem.status, 0);
    ASSERT_EQ(dem.D8.status, 0);
    EXPECT_EQ(dem.D8.onDisk, onDisk);
    std::vector<std::int32_t> got;
    ExtractI4Row(dem.D8, 1, got);
    EXPECT_EQ(std::vector<int>(got.begin(), got.end()), want) << onDisk;
    // An aspect layer present before the call stays.
    EXPECT_TRUE(dem.aspect.exists());
  }
}

TEST_F(CalcD8Test, ThreadedCodesAreTheOneThreadCodes) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    // Angles of every kind: the seeded heights scaled to angles, nodata and undefined (-1) cells.
    const auto rows = testing::seeded_dem_rows(seed, {.ncols = 37, .nrows = 29});
    std::vector<std::int32_t> one;
    // One thread has to stay first in the list, since that pass fills `one`, the reference for the
    // others. The 29 rows do not divide evenly among 2, 3 or 8 threads.
    for (const int threads : {1, 2, 3, 8}) {
      DEM_TYPE dem;
      dem.SetHeader(37, 29, 0.0, 0.0, 10.0);
      CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f});
      for (int r = 1; r <= 29; ++r)
        for (int c = 1; c <= 37; ++c) {
          const float z = rows[r - 1][c - 1];
          // The remainder can reach 6.4, just past 2 pi, so some cells may also hold an angle that
          // is out of range.
          dem.aspect.val(c, r) = z == -9999.0f       ? -9999.0f
                                 : (c + r) % 11 == 0 ? -1.0f
                                                     : std::fmod(z * 0.173f, 6.4f);
        }
      ThreadCountScope scope(threads, true);
      I4GRID_TYPE d8;
      CalcD8(dem, d8);
      ASSERT_EQ(d8.status, 0);
      if (threads == 1) {
        one = d8.cells;
      } else {
        EXPECT_EQ(d8.cells, one) << "seed " << seed << ", " << threads << " threads";
      }
    }
  }
}

TEST_F(CalcD8Test, OnDiskChoiceIsRememberedBetweenCalls) {
  DEM_TYPE dem;
  make_dem_with_aspect(dem, {0.0f, 1.0f});
  CalcD8(dem, dem.D8);
  EXPECT_FALSE(dem.D8.onDisk);
  CalcD8(dem, dem.D8, true);
  EXPECT_TRUE(dem.D8.onDisk);
  // No choice is passed here, so the `true` of the call before still applies; after the reset
  // further down the layer is in memory again.
  CalcD8(dem, dem.D8);
  EXPECT_TRUE(dem.D8.onDisk);
  EXPECT_EQ(dem.D8.status, 0);
  std::vector<std::int32_t> got;
  ExtractI4Row(dem.D8, 1, got);
  // Angle 0 is north, code 3; 1.0 falls between pi/8 (0.393) and 3 pi/8 (1.178), the north-east
  // sector, code 2.
  EXPECT_EQ(got, (std::vector<std::int32_t>{3, 2}));
  dem_module_state().reset();
  CalcD8(dem, dem.D8);
  EXPECT_FALSE(dem.D8.onDisk);
}

TEST_F(CalcD8Test, GetD8ReadsAndFreesTheAngleFileAndRecomputes) {
  TempDir dir;
  // Lets the C: path below lead to the temporary folder. The angle file is found from path and DEM
  // ID together, hence ang_7.
  dir.map_drive('C');
  testing::write_tiny_flt(dir.file("ang_7"), {{0.0f, kQuarterPi}, {4 * kQuarterPi, -1.0f}}, 0.0, 0.0, 5.0);
  DEM_TYPE dem;
  dem.path = "C:\\";
  dem.DEMID = "7";
  dem.SetHeader(2, 2, 0.0, 0.0, 5.0);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) dem.D8.val(1, 1) = 99;  // computed anew on the second call
    GetD8(dem);
    ASSERT_EQ(dem.status, 0);
    EXPECT_EQ(dem.D8.cells, (std::vector<std::int32_t>{3, 2, 7, -1}));
    EXPECT_FALSE(dem.aspect.exists()) << "an aspect layer the call loaded is freed";
  }
}

TEST_F(CalcD8Test, GetD8FailsWhenTheAngleFileIsMissing) {
  TempDir dir;
  dir.map_drive('C');
  DEM_TYPE dem;
  dem.path = "C:\\";
  dem.DEMID = "7";
  dem.SetHeader(2, 2, 0.0, 0.0, 5.0);
  ConsoleCapture cap;
  GetD8(dem);
  EXPECT_EQ(dem.status, -1);
  EXPECT_NE(dem.D8.status, 0);
  EXPECT_FALSE(dem.D8.exists());
  const Lines lines = cap.lines();
  // Guards the iterator arithmetic below: with fewer lines, end() - 6 would point before the
  // start.
  ASSERT_GE(lines.size(), 6u);
  const Lines tail(lines.end() - 6, lines.end());
  // The inner routine reports first and each caller adds its own block, so the failure reads from
  // cause to caller.
  EXPECT_EQ(tail, (Lines{"", " ERROR: CalcD8 in DEM_Module", " GetAspect failed", "",
                         " ERROR: GetD8 in DEM_Module", " CalcD8 failed"}));
}

TEST_F(CalcD8Test, AspectOnAnotherFrameIsRefused) {
  DEM_TYPE dem;
  make_dem_with_aspect(dem, {0.0f, 1.0f, 2.0f});
  // The frame now has 4 columns while the aspect layer keeps the 3 it was created with.
  dem.SetHeader(4, 1, 0.0, 0.0, 10.0);
  ConsoleCapture cap;
  CalcD8(dem, dem.D8);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(dem.D8.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: CalcD8 in DEM_Module", " aspect grid does not match the DEM frame"}));
}

}  // namespace
}  // namespace kestrand
