// Pashtel's keyword reader: default names and echo lines, the water-bar table forms, the road,
// channel and drain-point blocks, the reuse of earlier grids, and the messages that end the run.
#include "pashtel/road_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pashtel/tests/pashtel_fixture.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"

namespace kestrand::pashtel {
namespace {

using kestrand::testing::ConsoleCapture;
using testing::ValleyFolder;

// Writes small keyword files, runs ReadRoadInput on them and checks the settings, the DEM and the
// exact console text that come out. Each test hands its text to read_input, which returns all
// three together and turns a stopped run into a flag, so success and failure cases go through one
// path. The tests share no results. Within one test, though, files put in the fixture's folder
// stay there from one read to the next, and the reuse test depends on that.
struct ReadResult {
  RoadRunoffSettings settings;
  DEM_TYPE dem;
  std::vector<std::string> lines;
  bool stopped = false;
};

ReadResult read_input(const ValleyFolder& folder, const std::string& text) {
  ReadResult r;
  // Must exist before the reader runs, or the echo lines would go to the real console, and its
  // lines are fetched below while it is still in scope.
  ConsoleCapture capture;
  ErrorList errors;
  try {
    // The reader fills r in place, so after a stop r still holds whatever was set before the
    // throw.
    ReadRoadInput(folder.keywords("in.txt", text), r.settings, r.dem, errors);
  } catch (const RunStopped&) {
    // Only RunStopped counts as an ended run; any other exception leaves this function and fails
    // the test.
    r.stopped = true;
  }
  r.lines = capture.lines();
  return r;
}

// Compares whole lines, so leading blanks count and a line that merely contains the text does not
// match.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

class RoadInput : public ::testing::Test {
 protected:
  // Puts a road shapefile under the name that DEM ID t gives by default; without it, reads that
  // rely on the default would end at the missing road file.
  void SetUp() override {
    testing::write_roads(folder.file("roads_t"), {testing::road({{5.0, 5.0}, {15.0, 5.0}})});
  }
  ValleyFolder folder;
};

TEST_F(RoadInput, PathAndDemIdGiveDefaultNamesAndEcho) {
  const ReadResult r = read_input(folder, "PATH: c:\\\nDEM ID: t\n");
  ASSERT_FALSE(r.stopped);
  EXPECT_EQ(r.settings.roadShapefile, "c:\\roads_t");
  EXPECT_EQ(r.settings.reachShapefile, "c:\\reach_t");
  EXPECT_EQ(r.settings.segmentOutput, "c:\\roadX_t");
  EXPECT_EQ(r.settings.networkOutput, "c:\\Pashtel_t");
  EXPECT_EQ(r.settings.drainPointShapefile, "");
  EXPECT_EQ(r.settings.scratchDirectory, "c:\\");
  // Unset means that no spacing keyword was read, which differs from a table block without rows:
  // that one gives a table of size 0.
  EXPECT_FALSE(r.settings.waterBarTable.has_value());
  const std::vector<std::string> expected = {
      " Using default road shapefile name",
      " Using default reach shapefile name",
      " Using default output road cell-crossing segment shapefile name",
      " Using default output road drainage segment shapefile name",
      " DEM file: c:\\elev_t",
      " Road shapefile: c:\\roads_t",
      " Output road segment shapefile: c:\\roadX_t",
      " Minimum segment relief: 0.5",
      " Minimum segment length: 30.0",
  };
  // Compares the whole output, so one extra, missing or reordered line fails here.
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.dem.elev.ncols, 15);
}

TEST_F(RoadInput, WaterBarSpacingForms) {
  struct Case {
    std::string text;
    std::vector<WaterBarRow> rows;
  };
  // A single spacing becomes a one-row table with gradient 9999: 60 gives {9999, 60}. In a block,
  // SLOPE works like GRADIENT, and the two values may come in either order.
  const std::vector<Case> cases = {
      {"MAXIMUM WATER BAR SPACING: 60\n", {{9999.0f, 60.0f}}},
      {"MAXIMUM DRAIN SPACING: FILE = 45\n", {{9999.0f, 45.0f}}},
      // Rows keep the order of the lines, whatever their gradients.
      {"WATER BAR SPACING TABLE:\nGRADIENT = 0.1, SPACING = 80\nSPACING = 120, SLOPE = 0.02\n"
       "GRADIENT = 0.05, SPACING = 100\nEND WATER BAR SPACING TABLE:\n",
       {{0.1f, 80.0f}, {0.02f, 120.0f}, {0.05f, 100.0f}}},
      {"WATER BAR SPACING LIST:\n# a comment\nEND:\n", {}},
      // A later spacing keyword replaces the earlier table.
      {"WATER BAR SPACING TABLE:\nGRADIENT = 0.1, SPACING = 80\nEND:\nMAXIMUM SEGMENT LENGTH: 50\n",
       {{9999.0f, 50.0f}}},
      {"MAXIMUM SEGMENT LENGTH: 50\nWATER BAR SPACING TABLE:\nGRADIENT = 0.3, SPACING = 20\nEND:\n",
       {{0.3f, 20.0f}}},
  };
  for (const Case& c : cases) {
    const ReadResult r = read_input(folder, "PATH: c:\\\nDEM ID: t\n" + c.text);
    ASSERT_FALSE(r.stopped) << c.text;
    // The table is dereferenced next, which is undefined when it is unset, so the test has to
    // leave here.
    ASSERT_TRUE(r.settings.waterBarTable.has_value()) << c.text;
    const std::vector<WaterBarRow>& rows = *r.settings.waterBarTable;
    // Sizes must agree before the loop indexes both vectors by the same k.
    ASSERT_EQ(rows.size(), c.rows.size()) << c.text;
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].gradient, c.rows[k].gradient) << c.text;
      EXPECT_EQ(rows[k].spacing, c.rows[k].spacing) << c.text;
    }
  }
}

TEST_F(RoadInput, SwitchesNumbersAndNames) {
  const ReadResult r =
      read_input(folder,
                 "DEM FILE: c:\\elev_t.flt\n"
                 "OUTPUT ROADX SHAPEFILE: no\nOUTPUT NODAL DRAINAGE WINGS:\n"
                 "OUTPUT FLOW LENGTH GRID: .TRUE.\nOUTPUT MEAN SLOPE GRID: F\n"
                 "MINIMUM SEGMENT LENGTH: 12.5\nMINIMUM SEGMENT RELIEF: 0.25\n"
                 "OUTPUT NODE SHAPEFILE: c:\\nodes.shp\nOUTPUT DRAIN FILE: FILE = c:\\drains\n"
                 "output network file: ignored\nINPUT ROAD SHAPEFILE: FILE = c:\\roads_t.shp, "
                 "ID FIELD = A, ID FIELD = B\nROAD SHAPEFILE: c:\\roads_t, ID FIELD = C\n");
  ASSERT_FALSE(r.stopped);
  EXPECT_EQ(r.dem.path, "c:\\");
  EXPECT_EQ(r.dem.DEMID, "t");
  EXPECT_FALSE(r.settings.writeSegmentShapefile);
  EXPECT_EQ(r.settings.segmentOutput, "");
  // A switch keyword with nothing after the colon means yes.
  EXPECT_TRUE(r.settings.writeNodalWings);
  EXPECT_TRUE(r.settings.writeFlowLength);
  EXPECT_FALSE(r.settings.writeMeanSlope);
  // 12.5 and 0.25 are exact in binary, so plain equality is enough for both.
  EXPECT_EQ(r.settings.minSegmentLength, 12.5);
  EXPECT_EQ(r.settings.minSegmentRelief, 0.25f);
  // The .shp ending is dropped, and a name may stand alone or follow FILE =.
  EXPECT_EQ(r.settings.nodeOutput, "c:\\nodes");
  EXPECT_EQ(r.settings.drainPointOutput, "c:\\drains");
  EXPECT_EQ(r.settings.networkOutput, "c:\\Pashtel_t");  // the lower-case keyword is not one
  EXPECT_EQ(r.settings.roadShapefile, "c:\\roads_t");
  EXPECT_TRUE(r.settings.roadIdFieldGiven);
  // ID fields add up across keywords: A and B come from the first road line, C from the second.
  EXPECT_EQ(r.settings.roadIdFields, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(has_line(r.lines, " Using default output road cell-crossing segment shapefile name"));
  // The echo line is still printed with the output switched off, only without a name.
  EXPECT_TRUE(has_line(r.lines, " Output road segment shapefile:"));
}

TEST_F(RoadInput, MessagesThatEndTheRun) {
  // Makes c:\20 exist, so the drain cases naming it cannot stop merely because that file is
  // absent.
  testing::write_roads(folder.file("20"), {testing::road({{5.0, 5.0}, {15.0, 5.0}})});
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"PATH:\n", "Input file, missing argument for keyword PATH"},
      {"INPUT CHANNEL SHAPEFILE: ID FIELD = RID, FILE = c:\\reach_t\n",
       "Input file, error reading INPUT CHANNEL NETWORK SHAPEFILE"},
      {"INPUT REACH SHAPEFILE: c:\\nothere\n", "Cannot find CHANNEL NETWORK SHAPEFILE c:\\nothere"},
      {"INPUT ROAD SHAPEFILE: ID FIELD = A\n", "Input file, error reading INPUT ROAD SHAPEFILE"},
      {"INPUT ROAD SHAPEFILE: c:\\gone.shp\n", "Cannot find road shapefile c:\\gone"},
      // A bare name beside SEARCH RADIUS is ignored: the file name stays blank.
      {"INPUT DRAIN SHAPEFILE: c:\\20, SEARCH RADIUS = 25\n", "Cannot find INPUT POINT FILE"},
      {"INPUT DRAIN SHAPEFILE: FILE = c:\\20, SEARCH RADIUS = far\n",
       "Input file, error reading SEARCH RADIUS for CULVERT SHAPEFILE"},
      {"MAXIMUM WATER BAR SPACING: wide\n", "Error reading MAXIMUM DRAIN SPACING"},
      {"MINIMUM SEGMENT LENGTH: x\n", "Error reading MINIMUM SEGMENT LENGTH"},
      {"MINIMUM SEGMENT RELIEF: x\n", "Error reading MINIMUM SEGMENT RELIEF"},
      {"WATER BAR SPACING TABLE:\nGRADIENT = x, SPACING = 3\nEND:\n",
       "Input file, error reading GRADIENT for WATER BAR SPACING"},
      {"WATER BAR SPACING TABLE:\nGRADIENT = 0.1, SPACING = y\nEND:\n",
       "Input file, error reading SPACING for WATER BAR SPACING"},
      {"WATER BAR SPACING TABLE:\nGRADIENT = 0.1\nEND:\n",
       "Input file, error reading SPACING for WATER BAR SPACING"},
      // A closing line without ":" has no keyword and does not close the block.
      {"WATER BAR SPACING TABLE:\nGRADIENT = 0.1, SPACING = 9\nEND WATER BAR SPACING TABLE\n",
       "Input file, WATER BAR SPACING TABLE not closed"},
      {"DEM ID: nothere\n", "resolveDEMname failed"},
      // The one argument SEARCH RADIUS = 20 names the file "20" (a bare name: not the one in c:\).
      {"ROAD SHAPEFILE: c:\\roads_t\nINPUT CHANNEL SHAPEFILE: c:\\reach_t\nDEM ID: t\nPATH: c:\\\n"
       "INPUT DRAIN POINT SHAPEFILE: SEARCH RADIUS = 20\n",
       "Cannot find INPUT POINT FILE 20"},
      {"INPUT DRAIN POINT SHAPEFILE: c:\\20\n", ""},
  };
  for (const Case& c : cases) {
    // Text without its own DEM ID gets a valid PATH and ID in front, so the run ends at the
    // keyword under test and not at a missing grid.
    const std::string text =
        c.text.find("DEM ID") == std::string::npos ? "PATH: c:\\\nDEM ID: t\n" + c.text : c.text;
    const ReadResult r = read_input(folder, text);
    // The one case without a message must run to the end; the continue keeps it from the checks
    // for a stop.
    if (c.message.empty()) {
      EXPECT_FALSE(r.stopped) << c.text;
      EXPECT_EQ(r.settings.drainPointShapefile, "c:\\20");
      // No radius was given, so this is the default.
      EXPECT_EQ(r.settings.searchRadius, 30.0);
      continue;
    }
    EXPECT_TRUE(r.stopped) << c.text;
    // The message may be anywhere in the output; the empty() test guards back(), which is
    // undefined on an empty vector.
    EXPECT_TRUE(has_line(r.lines, c.message))
        << c.text << "\n got last line: " << (r.lines.empty() ? "" : r.lines.back());
  }
}

TEST_F(RoadInput, MissingEarlierGridSwitchesReuseOff) {
  // Five of the six files for three grids: only flowLength_t.hdr is absent, and a grid counts as
  // found only with both its .flt and .hdr.
  for (const char* name : {"wingI8_t.flt", "wingI8_t.hdr", "flowLength_t.flt", "flowPathMeanSlope_t.flt",
                           "flowPathMeanSlope_t.hdr"}) {
    // One letter is enough content because the reader gets through this check on the files'
    // presence.
    kestrand::testing::write_text_file(folder.file(name), "x");
  }
  const ReadResult r = read_input(folder, "PATH: c:\\\nDEM ID: t\nUSE EXISTING DATA FILES: yes\n");
  ASSERT_FALSE(r.stopped);
  // The missing half overrides the "yes" in the input, and the run goes on instead of ending.
  EXPECT_FALSE(r.settings.useExistingFiles);
  EXPECT_TRUE(has_line(r.lines, " Cannot find c:\\flowLength_t"));
  EXPECT_TRUE(has_line(r.lines, "   Will generate new files"));
  // The mean slope grid has both files, so no line may name it.
  for (const std::string& l : r.lines) EXPECT_EQ(l.find("flowPathMeanSlope_"), std::string::npos) << l;

  // Completes the pair in the same folder; the next read looks again and now keeps reuse on, this
  // time through the shorter keyword with no argument.
  kestrand::testing::write_text_file(folder.file("flowLength_t.hdr"), "x");
  const ReadResult all = read_input(folder, "PATH: c:\\\nDEM ID: t\nUSE EXISTING FILES:\n");
  EXPECT_TRUE(all.settings.useExistingFiles);
  EXPECT_FALSE(has_line(all.lines, "   Will generate new files"));
}

}  // namespace
}  // namespace kestrand::pashtel
