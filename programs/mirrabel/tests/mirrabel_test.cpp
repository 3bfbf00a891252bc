// Whole Mirrabel runs in-process: the drive letter and control folder, the control file's stops, the
// data folder joined to file names as written, and a run through the fire-severity grid, the
// channel edges, the flow directions and the reach network.
#include "mirrabel/mirrabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "datatable/dbase_file.h"
#include "grid/raster_header.h"
#include "mirrabel_fixture.h"
#include "platform/fortran_format.h"
#include "tests/support/raster_test_support.h"

namespace kestrand::mirrabel::testfix {
namespace {

const std::vector<std::string> kBanner = {"  PROGRAM Mirrabel",
                                          "  Source Mirrabel2, last edits: Jan 7, 2009"};

std::vector<std::string> banner_and(const std::vector<std::string>& more) {
  std::vector<std::string> lines = kBanner;
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

std::vector<std::string> echo(const std::string& path, const std::string& id) {
  return {" DataPath: " + path,        " Reference grid: elev_" + id,
          " Shapefile: reaches",       " Fuels model grid: fuel",
          " Flame length grid: flame", " Fire severity matrix: " + path + "fuels.txt"};
}

TEST(MirrabelRun, ControlFileOnTheDriveOfArgumentOne) {
  MirrabelFiles files;
  files.write_control("c:\\data\\\nv1\nreaches\nfuel\n");
  int status = -1;
  std::string next;
  EXPECT_EQ(files.run_lines({}, status, &next),
            banner_and({" Error reading line 5 in c:\\work\\Kestrand\\WEPP\\input.txt", " RETURN TO STOP"}));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(next, "second");  // one console line read

  // Drive e: is another folder; without a control file there, line 1 cannot be read.
  TempDir e;
  e.map_drive('e');
  EXPECT_EQ(files.run_lines({"e:"}, status, &next),
            banner_and({" Error reading e:\\work\\Kestrand\\WEPP\\input.txt", " RETURN TO STOP"}));
  EXPECT_EQ(status, 1);
  kestrand::testing::make_dirs(e.file("work/Kestrand/WEPP"));
  kestrand::testing::write_text_file(e.file("work/Kestrand/WEPP/input.txt"), "\n\n");
  EXPECT_EQ(files.run_lines({"e:\\elsewhere"}, status),
            banner_and({" Error reading e:\\work\\Kestrand\\WEPP\\input.txt", " RETURN TO STOP"}));
}

TEST(MirrabelRun, ExecutableEndsAStoppedRunWithExitStatusOne) {
  MirrabelFiles files;  // drive c: is the test's folder, without a control file
  const kestrand::testing::CommandResult r =
      kestrand::testing::run_command(std::string(MIRRABEL_EXE) + " < /dev/null");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(kestrand::testing::split_lines(r.output),
            banner_and({" Error reading c:\\work\\Kestrand\\WEPP\\input.txt", " RETURN TO STOP"}));
}

TEST(MirrabelRun, DataFolderIsJoinedToNamesAsWritten) {
  MirrabelFiles files;
  files.write_control("C:\\data\n x1 \n'reach file'\nfuel\nflame, more\n");
  int status = -1;
  EXPECT_EQ(files.run_lines({}, status),
            banner_and({" DataPath: C:\\data", " Reference grid: elev_x1", " Shapefile: reach file",
                        " Fuels model grid: fuel", " Flame length grid: flame",
                        " Fire severity matrix: C:\\datafuels.txt", "  Error opening C:\\dataelev_x1.hdr",
                        "  RETURN TO STOP"}));
  EXPECT_EQ(status, 1);
  // With the header in place the next file, fuels.txt, is looked for the same way.
  files.write_header("../dataelev_x1.hdr", {4, 3, 0.0, 0.0, 1.0});
  const std::vector<std::string> lines = files.run_lines({}, status);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{" Error opening C:\\datafuels.txt", " RETURN TO STOP"}));
}

// A 6 x 5 grid of 10 m cells at (1000, 2000): two severity zones, no channel outlines, flow to the
// east, and three reaches.
class SmallRun : public ::testing::Test {
 protected:
  void SetUp() override {
    files.write_standard_control();
    files.write_header("elev_v1.hdr", frame);
    files.write_fuels("2\n1.0\n2.0\n2\n1 2 3\n2 3 4\n");
    std::vector<float> fuel(30, 1.0f), flame(30, 1.5f);
    for (int i = 0; i < 30; i += 2) fuel[static_cast<size_t>(i)] = 2.0f;
    fuel[29] = -9999.0f;
    files.write_grid("fuel", frame, fuel);
    files.write_grid("flame", frame, flame);
    files.write_edges("v1", {});
    files.write_directions("v1", std::vector<std::int32_t>(30, 1));
    files.write_grid("ang_v1", frame, std::vector<float>(30, 1.5707964f));
    files.write_grid("slope_v1", frame, std::vector<float>(30, 0.1f));
    auto at = [](int col, int row) {
      return std::make_pair(1000.0 + 10.0 * col - 5.0, 2050.0 - 10.0 * row + 5.0);
    };
    ASSERT_TRUE(write_reaches(files.data("reaches"), {{1, 2.0f, {at(6, 3), at(5, 3), at(4, 3)}, 0},
                                                      {2, 1.0f, {at(4, 3), at(3, 2), at(2, 1)}, 0},
                                                      {3, 1.5f, {at(4, 3), at(3, 4), at(2, 5)}, 0}}));
  }
  MirrabelFiles files;
  Frame frame{6, 5, 1000.0, 2000.0, 10.0};
};

TEST_F(SmallRun, RunsThroughTheReachNetwork) {
  MirrabelData d;
  std::vector<std::string> lines;
  ASSERT_EQ(files.run_with({}, lines, d), 0);
  std::vector<std::string> expected = banner_and(echo("c:\\data\\", "v1"));
  expected.push_back(" Channel edges mapped");
  expected.push_back(" Number of reaches: 3");
  expected.push_back(" Hillslope cells traced: 9 of 30 (30.0 %)");
  EXPECT_EQ(lines, expected);
  // Severity: fuel 2 and flame class 2 give 3, fuel 1 gives 2, missing fuel 0.
  const std::vector<float> severity =
      floats_of(kestrand::testing::read_binary_file(files.data("severity_v1.flt")));
  ASSERT_EQ(severity.size(), 30u);
  EXPECT_EQ(severity[0], 3.0f);
  EXPECT_EQ(severity[1], 2.0f);
  EXPECT_EQ(severity[29], 0.0f);
  // Without channel outlines no cell lies inside one and nothing is painted: the cells that drain
  // (east) into a reach cell are traced, by bank; the reach cells and the cells east of them are not.
  EXPECT_EQ(floats_of(kestrand::testing::read_binary_file(files.data("IDgrid_v1.flt"))),
            (std::vector<float>{-2, 0,  0,  0, 0, 0,  //
                                2,  2,  0,  0, 0, 0,  //
                                -1, -1, -3, 0, 0, 0,  //
                                -3, -3, 0,  0, 0, 0,  //
                                -3, 0,  0,  0, 0, 0}));
  EXPECT_EQ(d.SLOPE[1].NCELL + d.SLOPE[-1].NCELL, 3);
  EXPECT_EQ(d.REACH[0].NUP, 2);
  EXPECT_EQ(d.REACH[0].UPREACH, (std::vector<std::int32_t>{2, 3}));

  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  const kestrand::testing::CommandResult info =
      kestrand::testing::gdalinfo_json(files.data("severity_v1.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(kestrand::testing::json_array(info.output, "size"), (std::vector<double>{6, 5}));
  EXPECT_EQ(kestrand::testing::json_array(info.output, "geoTransform"),
            (std::vector<double>{1000, 10, 0, 2050, 0, -10}));
  EXPECT_EQ(kestrand::testing::json_number(info.output, "maximum"), 3.0);
}

TEST_F(SmallRun, ReachIDsBelowOneOrRepeatedGetNoHillslopes) {
  auto at = [](int col, int row) {
    return std::make_pair(1000.0 + 10.0 * col - 5.0, 2050.0 - 10.0 * row + 5.0);
  };
  ASSERT_TRUE(write_reaches(files.data("reaches"), {{1, 2.0f, {at(6, 3), at(5, 3)}, 0},
                                                    {0, 1.0f, {at(4, 3), at(3, 2)}, 0},
                                                    {1, 1.5f, {at(4, 4), at(3, 4)}, 0}}));
  int status = -1;
  const std::vector<std::string> lines = files.run_lines({}, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{
                " Number of reaches: 3",
                " WARNING: reach ID 0 of record 2 is below 1; its hillslopes are not traced",
                " WARNING: reach ID 1 of record 3 repeats an earlier reach; its hillslopes are not traced",
                " Hillslope cells traced: 4 of 30 (13.3 %)"}));
}

// Hillslope IDs are reach IDs, negative on left banks, so the grid of them declares a nodata value
// no hillslope takes: reach 9999's left bank (-9999) stays a hillslope in a GIS.
TEST_F(SmallRun, HillslopeIdGridDeclaresANodataNoHillslopeTakes) {
  auto at = [](int col, int row) {
    return std::make_pair(1000.0 + 10.0 * col - 5.0, 2050.0 - 10.0 * row + 5.0);
  };
  ASSERT_TRUE(write_reaches(files.data("reaches"), {{9999, 2.0f, {at(6, 3), at(5, 3), at(4, 3)}, 0},
                                                    {2, 1.0f, {at(4, 3), at(3, 2), at(2, 1)}, 0},
                                                    {3, 1.5f, {at(4, 3), at(3, 4), at(2, 5)}, 0}}));
  int status = -1;
  files.run_lines({}, status);
  ASSERT_EQ(status, 0);
  const std::vector<float> id = floats_of(kestrand::testing::read_binary_file(files.data("IDgrid_v1.flt")));
  ASSERT_EQ(std::count(id.begin(), id.end(), -9999.0f), 2);
  const std::string header = kestrand::testing::read_text_file(files.data("IDgrid_v1.hdr"));
  EXPECT_NE(header.find("NODATA_VALUE -2147483648.0\r\n"), std::string::npos) << header;
  EXPECT_EQ(std::count(id.begin(), id.end(), -2147483648.0f), 0);

  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  const kestrand::testing::CommandResult info = kestrand::testing::gdalinfo_json(files.data("IDgrid_v1.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(kestrand::testing::json_number(info.output, "minimum"), -9999.0);
}

// A cell is missing where it holds its own grid's declared nodata value, whatever the value: a
// block of the flame-length grid (or of the gradient grid) missing under 32767, 3.4028235e38 or
// -3.4028235e38 gives every output of the block missing under -9999, byte for byte, whether its
// header is the suite's or GDAL's EHdr form (NODATA, ULXMAP, ...); so does a block of NaN or
// infinities, with one WARNING line naming the grid.
TEST_F(SmallRun, EachGridsOwnNodataIsMissingWhateverTheValue) {
  auto block = [&](const std::string& grid, float inside, float outside, double nodata) {
    std::vector<float> v(30, outside);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) v[static_cast<size_t>((r - 1) * 6 + (c - 1))] = inside;
    kestrand::testing::write_text_file(files.data(grid + ".hdr"),
                                       nine_line_header_text(6, 5, 1000.0, 2000.0, 10.0, nodata));
    kestrand::testing::write_binary_file(files.data(grid + ".flt"), float_bytes(v));
  };
  const std::vector<std::string> outputs = {"severity_v1.flt",  "slope_class_v1.csv", "fireveg_v1.flt",
                                            "fireclass_v1.flt", "fireslope_v1.flt",   "IDgrid_v1.flt"};
  auto run_outputs = [&](std::vector<std::string>& lines) {
    MirrabelData d;
    EXPECT_EQ(files.run_with({}, lines, d), 0);
    std::vector<std::string> texts;
    for (const std::string& name : outputs)
      texts.push_back(kestrand::testing::read_text_file(files.data(name)));
    return texts;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float big = std::numeric_limits<float>::max();
  for (const auto& [grid, outside] : {std::pair<std::string, float>{"flame", 1.5f}, {"slope_v1", 0.1f}}) {
    SetUp();
    block(grid, -9999.0f, outside, -9999.0);
    std::vector<std::string> lines;
    const std::vector<std::string> reference = run_outputs(lines);
    const std::vector<std::string> plain = lines;
    // The block does change the outputs: read as data, it gives others.
    block(grid, 32767.0f, outside, -9999.0);
    EXPECT_NE(run_outputs(lines), reference) << grid;
    const struct {
      float value;
      double nodata;
      bool warned;
    } cases[] = {{32767.0f, 32767.0, false},
                 {big, static_cast<double>(big), false},
                 {-big, -static_cast<double>(big), false},
                 {nan, -9999.0, true},
                 {inf, -9999.0, true}};
    for (const auto& c : cases) {
      SCOPED_TRACE(grid + " " + std::to_string(c.value));
      block(grid, c.value, outside, c.nodata);
      EXPECT_EQ(run_outputs(lines), reference);
      std::vector<std::string> want = plain;
      if (c.warned)
        want.insert(grid == "flame" ? want.end() - 3 : want.end() - 1,
                    " WARNING: 9 cells of c:\\data\\" + grid +
                        ".flt hold no finite number (NaN or infinity); read as missing");
      EXPECT_EQ(lines, want);
      // The same frame and nodata in the header GDAL's EHdr driver writes (NODATA, ULXMAP, ...).
      kestrand::testing::write_text_file(
          files.data(grid + ".hdr"),
          "BYTEORDER      I\nLAYOUT         BIL\nNROWS          5\nNCOLS          6\nNBITS          32\n"
          "PIXELTYPE      FLOAT\nULXMAP         1005\nULYMAP         2045\nXDIM           10\n"
          "YDIM           10\nNODATA         " +
              free_real(c.nodata) + "\n");
      EXPECT_EQ(run_outputs(lines), reference);
      EXPECT_EQ(lines, want);
    }
  }
}

// A damaged header or table stops the whole run naming its file: a checked grid header whose cell
// size frames no cells, a reach index of another record count than its table, a channel-outline
// table whose header length falls short of its field descriptors.
TEST_F(SmallRun, DamagedHeadersAndTablesStopNamingTheFile) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> ending;
  };
  const Case cases[] = {
      {"flame cell size 0",
       [&] {
         files.write_header("flame.hdr", Frame{6, 5, 1000.0, 2000.0, 0.0});
       },
       {"  ReadHeader failed for c:\\data\\flame.hdr: CELLSIZE must be positive", "  RETURN TO STOP"}},
      {"reach index of two records",
       [&] {
         Bytes shx = kestrand::testing::read_binary_file(files.data("reaches.shx"));
         put_be<std::int32_t>(&shx[24], 50 + 4 * 2);
         kestrand::testing::write_binary_file(files.data("reaches.shx"), shx);
       },
       {" Shapefile mismatch in c:\\data\\reaches.shx and c:\\data\\reaches.dbf", " shx num_rec = 2",
        " dbf nreaches = 3", "  RETURN TO STOP"}},
      {"outline table header short",
       [&] {
         ASSERT_TRUE(write_edges(files.data("cw_v1"), {}, "ID"));
         Bytes dbf = kestrand::testing::read_binary_file(files.data("cw_v1.dbf"));
         put_le<std::uint16_t>(&dbf[8], 33);
         kestrand::testing::write_binary_file(files.data("cw_v1.dbf"), dbf);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.damage();
    std::vector<std::string> ending = c.ending;
    if (ending.empty()) {
      const Bytes dbf = kestrand::testing::read_binary_file(files.data("cw_v1.dbf"));
      ending = {" Unable to read c:\\data\\cw_v1.dbf: Header length 33 is below the " +
                    std::to_string(dbf_header_bytes_needed(dbf)) + " bytes its field descriptors need",
                " Return to stop"};
    }
    int status = -1;
    const std::vector<std::string> lines = files.run_lines({}, status);
    EXPECT_EQ(status, 1);
    ASSERT_GE(lines.size(), ending.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(ending.size()), lines.end()),
              ending);
  }
}

TEST_F(SmallRun, StopsNameTheFileAndTheItemBeforeTheWorkThatNeedsThem) {
  struct Case {
    const char* what;
    const char* missing;              // the data file removed, or none
    std::vector<Record> outlines;     // cw_v1
    std::vector<std::string> ending;  // the last console lines
  };
  const Record inside = {{{1010.0, 1010.0, 1020.0, 1010.0}, {2010.0, 2020.0, 2010.0, 2010.0}}};
  const Record beyond_east = {{{1061.0, 1050.0, 1050.0, 1061.0}, {2020.0, 2030.0, 2020.0, 2020.0}}};
  const Record beyond_north = {{{1010.0, 1010.0, 1020.0, 1010.0}, {2040.0, 2050.5, 2040.0, 2040.0}}};
  const Case cases[] = {
      {"flow directions missing: found before the channel edges are mapped",
       "dir_v1.rst",
       {beyond_east},
       {"  Error opening c:\\data\\dir_v1.rst", "  RETURN TO STOP"}},
      {"reach table missing",
       "reaches.dbf",
       {beyond_east},
       {"  Unable to open file c:\\data\\reaches.dbf", "  RETURN TO STOP"}},
      {"reach index missing",
       "reaches.shx",
       {beyond_east},
       {"  Error opening c:\\data\\reaches.shx", "  RETURN TO STOP"}},
      {"aspect missing",
       "ang_v1.flt",
       {beyond_east},
       {"  Error opening c:\\data\\ang_v1.flt", "  RETURN TO STOP"}},
      {"gradient missing",
       "slope_v1.flt",
       {beyond_east},
       {"  Error opening c:\\data\\slope_v1.flt", "  RETURN TO STOP"}},
      {"first outline point off the grid",
       nullptr,
       {inside, beyond_east},
       {" First shapefile point outside of grid domain",
        " c:\\data\\cw_v1.shp, record 2 (ID 2), part 1, point 1: x = 1061.0, y = 2020.0",
        " Channel outlines must lie inside the grid: x from 1000.0 to 1060.0, y from 2000.0 to 2050.0",
        " Return to stop"}},
      {"later outline point off the grid",
       nullptr,
       {beyond_north},
       {" Shapefile point outside of grid domain",
        " c:\\data\\cw_v1.shp, record 1 (ID 1), part 1, point 2: x = 1010.0, y = 2050.5",
        " Channel outlines must lie inside the grid: x from 1000.0 to 1060.0, y from 2000.0 to 2050.0",
        " Return to stop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.missing != nullptr) std::remove(files.data(c.missing).c_str());
    ASSERT_TRUE(write_edges(files.data("cw_v1"), c.outlines, "ID"));
    int status = -1;
    std::string next;
    const std::vector<std::string> lines = files.run_lines({}, status, &next);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(next, "second");  // one console line read
    ASSERT_GE(lines.size(), c.ending.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.ending.size()), lines.end()),
        c.ending);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " Channel edges mapped"), 0);
  }
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
