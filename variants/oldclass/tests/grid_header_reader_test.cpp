#include "variants/oldclass/grid_header_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

std::vector<std::string> trimmed_lines(const ErrorList& e) {
  std::vector<std::string> out;
  for (const std::string& l : e.lines) out.emplace_back(trim_right(l));
  return out;
}

TEST(GetGridHeader, KeySpellingsAndTheFrame) {
  TempDir dir;
  testing::write_text_file(
      dir.file("upper.hdr"),
      "NCOLS 10\nNROWS 5\nXLLCORNER 100.0\nYLLCORNER 200.0\nCELLSIZE 10.0\nNODATA_VALUE -1\n");
  testing::write_text_file(
      dir.file("lower.hdr"),
      "ncols         10\r\n\r\nnrows 5\r\nxllcorner 100\r\nyllcorner,200\r\ncellsize 10\r\n"
      "Ncols 99\r\n# FILE TYPE R4\r\n");
  for (const char* stem : {"upper", "lower"}) {
    GRID_HEADER h;
    ConsoleCapture cap;
    GetGridHeader(h, dir.file(stem) + "  ");
    ASSERT_EQ(h.status, 0) << stem;
    EXPECT_TRUE(h.sized);
    EXPECT_EQ(h.ncols, 10) << stem;
    EXPECT_EQ(h.nrows, 5);
    EXPECT_EQ(h.xmin, 100.0);
    EXPECT_EQ(h.ymin, 200.0);
    EXPECT_EQ(h.cellsize, 10.0);
    EXPECT_EQ(h.xmax, 190.0);
    EXPECT_EQ(h.ymax, 240.0);
    EXPECT_EQ(h.nodata, -9999.0f);  // the DEM form ignores the file's NODATA
    EXPECT_EQ(cap.text(), "");
  }
  // Missing keys keep -9999, and xmax and ymax are computed with them.
  testing::write_text_file(dir.file("nocell.hdr"), "ncols 10\nnrows 5\nxllcorner 100\nyllcorner 200\n");
  GRID_HEADER h;
  GetGridHeader(h, dir.file("nocell"));
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.cellsize, -9999.0);
  EXPECT_EQ(h.xmax, 9.0 * -9999.0 + 100.0);
}

TEST(GetGridHeader, NodataByCellTypeAndTheBitDepth) {
  TempDir dir;
  const std::string frame = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  auto header = [&](const std::string& stem, const std::string& extra) {
    testing::write_text_file(dir.file(stem + ".hdr"), frame + extra);
    return dir.file(stem);
  };
  ErrorList errors;
  struct I1Case {
    const char* extra;
    float nodata;
  } i1cases[] = {{"NODATA 255\n", 0.0f}, {"NODATA_VALUE -9999\n", -1.0f}, {"", 0.0f}, {"nodata 255\n", 0.0f}};
  for (const I1Case& c : i1cases) {
    I1GRID_TYPE g;
    int depth = -5;
    GetGridHeader(g, header("i1", c.extra), errors, &depth);
    EXPECT_EQ(g.status, 0) << c.extra;
    EXPECT_EQ(g.nodata, c.nodata) << c.extra;
    EXPECT_EQ(depth, 0);
  }
  R4GRID_TYPE r4;
  GetGridHeader(r4, header("r4", "NODATA_VALUE -3.5\n"), errors);
  EXPECT_EQ(r4.nodata, -3.5f);
  GetGridHeader(r4, header("r4b", "nodata_value -3.5\n"), errors);  // lower case: not a NODATA key
  EXPECT_EQ(r4.nodata, -9999.0f);
  I4GRID_TYPE i4;
  int depth = 0;
  GetGridHeader(i4, header("i4", "NODATA_VALUE -9999.0\nBITDEPTH 64\n"), errors, &depth);
  EXPECT_EQ(i4.nodata, -9999.0f);
  EXPECT_EQ(depth, 64);
  GetGridHeader(i4, header("i4b", "NODATA_VALUE 7\n"), errors, &depth);
  EXPECT_EQ(i4.nodata, 7.0f);
  EXPECT_EQ(depth, 0);
  I8GRID_TYPE i8;
  i8.nodata = 12.0f;
  GetGridHeader(i8, header("i8", "NODATA_VALUE -1\n"), errors);
  EXPECT_EQ(i8.nodata, 12.0f);
  EXPECT_EQ(i8.ncols, 3);
  EXPECT_FALSE(ErrorsPresent(errors));
}

TEST(GetGridHeader, FailuresLeaveTheHeaderUnchanged) {
  TempDir dir;
  // The DEM form prints; the typed form leaves its report in the caller's list.
  GRID_HEADER dem;
  ConsoleCapture cap;
  GetGridHeader(dem, dir.file("none"));
  EXPECT_EQ(dem.status, -1);
  EXPECT_FALSE(dem.sized);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: GetGridHeader in Grid_Module", " File could not be opened for read-access",
                   " FILE: " + dir.file("none") + ".hdr"}));
  cap.clear();

  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"ncols 3\nnrows x\nxllcorner 0\nyllcorner 0\ncellsize 1\n", "Error reading nrows"},
      {"NCOLS 3.5\nNROWS 2\n", "Error reading NCOLS"},
      {"ncols 3\nnrows 2\nCELLSIZE\n", "Error reading CELLSIZE"},
      {"ncols 3\nnrows 2\nNODATA_VALUE 40000\n", "Error reading NODATA value 40000"},
      {"ncols 3\nnrows 2\nNODATA_VALUE -9999.5\n", "Error reading NODATA value -9999.5"},
      // A header must place the grid: both corner keys.
      {"ncols 3\nnrows 2\nyllcorner 0\ncellsize 1\n", "XLLCORNER not given"},
      {"ncols 3\nnrows 2\nXLLCORNER 0\ncellsize 1\n", "YLLCORNER not given"},
  };
  for (const Case& c : cases) {
    testing::write_text_file(dir.file("bad.hdr"), c.text);
    I2GRID_TYPE g;
    g.SetHeader(7, 8, 1.0, 2.0, 3.0);
    g.nodata = -1.0f;
    ErrorList errors;
    GetGridHeader(g, dir.file("bad"), errors);
    EXPECT_EQ(g.status, -1) << c.text;
    EXPECT_EQ(g.ncols, 7);
    EXPECT_EQ(g.xmin, 1.0);
    EXPECT_EQ(g.nodata, -1.0f);
    EXPECT_EQ(trimmed_lines(errors),
              (Lines{"ERROR: GetGridHeader in Grid_Module", "FILE: " + dir.file("bad") + ".hdr", c.message}))
        << c.text;
  }
  EXPECT_EQ(cap.text(), "");

  // The DEM form and the frame reader print the same refusal.
  testing::write_text_file(dir.file("nocorner.hdr"), "ncols 3\nnrows 2\nxllcorner 0\ncellsize 1\n");
  GRID_HEADER h;
  HeaderValues v;
  GetGridHeader(h, dir.file("nocorner"));
  EXPECT_FALSE(read_header_frame(dir.file("nocorner"), "Reader in Test_Module", v));
  EXPECT_EQ(h.status, -1);
  EXPECT_FALSE(h.sized);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: GetGridHeader in Grid_Module", " FILE: " + dir.file("nocorner") + ".hdr",
                   " YLLCORNER not given", "", " ERROR: Reader in Test_Module",
                   " FILE: " + dir.file("nocorner") + ".hdr", " YLLCORNER not given"}));
}

}  // namespace
}  // namespace kestrand::oldclass
