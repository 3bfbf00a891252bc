/*
 * Checks how the keyword lines of an input file become run settings, and which message ends the
 * run when a line or a required file is wrong. The fixture's read method writes an input file,
 * runs the keyword pass on it and records the settings, the console lines and whether the run
 * stopped; the tests then compare these. A stop arrives as a RunStopped exception, which the
 * fixture turns into a flag. Cases that should pass depend on the parameter and instruction files
 * that SetUp creates.
 */
#include "velquist/run_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "inputfile/input_file.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::velquist {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using kestrand::testing::write_text_file;
using Lines = std::vector<std::string>;

// A keyword pass over a file holding the parameter-file lines, a fish barrier gradient and `body`.
class RunSettingsTest : public ::testing::Test {
 protected:
  TempDir dir;
  LandslideRunSettings settings;
  DEM_TYPE dem;
  Lines console;
  bool stopped = false;

  // The reader stops when either file is missing, so both are created before a test body runs.
  // Their names are the fixed stems plus the extension x that head() gives.
  void SetUp() override {
    write_text_file(dir.file("Omberlin_parameters.x"), "p\n");
    write_text_file(dir.file("Omberlin_instructions.x"), "i\n");
  }
  // The slash after the directory is needed because the reader joins directory and file name
  // without adding a separator.
  std::string head() const {
    return "PARAMETER FILE DIRECTORY: " + dir.path() + "/\nPARAMETER FILE EXTENSION: x\n";
  }
  // The body comes last, so a keyword in it can override the same keyword in the head or the
  // gradient line. The two switches leave those parts out for the tests of missing settings. A
  // failed ASSERT here returns from this method only, not from the calling test.
  void read(const std::string& body, bool withHead = true, bool withGradient = true) {
    const std::string path = dir.file("in.txt");
    write_text_file(path,
                    (withHead ? head() : "") + (withGradient ? "FISH BARRIER GRADIENT: 0.2\n" : "") + body);
    // Settings, DEM and flag start afresh, so that one test can call read many times without
    // values from an earlier file showing through.
    settings = LandslideRunSettings();
    dem = DEM_TYPE();
    stopped = false;
    // Starts before the file is opened, so console lines from the opening are captured too.
    ConsoleCapture capture;
    INPUTFILETYPE f = NewInputFile(path);
    ASSERT_EQ(f.status, 0);
    // Only RunStopped is expected; another exception type would leave this method and fail the
    // test. After a stop the settings may be partly filled.
    try {
      ReadRunSettings(f, settings, dem);
    } catch (const RunStopped&) {
      stopped = true;
    }
    // Reached with or without a stop, so a clean read can be checked for an empty console as well.
    console = capture.lines();
  }
  // The console of a stop with `message` (an error-list line holds 80 characters).
  static Lines stop_lines(const std::string& message) { return {"", message.substr(0, 80)}; }
};

TEST_F(RunSettingsTest, FlagsAndTheirArguments) {
  // The flags differ in what they accept: CLEAN takes an empty argument or .TRUE. as yes, while
  // DEBUG takes yes or Y but not true. File names lose their extension and keep their folder. The
  // two CSV keywords set the same field, and the later line wins: out\probs.csv followed by b.csv
  // leaves b.
  struct Case {
    const char* body;
    // The generic lambdas in the table are stored here as plain predicates, so a case can test one
    // field or several.
    std::function<bool(const LandslideRunSettings&)> holds;
  } cases[] = {
      {"CLEAN:\n", [](const auto& s) { return s.clean; }},
      {"CLEAN: no\n", [](const auto& s) { return !s.clean; }},
      {"CLEAN: .TRUE.\n", [](const auto& s) { return s.clean; }},
      {"CLEAN: yes\nCLEAN: no\n", [](const auto& s) { return s.clean; }},  // only switched on
      {"CLEAN\n", [](const auto& s) { return !s.clean; }},                 // no ":" : no keyword
      {"DO DELIVERY: no\n", [](const auto& s) { return !s.doDelivery; }},
      {"DO DELIVERY:\n", [](const auto& s) { return s.doDelivery; }},
      {"DO DELIVERY: no\nDO DELIVERY: yes\n",
       [](const auto& s) { return !s.doDelivery; }},  // only switched off
      {"DEBUG: yes\n", [](const auto& s) { return s.debug; }},
      {"DEBUG: Y\n", [](const auto& s) { return s.debug; }},
      {"DEBUG: true\n", [](const auto& s) { return !s.debug; }},
      {"DEBUG: .yes\n", [](const auto& s) { return !s.debug; }},
      {"BUFFER WIDTH: 25\n", [](const auto& s) { return s.bufferWidth == 25.0f; }},
      {"", [](const auto& s) { return s.bufferWidth == 10.0f && s.doDelivery && !s.clean && !s.debug; }},
      {"OUTPUT CSV: probs.csv\n", [](const auto& s) { return s.reachCsvFile == "probs"; }},
      {"OUTPUT REACH CSV FILE: out\\probs.csv\nOUTPUT CSV: b.csv\n",
       [](const auto& s) { return s.reachCsvFile == "b"; }},
      {"OUTPUT DELIVERED LANDSLIDE GRID: d\\ls.flt\n",
       [](const auto& s) { return s.densityDeliveredOutput == "d\\ls"; }},
      {"OUTPUT TRAVERSAL FILE: FILE = t.flt\n", [](const auto& s) { return s.traversalOutput == "t"; }},
      {"path: somewhere\nclean:\n", [](const auto& s) { return !s.clean; }},  // letter case counts
      {"FISH BARRIER GRADIENT: 0.15\n", [](const auto& s) { return s.fishBarrierGradient == 0.15f; }},
  };
  for (const Case& c : cases) {
    read(c.body);
    EXPECT_FALSE(stopped) << c.body;
    EXPECT_TRUE(c.holds(settings)) << c.body;
    EXPECT_TRUE(console.empty()) << c.body;
  }
}

TEST_F(RunSettingsTest, DemNamesAndTheSlopeFileWithoutItsExtension) {
  // Empty files are enough, so existence is what counts here, not content. The grid needs both the
  // .flt and the .hdr.
  write_text_file(dir.file("slope_10.flt"), "");
  write_text_file(dir.file("slope_10.hdr"), "");
  read("PATH: c:\\data\\\nDEM ID: 10\nLENGTH SCALE: 15\nINPUT SLOPE FILE: " + dir.file("slope_10.flt") +
       "\n");
  ASSERT_FALSE(stopped);
  EXPECT_EQ(dem.path, "c:\\data\\");
  EXPECT_EQ(dem.DEMID, "10");
  EXPECT_EQ(dem.lengthScale, 15.0);
  // The name is stored without .flt, and the existence check above still has to find both files
  // from it.
  EXPECT_EQ(dem.gradFile, dir.file("slope_10"));
  EXPECT_EQ(settings.parameterFile, dir.path() + "/Omberlin_parameters.x");
  EXPECT_EQ(settings.instructionFile, dir.path() + "/Omberlin_instructions.x");

  // Without its header the grid does not exist.
  std::remove(dir.file("slope_10.hdr").c_str());
  // Uses the GRID form of the keyword, yet the message below says FILE: both forms lead to the
  // same check.
  read("INPUT SLOPE GRID: " + dir.file("slope_10.flt") + "\n");
  EXPECT_TRUE(stopped);
  // The temporary path can make the message longer than 80 characters, so stop_lines cuts the
  // expected text in the same way as the error list.
  EXPECT_EQ(console, stop_lines("Cannot find INPUT SLOPE FILE " + dir.file("slope_10")));
}

TEST_F(RunSettingsTest, FishExtentLine) {
  write_text_file(dir.file("fish.shp"), "");
  write_text_file(dir.file("fish.shx"), "");
  write_text_file(dir.file("fish.dbf"), "");
  // The gradient line is left out here and below, to show that fish extent settings satisfy the
  // channel requirement without it.
  read(
      "INPUT FISH EXTENT SHAPEFILE: FILE = " + dir.file("fish.shp") + ", FLAG FIELD = FISH, FLAG VALUE = 2\n",
      true, false);
  ASSERT_FALSE(stopped) << ::testing::PrintToString(console);
  EXPECT_EQ(settings.fishShapefile, dir.file("fish"));
  EXPECT_EQ(settings.flagField, "FISH");
  EXPECT_EQ(settings.flagValue, 2);
  // A bare name is not tested.
  read("INPUT FISH EXTENT SHAPEFILE: nowhere\\fish.shp\n", true, false);
  EXPECT_FALSE(stopped);
  // The extension is removed even though the file is not looked up. With FILE = in front, a
  // missing shapefile stops the run, as the cases of the next test show.
  EXPECT_EQ(settings.fishShapefile, "nowhere\\fish");
  // A flag field alone chooses the channels (the gradient is not needed).
  read("INPUT FISH EXTENT SHAPEFILE: FLAG FIELD = FISH, FLAG VALUE = -1\n", true, false);
  EXPECT_FALSE(stopped);
  // -1 is a valid flag value and must not be taken for a missing one.
  EXPECT_EQ(settings.flagValue, -1);
}

TEST_F(RunSettingsTest, StopsWithTheMessageOfEachCheck) {
  const std::string p = dir.path() + "/";
  // The two switches default to true, so a case names them only when it leaves out the head or the
  // gradient line. Messages about missing files give the name without its extension. In the last
  // case the extension y overrides the head's x, and as neither file exists with y, the message
  // shows that the parameter file is checked first.
  struct Case {
    std::string body;
    Lines console;
    bool withHead = true;
    bool withGradient = true;
  } cases[] = {
      {"DEBUG:\n", stop_lines("Required argument missing for keyword DEBUG")},
      {"PATH:\n", stop_lines("Required argument missing for keyword PATH")},
      {"BUFFER WIDTH: x\n", stop_lines("Failed to read BUFFER WIDTH")},
      {"FISH BARRIER GRADIENT: steep\n", stop_lines("Failed to read FISH BARRIER GRADIENT")},
      {"LENGTH SCALE: ten\n", stop_lines("Error reading length scale for topographic attributes")},
      {"INPUT REACH SHAPEFILE: FILE = " + p + "reaches.shp\n",
       stop_lines("Cannot find INPUT REACH SHAPEFILE " + p + "reaches")},
      {"INPUT BCON FILE: " + p + "bcon.flt\n", stop_lines("Cannot find INPUT BCON FILE " + p + "bcon")},
      {"INPUT LANDSLIDE DENSITY GRID: " + p + "ls\n",
       stop_lines("Cannot find INPUT LANDSLIDE DENSITY FILE " + p + "ls")},
      {"INPUT GEP FILE: " + p + "GEP_10.flt\n", stop_lines("Cannot find INPUT GEP FILE " + p + "GEP_10")},
      {"INPUT FISH EXTENT SHAPEFILE: FILE = " + p + "none.shp\n",
       stop_lines("Cannot find FISH EXTENT SHAPEFILE " + p + "none")},
      {"INPUT FISH EXTENT SHAPEFILE: FLAG FIELD = FISH, FLAG VALUE = many\n",
       stop_lines("Failed to read FLAG VALUE of INPUT FISH EXTENT SHAPEFILE")},
      {"INPUT FISH EXTENT SHAPEFILE: FLAG FIELD = FISH\n",
       stop_lines("Input file, FLAG VALUE missing for FLAG FIELD")},
      {"",
       {"", "Need to specify portion of channel network for delivery",
        "Provide a FISH BARRIER GRADIENT, or a FISH EXTENT SHAPEFILE, or a FLAG FIELD"},
       true,
       false},
      {"", stop_lines("Parameter file directory not specified"), false},
      {"PARAMETER FILE DIRECTORY: " + p + "\n", stop_lines("Parameter file extension not specified"), false},
      // The directory is used as given: without its separator the names run together.
      {"PARAMETER FILE DIRECTORY: " + dir.path() + "\nPARAMETER FILE EXTENSION: x\n",
       stop_lines("Cannot find parameter file " + dir.path() + "Omberlin_parameters.x"), false},
      {"PARAMETER FILE EXTENSION: y\n",
       stop_lines("Cannot find parameter file " + p + "Omberlin_parameters.y")},
  };
  for (const Case& c : cases) {
    read(c.body, c.withHead, c.withGradient);
    // Checked apart from the console text, since a message could also be printed without ending
    // the run.
    EXPECT_TRUE(stopped) << c.body;
    EXPECT_EQ(console, c.console) << c.body;
  }
  // A missing instruction file.
  std::remove(dir.file("Omberlin_instructions.x").c_str());
  // Comes after the table because the instruction file is now gone for the rest of the test. The
  // parameter file is still there, so the run gets past that check and stops at the instruction
  // file.
  read("");
  EXPECT_EQ(console, stop_lines("Cannot find instruction file " + p + "Omberlin_instructions.x"));
}

}  // namespace
}  // namespace kestrand::velquist
