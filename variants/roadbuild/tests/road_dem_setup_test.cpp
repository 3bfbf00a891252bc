#include "variants/roadbuild/road_dem_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dem/dem_setup.h"
#include "grid/grid_access.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::roadbuild {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;
namespace fs = std::filesystem;

// A 6 x 5 plane rising 10 per column east from 812.5, with a nodata cell at (2, 2).
Rows plane() {
  Rows z(5, std::vector<float>(6));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) z[r][c] = 812.5f + 10.0f * static_cast<float>(c) + static_cast<float>(r);
  z[1][1] = -9999.0f;
  return z;
}

// One road-build set-up in a temporary folder holding elev_t and the three layer files under the
// library's default names (length scale 20), with a module state of its own.
struct RoadSetup {
  kestrand::testing::TempDir dir;
  DEM_ModuleState state;
  FlowContext context;
  DEM_TYPE dem;
  Lines console;

  explicit RoadSetup(const Rows& rows = plane(), bool layers = true) {
    context.module = &state;
    kestrand::testing::write_tiny_flt(dir.file("elev_t"), rows, 1000.0, 2000.0, 10.0);
    if (layers) {
      const Rows ones(rows.size(), std::vector<float>(rows[0].size(), 1.0f));
      for (const char* stem : {"grad_20_t", "plan_20_t", "Bcont_20_t"})
        kestrand::testing::write_tiny_flt(dir.file(stem), ones, 1000.0, 2000.0, 10.0);
    }
    dem.lengthScale = 20.0;
  }
  ~RoadSetup() { context.reset(); }
  std::string head() const {
    return "PATH: " + dir.path() +
           "/\nDEM ID: t\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
           "AREA SLOPE THRESHOLD HIGH GRADIENT: 200\n";
  }
  void run(const std::string& lines, bool withHead = true) {
    kestrand::testing::write_text_file(dir.file("in.txt"), (withHead ? head() : std::string()) + lines);
    ConsoleCapture cap;
    InitFlowDirection(context, dem, dir.file("in.txt"), 7);
    console = cap.lines();
  }
  bool has_line(const std::string& line) const {
    for (const std::string& l : console)
      if (l == line) return true;
    return false;
  }
  // The cells of `initMask` marked 3, as (column, row) pairs in row order.
  std::vector<std::pair<int, int>> marked() const {
    std::vector<std::pair<int, int>> out;
    const I1GRID_TYPE& m = state.initMask;
    for (int r = 1; r <= m.nrows; ++r)
      for (int c = 1; c <= m.ncols; ++c)
        if (m.val(c, r) == kInitPointMark) out.emplace_back(c, r);
    return out;
  }
};

TEST(RoadInitFlowDirection, ShiftsTheLowestCellToOneAndReadsTheExistingLayers) {
  RoadSetup s;
  s.run("");
  ASSERT_EQ(s.dem.status, 0);
  EXPECT_EQ(s.context.flowOption, 7);
  EXPECT_EQ(s.dem.elevShift, 811.5f);
  EXPECT_EQ(s.dem.baseElev, 1.0f);
  EXPECT_EQ(s.dem.elev.val(1, 1), 1.0f);   // 812.5
  EXPECT_EQ(s.dem.elev.val(6, 5), 55.0f);  // 812.5 + 50 + 4
  EXPECT_EQ(s.dem.elev.val(2, 2), 0.0f);   // nodata
  EXPECT_EQ(s.dem.elev.nodata, 0.0f);
  const std::string d = s.dir.path() + "/";
  const Lines tail(s.console.end() - 6, s.console.end());
  EXPECT_EQ(tail, (Lines{"  Minimum elevation = 812.5", "  Maximum elevation = 866.5", "",
                         " Read existing slope file", " Read existing plan curvature file",
                         " Read existing Bcon file"}));
  EXPECT_TRUE(s.dem.grad.sized && s.dem.plan.sized && s.dem.bcon.sized);
  EXPECT_EQ(s.dem.gradFile, d + "grad_20_t");
  // Nothing conditioned: no conditioned DEM, no DEM0; no initiation mask.
  EXPECT_FALSE(fs::exists(s.dir.file("elevCond_t.flt")));
  EXPECT_FALSE(s.state.DEM0.elev.sized);
  EXPECT_FALSE(s.state.initMask.sized);
}

TEST(RoadInitFlowDirection, KeywordsOfTheBuildAndWhatTheyCondition) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  RoadSetup probe;
  // A polygon over the three western columns (x 1000..1030) and a line along row 4.
  const std::string poly = shapefile_test::make_shapefile(
      probe.dir, "poly", "WKT,ID\n\"POLYGON ((1001 2001,1001 2049,1029 2049,1029 2001,1001 2001))\",1\n",
      "POLYGON");
  const std::string line = shapefile_test::make_shapefile(
      probe.dir, "line", "WKT,ID\n\"LINESTRING (1005 2015,1055 2015)\",1\n", "LINESTRING");
  ASSERT_FALSE(poly.empty() || line.empty());
  struct Case {
    std::string lines;
    bool written;  // a conditioned DEM
  };
  const std::vector<Case> cases = {
      {"FILL DEM HOLES: NO\n", false},
      {"FILL DEM HOLES: MAXSIZE=500\n", true},
      {"NODATA MASK: FILE=" + poly + ".shp, OUTSIDE=yes\n", true},
      {"EXCAVATE LINE: FILE=" + line + "\nLINE EXCAVATE: FILE=" + line + ".shp, RADIUS=0\n", true},
      {"DORUVOZ EXCAVATE: LENGTH=80, DEPTH=3\nWENDLOW EXCAVATE: LENGTH=90, DEPTH=4\n", false},
      {"USE EXISTING FILES: no\nZERO IS NODATA: no\n", false},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].lines);
    RoadSetup s;
    s.run(cases[k].lines);
    ASSERT_EQ(s.dem.status, 0);
    EXPECT_EQ(fs::exists(s.dir.file("elevCond_t.flt")), cases[k].written);
    EXPECT_EQ(s.state.DEM0.elev.sized, cases[k].written);
    const R4GRID_TYPE& e = s.dem.elev;
    const DEM_SetupSettings& st = s.state.settings;
    switch (k) {
      case 2:
        // Outside the polygon every cell is nodata; inside they stay.
        EXPECT_NE(e.val(1, 3), 0.0f);
        EXPECT_NE(e.val(3, 5), 0.0f);
        EXPECT_EQ(e.val(4, 3), 0.0f);
        EXPECT_EQ(e.val(6, 1), 0.0f);
        break;
      case 3: {
        // Both lines excavated, in order.
        int excavations = 0;
        for (const std::string& l : s.console) excavations += l == " Excavating based on " + line;
        EXPECT_EQ(excavations, 2);
        break;
      }
      case 4:
        // The build's own cut keyword; the other build's is not one.
        EXPECT_EQ(st.cutLength, 80.0f);
        EXPECT_EQ(st.cutDepth, 3.0f);
        break;
      default:
        EXPECT_EQ(st.cutLength, 50.0f);
        EXPECT_EQ(st.cutDepth, 5.0f);
        break;
    }
    if (cases[k].written) {
      const auto r = kestrand::testing::gdal_aaigrid(s.dir.file("elevCond_t.flt"));
      ASSERT_EQ(r.status, 0) << r.output;
      EXPECT_NE(r.output.find("ncols        6"), std::string::npos) << r.output;
    }
  }
}

TEST(RoadInitFlowDirection, FailuresReportAndStop) {
  struct Case {
    std::string lines;  // "@" stands for the data path
    bool layers;
    Lines tail;
    bool elevRead;
  };
  const std::vector<Case> cases = {
      {"PATH: @\nDEM ID: t\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n",
       true,
       {" ERROR: InitFlowDirection in DEM_Module", " Required threshold parameter missing"},
       false},
      {"", false, {" ERROR: InitFlowDirection in DEM_Module", " Gradient file not found"}, true},
      {"NO INITIATION POLYGON FILE:\n",
       true,
       {" Input file: missing arguments for NO INITIATION POLYGON FILE"},
       false},
      {"NO INITIATION POLYGON FILE: nothere.shp\n",
       true,
       {" Input File: Cannot find shapefile nothere"},
       false},
      {"CHANNEL INITIATION POINT FILE:\n",
       true,
       {" Input file; missing argument for keyword CHANNEL INITIATION POINT FILE"},
       false},
      // The mask needs the DEM frame, which this DEM does not hold yet.
      {"CHANNEL INITIATION POINT FILE: FILE=pts.shp\n",
       true,
       {" Input file: CHANNEL INITIATION POINT FILE needs the DEM header",
        " Give the DEM its header before the set-up"},
       false},
      {"DORUVOZ EXCAVATE: LENGTH=long\n",
       true,
       {" ERROR: InitFlowDirection in DEM_Module",
        " Input file; Error reading CUT LENGTH for keyword EXCAVATE"},
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lines);
    RoadSetup s(plane(), k.layers);
    std::string lines = k.lines;
    const bool own = lines.find('@') != std::string::npos;
    if (own) lines.replace(lines.find('@'), 1, s.dir.path() + "/");
    s.run(lines, !own);
    EXPECT_NE(s.dem.status, 0);
    ASSERT_GE(s.console.size(), k.tail.size());
    Lines tail(s.console.end() - static_cast<std::ptrdiff_t>(k.tail.size()), s.console.end());
    for (std::string& l : tail) l.erase(l.find_last_not_of(' ') + 1);
    EXPECT_EQ(tail, k.tail);
    EXPECT_EQ(s.dem.elev.sized, k.elevRead);
  }
}

TEST(RoadInitFlowDirection, ADemWithoutValidElevationsEndsTheSetUp) {
  RoadSetup s(Rows(3, std::vector<float>(4, -9999.0f)));
  s.run("");
  EXPECT_EQ(s.dem.status, -1);
  EXPECT_TRUE(s.has_line(" No valid elevation in the DEM"));
  RoadSetup z(Rows(3, std::vector<float>(4, 0.0f)));
  z.run("ZERO IS NODATA:\n");
  EXPECT_EQ(z.dem.status, -1);
  EXPECT_TRUE(z.has_line(" No elevation above 0 in the DEM"));
}

TEST(RoadInitFlowDirection, InitiationPointsPaintTheirDisksAndPolygonListsGrow) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  // 20 x 20 cells of 10 m from (1000, 2000). Point 1 lies 1 m inside the lower-left corner of cell
  // (10, 10) (corner at x 1090, y 2100); point 2 in cell (1, 2) near the north-western corner of the
  // grid; point 3 off the grid; point 4 in the top row above the y of that row, which is skipped.
  RoadSetup s(Rows(20, std::vector<float>(20, 500.0f)));
  const std::string pts =
      shapefile_test::make_shapefile(s.dir, "pts",
                                     "WKT,ID\n\"POINT (1091 2101)\",1\n\"POINT (1001 2181)\",2\n\"POINT (900 "
                                     "2100)\",3\n\"POINT (1150 2195)\",4\n",
                                     "POINT");
  const std::string poly = shapefile_test::make_shapefile(
      s.dir, "noinit", "WKT,ID\n\"POLYGON ((1001 2001,1001 2049,1029 2049,1029 2001,1001 2001))\",1\n",
      "POLYGON");
  ASSERT_FALSE(pts.empty() || poly.empty());
  s.dem.ReadHeader(s.dir.file("elev_t"));
  ASSERT_EQ(s.dem.status, 0);
  s.run("CHANNEL INITIATION POINT FILE: FILE=" + pts + ".shp\nNO INITIATION POLYGON FILE: " + poly +
        ".shp\nNO INITIATION POLYGON FILE: FILE=" + poly + "\n");
  ASSERT_EQ(s.dem.status, 0);
  EXPECT_TRUE(s.state.useInitMask);
  // 30 m on 10 m cells: dx^2 + dy^2 <= 9 round (10, 10), clipped at the grid's edges round (1, 2).
  std::vector<std::pair<int, int>> want;
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 20; ++c) {
      const int a = c - 10, b = r - 10, e = c - 1, f = r - 2;
      if (a * a + b * b <= 9 || e * e + f * f <= 9) want.emplace_back(c, r);
    }
  EXPECT_EQ(s.marked(), want);
  EXPECT_EQ(s.context.noInitPolygonFiles, (std::vector<std::string>{poly, poly}));

  // A second set-up in the run: the list grows; the mask is made anew with the new radius, and a
  // later point's window overwrites an earlier one's cells, zeros included.
  const std::string two = shapefile_test::make_shapefile(
      s.dir, "two", "WKT,ID\n\"POINT (1091 2101)\",1\n\"POINT (1111 2101)\",2\n", "POINT");
  ASSERT_FALSE(two.empty());
  s.run("CHANNEL INITIATION POINT FILE: RADIUS = 15, FILE NAME=" + two +
        "\nNO INITIATION POLYGON FILE: " + poly + "\n");
  ASSERT_EQ(s.dem.status, 0);
  EXPECT_EQ(s.context.noInitPolygonFiles.size(), 3u);
  // rc 1.5, k 1: 3 x 3 blocks round (10, 10) and (12, 10); the second's zero ring clears column 10.
  want.clear();
  for (int r = 9; r <= 11; ++r) {
    want.emplace_back(9, r);
    for (int c = 11; c <= 13; ++c) want.emplace_back(c, r);
  }
  std::sort(want.begin(), want.end(),
            [](auto x, auto y) { return x.second != y.second ? x.second < y.second : x.first < y.first; });
  EXPECT_EQ(s.marked(), want);
}

}  // namespace
}  // namespace kestrand::roadbuild
