/*
 * These tests write a small input file, read its attribute list and compare the entries, or the
 * console report of a failed read, as text. Most go through `INPUTFILETYPE::ReadList` by way of
 * the fixture's `read_list` and `failed_list`, while the two `KnownAttribute` tests call
 * `read_known_attribute` directly on a fresh `ReadListWork`. `describe` turns each entry into one
 * line, so an expected list fixes the order and the hidden helper entries as well as the settings.
 * Rasters, shapefiles, curve files and instruction files must be written before the list that
 * names them is read. Files stay for the rest of a test, so some tests read the same list before
 * and after a file exists.
 */
#include "inputfile/attribute_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inputfile/input_file.h"
#include "platform/file_units.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using testing::write_text_file;
using Lines = std::vector<std::string>;

// One line per entry: name, type, length/decimals, node or reach, written or hidden, output name
// and arguments. A failing comparison shows the whole list.
std::string describe(const ATTRIBUTETYPE& e) {
  // A character type shows with two blanks after it, as in "C  13/3", because its type text is two
  // characters wide ("C ") and the separator follows.
  std::string d = e.name + " " + e.type + " " + std::to_string(e.length) + "/" + std::to_string(e.decCnt);
  // Printed just when the flag is off, so an expected line without "nocalc" also asserts that
  // `calcFlag` is set.
  if (!e.calcFlag) d += " nocalc";
  d += e.nodeFlag ? " node" : " reach";
  d += e.outFlag ? " out" : " hidden";
  if (!e.outputName.empty()) d += " as " + e.outputName;
  if (!e.argument.empty()) {
    d += " [";
    // Arguments are joined with "; " although the input line separates them with commas, so
    // "UPSTREAM, LEFT = no" is expected as "[UPSTREAM; LEFT = no]".
    for (size_t k = 0; k < e.argument.size(); ++k) d += (k > 0 ? "; " : "") + e.argument[k];
    d += "]";
  }
  return d;
}

// List form of the function above; order and duplicates are kept, since both are part of what the
// tests check.
Lines describe(const std::vector<ATTRIBUTETYPE>& list) {
  Lines l;
  for (const auto& e : list) l.push_back(describe(e));
  return l;
}

// Names the marks that are set, in the fixed order of the table and separated by single blanks. No
// mark set gives the empty string, which is what most of the fixed-settings cases expect.
std::string marks_set(const ReadListMarks& m) {
  std::string s;
  const std::pair<bool, const char*> all[] = {{m.width, "width"},
                                              {m.depth, "depth"},
                                              {m.valleyWidth, "valleyWidth"},
                                              {m.gradient, "gradient"},
                                              {m.maxGradient, "maxGradient"},
                                              {m.area, "area"},
                                              {m.flow, "flow"},
                                              {m.precipitation, "precipitation"},
                                              {m.sourceElevation, "sourceElevation"},
                                              {m.channelLength, "channelLength"},
                                              {m.lake, "lake"}};
  for (const auto& [set, name] : all) {
    if (!set) continue;
    if (!s.empty()) s += ' ';
    s += name;
  }
  return s;
}

// Builds the console output expected of a failed `ReadList`: an empty line, the heading, then each
// message line indented by one blank. Two entries in `body` stand for a report with a second
// message line, such as the file name after "Cannot find TREE HEIGHT RASTER".
Lines report(const Lines& body) {
  Lines l{"", " ERROR: ReadList in Utilities"};
  for (const auto& b : body) l.push_back(" " + b);
  return l;
}

// Each test writes its files into a fresh folder that stands for drive C.
class AttributeEntriesTest : public ::testing::Test {
 protected:
  // The tests name files as Windows paths such as c:\precip.flt. With the drive mapped, those
  // paths reach what the helpers write through `dir_.file`, so this has to happen before `load`
  // opens c:\input.txt.
  void SetUp() override { dir_.map_drive('C'); }

  // Writes the lines with CRLF ends and opens the result. The name is the same for each call, so a
  // second list in one test replaces the first input file. The status check separates a file that
  // did not open from a list that did not read.
  INPUTFILETYPE load(const Lines& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    write_text_file(dir_.file("input.txt"), text);
    INPUTFILETYPE f = NewInputFile("c:\\input.txt");
    EXPECT_EQ(f.status, 0);
    return f;
  }

  // An attribute list of `lines` after `top` lines, read with success expected; the console of
  // the call goes to `console` when given.
  std::vector<ATTRIBUTETYPE> read_list(const Lines& lines, const Lines& top = {},
                                       bool* nodeListFlag = nullptr, Lines* console = nullptr) {
    // The lines of `top` go before the list because they are settings outside it, such as PATH,
    // DEM ID or the parameter file directory.
    Lines file = top;
    file.push_back("ATTRIBUTE LIST:");
    file.insert(file.end(), lines.begin(), lines.end());
    file.push_back("END LIST:");
    INPUTFILETYPE f = load(file);
    std::vector<ATTRIBUTETYPE> list;
    bool flag = false;
    // Capturing starts after `load`, so `console` holds the output of `ReadList` alone.
    ConsoleCapture cap;
    f.ReadList(list, nullptr, &flag);
    // The first list line labels a failure; `lines.front()` needs at least one line, so an empty
    // list cannot be passed here.
    EXPECT_EQ(f.status, 0) << lines.front();
    if (nodeListFlag != nullptr) *nodeListFlag = flag;
    if (console != nullptr) *console = cap.lines();
    return list;
  }

  // The console of a call that must fail; the list is then left empty.
  Lines failed_list(const Lines& lines, const Lines& top = {}) {
    // Builds the same file as `read_list`, but expects the read to fail. The failure comes back as
    // status -1 with the report on the console; the run does not end, so a test can loop over many
    // bad lines.
    Lines file = top;
    file.push_back("ATTRIBUTE LIST:");
    file.insert(file.end(), lines.begin(), lines.end());
    file.push_back("END LIST:");
    INPUTFILETYPE f = load(file);
    std::vector<ATTRIBUTETYPE> list;
    ConsoleCapture cap;
    f.ReadList(list);
    EXPECT_EQ(f.status, -1) << lines.front();
    // Holds even when earlier lines of the list were good: entries already made are not handed
    // over after a later line fails.
    EXPECT_TRUE(list.empty());
    return cap.lines();
  }

  // The files "c:\<name>.flt" and ".hdr", or the three files of shapefile "c:\<name>".
  void make_raster(const std::string& name) {
    // Empty files are enough here: the tests expect these lists to read without any raster content
    // behind the names.
    write_text_file(dir_.file(name + ".flt"), "");
    write_text_file(dir_.file(name + ".hdr"), "");
  }
  void make_shapefile(const std::string& name) {
    for (const char* ext : {".shp", ".shx", ".dbf"}) write_text_file(dir_.file(name + ext), "");
  }
  // The instruction file "c:\par\omberlin_instructions.x1" with `line9` on its ninth line, and the
  // input-file lines that name it.
  Lines instruction_file(const std::string& line9) {
    // Called repeatedly within a test, each time replacing the instruction file. The first eight
    // lines are filler so that `line9` lands where the depth model is read; the returned lines are
    // meant for the `top` argument of `read_list`.
    testing::make_dirs(dir_.file("par"));
    std::string text;
    for (int k = 1; k <= 8; ++k) text += "line " + std::to_string(k) + "\r\n";
    write_text_file(dir_.file("par/omberlin_instructions.x1"), text + line9 + "\r\n");
    return {"PARAMETER FILE DIRECTORY: c:\\par\\", "PARAMETER FILE EXTENSION: x1"};
  }
  // Writes the curve file with plain LF ends, unlike the CRLF input file. The layout is "INDEX
  // CURVES: n", then for each curve "NAME: breaks" followed by that many "x, y" lines.
  void write_curves(const std::string& name, const Lines& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_text_file(dir_.file(name), text);
  }

  // The test framework builds a new fixture for each test, so files are shared by the calls within
  // one test but not between tests.
  TempDir dir_;
};

// ---- Entries with fixed settings ----------------------------------------------------------------

TEST(KnownAttribute, FixedSettingsFlagsAndMarks) {
  // Each row lists keywords that must all give the same entry. `nodeList` is separate from the
  // entry's own node flag: REACH ID is a node entry and yet leaves the list flag off. `marks` says
  // which attribute later lines may treat as present; GRADIENT sets one, ELEVATION sets none.
  struct Case {
    std::vector<const char*> keywords;
    std::string entry;
    bool nodeList;
    std::string marks;
  } cases[] = {
      {{"REACH ID", "REACHID"}, "REACH_ID I4 12/0 node out", false, ""},
      {{"CHANNEL ID", "CHANNELID"}, "CHANNEL_ID I4 12/0 node out", true, ""},
      {{"DOWNID", "DOWN ID", "DOWN REACH ID"}, "DOWNID I4 12/0 node out", false, ""},
      {{"STREAM ORDER", "ORDER", "CHANNEL ORDER", "STRAHLER ORDER"},
       "STRM_ORDER I4 12/0 node out",
       false,
       ""},
      {{"CONTRIBUTING AREA", "DRAINAGE AREA", "AREA_KM2"}, "AREA_KM2 R8 15/4 node out", true, "area"},
      {{"ELEVATION"}, "ELEV_M R4 12/3 node out", true, ""},
      {{"REACH LENGTH", "LENGTH"}, "LENGTH_M R4 12/3 node out", false, ""},
      {{"ToOutletKm", "DISTANCE TO OUTLET", "DISTANCE TO OCEAN"}, "ToOutletKm R8 12/5 node out", true, ""},
      {{"ToMouth_m", "DISTANCE TO MOUTH"}, "ToMouth_km R8 12/5 node out", true, ""},
      {{"ToSource_m", "DISTANCE TO SOURCE"}, "ToSourceKm R8 12/5 node out", true, ""},
      {{"ELEVATION DIFFERENCE"}, "ELEVATION DIFFERENCE R4 12/3 node out", true, ""},
      {{"GRADIENT", "CHANNEL GRADIENT"}, "GRADIENT R4 12/5 node out", true, "gradient"},
      {{"MAXDOWNGRAD", "MAXIMUM DOWNSTREAM GRADIENT"}, "MAXDWNGRAD R4 12/5 node out", true, "maxGradient"},
      {{"FLOW DIRECTION", "FLOW_DIR", "AZIMUTH"}, "FLOW_DIR R4 12/3 node out", false, ""},
      {{"DOWNSTREAM SUM"}, "DOWNSTREAM SUM R4 12/3 reach out", false, ""},
      {{"DOWNSTREAM MEAN"}, "DOWNSTREAM MEAN R4 12/3 reach out", false, ""},
      {{"UPSTREAM SUM"}, "UPSTREAM SUM R4 12/3 reach out", false, ""},
      {{"UPSTREAM MEAN"}, "UPSTREAM MEAN R4 12/3 reach out", false, ""},
      {{"CHANNEL MEAN"}, "CHANNEL MEAN R4 12/3 node out", true, ""},
      {{"CUMULATIVE UPSTREAM CHANNEL LENGTH"}, "UPCHANLEN R4 12/3 node out", true, "channelLength"},
      {{"CONFLUENCE DENSITY", "JUNCTION DENSITY"}, "CONF_DEN R4 12/3 node out", true, ""},
      {{"BARRIER POINT SHAPEFILE", "BARRIERS", "BARRIER"}, "BARRIER I4 12/3 node out", true, ""},
      {{"WATERMASK AREA"}, "WM_AREA R4 12/3 node out", true, ""},
      {{"WATERMASK EDGE LENGTH"}, "WM_EDGE R4 12/3 node out", true, ""},
      {{"LAKE MASK", "LAKE ID"}, "LAKE R4 12/3 node out", true, "lake"},
      {{"BASIN ID", "POLYGON ID"}, "BASIN R4 12/3 node out", true, ""},
      {{"DOWNSTREAM X"}, "DOWN_X R8 12/3 node out", true, ""},
      {{"DOWNSTREAM Y"}, "DOWN_Y R8 12/3 node out", true, ""},
      {{"UPSTREAM X"}, "UP_X R8 12/3 node out", true, ""},
      {{"UPSTREAM Y"}, "UP_Y R8 12/3 node out", true, ""},
      {{"TYPE N", "TYPEN", "CHANNEL CLASS"}, "ChanType I4 2/3 node out", true, ""},
      {{"LOCAL CONTRIBUTING AREA"}, "AREA_ADJ R4 12/3 node out", true, ""},
  };
  for (const auto& c : cases) {
    for (const char* kw : c.keywords) {
      // A fresh work record for each keyword, so that a flag or mark set by one spelling cannot
      // hide that the next one fails to set it.
      ReadListWork work;
      ATTRIBUTETYPE entry = new_list_entry(kw);
      // The argument has no meaning for these keywords; it shows that the fixed settings leave the
      // arguments of the line in place.
      entry.argument = {"OPTION = 1"};
      // Trailing blanks of the keyword do not count.
      EXPECT_EQ(read_known_attribute(std::string(kw) + "  ", entry, work), KnownAttribute::read) << kw;
      // An assertion that stops the test, because the next line indexes the first entry.
      ASSERT_EQ(work.list.size(), 1u) << kw;
      EXPECT_EQ(describe(work.list[0]), c.entry + " [OPTION = 1]") << kw;
      EXPECT_EQ(work.nodeListFlag, c.nodeList) << kw;
      EXPECT_EQ(marks_set(work.marks), c.marks) << kw;
    }
  }
}

// An output name is not by itself a keyword: "REACH ID" is known, "REACH_ID" is not. Matching also
// takes account of case and inner blanks, so "Reach ID" and "REACH  ID" stay unknown, in contrast
// to the trailing blanks that the test above allows.
TEST(KnownAttribute, CanonicalNamesAndOtherSpellingsAreUnknownKeywords) {
  for (const char* kw : {"REACH_ID", "CHANNEL_ID", "STRM_ORDER", "ELEV_M", "LENGTH_M", "ToMouth_km",
                         "ToSourceKm", "MAXDWNGRAD", "VALWID", "POLYWID", "UPCHANLEN", "Reach ID",
                         "REACH  ID", "reachid", "Flow Direction", "FLOW  DIRECTION", "ip", "Vwi", ""}) {
    ReadListWork work;
    ATTRIBUTETYPE entry = new_list_entry(kw);
    entry.argument = {"A = 1"};
    EXPECT_EQ(read_known_attribute(kw, entry, work), KnownAttribute::unknown) << kw;
    EXPECT_TRUE(work.list.empty()) << kw;
    // The entry must come back as `new_list_entry` made it, apart from the argument added above.
    // This line also pins the defaults: R4, length 12, 3 decimals, reach, written.
    EXPECT_EQ(describe(entry), std::string(kw) + " R4 12/3 reach out [A = 1]") << kw;
    EXPECT_FALSE(work.nodeListFlag) << kw;
  }
}

TEST_F(AttributeEntriesTest, UnknownCanonicalNameTakesOnlyItsOwnOptions) {
  // Starts true so that the final check proves the result was written. NODEFLAG = yes makes VALWID
  // a node entry but does not ask for the node list, unlike the known keyword VALLEY WIDTH.
  bool flag = true;
  auto list = read_list({"REACH_ID: TYPE = I4, DECCNT = 0", "VALWID: NODEFLAG = yes"}, {}, &flag);
  EXPECT_EQ(describe(list), (Lines{"REACH_ID I4 12/0 reach out [TYPE = I4; DECCNT = 0]",
                                   "VALWID R4 12/3 node out [NODEFLAG = yes]"}));
  EXPECT_FALSE(flag);
}

// ---- Flow, width, depth, precipitation ----------------------------------------------------------

TEST_F(AttributeEntriesTest, WidthAndDepthInsertFlowAndPrecipitationOnce) {
  // One case names this raster in a MEANPREC line, and the named file has to exist for that line
  // to read.
  make_raster("precip");
  struct Case {
    Lines lines;
    Lines entries;
  } cases[] = {
      {{"WIDTH: COEFFICIENT = 2"},
       {"MEAN ANNUAL FLOW R4 12/3 node hidden", "MEAN ANNUAL PRECIP R4 12/4 node hidden",
        "WIDTH R4 12/4 node out [COEFFICIENT = 2]"}},
      {{"ACW_M:", "DEPTH:"},
       {"MEAN ANNUAL FLOW R4 12/3 node hidden", "MEAN ANNUAL PRECIP R4 12/4 node hidden",
        "WIDTH R4 12/4 node out", "DEPTH R4 12/3 node out"}},
      // The pre-scan knows the precipitation line: only the flow is inserted.
      {{"CHANNEL DEPTH:", "MEANPREC: FILE = c:\\precip"},
       {"MEAN ANNUAL FLOW R4 12/3 node hidden", "DEPTH R4 12/4 node out",
        "MEAN ANNUAL PRECIP R4 12/3 node out [FILE = c:\\precip]"}},
      // The pre-scan does not know MEANFLOWCMS: WIDTH inserts a flow and the line writes another.
      {{"WIDTH:", "MEANFLOWCMS:"},
       {"MEAN ANNUAL FLOW R4 12/3 node hidden", "MEAN ANNUAL PRECIP R4 12/4 node hidden",
        "WIDTH R4 12/4 node out", "MEAN ANNUAL FLOW R4 12/3 node out"}},
      {{"MEAN ANNUAL FLOW:", "WIDTH:"},
       {"MEAN ANNUAL PRECIP R4 12/3 node hidden", "MEAN ANNUAL FLOW R4 12/4 node out",
        "WIDTH R4 12/3 node out"}},
      {{"SINUOSITY:", "WIDTH_M:"},
       {"WIDTH R4 12/3 node hidden", "SINUOSITY R4 12/3 node out", "MEAN ANNUAL FLOW R4 12/3 node hidden",
        "MEAN ANNUAL PRECIP R4 12/4 node hidden", "WIDTH R4 12/4 node out"}},
      {{"SINUOSITY:", "CHANNEL WIDTH:"},
       {"SINUOSITY R4 12/3 node out", "MEAN ANNUAL FLOW R4 12/3 node hidden",
        "MEAN ANNUAL PRECIP R4 12/4 node hidden", "WIDTH R4 12/4 node out"}},
  };
  // In these cases an entry that had flow or precipitation inserted ahead of it shows 4 decimals,
  // the others 3. For "MEAN ANNUAL FLOW:", "WIDTH:" the precipitation goes in at 12/3, the flow
  // follows at 12/4, and WIDTH, which needs nothing more, stays at 12/3. WIDTH_M and CHANNEL WIDTH
  // differ in the same way as the flow names: after SINUOSITY the first still gets a hidden WIDTH
  // inserted, the second does not.
  for (const auto& c : cases) {
    bool flag = false;
    EXPECT_EQ(describe(read_list(c.lines, {}, &flag)), c.entries) << c.lines[0];
    EXPECT_TRUE(flag) << c.lines[0];
  }
}

TEST_F(AttributeEntriesTest, PrecipitationArgumentsAreChecked) {
  make_raster("precip");
  // Printed when a line gives neither a unit nor a usable factor. FACTOR = 0 reads without it,
  // while PRECIP FACTOR = -2 still gets it. In the last good case the file name carries over to
  // the second line but the unit does not, so the notice comes from that second line.
  const std::string notice = " Precipitation grid presumed to be in mm";
  struct Case {
    Lines lines;
    Lines console;
  } good[] = {
      {{"MEAN ANNUAL PRECIP: FILE = c:\\precip.flt, UNIT = mm/yr"}, {}},
      {{"MEANPREC_M: File = c:\\precip, UNITS = M"}, {}},
      {{"MEANPREC: FILE = c:\\precip, Units = inches"}, {}},
      {{"MEANPREC: FILE = c:\\precip, FACTOR = 0"}, {}},
      {{"MEANPREC: FILE = c:\\precip, FACTOR = 0.001, UNIT = in"}, {}},
      {{"MEANPREC: FILE = c:\\precip"}, {notice}},
      {{"MEANPREC: FILE = c:\\precip, PRECIP FACTOR = -2"}, {notice}},
      // The file named by an earlier line of the call serves a line without one.
      {{"MEANPREC: FILE = c:\\precip, UNIT = m", "MEAN ANNUAL PREC:"}, {notice}},
  };
  for (const auto& c : good) {
    Lines console;
    const auto list = read_list(c.lines, {}, nullptr, &console);
    EXPECT_EQ(console, c.console) << c.lines[0];
    ASSERT_FALSE(list.empty());
    // Checks the name alone: MEANPREC, MEANPREC_M and MEAN ANNUAL PREC all write their entry as
    // MEAN ANNUAL PRECIP.
    EXPECT_EQ(list[0].name, "MEAN ANNUAL PRECIP");
  }
  struct Bad {
    std::string line;
    std::string message;
  } bad[] = {
      {"MEANPREC: FILE = c:\\nothere.flt", "Cannot find precipitation file c:\\nothere"},
      {"MEANPREC: FILE = c:\\precip, FACTOR = much", "Unable to read precip factor"},
      {"MEANPREC: FILE = c:\\precip, UNIT = meters", "Unknown precip units"},
      {"MEANPREC: FILE = c:\\precip, UNIT = millimetres", "Unknown precip units"},
      {"MEANPREC: FILE = c:\\precip, UNIT =", "Unknown precip units"},
      {"MEANPREC: UNIT = mm", "Unable to read precipitation file name"},
      {"MEANPREC:", "Unable to read precipitation file name"},
  };
  // The lines without a FILE must fail although earlier calls named a good raster, so a file name
  // is carried between lines of one call and not between calls. "UNIT =" with nothing after it
  // counts as an unknown unit, not as a missing one. The message shows the raster name with its
  // ".flt" taken off.
  for (const auto& c : bad) EXPECT_EQ(failed_list({c.line}), report({c.message})) << c.line;
}

// ---- Elevation difference, valley width and valley floor mask -----------------------------------

TEST_F(AttributeEntriesTest, SlkIndexWritesItsElevationDifferenceUnlessOneToTheSourceIsListed) {
  // Each SLK line puts its own elevation difference before its entry, even when the line before
  // has just written an identical one.
  EXPECT_EQ(describe(read_list({"SLK INDEX: A = 1", "SLK_INDEX:"})),
            (Lines{"ELEVATION DIFFERENCE R4 12/3 node out [TO SOURCE; FROM MIDPOINT]",
                   "SLK_INDEX R4 12/3 node out [A = 1]",
                   "ELEVATION DIFFERENCE R4 12/3 node out [TO SOURCE; FROM MIDPOINT]",
                   "SLK_INDEX R4 12/3 node out"}));
  // The listed difference stands after the SLK line and still suppresses the inserted one, so the
  // list is looked through ahead of time; "To Source" matches whatever its case.
  EXPECT_EQ(describe(read_list({"SLK INDEX:", "ELEVATION DIFFERENCE: To Source"})),
            (Lines{"SLK_INDEX R4 12/3 node out", "ELEVATION DIFFERENCE R4 12/3 node out [To Source]"}));
}

TEST_F(AttributeEntriesTest, ValleyWidthInsertsDepthWidthAndGradient) {
  // A ninth line of "1 depth model" reads as model 1, since the integer ends at the blank. With
  // model 1 the inserted depth needs a flow; without an instruction file, as in the second case,
  // no flow goes in.
  const Lines model1 = instruction_file("1 depth model");
  struct Case {
    Lines top;
    Lines lines;
    Lines entries;
  } cases[] = {
      {model1,
       {"VALLEY WIDTH: CHANNEL DEPTHS = 3"},
       {"MEAN ANNUAL FLOW R4 12/3 node hidden", "DEPTH R4 12/3 node hidden", "WIDTH R4 12/3 node hidden",
        "GRADIENT R4 12/3 node hidden", "VALWID R4 12/3 node out [CHANNEL DEPTHS = 3]"}},
      {{},
       {"VAL_WIDTH:"},
       {"DEPTH R4 12/3 node hidden", "WIDTH R4 12/3 node hidden", "GRADIENT R4 12/3 node hidden",
        "VALWID R4 12/3 node out"}},
      {model1,
       {"GRADIENT:", "VALLEY_WIDTH:", "WIDTH:", "DEPTH:"},
       {"GRADIENT R4 12/5 node out", "VALWID R4 12/3 node out", "MEAN ANNUAL FLOW R4 12/3 node hidden",
        "MEAN ANNUAL PRECIP R4 12/4 node hidden", "WIDTH R4 12/4 node out", "DEPTH R4 12/3 node out"}},
  };
  // In the last case all three needs are on the list, so VALLEY_WIDTH inserts nothing, not even a
  // flow for model 1; the flow and precipitation there belong to WIDTH. A listed GRADIENT has 5
  // decimals, an inserted hidden one 3.
  for (const auto& c : cases) {
    bool flag = false;
    EXPECT_EQ(describe(read_list(c.lines, c.top, &flag)), c.entries) << c.lines[0];
    EXPECT_TRUE(flag);
  }
}

TEST_F(AttributeEntriesTest, ValleyFloorMaskChecksItsOutputs) {
  // With just an output file the mask's POLYWID entry is hidden, as no field is to be written;
  // WIDTH, DEPTH and GRADIENT are all listed, so the mask inserts none of them. The 12/4 of DEPTH
  // comes from its own flow and precipitation.
  EXPECT_EQ(describe(read_list(
                {"DEPTH:", "WIDTH:", "GRADIENT:", "VALLEY FLOOR MASK: OUTPUT FILE = vm, NUMDEPTHS = 2"})),
            (Lines{"MEAN ANNUAL FLOW R4 12/3 node hidden", "MEAN ANNUAL PRECIP R4 12/4 node hidden",
                   "DEPTH R4 12/4 node out", "WIDTH R4 12/3 node out", "GRADIENT R4 12/5 node out",
                   "POLYWID R4 12/3 node hidden [OUTPUT FILE = vm; NUMDEPTHS = 2]"}));
  // An output field writes the entry under that name; a valley width later still has no mark.
  EXPECT_EQ(describe(read_list(
                {"VALLEYFLOORMASK: OUTPUT FIELD = VFM, ELEVATION = 3, OUTPUT = BY REACH", "VALLEY WIDTH:"})),
            (Lines{"DEPTH R4 12/3 node hidden", "WIDTH R4 12/3 node hidden", "GRADIENT R4 12/3 node hidden",
                   "POLYWID R4 12/3 node out as VFM [OUTPUT FIELD = VFM; ELEVATION = 3; OUTPUT = BY REACH]",
                   "VALWID R4 12/3 node out"}));
  struct Bad {
    std::string line;
    std::string message;
  } bad[] = {
      {"VALLEY FLOOR MASK: OUTPUT FILE = vm",
       "VALLEY FLOOR MASK, need to specify either elevation or number of channel depths"},
      {"VALLEY FLOOR MASK:",
       "Valley floor mask must specify an output data field name and/or output file name"},
      {"VALLEY FLOOR MASK: OUTPUT FIELD = F, OUTPUT = CHANNEL, ELEVATION = 3",
       "To write valley-mask width to output field, cannot use OUTPUT = CHANNEL ID"},
      {"VALLEY FLOOR MASK: OUTFILE = vm, OUTPUT = BY NODE",
       "VALLEY FLOOR MASK, OUTPUT by CHANNEL or by REACH?"},
      {"VALLEY FLOOR MASK: OUTFILE = vm, CHAN DEPTHS = two",
       "Error reading number of channel depths for valley width"},
      {"VALLEY FLOOR MASK: OUTFILE = vm, Elevation =",
       "Error reading elevation above channel for valley width"},
  };
  // A bare "VALLEY FLOOR MASK:" lacks both an output and a criterion, and the report is about the
  // output, so that check comes first. An output field goes with BY REACH but not with CHANNEL,
  // and BY NODE is not accepted at all.
  for (const auto& c : bad) EXPECT_EQ(failed_list({c.line}), report({c.message})) << c.line;
}

// ---- Index curves ------------------------------------------------------------------------------

TEST_F(AttributeEntriesTest, IndexCurvesInsertWhatTheirAttributesNeed) {
  // The comment line and the empty line between the curves must be passed over, or the break
  // counts would not fit. The WIDTH curve needs a width, and the GRADIENT curve brings in both a
  // gradient and the maximum downstream gradient. SUFFIX = 1 makes the output name "IP1".
  write_curves("curves.txt", {"# index curves", "INDEX CURVES: 2", "WIDTH: 2", "0, 0", "10, 1", "",
                              "GRADIENT: 1", "0.1, 1"});
  bool flag = false;
  EXPECT_EQ(
      describe(read_list({"IP: INDEX FILE = c:\\curves.txt, SUFFIX = 1"}, {}, &flag)),
      (Lines{"WIDTH R4 12/3 node hidden", "GRADIENT R4 15/5 node hidden", "MAXDWNGRAD R4 12/5 node hidden",
             "IP R4 15/5 node out as IP1 [INDEX FILE = c:\\curves.txt; SUFFIX = 1]"}));
  EXPECT_TRUE(flag);
  // With those attributes listed the IP entry stands alone.
  EXPECT_EQ(describe(read_list({"WIDTH:", "GRADIENT:", "MAXIMUM DOWNSTREAM GRADIENT:",
                                "IP: INDEX CURVE FILE = c:\\curves.txt"}))
                .back(),
            "IP R4 12/3 node out as IP [INDEX CURVE FILE = c:\\curves.txt]");
}

TEST_F(AttributeEntriesTest, LaterIndexCurveLinesGoOverEveryCurveNameAgain) {
  // Two VWI curves in one file must insert the width, depth, gradient and valley width once. A
  // curve with 0 breaks is valid and needs no "x, y" lines.
  write_curves("a.txt", {"INDEX CURVES: 2", "VWI: 0", "VWI: 0"});
  // MEANANNCMS and MEAN ANNUAL FLOW both need the flow, yet one entry is expected; AREA_KM2 adds
  // none. The VWI names from the first file add nothing a second time, as their entries are
  // already there. The second IP line has no suffix and keeps "_v" from the first.
  write_curves("b.txt", {"INDEX CURVES: 3", "MEANANNCMS: 0", "AREA_KM2: 0", "MEAN ANNUAL FLOW: 0"});
  EXPECT_EQ(describe(read_list({"IP: INDEX FILE = c:\\a.txt, SUFFIX = _v", "IP: INDEX FILE = c:\\b.txt"})),
            (Lines{"WIDTH R4 12/3 node hidden", "DEPTH R4 12/3 node hidden", "GRADIENT R4 12/3 node hidden",
                   "VALWID R4 12/3 node hidden [CHANNEL DEPTHS = 5]",
                   "IP R4 12/3 node out as IP_v [INDEX FILE = c:\\a.txt; SUFFIX = _v]",
                   "MEAN ANNUAL FLOW R4 12/3 node hidden",
                   "IP R4 12/4 node out as IP_v [INDEX FILE = c:\\b.txt]"}));
}

TEST_F(AttributeEntriesTest, IndexCurveFileFailures) {
  // "Index Curves" differs from the expected key in case alone, and the file is reported just like
  // the empty one, so this key is case-sensitive.
  write_curves("mixed.txt", {"Index Curves: 1", "WIDTH: 0"});
  write_curves("nocount.txt", {"INDEX CURVES:", "WIDTH: 0"});
  write_curves("badcount.txt", {"INDEX CURVES: two", "WIDTH: 0"});
  // Three curves are announced and two follow, which is reported as an error in the number of
  // curves. In fewbreaks.txt four breaks are announced and two follow, and there the number of
  // breaks is reported.
  write_curves("fewcurves.txt", {"INDEX CURVES: 3", "WIDTH: 1", "0, 0", "GRADIENT: 0"});
  write_curves("nobreaks.txt", {"INDEX CURVES: 1", "WIDTH:"});
  write_curves("fewbreaks.txt", {"INDEX CURVES: 1", "WIDTH: 4", "0, 0", "1, 1"});
  write_curves("empty.txt", {});
  struct Case {
    std::string line;
    Lines report;
  } cases[] = {
      {"IP:", {"IP Index file not specified"}},
      {"IP: SUFFIX = 2", {"IP Index file not specified"}},
      {"IP: INDEX FILE = c:\\none.txt", {"IP index curve not found: c:\\none.txt"}},
      {"IP: INDEX FILE = c:\\mixed.txt", {"Error reading IP index curve file c:\\mixed.txt"}},
      {"IP: INDEX FILE = c:\\empty.txt", {"Error reading IP index curve file c:\\empty.txt"}},
      {"IP: INDEX FILE = c:\\nocount.txt", {"IP index file, error reading number of curves"}},
      {"IP: INDEX FILE = c:\\badcount.txt", {"IP index file, error reading number of curves"}},
      {"IP: INDEX FILE = c:\\fewcurves.txt", {"IP index file, error reading number of curves"}},
      {"IP: INDEX FILE = c:\\nobreaks.txt", {"IP index file, error reading number of breaks"}},
      {"IP: INDEX FILE = c:\\fewbreaks.txt", {"IP index file, error reading number of breaks"}},
  };
  // Taken before the loop because each case leaves the reader at a different point of the index
  // file: before opening it, at the count, or inside a curve.
  const int freeBefore = file_units().free_unit();
  for (const auto& c : cases) EXPECT_EQ(failed_list({c.line}), report(c.report)) << c.line;
  EXPECT_EQ(file_units().free_unit(), freeBefore);  // every index file closed again
}

// ---- Density, road, position and junction entries -----------------------------------------------

TEST_F(AttributeEntriesTest, ChannelDensityInsertsTheUpstreamChannelLengthUnlessListed) {
  // The inserted length is hidden, since nobody asked for it as output. In the second list the
  // length stands after the density line and is still found, so nothing is inserted.
  EXPECT_EQ(describe(read_list({"CHANNEL DENSITY:"})),
            (Lines{"UPCHANLEN R4 12/3 node hidden", "CHAN_DEN R4 12/3 node out"}));
  EXPECT_EQ(describe(read_list({"CHANNEL DENSITY:", "CUMULATIVE UPSTREAM CHANNEL LENGTH:"})),
            (Lines{"CHAN_DEN R4 12/3 node out", "UPCHANLEN R4 12/3 node out"}));
}

TEST_F(AttributeEntriesTest, RoadDensityMakesOneEntryPerRequestedSide) {
  make_shapefile("roads");
  // Kept as one string because the argument is expected back unchanged in the entry, including the
  // ".shp" ending.
  const std::string shp = "ROADX SHAPEFILE = c:\\roads.shp";
  struct Case {
    Lines lines;
    Lines entries;
    bool nodeList;
  } cases[] = {
      {{"ROAD DENSITY: UPSTREAM, " + shp},
       {"AREA_KM2 R4 12/3 node hidden", "UpRoadDen R4 12/3 reach out [UPSTREAM; " + shp + "]"},
       true},
      {{"ROAD DENSITY: UPSTREAM, " + shp, "CONTRIBUTING AREA:"},
       {"UpRoadDen R4 12/3 reach out [UPSTREAM; " + shp + "]", "AREA_KM2 R8 15/4 node out"},
       true},
      {{"ROAD DENSITY: DOWNSTREAM, UPSTREAM = yes, LEFT = no, BY REACH = no, " + shp},
       {"AREA_KM2 R4 12/3 node hidden",
        "DwnRoadDen R4 12/3 node out [DOWNSTREAM; UPSTREAM = yes; LEFT = no; BY REACH = no; " + shp + "]",
        "UpRoadDen R4 12/3 node out [DOWNSTREAM; UPSTREAM = yes; LEFT = no; BY REACH = no; " + shp + "]"},
       true},
      // A bare argument sets BY REACH back to true.
      {{"ROAD DENSITY: BY REACH = no, UPSTREAM, " + shp},
       {"AREA_KM2 R4 12/3 node hidden", "UpRoadDen R4 12/3 reach out [BY REACH = no; UPSTREAM; " + shp + "]"},
       true},
      {{"ROAD DENSITY: RIGHT SIDE, LEFT, RIGHT = t, " + shp},
       {"RtRoadDen R4 12/3 reach out [RIGHT SIDE; LEFT; RIGHT = t; " + shp + "]",
        "LftRoadDen R4 12/3 reach out [RIGHT SIDE; LEFT; RIGHT = t; " + shp + "]",
        "RtRoadDen R4 12/3 reach out [RIGHT SIDE; LEFT; RIGHT = t; " + shp + "]"},
       false},
      // "CONTRIBUTING AREA" is no side key (only the misspelt one is); the line keeps its entry.
      {{"ROAD DENSITY: CONTRIBUTING AREA, " + shp},
       {"ROAD DENSITY R4 12/3 reach out [CONTRIBUTING AREA; " + shp + "]"},
       false},
      // The shapefile of the first line serves the second.
      {{"ROAD DENSITY: LOCAL, " + shp, "ROAD DENSITY: BOTH SIDES = yes, BY REACH = no"},
       {"AREA_KM2 R4 12/3 node hidden", "LocRoadDen R4 12/3 reach out [LOCAL; " + shp + "]",
        "LocRoadDen R4 12/3 node out [BOTH SIDES = yes; BY REACH = no]"},
       true},
  };
  // Entries follow the order of the arguments, and "= no" drops a side: DOWNSTREAM, UPSTREAM =
  // yes, LEFT = no gives a downstream and an upstream entry. Two spellings of one side give two
  // entries, as RIGHT SIDE and RIGHT = t do. Upstream and local densities bring in the drainage
  // area unless it is listed, and in these cases the node list flag goes with that area.
  for (const auto& c : cases) {
    bool flag = false;
    EXPECT_EQ(describe(read_list(c.lines, {}, &flag)), c.entries) << c.lines[0];
    EXPECT_EQ(flag, c.nodeList) << c.lines[0];
  }
}

TEST_F(AttributeEntriesTest, RoadDensityDefaultShapefileJoinsPathAndDemId) {
  const Lines top{"PATH: c:\\data", "DEM ID: 12"};
  // Runs before the shapefile exists. A default name with no files behind it is reported as "not
  // specified", whereas a shapefile named on the line, as in the last check, is reported as not
  // found.
  EXPECT_EQ(failed_list({"ROAD DENSITY: DOWNSTREAM"}, top), report({"ROADX SHAPEFILE not specified"}));
  // The default name is PATH, "roadX_" and the DEM ID put together as they stand. "c:\data" has no
  // closing backslash, so the result is c:\dataroadX_12 and not a file inside a data folder.
  make_shapefile("dataroadX_12");
  EXPECT_EQ(describe(read_list({"ROAD DENSITY: DOWNSTREAM"}, top)),
            (Lines{"DwnRoadDen R4 12/3 reach out [DOWNSTREAM]"}));
  EXPECT_EQ(read_list_settings().roadShapefile, "c:\\dataroadX_12");

  // The call before this one left a valid shapefile name in the settings. Failing here means that
  // name was not reused and that the default cannot be formed from the DEM ID alone.
  EXPECT_EQ(failed_list({"ROAD DENSITY: DOWNSTREAM"}, {"DEM ID: 12"}),
            report({"ROADX SHAPEFILE not specified"}));
  EXPECT_EQ(failed_list({"ROAD DENSITY:"}),
            report({"Input file, missing argument for keyword ROAD DENSITY"}));
  EXPECT_EQ(failed_list({"ROAD DENSITY: UPSTREAM, SEGMENT SHAPEFILE = c:\\none"}),
            report({"Cannot find road shapefile c:\\none"}));
}

TEST_F(AttributeEntriesTest, LandscapePositionChecksItsRasters) {
  make_raster("pos");
  // The name is stored without ".flt", and neither the later "GRID = *" nor the lower-case "file =
  // x" replaces it, as the next check shows.
  EXPECT_EQ(describe(read_list({"LANDSCAPE POSITION: INPUT FILE = c:\\pos.flt, GRID = *, file = x"})),
            (Lines{"LAND_POS R4 8/5 node out [INPUT FILE = c:\\pos.flt; GRID = *; file = x]"}));
  EXPECT_EQ(read_list_settings().landscapePositionRaster, "c:\\pos");
  // A named raster that is missing and a line with no arguments give different messages; the
  // second quotes the keyword as it was written, LAND_POS here.
  EXPECT_EQ(failed_list({"POSITION: DEMGRID = c:\\none"}),
            report({"Error reading input flt raster for LANDSCAPE POSITION"}));
  EXPECT_EQ(failed_list({"LAND_POS:"}), report({"Input file, missing argument for keyword LAND_POS"}));
}

TEST_F(AttributeEntriesTest, JunctionEffectsChecksTheValleyWidthIndices) {
  EXPECT_EQ(describe(read_list({"JUNCTION EFFECTS:"})),
            (Lines{"AREA_KM2 R4 12/3 node hidden", "JunctEff R4 8/5 node out"}));
  // Equal indices are allowed. A listed drainage area again keeps the hidden one out.
  EXPECT_EQ(
      describe(read_list({"DRAINAGE AREA:", "TRIBUTARY EFFECTS: CONSTRAINED VWI = 4, UNCONSTRAINED = 4"})),
      (Lines{"AREA_KM2 R8 15/4 node out",
             "JunctEff R4 8/5 node out [CONSTRAINED VWI = 4; UNCONSTRAINED = 4]"}));
  // CONSTRAINED = 9 fails without an unconstrained value, so the default for unconstrained is
  // below 9; UNCONSTRAINED = 5 fails alone, so the default for constrained is above 5. 8.5 is
  // refused because the index is read as a whole number.
  struct Bad {
    std::string line;
    std::string message;
  } bad[] = {
      {"JUNCTION EFFECTS: CONSTRAINED = 9", "VWI for unconstrained must be >= that for constrained"},
      {"JUNCTION PROBABILITY: VWI UNCONSTRAINED = 5",
       "VWI for unconstrained must be >= that for constrained"},
      {"JUNCTION EFFECTS: CONSTRAINED = high", "Error reading VWI value for CONSTRAINED channels"},
      {"JUNCTION EFFECTS PROBABILITY: UNCONSTRAINED VWI = 8.5",
       "Error reading VWI value for UNCONSTRAINED channels"},
  };
  for (const auto& c : bad) EXPECT_EQ(failed_list({c.line}), report({c.message})) << c.line;
}

// ---- Valley width index, valley constraint and wood ---------------------------------------------

TEST_F(AttributeEntriesTest, ValleyWidthIndexInsertsTheValleyWidthWithItsCriterion) {
  // Model 1 adds the flow entry, which gives five entries and puts the valley width at index 3,
  // where the loop below looks for it.
  const Lines model1 = instruction_file("1");
  bool flag = false;
  EXPECT_EQ(
      describe(read_list({"VWI:"}, model1, &flag)),
      (Lines{"WIDTH R4 12/3 node hidden", "MEAN ANNUAL FLOW R4 12/3 node hidden", "DEPTH R4 12/3 node hidden",
             "VALWID R4 12/3 node hidden [CHANNEL DEPTHS = 5.00]", "VWI R4 9/3 node out as VWI"}));
  EXPECT_TRUE(flag);
  // The criterion is written with two decimals in six characters: 0.126 gives "0.13", while 1500
  // and 1000 would need seven ("1500.00") and come out as six asterisks. An elevation of 0 or
  // below does not count as given, so the channel depths are used; with neither, the default is
  // 5.00 depths.
  struct Case {
    std::string line;
    std::string criterion;
  } cases[] = {
      {"VWI: ELEVATION = 2.5", "ELEVATION = 2.50"},
      {"VWI: ELEVATION = 0, CHANNEL DEPTHS = 3", "CHANNEL DEPTHS = 3.00"},
      {"VALLEY WIDTH INDEX: CHAN DEPTHS = 0.126, ELEV = -1", "CHANNEL DEPTHS = 0.13"},
      {"VWI: ELEVATION = 1500", "ELEVATION = ******"},
      {"VWI: CHANNEL DEPTHS = 1000", "CHANNEL DEPTHS = ******"},
  };
  for (const auto& c : cases) {
    const auto list = read_list({c.line}, model1);
    // Must stop the test on a wrong size, since the next line reads index 3.
    ASSERT_EQ(list.size(), 5u) << c.line;
    EXPECT_EQ(list[3].argument, (Lines{c.criterion})) << c.line;
  }
}

TEST_F(AttributeEntriesTest, DepthModelOtherThanOneInsertsNoFlow) {
  // No instruction file, another model, or a ninth line that does not read as an integer.
  const Lines expected{"WIDTH R4 12/3 node hidden", "DEPTH R4 12/3 node hidden",
                       "VALWID R4 12/3 node hidden [CHANNEL DEPTHS = 5.00]", "VWI R4 9/3 node out as VWI"};
  EXPECT_EQ(describe(read_list({"VWI:"})), expected);
  // "1.0" does not read as an integer and so does not select model 1, unlike "1 depth model" in
  // the valley width test. `instruction_file` writes the file anew for each value.
  for (const char* line9 : {"2", "one", "", "1.0"}) {
    EXPECT_EQ(describe(read_list({"VWI:"}, instruction_file(line9))), expected) << line9;
  }
  // An instruction file of fewer than nine lines.
  testing::make_dirs(dir_.file("par"));
  // Each of the three lines holds a 1, so taking the model from any line but the ninth would
  // insert a flow and give five entries instead of four.
  write_text_file(dir_.file("par/omberlin_instructions.x1"), "1\n1\n1\n");
  EXPECT_EQ(
      read_list({"VWI:"}, {"PARAMETER FILE DIRECTORY: c:\\par\\", "PARAMETER FILE EXTENSION: x1"}).size(),
      4u);
}

TEST_F(AttributeEntriesTest, OneValleyWidthServesTheWholeList) {
  // In the first check below, ELEVATION = 2 stays on the VWI entry and is not passed to the valley
  // width, because that entry comes from its own line. VALLEY WIDTH then inserts the flow, depth
  // and gradient for itself, after the VWI entry.
  const Lines model1 = instruction_file("1");
  // VWI with a VALLEY WIDTH line anywhere: at most WIDTH, no criterion.
  EXPECT_EQ(describe(read_list({"VWI: ELEVATION = 2", "VALLEY WIDTH:"}, model1)),
            (Lines{"WIDTH R4 12/3 node hidden", "VWI R4 9/3 node out as VWI [ELEVATION = 2]",
                   "MEAN ANNUAL FLOW R4 12/3 node hidden", "DEPTH R4 12/3 node hidden",
                   "GRADIENT R4 12/3 node hidden", "VALWID R4 12/3 node out"}));
  // A VALLEY CONSTRAINT after a VWI inserts no gradient, depth or valley width of its own.
  EXPECT_EQ(describe(read_list({"VWI:", "VALLEY CONSTRAINT: ELEVATION = 4"})),
            (Lines{"WIDTH R4 12/3 node hidden", "DEPTH R4 12/3 node hidden",
                   "VALWID R4 12/3 node hidden [CHANNEL DEPTHS = 5.00]", "VWI R4 9/3 node out as VWI",
                   "VALLEY CONSTRAINT C  13/3 node out as VALLEY_CON [ELEVATION = 4]"}));
  EXPECT_EQ(describe(read_list({"WIDTH:", "DEPTH:", "GRADIENT:", "VALLEY CONSTRAINT:"})).back(),
            "VALLEY CONSTRAINT C  13/3 node out as VALLEY_CON");
  // Alone, the constraint inserts everything it needs and passes its criterion on as "2.00". After
  // a VWI line, as in the check further up, the valley width keeps the 5.00 depths of the VWI and
  // the constraint's own criterion stays on its entry.
  EXPECT_EQ(describe(read_list({"VALLEY CONSTRAINT: CHANNEL DEPTHS = 2"})),
            (Lines{"WIDTH R4 12/3 node hidden", "DEPTH R4 12/3 node hidden", "GRADIENT R4 12/3 node hidden",
                   "VALWID R4 12/3 node hidden [CHANNEL DEPTHS = 2.00]",
                   "VALLEY CONSTRAINT C  13/3 node out as VALLEY_CON [CHANNEL DEPTHS = 2]"}));
  EXPECT_EQ(failed_list({"VWI: CHANNEL DEPTHS = deep"}),
            report({"Input file, error reading VWI argument for CHANNEL DEPTHS"}));
  // VALLEY CONSTRAINT shares the message of VWI, and the short key ELEV is reported under its full
  // name.
  EXPECT_EQ(failed_list({"VALLEY CONSTRAINT: ELEV = high"}),
            report({"Input file, error reading VWI argument for ELEVATION"}));
}

TEST_F(AttributeEntriesTest, WoodAccumulationMakesFiveEntriesWithOneSuffix) {
  make_raster("trees");
  // The height is rounded to a whole number for a field of three characters, with "_" in front
  // when it is shorter: 45.5 gives "_46", 4.4 gives "_4" and 120 fills the field. 999.4 still fits
  // as 999, but 999.5 rounds to 1000 and gives asterisks, as 1200 does. A raster has no single
  // height and gives "VAR"; an explicit SUFFIX wins over the height.
  struct Case {
    std::string arguments;
    std::string suffix;
  } cases[] = {
      {"TREE HEIGHT = 45.5", "_46"},
      {"CONSTANT TREE HEIGHT = 120", "120"},
      {"TREE HEIGHT = 4.4", "_4"},
      {"TREE HEIGHT RASTER = c:\\trees.flt", "VAR"},
      {"TREE HEIGHT = 30, SUFFIX = _a", "_a"},
      {"TREE HEIGHT = 1200", "***"},
      {"TREE HEIGHT = 999.5", "***"},
      {"TREE HEIGHT = 999.4", "999"},
  };
  for (const auto& c : cases) {
    const std::string line = "WOOD ACCUMULATION TYPES: " + c.arguments;
    // WIDTH comes first so that the wood line has nothing to insert. It brings its own flow and
    // precipitation, so three entries stand before the five of the wood line.
    const auto list = read_list({"WIDTH:", line});
    ASSERT_EQ(list.size(), 8u) << line;
    const std::vector<ATTRIBUTETYPE> wood(list.begin() + 3, list.end());
    std::string arguments = c.arguments;
    // Turns the input form into the form `describe` prints. Replacing the first comma is enough,
    // since no case has more than two arguments.
    if (const size_t comma = arguments.find(", "); comma != std::string::npos)
      arguments.replace(comma, 2, "; ");
    // The arguments of the line stay with the first entry, Margin; the other four carry just the
    // shared suffix.
    EXPECT_EQ(describe(wood),
              (Lines{"Margin R4 8/5 node out as Margin" + c.suffix + " [" + arguments + "]",
                     "Partial R4 8/5 node out as Partial" + c.suffix,
                     "Span R4 8/5 node out as Span" + c.suffix, "Single R4 8/5 node out as Single" + c.suffix,
                     "Wd_Type C  12/0 node out as Wd_Type" + c.suffix}))
        << line;
  }
  // Without WIDTH and MEAN ANNUAL FLOW: both first, not written.
  const auto list = read_list({"WOOD ACCUMULATION TYPE: TREE HEIGHT = 10"});
  // Two inserted entries and five wood entries. The flow inserted here brings no precipitation
  // with it, unlike the one that a WIDTH line inserts.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(describe(list[0]), "MEAN ANNUAL FLOW R4 12/3 node hidden");
  EXPECT_EQ(describe(list[1]), "WIDTH R4 12/3 node hidden");
  // An IP line after a wood line without a suffix of its own takes the wood line's.
  write_curves("c.txt", {"INDEX CURVES: 0"});
  // The curve file announces zero curves, which is valid, so IP inserts nothing and its name shows
  // the inherited suffix: 45.5 became "_46" on the wood line.
  EXPECT_EQ(read_list({"WIDTH:", "WOOD ACCUMULATION TYPES: TREE HEIGHT = 45.5", "IP: INDEX FILE = c:\\c.txt"})
                .back()
                .outputName,
            "IP_46");
}

TEST_F(AttributeEntriesTest, WoodAccumulationFailures) {
  make_shapefile("heights");
  // Has no ID field, so the cases can leave it out or add it. With TREE HEIGHT = 30 and no ID
  // field two rules are broken, and the missing ID field is the one reported.
  const std::string shp = "TREE HEIGHT SHAPEFILE = c:\\heights.shp";
  struct Case {
    Lines lines;
    Lines report;
  } cases[] = {
      {{"WOOD ACCUMULATION TYPES:"}, {"Input file, missing argument for keyword WOOD ACCUMULATION TYPES"}},
      {{"WOOD ACCUMULATION TYPES: TREE HEIGHT = 0"},
       {"TREE HEIGHT must be > zero for WOOD ACCUMULATION TYPES"}},
      {{"WOOD ACCUMULATION TYPES: TREE HEIGHT = -3"},
       {"TREE HEIGHT must be > zero for WOOD ACCUMULATION TYPES"}},
      {{"WOOD ACCUMULATION TYPES: TREE HEIGHT = tall"},
       {"Error reading TREE HEIGHT for WOOD ACCUMULATION TYPES"}},
      {{"WOOD ACCUMULATION TYPES: TREE HEIGHT SHAPEFILE = c:\\none.shp"},
       {"Cannot find TREE HEIGHT SHAPEFILE for WOOD ACCUMULATION TYPES", "File: c:\\none.shp"}},
      {{"WOOD ACCUMULATION TYPES: TREE HEIGHT RASTER = c:\\none.flt"},
       {"Cannot find TREE HEIGHT RASTER for WOOD ACCUMULATION TYPES", "File: c:\\none.flt"}},
      {{"WOOD ACCUMULATION TYPES: TREE HEIGHT = 30, " + shp},
       {"Need ID field name for TREE HEIGHT SHAPEFILE"}},
      {{"WOOD ACCUMULATION TYPES: " + shp + ", SHAPEFILE ID FIELD = TID, TREE HEIGHT = 30"},
       {"Specify either a constant TREE HEIGHT or a TREE HEIGHT SHAPEFILE, not both"}},
      // The shapefile and its ID field of the first line stay for the second.
      {{"WOOD ACCUMULATION TYPES: " + shp + ", TREE HEIGHT SHAPEFILE ID FIELD = TID",
        "WOOD ACCUMULATION TYPES: TREE HEIGHT = 30"},
       {"Specify either a constant TREE HEIGHT or a TREE HEIGHT SHAPEFILE, not both"}},
  };
  // Labelled with the last line because in the two-line case the first line is valid and the
  // second one fails.
  for (const auto& c : cases) EXPECT_EQ(failed_list(c.lines), report(c.report)) << c.lines.back();
  // A shapefile with its ID field alone reads, with the "VAR" suffix.
  EXPECT_EQ(read_list({"WOOD ACCUMULATION TYPES: " + shp + ", SHAPEFILE ID FIELD = TID"}).back().outputName,
            "Wd_TypeVAR");
}

}  // namespace
}  // namespace kestrand
