#include "variants/oldclass/depression_cuts.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/console_capture.h"
#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;

// A 9 x 9 DEM of undrained cells at 100 with the given cells set.
struct Cell {
  int col, row;
  float z;
};
void make(DEM_TYPE& dem, const std::vector<Cell>& cells, float rest = 100.0f) {
  test_support::frame_dem(dem, 9, 9);
  test_support::memory_layer(dem, dem.elev, std::vector<float>(81, rest));
  for (const Cell& c : cells) dem.elev.val(c.col, c.row) = c.z;
}

TEST(OlderExcavate, TheLengthLimitRefusesTheThirdStep) {
  // From the spill cell (5, 5): west, west, then south-west to a cell no higher than the level.
  struct Case {
    float maxLength;
    float level;
    std::vector<float> path;  // (5,5), (4,5), (3,5), (2,6) afterwards
    int cuts;
  };
  const std::vector<Case> cases = {
      // 10 + 10 + 10 + 14.14 > 35: refused at the third step; the cells walked stay drained.
      {35.0f, -1.0f, {-10.0f, -9.5f, -9.0f, -4.0f}, 7},
      // Within 45 the path reaches (2, 6) (4 <= 5) and every higher cell is cut to 5.
      {45.0f, 5.0f, {-5.0f, -5.0f, -5.0f, -4.0f}, 11},
  };
  for (const Case& c : cases) {
    DEM_TYPE dem;
    make(dem, {{5, 5, 10.0f}, {4, 5, -9.5f}, {3, 5, -9.0f}, {2, 6, -4.0f}});
    ErrorList errors;
    float level = 5.0f;
    int cuts = 7;
    excavate(dem, errors, 5, 5, 1, c.maxLength, 100.0f, level, cuts);
    EXPECT_EQ(level, c.level) << c.maxLength;
    EXPECT_EQ(cuts, c.cuts);
    EXPECT_EQ(
        (std::vector<float>{dem.elev.val(5, 5), dem.elev.val(4, 5), dem.elev.val(3, 5), dem.elev.val(2, 6)}),
        c.path);
    EXPECT_FALSE(errors.messagesPresent);
  }
}

TEST(OlderExcavate, EqualNeighboursTakeTheLaterInTheOrder) {
  // South (5, 6) and east (6, 5) both -9: east comes later in S, SW, W, NW, N, NE, E, SE.
  DEM_TYPE dem;
  make(dem, {{5, 5, 10.0f}, {5, 6, -9.0f}, {6, 5, -9.0f}, {7, 5, -7.0f}, {5, 7, -7.0f}});
  ErrorList errors;
  float level = 8.0f;
  int cuts = 0;
  excavate(dem, errors, 5, 5, 2, 100.0f, 100.0f, level, cuts);
  EXPECT_EQ(level, 8.0f);
  EXPECT_EQ(cuts, 3);
  EXPECT_EQ(dem.elev.val(5, 5), -8.0f);
  EXPECT_EQ(dem.elev.val(6, 5), -8.0f);  // on the path: cut to the level
  EXPECT_EQ(dem.elev.val(5, 6), -9.0f);  // not taken
  EXPECT_EQ(dem.elev.val(7, 5), -7.0f);
}

TEST(OlderExcavate, DepthLimitsTheEdgeAndNoDrainedNeighbour) {
  {
    // The spill cell alone is deeper than allowed: nothing changes.
    DEM_TYPE dem;
    make(dem, {{5, 5, 10.0f}, {4, 5, -1.0f}});
    ErrorList errors;
    float level = 3.0f;
    int cuts = 0;
    excavate(dem, errors, 5, 5, 1, 100.0f, 6.0f, level, cuts);
    EXPECT_EQ(level, -1.0f);
    EXPECT_EQ(dem.elev.val(5, 5), 10.0f);
    EXPECT_EQ(cuts, 0);
  }
  {
    // A spill cell on the grid's edge is the whole path, cut to the level.
    DEM_TYPE dem;
    make(dem, {{1, 5, 10.0f}});
    ErrorList errors;
    float level = 5.0f;
    int cuts = 0;
    excavate(dem, errors, 1, 5, 1, 100.0f, 100.0f, level, cuts);
    EXPECT_EQ(level, 5.0f);
    EXPECT_EQ(dem.elev.val(1, 5), -5.0f);
    EXPECT_EQ(cuts, 1);
  }
  {
    // No drained neighbour: refused, the spill cell left drained at its own magnitude.
    DEM_TYPE dem;
    make(dem, {{5, 5, 10.0f}});
    ErrorList errors;
    float level = 5.0f;
    int cuts = 0;
    excavate(dem, errors, 5, 5, 1, 100.0f, 100.0f, level, cuts);
    EXPECT_EQ(level, -1.0f);
    EXPECT_EQ(dem.elev.val(5, 5), -10.0f);
  }
}

TEST(OlderFill2, RaisesExactlyTheConnectedCellsBelowTheLevel) {
  const float X = 20.0f;
  // clang-format off
  const std::vector<float> cells = {
      X, X,    X, X,    X, X, X,
      X, 5,    6, X,    4, X, X,
      X, 7,    X, X,    X, X, X,
      X, 8,    9, -3,   0, X, X,
      X, 10.5, X, X,    X, X, X,
      X, X,    X, X,    X, X, X};
  // clang-format on
  DEM_TYPE dem;
  test_support::frame_dem(dem, 7, 6);
  test_support::memory_layer(dem, dem.elev, cells);
  ConsoleCapture cap;
  int filled = 0;
  Fill2(dem, 2, 2, 10.0f, filled);
  EXPECT_EQ(filled, 4);  // 6, 7, 8, 9; the start cell is not counted
  std::vector<float> expected = cells;
  for (auto [c, r] : std::vector<std::pair<int, int>>{{2, 2}, {3, 2}, {2, 3}, {2, 4}, {3, 4}})
    expected[static_cast<size_t>((r - 1) * 7 + c - 1)] = 10.0f;
  EXPECT_EQ(dem.elev.cells, expected);  // 4 behind the divide, -3, 0 and 10.5 unchanged

  // From an edge cell the clamped neighbour that is the cell itself is not taken again.
  DEM_TYPE edge;
  test_support::frame_dem(edge, 3, 1);
  test_support::memory_layer(edge, edge.elev, {1.0f, 2.0f, 30.0f});
  filled = 0;
  Fill2(edge, 1, 1, 5.0f, filled);
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(edge.elev.cells, (std::vector<float>{5.0f, 5.0f, 30.0f}));
  EXPECT_EQ(cap.text(), "");
}

}  // namespace
}  // namespace kestrand::oldclass
