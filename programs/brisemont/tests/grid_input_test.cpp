// Brisemont's grid header reader and float grid file: keyword spellings, repeated and missing
// keys, the header's and the grid's names, and the row layout of the grid file.
#include "brisemont/grid_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisemont_fixture.h"
#include "platform/text.h"

namespace kestrand::brisemont::testing {
namespace {

// Checks the grid header parser on in-memory text, then drives the header reader and the grid file
// opener on files written for each test. The file tests build control values from a shapefile name
// and a grid prefix, read the header first because its geometry is passed to OpenGridFile, and
// compare console lines when a stage stops.
std::vector<std::string> lines_of(const std::string& text) {
  return split_text_lines(text);
}

TEST(GridHeader, UpperAndLowerCaseKeysGiveOneFrame) {
  GridGeometry lower, upper;
  ASSERT_TRUE(parse_grid_header(lines_of(grid_header_text(7, 5, 1000.5, 2000.25, 30.0)), lower));
  // Upper-case keys come with CRLF line ends and a cell size without a decimal point, so neither
  // may disturb the values.
  ASSERT_TRUE(parse_grid_header(
      lines_of("NCOLS 7\r\nNROWS 5\r\nXLLCORNER 1000.5\r\nYLLCORNER 2000.25\r\nCELLSIZE 30\r\n"), upper));
  for (const GridGeometry* g : {&lower, &upper}) {
    EXPECT_EQ(g->ncols, 7);
    EXPECT_EQ(g->nrows, 5);
    EXPECT_EQ(g->xllcorner, 1000.5);
    EXPECT_EQ(g->yllcorner, 2000.25);
    EXPECT_EQ(g->cellsize, 30.0);
  }
}

TEST(GridHeader, LaterLineWinsOtherLinesChangeNothing) {
  GridGeometry g;
  // Leading blanks and a comma between key and value are accepted. Of the lower-case cell sizes 5
  // and 2.5, the later one stands.
  ASSERT_TRUE(
      parse_grid_header(lines_of("# made by hand\n\n  ncols   4\nnrows,3\nxllcorner 10\nyllcorner -20\n"
                                 "cellsize 5\nNODATA_value -9999\nbyteorder MSBFIRST\nCellSize 99\n"
                                 "cellsize 2.5\n"),
                        g));
  EXPECT_EQ(g.ncols, 4);
  EXPECT_EQ(g.nrows, 3);
  EXPECT_EQ(g.xllcorner, 10.0);
  EXPECT_EQ(g.yllcorner, -20.0);
  EXPECT_EQ(g.cellsize, 2.5);
}

TEST(GridHeader, RefusesMissingKeysBadValuesAndUnusableFrames) {
  // Valid apart from the absent ncols, so in the cases that prepend a line, that line alone causes
  // the refusal.
  const std::string rest = "nrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  const std::vector<std::string> refused = {
      rest,                                                        // no ncols
      "Ncols 4\n" + rest,                                          // mixed case is not a key
      "ncols 4\nnrows 3\nxllcenter 0\nyllcenter 0\ncellsize 1\n",  // centre keys do not set the corner
      "ncols 4.0\n" + rest,                                        // an integer key with a decimal point
      "ncols\n4\n" + rest,                                         // the value belongs on the key's line
      "ncols 0\n" + rest,                                          // no columns
      "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 0\n",  // no cell size
      "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize -1\n",
      "ncols 4\nnrows 3\nxllcorner abc\nyllcorner 0\ncellsize 1\n",
  };
  for (const std::string& text : refused) {
    // A fresh geometry for each text keeps values of an earlier case from filling a missing key.
    GridGeometry g;
    EXPECT_FALSE(parse_grid_header(lines_of(text), g)) << text;
  }
}

class GridInput : public BrisemontTest {
 protected:
  // The grid's name is built from both arguments: basins_12.shp with prefix elev leads to elev_12.
  ControlValues control(const std::string& shape_file, const std::string& prefix) const {
    ControlValues v;
    set_shape_names(v, shape_file);
    v.GRID_PREFIX = prefix;
    return v;
  }
  // The console lines of a stopped stage, or a failure when it did not stop.
  template <typename Stage>
  std::vector<std::string> stop_lines(Stage stage) {
    // The capture must exist before the stage runs; callers pass a lambda, so console() is called
    // only inside it.
    ConsoleCapture cap;
    EXPECT_THROW(stage(), RunStopped);
    return cap.lines();
  }
};

TEST_F(GridInput, MissingHeaderNamesTheFileWithoutItsFolder) {
  const ControlValues v = control(data("basins_12.shp"), "elev");
  EXPECT_EQ(stop_lines([&] { ReadGridHeader(v, console()); }),
            std::vector<std::string>{"  Error opening elev_12.hdr"});
  // Four of the five keys are present and cellsize is left out: the file now opens but its header
  // is refused, which changes the message from opening to reading.
  write_text_file(data("elev_12.hdr"), "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\n");
  EXPECT_EQ(stop_lines([&] { ReadGridHeader(v, console()); }),
            std::vector<std::string>{"  Error reading elev_12.hdr"});
}

TEST_F(GridInput, GridIdOfTheFileNameFindsTheHeaderBesideTheShapefile) {
  TempDir d;
  d.map_drive('d');
  // The folder name has an underscore too, so the ID 7 has to come from the file name alone.
  kestrand::testing::make_dirs(d.file("my_data"));
  write_grid(d.file("my_data/elev_7"), 3, 2, 500.0, 600.0, 25.0);
  const ControlValues v = control("d:\\my_data\\basins_7.shp", "elev");
  EXPECT_EQ(grid_file_name(v, ".hdr", true), "d:\\my_data\\elev_7.hdr");
  ConsoleCapture cap;
  const GridGeometry g = ReadGridHeader(v, console());
  EXPECT_EQ(g.ncols, 3);
  EXPECT_EQ(g.nrows, 2);
  EXPECT_EQ(g.xllcorner, 500.0);
  EXPECT_EQ(g.yllcorner, 600.0);
  EXPECT_EQ(g.cellsize, 25.0);
  GridFile file;
  OpenGridFile(v, g, file, console());
  EXPECT_TRUE(file.is_open());
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(GridInput, RowsAreRecordsOfTheFileNorthernRowFirst) {
  write_grid(data("elev_1"), 4, 3, 0.0, 0.0, 1.0);
  const ControlValues v = control(data("basins_1.shp"), "elev");
  ConsoleCapture cap;
  const GridGeometry g = ReadGridHeader(v, console());
  GridFile file;
  OpenGridFile(v, g, file, console());
  std::vector<float> row(4);
  for (int r = 1; r <= 3; ++r) {
    ASSERT_TRUE(file.read_row(r, row));
    // Each cell holds 100 * row + column, so row 2, column 3 must give 203, and swapped or
    // bottom-up rows would show.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(row[static_cast<size_t>(c - 1)], static_cast<float>(100 * r + c));
  }
  // Rows count from 1; 0 and 4 lie just outside 1 to 3 and return false instead of stopping the
  // run.
  EXPECT_FALSE(file.read_row(0, row));
  EXPECT_FALSE(file.read_row(4, row));
}

TEST_F(GridInput, MissingOrShortGridFileStops) {
  write_text_file(data("elev_1.hdr"), grid_header_text(4, 3, 0.0, 0.0, 1.0));
  const ControlValues v = control(data("basins_1.shp"), "elev");
  GridGeometry g;
  {
    // This capture ends with its block, before stop_lines opens its own.
    ConsoleCapture cap;
    g = ReadGridHeader(v, console());
  }
  GridFile file;
  EXPECT_EQ(stop_lines([&] { OpenGridFile(v, g, file, console()); }),
            std::vector<std::string>{"  Unable to open file " + data("elev_1.flt")});
  // Four bytes for each of 4 x 3 cells make 48; with 47 the file is refused at opening, before a
  // row is read.
  write_binary_file(data("elev_1.flt"), Bytes(4 * 4 * 3 - 1, 0));
  GridFile short_file;
  EXPECT_EQ(stop_lines([&] { OpenGridFile(v, g, short_file, console()); }),
            std::vector<std::string>{"  Unable to read " + data("elev_1.flt")});
}

}  // namespace
}  // namespace kestrand::brisemont::testing
