/*
 * Checks the step that turns a fuel grid and a flame length grid into severity classes, together
 * with the header reader and grid writer it relies on. A cell's fuel value becomes a model number,
 * its flame length becomes a class, and the pair selects an entry of the severity matrix. Before
 * that, both headers must agree with the reference frame, first in their counts and then in corner
 * and cell size. The fixtures run the code inside run_main with the console captured, so a stop
 * shows up as status 1 with its exact messages. The severity tests set the reference frame
 * directly; reading it from a header has a fixture of its own.
 */
#include "mirrabel/severity_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mirrabel/grid_files.h"
#include "mirrabel_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// SEVERITY is stored row by row, one row per fuel model from 0 to NFUEL and one column per flame
// class from 0 to NFLAME + 1, here 3 rows of 4. Model 2 with class 1 is entry 2 * 4 + 1 = 9, which
// holds 4. Row 0 and column 0 are all 0. The flame limits count from index 1, so FLAMEHEIGHT[0]
// only fills the place.
SeverityMatrix example_matrix() {
  SeverityMatrix m;
  m.NFLAME = 2;
  m.FLAMEHEIGHT = {0.0f, 1.2f, 2.4f};
  m.NFUEL = 2;
  m.SEVERITY = {0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6};
  m.NSEVERITY = 6;
  return m;
}

// Values are truncated toward zero, so -0.5 is still model 0 while -1.5 becomes -1, missing. A
// model above the highest one is also missing but is counted, as 3.0 and 1.0e9 show. NaN and
// 3.0e9, which does not fit into 32 bits, are missing without being counted, so they must be
// caught before the conversion to an integer.
TEST(FuelModel, TruncatesAndMarksMissingFuel) {
  struct Case {
    float value;
    std::int32_t model;
    std::int64_t above;
  };
  const std::vector<Case> cases = {{-9999.0f, -1, 0}, {2.9f, 2, 0}, {-0.5f, 0, 0},  {-1.5f, -1, 0},
                                   {-1.0f, -1, 0},    {0.0f, 0, 0}, {kNaN, -1, 0},  {3.0e9f, -1, 0},
                                   {3.0f, -1, 1},     {2.0f, 2, 0}, {1.0e9f, -1, 1}};
  for (const Case& c : cases) {
    // The counter is passed by reference and added to, so each case starts it again at 0.
    std::int64_t above = 0;
    EXPECT_EQ(fuel_model(c.value, 2, above), c.model) << c.value;
    EXPECT_EQ(above, c.above) << c.value;
  }
}

// The class is 1 plus the number of limits the length exceeds: 1.2 exceeds none and is class 1,
// 1.21 exceeds one and is class 2, 5.0 exceeds both and is class 3. Zero, negative and NaN lengths
// are class 0, no flame.
TEST(FlameClass, LengthsEqualToALimitFallIntoTheLowerClass) {
  const SeverityMatrix m = example_matrix();
  const std::vector<std::pair<float, std::int32_t>> cases = {
      {1.0f, 1}, {2.0f, 2},     {5.0f, 3}, {0.0f, 0},    {1.2f, 1}, {1.21f, 2},
      {2.4f, 2}, {-9999.0f, 0}, {kNaN, 0}, {0.0001f, 1}, {-0.0f, 0}};
  for (const auto& [length, cls] : cases) EXPECT_EQ(flame_class(length, m), cls) << length;
  // With no limits at all, any flame above zero falls into class 1, however long it is.
  SeverityMatrix none;
  none.NFLAME = 0;
  none.FLAMEHEIGHT = {0.0f};
  EXPECT_EQ(flame_class(0.5f, none), 1);
  EXPECT_EQ(flame_class(1.0e6f, none), 1);
  EXPECT_EQ(flame_class(0.0f, none), 0);
}

// frame describes the grids that are written and the fields of d describe the reference; both hold
// the same 3 x 2 cells, so a plain test passes the frame checks. No elev_v1 header is written
// here, although the mismatch messages name it.
class SeverityGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = {3, 2, 100.0, 200.0, 10.0};
    d.console = &kestrand::console();
    d.DATAPATH = "c:\\data\\";
    d.GRIDID = "v1";
    d.FUELFILE = "fuel";
    d.FLAMEFILE = "flame";
    d.NCOLS = 3;
    d.NROWS = 2;
    d.XLL = 100.0;
    d.YLL = 200.0;
    d.CELLSIZE = 10.0f;
    d.matrix = example_matrix();
  }
  // A stop inside fire_severity_grid becomes status 1 here instead of ending the test program, and
  // the lines printed up to then are still handed back.
  int classify(std::vector<std::string>& lines) {
    ConsoleCapture cap("\n");
    const int status = kestrand::run_main([&] {
      fire_severity_grid(d);
      return 0;
    });
    lines = cap.lines();
    return status;
  }
  MirrabelFiles files;
  Frame frame;
  MirrabelData d;
};

// The fuel values become models -1, 2, 0, 1, -1, 1 and the flame lengths classes 3, 1, 3, 2, 3, 0.
// Cell 2 therefore takes row 2, column 1, which is 4, and cell 4 takes row 1, column 2, which is
// 2. The other cells give 0 through missing fuel, model 0 or a missing flame length.
TEST_F(SeverityGrid, ClassesEveryCellAndWritesTheSeverityGrid) {
  files.write_grid("fuel", frame, {-9999.0f, 2.9f, -0.5f, 1.0f, 7.0f, 1.0f});
  files.write_grid("flame", frame, {5.0f, 1.0f, 5.0f, 2.0f, 5.0f, kNaN});
  std::vector<std::string> lines;
  ASSERT_EQ(classify(lines), 0);
  // The NaN flame length is missing, counted; model 7 has no row in the matrix: missing fuel,
  // reported once.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       " WARNING: 1 cell of c:\\data\\flame.flt holds no finite number (NaN or infinity); "
                       "read as missing",
                       " WARNING: 1 cells of c:\\data\\fuel.flt hold a fuel model above 2; they "
                       "are classed as missing fuel"}));
  EXPECT_EQ(d.FUELGRID.values(), (std::vector<std::int32_t>{-1, 2, 0, 1, -1, 1}));
  EXPECT_EQ(d.FIREGRID.values(), (std::vector<std::int32_t>{0, 4, 0, 2, 0, 0}));
  // The written grid holds the classes only, under the nine-line header.
  EXPECT_EQ(floats_of(kestrand::testing::read_binary_file(files.data("severity_v1.flt"))),
            (std::vector<float>{0, 4, 0, 2, 0, 0}));
  // The text is compared byte for byte: numbers are right-aligned, lines end in CR LF, and two
  // empty lines close the header.
  EXPECT_EQ(kestrand::testing::read_text_file(files.data("severity_v1.hdr")),
            "NCOLS        3\r\nNROWS        2\r\nXLLCORNER         100.000\r\nYLLCORNER         200.000\r\n"
            "CELLSIZE     10.000\r\nNODATA_VALUE  -9999.000\r\nBYTEORDER     LSBFIRST\r\n\r\n\r\n");
}

TEST_F(SeverityGrid, HeaderAndDataFailuresStopWithTheirMessages) {
  struct Case {
    std::string name;
    Frame fuel_frame, flame_frame;
    bool fuel_header, flame_header, fuel_data, flame_data;
    size_t fuel_cells;
    std::vector<std::string> lines;
  };
  // These two also differ from the reference in corner and cell size, yet the messages expected
  // for them speak of columns and rows, so the counts have to be compared first.
  const Frame wide{4, 2, 0.0, 0.0, 1.0}, tall{3, 3, 0.0, 0.0, 1.0};
  // south is off by 0.1 and must stop the run, while rounded is off by no more than 0.004 and must
  // pass.
  const Frame moved{3, 2, 100100.0, 200.0, 10.0}, coarse{3, 2, 100.0, 200.0, 30.0},
      south{3, 2, 100.0, 199.9, 10.0}, rounded{3, 2, 100.004, 199.996, 10.000001};
  // Mismatched counts and missing data files print their lines with one leading blank, the other
  // failures with two. Whole lines are compared, so this spacing is part of the test.
  const std::vector<Case> cases = {
      {"flame header missing",
       frame,
       frame,
       true,
       false,
       true,
       true,
       6,
       {"  Error opening c:\\data\\flame.hdr", "  RETURN TO STOP"}},
      {"flame columns",
       frame,
       wide,
       true,
       true,
       true,
       true,
       6,
       {" Number of columns in c:\\data\\flame does not match elev_v1", " RETURN TO STOP"}},
      {"fuel rows",
       tall,
       frame,
       true,
       true,
       true,
       true,
       6,
       {" Number of rows in c:\\data\\fuel does not match elev_v1", " RETURN TO STOP"}},
      {"fuel header missing",
       frame,
       frame,
       false,
       true,
       true,
       true,
       6,
       {"  Error opening c:\\data\\fuel.hdr", "  RETURN TO STOP"}},
      {"flame data missing",
       frame,
       frame,
       true,
       true,
       true,
       false,
       6,
       {" Error opening c:\\data\\flame.flt", " RETURN TO STOP"}},
      {"fuel data missing",
       frame,
       frame,
       true,
       true,
       false,
       true,
       6,
       {" Error opening c:\\data\\fuel.flt", " RETURN TO STOP"}},
      {"fuel data short",
       frame,
       frame,
       true,
       true,
       true,
       true,
       5,
       {"  c:\\data\\fuel.flt is too short: 20 of 24 bytes", "  RETURN TO STOP"}},
      // A checked header whose lines frame no cells is refused, naming it.
      {"fuel cell size 0",
       Frame{3, 2, 0.0, 0.0, 0.0},
       frame,
       true,
       true,
       true,
       true,
       6,
       {"  ReadHeader failed for c:\\data\\fuel.hdr: CELLSIZE must be positive", "  RETURN TO STOP"}},
      {"flame no columns",
       frame,
       Frame{0, 2, 0.0, 0.0, 1.0},
       true,
       true,
       true,
       true,
       6,
       {"  ReadHeader failed for c:\\data\\flame.hdr: NCOLS must be positive", "  RETURN TO STOP"}},
      // Equal counts on other ground: the corner and cell size are compared with the reference's,
      // both headers named; what a header's decimals lose is no difference.
      {"flame moved 100 km",
       frame,
       moved,
       true,
       true,
       true,
       true,
       6,
       {"  Grid frames do not match: xllcorner 100100.0 in c:\\data\\flame.hdr, 100.0 in c:\\data\\elev_v1.hdr",
        "  RETURN TO STOP"}},
      {"fuel cells of 30",
       coarse,
       frame,
       true,
       true,
       true,
       true,
       6,
       {"  Grid frames do not match: cellsize 30.0 in c:\\data\\fuel.hdr, 10.0 in c:\\data\\elev_v1.hdr",
        "  RETURN TO STOP"}},
      {"fuel a tenth south",
       south,
       frame,
       true,
       true,
       true,
       true,
       6,
       {"  Grid frames do not match: yllcorner 199.9 in c:\\data\\fuel.hdr, 200.0 in c:\\data\\elev_v1.hdr",
        "  RETURN TO STOP"}},
      {"rounded frames", rounded, rounded, true, true, true, true, 6, {}},
  };
  // Each pass has its own MirrabelFiles, so a file left out is not supplied by the case before. An
  // empty list of lines stands for a run that must succeed silently.
  for (const Case& c : cases) {
    MirrabelFiles fresh;
    if (c.fuel_header) fresh.write_header("fuel.hdr", c.fuel_frame);
    if (c.flame_header) fresh.write_header("flame.hdr", c.flame_frame);
    if (c.fuel_data)
      kestrand::testing::write_binary_file(fresh.data("fuel.flt"),
                                           float_bytes(std::vector<float>(c.fuel_cells, 1.0f)));
    if (c.flame_data)
      kestrand::testing::write_binary_file(fresh.data("flame.flt"), float_bytes(std::vector<float>(6, 1.0f)));
    std::vector<std::string> lines;
    EXPECT_EQ(classify(lines), c.lines.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// A checked header must give the whole frame: an empty one (0 bytes), or one without its counts,
// corners or cell size, is refused naming the file and the key it lacks. GDAL's EHdr keys give the
// frame where the corner and cell size lines are absent.
TEST_F(SeverityGrid, ACheckedHeaderWithoutItsFrameIsRefusedAndGdalsKeysGiveOne) {
  const std::string counts = "ncols 3\nnrows 2\n";
  const std::string gdal =
      "BYTEORDER      I\nLAYOUT         BIL\nNROWS          2\nNCOLS          3\n"
      "NBITS          32\nPIXELTYPE      FLOAT\n";
  struct Case {
    std::string name, text;
    std::vector<std::string> lines;
  };
  // Keys count only when written wholly in lower or upper case, so "Ncols 99" leaves ncols
  // missing. ULXMAP and ULYMAP give the centre of the upper left cell: 105 - 5 is the corner 100,
  // and 215 + 5 - 2 * 10 is 200, which matches the reference. With ULXMAP 115 the corner moves to
  // 110 and the frames differ.
  const std::vector<Case> cases = {
      {"empty", "", {"  Missing ncols in c:\\data\\fuel.hdr", "  RETURN TO STOP"}},
      {"no counts",
       "xllcorner 100\nyllcorner 200\ncellsize 10\nNcols 99\n",
       {"  Missing ncols in c:\\data\\fuel.hdr", "  RETURN TO STOP"}},
      {"no rows",
       "ncols 3\nxllcorner 100\nyllcorner 200\ncellsize 10\n",
       {"  Missing nrows in c:\\data\\fuel.hdr", "  RETURN TO STOP"}},
      {"no corner",
       counts + "yllcorner 200\ncellsize 10\n",
       {"  Missing xllcorner in c:\\data\\fuel.hdr", "  RETURN TO STOP"}},
      {"no cell size",
       counts + "xllcorner 100\nyllcorner 200\n",
       {"  Missing cellsize in c:\\data\\fuel.hdr", "  RETURN TO STOP"}},
      {"gdal", gdal + "ULXMAP         105\nULYMAP         215\nXDIM           10\nYDIM           10\n", {}},
      {"gdal lower case", "ncols 3\nnrows 2\nulxmap 105\nulymap 215\nxdim 10\nydim 10\n", {}},
      {"gdal moved",
       gdal + "ULXMAP 115\nULYMAP 215\nXDIM 10\nYDIM 10\n",
       {"  Grid frames do not match: xllcorner 110.0 in c:\\data\\fuel.hdr, 100.0 in c:\\data\\elev_v1.hdr",
        "  RETURN TO STOP"}},
      {"gdal not square",
       gdal + "ULXMAP 105\nULYMAP 215\nXDIM 10\nYDIM 5\n",
       {"  ReadHeader failed for c:\\data\\fuel.hdr: XDIM 10.0 and YDIM 5.0 differ: cells must be square",
        "  RETURN TO STOP"}},
      {"gdal bad value",
       gdal + "ULXMAP west\n",
       {"  Error reading ulxmap in c:\\data\\fuel.hdr", "  RETURN TO STOP"}},
  };
  for (const Case& c : cases) {
    MirrabelFiles fresh;
    kestrand::testing::write_text_file(fresh.data("fuel.hdr"), c.text);
    // The flame grid is complete and matches the reference, so any message must come from the fuel
    // header.
    fresh.write_grid("flame", frame, std::vector<float>(6, 0.0f));
    kestrand::testing::write_binary_file(fresh.data("fuel.flt"), float_bytes(std::vector<float>(6, 1.0f)));
    std::vector<std::string> lines;
    EXPECT_EQ(classify(lines), c.lines.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// The frame fields of d are filled from the text given to read, and d is kept between calls, so a
// loop of cases overwrites the values of the one before.
class ReferenceHeader : public ::testing::Test {
 protected:
  int read(const std::string& text, std::vector<std::string>& lines) {
    kestrand::testing::write_text_file(files.data("elev_v1.hdr"), text);
    d.console = &kestrand::console();
    d.DATAPATH = "c:\\data\\";
    d.GRIDID = "v1";
    ConsoleCapture cap("\n");
    const int status = kestrand::run_main([&] {
      read_reference_header(d);
      return 0;
    });
    lines = cap.lines();
    return status;
  }
  MirrabelFiles files;
  MirrabelData d;
};

TEST_F(ReferenceHeader, LowerOrUpperCaseKeysGiveTheFrame) {
  std::vector<std::string> lines;
  ASSERT_EQ(read("ncols 500\r\nNROWS 420\r\nxllcorner 250.0\r\nbyteorder LSBFIRST\r\nYLLCORNER 410.25\r\n"
                 "nodata_value -9999\r\ncellsize 30\r\nncols 501\r\n",
                 lines),
            0);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(d.NCOLS, 501);  // a key read twice keeps its last value
  EXPECT_EQ(d.NROWS, 420);
  EXPECT_EQ(d.XLL, 250.0);
  EXPECT_EQ(d.YLL, 410.25);
  EXPECT_EQ(d.CELLSIZE, 30.0f);
  // The far edges follow from the last ncols read, 501, and not from the first, 500.
  EXPECT_EQ(d.XMAX, 250.0 + 501 * 30.0);
  EXPECT_EQ(d.YMAX, 410.25 + 420 * 30.0);
}

// GDAL's EHdr keys give the reference frame where the corner and cell size lines are absent; the
// ESRI keys win where both are given.
TEST_F(ReferenceHeader, GdalEhdrKeysGiveTheFrame) {
  // In the first case the corner is 251 - 1 = 250 and 415 + 1 - 4 * 2 = 408. The second mixes both
  // kinds of key: xllcorner and cellsize are taken as given, and only the missing yllcorner is
  // worked out, using the cell size of 3 that won: 415 + 1.5 - 4 * 3 = 404.5.
  struct Case {
    std::string text;
    double xll, yll;
    float cellsize;
  } cases[] = {
      {"BYTEORDER      I\nLAYOUT         BIL\nNROWS          4\nNCOLS          5\nULXMAP         251\n"
       "ULYMAP         415\nXDIM           2\nYDIM           2\nNODATA         -9999\n",
       250.0, 408.0, 2.0f},
      {"ncols 5\nnrows 4\nulxmap 251\nulymap 415\nxdim 2\nydim 2\nxllcorner 0\ncellsize 3\n", 0.0, 404.5,
       3.0f},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    ASSERT_EQ(read(c.text, lines), 0) << c.text;
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(d.NCOLS, 5);
    EXPECT_EQ(d.NROWS, 4);
    EXPECT_EQ(d.XLL, c.xll);
    EXPECT_EQ(d.YLL, c.yll);
    EXPECT_EQ(d.CELLSIZE, c.cellsize);
  }
  std::vector<std::string> lines;
  EXPECT_EQ(read("ncols 5\nnrows 4\nulxmap 251\nulymap 415\nxdim 2\nydim 3\n", lines), 1);
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "  ReadHeader failed for c:\\data\\elev_v1.hdr: XDIM 2.0 and YDIM 3.0 differ: cells must be square",
          "  RETURN TO STOP"}));
}

TEST_F(ReferenceHeader, MissingKeysBadValuesAndUnusableFramesStop) {
  const std::string file = " in c:\\data\\elev_v1.hdr";
  // A repeated key keeps its last value, so a line appended to this good header replaces the good
  // value with the bad one under test.
  const std::string good = "ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 2\n";
  // 2147483646 still fits into a signed 32-bit integer but is refused with a message of its own,
  // so the accepted range ends below the type's limit. A key without a value is a reading error,
  // not a missing key.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 2\n", "  Missing ncols" + file},
      {"ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\n", "  Missing cellsize" + file},
      {good + "ncols 5.5\n", "  Error reading ncols" + file},
      {good + "xllcorner east\n", "  Error reading xllcorner" + file},
      {good + "nrows\n", "  Error reading nrows" + file},
      {good + "ncols 0\n", "  ReadHeader failed for c:\\data\\elev_v1.hdr: NCOLS must be positive"},
      {good + "nrows -3\n", "  ReadHeader failed for c:\\data\\elev_v1.hdr: NROWS must be positive"},
      {good + "cellsize 0\n", "  ReadHeader failed for c:\\data\\elev_v1.hdr: CELLSIZE must be positive"},
      {good + "ncols 2147483646\n", "  Bad ncols" + file},
  };
  for (const auto& [text, message] : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(read(text, lines), 1) << text;
    EXPECT_EQ(lines, (std::vector<std::string>{message, "  RETURN TO STOP"})) << text;
  }
}

TEST(GridWriter, HeaderOfFiveHundredColumnsIsTheNineLines) {
  MirrabelFiles files;
  MirrabelData d;
  d.console = &kestrand::console();
  d.DATAPATH = "c:\\data\\";
  d.GRIDID = "v1";
  d.NCOLS = 500;
  d.NROWS = 420;
  d.XLL = 250.0;
  d.YLL = 410.25;
  d.CELLSIZE = 10.0f;
  FullGrid<std::int32_t> grid(500, 420, 3);
  // Cells are addressed from 1, so (500, 420) is the last one; finding -7 at the end of the file
  // shows that cells are written in order and converted to floats.
  grid.val(500, 420) = -7;
  write_float_grid(d, "severity_", grid);
  EXPECT_EQ(kestrand::testing::read_text_file(files.data("severity_v1.hdr")),
            "NCOLS      500\r\nNROWS      420\r\nXLLCORNER         250.000\r\nYLLCORNER         410.250\r\n"
            "CELLSIZE     10.000\r\nNODATA_VALUE  -9999.000\r\nBYTEORDER     LSBFIRST\r\n\r\n\r\n");
  const std::vector<float> cells =
      floats_of(kestrand::testing::read_binary_file(files.data("severity_v1.flt")));
  ASSERT_EQ(cells.size(), 500u * 420u);
  EXPECT_EQ(cells.front(), 3.0f);
  EXPECT_EQ(cells.back(), -7.0f);

  // A cell size of 0.1 in the reference header is written as 0.100, not as its 4-byte value's digits.
  d.CELLSIZE = 0.1f;
  // Until here header_cellsize was not set and the header took its 10.000 from CELLSIZE; once set,
  // it supplies the printed value.
  d.header_cellsize = 0.1;
  write_float_grid(d, "severity_", grid);
  EXPECT_NE(
      kestrand::testing::read_text_file(files.data("severity_v1.hdr")).find("\r\nCELLSIZE      0.100\r\n"),
      std::string::npos);

  // A data file that cannot be created stops the run.
  d.DATAPATH = "c:\\nowhere\\";
  // Capturing starts only now, so the lines compared belong to the failing write alone.
  ConsoleCapture cap("\n");
  EXPECT_EQ(kestrand::run_main([&] {
              write_float_grid(d, "fireveg_", grid);
              return 0;
            }),
            1);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"  Unable to write c:\\nowhere\\fireveg_v1.flt", " RETURN TO STOP"}));
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
