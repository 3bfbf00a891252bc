/*
 * Exercises the header reader and the 4-byte real grid opener on small rasters written into a
 * temporary directory. ReadHeaderFile is tested alone first, then OpenR4Grid for the whole file,
 * for windows given by a GRID_HEADER, for its failure codes and for zeros turned into nodata.
 * Fixture cells hold 10 * row + col, so a value tells which file cell it came from. A
 * ConsoleCapture runs beside most calls, because which failures stay silent is part of what is
 * checked.
 */
#include "variants/sediment/r4_grid_opener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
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

// Every cell of a grid, row after row, read from memory or from its scratch file.
std::vector<float> cells_of(const R4GRID_TYPE& g) {
  if (!g.onDisk) return g.cells;
  std::vector<float> all, row(static_cast<size_t>(g.ncols));
  for (int r = 1; r <= g.nrows; ++r) {
    // Rows count from 1. A failed read is only recorded and the loop goes on, since the fatal
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(g.readRowRecord(r, row.data()));
    all.insert(all.end(), row.begin(), row.end());
  }
  return all;
}

TEST(SedimentReadHeaderFile, KeywordSpellingsAndIncompleteHeaders) {
  TempDir dir;
  // `status` and `set` are separate results: a header without a cell size, or with "abc" for a
  // count, still counts as set although its status is -1.
  struct Case {
    const char* text;
    int status;
    bool set;
    float nodata;
  } cases[] = {
      {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_VALUE -1\n", 0, true, -9999.0f},
      {"NCOLS 3\nNROWS,2\nXMIN 0\nYMIN 0\nCELLSIZE 10\nnodata -32768\n", 0, true, -32768.0f},
      {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nNO DATA -5\nNoData -7 extra\n", 0, true,
       -7.0f},
      {"NCOLS 3\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\n", -1, true, -9999.0f},
      {"Ncols 3\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\n", -1, false, -9999.0f},
      {"ncols abc\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\n", -1, true, -9999.0f},
  };
  for (const Case& c : cases) {
    testing::write_text_file(dir.file("h.hdr"), c.text);
    ConsoleCapture cap;
    // The trailing blanks must be dropped from the name before ".hdr" is added, or the file would
    // not be found.
    const GRID_HEADER h = ReadHeaderFile(dir.file("h") + "  ");
    EXPECT_EQ(h.status, c.status) << c.text;
    EXPECT_EQ(HeaderIsSet(h), c.set) << c.text;
    EXPECT_EQ(h.nodata, c.nodata) << c.text;
    EXPECT_EQ(cap.text(), "");
    if (c.status == 0) {
      // The extent runs between cell centres, not outer edges: 3 columns of 10 from 0 end at 0 +
      // (3 - 1) * 10 = 20, and 2 rows end at 10.
      EXPECT_EQ(h.xmax, 20.0);
      EXPECT_EQ(h.ymax, 10.0);
    }
  }
  EXPECT_EQ(ReadHeaderFile(dir.file("missing")).status, -1);
}

TEST(SedimentOpenR4Grid, WholeFileAndTheWindowOfAClipFrame) {
  TempDir dir;
  const std::string base = dir.file("g");
  test::write_raster<float>(base, ".flt", test::numbered(4, 3), 100, 200, 10);
  ConsoleCapture cap;
  R4GRID_TYPE whole = OpenR4Grid(base);
  ASSERT_EQ(whole.status, 0) << cap.text();
  EXPECT_EQ(whole.ncols, 4);
  EXPECT_EQ(whole.nrows, 3);
  EXPECT_EQ(whole.xmin, 100.0);
  EXPECT_EQ(whole.ymax, 220.0);
  // val takes the column first and then the row, with row 1 in the north: column 4 of row 3 holds
  // 10 * 3 + 4 = 34.
  EXPECT_EQ(whole.val(4, 3), 34.0f);
  EXPECT_EQ(whole.val(1, 1), 11.0f);

  // The file's own frame gives one more row to the north and one more column to the east, of nodata.
  GRID_HEADER own;
  SetHeader(own, 4, 3, 100, 200, 10);
  R4GRID_TYPE win = OpenR4Grid(base, &own, std::nullopt, -1.0f);
  ASSERT_EQ(win.status, 0) << cap.text();
  EXPECT_EQ(win.ncols, 5);
  EXPECT_EQ(win.nrows, 4);
  EXPECT_EQ(win.xmin, 100.0);
  EXPECT_EQ(win.ymin, 200.0);
  EXPECT_EQ(win.nodata, -1.0f);
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(win.val(c, 1), -1.0f);
  for (int r = 2; r <= 4; ++r) {
    EXPECT_EQ(win.val(5, r), -1.0f);
    // Row 1 of the window lies north of the file, so window row r shows file row r - 1.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(win.val(c, r), whole.val(c, r - 1)) << c << "," << r;
  }
  // A window reaching west of the file holds nodata there too.
  GRID_HEADER part;
  SetHeader(part, 3, 2, 90, 200, 10);
  R4GRID_TYPE west = OpenR4Grid(base, &part);
  ASSERT_EQ(west.status, 0);
  EXPECT_EQ(west.xmin, 90.0);
  EXPECT_EQ(west.ncols, 4);
  EXPECT_EQ(west.nrows, 3);
  EXPECT_EQ(west.val(1, 3), -9999.0f);
  // x = 100 is the window's second column, so the file's first column appears there: 10 * 3 + 1 =
  // 31.
  EXPECT_EQ(west.val(2, 3), 31.0f);
  EXPECT_EQ(cap.text(), "");
}

TEST(SedimentOpenR4Grid, NoOverlapAndFailures) {
  TempDir dir;
  const std::string base = dir.file("g");
  test::write_raster<float>(base, ".flt", test::numbered(4, 3), 100, 200, 10);
  GRID_HEADER away;
  // This frame starts at x = 0 and has 2 columns of 10, far short of the file's first column at
  // 100. That gets its own status, -2, and no message.
  SetHeader(away, 2, 2, 0, 200, 10);
  ConsoleCapture cap;
  EXPECT_EQ(OpenR4Grid(base, &away).status, -2);
  EXPECT_EQ(cap.text(), "");
  testing::write_text_file(dir.file("nocell.hdr"), "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\n");
  EXPECT_EQ(OpenR4Grid(dir.file("nocell")).status, -1);
  EXPECT_EQ(cap.text(), "");
  // Here the header is complete and only the data file is absent. Unlike the bad header above,
  // this is reported on the console.
  test::write_header(dir.file("noflt"), 2, 2, 0, 0, 1);
  EXPECT_EQ(OpenR4Grid(dir.file("noflt")).status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: OpenR4Grid in Grid_Module", " Unable to open " + dir.file("noflt")}));
}

TEST(SedimentOpenR4Grid, ZerosAsNodataInMemoryAndOnDisk) {
  testing::ScratchDir scratch;
  TempDir dir;
  const std::string base = dir.file("g");
  // The -0.0 cell must become nodata as well, since negative zero compares equal to zero.
  test::write_raster<float>(base, ".flt", {{0, 1, -0.0}, {2, 0, 3}}, 0, 0, 1);
  for (bool disk : {false, true}) {
    R4GRID_TYPE g = OpenR4Grid(base, nullptr, true, std::nullopt, disk);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.onDisk, disk);
    EXPECT_EQ(cells_of(g), (std::vector<float>{-9999, 1, -9999, 2, -9999, 3}));
    if (disk) {
      // The scratch file holds nothing but the cells: 2 rows of 3 values of 4 bytes, 24 bytes in
      // all.
      EXPECT_EQ(file_size(g.scratchFile), 2 * 3 * 4);
    }
    DestroyGrid(g);
  }
  // Zeros stay as data unless the caller asks for the replacement.
  R4GRID_TYPE kept = OpenR4Grid(base);
  EXPECT_EQ(kept.val(1, 1), 0.0f);
}

}  // namespace
}  // namespace kestrand::sediment
