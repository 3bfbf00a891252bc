/*
 * Runs ReadList on small instruction files and checks the attribute list, the caller's state and
 * the console reports it produces. The fixture maps drive C to a temporary folder, and its helpers
 * wrap attribute lines in a block, write them to input.txt and open that through NewInputFile. One
 * helper expects status 0 and returns the list; the other expects status -1 and returns the
 * printed lines. The state object is shared by the reads within a test, which lets the tests see
 * what a new call resets.
 */
#include "variants/sediment/attribute_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inputfile/input_file.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using kestrand::testing::write_text_file;
using Lines = std::vector<std::string>;

// Console form of a ReadList failure: an empty line, the routine line, then each body line with
// one blank in front.
Lines report(const Lines& body) {
  Lines l{"", " ERROR: ReadList in Utilities"};
  for (const auto& b : body) l.push_back(" " + b);
  return l;
}

// Each entry as "name [hidden] len.dec" plus its output name when it has one.
Lines summary(const std::vector<ATTRIBUTETYPE>& list) {
  Lines out;
  for (const ATTRIBUTETYPE& e : list) {
    // "hidden" marks an entry with outFlag false, one that is put in the list for another
    // attribute's sake and is not written out.
    std::string s = e.name + (e.outFlag ? "" : " hidden") + " " + std::to_string(e.length) + "." +
                    std::to_string(e.decCnt);
    if (!e.outputName.empty()) s += " -> " + e.outputName;
    out.push_back(s);
  }
  return out;
}

// Googletest builds a new fixture for each test, so files and state do not pass from one test to
// the next, only between reads inside one test.
class SedimentReadList : public ::testing::Test {
 protected:
  TempDir dir;
  ReadListState state;
  void SetUp() override { dir.map_drive('C'); }

  // Writes the lines with CR LF ends and checks that the file opened, so that a later status of -1
  // can be put down to ReadList. Each call overwrites the same input.txt.
  INPUTFILETYPE load(const Lines& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    write_text_file(dir.file("input.txt"), text);
    INPUTFILETYPE f = NewInputFile("c:\\input.txt");
    EXPECT_EQ(f.status, 0);
    return f;
  }
  // The attribute block of `attributes`, read; the status must be 0.
  std::vector<ATTRIBUTETYPE> read(const Lines& attributes, Lines before = {}, bool* needsNodes = nullptr) {
    // Lines in `before` go ahead of the block and are therefore read as top-level values, such as
    // the data directory or the DEM ID.
    Lines lines = std::move(before);
    lines.push_back("ATTRIBUTE LIST:");
    lines.insert(lines.end(), attributes.begin(), attributes.end());
    lines.push_back("END LIST:");
    INPUTFILETYPE f = load(lines);
    std::vector<ATTRIBUTETYPE> list;
    ReadList(f, list, state, nullptr, needsNodes);
    EXPECT_EQ(f.status, 0);
    return list;
  }
  // A failing read: status -1, no entries; the console lines of the call.
  Lines failed(const Lines& lines, std::vector<RASTERTYPE>* rasters = nullptr, bool older = false) {
    INPUTFILETYPE f = load(lines);
    // The list starts with one entry, so finding it empty afterwards proves that the failing call
    // cleared it.
    std::vector<ATTRIBUTETYPE> list = {ATTRIBUTETYPE{}};
    // Capture starts after the file is loaded, so the returned lines come from ReadList alone.
    ConsoleCapture cap;
    ReadList(f, list, state, rasters, nullptr, older);
    EXPECT_EQ(f.status, -1);
    EXPECT_TRUE(list.empty());
    return cap.lines();
  }
  void raster(const std::string& name) { kestrand::testing::write_tiny_flt(dir.file(name), {{1}}, 0, 0, 1); }
  // The three parts hold a single letter each. That is enough where a test needs the shapefile to
  // be present, but not where its shapes would be read.
  void shapefile(const std::string& base) {
    for (const char* ext : {".shp", ".shx", ".dbf"}) write_text_file(dir.file(base + ext), "x");
  }
};

// An attribute that needs others gets them added as hidden entries, unless the list already has
// them or the pre-scan finds them further down. WIDTH alone brings a hidden MEAN ANNUAL FLOW and
// has four decimals. With that flow named in the block, before or after WIDTH, nothing is added
// and WIDTH has three. Order matters too: the hidden entries mostly stand before the attribute
// that needs them, but GRADIENT follows MAXDWNGRAD.
TEST_F(SedimentReadList, AttributeTable) {
  struct Case {
    Lines attributes;
    Lines want;
  } cases[] = {
      {{"WIDTH:"}, {"MEAN ANNUAL FLOW hidden 12.3", "WIDTH 12.4"}},
      {{"WIDTH:", "MEAN ANNUAL FLOW:"}, {"WIDTH 12.3", "MEAN ANNUAL FLOW 12.3"}},
      {{"MEAN ANNUAL FLOW:", "WIDTH:"}, {"MEAN ANNUAL FLOW 12.3", "WIDTH 12.3"}},
      // The pre-scan knows neither spelling: a hidden and a written MEAN ANNUAL FLOW.
      {{"CHANWIDTH:", "MEANFLOWCMS:"},
       {"MEAN ANNUAL FLOW hidden 12.3", "WIDTH 12.4", "MEAN ANNUAL FLOW 12.3"}},
      {{"MEANFLOWCMS:", "CHANWIDTH:"}, {"MEAN ANNUAL FLOW 12.3", "WIDTH 12.3"}},
      {{"SLK_INDEX:"}, {"ELEVATION DIFFERENCE 12.3", "SLK_INDEX 12.3"}},
      {{"ELEVATION DIFFERENCE: TO SOURCE", "SLK_INDEX:"}, {"ELEVATION DIFFERENCE 12.3", "SLK_INDEX 12.3"}},
      {{"VALLEY WIDTH:"}, {"DEPTH hidden 12.3", "WIDTH hidden 12.3", "GRADIENT hidden 12.3", "VALWID 12.3"}},
      {{"MAXIMUM DOWNSTREAM GRADIENT:"}, {"MAXDWNGRAD 12.5", "GRADIENT hidden 15.6"}},
      {{"CONTRIBUTING AREA: OUTPUT FIELD = DA_KM2, LEN = 10"}, {"AREA_KM2 10.4 -> DA_KM2"}},
      {{"MY FIELD: TYPE = c, LENGTH = 8"}, {"MY FIELD 8.3"}},
      {{"DOWNSTREAM SUM: TYPE = I4"}, {"DOWNSTREAM SUM 12.3"}},
      {{"UPSTREAM Y:", "TYPE N:"}, {"UP_Y 12.3", "ChanType 2.3"}},
      {{"CHANNEL DENSITY:", "CHANNEL DENSITY:"}, {"UPCHANLEN hidden 12.3", "CHAN_DEN 12.3", "CHAN_DEN 12.3"}},
      {{"VWI:"}, {"WIDTH hidden 12.3", "DEPTH hidden 12.3", "VALWID hidden 12.3", "VWI 9.3 -> VWI"}},
      {{"VALLEY CONSTRAINT:"},
       {"WIDTH hidden 12.3", "DEPTH hidden 12.3", "GRADIENT hidden 12.3", "VALWID hidden 12.3",
        "VALLEY CONSTRAINT 12.3 -> VALLEY_CON"}},
      {{"JUNCTION EFFECTS: CONSTRAINED = 7"}, {"AREA_KM2 hidden 12.3", "JunctEff 8.5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(read(c.attributes)), c.want) << c.attributes.front();
  // Types, flags and arguments of a few entries.
  const auto slk = read({"SLK_INDEX:"});
  // The ELEVATION DIFFERENCE entry added for SLK_INDEX is a written field, unlike the hidden
  // helpers, and carries the arguments for both ends of the measurement.
  EXPECT_TRUE(slk[0].outFlag && slk[0].nodeFlag);
  EXPECT_EQ(slk[0].argument, (Lines{"TO SOURCE", "FROM MIDPOINT"}));
  // Type codes are two characters wide, so "c" becomes "C" and a blank.
  EXPECT_EQ(read({"MY FIELD: TYPE = c, LENGTH = 8"})[0].type, "C ");
  // The requested I4 is not taken over: the entry stays R4.
  EXPECT_EQ(read({"DOWNSTREAM SUM: TYPE = I4"})[0].type, "R4");
  // Index 2 is the hidden VALWID entry, not VWI itself. It receives the height from the VWI line
  // rewritten with two decimals, 2.5 as 2.50, or five channel depths when the line names none.
  EXPECT_EQ(read({"VWI: ELEVATION = 2.5"})[2].argument, Lines{"ELEVATION = 2.50"});
  EXPECT_EQ(read({"VWI:"})[2].argument, Lines{"CHANNEL DEPTHS = 5.00"});
  // Numbers too wide for the six-character field keep all their digits.
  EXPECT_EQ(read({"VWI: CHANNEL DEPTHS = 12345"})[2].argument, Lines{"CHANNEL DEPTHS = 12345.00"});
  EXPECT_EQ(read({"WIDTH:", "WOOD ACCUMULATION TYPES: TREE HEIGHT = 1234"}).back().outputName, "Wd_Type1234");
}

// 1200 plain fields, the hidden flow entry and WIDTH make 1202. Counting from 0, F1199 is at 1199,
// the hidden entry at 1200 and WIDTH at 1201.
TEST_F(SedimentReadList, MoreThanAThousandEntries) {
  Lines attributes;
  for (int i = 0; i < 1200; ++i) attributes.push_back("F" + std::to_string(i) + ":");
  attributes.push_back("WIDTH:");
  const auto list = read(attributes);
  ASSERT_EQ(list.size(), 1202u);
  EXPECT_EQ(list[1199].name, "F1199");
  EXPECT_EQ(list[1200].name, "MEAN ANNUAL FLOW");
}

TEST_F(SedimentReadList, DepthModelTypeFromTheInstructionFile) {
  const Lines params = {"PARAMETER FILE DIRECTORY: c:\\par\\", "PARAMETER FILE EXTENSION: x1"};
  kestrand::testing::make_dirs(dir.file("par"));
  // Eight filler lines put the "1" on the ninth line, where the depth model type is read. Type 1
  // takes depth from flow, so MEAN ANNUAL FLOW joins the hidden entries ahead of DEPTH.
  write_text_file(dir.file("par/omberlin_instructions.x1"), "a\nb\nc\nd\ne\nf\ng\nh\n1 depth from flow\n");
  EXPECT_EQ(summary(read({"VALLEY WIDTH:"}, params)),
            (Lines{"MEAN ANNUAL FLOW hidden 12.3", "DEPTH hidden 12.3", "WIDTH hidden 12.3",
                   "GRADIENT hidden 12.3", "VALWID 12.3"}));
  // A short file (and a missing one, after its report) counts as another type.
  write_text_file(dir.file("par/omberlin_instructions.x1"), "1\n1\n");
  EXPECT_EQ(summary(read({"VALLEY WIDTH:"}, params)).front(), "DEPTH hidden 12.3");
  std::filesystem::remove(dir.file("par/omberlin_instructions.x1"));
  // The missing file is reported, but the read goes on: the helper still requires status 0 and the
  // list equals that of the short file.
  ConsoleCapture cap;
  EXPECT_EQ(summary(read({"VALLEY WIDTH:"}, params)).front(), "DEPTH hidden 12.3");
  EXPECT_EQ(cap.lines(), report({"Cannot open c:\\par\\omberlin_instructions.x1"}));
}

TEST_F(SedimentReadList, TopLevelValuesGoToTheCallersState) {
  bool nodes = false;
  // The DEM file name is split in two: the folder with its final backslash becomes the data path,
  // and the part after the underscore becomes the DEM ID. The lake mask loses its extension.
  read({"REACH ID:"}, {"DEM FILE: d:\\dems\\elev_abc", "LAKE MASK: c:\\lakes.flt"}, &nodes);
  EXPECT_EQ(state.dataPath, "d:\\dems\\");
  EXPECT_EQ(state.demId, "abc");
  EXPECT_EQ(state.lakeMaskFile, "c:\\lakes");
  EXPECT_FALSE(nodes);
  // This second read has no top-level lines, so an empty data path can only come from the reset at
  // the start of the call.
  read({"ELEVATION:"}, {}, &nodes);
  EXPECT_TRUE(state.dataPath.empty());  // blanked at every call
  EXPECT_TRUE(nodes);
}

// Covers attributes whose line carries arguments: files that must exist, units, name suffixes and
// options that exclude each other.
TEST_F(SedimentReadList, ArgumentAttributes) {
  raster("ppt");
  // Precipitation: the file must exist; units.
  {
    ConsoleCapture cap;
    read({"MEAN ANNUAL PRECIP: FILE = c:\\ppt.flt"});
    EXPECT_EQ(state.precipitationFile, "c:\\ppt");
    // Leaving out UNITS is not an error: millimetres are assumed and a plain notice is printed,
    // without the error heading.
    EXPECT_EQ(cap.lines(), (Lines{" Precipitation grid presumed to be in mm"}));
  }
  // A recognised unit prints nothing at all, so silence is the sign that the name was understood.
  for (const char* units : {"in", "inches", "m", "mm"}) {
    ConsoleCapture cap;
    read({std::string("MEAN ANNUAL PRECIP: FILE = c:\\ppt.flt, UNITS = ") + units});
    EXPECT_TRUE(cap.lines().empty()) << units;
  }
  EXPECT_EQ(
      failed({"ATTRIBUTE LIST:", "MEAN ANNUAL PRECIP: FILE = c:\\ppt.flt, UNITS = meters", "END LIST:"}),
      report({"Unknown precip units"}));
  // Road density with the default road shapefile of the data path and DEM ID.
  shapefile("roadX_t");
  // With these lines the default shapefile is c:\roadX_t, put together from the data directory,
  // the fixed roadX_ and the DEM ID. That is why the three parts were written under this name.
  const Lines top = {"DATA DIRECTORY: c:\\", "DEM ID: t"};
  EXPECT_EQ(summary(read({"ROAD DENSITY: UPSTREAM, DOWNSTREAM"}, top)),
            (Lines{"AREA_KM2 hidden 12.3", "UpRoadDen 12.3", "DwnRoadDen 12.3"}));
  // Index 1 is UpRoadDen, because the hidden AREA_KM2 it needs comes first.
  EXPECT_FALSE(read({"ROAD DENSITY: BY REACH = no, UPSTREAM"}, top)[1].nodeFlag);
  EXPECT_TRUE(read({"ROAD DENSITY: BY REACH = no"}, top).size() == 1u);
  // The fields follow the order of the arguments, and the hidden area is added only when UPSTREAM
  // is reached.
  EXPECT_EQ(summary(read({"ROAD DENSITY: DOWNSTREAM, UPSTREAM"}, top)),
            (Lines{"DwnRoadDen 12.3", "AREA_KM2 hidden 12.3", "UpRoadDen 12.3"}));
  // "UPSTREAM = no" has the same result as naming no direction: one plain ROAD DENSITY field and
  // no hidden area.
  EXPECT_EQ(summary(read({"ROAD DENSITY: UPSTREAM = no"}, top)), (Lines{"ROAD DENSITY 12.3"}));
  // The reads above left a data path and a DEM ID in `state`. This failure shows that they do not
  // carry over to a call without the top-level lines.
  EXPECT_EQ(failed({"ATTRIBUTE LIST:", "ROAD DENSITY: UPSTREAM", "END LIST:"}),
            report({"ROADX SHAPEFILE not specified"}));
  // Wood accumulation types: suffixes.
  struct Wood {
    std::string args;
    // The height is rounded to a whole number and filled to three characters with an underscore:
    // 30 gives _30, 4.6 gives _5 and 150 fills the width. SUFFIX replaces the number, and a
    // raster, which has no single height, gives VAR.
    std::string suffix;
  } woods[] = {{"TREE HEIGHT = 30", "_30"},
               {"TREE HEIGHT = 150", "150"},
               {"TREE HEIGHT = 4.6", "_5"},
               {"TREE HEIGHT = 30, SUFFIX = X", "X"},
               {"TREE HEIGHT RASTER = c:\\ppt.flt", "VAR"}};
  for (const Wood& w : woods) {
    const auto list = read({"WIDTH:", "WOOD ACCUMULATION TYPES: " + w.args});
    // Seven entries: the hidden flow, WIDTH and five wood fields. The loop below indexes up to 6,
    // so a wrong size must end the test here.
    ASSERT_EQ(list.size(), 7u) << w.args;
    Lines outs;
    for (size_t i = 2; i < 7; ++i) outs.push_back(list[i].outputName);
    EXPECT_EQ(outs, (Lines{"Margin" + w.suffix, "Partial" + w.suffix, "Span" + w.suffix, "Single" + w.suffix,
                           "Wd_Type" + w.suffix}))
        << w.args;
    EXPECT_EQ(list[6].type, "C ");
  }
  // With trees.shp present, the case that gives both a height and a shapefile cannot fail for a
  // missing file instead.
  shapefile("trees");
  // Each line breaks one rule. CONSTRAINED = 9 exceeds the default for unconstrained junctions,
  // while the 7 used in AttributeTable does not.
  struct Failure {
    std::string line;
    Lines want;
  } failures[] = {
      {"JUNCTION EFFECTS: CONSTRAINED = 9", {"VWI for unconstrained must be >= that for constrained"}},
      {"WOOD ACCUMULATION TYPES: TREE HEIGHT = 30, TREE HEIGHT SHAPEFILE = c:\\trees.shp, SHAPEFILE ID FIELD "
       "= ID",
       {"Specify either a constant TREE HEIGHT or a TREE HEIGHT SHAPEFILE, not both"}},
      {"WOOD ACCUMULATION TYPES: TREE HEIGHT SHAPEFILE = c:\\none.shp",
       {"Cannot find TREE HEIGHT SHAPEFILE for WOOD ACCUMULATION TYPES", "File: c:\\none.shp"}},
      {"WOOD ACCUMULATION TYPES: TREE HEIGHT = 0",
       {"TREE HEIGHT must be > zero for WOOD ACCUMULATION TYPES"}},
      {"VALLEY FLOOR MASK: NUMDEPTHS = 3",
       {"Valley floor mask must specify an output data field name and/or output file name"}},
      {"VALLEY FLOOR MASK: NUMDEPTHS = 3, OUTPUT FIELD = VFM, OUTPUT = CHANNEL",
       {"To write valley-mask width to output field, cannot use OUTPUT = CHANNEL ID"}},
      {"VALLEY FLOOR MASK: OUTPUT FILE = m.flt",
       {"VALLEY FLOOR MASK, need to specify either elevation or number of channel depths"}},
      {"LANDSCAPE POSITION:", {"Input file, missing argument for keyword LANDSCAPE POSITION"}},
      {"LANDSCAPE POSITION: GRID = c:\\none.flt", {"Error reading input flt raster for LANDSCAPE POSITION"}},
      {"MY FIELD: LENGTH = eight", {"Error reading field length for MY FIELD"}},
      {"VWI: ELEV = x", {"Input file, error reading VWI argument for ELEVATION"}},
  };
  for (const Failure& f : failures)
    EXPECT_EQ(failed({"ATTRIBUTE LIST:", f.line, "END LIST:"}), report(f.want)) << f.line;
  // An output file with an elevation is enough for the mask. Without an output field, the width
  // entry POLYWID is still made, but hidden.
  const auto mask = read({"VALLEY FLOOR MASK: ELEVATION = 2, OUTPUT FILE = m.flt"});
  EXPECT_EQ(summary(mask).back(), "POLYWID hidden 12.3");
}

TEST_F(SedimentReadList, RasterListAppendsItsFieldsAfterTheAttributes) {
  kestrand::testing::make_dirs(dir.file("g"));
  kestrand::testing::write_tiny_flt(dir.file("g/slope"), {{1}}, 0, 0, 1);
  kestrand::testing::write_tiny_flt(dir.file("g/ppt"), {{1}}, 0, 0, 1);
  // A field name may stand on its own line after FILE or inside the FILE line as OUTPUT FIELD.
  // Both forms appear here, with and without the .flt extension.
  INPUTFILETYPE f = load(
      {"ATTRIBUTE LIST:", "GRADIENT:", "END LIST:", "RASTER LIST:", "FILE: c:\\g\\slope.flt, CONTRIB, MEAN",
       "FIELD NAME: SLOPE_M", "FILE: c:\\g\\ppt, LOCAL, BOTH, OUTPUT FIELD = PPT_L, LEN = 10", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  bool nodes = false;
  ReadList(f, list, state, &rasters, &nodes);
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(summary(list), (Lines{"GRADIENT 12.5", "SLOPE_M 12.3", "PPT_L 10.3"}));
  ASSERT_EQ(rasters.size(), 2u);
  EXPECT_EQ(rasters[0].file, "c:\\g\\slope");
  EXPECT_EQ(rasters[1].file, "c:\\g\\ppt");
  // Field indexes are 1-based positions in the attribute list. GRADIENT is 1, so the raster fields
  // appended after it are 2 and 3.
  EXPECT_EQ(rasters[0].fieldIndex, std::vector<std::int32_t>{2});
  EXPECT_EQ(rasters[1].fieldIndex, std::vector<std::int32_t>{3});
  EXPECT_TRUE(rasters[0].mean && rasters[0].contrib);
  EXPECT_FALSE(rasters[1].contrib);
  EXPECT_TRUE(nodes);

  std::vector<RASTERTYPE> fresh;
  EXPECT_EQ(failed({"RASTER LIST:", "FILE: c:\\g\\slope.flt, MEAN", "END LIST:"}, &fresh),
            report({"Missing rasterList field name"}));
  // The same block without a raster vector is refused, so a caller that passes none cannot use a
  // file with a RASTER LIST.
  EXPECT_EQ(failed({"RASTER LIST:", "FILE: c:\\g\\slope.flt, FIELDNAME = S", "END LIST:"}),
            report({"Missing rasterlist argument"}));
}

TEST_F(SedimentReadList, IndexCurves) {
  // Each curve states its number of points and then lists them. WIDTH occurs twice but must give
  // one hidden entry, and the TEMPERATURE curve leads to no entry of that name.
  write_text_file(
      dir.file("curves.txt"),
      "INDEX CURVES: 4\nWIDTH: 2\n0, 0\n10, 1\nGRADIENT: 1\n0.1, 1\nTEMPERATURE: 1\n5, 1\nWIDTH: 1\n3, 1\n");
  const std::string curves = dir.file("curves.txt");
  const auto list = read({"IP: INDEX FILE = " + curves + ", SUFFIX = CH"});
  EXPECT_EQ(summary(list), (Lines{"WIDTH hidden 12.3", "GRADIENT hidden 12.3", "MAXDWNGRAD hidden 12.3",
                                  "IP 12.3 -> IPCH"}));
  EXPECT_EQ(state.indexCurveFile, curves);
  // A VWI curve where the list already has VALLEY WIDTH: WIDTH only.
  write_text_file(dir.file("vwi.txt"), "INDEX CURVES: 1\nVWI: 1\n1, 1\n");
  EXPECT_EQ(summary(read({"VALLEY WIDTH:", "IP: INDEX FILE = " + dir.file("vwi.txt")})),
            (Lines{"DEPTH hidden 12.3", "WIDTH hidden 12.3", "GRADIENT hidden 12.3", "VALWID 12.3",
                   "IP 12.3 -> IP"}));

  // bad.txt misspells the opening keyword. short.txt announces two curves and three points but
  // holds one point, so it ends too early.
  write_text_file(dir.file("bad.txt"), "INDEX CURVE: 1\nWIDTH: 1\n1, 1\n");
  write_text_file(dir.file("short.txt"), "INDEX CURVES: 2\nWIDTH: 3\n1, 1\n");
  struct Failure {
    std::string line;
    Lines want;
  } failures[] = {
      {"IP: SUFFIX = X", {"IP Index file not specified"}},
      {"IP: INDEX FILE = " + dir.file("none.txt"), {"IP index curve not found: " + dir.file("none.txt")}},
      {"IP: INDEX FILE = " + dir.file("bad.txt"),
       {"Error reading IP index curve file " + dir.file("bad.txt")}},
      {"IP: INDEX FILE = " + dir.file("short.txt"),
       {"INDEX CURVES of the IP index file end early", dir.file("short.txt")}},
  };
  for (const Failure& f : failures)
    EXPECT_EQ(failed({"ATTRIBUTE LIST:", f.line, "END LIST:"}), report(f.want)) << f.line;
}

TEST_F(SedimentReadList, EndClosesTheBlockButNotThePreScan) {
  // "END" closes the block in the second pass; the pre-scan reads on to the end of the file.
  const Lines lines = failed({"ATTRIBUTE LIST:", "WIDTH:", "END:", "GRADIENT:"});
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), " Error reading attribute list");
  // REACH ID is the single entry: ELEVATION stands after END and is not read as an attribute.
  EXPECT_EQ(summary(read({"REACH ID:", "END: x", "ELEVATION:"})).size(),
            1u);  // END LIST: after still ends the pre-scan
}

// The older form reads the same block by simpler rules: no hidden entries are added, VWI has the
// common 12.3 format, and the DEM file line leaves the DEM ID empty. ToOutlet_m is stored as
// ToOutletKm with five decimals.
TEST_F(SedimentReadList, OlderForm) {
  INPUTFILETYPE f = load({"DEM FILE: d:\\dems\\elev_abc", "ATTRIBUTE LIST:", "SLK_INDEX:", "VWI:",
                          "ToOutlet_m:", "MY FIELD: LEN = 8, Field Name = MF", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  ReadList(f, list, state, nullptr, nullptr, /*older=*/true);
  ASSERT_EQ(f.status, 0);
  EXPECT_TRUE(state.demId.empty());
  EXPECT_EQ(summary(list), (Lines{"SLK_INDEX 12.3", "VWI 12.3", "ToOutletKm 12.5", "MY FIELD 8.3 -> MF"}));
  EXPECT_EQ(failed({"ATTRIBUTE LIST:", "X: LEN = eight", "END LIST:"}, nullptr, true),
            report({"Error reading len for attribute X"}));
}

}  // namespace
}  // namespace kestrand::sediment
