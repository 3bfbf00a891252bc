/*
 * Checks the 2-byte grid routines by writing small numbered grids to temporary folders and reading
 * the bytes, text and console output back. One helper fills a grid through the row store, in
 * memory or on a scratch file, and another builds the whole expected documentation text, so writer
 * tests compare complete files. Access mode matters for scratch-file grids: some routines switch
 * to row access themselves, while reading a row demands it. Message texts are compared exactly, so
 * any change of wording in the routines shows up here.
 */
#include "variants/build2013/i2_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "grid/raster_writer.h"
#include "platform/endian.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::build2013 {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// An I2 grid of `ncols` x `nrows` cells at (xmin, ymin) holding 1, 2, 3, ... row after row.
void make_i2(I2GRID_TYPE& g, int ncols, int nrows, double xmin, double ymin, double cellsize,
             bool onDisk = false) {
  CreateGridOptions o;
  o.ncols = ncols;
  o.nrows = nrows;
  o.xmin = xmin;
  o.ymin = ymin;
  o.cellsize = cellsize;
  o.onDisk = onDisk;
  CreateGrid(g, o);
  // ASSERT_EQ returns from the function it stands in and so needs a void one; the grid is
  // therefore handed back by reference.
  ASSERT_EQ(g.status, 0);
  // Filling goes through SetI2row, not the cell array, so the same loop serves grids in memory and
  // on a scratch file.
  for (int r = 1; r <= nrows; ++r) {
    std::vector<std::int16_t> row(static_cast<size_t>(ncols));
    for (int c = 1; c <= ncols; ++c)
      row[static_cast<size_t>(c - 1)] = static_cast<std::int16_t>((r - 1) * ncols + c);
    SetI2row(g, r, row);
  }
}

// Numbers come in as finished text with their leading blanks, so field widths are checked too: 11
// characters for coordinates, 7 for the resolution, 6 for the counts. Only the frame and units
// vary; the value range 1 to 128 and the flag value -1 are expected whatever the cells hold.
Lines rdc_lines(const std::string& xmin, const std::string& xmax, const std::string& ymin,
                const std::string& ymax, const std::string& res, const std::string& cols,
                const std::string& rows, char units) {
  return {" file format : IDRISI Raster A.1",
          " file title  : D8 flow directions",
          " data type   : integer",
          " file type   : binary",
          " columns     : " + cols,
          " rows        : " + rows,
          " ref. system : plane",
          std::string(" ref. units  : ") + units,
          " unit dist.  : 1",
          " min. X      : " + xmin,
          " max. X      : " + xmax,
          " min. Y      : " + ymin,
          " max. Y      : " + ymax,
          " posn error  : unknown",
          "  resolution  :" + res,
          " min. value  : 1",
          " max. value  : 128",
          " display min : 0.",
          " display max : 128.",
          units == 'm' ? " value units : meters" : " value units : feet",
          " value error : unknown",
          " flag value  : -1",
          " flag defn   : nodata",
          " legend cats : 0"};
}

TEST(WriterstI2, ThreeByTwoGridGivesTwelveBytesAndTheDocumentation) {
  TempDir dir;
  testing::OwnedGrid<std::int16_t> g;
  make_i2(g.g, 3, 2, 100.0, 500.0, 30.0);
  // val takes column, then row, so this is the second value of the file, as the expected list
  // below shows.
  g.g.val(2, 1) = -1;
  ConsoleCapture cap;
  // The blank after the name must be dropped: the files are looked up below as dir_1.rst and
  // dir_1.rdc.
  WriterstI2(g.g, dir.file("dir_1") + " ");
  ASSERT_EQ(g.g.status, 0) << cap.text();
  EXPECT_EQ(cap.text(), "");
  const auto rst = testing::read_binary_file(dir.file("dir_1.rst"));
  // Six cells of two bytes and no header; the cells follow row by row from row 1, low byte first.
  ASSERT_EQ(rst.size(), 12u);
  const std::int16_t expected[] = {1, -1, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(get_le<std::int16_t>(rst.data() + 2 * i), expected[i]) << i;
  const std::string rdc = testing::read_text_file(dir.file("dir_1.rdc"));
  // The maxima lie one cell less than the full extent from the minima: 100 + 2 x 30 = 160 for
  // three columns, 500 + 1 x 30 = 530 for two rows.
  EXPECT_EQ(testing::split_lines(rdc), rdc_lines("    100.000", "    160.000", "    500.000", "    530.000",
                                                 " 30.000", "     3", "     2", 'm'));
  EXPECT_EQ(rdc.find('\r'), std::string::npos);
}

TEST(WriterstI2, FrameLinesInMetresFeetAndOverflow) {
  struct Case {
    const char* name;
    double cellsize;
    bool feet;
    char units;
    Lines lines;
  };
  // The feet case divides the metre values by 0.3048: 100 gives 328.084, and 100 + 9 x 30 = 370
  // gives 1213.911. In the wide case 1000.000 needs eight characters in a field of seven, which is
  // then filled with asterisks.
  const std::vector<Case> cases = {
      {"metres", 30.0, false, 'm',
       rdc_lines("    100.000", "    370.000", "    200.000", "    230.000", " 30.000", "    10", "     2",
                 'm')},
      {"feet", 30.0, true, 'f',
       rdc_lines("    328.084", "   1213.911", "    656.168", "    754.593", " 98.425", "    10", "     2",
                 'f')},
      {"wide", 1000.0, false, 'm',
       rdc_lines("    100.000", "   9100.000", "    200.000", "   1200.000", "*******", "    10", "     2",
                 'm')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::OwnedGrid<std::int16_t> g;
    make_i2(g.g, 10, 2, 100.0, 200.0, c.cellsize);
    g.g.convertedToMeters = c.feet;
    g.g.units = c.units;
    ConsoleCapture cap;
    WriterstI2(g.g, dir.file("g"));
    ASSERT_EQ(g.g.status, 0) << c.name << cap.text();
    EXPECT_EQ(testing::split_lines(testing::read_text_file(dir.file("g.rdc"))), c.lines) << c.name;
  }
}

TEST(WriterstI2, ScratchFileGridGivesTheSameBytesAndEndsInRowAccess) {
  // Declared before the grids, so it is destroyed after them.
  testing::ScratchDir scratch;
  TempDir dir;
  testing::OwnedGrid<std::int16_t> mem, disk;
  make_i2(mem.g, 7, 5, 0.0, 0.0, 10.0);
  make_i2(disk.g, 7, 5, 0.0, 0.0, 10.0, true);
  ASSERT_TRUE(disk.g.onDisk);
  // Starts the scratch-file grid in the other mode, so the writer has to switch to rows itself;
  // the last two checks see that it stays there.
  disk.g.setCellAccess();
  ASSERT_TRUE(disk.g.cellAccess);
  ConsoleCapture cap;
  WriterstI2(mem.g, dir.file("mem"));
  WriterstI2(disk.g, dir.file("disk"));
  ASSERT_EQ(mem.g.status, 0) << cap.text();
  ASSERT_EQ(disk.g.status, 0) << cap.text();
  EXPECT_EQ(testing::read_binary_file(dir.file("mem.rst")), testing::read_binary_file(dir.file("disk.rst")));
  EXPECT_EQ(testing::read_text_file(dir.file("mem.rdc")), testing::read_text_file(dir.file("disk.rdc")));
  // 7 x 5 cells of two bytes; without this, two equally short files would pass as equal.
  EXPECT_EQ(testing::read_binary_file(dir.file("mem.rst")).size(), 70u);
  EXPECT_TRUE(disk.g.rowAccess);
  EXPECT_FALSE(disk.g.cellAccess);
}

TEST(WriterstI2, UnwritableFolderIsReported) {
  testing::OwnedGrid<std::int16_t> g;
  make_i2(g.g, 2, 2, 0.0, 0.0, 1.0);
  TempDir dir;
  const std::string name = dir.file("missing/g");
  ConsoleCapture cap;
  WriterstI2(g.g, name);
  EXPECT_EQ(g.g.status, -1);
  // Only the .rst is reported, so its failure ends the call before a second message. The module
  // name is spelled differently here than in the ExtractI2Row message, and both spellings are
  // compared.
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: WriterstI2 in Grid_Modul",
                                " File could not be opened for write-access", " FILE: " + name + ".rst"}));
}

TEST(I2Rows, OutsideRowsGiveMinusNineAndMessagesHaveTheirTexts) {
  testing::ScratchDir scratch;
  testing::OwnedGrid<std::int16_t> mem, disk;
  make_i2(mem.g, 3, 2, 0.0, 0.0, 1.0);
  make_i2(disk.g, 3, 2, 0.0, 0.0, 1.0, true);
  ConsoleCapture cap;
  EXPECT_EQ(ExtractI2Row(mem.g, 2), (std::vector<std::int16_t>{4, 5, 6}));
  EXPECT_EQ(ExtractI2Row(disk.g, 2), (std::vector<std::int16_t>{4, 5, 6}));
  // Rows count from 1, so 0 and 3 lie just outside a grid of two rows; both give a full row of -9
  // without a message.
  EXPECT_EQ(ExtractI2Row(mem.g, 0), (std::vector<std::int16_t>{-9, -9, -9}));
  EXPECT_EQ(ExtractI2Row(disk.g, 3), (std::vector<std::int16_t>{-9, -9, -9}));
  EXPECT_EQ(cap.text(), "");

  // Row 1 exists, but reading does not switch the access mode: it reports and gives -9s, unlike
  // SetI2row further down.
  disk.g.setCellAccess();
  EXPECT_EQ(ExtractI2Row(disk.g, 1), (std::vector<std::int16_t>{-9, -9, -9}));
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ExtractI2Row in Grid_Module", " rowAccess not set"}));

  cap.clear();
  // Two values for three columns: the store is refused whole, and row 1 keeps its old values.
  const std::vector<std::int16_t> two = {7, 8};
  SetI2row(mem.g, 1, two);
  EXPECT_EQ(cap.lines(), (Lines{"", " Input row does not match grid number of columns"}));
  EXPECT_EQ(ExtractI2Row(mem.g, 1), (std::vector<std::int16_t>{1, 2, 3}));

  // A scratch-file grid in cell access is switched to rows for the store.
  cap.clear();
  const std::vector<std::int16_t> three = {-7, 0, 32767};
  SetI2row(disk.g, 1, three);
  EXPECT_EQ(cap.text(), "");
  EXPECT_TRUE(disk.g.rowAccess);
  EXPECT_EQ(ExtractI2Row(disk.g, 1), three);
}

TEST(NodataI2, CutTowardZeroWithinTheTwoByteRange) {
  struct Case {
    float nodata;
    std::int16_t expected;
    bool reported;
  };
  // The fraction is cut before the result is used, so 32767.5 passes as 32767. -32768 is refused
  // although two bytes can hold it; refused values give -9999.
  const Case cases[] = {{-9999.0f, -9999, false}, {32767.5f, 32767, false}, {-32767.9f, -32767, false},
                        {0.0f, 0, false},         {-32768.0f, -9999, true}, {40000.0f, -9999, true}};
  for (const Case& c : cases) {
    I2GRID_TYPE g;
    g.nodata = c.nodata;
    ConsoleCapture cap;
    EXPECT_EQ(nodataI2(g), c.expected) << c.nodata;
    // A valid -9999 and the fallback return the same number, so only the message tells them apart.
    const Lines expected = c.reported ? Lines{"", " ERROR: nodataI2 in Grid_Module",
                                              " nodata value exceeds 2-byte integer range"}
                                      : Lines{};
    EXPECT_EQ(cap.lines(), expected) << c.nodata;
  }
}

TEST(WriteGridflt, EachTypeGoesToItsOwnFloatWriter) {
  TempDir dir;
  R4GRID_TYPE r4;
  CreateGridOptions o;
  o.ncols = 3;
  o.nrows = 2;
  o.xmin = 10.0;
  o.ymin = 20.0;
  o.cellsize = 5.0;
  CreateGrid(r4, o);
  // Halves from 0 to 2.5 are exact in a float and would show a detour through integers.
  for (int i = 0; i < 6; ++i) r4.cells[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i);
  ErrorList errors;
  ConsoleCapture cap;
  WriteGridflt(r4, dir.file("by_type"), errors);
  ASSERT_EQ(r4.status, 0) << cap.text();
  WritefltR4(r4, dir.file("direct"));
  EXPECT_EQ(testing::read_binary_file(dir.file("by_type.flt")),
            testing::read_binary_file(dir.file("direct.flt")));
  EXPECT_EQ(testing::read_text_file(dir.file("by_type.hdr")),
            testing::read_text_file(dir.file("direct.hdr")));
  EXPECT_FALSE(ErrorsPresent(errors));

  testing::OwnedGrid<std::int16_t> i2;
  make_i2(i2.g, 3, 2, 10.0, 20.0, 5.0);
  // nodataI2 refuses this value, yet the float writer must take it with status 0 and no message.
  i2.g.nodata = -32768.0f;
  WriteGridflt(i2.g, dir.file("i2"), errors);
  ASSERT_EQ(i2.g.status, 0) << cap.text();
  const auto flt = testing::read_binary_file(dir.file("i2.flt"));
  ASSERT_EQ(flt.size(), 24u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(get_le<float>(flt.data() + 4 * i), static_cast<float>(i + 1));
  EXPECT_EQ(cap.text(), "");

  // A header of no cell type writes nothing; the report stays in the caller's list.
  GRID_HEADER bare;
  WriteGridflt(bare, dir.file("bare"), errors);
  EXPECT_EQ(bare.status, -1);
  EXPECT_EQ(cap.text(), "");
  ASSERT_EQ(errors.lines.size(), 2u);
  EXPECT_EQ(std::string(trim_right(errors.lines[0])), "ERROR: WriteGridflt in Grid_Modul");
  EXPECT_EQ(std::string(trim_right(errors.lines[1])), "Unrecognized grid type");
  EXPECT_FALSE(file_exists(dir.file("bare.flt")));

  // A writer's failure is printed by the writer and added to the list.
  ClearErrors(errors);
  WriteGridflt(r4, dir.file("missing/r4"), errors);
  EXPECT_EQ(r4.status, -1);
  // The count is two only because the list was cleared; the lines of the bare header would
  // otherwise still be in it.
  ASSERT_EQ(errors.lines.size(), 2u);
  EXPECT_EQ(std::string(trim_right(errors.lines[1])), "Writeflt failed");
  EXPECT_NE(cap.text().find(" ERROR: WritefltR4 in Grid_Modul"), std::string::npos) << cap.text();
  // Freed by hand, and before the skip below, which leaves the test at once.
  DestroyGrid(r4);

  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto grid = testing::gdal_aaigrid(dir.file("i2.flt"));
  ASSERT_EQ(grid.status, 0) << grid.output;
  const auto lines = testing::split_lines(grid.output);
  // Six header lines, then one line for each of the two rows, hence indexes 6 and 7 below.
  ASSERT_EQ(lines.size(), 8u) << grid.output;
  EXPECT_EQ(lines[2].rfind("xllcorner    10.0", 0), 0u) << grid.output;
  // Cells are compared as numbers, so GDAL's spacing and count of decimals do not matter.
  std::istringstream cells(lines[6] + " " + lines[7]);
  std::vector<double> values{std::istream_iterator<double>(cells), std::istream_iterator<double>()};
  EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4, 5, 6})) << grid.output;
}

}  // namespace
}  // namespace kestrand::build2013
