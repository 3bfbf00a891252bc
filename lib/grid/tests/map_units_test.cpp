/*
 * Tests that tell rasters in degrees from rasters in map units, by coordinate-system text, by
 * frame and by the check that joins the two. The first two tests run tables of cases through the
 * pure predicates. The last walks one DEM path through three states in order: a geographic .prj, a
 * projected one, then none. It depends on the files left in the temporary directory and on run
 * state, which is reset where a new run must begin.
 */
#include "grid/map_units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;

// Coordinate-system texts as GIS tools and GDAL write them beside rasters.
TEST(WktIsGeographic, GeographicSystemsWithoutAProjection) {
  // The outermost system decides: a GEOGCS nested in PROJCS, or inside a quoted name, does not
  // count, while a COMPD_CS goes by the system it holds.
  struct Case {
    const char* what;
    std::string wkt;
    bool geographic;
  } cases[] = {
      {"WKT 1 geographic",
       R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137,298.257]]])", true},
      {"WKT 1 lower case, blanks before the bracket",
       "geogcs [\"NAD83\",DATUM[\"North_American_Datum_1983\"]]", true},
      {"WKT 1 projected", R"(PROJCS["UTM 12N",GEOGCS["WGS 84",DATUM["WGS_1984"]],PROJECTION["TM"]])", false},
      {"WKT 2 geographic",
       "GEOGCRS[\"WGS 84\",\n DATUM[\"World Geodetic System 1984\"],\n CS[ellipsoidal,2]]", true},
      {"WKT 2 geodetic", "GEODCRS[\"ETRS89\",DATUM[\"European Terrestrial Reference System 1989\"]]", true},
      {"WKT 2 projected", "PROJCRS[\"WGS 84 / UTM zone 12N\",BASEGEOGCRS[\"WGS 84\"],CONVERSION[\"UTM\"]]",
       false},
      {"WKT 1 compound of a geographic and a vertical system",
       R"(COMPD_CS["WGS 84 + EGM96",GEOGCS["WGS 84"],VERT_CS["EGM96 height"]])", true},
      {"a projected system whose name holds GEOGCS", R"(PROJCS["GEOGCS grid",PROJECTION["TM"]])", false},
      {"a local system", R"(LOCAL_CS["site grid",UNIT["metre",1]])", false},
      {"no system at all", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wkt_is_geographic(c.wkt), c.geographic) << c.what;
}

// The far edges are the corner plus count times cell size, and the limits themselves are allowed:
// 179 + 3600/3600 = 180 passes, 179 + 3601/3600 does not. A frame without columns is never
// degrees.
TEST(FrameLooksLikeDegrees, SmallCellsWithCornersWithinTheDegreeRanges) {
  struct Case {
    MapFrame frame;
    bool degrees;
  } cases[] = {
      {{.ncols = 465, .nrows = 457, .xmin = -113.2, .ymin = 37.5, .cellsize = 1.0 / 1200.0}, true},
      {{.ncols = 3600, .nrows = 3600, .xmin = 179.0, .ymin = -90.0, .cellsize = 1.0 / 3600.0}, true},
      // The eastern edge passes 180, the cells are 0.01 or more, the corner is a UTM one.
      {{.ncols = 3601, .nrows = 10, .xmin = 179.0, .ymin = 0.0, .cellsize = 1.0 / 3600.0}, false},
      {{.ncols = 10, .nrows = 10, .xmin = -113.2, .ymin = 37.5, .cellsize = 0.01}, false},
      {{.ncols = 10, .nrows = 10, .xmin = 305460.0, .ymin = 4152420.0, .cellsize = 0.001}, false},
      {{.ncols = 10, .nrows = 10, .xmin = 1.0, .ymin = 1.0, .cellsize = 0.005}, true},
      {{.ncols = 0, .nrows = 10, .xmin = 1.0, .ymin = 1.0, .cellsize = 0.005}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_looks_like_degrees(c.frame), c.degrees) << c.frame.xmin << " " << c.frame.cellsize;
}

// The check of a DEM beside its .prj: a geographic one ends the run with one line; a projected one
// passes silently; without a .prj a degree frame gets one WARNING line per file and run.
TEST(CheckDemMapUnits, RefusesDegreesAndWarnsOnceOfADegreeFrame) {
  testing::TempDir dir;
  // This frame looks like degrees by itself, so in the first two blocks the .prj alone makes the
  // difference between refusal and silence.
  const MapFrame degrees{.ncols = 4, .nrows = 3, .xmin = -113.2, .ymin = 37.5, .cellsize = 1.0 / 1200.0};
  const std::string dem = dir.file("elev_zn");
  testing::write_text_file(dem + ".prj", R"(GEOGCS["WGS 84",DATUM["WGS_1984"]])");
  {
    ConsoleCapture cap;
    try {
      check_dem_map_units(dem + ".flt", degrees);
      // Without this, a call that returned normally would skip the catch and its check.
      ADD_FAILURE() << "not refused";
    } catch (const RunStopped& e) {
      EXPECT_EQ(std::string(e.what()), degrees_refusal_line(dem, dem + ".prj"));
    }
    // Comparing the whole vector also proves that nothing else was printed. The console line has a
    // leading blank that the exception text lacks.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" " + degrees_refusal_line(dem, dem + ".prj")});
    // The expected line comes from degrees_refusal_line itself, so only these searches pin its
    // wording.
    EXPECT_NE(cap.text().find("is in degrees"), std::string::npos);
    EXPECT_NE(cap.text().find("tools/import-dem"), std::string::npos);
  }
  testing::write_text_file(dem + ".prj", R"(PROJCS["UTM 12N",GEOGCS["WGS 84"]])");
  {
    ConsoleCapture cap;
    check_dem_map_units(dem, degrees);
    EXPECT_TRUE(cap.lines().empty());
  }
  std::filesystem::remove(dem + ".prj");
  // Forgets files already warned of, so the count below starts from nothing.
  reset_run_state();
  {
    ConsoleCapture cap;
    check_dem_map_units(dem, degrees);
    // With or without an extension the path names the same DEM, so this second call adds no line.
    check_dem_map_units(dem + ".hdr", degrees);
    // Must be an ASSERT, since the next checks index the first line.
    ASSERT_EQ(cap.lines().size(), 1u) << cap.text();
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(
        cap.lines()[0].rfind(" WARNING: " + dem + " has no .prj and a frame that can only be degrees", 0),
        0u);
    EXPECT_NE(cap.lines()[0].find("lengths and slopes are taken in map units"), std::string::npos);
  }
  {
    // A frame in metres without a .prj reads silently; a new run warns again.
    ConsoleCapture cap;
    check_dem_map_units(dem,
                        MapFrame{.ncols = 4, .nrows = 3, .xmin = 305460, .ymin = 4152420, .cellsize = 90});
    EXPECT_TRUE(cap.lines().empty());
    // Without this reset the file would still count as warned and the next call would print
    // nothing.
    reset_run_state();
    check_dem_map_units(dem, degrees);
    EXPECT_EQ(cap.lines().size(), 1u);
  }
}

}  // namespace
}  // namespace kestrand
