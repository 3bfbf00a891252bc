/*
 * Checks ReadGrid from raster files on disk to the finished grid: cell types, padding,
 * scratch-file storage, refusals, unit conversion and clip frames. Most tests write a header and a
 * data file into a temporary folder, read them and compare the cells by column and row, counted
 * from 1 with row 1 in the north. Reports are captured from the console and compared line by line.
 * The clip tests share a fixture whose cell values encode their position, so a wrongly placed
 * window shows up as a wrong number.
 */
#include "variants/sediment/grid_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "variants/sediment/header_setup.h"
#include "variants/sediment/tests/raster_files.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;
using test::Rows;

// The values are whole and fit one signed byte, so the same table can be expected back from each
// cell type.
const Rows kSmall = {{1, -2, 3}, {40, 50, -60}};

// Collects the cells row by row without the padding, in the order that flat() gives for the
// expected rows.
template <typename T>
std::vector<double> data_cells(const PaddedGrid<T>& g) {
  std::vector<double> v;
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) v.push_back(static_cast<double>(g.val(c, r)));
  return v;
}

std::vector<double> flat(const Rows& rows) {
  std::vector<double> v;
  for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
  return v;
}

template <typename T>
void expect_small_frame(const PaddedGrid<T>& g) {
  EXPECT_TRUE(g.sized);
  EXPECT_EQ(g.ncols, 3);
  EXPECT_EQ(g.nrows, 2);
  EXPECT_EQ(g.xmin, 100.0);
  EXPECT_EQ(g.ymin, 200.0);
  // The maximum lies (columns - 1) cells from the minimum: 100 + 2 * 10 = 120, and for the rows
  // 200 + 1 * 10 = 210.
  EXPECT_EQ(g.xmax, 120.0);
  EXPECT_EQ(g.ymax, 210.0);
  EXPECT_EQ(g.cellsize, 10.0);
  EXPECT_EQ(g.pad, 0);
}

template <typename T>
void read_and_check(const std::string& base, const Rows& expected) {
  PaddedGrid<T> g;
  ConsoleCapture cap;
  ReadGrid(g, base);
  // A failed read ends the check here with the captured report in the message, before the cells of
  // an unfilled grid are touched.
  ASSERT_EQ(g.status, 0) << base << cap.text();
  EXPECT_EQ(cap.text(), "") << base;
  expect_small_frame(g);
  EXPECT_EQ(data_cells(g), flat(expected)) << base;
}

TEST(SedimentReadGrid, EachCellTypeFromItsOwnFile) {
  TempDir dir;
  const std::string flt = dir.file("flt"), dp = dir.file("dp"), i1 = dir.file("i1"), i2 = dir.file("i2"),
                    i4 = dir.file("i4"), i8 = dir.file("i8");
  test::write_raster<float>(flt, ".flt", kSmall, 100, 200, 10);
  // An R8 grid takes the .dpflt before the .flt beside it (whose values differ).
  test::write_raster<double>(dp, ".dpflt", kSmall, 100, 200, 10);
  // Only data is written, as this file shares the header made for dp. Its zeros would show if the
  // wrong file were taken.
  test::write_data<float>(dp, ".flt", {{0, 0, 0}, {0, 0, 0}});
  test::write_raster<std::int8_t>(i1, ".int", kSmall, 100, 200, 10);
  test::write_raster<std::int16_t>(i2, ".int", kSmall, 100, 200, 10);
  test::write_raster<std::int32_t>(i4, ".int", kSmall, 100, 200, 10);
  test::write_raster<std::int64_t>(i8, ".int", kSmall, 100, 200, 10);
  read_and_check<float>(flt, kSmall);
  read_and_check<double>(dp, kSmall);
  read_and_check<std::int8_t>(i1, kSmall);
  read_and_check<std::int16_t>(i2, kSmall);
  read_and_check<std::int32_t>(i4, kSmall);
  read_and_check<std::int64_t>(i8, kSmall);
  // The real-valued file serves every type but I8; integer cells truncate toward zero.
  const Rows reals = {{2.7, -2.7, 1.0e9}, {-0.5, 300.0, 7.0}};
  const std::string only = dir.file("only");
  test::write_raster<float>(only, ".flt", reals, 100, 200, 10);
  // The expected values pass through float first, because 2.7 stored in four bytes and widened
  // again is not the double 2.7.
  read_and_check<double>(only,
                         {{static_cast<double>(2.7f), static_cast<double>(-2.7f), 1.0e9}, {-0.5, 300, 7}});
  read_and_check<std::int32_t>(only, {{2, -2, 1000000000}, {0, 300, 7}});
  // 1.0e9 does not fit two bytes and keeps its low 16 bits: 1000000000 leaves 51712 modulo 65536,
  // which is -13824 as a signed number.
  read_and_check<std::int16_t>(only, {{2, -2, -13824}, {0, 300, 7}});
}

TEST(SedimentReadGrid, OneByteCellsFromRealsKeepTheLowByte) {
  TempDir dir;
  const std::string base = dir.file("g");
  // -9999 is -39 * 256 - 15, so nodata turns into -15 in a plain one-byte read. In the same way
  // 200 becomes -56 and -300 becomes -44.
  test::write_raster<float>(base, ".flt", {{-9999.0, 200.0, 12.7}, {-127.0, 127.0, -300.0}}, 100, 200, 10);
  read_and_check<std::int8_t>(base, {{-15, -56, 12}, {-127, 127, -44}});
}

TEST(SedimentReadGrid, PaddingOfNodataAroundTheCells) {
  TempDir dir;
  const std::string base = dir.file("g");
  test::write_raster<float>(base, ".flt", kSmall, 100, 200, 10);
  // The distance is divided by the cell size and rounded to the nearest count: 25.0 gives 3 and
  // 24.9 gives 2. The minimum padding wins when it is larger, as 4 does over both.
  struct Case {
    std::optional<int> minPad;
    std::optional<double> distance;
    int pad;
  } cases[] = {
      {std::nullopt, 25.0, 3}, {std::nullopt, 24.9, 2}, {4, 25.0, 4}, {4, 24.9, 4}, {1, std::nullopt, 1}};
  for (const Case& c : cases) {
    PaddedGrid<float> g;
    ConsoleCapture cap;
    ReadGrid(g, base, nullptr, c.minPad, c.distance);
    ASSERT_EQ(g.status, 0) << cap.text();
    EXPECT_EQ(g.pad, c.pad);
    EXPECT_EQ(g.ncols, 3);
    // Padding lies on all four sides, while ncols stays the data width. For a pad of 3 the storage
    // is 9 * 8 = 72 cells.
    EXPECT_EQ(g.cells.size(), static_cast<size_t>((3 + 2 * c.pad) * (2 + 2 * c.pad)));
    EXPECT_EQ(data_cells(g), flat(kSmall));
    int band = 0;
    for (int r = 1 - c.pad; r <= 2 + c.pad; ++r)
      for (int col = 1 - c.pad; col <= 3 + c.pad; ++col)
        if (!g.inside(col, r)) {
          EXPECT_EQ(g.val(col, r), -9999.0f) << col << "," << r;
          ++band;
        }
    // Counting the visited cells proves that the loop covered the whole band: for a pad of 3, 72
    // cells less the 6 of the data.
    EXPECT_EQ(band, (3 + 2 * c.pad) * (2 + 2 * c.pad) - 6);
  }
  // The padding of an I4 grid holds its nodata as an integer.
  PaddedGrid<std::int32_t> i4;
  ReadGrid(i4, base, nullptr, 2);
  ASSERT_EQ(i4.status, 0);
  // With a pad of 2, indexes run from -1 to 5 across and from -1 to 4 down, so these two are
  // opposite outer corners.
  EXPECT_EQ(i4.val(-1, -1), -9999);
  EXPECT_EQ(i4.val(5, 4), -9999);
  EXPECT_EQ(i4.val(3, 2), -60);
}

TEST(SedimentReadGrid, ScratchFileCellsEqualTheMemoryCells) {
  // Declared before the grids, so the scratch location is there when a grid on disk is made and
  // goes away after them.
  testing::ScratchDir scratch;
  TempDir dir;
  const std::string base = dir.file("g");
  test::write_raster<float>(base, ".flt", test::numbered(7, 5), 0, 0, 10);
  PaddedGrid<float> mem, disk;
  ConsoleCapture cap;
  ReadGrid(mem, base);
  ReadGrid(disk, base, nullptr, std::nullopt, std::nullopt, true);
  ASSERT_EQ(disk.status, 0) << cap.text();
  EXPECT_TRUE(disk.onDisk);
  EXPECT_TRUE(disk.rowAccess);
  EXPECT_FALSE(disk.cellAccess);
  EXPECT_TRUE(disk.cells.empty());
  // An on-disk grid has an empty cell vector, so its rows are read one by one into this buffer,
  // which must hold a full row of 7.
  std::vector<float> row(7);
  for (int r = 1; r <= 5; ++r) {
    ASSERT_TRUE(disk.readRowRecord(r, row.data()));
    EXPECT_EQ(row, std::vector<float>(mem.rowData(r), mem.rowData(r) + 7)) << r;
  }
  // On request the grid ends in cell access.
  PaddedGrid<float> cells;
  ReadGrid(cells, base, nullptr, std::nullopt, std::nullopt, true, std::nullopt, true);
  ASSERT_EQ(cells.status, 0);
  EXPECT_TRUE(cells.cellAccess);
  EXPECT_EQ(cap.text(), "");
  // Grids on disk are destroyed explicitly while the scratch folder still exists.
  DestroyGrid(disk);
  DestroyGrid(cells);
}

TEST(SedimentReadGrid, RefusalsAndTheirReports) {
  testing::ScratchDir scratch;
  TempDir dir;
  const std::string base = dir.file("g");
  test::write_raster<float>(base, ".flt", kSmall, 100, 200, 10);
  const std::string r = " ERROR: ReadGrid in Grid_Module";
  auto lines = [&](auto read) {
    ConsoleCapture cap;
    read();
    return cap.lines();
  };

  PaddedGrid<float> g;
  EXPECT_EQ(lines([&] { ReadGrid(g, "   "); }), (Lines{"", r, " No file name provided"}));
  EXPECT_EQ(lines([&] { ReadGrid(g, dir.file("none")); }),
            (Lines{"", r, " Cannot find " + dir.file("none")}));
  // Padding cannot be combined with on-disk storage, so a distance that would give a pad is
  // refused.
  EXPECT_EQ(lines([&] { ReadGrid(g, base, nullptr, std::nullopt, 10.0, true); }),
            (Lines{"", r, " Cannot pad grid edge for on-disk storage"}));
  EXPECT_EQ(g.status, -1);
  PaddedGrid<std::int16_t> i2;
  EXPECT_EQ(lines([&] { ReadGrid(i2, base, nullptr, std::nullopt, std::nullopt, true); }),
            (Lines{"", r, " On-disk storage is not available for 1- and 2-byte grids"}));
  // The refusal comes before the grid is changed: it has no frame and is not marked as on disk.
  EXPECT_FALSE(i2.onDisk);
  EXPECT_FALSE(i2.sized);

  // An I8 grid is read from .int only.
  PaddedGrid<std::int64_t> i8;
  EXPECT_EQ(lines([&] { ReadGrid(i8, base); }),
            (Lines{"", r, " File could not be opened for read-access", " FILE: " + base + ".int"}));

  // A grid read again is released first, with three lines, even when the new read then fails.
  ReadGrid(g, base);
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(lines([&] { ReadGrid(g, dir.file("none")); }),
            (Lines{"", r, " Cannot find " + dir.file("none")}));
  // The name is checked before the old grid is released, so a file that cannot be found leaves the
  // old frame in place. The next case gets past that check, fails at the header and so loses the
  // old grid.
  EXPECT_TRUE(g.sized);
  const std::string nocell = dir.file("nocell");
  // The header lacks a cell size, which produces two reports: one from the header check and one
  // from the read that depended on it.
  testing::write_text_file(nocell + ".hdr", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\n");
  test::write_data<float>(nocell, ".flt", kSmall);
  EXPECT_EQ(lines([&] { ReadGrid(g, nocell); }),
            (Lines{"", " ReadGrid in Grid_Module: Existing grid will be destroyed", "", "", r,
                   " ReadHeader failed for " + nocell + ".hdr", " CELLSIZE must be positive", "", r,
                   " ReadHeader failed for " + nocell}));
  EXPECT_FALSE(g.sized);
  EXPECT_TRUE(g.cells.empty());

  // A data file shorter than its frame.
  const std::string shorter = dir.file("short");
  // Nine four-byte cells need 36 bytes, but the data file holds 6 cells in 24.
  test::write_header(shorter, 3, 3, 0, 0, 10);
  test::write_data<float>(shorter, ".flt", kSmall);
  EXPECT_EQ(lines([&] { ReadGrid(g, shorter); }),
            (Lines{"", r, " Error in reading file: EOR or EOF encountered", " FILE: " + shorter + ".flt"}));
  EXPECT_EQ(g.status, -1);
  EXPECT_TRUE(g.cells.empty());

  // A frame far beyond its data file (2^31 - 1 columns over 24 bytes) is refused the same way before
  // any storage is made for it: no cells, no scratch file.
  const std::string wide = dir.file("wide");
  test::write_header(wide, 2147483647, 2, 0, 0, 10);
  test::write_data<float>(wide, ".flt", kSmall);
  PaddedGrid<float> w;
  EXPECT_EQ(lines([&] { ReadGrid(w, wide); }),
            (Lines{"", r, " Error in reading file: EOR or EOF encountered", " FILE: " + wide + ".flt"}));
  EXPECT_EQ(w.status, -1);
  EXPECT_TRUE(w.cells.empty());
  EXPECT_FALSE(w.onDisk);
  EXPECT_TRUE(w.scratchFile.empty());
}

TEST(SedimentReadGrid, FeetHeadersAreTakenToMetres) {
  TempDir dir;
  const std::string base = dir.file("g");
  test::write_raster<float>(base, ".flt", kSmall, 1000, 500, 30);
  PaddedGrid<float> g;
  ReadGrid(g, base, nullptr, std::nullopt, std::nullopt, std::nullopt, 'f');
  ASSERT_EQ(g.status, 0);
  // One foot is 0.3048 m: 1000 becomes 304.8, 500 becomes 152.4 and the cell size of 30 becomes
  // 9.144. The maximum must be derived from the converted size, two cells east of the minimum.
  EXPECT_DOUBLE_EQ(g.xmin, 304.8);
  EXPECT_DOUBLE_EQ(g.ymin, 152.4);
  EXPECT_DOUBLE_EQ(g.cellsize, 9.144);
  EXPECT_DOUBLE_EQ(g.xmax, 304.8 + 2 * 9.144);
}

// ---- Clip grids --------------------------------------------------------------------------------

class SedimentClipRead : public ::testing::Test {
 protected:
  // The .flt and .int files hold the same numbers under one header, so a clip can be tested on
  // real and integer grids alike.
  void SetUp() override {
    base_ = dir_.file("g");
    test::write_raster<float>(base_, ".flt", test::numbered(6, 5), 0, 0, 10);
    test::write_data<std::int32_t>(base_, ".int", test::numbered(6, 5));
  }
  static GRID_HEADER frame(int ncols, int nrows, double xll, double yll, double cs) {
    GRID_HEADER h;
    SetHeader(h, ncols, nrows, xll, yll, cs);
    return h;
  }
  // File cell (col, row) of the fixture.
  static double file_cell(int col, int row) { return 10 * row + col; }

  TempDir dir_;
  std::string base_;
};

// A clip with the file's own header must change nothing, in memory or on disk.
TEST_F(SedimentClipRead, TheFilesOwnFrameEqualsAPlainRead) {
  GRID_HEADER own;
  own.ReadHeader(base_);
  for (bool disk : {false, true}) {
    testing::ScratchDir scratch;
    PaddedGrid<float> plain, clipped;
    ReadGrid(plain, base_);
    ReadGrid(clipped, base_, &own, std::nullopt, std::nullopt, disk);
    ASSERT_EQ(clipped.status, 0);
    EXPECT_EQ(clipped.xmin, 0.0);
    EXPECT_EQ(clipped.ymax, 40.0);
    std::vector<float> row(6);
    for (int r = 1; r <= 5; ++r) {
      // Points at the shared buffer for a grid on disk, which is filled just below, or straight at
      // the stored row for one in memory.
      const float* got = clipped.onDisk ? row.data() : clipped.rowData(r);
      if (disk) {
        ASSERT_TRUE(clipped.readRowRecord(r, row.data()));
      }
      EXPECT_EQ(std::vector<float>(got, got + 6), std::vector<float>(plain.rowData(r), plain.rowData(r) + 6));
    }
    DestroyGrid(clipped);
  }
}

TEST_F(SedimentClipRead, WindowAtTheCornerAndCellCentreResampling) {
  const GRID_HEADER corner = frame(3, 3, 0, 0, 10);
  PaddedGrid<std::int32_t> w;
  ReadGrid(w, base_, &corner);
  ASSERT_EQ(w.status, 0);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(w.val(c, r), file_cell(c, r + 2)) << c << "," << r;

  // Twice the cell size: the centre of cell (1, nrows) lies on the corner of four file cells and
  // takes the north-east one.
  const GRID_HEADER coarse = frame(3, 2, 0, 0, 20);
  PaddedGrid<float> g;
  ReadGrid(g, base_, &coarse);
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(g.cellsize, 20.0);
  // The centre of this cell is at (10, 10), on the edges between columns 1 and 2 and between rows
  // 4 and 5. Ties go east and north, to column 2 and row 4.
  EXPECT_EQ(g.val(1, 2), file_cell(2, 4));
  // The centre at (50, 30) is again a tie and falls in column 6 and row 2.
  EXPECT_EQ(g.val(3, 1), file_cell(6, 2));
}

// The report lists each value for the clip frame first and the file second, ahead of the error
// itself. The grid stays without a frame.
TEST_F(SedimentClipRead, AClipOutsideTheFileIsReportedWithBothFrames) {
  struct Case {
    double xll, yll;
    Lines frames;
  } cases[] = {
      {-1000,
       -1000,
       {" Xmin: -1000.0, 0.0", " Ymin: -1000.0, 0.0", " Xmax: -980.0, 50.0", " Ymax: -980.0, 40.0"}},
      // North-east of the file: its corner passes the signed corner test, but it shares no cell.
      {1000,
       1000,
       {" Xmin: 1000.0, 0.0", " Ymin: 1000.0, 0.0", " Xmax: 1020.0, 50.0", " Ymax: 1020.0, 40.0"}},
  };
  PaddedGrid<float> g;
  ConsoleCapture cap;
  for (const Case& c : cases) {
    const GRID_HEADER away = frame(3, 3, c.xll, c.yll, 10);
    cap.clear();
    ReadGrid(g, base_, &away);
    EXPECT_EQ(g.status, -1);
    EXPECT_FALSE(g.sized);
    Lines want{" Error in ReadGrid. Input grid details follow (clipgrid, tmpgrid)."};
    want.insert(want.end(), c.frames.begin(), c.frames.end());
    for (const char* l :
         {" Cellsize: 10.0, 10.0", " Ncols: 3, 6", " Nrows: 3, 5", "", " ERROR: ReadGrid in Grid_Module",
          " Clipgrid extent exceeds that of the grid to load"})
      want.push_back(l);
    EXPECT_EQ(cap.lines(), want);
  }
  // A header that was never set has no frame to compare, so it gets its own message and no list of
  // details.
  GRID_HEADER unsized;
  cap.clear();
  ReadGrid(g, base_, &unsized);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadGrid in Grid_Module", " Clipgrid not assigned"}));
}

TEST_F(SedimentClipRead, LargeCoordinatesTakeTheCellsUnderTheClipFrame) {
  // Corners are snapped to the clip frame only within 0.001 of a cell, not of the coordinate.
  const std::string utm = dir_.file("utm");
  test::write_raster<std::int32_t>(utm, ".int", test::numbered(6, 5), 500000, 4000000, 10);
  test::write_data<float>(utm, ".flt", test::numbered(6, 5));
  test::write_data<double>(utm, ".dpflt", test::numbered(6, 5));
  // The corner lies 30 units east and north of the file's, three cells each way: column 4, and row
  // 5 - 3 = 2. A tolerance relative to the coordinate would be 0.001 * 4000000 = 4000 units and
  // would pull the window onto the file's corner.
  const GRID_HEADER cell = frame(1, 1, 500030, 4000030, 10);
  PaddedGrid<std::int32_t> i4;
  PaddedGrid<double> r8;
  PaddedGrid<float> r4;
  ReadGrid(i4, utm, &cell);
  ReadGrid(r8, utm, &cell);
  ReadGrid(r4, utm, &cell);
  ASSERT_EQ(i4.status, 0);
  EXPECT_EQ(i4.val(1, 1), file_cell(4, 2));
  EXPECT_EQ(r8.val(1, 1), file_cell(4, 2));
  EXPECT_EQ(r4.val(1, 1), file_cell(4, 2));
}

TEST_F(SedimentClipRead, ApproximateFramesReachingPastTheFileGetNodata) {
  // One cell east of the file, same counts: the approximate test takes it, the east column has no file cells.
  const GRID_HEADER east = frame(6, 5, 10, 0, 10);
  PaddedGrid<std::int32_t> g;
  ConsoleCapture cap;
  ReadGrid(g, base_, &east);
  ASSERT_EQ(g.status, 0) << cap.text();
  EXPECT_EQ(g.xmin, 10.0);
  for (int r = 1; r <= 5; ++r) {
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(g.val(c, r), file_cell(c + 1, r));
    // Column 6 of the clip spans x 60 to 70, and the file ends at 60.
    EXPECT_EQ(g.val(6, r), -9999);
  }
  // 0.0015 west of the file: still the file's cells once the corners are snapped.
  const GRID_HEADER west = frame(6, 5, -0.0015, 0, 10);
  PaddedGrid<std::int32_t> w;
  ReadGrid(w, base_, &west);
  ASSERT_EQ(w.status, 0) << cap.text();
  // The offset of 0.0015 is less than 0.001 of a cell, which is 0.01 here, so the result takes the
  // file's corner instead of the clip's.
  EXPECT_EQ(w.xmin, 0.0);
  EXPECT_EQ(w.val(1, 1), file_cell(1, 1));
  EXPECT_EQ(w.val(6, 5), file_cell(6, 5));
  // A coarser frame that reaches north of the file: rows whose centres lie outside hold nodata.
  const GRID_HEADER tall = frame(2, 4, 0, 0, 20);
  PaddedGrid<float> t;
  ReadGrid(t, base_, &tall);
  ASSERT_EQ(t.status, 0) << cap.text();
  EXPECT_EQ(t.val(1, 1), -9999.0f);  // centre y 70
  EXPECT_EQ(t.val(1, 2), -9999.0f);  // centre y 50
  EXPECT_EQ(t.val(1, 3), file_cell(2, 2));
  EXPECT_EQ(t.val(2, 4), file_cell(4, 4));
}

TEST_F(SedimentClipRead, OneByteWindowFromRealsMapsNodataAndLargeValues) {
  const std::string b = dir_.file("b");
  test::write_raster<float>(b, ".flt", {{-9999.0, 300.0, -127.0, 12.7}, {1, 2, 3, 999}}, 0, 0, 10);
  // Three of the four columns are read, so 12.7 and 999 lie outside the window.
  const GRID_HEADER left = frame(3, 2, 0, 0, 10);
  PaddedGrid<std::int8_t> g;
  ConsoleCapture cap;
  ReadGrid(g, b, &left);
  ASSERT_EQ(g.status, 0) << cap.text();
  // Unlike a plain one-byte read, the clipped read maps nodata to 0 and 300 to 1 instead of
  // keeping the low byte. -127 fits and is left as it is.
  EXPECT_EQ(data_cells(g), (std::vector<double>{0, 1, -127, 1, 2, 3}));
  // Written once, after the rows; a large value outside the window counts too.
  EXPECT_EQ(cap.lines(), (Lines{" Grid values exceeding one-byte integer range set to value of one"}));
}

}  // namespace
}  // namespace kestrand::sediment
