/*
 * Runs InitFlowDirection on small rasters and checks the settings, elevations, files and console
 * lines it leaves behind. SetupRun carries nearly all of it: it writes the raster and a keyword
 * file into a temporary folder, runs the set-up under a console capture and keeps the DEM for
 * inspection. Settings, channel masks and the conditioned DEM are read back from
 * dem_module_state(), so they must be checked while the SetupRun is alive, as its destructor
 * resets that state. One test goes on through FlowDirection and AccumulateFlow to compare the
 * final areas.
 */
#include "dem/dem_setup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "dem/flow_accumulation.h"
#include "dem/flow_direction.h"
#include "grid/grid_access.h"
#include "grid/map_units.h"
#include "grid/raster_reader.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;
namespace fs = std::filesystem;

// A 6 x 5 plane falling east from 300 to 250 (10 m cells), with a nodata cell at (2, 2).
Rows plane() {
  Rows z(5, std::vector<float>(6));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) z[r][c] = 300.0f - 10.0f * static_cast<float>(c);
  // Indices here count from 0 with the row first, while grid val(c, r) counts from 1 with the
  // column first. [1][1] is cell (2, 2) either way, but [4][5] is val(6, 5).
  z[1][1] = -9999.0f;
  return z;
}

// The set-up of one keyword file in a temporary folder holding elev_t (`rows`).
struct SetupRun {
  // Declared first and so destroyed last: the folder outlives the DEM that was read from it.
  testing::TempDir dir;
  DEM_TYPE dem;
  Lines console;

  explicit SetupRun(const Rows& rows = plane(), double cellsize = 10.0, double nodata = -9999.0) {
    // Settings left by an earlier test would otherwise show up as defaults in this one.
    dem_module_state().reset();
    testing::write_tiny_flt(dir.file("elev_t"), rows, 1000.0, 2000.0, cellsize, nodata);
    // Rounded, this becomes part of the surface layer names, as in grad_20_t. A test may replace
    // it before calling run().
    dem.lengthScale = 20.0;
  }
  ~SetupRun() { dem_module_state().reset(); }
  // The lines every file starts with: the data path, the DEM ID and both thresholds.
  std::string head() const {
    // Both thresholds are required, so a keyword file without them fails. Since these lines come
    // first, a test's own line with the same keyword comes later and replaces the value.
    return "PATH: " + dir.path() +
           "/\nDEM ID: t\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
           "AREA SLOPE THRESHOLD HIGH GRADIENT: 200\n";
  }
  // Writes the keyword file, runs the set-up and keeps what it printed. If the set-up throws,
  // `console` is not filled, so a test that expects an exception makes its own capture.
  void run(const std::string& lines, bool withHead = true) {
    testing::write_text_file(dir.file("in.txt"), (withHead ? head() : std::string()) + lines);
    ConsoleCapture cap;
    InitFlowDirection(dem, dir.file("in.txt"));
    console = cap.lines();
  }
  // Matches a whole line, leading blanks included.
  bool has_line(const std::string& line) const {
    for (const std::string& l : console)
      if (l == line) return true;
    return false;
  }
};

// Refers to the live module state, so the values change with the next reset; read them before the
// SetupRun ends.
DEM_SetupSettings& settings() {
  return dem_module_state().settings;
}

TEST(InitFlowDirection, EveryKeywordSpellingSetsItsSetting) {
  // `lines` is put after head(), with each <dir> replaced by the temporary folder; `check` runs
  // while that folder and the module state still exist.
  struct Case {
    std::string lines;
    std::function<void(SetupRun&)> check;
  };
  const std::vector<Case> cases = {
      {"DATA DIRECTORY: <dir>/\n", [](SetupRun& s) { EXPECT_EQ(s.dem.path, s.dir.path() + "/"); }},
      {"DATA PATH: <dir>/\n", [](SetupRun& s) { EXPECT_EQ(s.dem.path, s.dir.path() + "/"); }},
      {"DATA ID: t\n", [](SetupRun& s) { EXPECT_EQ(s.dem.DEMID, "t"); }},
      {"ZERO IS NODATA:\n",
       [](SetupRun& s) { EXPECT_TRUE(s.has_line("  Zero elevation values interpreted as nodata")); }},
      {"ZERO IS NODATA: no\n",
       [](SetupRun& s) { EXPECT_TRUE(s.has_line("  Zero elevation values included")); }},
      {"FILL DEM HOLES: NODATA=-500, MINELEV = 3.5, MAXSIZE=2000\n",
       [](SetupRun& s) {
         // The set-up echoes the arguments it read, so these lines show that both the spelling and
         // the value were understood, including the blanks around "=" in MINELEV.
         EXPECT_TRUE(s.has_line("   nodata          = -500.0"));
         EXPECT_TRUE(s.has_line("   min_elev        = 3.5"));
         EXPECT_TRUE(fs::exists(s.dir.file("elevCond_t.flt")));
       }},
      {"FILL HOLES: NODATA VALUE=-600, MIN ELEV=1\n",
       [](SetupRun& s) { EXPECT_TRUE(s.has_line("   nodata          = -600.0")); }},
      {"FILL HOLES: NO_DATA=-700, MINIMUM ELEVATION=2\n",
       [](SetupRun& s) { EXPECT_TRUE(s.has_line("   min_elev        = 2.0")); }},
      {"FILL HOLES: NO_DATA VALUE=-800\n",
       [](SetupRun& s) { EXPECT_TRUE(s.has_line("   nodata          = -800.0")); }},
      // A plain "no" turns filling off even after a size; a named argument whose value is no does not.
      {"FILL DEM HOLES: MAXSIZE=100, no\n",
       [](SetupRun& s) { EXPECT_FALSE(fs::exists(s.dir.file("elevCond_t.flt"))); }},
      {"FILL DEM HOLES: SOMETHING=no\n",
       [](SetupRun& s) { EXPECT_TRUE(fs::exists(s.dir.file("elevCond_t.flt"))); }},
      {"CHANNEL MASK: FILE=<dir>/mask.flt, DIG=2, RADIUS=30, MAXSLOPE=0.2, INIT=\n",
       [](SetupRun& s) {
         // ASSERT leaves only this lambda, but that is enough to keep the index below from
         // reaching into an empty vector.
         ASSERT_EQ(dem_module_state().channelMasks.size(), 1u);
         const CHANNELMASK_TYPE& m = dem_module_state().channelMasks[0];
         // The extension is dropped, so mask.flt and mask name the same raster.
         EXPECT_EQ(m.file, s.dir.path() + "/mask");
         EXPECT_EQ(m.dig, 2.0f);
         EXPECT_EQ(m.radius, 30.0f);
         EXPECT_EQ(m.maxSlope, 0.2f);
         // An INIT with nothing after "=" switches the option on; only an explicit no, as in the
         // next case, keeps it off.
         EXPECT_TRUE(m.init);
         // The shift leaves room for the digging: 1.25 x 2 + 1 + 0.2 x 10.
         EXPECT_EQ(s.dem.baseElev, 5.5f);
       }},
      {"CHANNEL MASK GRID: File=<dir>/mask, Dig=3, Buffer=5, MaxSlope=0.3, Init=no\n"
       "CHANNEL MASK FILE: file=<dir>/mask, dig=4, radius=6, Maximum Slope=0.4, INIT=yes\n"
       "CHANNEL MASK SHAPEFILE: file=<dir>/mask, buffer=7, MAXIMUM SLOPE=0.5\n"
       "CHANNEL MASK: file=<dir>/mask, Radius=8, BUFFER=9\n",
       [](SetupRun&) {
         // Four spellings of the keyword give four masks in file order. RADIUS and BUFFER are the
         // same setting, so the last mask, with 8 and then 9, keeps 9. Arguments not given stay at
         // dig 1 and slope 0.1.
         const auto& m = dem_module_state().channelMasks;
         ASSERT_EQ(m.size(), 4u);
         EXPECT_EQ(m[0].dig, 3.0f);
         EXPECT_EQ(m[0].radius, 5.0f);
         EXPECT_EQ(m[0].maxSlope, 0.3f);
         EXPECT_FALSE(m[0].init);
         EXPECT_EQ(m[1].dig, 4.0f);
         EXPECT_EQ(m[1].radius, 6.0f);
         EXPECT_EQ(m[1].maxSlope, 0.4f);
         EXPECT_TRUE(m[1].init);
         EXPECT_EQ(m[2].radius, 7.0f);
         EXPECT_EQ(m[2].maxSlope, 0.5f);
         EXPECT_EQ(m[2].dig, 1.0f);
         EXPECT_EQ(m[3].radius, 9.0f);
         EXPECT_EQ(m[3].maxSlope, 0.1f);
       }},
      {"USE SPECIFIC DRAINAGE AREA: no\n", [](SetupRun&) { EXPECT_FALSE(settings().useSpecificArea); }},
      {"USE SPECIFIC DRAINAGE AREA:\n", [](SetupRun&) { EXPECT_TRUE(settings().useSpecificArea); }},
      {"AREA SLOPE THRESHOLD - LOW GRADIENT: 3000\nAREA SLOPE THRESHOLD - HIGH GRADIENT: 300\n",
       [](SetupRun&) {
         EXPECT_EQ(settings().areaSlopeLow, 3000.0f);
         EXPECT_EQ(settings().areaSlopeHigh, 300.0f);
       }},
      {"SLOPE EXPONENT: 1.5\nLOW GRADIENT UPPER LIMIT: 0.5\nHIGH GRADIENT LOWER LIMIT: 0.3\n"
       "PLAN CURVATURE THRESHOLD LOW GRADIENT: 0.01\nPLAN CURVATURE THRESHOLD HIGH GRADIENT: 0.03\n"
       "MINIMUM THRESHOLD FLOW LENGTH: 45\n",
       [](SetupRun&) {
         const DEM_SetupSettings& st = settings();
         EXPECT_EQ(st.slopeExponent, 1.5f);
         // Exchanged so that the low cutoff is the lower one.
         EXPECT_EQ(st.lowGradLimit, 0.3f);
         EXPECT_EQ(st.highGradLimit, 0.5f);
         EXPECT_EQ(st.planCurvLow, 0.01f);
         EXPECT_EQ(st.planCurvHigh, 0.03f);
         EXPECT_EQ(st.minFlowLength, 45.0f);
         // The same float subtraction as the set-up is expected to make, so exact equality holds.
         // The range is 0.2, and (0.03 - 0.01) / 0.2 gives a plan-curvature slope of about 0.1.
         EXPECT_EQ(st.gradRange, 0.5f - 0.3f);
         EXPECT_EQ(st.planCurvSlope, (0.03f - 0.01f) / (0.5f - 0.3f));
       }},
      {"",
       [](SetupRun&) {
         // Defaults: 3 cells of flow length, the cutoffs, 50 m of cut and 5 m of depth, exponent 2.
         const DEM_SetupSettings& st = settings();
         EXPECT_EQ(st.minFlowLength, 30.0f);
         EXPECT_EQ(st.lowGradLimit, 0.25f);
         EXPECT_EQ(st.highGradLimit, 0.4f);
         // Lengths follow the cell size: 3 x 10 m for the flow length and 5 x 10 m for the cut.
         EXPECT_EQ(st.cutLength, 50.0f);
         EXPECT_EQ(st.cutDepth, 5.0f);
         EXPECT_EQ(st.slopeExponent, 2.0f);
         EXPECT_TRUE(st.useSpecificArea);
       }},
      {"CALIBRATE:\n",
       [](SetupRun&) {
         // Calibration sets both plan-curvature thresholds to 100; with "no" they remain at 0.
         EXPECT_EQ(settings().planCurvLow, 100.0f);
         EXPECT_EQ(settings().planCurvHigh, 100.0f);
       }},
      {"CALIBRATE: no\n", [](SetupRun&) { EXPECT_EQ(settings().planCurvLow, 0.0f); }},
      {"WENDLOW EXCAVATE: LENGTH=70, Depth=2\n",
       [](SetupRun&) {
         EXPECT_EQ(settings().cutLength, 70.0f);
         EXPECT_EQ(settings().cutDepth, 2.0f);
       }},
      {"WENDLOW EXCAVATE: Length=80, DEPTH=3\n", [](SetupRun&) { EXPECT_EQ(settings().cutDepth, 3.0f); }},
      {"FILL HOLES:\nCONDITIONED DEM: <dir>/one.flt\n",
       [](SetupRun& s) { EXPECT_TRUE(fs::exists(s.dir.file("one.flt"))); }},
      {"FILL HOLES:\nCONDITIONED DEM FILE NAME: <dir>/two\nOUTPUT CONDITIONED DEM: <dir>/three\n",
       [](SetupRun& s) {
         // A later name replaces an earlier one, so only the last file is written. FILL HOLES is
         // in these cases because the conditioned DEM is written only if the DEM was conditioned.
         EXPECT_FALSE(fs::exists(s.dir.file("two.flt")));
         EXPECT_TRUE(fs::exists(s.dir.file("three.flt")));
       }},
      // Keywords are upper case: a lower-case path is skipped (the DEM is still found).
      {"path: /nowhere/\n", [](SetupRun& s) { EXPECT_EQ(s.dem.path, s.dir.path() + "/"); }},
  };
  for (const Case& c : cases) {
    SetupRun s;
    // The channel mask cases need this raster on disk, as a mask file that cannot be found fails
    // the set-up. It is all zeros and has the DEM's frame.
    testing::write_tiny_flt(s.dir.file("mask"), Rows(5, std::vector<float>(6, 0.0f)), 1000.0, 2000.0, 10.0);
    std::string lines = c.lines;
    // The search starts over after each replacement, which ends because the folder's own path does
    // not contain "<dir>".
    for (size_t p; (p = lines.find("<dir>")) != std::string::npos;) lines.replace(p, 5, s.dir.path());
    s.run(lines);
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(s.dem.status, 0);
    c.check(s);
  }
}

// FILL DEM HOLES fills the DEM's missing cells whatever NODATA names them by: the value the DEM's
// header declares (32767 here) means the same cells as the default -9999, and the chain gives the
// same accum_ byte for byte. Without filling the two voids stay missing, so the areas differ.
TEST(InitFlowDirection, FillingWithTheDeclaredNodataGivesTheDefaultRun) {
  // 14 x 12 cells of 10 m falling south-east, with two small voids and one on the edge.
  Rows z(12, std::vector<float>(14));
  // The plane drops 6 m per row and 4 m per column. The added pattern is at most 1.2 m, so it
  // roughens the surface without turning a slope uphill.
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 14; ++c)
      z[r][c] = 400.0f - 6.0f * static_cast<float>(r) - 4.0f * static_cast<float>(c) +
                static_cast<float>((r * 7 + c * 3) % 5) * 0.3f;
  // Pairs are row and column from 0: three joined cells, a single one, and one in the top row.
  // 32767 is also passed to SetupRun as the nodata value the header declares.
  for (auto [r, c] : {std::pair{3, 4}, {3, 5}, {4, 4}, {8, 9}, {0, 6}}) z[r][c] = 32767.0f;
  // Runs the set-up, flow directions and accumulation in that order, each working on the DEM the
  // one before left. Returns the bytes of accum_t.flt and, when filling was asked for, two filled
  // elevations and the echoed nodata line.
  auto chain = [&](const std::string& fill) {
    SetupRun s(z, 10.0, 32767.0);
    s.run(fill);
    EXPECT_EQ(s.dem.status, 0) << fill;
    {
      ConsoleCapture quiet;
      FlowDirection(s.dem);
      EXPECT_EQ(s.dem.status, 0) << fill;
      AccumulateFlow(s.dem);
      EXPECT_EQ(s.dem.status, 0) << fill;
    }
    R4GRID_TYPE cond;
    // Without filling no conditioned DEM is written, so `cond` stays unsized and the next lines
    // add nothing from it.
    if (!fill.empty()) ReadGrid(cond, s.dir.file("elevCond_t"));
    std::vector<std::string> out = {testing::read_text_file(s.dir.file("accum_t.flt"))};
    // (5, 4) and (10, 9) are one cell from each inner void, [3][4] and [8][9] in the rows above.
    if (cond.sized) out.push_back(std::to_string(cond.val(5, 4)) + " " + std::to_string(cond.val(10, 9)));
    for (const std::string& l : s.console)
      if (l.rfind("   nodata          =", 0) == 0) out.push_back(l);
    return out;
  };
  const std::vector<std::string> byDefault = chain("FILL DEM HOLES:\n");
  const std::vector<std::string> byDeclared = chain("FILL DEM HOLES: NODATA = 32767\n");
  const std::vector<std::string> unfilled = chain("");
  // Accumulation, elevations and echo: fewer than three entries would make the indexing below run
  // past the end.
  ASSERT_EQ(byDefault.size(), 3u);
  ASSERT_EQ(byDeclared.size(), 3u);
  EXPECT_FALSE(byDefault[0].empty());
  // Compared inside EXPECT_TRUE, so a mismatch prints the short message instead of two binary
  // files.
  EXPECT_TRUE(byDeclared[0] == byDefault[0]) << "accum_ differs";
  // The voids hold elevations in both conditioned DEMs; the echo keeps the value the file gave.
  EXPECT_EQ(byDeclared[1], byDefault[1]);
  EXPECT_EQ(byDefault[1].find("-9999"), std::string::npos) << byDefault[1];
  EXPECT_EQ(byDefault[2], "   nodata          = -9999.0");
  EXPECT_EQ(byDeclared[2], "   nodata          = 32767.0");
  EXPECT_TRUE(unfilled[0] != byDefault[0]) << "the voids took no part";
}

// A DEM whose .prj is geographic ends the set-up at its header, before any elevation is read or
// layer written, with the one line that names degrees and the import command.
TEST(InitFlowDirection, ADemInDegreesEndsTheRunAtItsHeader) {
  SetupRun s;
  // The set-up looks for the projection file beside the raster, under the same stem.
  testing::write_text_file(s.dir.file("elev_t.prj"),
                           "GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\"]]");
  testing::write_text_file(s.dir.file("in.txt"), s.head() + "FILL DEM HOLES:\n");
  ConsoleCapture cap;
  // This refusal is thrown as RunStopped, unlike the failures that set dem.status to -1. The call
  // is made directly instead of through run(), because the capture has to survive the exception.
  EXPECT_THROW(InitFlowDirection(s.dem, s.dir.file("in.txt")), RunStopped);
  const Lines lines = cap.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " " + degrees_refusal_line(s.dir.file("elev_t"), s.dir.file("elev_t.prj")));
  // The header line was printed but the filling line was not, which places the stop between the
  // two.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), " Filling data holes in the DEM"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Loading DEM header information"), lines.end());
  EXPECT_FALSE(fs::exists(s.dir.file("elevCond_t.flt")));
  EXPECT_FALSE(fs::exists(s.dir.file("grad_20_t.flt")));
}

TEST(InitFlowDirection, KeywordValuesThatAreNoNumbersFailWithTheirMessage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FILL DEM HOLES: NODATA=x", "Input file FILL DEM HOLES: cannot read NODATA value"},
      {"FILL DEM HOLES: MINELEV=x", "Input file FILL DEM HOLES: cannot read MINELEV value"},
      {"FILL DEM HOLES: MAXSIZE=", "Input file FILL DEM HOLES: cannot read maxSize value"},
      {"EXCAVATE LINE: RADIUS=x", "Input file, Error reading RADIUS for LINE EXCAVATE"},
      {"LINE EXCAVATE: DEBUG=yes", "LINE EXCAVATE file not specified"},
      {"CHANNEL MASK: FILE=<dir>/none", "Cannot find channel mask file <dir>/none"},
      {"CHANNEL MASK: DIG=x", "Input file; Error reading dig value for channel mask"},
      {"CHANNEL MASK: RADIUS=x", "Input file; Error reading RADIUS value for channel mask"},
      {"CHANNEL MASK: MAXSLOPE=x", "Input file; Error reading MAXIMUM SLOPE for channel mask"},
      {"NODATA MASK: FILE=<dir>/none.shp", "Cannot find nodata mask <dir>/none.shp"},
      {"NODATA MASK: ELEVATION CUTOFF=x", "Input file, Error reading ELEVATION CUTOFF for NODATA MASK"},
      {"AREA SLOPE THRESHOLD LOW GRADIENT: x",
       "Input file, Error reading AREA SLOPE THRESHOLD for LOW GRADIENT"},
      {"AREA SLOPE THRESHOLD HIGH GRADIENT: x",
       "Input file; Error reading AREA SLOPE THRESHOLD for HIGH GRADIENT"},
      {"SLOPE EXPONENT: x", "Input file; Error reading SLOPE EXPONENT"},
      {"LOW GRADIENT UPPER LIMIT: x", "Input file; Error reading LOW GRADIENT UPPER LIMIT"},
      {"HIGH GRADIENT LOWER LIMIT: x", "Input file; Error reading HIGH GRADIENT LOWER LIMIT"},
      {"PLAN CURVATURE THRESHOLD LOW GRADIENT: x",
       "Input file; Error reading PLAN CURVATURE THRESHOLD LOW GRADIENT"},
      {"PLAN CURVATURE THRESHOLD HIGH GRADIENT: x",
       "Input file; Error reading PLAN CURVATURE THRESHOLD HIGH GRADIENT"},
      {"MINIMUM THRESHOLD FLOW LENGTH: x", "Input file; Error reading MINIMUM THRESHOLD FLOW LENGTH"},
      {"WENDLOW EXCAVATE: LENGTH=x", "Input file; Error reading CUT LENGTH for keyword EXCAVATE"},
      {"WENDLOW EXCAVATE: DEPTH=x", "Input file; Error reading CUT DEPTH for keyword EXCAVATE"},
      {"DEM ID:", "Input file, missing argument for keyword DEM ID"},
      {"NODATA MASK:", "Input file, missing argument for keyword NODATA MASK"},
  };
  // The console must hold exactly these three lines. The header message is absent, so a bad value
  // ends the set-up while the keywords are still being read, before the DEM is opened.
  for (const auto& [line0, message0] : cases) {
    SetupRun s;
    std::string line = line0, message = message0;
    for (size_t p; (p = line.find("<dir>")) != std::string::npos;) line.replace(p, 5, s.dir.path());
    // Some messages quote the path, so the placeholder is replaced in the expected text as well.
    for (size_t p; (p = message.find("<dir>")) != std::string::npos;) message.replace(p, 5, s.dir.path());
    s.run(line + "\n");
    SCOPED_TRACE(line);
    EXPECT_EQ(s.dem.status, -1);
    EXPECT_EQ(s.console, (Lines{"", " ERROR: InitFlowDirection in DEM_Module", " " + message}));
  }
  // The drain-point keyword's own form carries no routine line.
  SetupRun s;
  s.run("CLOSED DEPRESSION DRAIN POINT FILE:\n");
  EXPECT_EQ(s.dem.status, -1);
  EXPECT_EQ(s.console,
            (Lines{"", " Input file; missing argument for keyword CLOSED DEPRESSION DRAIN POINT FILE"}));
}

TEST(InitFlowDirection, ShiftsTheLowestCellToTheBaseElevationAndPrintsTheSetUp) {
  SetupRun s;
  s.run("");
  ASSERT_EQ(s.dem.status, 0);
  EXPECT_EQ(s.dem.baseElev, 1.0f);
  // The shift is the minimum less the base elevation, 250 - 1. The lowest cell then stands at 1
  // and every valid cell above 0, which leaves 0 free to mark nodata: 300 becomes 51.
  EXPECT_EQ(s.dem.elevShift, 249.0f);
  EXPECT_EQ(s.dem.elev.nodata, 0.0f);
  EXPECT_EQ(s.dem.elev.val(6, 1), 1.0f);   // 250
  EXPECT_EQ(s.dem.elev.val(1, 1), 51.0f);  // 300
  EXPECT_EQ(s.dem.elev.val(2, 2), 0.0f);   // nodata
  const std::string d = s.dir.path() + "/";
  // The complete output in order, so a line that is added, dropped or moved anywhere in the set-up
  // fails here. Values not set in the keyword file appear with their defaults.
  const Lines want = {
      " Loading DEM header information",
      "",
      " DEM file: " + d + "elev_t",
      " 6 columns",
      " 5 rows",
      " Cellsize = 10.0",
      " DEM units = meters",
      "   nodata = -9999.0",
      "  Zero elevation values included",
      "  Length scale for slope calculation (m) : 20.0",
      "  Low-gradient cutoff                    : 0.25",
      "  High-gradient cutoff                   : 0.4",
      "  Lower area-slope threshold             : 2000.0",
      "  Upper area-slope threshold             : 200.0",
      "  Lower plan curvature threshold         : 0.0",
      "  Upper plan curvature threshold         : 0.0",
      "  Minimum curvature length (m)           : 30.0",
      "",
      "  Minimum elevation = 250.0",
      "  Maximum elevation = 300.0",
      "",
      "",
      " Calculating surface metrics",
      " Created gradient flt raster " + d + "grad_20_t",
      " Created plan curvature flt raster " + d + "plan_20_t",
      " Created bcont flt raster " + d + "Bcont_20_t",
  };
  EXPECT_EQ(s.console, want);
  // Nothing conditioned: no conditioned DEM, no DEM0.
  EXPECT_FALSE(fs::exists(s.dir.file("elevCond_t.flt")));
  // DEM0 keeps the conditioned elevations from before the shift and is filled only when something
  // was conditioned.
  EXPECT_FALSE(dem_module_state().DEM0.elev.sized);
}

TEST(InitFlowDirection, ZeroIsNodataTakesTheMinimumAboveZero) {
  Rows z = plane();
  // With zero as nodata, this negative cell is missing as well as the zero cell. The minimum is
  // therefore still 250, the shift 249, and the 280 in column 3 becomes 31.
  z[0][0] = -10.0f;
  z[0][1] = 0.0f;
  SetupRun s(z);
  s.run("ZERO IS NODATA: yes\n");
  ASSERT_EQ(s.dem.status, 0);
  EXPECT_EQ(s.dem.elevShift, 249.0f);
  EXPECT_EQ(s.dem.elev.val(1, 1), 0.0f);
  EXPECT_EQ(s.dem.elev.val(2, 1), 0.0f);
  EXPECT_EQ(s.dem.elev.val(3, 1), 31.0f);
}

TEST(InitFlowDirection, FeetDemsConvertTheHeaderAndUnknownUnitsAreMetric) {
  {
    SetupRun s(plane(), 100.0);
    s.run("DEM UNITS: f\n");
    ASSERT_EQ(s.dem.status, 0);
    EXPECT_EQ(s.dem.units, 'f');
    // Cell size and corner are converted: 100 x 0.3048 = 30.48 and 1000 x 0.3048 = 304.8. The feet
    // header keeps the file's own numbers.
    EXPECT_DOUBLE_EQ(s.dem.cellsize, 30.48);
    EXPECT_DOUBLE_EQ(s.dem.xmin, 304.8);
    EXPECT_EQ(dem_module_state().feetHeader.cellsize, 100.0);
    EXPECT_EQ(dem_module_state().feetHeader.xmin, 1000.0);
    // Defaults from the cell size in metres.
    EXPECT_EQ(settings().cutLength, 5.0f * 30.48f);
    EXPECT_EQ(settings().minFlowLength, 3.0f * 30.48f);
    const std::string stars(55, '*');
    const Lines banner = {" DEM units = feet",
                          " " + stars,
                          " All values in Omberlin_parameters file are metric units",
                          "  DEM unit conversions are done internally",
                          "  Output grids are converted back to english units",
                          " " + stars};
    auto at = std::find(s.console.begin(), s.console.end(), " DEM units = feet");
    ASSERT_NE(at, s.console.end());
    EXPECT_EQ(Lines(at, at + 6), banner);
    // Elevations in metres: 250 ft is the lowest.
    EXPECT_FLOAT_EQ(s.dem.elevShift, 250.0f * 0.3048f - 1.0f);
  }
  {
    SetupRun s;
    // The unit is reported as the capital F. That is not the accepted "f", so the DEM stays metric
    // and nothing is converted.
    s.run("DEM UNITS: Feet\n");
    ASSERT_EQ(s.dem.status, 0);
    EXPECT_EQ(s.dem.units, 'm');
    auto at = std::find(s.console.begin(), s.console.end(), " Unknown DEM units: F");
    ASSERT_NE(at, s.console.end());
    EXPECT_EQ(*(at + 1), " Assuming metric");
    EXPECT_EQ(s.dem.cellsize, 10.0);
    EXPECT_EQ(settings().cutLength, 50.0f);
  }
}

TEST(InitFlowDirection, LengthScaleNamesTheMetricLayersAndZeroFails) {
  {
    SetupRun s;
    // Rounded to whole metres for the file names, so 30.4 gives 30.
    s.dem.lengthScale = 30.4;
    s.run("");
    ASSERT_EQ(s.dem.status, 0);
    const std::string d = s.dir.path() + "/";
    for (const char* stem : {"grad_30_t", "plan_30_t", "Bcont_30_t"}) {
      EXPECT_TRUE(fs::exists(d + stem + ".flt")) << stem;
      EXPECT_TRUE(fs::exists(d + stem + ".hdr")) << stem;
    }
    EXPECT_EQ(s.dem.gradFile, d + "grad_30_t");
    EXPECT_EQ(s.dem.planFile, d + "plan_30_t");
    EXPECT_EQ(s.dem.bconFile, d + "Bcont_30_t");
    // The stored names find the layers again.
    s.dem.DestroyLayer("grad");
    s.dem.GetGrad();
    EXPECT_EQ(s.dem.status, 0);
    EXPECT_EQ(length_scale_text(9999.4), "9999");
    // The text is at most four characters wide: 9999.4 still rounds to 9999, while 10000 does not
    // fit and becomes asterisks. Halves round up, so 2.5 gives 3.
    EXPECT_EQ(length_scale_text(10000.0), "****");
    EXPECT_EQ(length_scale_text(2.5), "3");
  }
  {
    SetupRun s;
    s.dem.lengthScale = 0.0;
    s.run("");
    EXPECT_EQ(s.dem.status, -1);
    // A length scale of zero is found only when the surface metrics are calculated, after the
    // header and elevation lines, so just the end of the output is compared.
    const Lines tail(s.console.end() - 6, s.console.end());
    EXPECT_EQ(tail, (Lines{"", " ERROR: CalcSurfaceMetrics in DEM_MODULE", " Length scale not set", "",
                           " ERROR: InitFlowDirection in DEM_Module", " CalcSurfaceMetrics failed"}));
  }
}

TEST(InitFlowDirection, HugeNegativeNodataCellsAreMissingNotShifted) {
  Rows z = plane();
  z[1][1] = -3.4028235e38f;
  // This cell was 250, but 250 also stands in the rest of the last column, so the minimum and the
  // shift do not change. Were the huge value taken as an elevation, it would become the minimum
  // and the shift would be useless.
  z[4][5] = -3.4028235e38f;
  SetupRun s(z, 10.0, -3.4028235e38);
  s.run("");
  ASSERT_EQ(s.dem.status, 0);
  EXPECT_EQ(s.dem.elevShift, 249.0f);
  EXPECT_EQ(s.dem.elev.val(2, 2), 0.0f);
  EXPECT_EQ(s.dem.elev.val(6, 5), 0.0f);
  EXPECT_EQ(s.dem.elev.val(6, 4), 1.0f);
  // The derived layers use -9999 for missing cells, whatever value the DEM file declares.
  EXPECT_EQ(s.dem.grad.val(6, 5), -9999.0f);
}

// A DEM whose nodata lies above its elevations (32767, 3.4028235e38): its missing cells are missing
// as with -9999, the DEM's grids take -9999, and the console shows the value the file declares.
TEST(InitFlowDirection, NodataAboveTheElevationsGivesTheSameSetUp) {
  struct Case {
    double nodata;
    // Null where the test makes no claim about how the value is printed.
    const char* line;
  };
  for (const Case& c : {Case{32767.0, "   nodata = 32767.0"}, Case{3.4028235e38, nullptr}}) {
    SCOPED_TRACE(c.nodata);
    Rows z = plane();
    z[1][1] = static_cast<float>(c.nodata);
    z[4][5] = static_cast<float>(c.nodata);
    SetupRun s(z, 10.0, c.nodata);
    s.run("");
    ASSERT_EQ(s.dem.status, 0);
    EXPECT_EQ(s.dem.nodata, -9999.0f);
    // The file's value is kept beside the internal -9999, because the console has to show what the
    // file declares.
    EXPECT_EQ(s.dem.fileNodata, static_cast<float>(c.nodata));
    EXPECT_EQ(s.dem.elevShift, 249.0f);
    // Read as an elevation, 32767 would appear here as 32518 after the shift of 249.
    EXPECT_EQ(s.dem.elev.val(2, 2), 0.0f);
    EXPECT_EQ(s.dem.elev.val(6, 5), 0.0f);
    EXPECT_EQ(s.dem.elev.val(6, 4), 1.0f);
    EXPECT_EQ(s.dem.grad.val(6, 5), -9999.0f);
    EXPECT_EQ(s.dem.grad.nodata, -9999.0f);
    if (c.line != nullptr) {
      EXPECT_NE(std::find(s.console.begin(), s.console.end(), c.line), s.console.end());
    }
  }
}

TEST(InitFlowDirection, SetUpFailuresReportAndStop) {
  {
    SetupRun s;
    // Without head() the file names a path and an ID but gives neither threshold.
    s.run("PATH: " + s.dir.path() + "/\nDEM ID: t\n", false);
    EXPECT_EQ(s.dem.status, -1);
    EXPECT_EQ(Lines(s.console.end() - 2, s.console.end()),
              (Lines{" ERROR: InitFlowDirection in DEM_Module", " Required threshold parameter missing"}));
  }
  {
    SetupRun s;
    // Replaces the ID from head(), so the set-up looks for elev_other, which does not exist.
    s.run("DEM ID: other\n");
    EXPECT_EQ(s.dem.status, -1);
    EXPECT_EQ(Lines(s.console.end() - 2, s.console.end()),
              (Lines{" ERROR: InitFlowDirection in DEM_Module", " readheader failed"}));
  }
  {
    SetupRun s;
    ConsoleCapture cap;
    // Called directly, since run() would first write the keyword file that has to be missing.
    InitFlowDirection(s.dem, s.dir.file("missing.txt"));
    EXPECT_EQ(s.dem.status, -1);
    EXPECT_EQ(cap.lines().back(), " NewInputFile failed for " + s.dir.file("missing.txt"));
  }
  {
    // Equal cutoffs: no division by zero, the plan-curvature slope is 0.
    SetupRun s;
    s.run("LOW GRADIENT UPPER LIMIT: 0.3\nHIGH GRADIENT LOWER LIMIT: 0.3\n");
    EXPECT_EQ(s.dem.status, 0);
    EXPECT_EQ(settings().gradRange, 0.0f);
    EXPECT_EQ(settings().planCurvSlope, 0.0f);
  }
}

TEST(InitFlowDirection, ConditionedDemIsWrittenOnlyWhenTheDemIsConditioned) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  // Used for its folder only. It holds the shapefiles that every case reads, so it must live until
  // the loop is done.
  SetupRun probe;
  // A polygon over the three western columns (x 1000..1030), a point on cell (4, 3) and a line
  // along row 4.
  const std::string poly = shapefile_test::make_shapefile(
      probe.dir, "poly", "WKT,ID\n\"POLYGON ((1001 2001,1001 2049,1029 2049,1029 2001,1001 2001))\",1\n",
      "POLYGON");
  // The grid's lower left corner is at 1000, 2000 and it has five 10 m rows, so its top is at
  // 2050. The point at x 1035, y 2025 is in column 4 and row 3; the line at y 2015 runs along row
  // 4.
  const std::string pts =
      shapefile_test::make_shapefile(probe.dir, "pts", "WKT,ID\n\"POINT (1035 2025)\",1\n", "POINT");
  const std::string line = shapefile_test::make_shapefile(
      probe.dir, "line", "WKT,ID\n\"LINESTRING (1005 2015,1055 2015)\",1\n", "LINESTRING");
  ASSERT_FALSE(poly.empty() || pts.empty() || line.empty());
  struct Case {
    std::string lines;
    bool written;
  };
  const std::vector<Case> cases = {
      {"CLOSED DEPRESSION DRAIN POINT FILE: " + pts + ".shp\n", false},
      {"NODATA MASK: FILE=" + poly + ".shp, ELEVATION CUTOFF=285\n", true},
      {"NODATA MASK: FILE=" + poly + ", OUTSIDE=yes, INSIDE=yes\n", true},
      {"EXCAVATE LINE: FILE=" + line + ", RADIUS=0\n", true},
      {"FILL DEM HOLES:\n", true},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SetupRun s;
    s.run(cases[k].lines);
    SCOPED_TRACE(cases[k].lines);
    ASSERT_EQ(s.dem.status, 0);
    EXPECT_EQ(fs::exists(s.dir.file("elevCond_t.flt")), cases[k].written);
    // File and DEM0 go together: both exist for a conditioned DEM, and neither does otherwise.
    EXPECT_EQ(dem_module_state().DEM0.elev.sized, cases[k].written);
    const R4GRID_TYPE& e = s.dem.elev;
    switch (k) {
      case 0:
        // The drain point's cell is nodata, although nothing was written.
        EXPECT_EQ(e.val(4, 3), 0.0f);
        EXPECT_TRUE(
            s.has_line(" "
                       "Using closed depression drain points from " +
                       pts));
        break;
      case 1:
        // Inside the polygon (columns 1 to 3: 300, 290, 280), only cells below the cutoff are gone.
        EXPECT_NE(e.val(1, 3), 0.0f);
        EXPECT_NE(e.val(2, 3), 0.0f);
        // 280 is below the cutoff of 285 and is removed, while 300 and 290 are above it. Column 4,
        // at 270, is below it too but lies outside the polygon.
        EXPECT_EQ(e.val(3, 3), 0.0f);
        EXPECT_NE(e.val(4, 3), 0.0f);
        EXPECT_TRUE(
            s.has_line(" "
                       "Using nodataMask " +
                       poly));
        break;
      case 2:
        // OUTSIDE then INSIDE: still an outside mask.
        EXPECT_NE(e.val(1, 3), 0.0f);
        // Columns 4 to 6 lie outside the polygon and are removed; the INSIDE=yes that follows does
        // not turn the mask around.
        EXPECT_EQ(e.val(4, 3), 0.0f);
        EXPECT_EQ(e.val(6, 5), 0.0f);
        break;
      case 3:
        // Every cell of row 4 lowered to the lowest on the line, 250 (shifted to 1).
        for (int c = 1; c <= 6; ++c) EXPECT_EQ(e.val(c, 4), 1.0f) << c;
        EXPECT_TRUE(
            s.has_line(" "
                       "Excavating based on " +
                       line));
        break;
      default:
        break;
    }
    if (cases[k].written) {
      // The conditioned DEM holds the elevations before the shift, and GDAL reads them so.
      const auto r = testing::gdal_aaigrid(s.dir.file("elevCond_t.flt"));
      ASSERT_EQ(r.status, 0) << r.output;
      EXPECT_NE(r.output.find("ncols        6"), std::string::npos) << r.output;
      const R4GRID_TYPE& d0 = dem_module_state().DEM0.elev;
      EXPECT_EQ(d0.val(1, 1), 300.0f);
      // The shift is taken from the DEM because it is not 249 in every case: with only columns 1
      // to 3 left, the minimum is 280 and the shift 279.
      EXPECT_EQ(d0.val(1, 1) - s.dem.elevShift, e.val(1, 1));
      EXPECT_TRUE(
          s.has_line(" "
                     "Created flt raster for Conditioned DEM " +
                     s.dir.path() + "/elevCond_t"));
    }
  }
}

TEST(InitFlowDirection, ConditionedDemThatCannotBeWrittenEndsWithFailure) {
  SetupRun s;
  // The folder does not exist, so writing fails, and filling is asked for so that there is
  // something to write.
  s.run("FILL HOLES:\nCONDITIONED DEM: " + s.dir.path() + "/no/such/folder/c\n");
  EXPECT_EQ(s.dem.status, -1);
  EXPECT_TRUE(
      s.has_line(" "
                 "WriteFlt failed for conditioned DEM"));
  // The rest of the set-up was done.
  EXPECT_EQ(s.dem.elevShift, 249.0f);
  EXPECT_TRUE(s.dem.grad.sized);
}

TEST(InitFlowDirection, MetricRastersOpenInGdal) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  SetupRun s;
  s.run("");
  ASSERT_EQ(s.dem.status, 0);
  for (const char* stem : {"grad_20_t", "plan_20_t", "Bcont_20_t"}) {
    const auto r = testing::gdalinfo_json(s.dir.file(std::string(stem) + ".flt"));
    ASSERT_EQ(r.status, 0) << r.output;
    // Columns come first, then rows, exactly as the JSON prints them.
    EXPECT_NE(r.output.find("\"size\":[\n    6,\n    5\n  ]"), std::string::npos) << stem << r.output;
  }
  R4GRID_TYPE g;
  ReadGrid(g, s.dir.file("grad_20_t"));
  ASSERT_EQ(g.status, 0);
  // The layer read back from file must equal the one in memory exactly, so no precision is lost in
  // writing.
  EXPECT_EQ(g.val(3, 3), s.dem.grad.val(3, 3));
}

}  // namespace
}  // namespace kestrand
