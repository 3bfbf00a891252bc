/*
 * Runs the one-cell, whole-grid and block operations on small grids and compares every cell
 * afterwards, together with the grid's status and the exact console text. Most tests run twice,
 * with the cells in memory and in a scratch file, and expect the same cells from both. Results are
 * read back through all_cells, which for a disk grid reads the file's records, so a change has to
 * reach the file to count. Columns and rows are 1-based and expected cells are listed row 1 first.
 * The last two tests cover what a disk grid alone can do: switch from row to cell access, or fail
 * to.
 */
#include "grid/cell_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "grid/grid_access.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::all_cells;
using testing::concat;
using testing::ConsoleCapture;
using testing::make_grid;
using testing::OwnedGrid;
using testing::report_lines;
using testing::ScratchDir;
using testing::Storage;

// Member order matters: the scratch directory is set before the capture begins and reset after the
// capture has gone. Grids local to a test body are destroyed earlier still, while their directory
// exists.
class CellOpsOnBothStorages : public ::testing::TestWithParam<Storage> {
 protected:
  ScratchDir scratch_;
  ConsoleCapture cap_;
};

// Integer adds wrap in the cell's width (no undefined signed overflow: the sanitizers watch).
TEST_P(CellOpsOnBothStorages, IntegerAddsWrap) {
  // Column 2 of row 1 goes from 127 + 1 to -128, and column 1 of row 2 from 127 - 128 to -1, which
  // does not wrap; the other two cells keep 127.
  OwnedGrid<std::int8_t> i1;
  make_grid(i1.g, GetParam(), 2, 2, 127.0f);
  AddColRowI1(i1.g, 2, 1, 1);
  EXPECT_EQ(i1.g.status, 0);
  AddColRowI1(i1.g, 1, 2, -128);
  EXPECT_EQ(all_cells(i1.g), (std::vector<std::int8_t>{127, -128, -1, 127}));

  // The largest value is put in through SetI4row because make_grid takes its initial value as a
  // float, which cannot hold 2147483647 exactly.
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, GetParam(), 2, 1, 0.0f);
  SetI4row(i4.g, 1, std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::max(), 5});
  AddColRowI4(i4.g, 1, 1, 1);
  EXPECT_EQ(i4.g.status, 0);
  AddColRowI4(i4.g, 2, 1, -7);
  EXPECT_EQ(all_cells(i4.g), (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(), -2}));
  EXPECT_EQ(cap_.text(), "");
}

// The real adders and multipliers change nodata cells like any other.
TEST_P(CellOpsOnBothStorages, RealAddsAndMultipliesIgnoreNodata) {
  // The initial value equals make_grid's default nodata, so both cells are nodata: -9999 + 1 gives
  // -9998 and -9999 * 2 gives -19998.
  OwnedGrid<float> r4;
  make_grid(r4.g, GetParam(), 2, 1, -9999.0f);
  AddR4(r4.g, 1, 1, 1.0f);
  multiplyCellR4(r4.g, 2, 1, 2.0f);
  EXPECT_EQ(r4.g.status, 0);
  EXPECT_EQ(all_cells(r4.g), (std::vector<float>{-9998.0f, -19998.0f}));
  OwnedGrid<double> r8;
  make_grid(r8.g, GetParam(), 1, 2, 1.5f);
  AddR8(r8.g, 1, 1, 0.25);
  multiplyCellR8(r8.g, 1, 2, -3.0);
  EXPECT_EQ(all_cells(r8.g), (std::vector<double>{1.75, -4.5}));
  EXPECT_EQ(cap_.text(), "");
}

// Outside the grid the adders and multipliers change nothing, say nothing and leave status -1.
TEST_P(CellOpsOnBothStorages, ChangesOutsideTheGridAreSilent) {
  // Column 0 lies just before the first column and row 3 just past the last of two rows; (3, 3)
  // below is outside both ways.
  OwnedGrid<float> r4;
  make_grid(r4.g, GetParam(), 2, 2, 1.0f);
  AddR4(r4.g, 0, 1, 1.0f);
  EXPECT_EQ(r4.g.status, -1);
  multiplyCellR4(r4.g, 1, 3, 2.0f);
  EXPECT_EQ(r4.g.status, -1);
  OwnedGrid<std::int8_t> i1;
  make_grid(i1.g, GetParam(), 2, 2, 1.0f);
  AddColRowI1(i1.g, 3, 3, 1);
  EXPECT_EQ(i1.g.status, -1);
  EXPECT_EQ(all_cells(r4.g), std::vector<float>(4, 1.0f));
  EXPECT_EQ(all_cells(i1.g), std::vector<std::int8_t>(4, 1));
  EXPECT_EQ(cap_.text(), "");
}

TEST_P(CellOpsOnBothStorages, NegationsMakeCellsNegative) {
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, GetParam(), 4, 1, 0.0f);
  // A positive cell changes sign, while negative and zero cells stay. The smallest 32-bit value
  // has no positive counterpart and must also come through unchanged.
  SetI4row(i4.g, 1, std::vector<std::int32_t>{5, -5, 0, std::numeric_limits<std::int32_t>::min()});
  for (int c = 1; c <= 4; ++c) SetI4Negative(i4.g, c, 1);
  EXPECT_EQ(all_cells(i4.g),
            (std::vector<std::int32_t>{-5, -5, 0, std::numeric_limits<std::int32_t>::min()}));
  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, GetParam(), 2, 1, 7.0f);
  SetI8Negative(i8.g, 2, 1);
  EXPECT_EQ(all_cells(i8.g), (std::vector<std::int64_t>{7, -7}));
  EXPECT_EQ(cap_.text(), "");
  // Unlike the adders, the negations report a cell outside the grid. The console was checked empty
  // just before, so the lines compared next come from these two calls alone.
  SetI4Negative(i4.g, 5, 1);
  SetI8Negative(i8.g, 1, 0);
  EXPECT_EQ(cap_.lines(),
            concat({report_lines("SetI4Negative in Grid_Module", {"Cell outside grid extent"}),
                    report_lines("SetI8Negative in Grid_Module", {"Cell outside grid extent"})}));
}

// Absolute values leave every nodata cell (-9999) as it is; the most negative value stays itself.
TEST_P(CellOpsOnBothStorages, AbsoluteValuesSkipNodata) {
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, GetParam(), 3, 2, 0.0f);
  SetI4row(i4.g, 1, std::vector<std::int32_t>{-3, -9999, 4});
  // -9998 lies next to nodata and still becomes 9998, so only an exact -9999 is skipped.
  SetI4row(i4.g, 2, std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(), 0, -9998});
  i4.g.setCellAccess();  // a disk grid in cell access is put into row access first
  AbsValI4(i4.g);
  EXPECT_EQ(all_cells(i4.g),
            (std::vector<std::int32_t>{3, -9999, 4, std::numeric_limits<std::int32_t>::min(), 0, 9998}));
  EXPECT_EQ(i4.g.rowAccess, GetParam() == Storage::Disk);
  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, GetParam(), 2, 2, -9999.0f);
  // This value needs more than 32 bits, so a pass through a narrower integer would show in the
  // result.
  SetI8CellColRow(i8.g, 2, 2, -12345678901LL);
  AbsValI8(i8.g);
  EXPECT_EQ(all_cells(i8.g), (std::vector<std::int64_t>{-9999, -9999, -9999, 12345678901LL}));
  EXPECT_EQ(cap_.text(), "");
}

// A block partly outside the grid: the inside cells are set, each outside cell is reported as
// SetI8CellColRow reports it; an inverted block does nothing.
TEST_P(CellOpsOnBothStorages, BlockSettingReportsOutsideCells) {
  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, GetParam(), 3, 2, 0.0f);
  // The arguments are first and last column, first and last row, then the value: columns 2 to 3 of
  // rows 1 to 2 become 9.
  setCellsI8(i8.g, 2, 3, 1, 2, 9);
  EXPECT_EQ(all_cells(i8.g), (std::vector<std::int64_t>{0, 9, 9, 0, 9, 9}));
  setCellsI8(i8.g, 3, 2, 1, 2, 4);
  EXPECT_EQ(cap_.text(), "");
  // Columns 3 to 4 of rows 2 to 3 make four cells. Only (3, 2) is inside and becomes 5; the other
  // three give one report each.
  setCellsI8(i8.g, 3, 4, 2, 3, 5);
  EXPECT_EQ(all_cells(i8.g), (std::vector<std::int64_t>{0, 9, 9, 0, 9, 5}));
  const auto outside = report_lines("SetI8CellColRow in Grid_Module", {"Location outside grid extent"});
  EXPECT_EQ(cap_.lines(), concat({outside, outside, outside}));
}

TEST_P(CellOpsOnBothStorages, SetAllI1FillsEveryCell) {
  OwnedGrid<std::int8_t> i1;
  make_grid(i1.g, GetParam(), 3, 2, 5.0f);
  // Starting in cell access shows that the fill puts a disk grid back into row access; a memory
  // grid has rowAccess false throughout.
  i1.g.setCellAccess();
  SetAllI1(i1.g);
  EXPECT_EQ(all_cells(i1.g), std::vector<std::int8_t>(6, 0));
  EXPECT_EQ(i1.g.rowAccess, GetParam() == Storage::Disk);
  SetAllI1(i1.g, -4);
  EXPECT_EQ(all_cells(i1.g), std::vector<std::int8_t>(6, -4));
  EXPECT_EQ(cap_.text(), "");
}

// Each TEST_P above runs once per storage, with Memory or ScratchFile at the end of its name.
INSTANTIATE_TEST_SUITE_P(Storages, CellOpsOnBothStorages, ::testing::Values(Storage::Memory, Storage::Disk),
                         testing::storage_name);

// A scratch-file grid in row access is switched to cell access by the one-cell changes.
TEST(CellOpsScratchGrid, OneCellChangesSwitchToCellAccess) {
  ScratchDir scratch;
  ConsoleCapture cap;
  OwnedGrid<float> r4;
  make_grid(r4.g, Storage::Disk, 2, 2, 3.0f);
  ASSERT_TRUE(r4.g.rowAccess);
  multiplyCellR4(r4.g, 2, 2, 2.0f);
  EXPECT_EQ(r4.g.status, 0);
  EXPECT_TRUE(r4.g.cellAccess);
  EXPECT_EQ(all_cells(r4.g), (std::vector<float>{3.0f, 3.0f, 3.0f, 6.0f}));
  EXPECT_EQ(cap.text(), "");
}

// A failed switch to cell access changes nothing and is reported; status stays -1.
TEST(CellOpsScratchGrid, FailedSwitchChangesNothing) {
  ScratchDir scratch;
  ConsoleCapture cap;
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, Storage::Disk, 2, 2, 3.0f);
  // With its scratch file deleted the grid cannot switch to cell access, so the add has to give up
  // before changing a cell.
  ASSERT_EQ(std::remove(i4.g.scratchFile.c_str()), 0);
  cap.clear();
  AddColRowI4(i4.g, 1, 1, 1);
  EXPECT_EQ(i4.g.status, -1);
  EXPECT_FALSE(i4.g.cellAccess);
  const std::vector<std::string> lines = cap.lines();
  // The failed switch may print lines of its own first, so only the last three are compared; the
  // size check keeps end() - 3 within the vector.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            report_lines("AddColRowI4 in Grid_Module", {"setCellAccess failed"}));
}

}  // namespace
}  // namespace kestrand
