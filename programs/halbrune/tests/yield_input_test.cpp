// Halbrune's keyword reader: the settings each list gives (numbering, sorting of the flame-height
// classes, open classes, percentages, names and extensions), the summary lines, and the exact
// stop of each kind of bad input.
#include "halbrune/yield_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "halbrune/tests/halbrune_fixture.h"
#include "inputfile/input_file.h"
#include "platform/run_stop.h"

namespace kestrand::halbrune::testing {
namespace {

// Each test starts from the complete keyword file of flame_body, replaces or appends some lines
// (or writes a body of its own), and passes it to read, which turns a stopped run into false. The
// settings and the captured console lines are then compared with what the reader should have
// given.
class YieldInput : public HalbruneTest {
 protected:
  // The flame-height rasters hold different constants (0.2, 0.3 and 0.1), so a test that looks at
  // grid values can tell which file landed at which level. Keep them distinct when adding rasters.
  void SetUp() override {
    raster("annual", constant_rows(2, 2, 0.01f));
    raster("fh1", constant_rows(2, 2, 0.2f));
    raster("fh2", constant_rows(2, 2, 0.3f));
    raster("fh3", constant_rows(2, 2, 0.1f));
    raster("wings", constant_rows(2, 2, 1.0f));
    for (const char* t : {"w0.csv", "w1.csv", "w2.csv", "w3.txt"})
      text(t, "REACH,WING,MIN,MAX,MEAN\n1,1,0,1,0\n");
  }
  // A complete flame-height keyword file, with `extra` lines appended.
  std::string flame_body(const std::string& extra = {}) const {
    // The lists cover several forms at once: a raster line without a number, severity levels given
    // in the order 2, 3, 1, names with and without extension, and one recovery window for three
    // levels. Other tests search this text for exact pieces, so a change of wording, spacing or
    // order here must be carried into their search strings.
    return "ANNUAL FIRE PROBABILITY RASTER: " + f("annual.flt") +
           "\n"
           "FLAME HEIGHT RASTER LIST:\n"
           "1: FILE = " +
           f("fh1.flt") + ", FLAME HEIGHT <= 2\n" + f("fh2") +
           ", FLAME HEIGHT = 6\n"
           "3: FILE = " +
           f("fh3") +
           ", FLAME HEIGHT > 6\n"
           "END LIST:\n"
           "FLAME HEIGHT SEVERITY LIST:\n"
           "2: 6\n"
           "3: > 6\n"
           "1: <= 2\n"
           "END LIST:\n"
           "RECOVERY WINDOW LIST:\n"
           "2: 2.5\n"
           "END LIST:\n"
           "INPUT WEPP CSV LIST:\n"
           "0: " +
           f("w0") + "\n1: " + f("w1.csv") + "\n2: " + f("w2") + "\n3: " + f("w3.txt") +
           "\n"
           "END LIST:\n"
           "INPUT WING ID RASTER: " +
           f("wings.flt") +
           "\n"
           "OUTPUT QUANTILES: 5, 50, 95, 1\n"
           "OUTPUT WING CSV FILE: " +
           f("wing_out.txt") +
           "\n"
           "OUTPUT REACH CSV FILE: " +
           f("reach_out") + "\n" + extra;
  }
  // Reads `body`; false when the reader stopped.
  bool read(const std::string& body, YieldSettings& s) {
    // A non-zero status would mean that the keyword file itself could not be opened, which is a
    // failure of the test's set-up and not one of the stops under test.
    INPUTFILETYPE in = NewInputFile(input(body));
    EXPECT_EQ(in.status, 0);
    ErrorList errors;
    // Only RunStopped counts as a stop; another exception leaves this method and fails the test.
    // After a stop, s holds whatever was read up to that point, so callers look at it only when
    // the result is true.
    try {
      ReadYieldInput(in, s, errors, console());
    } catch (const RunStopped&) {
      return false;
    }
    return true;
  }
};

TEST_F(YieldInput, FlameHeightListsGiveSortedBoundsNumberedEntriesAndSummary) {
  ConsoleCapture cap;
  YieldSettings s;
  ASSERT_TRUE(read(flame_body(), s)) << cap.text();
  ASSERT_EQ(s.nSeverity, 3);
  // The bounds are ordered by level, not by line: the file gives 6 for level 2, "> 6" for level 3
  // and "<= 2" for level 1. The open top class has no upper limit and is stored as 9999.
  EXPECT_EQ(s.flameHeightBound, (std::vector<float>{2.0f, 6.0f, 9999.0f}));
  ASSERT_EQ(s.flameHeightGrid.size(), 3u);
  // Raster names are kept without their extension: the file says fh1.flt here and plain fh2 on the
  // next line, and both end up in the same form.
  EXPECT_EQ(s.flameHeightGrid[0].file, f("fh1"));
  EXPECT_EQ(s.flameHeightGrid[0].flameHeight, 2.0f);
  EXPECT_EQ(s.flameHeightGrid[1].file, f("fh2"));  // unnumbered line: previous number + 1
  EXPECT_EQ(s.flameHeightGrid[1].flameHeight, 6.0f);
  EXPECT_EQ(s.flameHeightGrid[2].flameHeight, 9999.0f);
  // Only level 2 has a line in the list; the levels left out keep a window of 1 year. Level 2 is
  // element 1, because the vector starts at level 1.
  EXPECT_EQ(s.recoveryWindow, (std::vector<float>{1.0f, 2.5f, 1.0f}));
  // Names without a three-letter extension get ".csv"; one with any such extension is kept.
  EXPECT_EQ(s.WEPPoutFile, (std::vector<std::string>{f("w0.csv"), f("w1.csv"), f("w2.csv"), f("w3.txt")}));
  // 5, 50 and 95 are taken as percentages and divided by 100, while 1 in the same list stays 1.0,
  // the whole distribution, and does not become 0.01.
  EXPECT_EQ(s.outQuant, (std::vector<double>{0.05, 0.5, 0.95, 1.0}));
  // An output name loses its own extension: wing_out.txt becomes wing_out.csv, whereas the input
  // table w3.txt above keeps the name it was given.
  EXPECT_EQ(s.outWingCsvFile, f("wing_out.csv"));
  EXPECT_EQ(s.outReachCsvFile, f("reach_out.csv"));
  EXPECT_FALSE(s.writeWingShapefile);

  // Two lines differ from the stored settings. The window of 2.5 years is printed as the whole
  // number 3, though the setting keeps 2.5, and the open class is printed as "> 6.0", from the
  // bound of the class below it, not as 9999.
  const Lines want = {" Mean annual fire probability raster: " + f("annual"),
                      " Flame-height probabliity rasters:",
                      "   1: " + f("fh1"),
                      "   2: " + f("fh2"),
                      "   3: " + f("fh3"),
                      " Flame-height severity levels",
                      "   1:  2.0",
                      "   2:  6.0",
                      "   3: >  6.0",
                      " Recovery window by severity level:",
                      "   1:  1 years",
                      "   2:  3 years",
                      "   3:  1 years",
                      " Input drainage wing yield quantile files:",
                      "   0: " + f("w0.csv"),
                      "   1: " + f("w1.csv"),
                      "   2: " + f("w2.csv"),
                      "   3: " + f("w3.txt"),
                      " Wing ID flt raster: " + f("wings"),
                      " Output Wing CDF: " + f("wing_out.csv"),
                      " Output Reach CDF: " + f("reach_out.csv")};
  // The full output is compared, so an additional, missing or reordered console line fails here
  // too.
  EXPECT_EQ(cap.lines(), want);
}

// A recovery window too large for a whole number is kept and shown as too wide for its field.
TEST_F(YieldInput, HugeRecoveryWindowIsShownAsTooWide) {
  ConsoleCapture cap;
  std::string body = flame_body();
  // The 7 is the length of the replaced text, its line break included. If flame_body no longer
  // held that line, find would give npos and replace would throw.
  body.replace(body.find("2: 2.5\n"), 7, "2: 6.7e24\n");
  YieldSettings s;
  ASSERT_TRUE(read(body, s)) << cap.text();
  // The value has to survive in the settings even though it cannot be printed; a check of the
  // console line alone would not show that.
  EXPECT_FLOAT_EQ(s.recoveryWindow[1], 6.7e24f);
  const Lines lines = cap.lines();
  // The number has a field of two characters, which is filled with asterisks when the value does
  // not fit.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   2: ** years"), lines.end()) << cap.text();
}

TEST_F(YieldInput, QuantilesAsPercentagesOrFractionsAreTheSame) {
  ConsoleCapture cap;
  YieldSettings a, b;
  // flame_body already has an OUTPUT QUANTILES line with four values. The appended line comes
  // later and replaces that list: the result has three values, not seven.
  ASSERT_TRUE(read(flame_body("OUTPUT QUANTILES: 0.05, 0.5, 0.95\n"), a));
  ASSERT_TRUE(read(flame_body("OUTPUT QUANTILES: 5, 50, 95\n"), b));
  // The comparison is exact, so the division of a percentage by 100 must give the very same double
  // as the fraction read from text.
  EXPECT_EQ(a.outQuant, b.outQuant);
  EXPECT_EQ(a.outQuant, (std::vector<double>{0.05, 0.5, 0.95}));
}

TEST_F(YieldInput, SeverityRasterListReadsTheGridsAtTheirLevels) {
  ConsoleCapture cap;
  // Two severity levels need three WEPP tables, levels 0 to 2. The rasters are listed with level 2
  // first, to separate the order of the lines from the order of the levels.
  const std::string body = "FIRE PROBABILITY BY SEVERITY RASTER LIST:\n2: " + f("fh2.flt") +
                           "\n1: " + f("fh1") + "\nEND LIST:\nINPUT WEPP CSV LIST:\n0: " + f("w0") +
                           "\n1: " + f("w1") + "\n2: " + f("w2") +
                           "\nEND LIST:\nINPUT WING ID RASTER: " + f("wings") +
                           "\nOUTPUT QUANTILES: 50\nOUTPUT REACH CSV FILE: " + f("r") + "\n";
  YieldSettings s;
  ASSERT_TRUE(read(body, s)) << cap.text();
  ASSERT_EQ(s.severityProb.size(), 2u);
  // Element 0 is level 1, so it must hold the 0.2 of fh1, although fh1 stands on the second line
  // of the list.
  EXPECT_EQ(s.severityProb[0].cells, std::vector<float>(4, 0.2f));
  EXPECT_EQ(s.severityProb[1].cells, std::vector<float>(4, 0.3f));
  // The grids are read in the order of the lines, which makes level 2 the first one reported, and
  // this message shows the name as typed, with its extension.
  EXPECT_EQ(cap.lines()[0], " Reading flt raster " + f("fh2.flt"));
}

// A flame-height raster list beside the severity raster list (and no FLAME HEIGHT SEVERITY LIST):
// the severity rasters give the levels, and the summary, which lists the flame-height rasters,
// has no class bounds to show.
TEST_F(YieldInput, FlameHeightRastersBesideTheSeverityRastersShowNoClassBounds) {
  ConsoleCapture cap;
  // The order of the two lists matters: flame-height rasters followed by severity rasters are
  // accepted, while the reverse order is one of the stops in BadInputStopsWithItsMessage.
  const std::string body =
      "FLAME HEIGHT RASTER LIST:\n1: FILE = " + f("fh1") +
      ", FLAME HEIGHT <= 2\nEND LIST:\nFIRE PROBABILITY BY SEVERITY RASTER LIST:\n1: " + f("fh1") +
      "\n2: " + f("fh2") + "\nEND LIST:\nINPUT WEPP CSV LIST:\n0: " + f("w0") + "\n1: " + f("w1") +
      "\n2: " + f("w2") + "\nEND LIST:\nINPUT WING ID RASTER: " + f("wings") +
      "\nOUTPUT QUANTILES: 50\nOUTPUT REACH CSV FILE: " + f("r") + "\n";
  YieldSettings s;
  ASSERT_TRUE(read(body, s)) << cap.text();
  EXPECT_EQ(s.nSeverity, 2);
  EXPECT_TRUE(s.flameHeightBound.empty());
  const Lines lines = cap.lines();
  const auto levels = std::find(lines.begin(), lines.end(), " Flame-height severity levels");
  // These two checks are ASSERTs because the code after them steps past levels and dereferences
  // the result, which would be undefined at the end of the vector.
  ASSERT_NE(levels, lines.end()) << cap.text();
  ASSERT_NE(levels + 1, lines.end());
  // The next heading follows at once, so neither class rows nor a recovery window section is
  // printed between them.
  EXPECT_EQ(*(levels + 1), " Input drainage wing yield quantile files:");
}

TEST_F(YieldInput, WingPolygonArgumentsAndTheOutputShapefile) {
  ConsoleCapture cap;
  // The three parts of the shapefile hold just one letter each, and the read below still succeeds:
  // at this stage their contents are not parsed.
  for (const char* ext : {".shp", ".shx", ".dbf"}) text(std::string("poly") + ext, "x");
  raster("ref", constant_rows(2, 2, 0.0f));
  // flame_body already names a wing raster, so this file has both kinds of wing input. APPEND
  // stands alone as a bare word, without a value.
  const std::string body = flame_body() + "INPUT WING ID POLYGON SHAPEFILE: FILE = " + f("poly.shp") +
                           ", ID FIELD = WingID, APPEND\nINPUT DEM FILE: " + f("ref") +
                           "\nOUTPUT WING SHAPEFILE: " + f("out.shp") + "\n";
  YieldSettings s;
  ASSERT_TRUE(read(body, s)) << cap.text();
  EXPECT_EQ(s.wingPolygonFile, f("poly"));
  EXPECT_EQ(s.wingIDField, "WingID");
  EXPECT_TRUE(s.appendFlag);
  EXPECT_FALSE(s.overwriteFlag);
  EXPECT_TRUE(s.writeWingShapefile);
  EXPECT_EQ(s.outWingShapefile, f("out"));
  EXPECT_EQ(s.referenceHeader.ncols, 2);
  // Both wing inputs: the summary names the raster; an output shapefile drops the wing CSV line.
  const Lines lines = cap.lines();
  // Positions are counted from the end, because the wing input and the outputs close the summary;
  // lines added before them do not disturb these checks.
  EXPECT_EQ(lines[lines.size() - 3], " Wing ID flt raster: " + f("wings"));
  EXPECT_EQ(lines[lines.size() - 2], " Output Wing polygon shapefile: " + f("out"));

  // Without FILE = the shapefile is found only by its drive letter; bare words set their flags.
  dir.map_drive('C');
  const std::string bare =
      flame_body() + "INPUT WING ID POLYGON SHAPEFILE: c:\\poly.shp, ID FIELD = WingID, OVERWRITE\n";
  YieldSettings t;
  ASSERT_TRUE(read(bare, t)) << cap.text();
  EXPECT_EQ(t.wingPolygonFile, "c:\\poly");
  EXPECT_TRUE(t.overwriteFlag);
  EXPECT_FALSE(t.appendFlag);
  YieldSettings u;
  // The polygon file is the same one, given by its path with neither FILE = nor a drive letter,
  // and the reader does not take it for a file name even though the file exists.
  EXPECT_FALSE(
      read(flame_body() + "INPUT WING ID POLYGON SHAPEFILE: " + f("poly.shp") + ", ID FIELD = WingID\n", u));
  EXPECT_EQ(last_line(cap), "Need file name for INPUT WING ID POLYGON SHAPEFILE");
}

// One edit to the complete file and the stop it must cause. The edit applies to the first place
// where the text occurs, so it has to be long enough to pick out the right line.
struct StopCase {
  const char* what;
  std::string from;  // text of the complete file to replace ("" appends `to`)
  std::string to;
  std::string message;  // the last console line
};

TEST_F(YieldInput, BadInputStopsWithItsMessage) {
  // The WEPP cases show the rule for that list: with three severity levels, each of 0 to 3 must
  // appear once. Naming level 2 twice leaves level 3 empty and gives the same message as a missing
  // level 0, while level 7 is out of range. Messages about missing files show the name after its
  // extension was added or removed, so nope is reported as nope.csv and nothere.flt as nothere.
  const std::vector<StopCase> cases = {
      {"WEPP list without level 0", "0: " + f("w0") + "\n", "",
       "Need one WEPP output file for each severity level"},
      {"WEPP level named twice", "3: " + f("w3.txt"), "2: " + f("w3.txt"),
       "Need one WEPP output file for each severity level"},
      {"WEPP level beyond the levels", "3: " + f("w3.txt"), "7: " + f("w3.txt"),
       "INPUT WEPP CSV LIST number out of range"},
      {"WEPP level not a number", "3: " + f("w3.txt"), "x: " + f("w3.txt"),
       "Error reading level number in INPUT WEPP CSV LIST"},
      {"WEPP table missing", "2: " + f("w2"), "2: " + f("nope"),
       "Cannot find WEPP CSV file " + f("nope.csv")},
      {"recovery list first", "ANNUAL FIRE", "RECOVERY WINDOW LIST:\n1: 2\nEND LIST:\nANNUAL FIRE",
       "Enter FLAME HEIGHT SEVERITY LIST prior to RECOVERY WINDOW LIST"},
      {"recovery level out of range", "2: 2.5\n", "4: 2.5\n", "RECOVERY WINDOW LIST number out of range"},
      {"recovery line without value", "2: 2.5\n", "2:\n", "Missing argument in RECOVERY WINDOW LIST"},
      {"severity rasters after the classes", "",
       "FIRE PROBABILITY BY SEVERITY RASTER LIST:\n1: " + f("fh1") + "\nEND LIST:\n",
       "Specify either fire-probability and flame-height grids, or severity, not both"},
      {"flame rasters after the severity rasters", "FLAME HEIGHT RASTER LIST:",
       "FIRE PROBABILITY BY SEVERITY RASTER LIST:\n1: " + f("fh1") + "\nEND LIST:\nFLAME HEIGHT RASTER LIST:",
       "Specify either fire-probability and flame-height grids, or severity, not both"},
      {"classes after the severity rasters", "FLAME HEIGHT SEVERITY LIST:",
       "FIRE PROBABILITY BY SEVERITY RASTER LIST:\n1: " + f("fh1") +
           "\nEND LIST:\nFLAME HEIGHT SEVERITY LIST:",
       "Specify either fire-probability and flame-height grids, or severity, not both"},
      {"flame entry out of range", "3: FILE", "4: FILE", "FLAME HEIGHT RASTER LIST number out of range"},
      {"flame height operator", "FLAME HEIGHT = 6", "FLAME HEIGHT >= 6",
       "Error reading FLAME HEIGHT for file " + f("fh2")},
      {"flame height not a number", "FLAME HEIGHT = 6", "FLAME HEIGHT = six",
       "Error reading FLAME HEIGHT in FLAME HEIGHT RASTER LIST"},
      {"flame raster missing", f("fh2") + ",", f("fh9") + ",", "Cannot find flame height raster " + f("fh9")},
      {"class level out of range", "3: > 6", "5: > 6", "FLAME HEIGHT SEVERITY LIST number out of range"},
      {"class value not a number", "2: 6\n", "2: six\n",
       "Error reading flame height for FLAME HEIGHT SEVERITY LIST"},
      {"class list without end", "1: <= 2\nEND LIST:\nRECOVERY", "1: <= 2\nRECOVERY",
       "Error reading keyword for FLAME HEIGHT SEVERITY LIST"},
      {"WEPP list without end", "\nEND LIST:\nINPUT WING", "\nINPUT WING",
       "CountItemsInList failed for INPUT WEPP CSV LIST"},
      {"quantile not a number", "OUTPUT QUANTILES: 5, 50, 95, 1", "OUTPUT QUANTILES: 5, x",
       "Error reading quantile"},
      {"empty quantile list", "OUTPUT QUANTILES: 5, 50, 95, 1",
       "OUTPUT QUANTILES:", "Input file, missing argument for OUTPUT QUANTILES"},
      {"annual raster missing", f("annual.flt"), f("nothere.flt"), "Cannot find " + f("nothere")},
      {"no wing input", "INPUT WING ID RASTER: " + f("wings.flt") + "\n", "",
       "Error, no wing ID input file specified"},
      {"wing raster missing", "INPUT WING ID RASTER: " + f("wings.flt"), "INPUT WING ID RASTER: " + f("w9"),
       "Cannot find INPUT WING ID RASTER " + f("w9")},
      {"output shapefile without polygons", "", "OUTPUT WING POLYGON SHAPEFILE: " + f("o") + "\n",
       "Sorry, I can only create an output wing shapefile if there is an input shapefile"},
      {"polygons without ID field", "", "INPUT WING ID POLYGON SHAPEFILE: FILE = " + f("p") + "\n",
       "Need ID FIELD for wing polygon shapefile"},
      {"no output at all",
       "OUTPUT WING CSV FILE: " + f("wing_out.txt") + "\nOUTPUT REACH CSV FILE: " + f("reach_out") + "\n", "",
       "Input file, OUTPUT WING CSV FILE not specified"},
  };
  for (const StopCase& c : cases) {
    std::string body = flame_body();
    // An empty search text would be found at position 0 and put the new lines at the front, but
    // these cases depend on the lines coming after all the others.
    if (c.from.empty()) {
      body += c.to;
    } else {
      const size_t at = body.find(c.from);
      // This guards against a case that no longer matches flame_body. It ends the whole test, so
      // the cases after it do not run until the text is found again.
      ASSERT_NE(at, std::string::npos) << c.what;
      body.replace(at, c.from.size(), c.to);
    }
    // The capture is made anew for each case, so the last line cannot come from an earlier one.
    ConsoleCapture cap;
    YieldSettings s;
    EXPECT_FALSE(read(body, s)) << c.what;
    EXPECT_EQ(last_line(cap), c.message) << c.what;
  }
}

}  // namespace
}  // namespace kestrand::halbrune::testing
