/*
 * Exercises ReadList by writing small keyword files to a temporary folder mapped as drive C,
 * opening them with NewInputFile, and comparing the status, attribute entries, raster records and
 * exact console text that come back. The caller's list goes in with any held entries and comes out
 * extended on success or empty on failure. Top-level values such as paths and ids do not travel
 * through that list; they are read afterwards through read_list_settings(), which reflects the
 * latest call. Expected failures mostly go through failed_read, which returns the captured console
 * lines for comparison with report(). One test skips files altogether and drives
 * close_attribute_list on a hand-built ReadListWork.
 */
#include "inputfile/attribute_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inputfile/input_file.h"
#include "platform/file_units.h"
#include "platform/run_state.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using testing::write_text_file;
using Lines = std::vector<std::string>;

// Console lines of one printed ReadList report.
Lines report(const Lines& body) {
  // Callers compare the whole vector, so one extra or missing console line fails a test. Each body
  // line gains one leading space: {"rasterlist"} becomes " rasterlist" after the blank line and
  // the heading.
  Lines l{"", " ERROR: ReadList in Utilities"};
  for (const auto& b : body) l.push_back(" " + b);
  return l;
}

// Order and duplicates are kept, so comparing with an expected list checks positions as well as
// names.
Lines names(const std::vector<ATTRIBUTETYPE>& list) {
  Lines n;
  for (const auto& e : list) n.push_back(e.name);
  return n;
}

// Sets the name and calcFlag and leaves every other field at its ATTRIBUTETYPE default. It plays
// the part of an entry the caller already had before the call.
ATTRIBUTETYPE held_entry(const std::string& name) {
  ATTRIBUTETYPE e;
  e.name = name;
  e.calcFlag = true;
  return e;
}

// Each test writes its keyword file into a fresh folder that stands for drive C.
class ReadListTest : public ::testing::Test {
 protected:
  // The mapping has to exist before load(), which writes through dir_ but opens the same file as
  // c:\input.txt.
  void SetUp() override { dir_.map_drive('C'); }

  // Every line, the last included, ends in CR LF, and an empty Lines gives an empty file. Each
  // call writes the same input.txt, so a test finishes reading one file before it loads the next.
  INPUTFILETYPE load(const Lines& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    write_text_file(dir_.file("input.txt"), text);
    INPUTFILETYPE f = NewInputFile("c:\\input.txt");
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(f.status, 0);
    return f;
  }

  // Reads `f` where the call must fail: status -1 and the caller's list, holding `held` on entry,
  // left empty. `withRasters` gives the call a raster list. Returns the console lines of the call.
  static Lines failed_read(INPUTFILETYPE& f, std::vector<ATTRIBUTETYPE> held = {}, bool withRasters = false) {
    // The address of this empty list and a null pointer are different inputs: a raster block read
    // with null is reported as a missing argument.
    std::vector<RASTERTYPE> rasters;
    // Capture begins after the file was loaded, so the returned lines are those of the ReadList
    // call alone.
    ConsoleCapture cap;
    f.ReadList(held, withRasters ? &rasters : nullptr);
    EXPECT_EQ(f.status, -1);
    EXPECT_TRUE(held.empty());
    return cap.lines();
  }

  // A raster "c:\<name>" with its .flt and .hdr files.
  void make_raster(const std::string& name) {
    // Empty contents are enough for these tests. Names ending in an asterisk, such as c:\r*, are
    // accepted without creating any files, while a plain name that has none fails.
    write_text_file(dir_.file(name + ".flt"), "");
    write_text_file(dir_.file(name + ".hdr"), "");
  }

  TempDir dir_;
};

// ---- Top-level keywords -------------------------------------------------------------------

TEST_F(ReadListTest, FileWithoutBlocksSucceedsWithEmptyListAndCallersFlag) {
  for (const Lines& file : {Lines{"PATH: c:\\data\\", "OTHER: 1"}, Lines{}}) {
    INPUTFILETYPE f = load(file);
    std::vector<ATTRIBUTETYPE> list;
    std::vector<RASTERTYPE> rasters;
    // Starts as true so that a call which cleared the flag would be noticed; with false, untouched
    // and cleared would look alike.
    bool flag = true;
    ConsoleCapture cap;
    f.ReadList(list, &rasters, &flag);
    EXPECT_EQ(f.status, 0);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(rasters.empty());
    EXPECT_TRUE(flag);
    EXPECT_TRUE(cap.lines().empty());
  }
}

// An ATTRIBUTE LIST or RASTER LIST line without its colon opens no block, and every entry of it
// would be lost: the keyword file's judging names the line once.
TEST_F(ReadListTest, ABlockLineWithoutItsColonIsNamed) {
  for (const char* line : {"ATTRIBUTE LIST", "  raster list  "}) {
    // Both rounds load the same path and each expects exactly one warning, so the run state is
    // reset before every round.
    reset_run_state();
    INPUTFILETYPE f = load({"PATH: c:\\data\\", line, "ELEVATION:", "END LIST:"});
    std::vector<ATTRIBUTETYPE> list;
    ConsoleCapture cap;
    f.ReadList(list);
    EXPECT_EQ(f.status, 0);
    EXPECT_TRUE(list.empty());
    // Drops whatever ReadList printed, so that the count below covers ReportUnknownKeywords alone.
    cap.clear();
    ReportUnknownKeywords("c:\\input.txt");
    // Strips the blanks on both sides. For "  raster list  " the first cut starts at index 2, the
    // last non-blank is then at index 10, and 11 characters remain. The letter case stays as
    // written in the file.
    const std::string text = std::string(line).substr(std::string(line).find_first_not_of(' '));
    const std::string word = text.substr(0, text.find_last_not_of(' ') + 1);
    const Lines lines = cap.lines();
    const std::string warning = " line 2: keyword " + word + " without its colon; line skipped";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                              // Matches the prefix and the tail separately, leaving the text
                              // between them unchecked.
                              return l.rfind(" WARNING: ", 0) == 0 && l.find(warning) != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(lines);
  }
}

TEST_F(ReadListTest, TopLevelKeywordsFillTheSettingsInFileOrder) {
  struct Case {
    Lines file;
    std::string dataPath, demId, lakeMask;
  } cases[] = {
      {{"DEM FILE: c:\\data\\elev_abc"}, "c:\\data\\", "abc", ""},
      {{"DEM FILE: dem"}, "", "dem", ""},
      {{"DEM FILE: /data/elev_abc"}, "/data/", "abc", ""},
      {{"DEM FILE: c:\\data\\elev_abc", "DEM ID: xyz"}, "c:\\data\\", "xyz", ""},
      {{"DATA ID: xyz", "DEM FILE: c:\\data\\elev_abc"}, "c:\\data\\", "abc", ""},
      {{"DEM FILE: c:\\data\\elev_abc", "PATH: d:\\other\\"}, "d:\\other\\", "abc", ""},
      {{"DATA DIRECTORY: FILE = e:\\x\\", "LAKE FILE: c:\\lakes\\lakes.flt"},
       "e:\\x\\",
       "",
       "c:\\lakes\\lakes"},
      {{"LAKE MASK: c:\\lm", "Path: ignored"}, "", "", "c:\\lm"},
  };
  for (const auto& c : cases) {
    INPUTFILETYPE f = load(c.file);
    std::vector<ATTRIBUTETYPE> list;
    f.ReadList(list);
    ASSERT_EQ(f.status, 0) << c.file[0];
    // Settings are looked up after each call and checked before the next round, since another
    // ReadList replaces them.
    const ReadListSettings& s = read_list_settings();
    EXPECT_EQ(s.dataPath, c.dataPath) << c.file[0];
    EXPECT_EQ(s.demId, c.demId) << c.file[0];
    EXPECT_EQ(s.lakeMaskFile, c.lakeMask) << c.file[0];
  }
}

TEST_F(ReadListTest, SettingsAreBlankedAtEachCall) {
  INPUTFILETYPE f = load({"PARAMETER FILE DIRECTORY: c:\\p\\", "DEM ID: a"});
  std::vector<ATTRIBUTETYPE> list;
  f.ReadList(list);
  EXPECT_EQ(read_list_settings().parameterDirectory, "c:\\p\\");
  INPUTFILETYPE g = load({"OTHER: x"});
  g.ReadList(list);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(read_list_settings().parameterDirectory, "");
  EXPECT_EQ(read_list_settings().demId, "");
}

// The attribute block before the bad line is complete, so by then there is a valid entry A besides
// the held OLD. The failure must discard both. ReadList is called directly because this case
// passes a flag, which failed_read does not.
TEST_F(ReadListTest, TopLevelKeywordWithoutArgumentFailsAndEmptiesTheList) {
  for (const char* kw : {"PATH", "DEM FILE", "LAKE MASK FILE", "PARAMETER FILE EXTENSION"}) {
    INPUTFILETYPE f = load({"ATTRIBUTE LIST:", "A:", "END LIST:", std::string(kw) + ":"});
    std::vector<ATTRIBUTETYPE> list{held_entry("OLD")};
    bool flag = false;
    ConsoleCapture cap;
    f.ReadList(list, nullptr, &flag);
    EXPECT_EQ(f.status, -1);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(cap.lines(), report({std::string("Input file, missing argument for keyword ") + kw}));
  }
}

// The status proves that neither block was opened: c:\none has no raster files, so an opened
// raster block would have failed. Mixed case such as "Attribute List:" does open a block, as other
// tests here show.
TEST_F(ReadListTest, LowerCaseBlockKeywordOpensNoBlock) {
  INPUTFILETYPE f = load({"attribute list:", "FOO:", "END LIST:", "raster list:", "FILE: c:\\none"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  f.ReadList(list, &rasters);
  EXPECT_EQ(f.status, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(rasters.empty());
}

// ---- Attribute lists ----------------------------------------------------------------------

TEST_F(ReadListTest, HeldEntriesComeFirstThenNewEntriesInFileOrder) {
  INPUTFILETYPE f = load({"# a run", "ATTRIBUTE LIST:", "ALPHA: x, y", "BETA:", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list{held_entry("H1"), held_entry("H2"), held_entry("H3")};
  // A value that differs from the new entries' outFlag, so the check further down can tell that
  // the held entry kept its own fields.
  list[1].outFlag = false;
  f.ReadList(list);
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(names(list), (Lines{"H1", "H2", "H3", "ALPHA", "BETA"}));
  EXPECT_FALSE(list[1].outFlag);
  const ATTRIBUTETYPE& a = list[3];
  EXPECT_EQ(a.argument, (Lines{"x", "y"}));
  // From here on the values are those an entry gets when its line carries no field options: type
  // R4, length 12, 3 decimals, nodata -9999, calculated and written out, not a node field.
  EXPECT_EQ(a.type, "R4");
  EXPECT_TRUE(a.calcFlag);
  EXPECT_FALSE(a.nodeFlag);
  EXPECT_TRUE(a.outFlag);
  EXPECT_EQ(a.length, 12);
  EXPECT_EQ(a.decCnt, 3);
  EXPECT_EQ(a.nodata, -9999.0f);
  EXPECT_TRUE(list[4].argument.empty());
}

TEST_F(ReadListTest, UnknownAttributeTakesItsFieldOptions) {
  // Option names appear in several letter cases on purpose, and both "no" and ".false." must read
  // as false.
  INPUTFILETYPE f = load({"ATTRIBUTE LIST:", "MYFIELD: TYPE = c, LENGTH = 8, OUTFLAG = no",
                          "OTHER: Type = I4x, deccnt = 0, NodeFlag = yes, CalcFlag = .false.",
                          "NAMED: FIELDNAME = OUT_1, NODATA = -1, DECCNT = 5", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  f.ReadList(list);
  ASSERT_EQ(f.status, 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "MYFIELD");
  // A type is held as two upper-case characters: "c" is padded to "C " and "I4x" is cut to "I4".
  EXPECT_EQ(list[0].type, "C ");
  EXPECT_EQ(list[0].length, 8);
  EXPECT_FALSE(list[0].outFlag);
  EXPECT_TRUE(list[0].calcFlag);
  EXPECT_EQ(list[1].type, "I4");
  EXPECT_EQ(list[1].decCnt, 0);
  EXPECT_TRUE(list[1].nodeFlag);
  EXPECT_FALSE(list[1].calcFlag);
  // FIELDNAME on an attribute line fills outputName, unlike FIELDNAME on a raster line, which
  // creates a new entry.
  EXPECT_EQ(list[2].outputName, "OUT_1");
  EXPECT_EQ(list[2].nodata, -1.0f);
  EXPECT_EQ(list[2].decCnt, 5);
  EXPECT_EQ(list[2].outputName, "OUT_1");
}

// Length is read as a whole number, so 1.5 is refused just like x, and an empty value after
// "DecCnt =" is an error rather than zero. In the first case a valid TYPE precedes the bad LENGTH,
// so options that were already accepted do not save the line. The nodata message carries no field
// name, unlike the other two.
TEST_F(ReadListTest, BadFieldOptionsFailWithTheirReport) {
  struct Case {
    std::string line;
    std::string message;
  } cases[] = {
      {"MYFIELD: TYPE = c, LENGTH = x", "Error reading field length for MYFIELD"},
      {"MYFIELD: LEN = 1.5", "Error reading field length for MYFIELD"},
      {"MYFIELD: DecCnt = ", "Error reading field deccnt for MYFIELD"},
      {"MYFIELD: NODATA = none", "Error reading field nodata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    INPUTFILETYPE f = load({"ATTRIBUTE LIST:", c.line, "END LIST:"});
    EXPECT_EQ(failed_read(f, {held_entry("H")}), report({c.message}));
  }
}

// The pre-scan and the pass that creates entries accept different closing lines. A file needs an
// end the pre-scan knows, even when the second pass has stopped earlier.
TEST_F(ReadListTest, ListClosedByEndNeedsAnAcceptedEndForThePreScan) {
  {
    // Pass 2 closes the list at END; the pre-scan runs on to END LIST.
    INPUTFILETYPE f = load({"ATTRIBUTE LIST:", "A:", "END:", "B:", "END LIST:"});
    std::vector<ATTRIBUTETYPE> list;
    f.ReadList(list);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(names(list), (Lines{"A"}));
  }
  // "End:" does not satisfy the pre-scan, and the second file has no closing line at all. Both
  // give the same report, which names the file first.
  for (const Lines& file : {Lines{"ATTRIBUTE LIST:", "A:", "End:"}, Lines{"Attribute List:", "A:", "B:"}}) {
    INPUTFILETYPE f = load(file);
    EXPECT_EQ(failed_read(f), report({"FILE: c:\\input.txt", "Error reading attribute list"}));
  }
}

// Covers three closing spellings, END LIST, End List and END ATTRIBUTE LIST, along with an
// unrelated top-level line between blocks. Entries from later blocks go behind those of earlier
// ones.
TEST_F(ReadListTest, SeveralListsAddToOneListAndEmptyListGivesNothing) {
  INPUTFILETYPE f =
      load({"ATTRIBUTE LIST:", "END LIST:", "X: 1",
            "Attribute List:", "A:", "End List:", "ATTRIBUTE LIST:", "B:", "END ATTRIBUTE LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  f.ReadList(list);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(names(list), (Lines{"A", "B"}));
}

// The expected text has a semicolon after "Input file", where the message for other keywords has a
// comma; the comparison is exact, so the two must not be merged.
TEST_F(ReadListTest, ElevationDifferenceWithoutArgumentFailsInThePreScan) {
  INPUTFILETYPE f = load({"ATTRIBUTE LIST:", "ELEVATION DIFFERENCE:", "END LIST:"});
  EXPECT_EQ(failed_read(f), report({"Input file; missing argument for ELEVATION DIFFERENCE"}));
}

// The keyword is stored as MAXDWNGRAD, and a file that does not list GRADIENT gets one appended.
// That entry is calculated as a node field but kept out of the output, with length 15 and 6
// decimals instead of the usual 12 and 3.
TEST_F(ReadListTest, MaximumGradientWithoutGradientAppendsHiddenGradient) {
  INPUTFILETYPE f = load({"ATTRIBUTE LIST:", "MAXIMUM DOWNSTREAM GRADIENT:", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  f.ReadList(list);
  ASSERT_EQ(f.status, 0);
  ASSERT_EQ(names(list), (Lines{"MAXDWNGRAD", "GRADIENT"}));
  const ATTRIBUTETYPE& g = list[1];
  EXPECT_EQ(g.length, 15);
  EXPECT_EQ(g.decCnt, 6);
  EXPECT_TRUE(g.calcFlag);
  EXPECT_TRUE(g.nodeFlag);
  EXPECT_FALSE(g.outFlag);
  EXPECT_TRUE(g.argument.empty());

  INPUTFILETYPE both = load({"ATTRIBUTE LIST:", "MAXIMUM DOWNSTREAM GRADIENT:", "GRADIENT:", "END LIST:"});
  // The assignment empties the list and passes the same object on. Otherwise the two entries of
  // the first read would count as held and come first in the result.
  both.ReadList(list = {});
  ASSERT_EQ(names(list), (Lines{"MAXDWNGRAD", "GRADIENT"}));
  EXPECT_TRUE(list[1].outFlag);  // the listed GRADIENT, no hidden one
}

// Five curve names, VWI among them twice, add six entries behind the held REACH_ID. The repeated
// VWI adds nothing more, and AREA_KM2 brings no entry of its own name.
TEST(CloseAttributeList, CurveNamesAppendWhatTheyNeedOnce) {
  ReadListWork work;
  work.list.push_back(held_entry("REACH_ID"));
  work.curveNames = {"VWI", "GRADIENT", "MEANANNCMS", "AREA_KM2", "VWI"};
  close_attribute_list(work);
  ASSERT_EQ(names(work.list),
            (Lines{"REACH_ID", "WIDTH", "DEPTH", "VALWID", "GRADIENT", "MAXDWNGRAD", "MEAN ANNUAL FLOW"}));
  EXPECT_EQ(work.list[2].decCnt, 4);
  EXPECT_EQ(work.list[3].argument, (Lines{"CHANNEL DEPTHS = 5"}));
  EXPECT_EQ(work.list[4].length, 15);
  // Five decimals here, against six for the hidden GRADIENT that ReadList adds for MAXDWNGRAD. The
  // two cases have separate expectations.
  EXPECT_EQ(work.list[4].decCnt, 5);
  EXPECT_EQ(work.list[6].decCnt, 4);
  EXPECT_TRUE(work.nodeListFlag);

  // A second list of the same call adds nothing: the marks are set.
  close_attribute_list(work);
  EXPECT_EQ(work.list.size(), 7u);

  // A curve name already listed as an entry, or whose needs are marked, appends nothing.
  ReadListWork listed;
  // VWI is covered by the entry with its name and MEANANNCMS by the flow mark. With nothing to
  // append, the list keeps one entry and nodeListFlag stays false.
  listed.list.push_back(held_entry("VWI"));
  listed.marks.flow = true;
  listed.curveNames = {"VWI", "MEANANNCMS"};
  close_attribute_list(listed);
  EXPECT_EQ(names(listed.list), (Lines{"VWI"}));
  EXPECT_FALSE(listed.nodeListFlag);
}

TEST_F(ReadListTest, ListBeyondAThousandEntriesIsKeptWhole) {
  Lines file{"ATTRIBUTE LIST:"};
  for (int i = 1; i <= 1500; ++i) {
    std::string line = "F";  // appended rather than prefixed: GCC 12's -Wrestrict misreads "F" + text
    line += std::to_string(i);
    line += ":";
    file.push_back(line);
  }
  file.push_back("END LIST:");
  INPUTFILETYPE f = load(file);
  // Five held entries plus 1500 from the file make the 1505 expected below; checking the last name
  // as well shows that the tail was not cut off.
  std::vector<ATTRIBUTETYPE> list(5, held_entry("H"));
  f.ReadList(list);
  ASSERT_EQ(f.status, 0);
  ASSERT_EQ(list.size(), 1505u);
  EXPECT_EQ(list.back().name, "F1500");
}

TEST_F(ReadListTest, InstructionFileIsOpenedWhenNamedAndReportedWhenMissing) {
  {
    INPUTFILETYPE f = load({"PARAMETER FILE DIRECTORY: c:\\par\\", "PARAMETER FILE EXTENSION: x1"});
    std::vector<ATTRIBUTETYPE> list;
    ConsoleCapture cap;
    f.ReadList(list);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(cap.lines(), report({"Cannot open c:\\par\\omberlin_instructions.x1"}));
  }
  {
    // The folder must exist before the file can be written into it; the first block ran without
    // it.
    testing::make_dirs(dir_.file("par"));
    // Written by another tool in another letter case: found all the same.
    write_text_file(dir_.file("par/Omberlin_Instructions.x1"), "1\n");
    INPUTFILETYPE f = load({"PARAMETER FILE PATH: c:\\par\\", "PARAMETER FILE EXTENSION: x1"});
    std::vector<ATTRIBUTETYPE> list;
    // Taken after load() and before ReadList, so a file that ReadList left open would show up as a
    // different free unit afterwards.
    const int freeBefore = file_units().free_unit();
    ConsoleCapture cap;
    f.ReadList(list);
    EXPECT_EQ(f.status, 0);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(file_units().free_unit(), freeBefore);  // closed again at the end
  }
  {
    // Directory without extension: no file sought, no report.
    INPUTFILETYPE f = load({"PARAMETER FILE DIRECTORY: c:\\par\\"});
    std::vector<ATTRIBUTETYPE> list;
    ConsoleCapture cap;
    f.ReadList(list);
    EXPECT_TRUE(cap.lines().empty());
  }
}

// ---- Raster lists -------------------------------------------------------------------------

TEST_F(ReadListTest, TwoRastersWithFieldNamesAppendTheirFieldsAtTheEnd) {
  make_raster("slope");
  make_raster("elev");
  // The raster file may stand directly after the keyword or as "FILE = ...", and both FIELDNAME
  // and FIELD NAME are accepted. The name is stored without .flt.
  INPUTFILETYPE f = load({"ATTRIBUTE LIST:", "A:", "B:", "END LIST:", "RASTER LIST:",
                          "FILE: c:\\slope.flt, FIELDNAME = SLOPE_M, MEAN, BUFFER = 30",
                          "FILE: FILE = c:\\elev, FIELD NAME = ELEV_M, LOCAL, NODATA = -1", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  // Starts as false, because reading a raster is expected to set it.
  bool flag = false;
  f.ReadList(list, &rasters, &flag);
  ASSERT_EQ(f.status, 0);
  EXPECT_TRUE(flag);
  ASSERT_EQ(names(list), (Lines{"A", "B", "SLOPE_M", "ELEV_M"}));
  ASSERT_EQ(rasters.size(), 2u);
  EXPECT_EQ(rasters[0].file, "c:\\slope");
  EXPECT_TRUE(rasters[0].mean);
  EXPECT_EQ(rasters[0].buffer, 30.0f);
  EXPECT_TRUE(rasters[0].contrib);
  // Indices into the attribute list count from 1: with A and B ahead, SLOPE_M at list[2] is 3 and
  // ELEV_M at list[3] is 4.
  EXPECT_EQ(rasters[0].fieldIndex, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(rasters[1].file, "c:\\elev");
  // LOCAL switches contrib off, while the first raster, which names no such word, keeps it on.
  EXPECT_FALSE(rasters[1].contrib);
  EXPECT_EQ(rasters[1].nodata, -1.0f);
  EXPECT_EQ(rasters[1].fieldIndex, (std::vector<std::int32_t>{4}));
  const ATTRIBUTETYPE& field = list[2];
  EXPECT_EQ(field.type, "R4");
  EXPECT_TRUE(field.calcFlag);
  EXPECT_FALSE(field.nodeFlag);
  EXPECT_TRUE(field.outFlag);
  EXPECT_TRUE(field.argument.empty());
  // NODATA after FIELD NAME reaches both the raster and the field just created.
  EXPECT_EQ(list[3].nodata, -1.0f);
}

TEST_F(ReadListTest, RasterOptionWordsSetTheStatistic) {
  // Words act from left to right, a later one overriding what it conflicts with. SUM after
  // DOWNSTREAM MEAN clears downstreamMean but leaves mean set, and CONTRIBUTING after DOWNSTREAM
  // switches back to contrib. RIGHT and LEFT can both hold. A buffer of -1 is the value without a
  // buffer, which NOBUFFER restores after 12.5; a given 0 is kept as 0.
  struct Case {
    std::string options;
    bool contrib, downstream, downstreamMean, mean, categorical, right, left, addWidth;
    float buffer;
  } cases[] = {
      {"DOWNSTREAM MEAN", false, true, true, true, false, false, false, false, -1.0f},
      {"DOWNSTREAM MEAN, SUM", false, true, false, true, false, false, false, false, -1.0f},
      {"DOWNSTREAM, CONTRIBUTING", true, false, false, false, false, false, false, false, -1.0f},
      {"DOWNSTREAM, LOCAL", false, true, false, false, false, false, false, false, -1.0f},
      {"PROPORTION, CATEGORICAL", true, false, false, true, true, false, false, false, -1.0f},
      {"RIGHT SIDE, LEFT, Buffer = 0", true, false, false, false, false, true, true, false, 0.0f},
      {"BUFFER = 12.5, NOBUFFER", true, false, false, false, false, false, false, false, -1.0f},
      {"MEANS, ADD CHANNEL WIDTH", true, false, false, false, false, false, false, true, -1.0f},
  };
  for (const auto& c : cases) {
    // Each raster gets a field name because one without any output field is refused.
    INPUTFILETYPE f = load({"RASTER LIST:", "FILE: c:\\r*, FIELDNAME = F, " + c.options, "END LIST:"});
    std::vector<ATTRIBUTETYPE> list;
    std::vector<RASTERTYPE> rasters;
    f.ReadList(list, &rasters);
    ASSERT_EQ(f.status, 0) << c.options;
    ASSERT_EQ(rasters.size(), 1u);
    const RASTERTYPE& r = rasters[0];
    EXPECT_EQ(r.contrib, c.contrib) << c.options;
    EXPECT_EQ(r.downstream, c.downstream) << c.options;
    EXPECT_EQ(r.downstreamMean, c.downstreamMean) << c.options;
    EXPECT_EQ(r.mean, c.mean) << c.options;
    EXPECT_EQ(r.categorical, c.categorical) << c.options;
    EXPECT_EQ(r.right, c.right) << c.options;
    EXPECT_EQ(r.left, c.left) << c.options;
    EXPECT_EQ(r.addChannelWidth, c.addWidth) << c.options;
    EXPECT_EQ(r.buffer, c.buffer) << c.options;
  }
}

TEST_F(ReadListTest, OptionLinesAndLengthBeforeFieldNameApplyToTheLastEntry) {
  INPUTFILETYPE f = load({"ATTRIBUTE LIST:", "A:", "END LIST:", "RASTER LIST:", "FILE: c:\\r*, LENGTH = 8",
                          "FIELDNAME = SLOPE_M, MEAN", "DECCNT = 6, CATEGORIES", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  f.ReadList(list, &rasters);
  ASSERT_EQ(f.status, 0);
  ASSERT_EQ(names(list), (Lines{"A", "SLOPE_M"}));
  // LENGTH came before FIELDNAME, when the last entry was still A, so A takes the 8 and SLOPE_M
  // keeps the default 12. DECCNT on a later line without a keyword still belongs to this raster
  // and reaches SLOPE_M.
  EXPECT_EQ(list[0].length, 8);
  EXPECT_EQ(list[1].length, 12);
  EXPECT_EQ(list[1].decCnt, 6);
  EXPECT_TRUE(rasters[0].mean);
  EXPECT_TRUE(rasters[0].categorical);
}

// At LENGTH, DECCNT and NODATA the attribute list is still empty, so there is no entry to change.
// The values are not saved up for F, which starts with the defaults. The raster itself does exist
// by then and takes the -5.
TEST_F(ReadListTest, FieldOptionsWithNoEntryYetAreIgnored) {
  INPUTFILETYPE f =
      load({"RASTER LIST:", "FILE: c:\\r*, LENGTH = 8, DECCNT = 1, NODATA = -5, FIELDNAME = F", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  f.ReadList(list, &rasters);
  ASSERT_EQ(f.status, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].length, 12);
  EXPECT_EQ(list[0].decCnt, 3);
  EXPECT_EQ(list[0].nodata, -9999.0f);
  EXPECT_EQ(rasters[0].nodata, -5.0f);
}

// The first field stays in the list; just the raster's reference moves, from 1 to 2, so there is
// still one index and not two. The blank inside SECOND NAME is kept.
TEST_F(ReadListTest, NamedFieldLineReplacesAnEarlierField) {
  INPUTFILETYPE f = load(
      {"RASTER LIST:", "FILE: c:\\r*, FIELDNAME = FIRST", "OUTPUT FIELD: SECOND NAME", "END RASTER LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  f.ReadList(list, &rasters);
  ASSERT_EQ(f.status, 0);
  EXPECT_EQ(names(list), (Lines{"FIRST", "SECOND NAME"}));
  EXPECT_EQ(rasters[0].fieldIndex, (std::vector<std::int32_t>{2}));
}

TEST_F(ReadListTest, CatListMakesOneFieldPerCategory) {
  // The same three categories in both forms: without a count, ended by END CAT LIST, and with a
  // count of 3, where the closing line is still accepted. A row may lead with the bare value, with
  // "VALUE =", or with a label and colon. Quotes protect the comma in "WET, LOW".
  for (const Lines& cat :
       {Lines{"CAT LIST:", "1, FOREST", "VALUE = 2, FIELD NAME = \"OPEN LAND\", LEN = 8",
              "3: 3, \"WET, LOW\", DECCNT = 1, NODATA = 0, Lake Reset = no", "END CAT LIST:"},
        Lines{"CAT LIST: 3", "1, FOREST", "VALUE = 2, FIELD NAME = \"OPEN LAND\", LEN = 8",
              "3, \"WET, LOW\", DECCNT = 1, NODATA = 0", "END CAT LIST:"}}) {
    // The FILE line has no field name, since the category rows supply the raster's output fields.
    Lines file{"ATTRIBUTE LIST:", "A:", "END LIST:", "RASTER LIST:", "FILE: c:\\veg*"};
    file.insert(file.end(), cat.begin(), cat.end());
    file.push_back("END LIST:");
    INPUTFILETYPE f = load(file);
    std::vector<ATTRIBUTETYPE> list;
    std::vector<RASTERTYPE> rasters;
    bool flag = false;
    f.ReadList(list, &rasters, &flag);
    ASSERT_EQ(f.status, 0) << cat[0];
    ASSERT_EQ(names(list), (Lines{"A", "FOREST", "OPEN LAND", "WET, LOW"})) << cat[0];
    ASSERT_EQ(rasters.size(), 1u);
    const RASTERTYPE& r = rasters[0];
    EXPECT_EQ(r.nCat, 3);
    EXPECT_EQ(r.catValue, (std::vector<std::int32_t>{1, 2, 3}));
    // A holds position 1, so the category fields follow at 2, 3 and 4, in the same order as
    // catValue.
    EXPECT_EQ(r.fieldIndex, (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(list[2].length, 8);
    EXPECT_EQ(list[3].decCnt, 1);
    EXPECT_EQ(list[3].nodata, 0.0f);
    EXPECT_FALSE(r.lakeReset);
    EXPECT_TRUE(flag);
  }
}

// "many" and -2 are refused as counts, with the raster name in the message. A count of 2000000000
// is accepted as a number and ends in the same message as a count of 3 with one row.
TEST_F(ReadListTest, CatListFailures) {
  struct Case {
    Lines lines;
    std::string message;
  } cases[] = {
      {{"CAT LIST:", "1, A", "2, B"}, "Error reading CAT LIST"},
      {{"CAT LIST: 3", "1, A"}, "Error reading CAT LIST"},
      {{"CAT LIST: many", "1, A"}, "Error reading number of categories in c:\\veg*"},
      {{"CAT LIST: -2", "1, A"}, "Error reading number of categories in c:\\veg*"},
      {{"CAT LIST: 2000000000", "1, A"}, "Error reading CAT LIST"},
      {{"CAT LIST: 1", "one, A"}, "Error reading category value for rasterList"},
      {{"CAT LIST: 1", "1, A, LENGTH = wide"}, "Error reading field length for raster list"},
      {{"CAT LIST: 1", "1, A, deccnt = x"}, "Error reading deccnt for raster list"},
      {{"CAT LIST: 1", "1, A, NO DATA = x"}, "Error reading nodata for raster list"},
  };
  for (const auto& c : cases) {
    Lines file{"RASTER LIST:", "FILE: c:\\veg*"};
    file.insert(file.end(), c.lines.begin(), c.lines.end());
    SCOPED_TRACE(c.lines[0] + " | " + c.lines[1]);
    INPUTFILETYPE f = load(file);
    // A raster list is passed so that the block is read at all; without one, the failure would be
    // the missing argument.
    EXPECT_EQ(failed_read(f, {}, true), report({c.message}));
  }
}

TEST_F(ReadListTest, IncludeAreaMakesANodeFieldButNoOutputField) {
  INPUTFILETYPE f =
      load({"RASTER LIST:", "FILE: c:\\r*, FIELDNAME = F",
            "INCLUDE AREA: FIELD NAME = AREA_F, LENGTH = 10, deccnt = 2, NoData = -1", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  f.ReadList(list, &rasters);
  ASSERT_EQ(f.status, 0);
  ASSERT_EQ(names(list), (Lines{"F", "AREA_F"}));
  // Counted from 1 as in fieldIndex: F is 1 and AREA_F is 2. The area field has its own index and
  // carries nodeFlag.
  EXPECT_EQ(rasters[0].areaIndex, 2);
  EXPECT_TRUE(list[1].nodeFlag);
  EXPECT_EQ(list[1].length, 10);
  EXPECT_EQ(list[1].decCnt, 2);
  EXPECT_EQ(list[1].nodata, -1.0f);

  // An area field does not count as the raster's output field, so a raster with nothing else still
  // fails for lack of a field name.
  INPUTFILETYPE alone =
      load({"RASTER LIST:", "FILE: c:\\r*", "INCLUDE AREA: FIELD NAME = AREA_F", "END LIST:"});
  EXPECT_EQ(failed_read(alone, {}, true), report({"Missing rasterList field name"}));
}

// Both spellings, "LakeReset = yes" and "LAKE RESET", ask for the mask. Two rasters want it, but
// one LAKE entry serves both. It lands between F and G because it is added while the first raster
// is dealt with, and it is kept out of the output.
TEST_F(ReadListTest, LakeResetNeedsALakeMaskAndAddsOneHiddenLake) {
  {
    INPUTFILETYPE f = load({"RASTER LIST:", "FILE: c:\\r*, FIELDNAME = F, LAKE RESET", "END LIST:"});
    EXPECT_EQ(failed_read(f, {}, true), report({"Missing lake mask file name"}));
  }
  INPUTFILETYPE f =
      load({"LAKE MASK FILE: c:\\lakes.flt", "RASTER LIST:", "FILE: c:\\r*, FIELDNAME = F, LakeReset = yes",
            "FILE: c:\\s*, FIELDNAME = G, LAKE RESET", "END LIST:"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  f.ReadList(list, &rasters);
  ASSERT_EQ(f.status, 0);
  ASSERT_EQ(names(list), (Lines{"F", "LAKE", "G"}));
  EXPECT_EQ(list[1].argument, (Lines{"FILE = c:\\lakes"}));
  EXPECT_FALSE(list[1].outFlag);
  EXPECT_TRUE(list[1].nodeFlag);
  EXPECT_TRUE(rasters[0].lakeReset);
  EXPECT_TRUE(rasters[1].lakeReset);
}

TEST_F(ReadListTest, AddChannelWidthAppendsWidthUnlessListed) {
  for (bool listed : {false, true}) {
    Lines file{"RASTER LIST:", "FILE: c:\\r*, FIELDNAME = F, ADD CHANNEL WIDTH", "END LIST:"};
    // The braces copy the three strings before the assignment replaces the vector, so reading
    // file[0] to file[2] here is well defined.
    if (listed) file = {"ATTRIBUTE LIST:", "CHANNEL WIDTH:", "END LIST:", file[0], file[1], file[2]};
    INPUTFILETYPE f = load(file);
    std::vector<ATTRIBUTETYPE> list;
    std::vector<RASTERTYPE> rasters;
    f.ReadList(list, &rasters);
    ASSERT_EQ(f.status, 0);
    // A listed CHANNEL WIDTH is stored as WIDTH behind two flow and precipitation entries, at
    // index 2. Otherwise WIDTH is appended after F, at index 1, and hidden from the output.
    EXPECT_EQ(names(list), listed ? (Lines{"MEAN ANNUAL FLOW", "MEAN ANNUAL PRECIP", "WIDTH", "F"})
                                  : (Lines{"F", "WIDTH"}));
    EXPECT_EQ(list[listed ? 2 : 1].outFlag, listed);
  }
}

TEST_F(ReadListTest, RasterListFailures) {
  // slope exists on disk, so the cases that use it fail for their own reason and not for a missing
  // file.
  make_raster("slope");
  struct Case {
    Lines file;
    // Holds the body lines alone; the free function of the same name adds the blank line and the
    // heading.
    Lines report;
  } cases[] = {
      {{"RASTER LIST:", "FILE: c:\\nothere.flt, FIELDNAME = F", "END LIST:"},
       {"Cannot find flt raster file c:\\nothere"}},
      {{"RASTER LIST:", "FILE:", "END LIST:"}, {"Input file, missing argument for keyword FILE"}},
      {{"RASTER LIST:", "FILE: c:\\slope", "FIELD NAME:", "END LIST:"},
       {"Input file, missing argument for keyword FIELD NAME"}},
      {{"RASTER LIST:", "FILE: c:\\slope", "INCLUDE AREA:", "END LIST:"},
       {"Input file, missing argument for keyword INCLUDE AREA"}},
      {{"RASTER LIST:", "FILE: c:\\slope, BUFFER = wide", "END LIST:"},
       {"Error reading buffer width for c:\\slope"}},
      {{"RASTER LIST:", "FILE: c:\\slope, MEAN", "END LIST:"}, {"Missing rasterList field name"}},
      {{"RASTER LIST:", "FILE: c:\\slope, FIELDNAME = F, LENGTH = x"}, {"Error reading field length"}},
      {{"RASTER LIST:", "FILE: c:\\slope, FIELDNAME = F", "decCnt = 1.5"}, {"Error reading field decCnt"}},
      {{"RASTER LIST:", "FILE: c:\\slope, FIELDNAME = F", "NO_DATA = ?"}, {"Error reading field nodata"}},
      {{"RASTER LIST:", "FILE: c:\\slope, FIELDNAME = F", "INCLUDE AREA: nodata = ?"},
       {"Error reading nodata vlaue for raster list"}},
      {{"RASTER LIST:", "FILE: c:\\slope, FIELDNAME = F",
        "END LIST:", "RASTERS:", "FILE: c:\\slope, FIELDNAME = G", "END LIST:"},
       {"Unable to allocate memory for object", "rasterlist"}},
      {{"RASTER LIST:", "FILE: c:\\slope, FIELDNAME = F",
        "END LIST:", "RASTER LIST:", "FILE: c:\\slope, FIELDNAME = G", "END LIST:"},
       {"Unable to allocate memory for object", "rasterlist"}},
  };
  for (const auto& c : cases) {
    // The second line of the file labels the case, as the first is the same block keyword in all
    // of them.
    SCOPED_TRACE(c.file[1]);
    INPUTFILETYPE f = load(c.file);
    EXPECT_EQ(failed_read(f, {}, true), report(c.report));
  }
}

// The block is valid in itself; what makes it fail is the null raster pointer. Files without a
// raster block are read with null throughout these tests.
TEST_F(ReadListTest, RasterListWithoutRasterListArgumentFails) {
  INPUTFILETYPE f = load({"RASTER LIST:", "FILE: c:\\r*, FIELDNAME = F", "END LIST:"});
  EXPECT_EQ(failed_read(f), report({"Missing rasterlist argument"}));
}

TEST_F(ReadListTest, RasterBlockWithoutFileLinesMakesNothing) {
  // The block at the very end of the file too: reading must end, not start the block again.
  for (const Lines& file : {Lines{"RASTER LIST:", "END LIST:", "ATTRIBUTE LIST:", "A:", "END LIST:"},
                            Lines{"ATTRIBUTE LIST:", "A:", "END LIST:", "RASTER LIST:"},
                            Lines{"ATTRIBUTE LIST:", "A:", "END LIST:", "Rasters:", "NOTE: x"}}) {
    INPUTFILETYPE f = load(file);
    std::vector<ATTRIBUTETYPE> list;
    std::vector<RASTERTYPE> rasters;
    // Stays false: the flag follows a raster actually read, not the mere presence of a block.
    bool flag = false;
    f.ReadList(list, &rasters, &flag);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(names(list), (Lines{"A"}));
    EXPECT_TRUE(rasters.empty());
    EXPECT_FALSE(flag);
  }
}

TEST_F(ReadListTest, LastRasterEndingAtEndOfFileAndListAfterBlockAreRead) {
  // A second raster block is tolerated here because it has no FILE line, whereas one that adds
  // another raster is refused. F comes before A, as in the file.
  INPUTFILETYPE f = load({"RASTER LIST:", "FILE: c:\\r*, FIELDNAME = F",
                          "END LIST:", "ATTRIBUTE LIST:", "A:", "END LIST:", "RASTER LIST:", "NOTE: x"});
  std::vector<ATTRIBUTETYPE> list;
  std::vector<RASTERTYPE> rasters;
  f.ReadList(list, &rasters);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(names(list), (Lines{"F", "A"}));

  // The second RASTER LIST line ends the raster and is also the last line of the file. F must be
  // finished once, neither lost nor read again.
  INPUTFILETYPE g = load({"RASTER LIST:", "FILE: c:\\r*", "FIELDNAME: F", "RASTER LIST:"});
  g.ReadList(list = {}, &(rasters = {}));
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(names(list), (Lines{"F"}));
  EXPECT_EQ(rasters.size(), 1u);
}

}  // namespace
}  // namespace kestrand
