/*
 * Checks how buffer writes a value into the cells lying within a radius of an integer grid's
 * positive cells. The tests build small grids with make_grid, call buffer on them in place and
 * compare every cell, row by row from the top, with a hand-written list. The first two run the
 * same lists on in-memory and scratch-file grids, so the storages must agree; the last one checks
 * a grid that buffer turns down.
 */
#include "grid/grid_buffers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "lib/grid/tests/grid_ops_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using gridops_test::cells_of;
using gridops_test::make_grid;
using gridops_test::Owned;
using gridops_test::ScratchScope;
using testing::ConsoleCapture;

// A 5 x 5 grid of zeros with one positive cell in the centre.
std::vector<std::vector<std::int32_t>> centre_cell() {
  std::vector<std::vector<std::int32_t>> rows(5, std::vector<std::int32_t>(5, 0));
  rows[2][2] = 8;
  return rows;
}

TEST(Buffer, RatioChoosesFourOrEightNeighbours) {
  ScratchScope scratch;
  struct Case {
    double radius;
    std::int32_t value;
    std::vector<std::int32_t> expected;
  };
  const std::vector<Case> cases = {
      // 1.4 cells: the four edge neighbours; value -1 marks them -1.
      {14.0, -1, {0,  0, 0,      0, 0,  /**/ 0, 0, -1,     0, 0, /**/ 0, -1, 8,
                  -1, 0, /**/ 0, 0, -1, 0,      0, /**/ 0, 0, 0, 0,      0}},
      // 1.5 cells: the eight neighbours, not two steps straight; value 3 ends as 3.
      {15.0, 3, {0, 0, 0,      0, 0, /**/ 0, 3, 3,      3, 0, /**/ 0, 3, 8,
                 3, 0, /**/ 0, 3, 3, 3,      0, /**/ 0, 0, 0, 0,      0}},
      // Radius 0 and value 0 change nothing.
      {0.0, 3, {0, 0, 0,      0, 0, /**/ 0, 0, 0,      0, 0, /**/ 0, 0, 8,
                0, 0, /**/ 0, 0, 0, 0,      0, /**/ 0, 0, 0, 0,      0}},
      {30.0, 0, {0, 0, 0,      0, 0, /**/ 0, 0, 0,      0, 0, /**/ 0, 0, 8,
                 0, 0, /**/ 0, 0, 0, 0,      0, /**/ 0, 0, 0, 0,      0}},
      // 2 cells: a disc of 13 cells reaching the grid's middle edges.
      {20.0, -2, {0,  0,  -2,     0,  0,  /**/ 0, -2, -2,     -2, 0,  /**/ -2, -2, 8,
                  -2, -2, /**/ 0, -2, -2, -2,     0,  /**/ 0, 0,  -2, 0,       0}},
      // Radii far beyond the grid (an infinite one too) cover the whole grid; they once hung.
      {1.0e30, -1, {-1, -1, -1,      -1, -1, /**/ -1, -1, -1,      -1, -1, /**/ -1, -1, 8,
                    -1, -1, /**/ -1, -1, -1, -1,      -1, /**/ -1, -1, -1, -1,      -1}},
      {std::numeric_limits<double>::infinity(), 4, {4, 4, 4,      4, 4, /**/ 4, 4, 4,      4, 4, /**/ 4, 4, 8,
                                                    4, 4, /**/ 4, 4, 4, 4,      4, /**/ 4, 4, 4, 4,      4}},
  };
  for (const Case& c : cases) {
    for (bool disk : {false, true}) {
      SCOPED_TRACE("radius " + std::to_string(c.radius) + " value " + std::to_string(c.value) + " " +
                   gridops_test::storage_label(disk));
      // buffer works in place, so each pass needs a fresh grid; marks left by another case would
      // spoil the comparison.
      Owned<std::int32_t> g;
      make_grid(g.g, disk, centre_cell());
      buffer(g.g, c.radius, c.value);
      EXPECT_EQ(cells_of(g.g), c.expected);
      if (disk) {
        EXPECT_EQ(g->status, 0);
        // The final mode follows the value, even when no cell changes: radius 0 with value 3 still
        // ends in row access.
        EXPECT_EQ(g->rowAccess, c.value >= 1);
        EXPECT_EQ(g->cellAccess, c.value <= 0);
      }
    }
  }
}

TEST(Buffer, EdgeClippingOverlapAndFinalPassAgreeInBothStorages) {
  ScratchScope scratch;
  const std::vector<std::vector<std::int32_t>> rows = {
      {1, 0, 0, 0, 0, -5},
      {0, 0, -9999, 0, 0, 0},
      {0, 0, 0, 0, 0, 2},
  };
  // Column 3 of row 3 is 2.83 cells from the 1 and 3 from the 2, so it stays 0. The -9999 cell is
  // only 2.24 cells from the 1, yet nodata is kept. The -5, two cells above the 2, becomes 5.
  const std::vector<std::int32_t> expected = {
      1, 5, 5, 0, 5, 5, 5, 5, -9999, 5, 5, 5, 5, 5, 0, 5, 5, 2,
  };
  for (bool disk : {false, true}) {
    SCOPED_TRACE(gridops_test::storage_label(disk));
    Owned<std::int32_t> g;
    make_grid(g.g, disk, rows);
    buffer(g.g, 25.0, 5);  // ratio 2.5: n = 3
    EXPECT_EQ(cells_of(g.g), expected);
  }
}

TEST(Buffer, GridWithoutPositiveCellsIsRefused) {
  Owned<std::int32_t> g;
  make_grid<std::int32_t>(g.g, false, {{0, -1}, {-9999, 0}});
  ConsoleCapture capture;
  buffer(g.g, 20.0, -1);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"", " ERROR: buffer in Grid_Module",
                                                       " Grid has no values greater than zero"}));
  // Refusal comes before any store, so the zeros are still zeros.
  EXPECT_EQ(g->cells, (std::vector<std::int32_t>{0, -1, -9999, 0}));
}

}  // namespace
}  // namespace kestrand
