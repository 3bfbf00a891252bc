/*
 * Pins how grids are created, cloned, switched between cell and row access, and destroyed, both in
 * memory and as scratch files. Disk tests set up a ScratchDir first and often read the file
 * itself, so its contents are checked apart from the grid's own record reading. Failures show up
 * as a status of -1 and as console reports, which a ConsoleCapture placed before the call collects
 * for an exact comparison. Columns and rows count from 1, column first, and the flat order runs
 * through row 1 before row 2.
 */
#include "grid/grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/paths.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::all_cells;
using testing::ConsoleCapture;
using testing::file_values;
using testing::frame_options;
using testing::report_lines;
using testing::ScratchDir;
using testing::TempDir;

TEST(CreateGrid, InMemoryFrameAndNodataCells) {
  ConsoleCapture cap;
  R4GRID_TYPE g;
  CreateGrid(g, frame_options(3, 2));
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(g.sized);
  EXPECT_TRUE(g.exists());
  EXPECT_FALSE(g.onDisk);
  EXPECT_DOUBLE_EQ(g.xmax, 20.0);
  EXPECT_DOUBLE_EQ(g.ymax, 10.0);
  EXPECT_EQ(g.cells, std::vector<float>(6, -9999.0f));
  EXPECT_EQ(g.scratchUnit, 0);
  EXPECT_EQ(cap.text(), "");
  // Column 3 of row 2 in a grid three columns wide has the flat index (2 - 1) * 3 + (3 - 1) = 5.
  // The pointer from rowData counts from 0, so the same cell is element 2 there.
  g.val(3, 2) = 5.0f;
  EXPECT_EQ(g.cells[5], 5.0f);
  EXPECT_EQ(g.rowData(2)[2], 5.0f);
}

TEST(CreateGrid, InitialValuesAreConvertedToTheCellType) {
  auto make_i4 = [](float v) {
    I4GRID_TYPE g;
    CreateGridOptions o = frame_options(2, 2);
    o.initialValue = v;
    CreateGrid(g, o);
    EXPECT_EQ(g.status, 0);
    return g.cells;
  };
  // The fraction is cut off towards zero, so 2.7 gives 2 and -2.7 gives -2, not -3.
  EXPECT_EQ(make_i4(2.7f), std::vector<std::int32_t>(4, 2));
  EXPECT_EQ(make_i4(-2.7f), std::vector<std::int32_t>(4, -2));

  I1GRID_TYPE i1;
  CreateGridOptions o = frame_options(2, 1);
  // Values too large for the type keep their low bits: 300 - 256 = 44.
  o.initialValue = 300.0f;
  CreateGrid(i1, o);
  EXPECT_EQ(i1.cells, std::vector<std::int8_t>(2, 44));

  I2GRID_TYPE i2;
  o.initialValue = 70000.0f;  // low 16 bits: 4464
  CreateGrid(i2, o);
  EXPECT_EQ(i2.cells, std::vector<std::int16_t>(2, 4464));

  I8GRID_TYPE i8;
  o.initialValue = -3.9f;
  CreateGrid(i8, o);
  EXPECT_EQ(i8.cells, std::vector<std::int64_t>(2, -3));

  R8GRID_TYPE r8;
  // The double cell is the widened float 0.1f, which differs from the double 0.1, so the expected
  // value needs the same cast.
  o.initialValue = 0.1f;
  CreateGrid(r8, o);
  EXPECT_EQ(r8.cells, std::vector<double>(2, static_cast<double>(0.1f)));
}

TEST(CreateGrid, DefaultFillIsTheTypesNodata) {
  CreateGridOptions o = frame_options(2, 1);
  o.nodata = -2.5f;
  I4GRID_TYPE i4;
  CreateGrid(i4, o);
  // The header keeps nodata as a float, -2.5, while the integer cells get it cut to -2. Code that
  // looks for nodata cells must therefore compare with the typed value, not with the header.
  EXPECT_EQ(i4.cells, std::vector<std::int32_t>(2, -2));
  I2GRID_TYPE i2;
  CreateGrid(i2, frame_options(2, 1));
  EXPECT_EQ(i2.cells, std::vector<std::int16_t>(2, -9999));
  R8GRID_TYPE r8;
  CreateGrid(r8, frame_options(2, 1));
  EXPECT_EQ(r8.cells, std::vector<double>(2, -9999.0));

  // An I1 grid under the default nodata reports the range and fills with 0.
  ConsoleCapture cap;
  I1GRID_TYPE i1;
  CreateGrid(i1, frame_options(2, 1));
  // The report is only a notice; creation still succeeds.
  EXPECT_EQ(i1.status, 0);
  EXPECT_EQ(i1.cells, std::vector<std::int8_t>(2, 0));
  EXPECT_EQ(cap.lines(),
            report_lines("nodataI1 in Grid_module", {"nodata value exceeds 1-byte integer range"}));
}

TEST(CreateGrid, FromATemplate) {
  R4GRID_TYPE src;
  CreateGridOptions o = frame_options(4, 3, 100, 200, 30);
  o.nodata = -1.0f;
  o.units = 'f';
  CreateGrid(src, o);
  // These fields are set by hand so that the checks below can tell which of them a template hands
  // on.
  src.convertedToMeters = true;
  src.setStamps({"me", "1.0", "today", "now"});
  src.fileType = "R4";
  src.bitDepth = 32;

  I4GRID_TYPE g;
  CreateGridOptions t;
  // The template may have another cell type, because only its header is used; the new grid is I4
  // while the source is R4.
  t.templateHeader = &src;
  t.initialValue = 1.0f;
  CreateGrid(g, t);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.ncols, 4);
  EXPECT_EQ(g.nrows, 3);
  // The limits run from the first cell to the last, not to an outer edge: 100 + 3 * 30 = 190 for
  // four columns and 200 + 2 * 30 = 260 for three rows.
  EXPECT_DOUBLE_EQ(g.xmax, 190.0);
  EXPECT_DOUBLE_EQ(g.ymax, 260.0);
  EXPECT_EQ(g.nodata, -1.0f);
  EXPECT_EQ(g.units, 'f');
  EXPECT_TRUE(g.convertedToMeters);
  EXPECT_EQ(g.createdBy, "me");
  EXPECT_EQ(g.createdOn, "now");
  // File type and bit depth are not inherited, unlike the stamps and units.
  EXPECT_EQ(g.fileType, "");
  EXPECT_EQ(g.bitDepth, 0);
  EXPECT_EQ(g.cells, std::vector<std::int32_t>(12, 1));

  // A nodata argument wins over the template's.
  t.nodata = -7.0f;
  // Clearing the initial value makes the fill fall back to nodata, here the overriding -7.
  t.initialValue = std::nullopt;
  R4GRID_TYPE h;
  CreateGrid(h, t);
  EXPECT_EQ(h.nodata, -7.0f);
  EXPECT_EQ(h.cells, std::vector<float>(12, -7.0f));
}

TEST(CreateGrid, MissingArgumentsChangeOnlyTheStatus) {
  ConsoleCapture cap;
  R4GRID_TYPE g;
  CreateGridOptions o;
  // The column count is left out, which is enough to refuse the grid before it gets a frame or
  // cells.
  o.nrows = 4;
  CreateGrid(g, o);
  EXPECT_EQ(g.status, -1);
  EXPECT_FALSE(g.sized);
  EXPECT_TRUE(g.cells.empty());
  EXPECT_EQ(cap.lines(),
            report_lines("SUBROUTINE CreateGrid in MODULE Grid_Module", {"Missing required arguments"}));
}

TEST(CreateGrid, OverAnExistingGridDestroysItFirst) {
  ScratchDir dir;
  R4GRID_TYPE g;
  CreateGridOptions o = frame_options(3, 2);
  o.onDisk = true;
  {
    ConsoleCapture quiet;
    CreateGrid(g, o);
  }
  ASSERT_EQ(g.status, 0);
  // The name must be copied now, because the next CreateGrid sets the field anew.
  const std::string old = g.scratchFile;
  ASSERT_TRUE(file_exists(old));

  ConsoleCapture cap;
  // These options say nothing about storage, which is what the check of onDisk further down
  // depends on.
  CreateGrid(g, frame_options(5, 4));
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"", " CreateGrid in Grid_Module: Grid-to-be-created already exists",
                                      "   Existing grid will be destroyed", ""}));
  // The old file was deleted, so the new grid takes its name again and no second file exists.
  EXPECT_EQ(g.scratchFile, old);
  EXPECT_FALSE(file_exists(dir.file("Scratch1")));
  // The storage of the old grid is kept when no onDisk argument is given.
  EXPECT_TRUE(g.onDisk);
  EXPECT_EQ(g.ncols, 5);
  EXPECT_EQ(all_cells(g), std::vector<float>(20, -9999.0f));
  DestroyGrid(g);
}

TEST(CreateGrid, OnDiskIsAScratchFileOfRowRecords) {
  ScratchDir dir;
  I8GRID_TYPE g;
  CreateGridOptions o = frame_options(5, 3);
  o.onDisk = true;
  o.initialValue = 7.0f;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  EXPECT_TRUE(g.onDisk);
  EXPECT_TRUE(g.rowAccess);
  EXPECT_FALSE(g.cellAccess);
  EXPECT_TRUE(g.cells.empty());
  EXPECT_GE(g.scratchUnit, 11);
  EXPECT_EQ(g.scratchFile, dir.file("Scratch0"));
  // The file is nothing but cells, 15 of 8 bytes each, with no header and no record marks; number
  // of cells times cell size must stay its exact length.
  EXPECT_EQ(file_size(g.scratchFile), 5 * 3 * 8);
  EXPECT_EQ(file_values<std::int64_t>(g.scratchFile), std::vector<std::int64_t>(15, 7));
  DestroyGrid(g);
}

TEST(CreateGrid, AccessOptionsOfADiskGrid) {
  ScratchDir dir;
  struct Case {
    std::optional<bool> cell, row;
    bool cellAccess;
  };
  // Cell access results from cellAccess true or from rowAccess false given alone. Both false, or
  // neither given, ends in row access.
  for (const Case& c : std::vector<Case>{{true, std::nullopt, true},
                                         {std::nullopt, false, true},
                                         {false, false, false},
                                         {std::nullopt, true, false},
                                         {std::nullopt, std::nullopt, false}}) {
    R4GRID_TYPE g;
    CreateGridOptions o = frame_options(3, 2);
    o.onDisk = true;
    o.cellAccess = c.cell;
    o.rowAccess = c.row;
    CreateGrid(g, o);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.cellAccess, c.cellAccess);
    // Exactly one of the two modes is on for a disk grid that was created successfully.
    EXPECT_EQ(g.rowAccess, !c.cellAccess);
    DestroyGrid(g);
  }
}

TEST(CreateGrid, BothAccessKindsAreRefusedAfterTheFileIsWritten) {
  ScratchDir dir;
  ConsoleCapture cap;
  R4GRID_TYPE g;
  CreateGridOptions o = frame_options(3, 2);
  o.onDisk = true;
  o.cellAccess = true;
  o.rowAccess = true;
  CreateGrid(g, o);
  EXPECT_EQ(g.status, -1);
  EXPECT_EQ(cap.lines(),
            report_lines("CreateGrid in Grid_Module", {"Cannot have cellAccess and rowAccess both true"}));
  // The conflict is found after the fill, so a grid with status -1 can still own a complete
  // scratch file, and DestroyGrid is needed to remove it.
  EXPECT_EQ(file_values<float>(g.scratchFile), std::vector<float>(6, -9999.0f));
  DestroyGrid(g);
}

TEST(CreateGrid, OnDiskWithoutAScratchDirectoryFails) {
  // The scratch directory is global state shared by the tests; the reset makes sure that none is
  // set here.
  utilities_state().reset();
  ConsoleCapture cap;
  I1GRID_TYPE g;
  CreateGridOptions o = frame_options(3, 2);
  o.onDisk = true;
  o.initialValue = 1.0f;
  CreateGrid(g, o);
  EXPECT_EQ(g.status, -1);
  EXPECT_LT(g.scratchUnit, 1);
  // The inner failure is reported first, then CreateGrid adds its own report naming the grid type.
  // The order of the two is part of the check.
  std::vector<std::string> want =
      report_lines("OpenBinaryScratchFile in Utilities", {"Scratch-file path has not been initialized"});
  for (const std::string& l :
       report_lines("CreateGrid in Grid_Module", {"OpenBinaryScratchFile failed for I1Grid_type"}))
    want.push_back(l);
  EXPECT_EQ(cap.lines(), want);
}

TEST(CreateGrid, OverBudgetMovesTheGridToAScratchFile) {
  ScratchDir dir;
  // The budget counts cells, not bytes: 3 x 2 = 6 cells are one too many.
  CellBudgetScope budget(5);
  ConsoleCapture cap;
  R4GRID_TYPE g;
  CreateGridOptions o = frame_options(3, 2);
  o.initialValue = 1.5f;
  CreateGrid(g, o);
  // Falling back to disk is a success with a warning, so callers must look at onDisk rather than
  // at the status to learn where the cells are.
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(g.onDisk);
  EXPECT_TRUE(g.rowAccess);
  EXPECT_TRUE(g.cells.empty());
  EXPECT_EQ(file_values<float>(g.scratchFile), std::vector<float>(6, 1.5f));
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"", " WARNING: CreateGrid unable to allocate memory for r4Grid",
                                      "   Using on-disk scratch space"}));
  DestroyGrid(g);

  // Within the budget the grid stays in memory (onDisk reset by the caller).
  R4GRID_TYPE small;
  // Five cells equal the budget exactly and still fit.
  CreateGrid(small, frame_options(5, 1));
  EXPECT_FALSE(small.onDisk);
}

// A grid that fits neither in memory nor in the scratch folder's free space is refused before its
// scratch file is begun: the report names its cell count, and nothing is written.
TEST(CreateGrid, GridBeyondMemoryAndScratchSpaceIsRefused) {
  ScratchDir dir;
  CellBudgetScope budget(5);
  for (bool onDisk : {false, true}) {
    ConsoleCapture cap;
    R8GRID_TYPE g;
    // The cell count 4 * 10^18 still fits a signed 64-bit integer, but eight bytes for each cell
    // would overflow even an unsigned one, so a size check must not simply multiply.
    CreateGridOptions o = frame_options(2000000000, 2000000000);
    o.onDisk = onDisk;
    CreateGrid(g, o);
    EXPECT_EQ(g.status, -1);
    EXPECT_TRUE(g.cells.empty());
    EXPECT_EQ(cap.lines(),
              report_lines("CreateGrid in Grid_Module",
                           {onDisk ? "Grid of 4000000000000000000 cells does not fit in the scratch space"
                                   : "Grid of 4000000000000000000 cells fits neither in memory nor in "
                                     "scratch space"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("")));
    DestroyGrid(g);
  }
}

TEST(CreateGrid, OverBudgetWithoutAScratchDirectoryFails) {
  utilities_state().reset();
  CellBudgetScope budget(5);
  ConsoleCapture cap;
  I2GRID_TYPE g;
  CreateGrid(g, frame_options(3, 2));
  EXPECT_EQ(g.status, -1);
  // The warning about memory comes before the attempt to open a file, so it appears although that
  // attempt then fails.
  std::vector<std::string> want = {"", " WARNING: CreateGrid unable to allocate memory for I2Grid",
                                   "   Using on-disk scratch space"};
  for (const std::string& l :
       report_lines("OpenBinaryScratchFile in Utilities", {"Scratch-file path has not been initialized"}))
    want.push_back(l);
  for (const std::string& l :
       report_lines("CreateGrid in Grid_Module", {"OpenBinaryScratchFile failed for I2Grid_type"}))
    want.push_back(l);
  EXPECT_EQ(cap.lines(), want);
}

TEST(AccessSwitch, CellWrittenInCellAccessIsFoundInItsRow) {
  ScratchDir dir;
  R4GRID_TYPE g;
  CreateGridOptions o = frame_options(5, 4);
  o.onDisk = true;
  o.initialValue = 0.0f;
  o.cellAccess = true;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  ASSERT_TRUE(g.cellAccess);
  // Column 2 of row 3 in a grid five columns wide is cell (3 - 1) * 5 + 2 = 12, which is element
  // 11 of the file's values.
  ASSERT_TRUE(g.writeCellRecord(2, 3, 42.5f));
  // Record 12 of one cell each: bytes 44 to 47.
  EXPECT_EQ(file_values<float>(g.scratchFile)[11], 42.5f);

  const std::vector<unsigned char> before = testing::read_binary_file(g.scratchFile);
  g.setRowAccess();
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(g.rowAccess);
  EXPECT_FALSE(g.cellAccess);
  // A switch changes only how the file is addressed; its bytes must stay the same.
  EXPECT_EQ(testing::read_binary_file(g.scratchFile), before);
  std::vector<float> row(5);
  ASSERT_TRUE(g.readRowRecord(3, row.data()));
  EXPECT_EQ(row, (std::vector<float>{0, 42.5f, 0, 0, 0}));
  float v = 0;
  // Single cells can be read in row access as well.
  ASSERT_TRUE(g.readCellRecord(2, 3, v));
  EXPECT_EQ(v, 42.5f);
  // Out-of-grid records are refused, never read or written.
  EXPECT_FALSE(g.readCellRecord(6, 1, v));
  EXPECT_FALSE(g.writeRowRecord(5, row.data()));

  g.setCellAccess();
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(g.cellAccess);
  EXPECT_EQ(testing::read_binary_file(g.scratchFile), before);
  DestroyGrid(g);
}

TEST(AccessSwitch, InMemoryGridOnlySetsTheStatus) {
  I4GRID_TYPE g;
  CreateGrid(g, frame_options(2, 2));
  // The status starts at -1 so that the 0 afterwards can only come from the call.
  g.status = -1;
  g.setCellAccess();
  EXPECT_EQ(g.status, 0);
  EXPECT_FALSE(g.cellAccess);
  g.status = -1;
  g.setRowAccess();
  EXPECT_EQ(g.status, 0);
  EXPECT_FALSE(g.rowAccess);
}

TEST(AccessSwitch, FailedReopenIsReported) {
  ScratchDir dir;
  I8GRID_TYPE g;
  CreateGridOptions o = frame_options(4, 2);
  o.onDisk = true;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  const std::string name = g.scratchFile;
  ASSERT_TRUE(remove_file(name));  // the file vanishes under the grid
  ConsoleCapture cap;
  // The switch opens the file again by name, which is why the missing file is noticed here.
  g.setCellAccess();
  EXPECT_EQ(g.status, -1);
  EXPECT_FALSE(g.cellAccess);
  std::vector<std::string> want = report_lines(
      "SetCellAccess in Grid_Module", {"File could not be opened for write-access", "FILE: " + name});
  EXPECT_EQ(cap.lines(), want);
  cap.clear();
  DestroyGrid(g);
  // A file that cannot be deleted gives only a warning, and the grid still gives up its unit
  // number.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{" WARNING: DestroyGrid unable to delete scratch file"}));
  EXPECT_EQ(g.scratchUnit, 0);
}

TEST(DestroyGrid, NeverCreatedGridIsUnchanged) {
  R4GRID_TYPE g;
  // An arbitrary mark: it survives only if DestroyGrid leaves a grid that was never created alone.
  g.status = 3;
  DestroyGrid(g);
  EXPECT_EQ(g.status, 3);
  EXPECT_FALSE(g.sized);
  EXPECT_FALSE(g.exists());
}

TEST(DestroyGrid, DiskGridLosesItsFileAndFrameButKeepsItsSettings) {
  ScratchDir dir;
  R8GRID_TYPE g;
  CreateGridOptions o = frame_options(3, 2, 5, 6, 2);
  o.onDisk = true;
  o.nodata = -1.0f;
  o.units = 'f';
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  const std::string name = g.scratchFile;
  // Name and unit are saved first because DestroyGrid clears both fields, and the checks below
  // still need them.
  const int unit = g.scratchUnit;
  ASSERT_TRUE(file_units().is_open(unit));
  ConsoleCapture cap;
  DestroyGrid(g);
  EXPECT_EQ(cap.text(), "");
  EXPECT_FALSE(file_exists(name));
  EXPECT_FALSE(file_units().is_open(unit));
  EXPECT_EQ(g.scratchUnit, 0);
  EXPECT_EQ(g.scratchFile, "");
  EXPECT_FALSE(g.sized);
  EXPECT_FALSE(g.exists());
  EXPECT_EQ(g.xmin, 0.0);
  EXPECT_EQ(g.ymax, 0.0);
  EXPECT_EQ(g.cellsize, 0.0);
  // Storage kind, access mode, nodata and units outlive the frame. A grid variable used again
  // therefore still carries them, as when a grid created over a disk grid stays on disk.
  EXPECT_TRUE(g.onDisk);
  EXPECT_TRUE(g.rowAccess);
  EXPECT_EQ(g.nodata, -1.0f);
  EXPECT_EQ(g.units, 'f');
  EXPECT_EQ(g.status, 0);
}

// Cells 1, 2, 3, ... in flat order.
template <typename T>
void number_cells(GridT<T>& g) {
  std::vector<T> row(static_cast<size_t>(g.ncols));
  for (int r = 1; r <= g.nrows; ++r) {
    // flat_index counts from 0, hence the + 1. Each cell gets a different number, so a row or
    // column that ends up in the wrong place shows in a comparison.
    for (int c = 1; c <= g.ncols; ++c) row[c - 1] = static_cast<T>(flat_index(g, c, r) + 1);
    if (g.onDisk) {
      // A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_TRUE(g.writeRowRecord(r, row.data()));
    } else {
      std::copy(row.begin(), row.end(), g.rowData(r));
    }
  }
}

TEST(Clone, MemoryAndDiskCopiesHoldTheSameCells) {
  ScratchDir dir;
  R4GRID_TYPE mem;
  CreateGrid(mem, frame_options(7, 5, 1, 2, 3));
  number_cells(mem);
  const std::vector<float> want = mem.cells;

  R4GRID_TYPE disk;
  // The third argument chooses the storage of the copy whatever the source uses; this call and the
  // next cross over in both directions.
  cloneR4(mem, disk, true);
  ASSERT_EQ(disk.status, 0);
  EXPECT_TRUE(disk.onDisk);
  EXPECT_EQ(file_values<float>(disk.scratchFile), want);
  EXPECT_DOUBLE_EQ(disk.xmax, mem.xmax);

  R4GRID_TYPE back;
  cloneR4(disk, back, false);
  ASSERT_EQ(back.status, 0);
  EXPECT_FALSE(back.onDisk);
  EXPECT_EQ(back.cells, want);

  R4GRID_TYPE disk2;
  cloneR4(disk, disk2);  // storage of the source
  ASSERT_EQ(disk2.status, 0);
  EXPECT_TRUE(disk2.onDisk);
  // Each disk grid needs a file of its own, or destroying one would take away the cells of the
  // other.
  EXPECT_NE(disk2.scratchFile, disk.scratchFile);
  EXPECT_EQ(file_values<float>(disk2.scratchFile), want);

  R4GRID_TYPE mem2;
  cloneR4(mem, mem2);
  EXPECT_EQ(mem2.cells, want);

  // Cloning a grid into itself keeps it.
  cloneR4(mem2, mem2);
  EXPECT_EQ(mem2.status, 0);
  EXPECT_EQ(mem2.cells, want);

  // A clone replaces what the target held, deleting its scratch file.
  const std::string old = disk2.scratchFile;
  cloneR4(mem, disk2, false);
  EXPECT_FALSE(file_exists(old));
  EXPECT_EQ(disk2.cells, want);
  // Only this grid still has a file: disk2 was moved to memory by the last clone.
  DestroyGrid(disk);
}

template <typename T, typename F>
void clone_from_cell_access(F cloneFn) {
  // Each call of this helper gets its own scratch folder, which outlives both grids because they
  // are destroyed at the end of the body.
  ScratchDir dir;
  GridT<T> src;
  CreateGridOptions o = frame_options(4, 3);
  o.onDisk = true;
  o.cellAccess = true;
  CreateGrid(src, o);
  ASSERT_TRUE(src.cellAccess);
  // Whole rows are written here although the grid is in cell access.
  number_cells(src);
  GridT<T> out;
  cloneFn(src, out);
  EXPECT_EQ(out.status, 0);
  // The clone changes its source: a caller that was working in cell access has to switch back
  // afterwards.
  EXPECT_TRUE(src.rowAccess);
  EXPECT_FALSE(src.cellAccess);
  EXPECT_EQ(all_cells(out), all_cells(src));
  // Comparing the two grids alone would also pass if both held the same wrong cells; the last of
  // the 4 x 3 cells must be 12.
  EXPECT_EQ(all_cells(out)[11], static_cast<T>(12));
  DestroyGrid(out);
  DestroyGrid(src);
}

TEST(Clone, DiskSourceInCellAccessIsSwitchedToRowAccess) {
  clone_from_cell_access<float>([](R4GRID_TYPE& s, R4GRID_TYPE& o) { cloneR4(s, o); });
  clone_from_cell_access<std::int32_t>([](I4GRID_TYPE& s, I4GRID_TYPE& o) { cloneI4(s, o); });
  // This source is copied into memory, while the two clones above keep the disk storage of their
  // source.
  clone_from_cell_access<double>([](R8GRID_TYPE& s, R8GRID_TYPE& o) { cloneR8(s, o, false); });
}

TEST(Clone, FailedCreationIsReported) {
  utilities_state().reset();
  R8GRID_TYPE src;
  CreateGrid(src, frame_options(2, 2));
  ConsoleCapture cap;
  R8GRID_TYPE out;
  // The source lies in memory, so only the requested disk copy needs the scratch directory that is
  // not set.
  cloneR8(src, out, true);
  EXPECT_EQ(out.status, -1);
  const std::vector<std::string> lines = cap.lines();
  // The lines before these come from CreateGrid itself; only the closing report of the clone is
  // pinned here.
  const std::vector<std::string> tail =
      report_lines("cloneR8 in Grid_Modul", {"CreateGrid failed for clone"});
  // Stepping back from the end by the length of the tail is valid only if that many lines were
  // captured.
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
}

TEST(Nodata, TypedValues) {
  R4GRID_TYPE r4;
  r4.nodata = -2.5f;
  EXPECT_EQ(nodataR4(r4), -2.5f);
  R8GRID_TYPE r8;
  r8.nodata = 0.1f;
  EXPECT_EQ(nodataR8(r8), static_cast<double>(0.1f));
  I4GRID_TYPE i4;
  i4.nodata = -2.5f;
  EXPECT_EQ(nodataI4(i4), -2);
  I8GRID_TYPE i8;
  i8.nodata = -9999.7f;
  EXPECT_EQ(nodataI8(i8), -9999);

  struct Case {
    float nodata;
    bool refused;
    std::int8_t value;
  };
  // The limits apply to the float before its fraction is cut: 127.9 passes and becomes 127, while
  // 128 is refused. At the lower end -127 passes and -128 is refused, and a refused value yields
  // 0.
  for (const Case& c : std::vector<Case>{{-9999.0f, true, 0},
                                         {-127.0f, false, -127},
                                         {-128.0f, true, 0},
                                         {127.9f, false, 127},
                                         {128.0f, true, 0},
                                         {-5.5f, false, -5}}) {
    ConsoleCapture cap;
    I1GRID_TYPE i1;
    i1.nodata = c.nodata;
    EXPECT_EQ(nodataI1(i1), c.value) << c.nodata;
    if (c.refused) {
      EXPECT_EQ(cap.lines(),
                report_lines("nodataI1 in Grid_module", {"nodata value exceeds 1-byte integer range"}));
    } else {
      EXPECT_EQ(cap.text(), "");
    }
    // Even a refused value leaves the status at 0, so the console report is the only sign of it.
    EXPECT_EQ(i1.status, 0);
  }
}

TEST(Exists, FalseUntilSizedAndForNoColumns) {
  R4GRID_TYPE g;
  EXPECT_FALSE(g.exists());
  // No columns is not an error: the grid is sized with status 0, yet it does not count as existing
  // because it has no cells.
  CreateGrid(g, frame_options(0, 3));
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(g.sized);
  EXPECT_FALSE(g.exists());
  EXPECT_TRUE(g.cells.empty());
  {
    ConsoleCapture quiet;
    // Creating over this sized but empty grid must work; its console output is captured and not
    // checked.
    CreateGrid(g, frame_options(1, 1));
  }
  EXPECT_TRUE(g.exists());
  DestroyGrid(g);
  EXPECT_FALSE(g.exists());
}

}  // namespace
}  // namespace kestrand
