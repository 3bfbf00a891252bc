/*
 * Checks two region fills on grids framed by a ring one cell wide. PAINTINTERIOR turns the 1.0
 * cells joined to the start by their sides into 0.0; grid_of builds its input from rows of text
 * and picture turns the result back into text for comparison. INTERIOR works on an integer grid
 * instead, and is checked through that grid, the float grid beside it and the running count.
 */
#include "mirrabel/interior_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrand::mirrabel {
namespace {

// A framed grid of 1.0 with the cells of `rows` (inner rows from the north, "#" 0.5, "." 1.0).
FramedGrid<float> grid_of(const std::vector<std::string>& rows) {
  const auto nrows = static_cast<std::int32_t>(rows.size());
  // The first row sets the width, so there must be at least one row and no later row may be
  // shorter.
  const auto ncols = static_cast<std::int32_t>(rows[0].size());
  FramedGrid<float> g(ncols, nrows, 1.0f);
  for (std::int32_t r = 1; r <= nrows; ++r)
    for (std::int32_t c = 1; c <= ncols; ++c)
      if (rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] == '#') g.val(c, r) = 0.5f;
  return g;
}

// Character c of string r is cell (c, r), since the ring takes index 0; a value other than 0.0 and
// 1.0 shows as '#'.
std::vector<std::string> picture(const FramedGrid<float>& g) {
  std::vector<std::string> rows;
  for (std::int32_t r = 0; r <= g.nrows() + 1; ++r) {
    std::string row;
    for (std::int32_t c = 0; c <= g.ncols() + 1; ++c) {
      const float v = g.val(c, r);
      row += v == 0.0f ? '0' : v == 1.0f ? '.' : '#';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(PaintInterior, FillsTheInteriorAnOutlineEncloses) {
  FramedGrid<float> g =
      grid_of({"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".######.", "....#..."});
  PAINTINTERIOR(g, 3, 4);
  EXPECT_EQ(picture(g),
            (std::vector<std::string>{"..........", "..........", "..######..", "..#0000#..", "..#0000#..",
                                      "..#0000#..", "..######..", ".....#....", ".........."}));
}

TEST(PaintInterior, DiagonalNeighboursAndLoneCellsAreNotJoined) {
  FramedGrid<float> g = grid_of({"#.#.", ".#..", "#..#"});
  PAINTINTERIOR(g, 1, 2);
  // (1, 2) is enclosed on its four sides; (2, 1) touches it only at a corner.
  EXPECT_EQ(picture(g), (std::vector<std::string>{"......", ".#.#..", ".0#...", ".#..#.", "......"}));
}

TEST(PaintInterior, AnUnenclosedStartStaysInTheGridAndALargeRegionNeedsNoDeepStack) {
  FramedGrid<float> g(2000, 2000, 1.0f);
  g.val(1000, 1000) = 0.25f;
  PAINTINTERIOR(g, 1, 1);
  EXPECT_EQ(std::count(g.cells().begin(), g.cells().end(), 0.0f), 2000 * 2000 - 1);
  // 2002 x 2002 - 2000 x 2000 = 8004 cells: the ring holds 1.0 too, yet the fill must not paint
  // it.
  EXPECT_EQ(std::count(g.cells().begin(), g.cells().end(), 1.0f), 4 * 2001);  // the ring alone
  EXPECT_EQ(g.val(1000, 1000), 0.25f);
}

TEST(Interior, CountsTheRegionTheWorkGridBounds) {
  FramedGrid<std::int32_t> igrid(5, 4, 0);
  FramedGrid<float> ta(5, 4, 0.25f);
  for (std::int32_t c = 0; c <= 6; ++c) igrid.val(c, 0) = igrid.val(c, 5) = -1;
  for (std::int32_t r = 0; r <= 5; ++r) igrid.val(0, r) = igrid.val(6, r) = -1;
  for (std::int32_t r = 1; r <= 4; ++r) igrid.val(3, r) = 7;  // a column of crossed cells
  // Starting at 2.0 shows that INTERIOR adds to n rather than overwriting it: two columns of four
  // rows bring it to 10.
  double n = 2.0;
  INTERIOR(igrid, ta, 1, 2, n);
  EXPECT_EQ(n, 2.0 + 8.0);  // columns 1 and 2
  EXPECT_EQ(igrid.val(2, 4), -1);
  EXPECT_EQ(ta.val(2, 4), 1.25f);
  EXPECT_EQ(igrid.val(4, 1), 0);
  EXPECT_EQ(ta.val(4, 1), 0.25f);
}

}  // namespace
}  // namespace kestrand::mirrabel
