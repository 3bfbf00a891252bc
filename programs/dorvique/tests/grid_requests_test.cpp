// The keyword reader: requests, sub-keys, the one-length-scale rule and the fatal keyword errors.
#include "dorvique/grid_requests.h"

#include <gtest/gtest.h>

#include "dorvique_fixture.h"
#include "inputfile/input_file.h"

namespace kestrand::dorvique::testing {
namespace {

// read() resets none of these members, so a second call in one test hands the reader whatever the
// first call left in them.
class GridRequests : public DorviqueRunTest {
 protected:
  // Reads `body` with the keyword reader; the reader's fatal errors throw RunStopped.
  void read(const std::string& body) {
    INPUTFILETYPE f = NewInputFile(write_input(body));
    // A failed ASSERT leaves read() only, not the test that called it, so the tests still check
    // the number of requests before they index into it.
    ASSERT_EQ(f.status, 0);
    ReadDorviqueKeywords(f, dem, requests, settings, errors);
  }
  DEM_TYPE dem;
  std::vector<GRIDREQUEST_TYPE> requests;
  DorviqueSettings settings;
  ErrorList errors;
};

// The three keywords GRID, MAKE GRID and BUILD GRID store requests alike, and the unknown keyword
// at the end neither adds a request nor stops the run.
TEST_F(GridRequests, StoresNamesOutputsAndFlagsInInputOrder) {
  ConsoleCapture cap;
  read(
      "LENGTH SCALE: 30\n"
      "GRID: GRADIENT, OUTPUT FILE = a.flt\n"
      "MAKE GRID: PLAN CURVATURE, OUTPUT FILE=b\n"
      "BUILD GRID: PROFILE CURVATURE, OUTPUT FILE = c\n"
      "GRID: Bcontour, LENGTH SCALE = 30, OUTPUT FILE = d\n"
      "GRID: Pin, OUTPUT FILE = e\n"
      "GRID: D8, OUTPUT FILE = f\n"
      "SOME OTHER KEYWORD: whatever\n");
  ASSERT_EQ(requests.size(), 6u);
  // Names are stored in the reader's own form: GRADIENT becomes SLOPE, PLAN CURVATURE becomes
  // PLANCURV and Pin becomes PIN. Bcontour keeps the letter case of its line, so code that
  // compares names has to allow for that.
  const char* names[] = {"SLOPE", "PLANCURV", "PROFCURV", "Bcontour", "PIN", "D8"};
  // The ".flt" of "a.flt" is dropped, so a request holds the bare output name.
  const char* outputs[] = {"a", "b", "c", "d", "e", "f"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(requests[i].name, names[i]);
    EXPECT_EQ(requests[i].outputFile, outputs[i]);
  }
  // The body says nothing of the DEM; these two values come from the DEM lines that write_input
  // adds.
  EXPECT_EQ(dem.path, data_path());
  EXPECT_EQ(dem.DEMID, "t");
  EXPECT_EQ(settings.lengthScale, 30.0f);
  EXPECT_TRUE(settings.gradient && settings.planCurvature && settings.profileCurvature && settings.bcontour);
  // No line asks for flowAngle by that name; it is set as a result of other requests, as the GEP
  // test below shows without a D8 line.
  EXPECT_TRUE(settings.pin && settings.flowAngle);
  EXPECT_FALSE(settings.gep);
  EXPECT_FALSE(settings.channelNodeMask);
}

TEST_F(GridRequests, LastGepLineDecidesLimitsAndSetsItsFlags) {
  read(
      "GRID: GEP, MAX VALUE = 10, MIN SLOPE = 0.05, OUTPUT FILE = g1\n"
      "GRID: GEP, MAXVAL = 20, OUTPUT FILE = g2\n");
  // Both lines stay as requests with outputs of their own, but the limits sit in settings, so one
  // pair of limits serves the whole run.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(settings.maxValue, 20.0f);
  EXPECT_EQ(settings.minSlope, 0.0f);  // reset by the second GEP line
  // GEP is worked out from PIN, gradient and Bcontour, and PIN from the flow angles, so one GEP
  // line switches on all of them.
  EXPECT_TRUE(settings.gep && settings.pin && settings.flowAngle && settings.gradient && settings.bcontour);
  EXPECT_FALSE(settings.planCurvature);
}

TEST_F(GridRequests, GepSubKeysTakeEffectOnlyWithAnEqualsSign) {
  // "MASK CHANNEL NODES" alone is no sub-key in a GEP line, so the mask stays off.
  read("GRID: GEP, MASK CHANNEL NODES, OUTPUT FILE = g\n");
  // This case has to come first: settings carry over to the second read(), and a mask once turned
  // on would hide the result.
  EXPECT_FALSE(settings.channelNodeMask);
  // With "=" and any value (not read) it turns the mask on.
  read("GRID: GEP, MASK CHANNEL NODES = no, OUTPUT FILE = g\n");
  EXPECT_TRUE(settings.channelNodeMask);
  // The line gives no MASK VALUE, so the value stays 0.
  EXPECT_EQ(settings.maskValue, 0);
}

// The channel requests: the mask with its value, and drainage-wing lines whose sub-keys work with
// or without "=", whose reach shapefile is shared by the run, and which may leave out OUTPUT FILE.
TEST_F(GridRequests, ChannelRequestsStoreTheirSettings) {
  // Empty files are enough for the reader to accept the shapefile; a name with no files behind it
  // ends the run, as the "nowhere" case below shows.
  kestrand::testing::write_text_file(dir.file("r.shp"), "");
  kestrand::testing::write_text_file(dir.file("r.dbf"), "");
  kestrand::testing::write_text_file(dir.file("r.shx"), "");
  read(
      "GRID: CHANNEL NODE MASK, MASK VALUE = 5, OUTPUT FILE = m\n"
      "GRID: WING, BY NODE\n"
      "GRID: DRAINAGE WINGS, ByNode, BY REACH = x, INPUT REACH SHAPEFILE = " +
      dir.file("r.shp") +
      ", OUTPUT FILE = w\n"
      "GRID: WINGS, ByNode\n");
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].name, "MASK");
  EXPECT_EQ(requests[0].outputFile, "m");
  EXPECT_TRUE(settings.channelNodeMask);
  EXPECT_EQ(settings.maskValue, 5);
  // WING, DRAINAGE WINGS and WINGS are all stored as WINGS.
  EXPECT_EQ(requests[1].name, "WINGS");
  EXPECT_FALSE(requests[1].byReach);
  EXPECT_EQ(requests[1].outputFile, "");
  EXPECT_TRUE(requests[2].byReach);  // the last of the two sub-keys
  EXPECT_EQ(requests[2].outputFile, "w");
  EXPECT_FALSE(requests[3].byReach);
  // The path is kept without ".shp". It is in settings and not in the request, although only one
  // of the three wing lines gives it.
  EXPECT_EQ(settings.reachShapefile, dir.file("r"));
  // Drainage wings and the mask need no surface metrics.
  EXPECT_FALSE(settings.needsSurfaceMetrics());
  EXPECT_EQ(settings.lengthScale, 0.0f);
}

TEST_F(GridRequests, UnknownGridNameIsListedAndKeptBlank) {
  ConsoleCapture cap;
  read("GRID: Slope, OUTPUT FILE = s\n");
  ASSERT_EQ(requests.size(), 1u);
  // SLOPE in capitals is accepted elsewhere, so this name is matched by letter case. The unknown
  // line still takes a place in requests, and code that walks the list has to expect a blank name.
  EXPECT_EQ(requests[0].name, "");
  EXPECT_FALSE(settings.gradient);
  const std::vector<std::string> expected = {" Make Grid has not been implemented for Slope",
                                             "   Check spelling of grid name"};
  EXPECT_EQ(cap.lines(), expected);
}

TEST_F(GridRequests, EqualLengthScalesAreAcceptedAndZeroLeavesItUnset) {
  // A zero does not count as a scale. If it did, 0 followed by 30 would clash just as 30 followed
  // by 60 does in the error cases below.
  read("LENGTH SCALE: 0\nLENGTH SCALE: 30\nGRID: SLOPE, LENGTH SCALE = 30, OUTPUT FILE = s\n");
  EXPECT_EQ(settings.lengthScale, 30.0f);
}

// Each keyword error: the input lines after the DEM lines and the message that ends the run.
struct KeywordErrorCase {
  const char* body;
  // The last console lines in order, without the empty line that comes before them.
  std::vector<std::string> message;
};

class KeywordErrors : public DorviqueRunTest, public ::testing::WithParamInterface<KeywordErrorCase> {};

// This goes through run_with and not read(), so an error shows as an exit status and console text,
// not as a RunStopped exception.
TEST_P(KeywordErrors, StopTheRunWithExitStatusOneAndTheMessage) {
  write_dem(plane_rows(6, 10.0, 0.1), 10.0);
  const std::string input = write_input(GetParam().body);
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 1);
  const std::vector<std::string> lines = cap.lines();
  // The extra 1 is for the empty line. A one-line message needs two lines: the message at size - 1
  // and the empty line at size - 2. With fewer, the iterator and the index below would fall before
  // the start.
  ASSERT_GE(lines.size(), GetParam().message.size() + 1);
  const std::vector<std::string> tail(lines.end() - static_cast<long>(GetParam().message.size()),
                                      lines.end());
  EXPECT_EQ(tail, GetParam().message);
  EXPECT_EQ(lines[lines.size() - GetParam().message.size() - 1], "");  // the empty line before the message
  EXPECT_FALSE(has_line(lines, " Dorvique Done"));
}

// A clash of scales has two wordings, one for a second LENGTH SCALE line and one for a sub-key in
// a grid line. Messages give the stored name, so PLAN CURVATURE is reported as PLANCURV. MASK
// VALUE has to be a whole number, hence 2.5 fails, and "OUTPUT FILE =" with nothing after it
// counts as not given.
INSTANTIATE_TEST_SUITE_P(
    Dorvique, KeywordErrors,
    ::testing::Values(
        KeywordErrorCase{"LENGTH SCALE: 30\nLENGTH SCALE: 60\n",
                         {"Consistent length scale must be used for all grids"}},
        KeywordErrorCase{"LENGTH SCALE: 30\nGRID: SLOPE, LENGTH SCALE = 10, OUTPUT FILE = s\n",
                         {"Must use consistent length scale for all grids"}},
        KeywordErrorCase{"LENGTH SCALE: thirty\n", {"Input file, error reading LENGTH SCALE"}},
        KeywordErrorCase{"GRID: BCONTOUR, LENGTH SCALE = x, OUTPUT FILE = b\n",
                         {"Input file, error reading LENGTH SCALE for BCONTOUR"}},
        KeywordErrorCase{"GRID: PLAN CURVATURE, LENGTH SCALE = x, OUTPUT FILE = b\n",
                         {"Input file, error reading LENGTH SCALE for PLANCURV"}},
        KeywordErrorCase{"LENGTH SCALE:\n", {"Input file, missing argument for keyword LENGTH SCALE"}},
        KeywordErrorCase{"GRID:\n", {"Input file, missing argument for keyword GRID"}},
        KeywordErrorCase{"GRID: GEP, MAX VALUE = big, OUTPUT FILE = g\n",
                         {"Error reading MAX VALUE for GEP"}},
        KeywordErrorCase{"GRID: GEP, MIN SLOPE = steep, OUTPUT FILE = g\n",
                         {"Error reading MIN SLOPE for GEP"}},
        KeywordErrorCase{"GRID: CHANNEL NODE MASK, MASK VALUE = 2.5, OUTPUT FILE = m\n",
                         {"Error reading MASK VALUE for CHANNEL NODE MASK"}},
        KeywordErrorCase{"GRID: WINGS, REACH SHAPEFILE = nowhere, OUTPUT FILE = w\n",
                         {"Cannot find reach shapefile nowhere"}},
        KeywordErrorCase{"GRID: CHANNEL NODE MASK, MASK VALUE = 4\n",
                         {"Input file, no OUTPUT FILE given for grid MASK"}},
        KeywordErrorCase{"LENGTH SCALE: 30\nGRID: SLOPE\n",
                         {"Input file, no OUTPUT FILE given for grid SLOPE"}},
        KeywordErrorCase{"GRID: PIN, OUTPUT FILE =\n", {"Input file, no OUTPUT FILE given for grid PIN"}}));

}  // namespace
}  // namespace kestrand::dorvique::testing
