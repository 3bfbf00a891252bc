#include "variants/roadbuild/grid_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "tests/support/temp_dir.h"

namespace kestrand::roadbuild {
namespace {

TEST(NearestColRow, MovesToTheNextCellFromHalfACellOn) {
  GRID_HEADER g;
  g.SetHeader(5, 4, 100.0, 200.0, 10.0);
  // Cell (2, 3) has its lower-left corner at (110, 210).
  struct Case {
    double x, y;
    int col, row;
  };
  const std::vector<Case> cases = {
      {110.0, 210.0, 2, 3},  // on the corner: the cell itself
      {115.0, 210.0, 3, 3},  // half a cell east: next column
      {114.9, 210.0, 2, 3},  // 0.49 cell east: stays
      {110.0, 215.0, 2, 4},  // half a cell north: the next larger row number
      {110.0, 214.9, 2, 3}, {119.0, 219.0, 3, 4},
      {145.0, 230.0, 6, 1},  // eastern half of the last column: ncols + 1, no clamping
      {100.0, 200.0, 1, 4},  // the grid's lower-left corner
      {102.0, 205.0, 1, 5},  // northern half of a cell of the last row: nrows + 1
  };
  for (const Case& k : cases) {
    int c = 0, r = 0;
    NearestColRow(g, k.x, k.y, c, r);
    EXPECT_EQ(c, k.col) << k.x << "," << k.y;
    EXPECT_EQ(r, k.row) << k.x << "," << k.y;
  }
}

TEST(SetWindowI1, MemoryAndScratchFileGridsGetTheSameCells) {
  kestrand::testing::TempDir scratch;
  int opened = 0;
  OpenBinaryScratchFile(opened, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(opened, 0);
  GRID_HEADER frame;
  frame.SetHeader(5, 4, 0.0, 0.0, 1.0);
  std::vector<std::vector<std::int8_t>> cells;
  for (const bool onDisk : {false, true}) {
    I1GRID_TYPE g;
    CreateGrid(g, {.templateHeader = &frame, .initialValue = 0.0f, .onDisk = onDisk});
    ASSERT_EQ(g.status, 0);
    ASSERT_EQ(g.onDisk, onDisk);
    if (onDisk) g.setCellAccess();  // the cell reads below
    const std::vector<std::int8_t> block = {1, 2, 3, 4, 5, 6};
    setWindowI1(g, 3, 2, 1, 2, block);  // c2 < c1: nothing
    setWindowI1(g, 1, 2, 3, 2, block);  // r2 < r1: nothing
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c) ASSERT_EQ(ExtractI1ValueColRow(g, c, r), 0) << onDisk;
    // Columns 2..4 of rows 2..3, then an overlapping window whose values win, zeros included.
    setWindowI1(g, 2, 4, 2, 3, block);
    setWindowI1(g, 4, 5, 3, 4, std::vector<std::int8_t>{7, 0, 9, 10});
    EXPECT_EQ(g.status, 0);
    std::vector<std::int8_t> got;
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 5; ++c) got.push_back(ExtractI1ValueColRow(g, c, r));
    const std::vector<std::int8_t> want = {
        0, 0, 0, 0, 0,   // row 1
        0, 1, 2, 3, 0,   // row 2
        0, 4, 5, 7, 0,   // row 3: (4, 3) overwritten by 7, (5, 3) by 0
        0, 0, 0, 9, 10,  // row 4
    };
    EXPECT_EQ(got, want) << onDisk;
    cells.push_back(got);
    DestroyGrid(g);
  }
  EXPECT_EQ(cells[0], cells[1]);
}

}  // namespace
}  // namespace kestrand::roadbuild
