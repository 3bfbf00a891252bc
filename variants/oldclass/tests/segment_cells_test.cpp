/*
 * Draws segments between cell centres on a fresh 10 x 10 grid and compares the cells that hold the
 * drawn value. x_of and y_of turn a column and row into a centre's position, and set_cells reads
 * the grid back. The comparison is by set, so the order of drawing is not tested.
 */
#include "variants/oldclass/segment_cells.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace kestrand::oldclass {
namespace {

using Cells = std::set<std::pair<int, int>>;

// A 10 x 10 grid of 1 m cells at (0, 0): the centre of (col, row) is (col - 0.5, 10.5 - row).
void make(I4GRID_TYPE& g) {
  CreateGridOptions o;
  o.ncols = 10;
  o.nrows = 10;
  o.cellsize = 1.0;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
}
double x_of(int col) {
  return col - 0.5;
}
double y_of(int row) {
  return 10.5 - row;
}

Cells set_cells(const I4GRID_TYPE& g, std::int32_t value) {
  Cells out;
  for (int r = 1; r <= 10; ++r)
    for (int c = 1; c <= 10; ++c)
      if (g.val(c, r) == value) out.insert({c, r});
  return out;
}

TEST(OlderRasterizeSegment, CellsFromEndCellToEndCell) {
  struct Case {
    int c1, r1, c2, r2;
    Cells cells;
  };
  // The steep and flat cases fix the halfway rule: from (1, 1) to (2, 5) the line is at column 1.5
  // in row 3, and the cell stays in column 1.
  const std::vector<Case> cases = {
      {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {6, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {1, 1, 2, 5, {{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},  // steep: one cell per row
      {1, 1, 5, 2, {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {7, 7, 7, 7, {{7, 7}}},
  };
  for (const Case& k : cases) {
    I4GRID_TYPE g;
    make(g);
    RasterizeSegment(g, x_of(k.c1), y_of(k.r1), x_of(k.c2), y_of(k.r2), 9);
    EXPECT_EQ(set_cells(g, 9), k.cells) << k.c1 << "," << k.r1 << " to " << k.c2 << "," << k.r2;
  }
}

TEST(OlderRasterizeSegment, DrawnCellsKeepTheirValueAndEndsOffTheGridDrawNothing) {
  I4GRID_TYPE g;
  make(g);
  RasterizeSegment(g, x_of(4), y_of(1), x_of(4), y_of(8), 5);
  RasterizeSegment(g, x_of(1), y_of(5), x_of(8), y_of(5), 6);
  EXPECT_EQ(g.val(4, 5), 5);  // the first segment keeps the crossing
  EXPECT_EQ(set_cells(g, 6).size(), 7u);
  // x = 20 lies beyond the eastern border at 10, so even the part inside the grid stays undrawn.
  RasterizeSegment(g, x_of(2), y_of(9), 20.0, y_of(9), 7);
  EXPECT_EQ(g.status, -1);
  EXPECT_TRUE(set_cells(g, 7).empty());
}

}  // namespace
}  // namespace kestrand::oldclass
