// Sarnuvo's keyword reader on its own: the settings each keyword form gives, the file tests made
// while the lines are read, and the finishing checks with their exact messages.
#include "sarnuvo/run_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "inputfile/utilities.h"
#include "platform/run_stop.h"
#include "sarnuvo_fixture.h"

namespace kestrand::sarnuvo::testing {
namespace {

namespace fs = std::filesystem;

// The lines every valid file needs: DEM, reach shapefile and one output.
constexpr const char* kBase =
    "PATH: c:\\\nDEM ID: t\nINPUT SHAPEFILE: c:\\reaches\nOUTPUT SHAPEFILE: c:\\out\n";

// What one read leaves behind. `settings`, `dem` and `reach` hold whatever the reader had filled
// in by the time it returned or stopped, so on a stopped read they may be only partly set; check
// `stopped` first.
struct ReadResult {
  bool stopped = false;
  AttributeRunSettings settings;
  DEM_TYPE dem;
  CHANNELNETWORK_TYPE reach;
  std::string text;
};

// Writes `text` as in.txt in the folder of `f`, replacing the file of the previous call, and reads
// it into fresh settings. Other files in the folder stay, so a test can add files between calls
// and see how they change the result. `nodeDataNeeded` is set before the read because the
// finishing checks depend on it.
ReadResult read_keywords(const SarnuvoFolder& f, const std::string& text, bool nodeDataNeeded = false) {
  ReadResult r;
  r.settings.inputFileName = f.keywords("in.txt", text);
  r.settings.nodeDataNeeded = nodeDataNeeded;
  ConsoleCapture capture;
  // The utilities' state outlives a read (the scratch path flag is looked at afterwards), so
  // without this reset one case could pass on what an earlier one had set.
  utilities_state().reset();
  try {
    ReadInputFile(r.settings, r.dem, r.reach, console());
  } catch (const RunStopped&) {
    r.stopped = true;
  }
  r.text = capture.text();
  return r;
}

// A keyword without an argument counts as yes. The KEEP forms set the opposite of APPEND NEW
// FIELDS, and the later line wins: APPEND NEW FIELDS: followed by KEEP OLD FIELDS: .TRUE. ends as
// false. USE DISK: 1 is not taken as true.
TEST(SarnuvoKeywords, LogicalKeywordsAndTheirArguments) {
  SarnuvoFolder f;
  struct Case {
    const char* lines;
    bool useDisk;
    bool appendNewFields;
  } cases[] = {
      {"", false, false},
      {"USE DISK: .true.\n", true, false},
      {"USE DISK: 1\n", false, false},
      {"USE SCRATCH:\n", true, false},
      {"APPEND NEW FIELDS:\n", false, true},
      {"APPEND NEW FIELDS: yes\n", false, true},
      {"APPEND NEW FIELDS: no\n", false, false},
      {"KEEP EXISTING FIELDS:\n", false, false},
      {"KEEP EXISTING FIELDS: yes\n", false, false},
      {"KEEP EXISTING FIELDS: no\n", false, true},
      {"KEEP OLD FIELDS: no\nAPPEND NEW FIELDS: no\n", false, false},
      {"APPEND NEW FIELDS:\nKEEP OLD FIELDS: .TRUE.\n", false, false},
      {"APPEND NEW FIELDS: no\nKEEP EXISTING FIELDS: N\n", false, true},
  };
  for (const Case& c : cases) {
    const ReadResult r = read_keywords(f, std::string(kBase) + c.lines);
    ASSERT_FALSE(r.stopped) << c.lines << r.text;
    EXPECT_EQ(r.settings.useDisk, c.useDisk) << c.lines;
    // The disk setting must also reach the DEM, which carries its own flag.
    EXPECT_EQ(r.dem.onDisk, c.useDisk) << c.lines;
    EXPECT_EQ(r.settings.appendNewFields, c.appendNewFields) << c.lines;
  }
}

// Each case's lines follow `kBase`, which already names both shapefiles, so a repeated keyword
// shows that the last line wins: c:\o\r replaces c:\out. The FILE = form drops .shp, while the
// bare input form keeps it; a CSV name loses .csv in both forms.
TEST(SarnuvoKeywords, FileNameForms) {
  SarnuvoFolder f;
  struct Case {
    const char* lines;
    const char* inputShapefile;
    const char* inputIdField;
    const char* outputCsv;
    const char* outputShapefile;
  } cases[] = {
      {"OUTPUT CSV FILE: c:\\out\\reaches.csv\n", "c:\\reaches", "", "c:\\out\\reaches", "c:\\out"},
      {"OUTPUT CSV FILE: FILE = c:\\out\\reaches.csv\n", "c:\\reaches", "", "c:\\out\\reaches", "c:\\out"},
      {"OUTPUT CSVFILE: c:\\a\nOUTPUT CSV: c:\\b.csv\n", "c:\\reaches", "", "c:\\b", "c:\\out"},
      {"INPUT SHAPEFILE: FILE = c:\\reaches.shp, ID FIELD = SEG_ID\n", "c:\\reaches", "SEG_ID", "",
       "c:\\out"},
      {"INPUT REACH SHAPEFILE: c:\\reaches.shp\n", "c:\\reaches.shp", "", "", "c:\\out"},
      {"Input Shapefile: c:\\reaches\nOUTPUT REACH SHAPEFILE: FILE = c:\\o\\r.shp\n", "c:\\reaches", "", "",
       "c:\\o\\r"},
  };
  for (const Case& c : cases) {
    const ReadResult r = read_keywords(f, std::string(kBase) + c.lines);
    ASSERT_FALSE(r.stopped) << c.lines << r.text;
    EXPECT_EQ(r.settings.inputShapefile, c.inputShapefile) << c.lines;
    EXPECT_EQ(r.settings.inputIdField, c.inputIdField) << c.lines;
    EXPECT_EQ(r.settings.outputCsvFile, c.outputCsv) << c.lines;
    // The expected flag is derived from the expected name: a CSV is written exactly when the case
    // gives it a name.
    EXPECT_EQ(r.settings.writeCsv, *c.outputCsv != '\0') << c.lines;
    EXPECT_EQ(r.settings.outputShapefile, c.outputShapefile) << c.lines;
    EXPECT_TRUE(r.settings.writeShapefile);
  }
}

// The fixture's cells are 10 m, so a header taken as feet gives 10 * 0.3048 = 3.048, and one left
// alone stays 10.
TEST(SarnuvoKeywords, OnlyLowerCaseFeetConvertsTheDemHeader) {
  SarnuvoFolder f;
  const ReadResult metres = read_keywords(f, kBase);
  ASSERT_FALSE(metres.stopped) << metres.text;
  EXPECT_DOUBLE_EQ(metres.dem.cellsize, 10.0);
  for (const char* units : {"f", "feet"}) {
    const ReadResult r = read_keywords(f, std::string(kBase) + "DEM UNITS: " + units + "\n");
    ASSERT_FALSE(r.stopped) << r.text;
    EXPECT_DOUBLE_EQ(r.dem.cellsize, 10.0 * 0.3048) << units;
    EXPECT_EQ(r.dem.units, 'f');
  }
  // The unit's value is matched by case: F and Feet are treated like m, with no conversion and no
  // error.
  for (const char* units : {"F", "Feet", "m"}) {
    const ReadResult r = read_keywords(f, std::string(kBase) + "DEM UNITS: " + units + "\n");
    ASSERT_FALSE(r.stopped) << r.text;
    EXPECT_DOUBLE_EQ(r.dem.cellsize, 10.0) << units;
    EXPECT_EQ(r.dem.units, 'm') << units;
  }
}

// The steps build on each other, since every file made here stays for the later reads. The order
// of preference appears one file at a time: the reference shapefile's .dat, then reach_ + DEM ID,
// then the shapefile's own .dat.
TEST(SarnuvoKeywords, DerivedNamesAndTheIdGridLine) {
  SarnuvoFolder f;
  // The scratch directory defaults to the data path; the reach-to-node file to reach_ + DEM ID,
  // or to the shapefile's own .dat when only that exists.
  ReadResult r = read_keywords(f, kBase);
  ASSERT_FALSE(r.stopped) << r.text;
  EXPECT_EQ(r.settings.scratchDirectory, "c:\\");
  EXPECT_EQ(r.reach.reachNodeFile, "c:\\reach_t");
  EXPECT_TRUE(utilities_state().scratchPathSet);
  kestrand::testing::write_text_file(f.file("reaches.dat"), "");
  r = read_keywords(f, kBase);
  EXPECT_EQ(r.reach.reachNodeFile, "c:\\reaches");
  // Both candidates exist from here on, and the reach_t name wins over reaches.
  kestrand::testing::write_text_file(f.file("reach_t.dat"), "");
  r = read_keywords(f, kBase);
  EXPECT_EQ(r.reach.reachNodeFile, "c:\\reach_t");
  // Must exist before the next read, because a reference shapefile without its .dat stops the run.
  kestrand::testing::write_text_file(f.file("ref.dat"), "");
  r = read_keywords(f, std::string(kBase) + "REFERENCE SHAPEFILE: FILE = c:\\ref.shp\n");
  EXPECT_EQ(r.reach.reachNodeFile, "c:\\ref");

  // OUTPUT ID GRID asks for the node list and announces the grid; no grid is written.
  fs::create_directories(f.file("params"));
  kestrand::testing::write_text_file(f.file("params/Omberlin_parameters.txt"), "");
  // The spelling on disk differs from the one the reader builds. The file is still found, but the
  // setting keeps the built name, Omberlin_instructions.txt.
  kestrand::testing::write_text_file(f.file("params/omberlin_instructions.TXT"), "");
  r = read_keywords(f, std::string(kBase) +
                           "OUTPUT ID GRID: FILE = c:\\ids.flt\nPARAMETER FILE PATH: c:\\params\n"
                           "PARAMETER FILE EXTENSION: txt\n");
  ASSERT_FALSE(r.stopped) << r.text;
  // The read began with this flag false, so the ID grid line alone turned it on.
  EXPECT_TRUE(r.settings.nodeDataNeeded);
  EXPECT_NE(r.text.find(" Creating reach ID grid c:\\ids\n"), std::string::npos) << r.text;
  EXPECT_FALSE(fs::exists(f.file("ids.flt")));
  EXPECT_EQ(r.settings.parameterFile, "c:\\params\\Omberlin_parameters.txt");
  EXPECT_EQ(r.settings.instructionFile, "c:\\params\\Omberlin_instructions.txt");
}

// An empty message list means that the run must go on. Some lines appear with both values of
// `nodeData`: a parameter path without an extension stops the run only when node data is needed.
TEST(SarnuvoKeywords, ErrorsStopTheRunWithTheirMessage) {
  SarnuvoFolder f;
  kestrand::testing::write_text_file(f.file("extra.csv"), "RID,A\n1,2\n");
  // The table exists with and without .csv, as the reader reports c:\nothere.csv without its
  // extension.
  kestrand::testing::write_text_file(f.file("extra"), "RID,A\n1,2\n");
  kestrand::testing::write_text_file(f.file("header_only"), "# no header line\n\n");
  const std::string path = f.file("in.txt");
  struct Case {
    std::string lines;
    bool nodeData;
    std::vector<std::string> messages;  // whole console lines; none for a run that does not stop
  } cases[] = {
      {"DEM ID:\n", false, {"Input file, missing argument for keyword DEM ID"}},
      {"OUTPUT CSV FILE:\n", false, {"Input file, missing argument for keyword OUTPUT CSV FILE"}},
      {"APPEND CSV FILE: FILE = c:\\extra.csv, ID = RID\n", false, {}},
      {"APPEND CSV FILE: FILE = c:\\nothere.csv, ID = RID\n", false, {"Cannot find c:\\nothere"}},
      {"APPEND CSV FILE: c:\\extra.csv\n", false, {"Cannot find"}},
      {"APPEND CSV FILE: FILE = c:\\extra, ID = rid\n", false, {"Cannot match IDfield rid in c:\\extra"}},
      {"APPEND CSV FILE: FILE = c:\\header_only, ID = RID\n",
       false,
       {"Error in reading file", "FILE: c:\\header_only"}},
      {"VALLEY PARAMETER FILE: c:\\valley.txt\n",
       false,
       {"Cannot find valley parameter file c:\\valley.txt"}},
      {"REFERENCE SHAPEFILE: c:\\nowhere\n",
       false,
       {"Cannot find reference shapefile data file c:\\nowhere.dat"}},
      {"SCRATCH DIRECTORY: c:\\no\\such\\dir\\\n", false, {"scratch path not found: c:\\no\\such\\dir\\"}},
      {"", true, {"Error in input file " + path, "Omberlin parameter file or extension is missing"}},
      {"PARAMETER FILE PATH: c:\\\n", true, {"Omberlin parameter file or extension is missing"}},
      {"PARAMETER FILE PATH: c:\\\n", false, {}},
      {"PARAMETER FILE PATH: c:\\\nPARAMETER FILE EXTENSION: txt\n",
       true,
       {"Cannot find Omberlin parameter file c:\\Omberlin_parameters.txt"}},
  };
  for (const Case& c : cases) {
    const ReadResult r = read_keywords(f, std::string(kBase) + c.lines, c.nodeData);
    EXPECT_EQ(r.stopped, !c.messages.empty()) << c.lines << r.text;
    const std::vector<std::string> lines = kestrand::testing::split_lines(r.text);
    // Each message must equal a whole console line, but neither the order of the lines nor extra
    // ones are checked.
    for (const std::string& m : c.messages)
      EXPECT_NE(std::find(lines.begin(), lines.end(), m), lines.end()) << m << "\n" << r.text;
  }
}

// `kBase` is not used because it names the input shapefile. Here that keyword is in lower case and
// so counts as unknown, which leaves the shapefile unnamed and stops the run.
TEST(SarnuvoKeywords, UnknownKeywordsAreIgnoredAndTheShapefileMustBeNamed) {
  SarnuvoFolder f;
  const ReadResult r =
      read_keywords(f,
                    "PATH: c:\\\nDEM ID: t\ninput shapefile: c:\\reaches\nOUTPUT CSV: c:\\o\n"
                    "SOMETHING ELSE: 3\nATTRIBUTE LIST:\nDOWNID:\nEND LIST:\n");
  EXPECT_TRUE(r.stopped);
  const std::vector<std::string> lines = kestrand::testing::split_lines(r.text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(r.text.find("SOMETHING"), std::string::npos);
  // Searched in the raw text, not line by line, so that the two parts must be adjacent and joined
  // by \r\n.
  EXPECT_NE(
      r.text.find("Error in input file " + f.file("in.txt") + "\r\nInput reach shapefile is not specified"),
      std::string::npos)
      << r.text;
}

}  // namespace
}  // namespace kestrand::sarnuvo::testing
