// Whole Dorvique runs, in-process and as the executable: console lines, the grids written, their
// values on planes, D8 from a flow-angle layer, write failures, and the demo keyword file.
#include "dorvique/dorvique.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "dorvique_fixture.h"
#include "platform/clock.h"
#include "tests/support/gdal_probe.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::dorvique::testing {
namespace {

using kestrand::testing::read_text_file;

// Most plane tests use 10 m cells, where a LENGTH SCALE of 20 gives a sampling circle with a
// radius of one cell, by the same ratio that makes 2000 m a radius of 100 cells.
constexpr int kN = 24;
constexpr double kCell = 10.0;

// Cell (col, row) of an n-column raster, northern row first.
float cell(const std::vector<float>& cells, int col, int row, int ncols = kN) {
  // Both indices count from 1. Cell (6, 6) of a 12-column grid is element 5 * 12 + 5 = 65. Nothing
  // is bounds-checked here, so callers assert the vector's size first, and a grid that is not kN
  // columns wide must pass its own ncols.
  return cells[static_cast<size_t>(row - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(col - 1)];
}

// The empty subclass gives the tests their suite name. The helpers stay in DorviqueRunTest, whose
// public static read_cells is also used by the demo test, which has no fixture.
class DorviqueRun : public DorviqueRunTest {};

TEST_F(DorviqueRun, WritesBannerListAndClosingLines) {
  // A fixed clock makes the start time comparable as text: 14:07 must come out as 2:07 PM.
  set_clock_source([] { return LocalDateTime{2024, 3, 5, 14, 7, 9, 0}; });
  write_dem(plane_rows(8, kCell, 0.1), kCell);
  const std::string input = write_input("LENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = " + out("s") + "\n");
  ConsoleCapture cap;
  const int status = run_with({input});
  // The fixed clock is dropped before the first ASSERT, because a failing ASSERT returns from the
  // test at once and would otherwise leave the clock set for the tests that follow.
  set_clock_source({});
  EXPECT_EQ(status, 0);
  // The request name and the reported name differ: SLOPE appears under that name in the list of
  // grids, but its file is announced as GRADIENT.
  const std::vector<std::string> expected = {
      " " + std::string(48, '='),
      "               PROGRAM Dorvique",
      "                March 19, 2014",
      " " + std::string(48, '-'),
      "",
      " Started March 5, 2024 at 2:07 PM",
      "",
      "",
      " Grids to construct:",
      " SLOPE",
      "",
      " Calculating surface metrics",
      " Scale length: 20.0",
      " Created GRADIENT file " + out("s"),
      "",
      " " + std::string(45, '='),
      "              Dorvique Done",
      " " + std::string(45, '-'),
  };
  const std::vector<std::string> lines = cap.lines();
  // Four more lines must follow the fixed block: Started, Done, Elapsed and a final blank. The
  // check also keeps the iterator range and the indexed reads below inside the vector.
  ASSERT_GE(lines.size(), expected.size() + 4);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())),
            expected);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test. It
  // leaves out the tail of the line. Unlike the opening line, this one carries on past the
  // minutes.
  EXPECT_EQ(lines[expected.size()].rfind(" Started March 5, 2024 at 2:07:", 0), 0u) << lines[expected.size()];
  EXPECT_EQ(lines[expected.size() + 1].rfind(" Done    March 5, 2024 at", 0), 0u);
  EXPECT_EQ(lines[expected.size() + 2].rfind(" Elapsed CPU (seconds): ", 0), 0u);
  EXPECT_EQ(lines.back(), "");
  // The stamps of the output header.
  const std::string header = read_text_file(out("s.hdr"));
  EXPECT_NE(header.find("Created by: Dorvique"), std::string::npos) << header;
  EXPECT_NE(header.find("Compiled on: March 19, 2014"), std::string::npos);
  // The header pads the day to two characters, hence two blanks before the 5, while the console
  // prints it with one.
  EXPECT_NE(header.find("Created on: March  5, 2024"), std::string::npos);
}

// The plane rises 0.1 per metre towards the east, so every cell drains west into its neighbour.
// That gives the values expected below: slope 0.1, no curvature and one inflowing cell for PIN.
TEST_F(DorviqueRun, PlaneGivesItsSlopeFlatCurvaturesAndUnitConvergence) {
  write_dem(plane_rows(kN, kCell, 0.1), kCell);
  // One run makes all six grids, so they share one length scale. The GEP cap of 50 is far above
  // the 0.1 expected on this plane and must not alter it.
  const std::string input = write_input(
      "LENGTH SCALE: 20\n"
      "GRID: SLOPE, OUTPUT FILE = " +
      out("slope") +
      "\n"
      "GRID: PLAN CURVATURE, OUTPUT FILE = " +
      out("plan") +
      "\n"
      "GRID: PROFILE CURVATURE, OUTPUT FILE = " +
      out("prof.flt") +
      "\n"
      "GRID: BCONTOUR, OUTPUT FILE = " +
      out("bcon") +
      "\n"
      "GRID: PIN, OUTPUT FILE = " +
      out("pin") +
      "\n"
      "GRID: GEP, MAX VALUE = 50, OUTPUT FILE = " +
      out("gep") + "\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_with({input}), 0);
  const std::vector<std::string> lines = cap.lines();
  // PROFILE CURVATURE is left out of this loop because its whole line, with the file name, is
  // compared below.
  for (const char* l : {" Created GRADIENT file ", " Created PLAN CURVATURE file ", " Created BCONTOUR file ",
                        " Created PIN file ", " Created GEP file "})
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& s) {
      return s.rfind(l, 0) == 0;
    })) << l;
  // ".flt" of an OUTPUT FILE is dropped and added again.
  EXPECT_TRUE(has_line(lines, " Created PROFILE CURVATURE file " + out("prof")));
  EXPECT_TRUE(std::filesystem::exists(out("prof.flt")));
  EXPECT_TRUE(std::filesystem::exists(out("prof.hdr")));

  const auto slope = read_cells(out("slope")), plan = read_cells(out("plan")), prof = read_cells(out("prof")),
             bcon = read_cells(out("bcon")), pin = read_cells(out("pin")), gep = read_cells(out("gep"));
  // The size check has to stop the test on failure, since cell() would otherwise read past the end
  // of a short vector.
  for (const auto* g : {&slope, &plan, &prof, &bcon, &pin, &gep})
    ASSERT_EQ(g->size(), static_cast<size_t>(kN * kN));
  // A margin of three cells is left on each side, so rows and columns 4 to 21 are compared, where
  // the circle lies wholly on the DEM. The heights are stored as floats near 100 and a step of 0.1
  // is not exact, which is why all but PIN get a tolerance.
  for (int row = 4; row <= kN - 3; ++row) {
    for (int col = 4; col <= kN - 3; ++col) {
      SCOPED_TRACE(::testing::Message() << "col " << col << " row " << row);
      EXPECT_NEAR(cell(slope, col, row), 0.1f, 1e-5);
      EXPECT_NEAR(cell(plan, col, row), 0.0f, 1e-5);
      EXPECT_NEAR(cell(prof, col, row), 0.0f, 1e-5);
      EXPECT_NEAR(cell(bcon, col, row), 1.0f, 1e-5);
      EXPECT_EQ(cell(pin, col, row), 1.0f);
      EXPECT_NEAR(cell(gep, col, row), 0.1f, 1e-5);
    }
  }
  // The eastern column has no eastern neighbour to drain into it.
  EXPECT_EQ(cell(pin, kN, kN / 2), 0.0f);
}

// The plane's slope of 0.1 is below the minimum of 0.2. The result must be 0 in the border cells
// too, so the loop covers the whole raster without a margin.
TEST_F(DorviqueRun, MinSlopeAboveThePlaneSlopeZeroesEveryGepCell) {
  write_dem(plane_rows(kN, kCell, 0.1), kCell);
  const std::string input =
      write_input("LENGTH SCALE: 20\nGRID: GEP, MIN SLOPE = 0.2, OUTPUT FILE = " + out("gep") + "\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_with({input}), 0);
  const auto gep = read_cells(out("gep"));
  // Without this check an empty raster would pass, because the loop below would have nothing to
  // compare.
  ASSERT_EQ(gep.size(), static_cast<size_t>(kN * kN));
  for (float v : gep) EXPECT_EQ(v, 0.0f);
}

TEST_F(DorviqueRun, NodataCellsStayNodataInEveryGrid) {
  auto rows = plane_rows(12, kCell, 0.1);
  // Zero-based [5][5] is column 6, row 6 in the one-based terms of cell() used below.
  rows[5][5] = -32768.0f;
  // The DEM is written before the header text below, so that the hand-written header is the one in
  // place when the run starts.
  write_dem(rows, kCell, "t", -32768.0);
  // The header with the label spelling the header reader knows.
  kestrand::testing::write_text_file(dir.file("elev_t.hdr"),
                                     "NCOLS 12\nNROWS 12\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\n"
                                     "NODATA_VALUE -32768\nBYTEORDER LSBFIRST\n");
  const std::string input = write_input("LENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = " + out("s") +
                                        "\nGRID: GEP, OUTPUT FILE = " + out("g") + "\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_with({input}), 0);
  const auto s = read_cells(out("s"));
  const auto g = read_cells(out("g"));
  ASSERT_EQ(s.size(), 144u);
  // The elevation grid's nodata is kept in the derived grids and named in their headers.
  const std::string header = read_text_file(out("s.hdr"));
  // The nodata value is taken from the slope grid itself. Either of two values is accepted, but
  // the header must name the same one and the GEP grid must hold it in the same cell.
  const float nodata = cell(s, 6, 6, 12);
  EXPECT_TRUE(nodata == -32768.0f || nodata == -9999.0f) << nodata;
  EXPECT_NE(header.find(nodata == -9999.0f ? "-9999" : "-32768"), std::string::npos) << header;
  EXPECT_EQ(cell(g, 6, 6, 12), nodata);
  // This cell is two rows and two columns away from the hole, beyond a one-cell circle, so it must
  // still have a real slope.
  EXPECT_GT(cell(s, 8, 8, 12), 0.0f);
}

// A length scale far beyond the DEM (a mistyped 1e20, or 1e7) ends like any run: every grid
// equals the one of a length scale whose circle already leaves this 12 x 10 DEM on every side
// (2000 m: radius 100 cells), since the radius shrinks by whole cells to the same circle.
TEST_F(DorviqueRun, FarReachingLengthScaleEndsWithTheGridsOfTheShrunkenCircle) {
  // The seed is fixed so that a failure can be repeated. The heights themselves do not matter,
  // since the three runs are compared with one another on the same DEM.
  std::mt19937 rng(81);
  std::uniform_real_distribution<float> u(0.0f, 50.0f);
  std::vector<std::vector<float>> rows(10, std::vector<float>(12));
  // The first draw decides whether the cell is a hole: below 5 out of 50, so about one cell in
  // ten. Otherwise a second draw gives a height between 100 and 150. The holes make the shrunken
  // circle meet nodata as well as the edges.
  for (auto& row : rows)
    for (float& v : row) v = u(rng) < 5.0f ? -9999.0f : 100.0f + u(rng);
  kestrand::testing::write_tiny_flt(dir.file("elev_t"), rows, 0.0, 0.0, kCell, -9999.0);
  const char* kinds[] = {"SLOPE", "PLAN CURVATURE", "PROFILE CURVATURE", "BCONTOUR", "PIN", "GEP"};
  // The scale's text goes into the names of the keyword file and the outputs, such as 1e20_5 for
  // GEP, so the runs do not overwrite each other and can be compared afterwards.
  auto run_scale = [&](const std::string& scale) {
    std::string body = "LENGTH SCALE: " + scale + "\n";
    for (int k = 0; k < 6; ++k)
      body +=
          std::string("GRID: ") + kinds[k] + ", OUTPUT FILE = " + out(scale + "_" + std::to_string(k)) + "\n";
    ConsoleCapture cap;
    EXPECT_EQ(run_with({write_input(body, "in_" + scale + ".txt")}), 0) << scale;
  };
  for (const char* scale : {"2000", "1e7", "1e20"}) run_scale(scale);
  for (int k = 0; k < 6; ++k) {
    const std::vector<float> want = read_cells(out("2000_" + std::to_string(k)));
    ASSERT_EQ(want.size(), 120u);
    for (const char* scale : {"1e7", "1e20"}) {
      const std::vector<float> got = read_cells(out(std::string(scale) + "_" + std::to_string(k)));
      ASSERT_EQ(got.size(), want.size());
      // The comparison is bit for bit, with no tolerance. It would tell 0 from -0, and it accepts
      // a NaN that has the same bits in both grids, which == would not.
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0)
            << kinds[k] << " " << scale << " cell " << i;
    }
  }
}

// A grid that cannot be written a second time is reported on the console, but the run still
// reaches its closing lines and returns 0.
TEST_F(DorviqueRun, SecondWriteOfPinFailsBecauseTheGridWasReleased) {
  write_dem(plane_rows(8, kCell, 0.1), kCell);
  const std::string input = write_input("LENGTH SCALE: 20\nGRID: PIN, OUTPUT FILE = " + out("p1") +
                                        "\nGRID: PIN, OUTPUT FILE = " + out("p2") + "\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 0);
  const std::vector<std::string> lines = cap.lines();
  EXPECT_TRUE(has_line(lines, " Created PIN file " + out("p1")));
  // The message is spelled writeflt here and writeFlt for D8. has_line compares whole lines
  // including case, so the two are not interchangeable.
  EXPECT_TRUE(has_line(lines, " writeflt failed for " + out("p2")));
  EXPECT_FALSE(std::filesystem::exists(out("p2.flt")));
  EXPECT_TRUE(has_line(lines, "              Dorvique Done"));
}

TEST_F(DorviqueRun, D8WithoutFlowAngleLayerIsReportedAndTheRunGoesOn) {
  write_dem(plane_rows(8, kCell, 0.1), kCell);
  // No LENGTH SCALE is given, since a D8 request does not need one.
  const std::string input = write_input("GRID: D8, OUTPUT FILE = " + out("d8") + "\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 0);
  const std::vector<std::string> lines = cap.lines();
  const auto at = std::find(lines.begin(), lines.end(), " ERROR: GetD8 in DEM_Module");
  ASSERT_NE(at, lines.end());
  // This guards the read of the following line, in case the error is the last thing printed.
  ASSERT_LT(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), " CalcD8 failed");
  // The search starts at the error line, so the write failure must come after the calculation
  // failure and not merely somewhere in the output.
  const auto write = std::find(at, lines.end(), " writeFlt failed for " + out("d8"));
  EXPECT_NE(write, lines.end());
  EXPECT_TRUE(has_line(lines, "              Dorvique Done"));
  EXPECT_FALSE(std::filesystem::exists(out("d8.flt")));
}

TEST_F(DorviqueRun, D8FromTheFlowAngleLayerHoldsOnlyCodesAndUndefined) {
  write_dem(plane_rows(4, kCell, 0.1), kCell);
  const double pi = 3.14159265358979323846;
  // Angles clockwise from north: north, east, south, west; north-east, no direction, 2*pi, south-west.
  const std::vector<std::vector<float>> angles = {
      {0.0f, static_cast<float>(pi / 2), static_cast<float>(pi), static_cast<float>(3 * pi / 2)},
      {static_cast<float>(pi / 4), -1.0f, static_cast<float>(2 * pi), static_cast<float>(5 * pi / 4)},
      {0.1f, 0.2f, 0.3f, 0.4f},
      {1.0f, 2.0f, 3.0f, 4.0f}};
  // The layer is found by its prefix and the DEM ID: ang_ plus t, beside elev_t in the data
  // folder.
  kestrand::testing::write_tiny_flt(dir.file("ang_t"), angles, 0.0, 0.0, kCell);
  const std::string input = write_input("GRID: D8, OUTPUT FILE = " + out("d8") + "\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_with({input}), 0);
  EXPECT_TRUE(has_line(cap.lines(), " Created D8 flow direction grid " + out("d8")));
  const auto d8 = read_cells(out("d8"));
  ASSERT_EQ(d8.size(), 16u);
  // The last two rows hold arbitrary angles, for which it is enough that the result is a whole
  // code from 1 to 8 or -1.
  for (float v : d8) EXPECT_TRUE(v == -1.0f || (v >= 1.0f && v <= 8.0f && v == std::floor(v))) << v;
  // Codes run counter-clockwise from east: east 1, north-east 2, north 3, west 5, south-west 6,
  // south 7. An angle of 5*pi/4 is 225 degrees from north, south-west, so 6. The full turn must
  // give 3 like angle 0, although 2*pi rounded to float lies slightly above the exact value. The
  // negative angle gives -1.
  const std::vector<float> first = {3, 1, 7, 5, 2, -1, 3, 6};
  EXPECT_EQ(std::vector<float>(d8.begin(), d8.begin() + 8), first);
}

TEST_F(DorviqueRun, NoBlockLinesWritesEmptyListAndNoRaster) {
  write_dem(plane_rows(4, kCell, 0.1), kCell);
  const std::string input = write_input("");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 0);
  const std::vector<std::string> lines = cap.lines();
  const auto list = std::find(lines.begin(), lines.end(), " Grids to construct:");
  ASSERT_NE(list, lines.end());
  // With nothing requested, the heading is followed directly by two blank lines instead of names.
  EXPECT_EQ(*(list + 1), "");
  EXPECT_EQ(*(list + 2), "");
  EXPECT_TRUE(has_line(lines, "              Dorvique Done"));
}

TEST_F(DorviqueRun, UnknownGridIsNamedAgainAtTheOutputStage) {
  write_dem(plane_rows(4, kCell, 0.1), kCell);
  // Grid names are case-sensitive: Slope is not SLOPE. There is no length scale either, yet the
  // run ends with the unknown name and not with the length scale message.
  const std::string input = write_input("GRID: Slope, OUTPUT FILE = " + out("s") + "\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 1);
  const std::vector<std::string> lines = cap.lines();
  // std::count compares whole lines, so the line with the name and the bare one are counted
  // separately, and each must appear exactly once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " Make Grid has not been implemented for Slope"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " Make Grid has not been implemented for"), 1);
  EXPECT_EQ(lines.back(), " Grid not made: Slope");
  EXPECT_FALSE(std::filesystem::exists(out("s.flt")));
}

// A grid the program does not know fails the run, but only after every other request is made;
// each unknown name is listed at the end, with the lines of outputs that could not be written.
TEST_F(DorviqueRun, UnknownGridsFailTheRunAfterTheOthersAreMade) {
  write_dem(plane_rows(8, kCell, 0.1), kCell);
  // The two unknown names surround a good request and one whose folder none does not exist, so one
  // run shows both kinds of failure and a grid that is still made.
  const std::string input = write_input("LENGTH SCALE: 20\nGRID: Slope, OUTPUT FILE = " + out("s") +
                                        "\nGRID: BCONTOUR, OUTPUT FILE = " + out("b") +
                                        "\nGRID: SLOPE, OUTPUT FILE = " + out("none/s") +
                                        "\nGRID: GRADEINT, OUTPUT FILE = " + out("g") + "\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 1);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  // The closing lines are grouped by kind, not by request: GRADEINT comes before the unwritten
  // SLOPE output although it was requested after it. The output is named with its .flt ending.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{" Grid not made: Slope", " Grid not made: GRADEINT",
                                      " Output not written: " + out("none/s") + ".flt"}));
  EXPECT_TRUE(has_line(lines, " Created BCONTOUR file " + out("b")));
  EXPECT_TRUE(has_line(lines, "              Dorvique Done"));
  EXPECT_EQ(read_cells(out("b")).size(), 64u);
  EXPECT_FALSE(std::filesystem::exists(out("s.flt")));
  EXPECT_FALSE(std::filesystem::exists(out("g.flt")));
}

// Run-level failures: the lines that end the run and exit status 1.
TEST_F(DorviqueRun, MissingLengthScaleStopsBeforeAnyGridIsMade) {
  write_dem(plane_rows(4, kCell, 0.1), kCell);
  // The DEM is valid and the length scale is all that the request lacks, so nothing else can be
  // what stops the run.
  const std::string input = write_input("GRID: SLOPE, OUTPUT FILE = " + out("s") + "\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 1);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Input file, LENGTH SCALE (greater than 0) is needed for SLOPE,");
  EXPECT_EQ(lines.back(), "  PLAN CURVATURE, PROFILE CURVATURE, BCONTOUR, PIN and GEP grids");
  EXPECT_FALSE(std::filesystem::exists(out("s.flt")));
}

TEST_F(DorviqueRun, UnresolvableDemStops) {
  // No DEM is written, so the ID t has no elevation file in the folder.
  const std::string input = write_input("LENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = " + out("s") + "\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 1);
  EXPECT_EQ(cap.lines().back(), "resolveDEMname failed");
}

TEST_F(DorviqueRun, MissingInputFileStopsWithItsName) {
  ConsoleCapture cap;
  EXPECT_EQ(run_with({out("none.txt")}), 1);
  EXPECT_EQ(cap.lines().back(), "NewInputFile failed for " + out("none.txt"));
}

TEST_F(DorviqueRun, WithoutArgumentThePathIsReadFromTheConsole) {
  write_dem(plane_rows(4, kCell, 0.1), kCell);
  const std::string input = write_input("");
  // The constructor text stands in for typed input. The path ends at the first blank, and the
  // words after it must not disturb the run.
  ConsoleCapture cap(input + " ignored,words\n");
  EXPECT_EQ(run_with({}), 0);
  // The prompt is searched for in the raw text, since it need not be a console line of its own.
  EXPECT_NE(cap.text().find("Input file (full path): "), std::string::npos);
  EXPECT_TRUE(has_line(cap.lines(), "              Dorvique Done"));
}

TEST_F(DorviqueRun, WithoutArgumentOrConsoleInputTheRunStops) {
  ConsoleCapture cap;
  EXPECT_EQ(run_with({}), 1);
  // With no input the name is empty, and the message ends at the word for, without a trailing
  // blank.
  EXPECT_EQ(cap.lines().back(), "NewInputFile failed for");
}

// The slope of real terrain against GDAL's own: on the sample DEM, a sampling circle of one cell
// and GDAL's 3x3 slope measure the same surface, so the two grids agree cell for cell up to the
// difference of the two fits. A flipped row order, a wrong cell size or a unit slip breaks it.
TEST_F(DorviqueRun, SlopeOfTheSampleDemAgreesWithGdal) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  // The sample is copied under the ID t, so that the keyword file from write_input finds it.
  for (const char* ext : {".flt", ".hdr"})
    std::filesystem::copy_file(std::string(KESTRAND_EXAMPLES) + "/jacksboro/elev_jb" + ext,
                               dir.file(std::string("elev_t") + ext));
  const std::string in = write_input("LENGTH SCALE: 180\nGRID: SLOPE, OUTPUT FILE = " + out("slope") + "\n");
  {
    // The inner block ends the capture before GDAL is run and the grids are compared.
    ConsoleCapture capture;
    ASSERT_EQ(run_with({in}), 0) << capture.text();
  }
  const std::vector<float> ours = read_cells(out("slope"));
  // The -p option gives slope in percent, so a GDAL value of 10 corresponds to 0.1 here. The
  // division by 100 below makes the units equal.
  const kestrand::testing::CommandResult made = kestrand::testing::run_command(
      "gdaldem slope -q -p " + kestrand::testing::shell_quote(dir.file("elev_t.flt")) + " " +
      kestrand::testing::shell_quote(dir.file("gdal_slope.tif")));
  ASSERT_EQ(made.status, 0) << made.output;
  const kestrand::testing::CommandResult text = kestrand::testing::gdal_aaigrid(dir.file("gdal_slope.tif"));
  ASSERT_EQ(text.status, 0) << text.output.substr(0, 400);
  // AAIGrid text: six header lines (seven with NODATA_value), then the cells, northern row first.
  std::istringstream cells(text.output);
  std::string word;
  std::vector<double> gdal;
  // A word starting with a letter is a header label, and the value after it is read and thrown
  // away. A nodata cell starts with a minus sign and is kept as a number, so every cell holds its
  // place and the index stays the same in both grids.
  while (cells >> word) {
    if (std::isalpha(static_cast<unsigned char>(word[0]))) {
      cells >> word;
      continue;
    }
    gdal.push_back(std::strtod(word.c_str(), nullptr) / 100.0);  // percent to rise over run
  }
  constexpr int ncols = 323, nrows = 343;
  ASSERT_EQ(ours.size(), static_cast<size_t>(ncols) * nrows);
  ASSERT_EQ(gdal.size(), ours.size());
  // Pearson correlation and mean ratio over the interior (GDAL leaves the outer ring without a value).
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  int n = 0;
  // Two cells are left out on each side, which leaves 339 rows by 319 columns. The indices count
  // from 1: row 3, column 3 is element 2 * 323 + 2 = 648.
  for (int r = 3; r <= nrows - 2; ++r)
    for (int c = 3; c <= ncols - 2; ++c) {
      const size_t k = static_cast<size_t>(r - 1) * ncols + (c - 1);
      const double a = ours[k], b = gdal[k];
      sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
      ++n;
    }
  // The covariance is the mean of the products less the product of the means, and the variances
  // below are formed in the same way from the sums.
  const double cov = sab / n - (sa / n) * (sb / n);
  const double corr = cov / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
  // Both checks are needed. Correlation shows a shifted or flipped grid but is blind to a constant
  // factor, while the ratio of the means shows a wrong unit or cell size but not where the values
  // lie.
  EXPECT_GT(corr, 0.99);
  EXPECT_NEAR(sa / sb, 1.0, 0.03);
}

// The executable on the committed demo keyword file, as `make demo` runs it: on the sample DEM
// with the flow angles, nodes and reaches of the channel kit (the demo's first step) in c:\data\.
TEST(DorviqueDemo, ExecutableWritesTheDemoGridsOnTheSampleDemFrame) {
  TempDir drive;
  // The output folder must exist before the run, because an output into a folder that does not
  // exist is not written.
  kestrand::testing::make_dirs(drive.file("grids"));
  kestrand::channel_kit::build_jacksboro_kit(drive.file("data"));
  // KESTRAND_DRIVE_C makes the temporary folder stand for drive C, so c:\grids\slope_jb in the
  // keyword file becomes grids/slope_jb below it. The executable starts only if the change of
  // folder succeeds.
  const std::string command = "cd " + kestrand::testing::shell_quote(drive.path()) +
                              " && KESTRAND_DRIVE_C=" + kestrand::testing::shell_quote(drive.path()) + " " +
                              DORVIQUE_EXE + " " + std::string(KESTRAND_EXAMPLES) +
                              "/jacksboro/dorvique_demo.txt";
  const kestrand::testing::CommandResult result = kestrand::testing::run_command(command);
  ASSERT_EQ(result.status, 0) << result.output;
  // The console: the banner, the "Started" line, one "Created " line per grid in request order (and
  // the reach-to-node file the first wing grid writes) and the closing lines.
  const std::vector<std::string> lines = kestrand::testing::split_lines(result.output);
  ASSERT_GE(lines.size(), 6u) << result.output;
  EXPECT_EQ(lines[0], " " + std::string(48, '='));
  EXPECT_EQ(lines[1], "               PROGRAM Dorvique");
  EXPECT_EQ(lines[2], "                March 19, 2014");
  // The start time is printed twice, once under the banner and once among the closing lines.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind(" Started ", 0) == 0; }),
            2);
  std::vector<std::string> created;
  for (const std::string& l : lines)
    if (l.rfind(" Created ", 0) == 0) created.push_back(l);
  // Comparing the whole list checks the order and also that nothing else was created. There are
  // ten lines for nine grids, because the reach-to-node file is announced before the wing grid
  // that needs it.
  EXPECT_EQ(
      created,
      (std::vector<std::string>{
          " Created GRADIENT file c:\\grids\\slope_jb", " Created PLAN CURVATURE file c:\\grids\\plancurv_jb",
          " Created PROFILE CURVATURE file c:\\grids\\profcurv_jb",
          " Created BCONTOUR file c:\\grids\\bcontour_jb", " Created PIN file c:\\grids\\pin_jb",
          " Created GEP file c:\\grids\\gep_jb", " Created D8 flow direction grid c:\\grids\\d8_jb",
          " Created channel node mask grid c:\\grids\\nodes_jb",
          " Created reach-to-node dat file c:\\data\\reach_jb.dat",
          " Created Drainage Wing file c:\\grids\\wings_jb"}))
      << result.output;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "              Dorvique Done"), lines.end())
      << result.output;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind(" Done    ", 0) == 0;
  })) << result.output;
  // The frame GDAL reports for the sample DEM itself: each grid's must be the same.
  std::string demFrame;
  if (kestrand::testing::gdal_available()) {
    const kestrand::testing::CommandResult dem =
        kestrand::testing::gdalinfo_json(drive.file("data/elev_jb.flt"));
    ASSERT_EQ(dem.status, 0) << dem.output;
    demFrame = json_frame(dem.output);
    // json_frame returns an empty string when it cannot find an array. Without this check, two
    // unreadable answers would count as equal frames.
    ASSERT_FALSE(demFrame.empty()) << dem.output.substr(0, 600);
  }
  for (const char* grid : {"slope_jb", "plancurv_jb", "profcurv_jb", "bcontour_jb", "pin_jb", "gep_jb",
                           "d8_jb", "nodes_jb", "wings_jb"}) {
    SCOPED_TRACE(grid);
    EXPECT_NE(result.output.find(std::string("c:\\grids\\") + grid), std::string::npos);
    const std::string base = drive.file(std::string("grids/") + grid);
    // The raster is bare 4-byte floats without padding: 323 * 343 * 4 = 443156 bytes.
    EXPECT_EQ(std::filesystem::file_size(base + ".flt"), 323u * 343u * 4u);
    const std::string header = read_text_file(base + ".hdr");
    EXPECT_NE(header.find("Dorvique"), std::string::npos);
    EXPECT_NE(header.find("March 19, 2014"), std::string::npos);
    // The size and header checks above need no GDAL and run everywhere. The rest is passed over
    // without it, when demFrame is still empty.
    if (!kestrand::testing::gdal_available()) continue;
    const kestrand::testing::CommandResult info = kestrand::testing::gdalinfo_json(base + ".flt");
    ASSERT_EQ(info.status, 0) << info.output;
    // The text includes the line breaks and indents that gdalinfo prints, with columns before
    // rows.
    EXPECT_NE(info.output.find("\"size\":[\n    323,\n    343\n  ]"), std::string::npos)
        << info.output.substr(0, 600);
    EXPECT_NE(info.output.find("195120.0"), std::string::npos);
    EXPECT_NE(info.output.find("4069710.0"), std::string::npos);
    EXPECT_EQ(json_frame(info.output), demFrame);
  }
  // The GEP cap of the demo file.
  const auto gep = DorviqueRunTest::read_cells(drive.file("grids/gep_jb"));
  // max_element returns the end iterator for an empty vector, and it must not be read.
  ASSERT_FALSE(gep.empty());
  // Equality shows two things: no cell exceeds the cap, and at least one reaches it, so the cap
  // really takes effect on this DEM. 50 is exact as a float, so no tolerance is needed.
  EXPECT_EQ(*std::max_element(gep.begin(), gep.end()), 50.0f);
}

// Two different length scales in one file are refused. The file names neither a data folder nor a
// DEM, so the conflict must be reported without them. This also checks that the process itself
// returns status 1, not just the in-process call.
TEST(DorviqueDemo, ExecutableExitsOneOnAKeywordError) {
  TempDir d;
  kestrand::testing::write_text_file(d.file("in.txt"), "LENGTH SCALE: 30\nLENGTH SCALE: 60\n");
  const kestrand::testing::CommandResult result =
      kestrand::testing::run_command(std::string(DORVIQUE_EXE) + " " + d.file("in.txt"));
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("Consistent length scale must be used for all grids"), std::string::npos);
}

}  // namespace
}  // namespace kestrand::dorvique::testing
