#include "variants/oldclass/older_grids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// A grid of `ncols` x `nrows` cells of 10 m at (100, 200) holding `values` row after row.
template <typename G, typename T>
void make(G& g, int ncols, int nrows, const std::vector<T>& values, bool onDisk) {
  CreateGridOptions o;
  o.ncols = ncols;
  o.nrows = nrows;
  o.xmin = 100.0;
  o.ymin = 200.0;
  o.cellsize = 10.0;
  o.onDisk = onDisk;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  for (int r = 1; r <= nrows; ++r) {
    const T* row = values.data() + static_cast<size_t>((r - 1) * ncols);
    if (onDisk) {
      ASSERT_TRUE(g.writeRowRecord(r, row));
    } else {
      std::copy_n(row, ncols, g.rowData(r));
    }
  }
}

// Every cell, row after row, from memory or from the scratch file.
template <typename G>
auto cells_of(G& g) {
  using T = typename G::cell_type;
  if (!g.onDisk) return std::vector<T>(g.cells);
  std::vector<T> all, row(static_cast<size_t>(g.ncols));
  for (int r = 1; r <= g.nrows; ++r) {
    EXPECT_TRUE(g.readRowRecord(r, row.data()));
    all.insert(all.end(), row.begin(), row.end());
  }
  return all;
}

class OlderGrids : public ::testing::TestWithParam<bool> {
 protected:
  bool disk() const { return GetParam(); }
  testing::ScratchDir scratch_;
};

TEST_P(OlderGrids, CellGettersAndSetters) {
  R4GRID_TYPE g;
  make(g, 3, 2, std::vector<float>{1, 2, 3, 4, 5, 6}, disk());
  ConsoleCapture cap;
  EXPECT_EQ(g.ExtractR4ValueColRow(2, 2), 5.0f);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.ExtractR4ValueColRow(4, 1), -9999.0f);
  EXPECT_EQ(g.status, -1);
  EXPECT_EQ(cap.text(), "");

  // Halfway between the corners of cells (1, 2), (2, 2), (1, 1) and (2, 1): their mean in memory, the
  // containing cell on disk; a point exactly on a corner gives that cell.
  EXPECT_EQ(g.ExtractR4Value(105.0, 205.0), disk() ? 4.0f : 3.0f);
  EXPECT_EQ(g.ExtractR4Value(105.0, 205.0, false), 4.0f);
  EXPECT_EQ(g.ExtractR4Value(110.0, 200.0), 5.0f);
  EXPECT_EQ(g.ExtractR4Value(121.0, 205.0), -9999.0f);  // past xmax, though in the last column
  EXPECT_EQ(g.status, -1);
  g.SetR4Cell(2, 1, -9999.0f);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.ExtractR4Value(105.0, 205.0), 4.0f);  // one nodata neighbour: the containing cell

  g.SetR4Cell(0, 1, 7.0f);
  EXPECT_EQ(g.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SetR4Cell in Grid_Module", " Location outside of grid extent"}));
  if (disk()) {
    EXPECT_TRUE(g.cellAccess);
    g.SetR4row(1, std::vector<float>{9, 9, 9});
    EXPECT_EQ(g.ExtractR4ValueColRow(3, 1), 9.0f);
  }
  DestroyGrid(g);

  I1GRID_TYPE i1;
  make(i1, 2, 1, std::vector<std::int8_t>{127, -5}, disk());
  EXPECT_EQ(i1.ExtractI1Value(3, 1), -9);
  EXPECT_EQ(i1.ExtractI1Value(1, 1), 127);
  i1.AddColRowI1(1, 1, 1);
  EXPECT_EQ(i1.status, 0);
  EXPECT_EQ(i1.ExtractI1Value(1, 1), -128);
  i1.AddColRowI1(1, 2, 1);
  EXPECT_EQ(i1.status, -1);
  DestroyGrid(i1);

  I4GRID_TYPE i4;
  make(i4, 2, 2, std::vector<std::int32_t>{1, 2, 3, 4}, disk());
  i4.nodata = -1.0f;
  EXPECT_EQ(i4.ExtractI4Value(0, 1), -9999);  // -9999 whatever the grid's nodata
  EXPECT_EQ(i4.ExtractI4ValueXY(105.0, 205.0), 3);
  EXPECT_EQ(i4.ExtractI4ValueXY(120.0, 205.0), -9999);  // the far east edge
  EXPECT_EQ(i4.status, -1);
  EXPECT_EQ(i4.ExtractI4ValueXY(105.0, 220.0), -9999);  // the far north edge
  EXPECT_EQ(i4.status, -1);
  DestroyGrid(i4);

  I8GRID_TYPE i8;
  make(i8, 2, 2, std::vector<std::int64_t>{1, 2, 3, 4}, disk());
  EXPECT_EQ(i8.ExtractI8ValueXY(119.0, 219.0), 2);
  EXPECT_EQ(i8.ExtractI8ValueXY(120.0, 210.0), -9999);
  i8.SetI8Cell(2, 2, 40);
  EXPECT_EQ(i8.ExtractI8ValueXY(115.0, 205.0), 40);
  cap.clear();
  i8.SetI8Cell(3, 2, 1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SetI8Cell in Grid_Module", " Location outside grid extent"}));
  DestroyGrid(i8);

  // R8: its own columns and rows, one cell height south of GetColRow's.
  R8GRID_TYPE r8;
  make(r8, 2, 3, std::vector<double>{1, 2, 3, 4, 5, 6}, disk());
  EXPECT_EQ(r8.ExtractR8ValueXY(101.0, 205.0), 3.0);  // yllcorner < y < yllcorner + cellsize: row nrows - 1
  EXPECT_EQ(r8.ExtractR8ValueXY(101.0, 195.0), 5.0);  // one cell height below yllcorner: row nrows
  EXPECT_EQ(r8.ExtractR8ValueXY(101.0, 189.0), -9999.0);
  EXPECT_EQ(r8.ExtractR8ValueColRow(2, 3), 6.0);
  EXPECT_EQ(r8.ExtractR8ValueColRow(3, 3), -9999.0);
  DestroyGrid(r8);
}

TEST_P(OlderGrids, RowSettersClipAndNeverSetStatus) {
  R8GRID_TYPE r8;
  make(r8, 3, 2, std::vector<double>{1, 2, 3, 4, 5, 6}, disk());
  r8.status = 7;
  r8.SetR8Row(2, std::vector<double>{7, 8, 9});
  r8.SetR8Row(0, std::vector<double>{0, 0, 0});
  r8.SetR8Row(3, std::vector<double>{0, 0, 0});
  r8.SetR8Row(1, std::vector<double>{5, 5});  // too short: on disk nothing, in memory what it holds
  EXPECT_EQ(r8.status, 7);
  EXPECT_EQ(cells_of(r8),
            disk() ? (std::vector<double>{1, 2, 3, 7, 8, 9}) : (std::vector<double>{5, 5, 3, 7, 8, 9}));
  if (disk()) {
    EXPECT_TRUE(r8.rowAccess);
  }
  DestroyGrid(r8);
  I2GRID_TYPE i2;
  make(i2, 2, 2, std::vector<std::int16_t>{1, 2, 3, 4}, disk());
  i2.SetI2Row(1, std::vector<std::int16_t>{-1, -2});
  EXPECT_EQ(i2.ExtractI2Row(1), (std::vector<std::int16_t>{-1, -2}));
  DestroyGrid(i2);
}

TEST_P(OlderGrids, WholeGridOperations) {
  R4GRID_TYPE g;
  make(g, 3, 1, std::vector<float>{-2.5f, -9999.0f, 3.0f}, disk());
  g.AbsR4();
  EXPECT_EQ(cells_of(g), (std::vector<float>{2.5f, -9999.0f, 3.0f}));
  ConsoleCapture cap;
  if (!disk()) {
    make(g, 3, 1, std::vector<float>{-2.5f, -9999.0f, 3.0f}, false);
    g.scalarAddR4(1.5f);
    EXPECT_EQ(g.cells, (std::vector<float>{-1.0f, -9999.0f, 4.5f}));
    make(g, 3, 1, std::vector<float>{-2.5f, -9999.0f, 3.0f}, false);
    g.ValueMinusR4Grid(10.0f);
    EXPECT_EQ(g.cells, (std::vector<float>{12.5f, -9999.0f, 7.0f}));
    g.SetPositiveR4Window(2, 2, 1, 1);
    EXPECT_EQ(g.cells[1], 9999.0f);
    g.SetNegativeR4Window(1, 3, 1, 1);
    EXPECT_EQ(g.cells, (std::vector<float>{-12.5f, -9999.0f, -7.0f}));
  } else {
    // The operations without a scratch-file form refuse one and change nothing.
    g.scalarAddR4(1.5f);
    g.ValueMinusR4Grid(10.0f);
    g.SetPositiveR4Window(1, 3, 1, 1);
    EXPECT_EQ(cap.lines(), (Lines{" scalarAddR4 not implemented for ondisk storage",
                                  " ValueMinusR4Grid not implemented for ondisk storage",
                                  " SetPositiveR4Window not implemented for ondisk storage"}));
    EXPECT_EQ(cells_of(g), (std::vector<float>{2.5f, -9999.0f, 3.0f}));
  }
  DestroyGrid(g);

  R4GRID_TYPE five;
  make(five, 3, 5, std::vector<float>(15, 1.0f), disk());
  five.AddR4(2, 4, 1.0f);
  EXPECT_EQ(five.status, 0);
  EXPECT_EQ(five.ExtractR4ValueColRow(2, 4), 2.0f);
  five.AddR4(2, 6, 1.0f);
  EXPECT_EQ(five.status, -1);
  DestroyGrid(five);

  I4GRID_TYPE i4;
  make(i4, 2, 2, std::vector<std::int32_t>{0, 5, -9999, 1}, disk());
  EXPECT_EQ(i4.CountPositiveI4(), 2);
  EXPECT_EQ(i4.MaxI4Window(0, 100, 0, 100), 5);
  EXPECT_EQ(i4.MaxI4Window(5, 6, 1, 2), disk() ? -9999 : std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(i4.MinI4Window(0, 100, 0, 100), 0);
  EXPECT_EQ(i4.MinI4Window(1, 1, 2, 2), std::numeric_limits<std::int32_t>::max());  // nodata only
  EXPECT_EQ(i4.MinI4Window(2, 1, 1, 2), std::numeric_limits<std::int32_t>::max());
  DestroyGrid(i4);
}

INSTANTIATE_TEST_SUITE_P(Storage, OlderGrids, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ScratchFile" : "Memory"; });

TEST(OlderGridWindows, WindowsReachingOutsideStayInsideTheCells) {
  I4GRID_TYPE i4;
  make(i4, 3, 2, std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}, false);
  const GridWindow<std::int32_t> w = i4.extractI4Window(0, 4, -1, 3);
  ASSERT_EQ(w.ncols, 5);
  ASSERT_EQ(w.nrows, 5);
  EXPECT_EQ(w(1, 1), -9999);
  EXPECT_EQ(w(2, 3), 1);
  EXPECT_EQ(w(4, 4), 6);
  EXPECT_EQ(w(5, 4), -9999);
  EXPECT_TRUE(i4.extractI4Window(2, 1, 1, 1).empty());
  EXPECT_EQ(i4.extractI4Window(10, 12, 10, 12).cells, std::vector<std::int32_t>(9, -9999));
  EXPECT_EQ(i4.MaxI4Window(-5, 0, -5, 0), std::numeric_limits<std::int32_t>::min());
  I8GRID_TYPE i8;
  make(i8, 2, 2, std::vector<std::int64_t>{1, 2, 3, 4}, false);
  EXPECT_EQ(i8.extractI8Window(-1, 3, 2, 2).cells, (std::vector<std::int64_t>{-9999, -9999, 3, 4, -9999}));
  R4GRID_TYPE r4;
  make(r4, 2, 2, std::vector<float>{1, -2, 3, -4}, false);
  r4.SetPositiveR4Window(-10, 10, -10, 10);
  EXPECT_EQ(r4.cells, (std::vector<float>{1, 2, 3, 4}));
  r4.SetNegativeR4Window(2, 5, 0, 1);
  EXPECT_EQ(r4.cells, (std::vector<float>{1, -2, 3, 4}));
  r4.SetR4row(3, std::vector<float>{9, 9});
  I2GRID_TYPE i2;
  make(i2, 2, 1, std::vector<std::int16_t>{1, 2}, false);
  i2.SetI2Row(5, std::vector<std::int16_t>{7, 7});
  i2.SetI2Row(1, std::vector<std::int16_t>{7, 7, 7, 7});
  EXPECT_EQ(i2.cells, (std::vector<std::int16_t>{7, 7}));

  testing::ScratchDir scratch;
  I4GRID_TYPE disk;
  make(disk, 2, 2, std::vector<std::int32_t>{1, 2, 3, 4}, true);
  ConsoleCapture cap;
  EXPECT_EQ(disk.extractI4Window(1, 2, 1, 2).cells, std::vector<std::int32_t>(4, -9999));
  EXPECT_EQ(cap.lines(), (Lines{" extractI4Window not implemented for ondisk storage"}));
  DestroyGrid(disk);
}

TEST(OlderHeader, ColumnsRowsAndCorners) {
  GRID_HEADER h;
  h.SetHeader(3, 2, 100.0, 200.0, 10.0);
  int col = 0, row = 0;
  h.GetColRow(130.0, 220.0, col, row);  // the far east and north edges
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(col, 4);
  EXPECT_EQ(row, 0);
  h.GetColRow(99.999995, 199.999995, col, row);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2);
  h.GetColRow(130.1, 210.0, col, row);
  EXPECT_EQ(h.status, -1);
  EXPECT_EQ(col, -9999);
  EXPECT_EQ(row, -9999);
  double x = 0.0, y = 0.0;
  h.GetXY(3, 1, x, y);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(x, 120.0);
  EXPECT_EQ(y, 210.0);
  h.GetXY(0, 1, x, y);
  EXPECT_EQ(h.status, -1);
  EXPECT_EQ(x, -1.0);
  EXPECT_EQ(y, -1.0);
}

}  // namespace
}  // namespace kestrand::oldclass
