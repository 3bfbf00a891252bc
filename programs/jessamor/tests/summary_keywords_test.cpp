// Jessamor's keyword reader: statistic lines, raster entries, ID lists, blocks and top-level
// keywords, each read from a small keyword file into the settings.
#include "jessamor/summary_keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::jessamor {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;

struct Read {
  DEM_TYPE dem;
  JessamorSettings s;
};

// Writes the body to a file of its own and reads it into fresh settings, so nothing carries over
// from one call to the next. The error list is dropped on return; callers judge a reading by its
// settings alone.
Read read_keywords(const std::string& body) {
  TempDir dir;
  kestrand::testing::write_text_file(dir.file("in.txt"), body);
  INPUTFILETYPE in = NewInputFile(dir.file("in.txt"));
  // ASSERT cannot be used in a function that returns a value, so a failed opening is recorded and
  // the reading is still tried.
  EXPECT_EQ(in.status, 0);
  Read r;
  ErrorList errors;
  ReadJessamorKeywords(in, r.dem, r.s, errors);
  return r;
}

TEST(ReadJessamorKeywords, StatisticLines) {
  // Arguments act from left to right. MEDIAN stands for a CDF at 0.5, and a later CDF or CDF AT
  // takes its place and clears medianFlag. A bare CDF sets 100 bins, so NBINS = 20 counts after it
  // but is overwritten before it. With CDF AT, nbins is the number of proportions listed. A
  // negative NBINS is stored as given.
  struct Case {
    const char* line;
    bool mean, median, cdfAt;
    std::int32_t nbins;
    std::vector<float> cdf;
  } cases[] = {
      {"MEAN", true, false, false, 0, {}},
      {"CATEGORICAL, MEAN", true, false, false, 0, {}},
      {"CATEGORICAL", false, false, false, 0, {}},
      {"MEDIAN", false, true, true, 1, {0.5f}},
      {"CDF AT 0.1, 0.5, 0.9", false, false, true, 3, {0.1f, 0.5f, 0.9f}},
      {"MEAN, CDF", true, false, false, 100, {}},
      {"NBINS = 20, CDF", false, false, false, 100, {}},
      {"CDF, NBINS = 20", false, false, false, 20, {}},
      {"CDF NBINS=7", false, false, false, 7, {}},
      {"NBINS = -5", false, false, false, -5, {}},
      {"MEDIAN, CDF", false, false, false, 100, {}},
      {"MEDIAN, CDF AT 0.2", false, false, true, 1, {0.2f}},
      {"OTHER = 3, mean", false, false, false, 0, {}},
  };
  for (const Case& c : cases) {
    // The statistic line needs the block line before it to be heard. The block is left open, and
    // the end of the file closes it.
    const Read r = read_keywords(std::string("POLYGON SUMMARY:\nOUTPUT STAT: ") + c.line + "\n");
    EXPECT_EQ(r.s.meanFlag, c.mean) << c.line;
    EXPECT_EQ(r.s.medianFlag, c.median) << c.line;
    EXPECT_EQ(r.s.cdfAtFlag, c.cdfAt) << c.line;
    EXPECT_EQ(r.s.nbins, c.nbins) << c.line;
    EXPECT_EQ(r.s.CDFvalue, c.cdf) << c.line;
  }
}

TEST(ReadJessamorKeywords, RasterEntriesTakeTheirArgumentsByName) {
  const Read r = read_keywords(
      "POLY SUMMARY:\n"
      "RASTER: FILE = c:\\grids\\grad.flt, FIELD NAME = GRAD, LENGTH = 12, DECCNT = 3\n"
      "RASTER:\n"
      "RASTER: INPUT FILE = elev, OUTPUT FIELD NAME = Z, len = 8, DecimalCnt = 1, CSV FILE = tab.csv, plain\n"
      "RASTER: field name = lower, File = a, file = b\n"
      "END POLY SUMMARY:\n");
  // Each RASTER line makes an entry, in file order, even the one without arguments.
  ASSERT_EQ(r.s.rasters.size(), 4u);
  const SUMMARYRASTER_TYPE& a = r.s.rasters[0];
  EXPECT_EQ(a.fileName, "c:\\grids\\grad");
  EXPECT_EQ(a.fieldName, "GRAD");
  EXPECT_EQ(a.length, 12);
  EXPECT_EQ(a.decimals, 3);
  EXPECT_EQ(a.tableName, "");
  // The empty entry shows the defaults: length 15, 5 decimals and no file name.
  const SUMMARYRASTER_TYPE& d = r.s.rasters[1];
  EXPECT_EQ(d.length, 15);
  EXPECT_EQ(d.decimals, 5);
  EXPECT_EQ(d.fileName, "");
  const SUMMARYRASTER_TYPE& z = r.s.rasters[2];
  EXPECT_EQ(z.fileName, "elev");
  EXPECT_EQ(z.fieldName, "Z");
  EXPECT_EQ(z.length, 8);
  EXPECT_EQ(z.decimals, 1);
  // The .csv ending is dropped, as .flt is from the grid name above. The word plain, which has no
  // equals sign, changes nothing in the entry.
  EXPECT_EQ(z.tableName, "tab");
  // Names are compared exactly: "field name" is no keyword of an entry; the later file wins.
  EXPECT_EQ(r.s.rasters[3].fieldName, "");
  EXPECT_EQ(r.s.rasters[3].fileName, "b");
  // One entry with a CSV FILE is enough to set the flag for the whole run.
  EXPECT_TRUE(r.s.rasterTableFlag);
}

TEST(ReadJessamorKeywords, BlocksAddUpAndOtherKeywordsArePassedOver) {
  TempDir dir;
  for (const char* ext : {".shp", ".shx", ".dbf"})
    kestrand::testing::write_text_file(dir.file(std::string("p") + ext), "");
  // The first block is closed, the second is spelt in lower case and the third is left open at the
  // end of the file. END LIST ends just the ID list: the OUTPUT SHAPEFILE line after it still
  // belongs to the block.
  const Read r = read_keywords(
      "DATA DIRECTORY: c:\\data\\\nDATA ID: jb\nKEEP OLD FIELDS:\n"
      "POLYGON SUMMARY:\nPATH: ignored\n"
      "INPUT POLY SHAPEFILE: " +
      dir.file("p.shp") +
      ", POLY ID FIELD = WID\n"
      "POLYGON ID LIST:\n4, 5\n# a comment\n6\nEND LIST:\n"
      "OUTPUT SHAPEFILE: out.shp\nEND SUMMARY:\n"
      "polygon summary:\nOUTPUT STAT: MEAN\n"
      "POLYGON SUMMARY:\nID LIST:\n7\nEND LIST:\nOUTPUT JOIN FILE: FILE = j.csv\n");
  // PATH inside the block leaves the folder set by DATA DIRECTORY as it was.
  EXPECT_EQ(r.dem.path, "c:\\data\\");
  EXPECT_EQ(r.dem.DEMID, "jb");
  EXPECT_TRUE(r.s.appendFlag);
  EXPECT_EQ(r.s.polygonShapefile, dir.file("p"));
  EXPECT_EQ(r.s.idFieldName, "WID");
  // 4 and 5 share a line, 6 follows a comment line, and 7 comes from the later block, which adds
  // to the list instead of starting a new one.
  EXPECT_EQ(r.s.polygonIDs, (std::vector<std::int32_t>{4, 5, 6, 7}));
  EXPECT_EQ(r.s.outputShapefile, "out");
  EXPECT_TRUE(r.s.outputShapefileFlag);
  EXPECT_EQ(r.s.joinCsv, "j");
  EXPECT_TRUE(r.s.joinCsvFlag);
  // The lower-case block keyword opens no block; its OUTPUT STAT line is passed over.
  EXPECT_FALSE(r.s.meanFlag);
}

// A block opened on the last line of the file (no END SUMMARY) ends the reading with what was read;
// the reader once went round for ever re-reading that line.
TEST(ReadJessamorKeywords, BlockOpenedOnTheLastLineEndsTheReading) {
  // The block line ends the file without a line break, with one, or with just a comment after it.
  for (const char* tail : {"POLYGON SUMMARY:", "POLYGON SUMMARY:\n", "POLY SUMMARY:\n# trailing comment\n"}) {
    const Read r = read_keywords(
        std::string("DEM ID: jb\nPOLYGON SUMMARY:\nOUTPUT STAT: MEDIAN\nEND SUMMARY:\n") + tail);
    EXPECT_EQ(r.dem.DEMID, "jb") << tail;
    // MEDIAN comes from the first, closed block, so opening another block must not reset the
    // settings already read.
    EXPECT_TRUE(r.s.medianFlag) << tail;
  }
}

TEST(ReadJessamorKeywords, AppendFlagFollowsItsArgument) {
  for (const char* key : {"APPEND NEW FIELDS", "KEEP EXISTING FIELDS", "KEEP OLD FIELDS"}) {
    // The keyword alone means yes.
    EXPECT_TRUE(read_keywords(std::string(key) + ":\n").s.appendFlag) << key;
    EXPECT_FALSE(read_keywords(std::string(key) + ": no\n").s.appendFlag) << key;
    EXPECT_TRUE(read_keywords(std::string(key) + ": .TRUE.\n").s.appendFlag) << key;
  }
}

TEST(CheckAndSummarise, CdfAtLineListsTheProportions) {
  struct Case {
    std::vector<float> cdf;
    const char* line;
  } cases[] = {
      {{0.25f}, " Getting CDF at 0.250"},
      {{0.1f, 0.9f}, " Getting CDF at 0.100, and 0.900"},
      {{0.0f, 0.5f, 1.0f}, " Getting CDF at 0.000, 0.500, and 1.000"},
  };
  TempDir dir;
  // A header for a grid of 2 by 2 cells is all that is written; there is no data file beside it.
  kestrand::testing::write_text_file(
      dir.file("dem.hdr"), "NCOLS 2\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\nNODATA_VALUE -9999\n");
  for (const Case& c : cases) {
    JessamorSettings s;
    s.cdfAtFlag = true;
    s.CDFvalue = c.cdf;
    // Kept equal to the number of proportions, as the reader leaves it after a CDF AT line.
    s.nbins = static_cast<std::int32_t>(c.cdf.size());
    s.polygonShapefile = "p";
    DEM_TYPE dem;
    dem.DEMfile = dir.file("dem");
    ErrorList errors;
    // The capture has to be in place before console() is written to, or the lines would be missing
    // from it.
    ConsoleCapture cap;
    CheckAndSummarise(s, dem, errors, console());
    const auto lines = cap.lines();
    // Guards the index below: the proportions are expected on the third line printed. Two values
    // are joined by a comma and the word and; with three, a plain comma parts the first two.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.line);
  }
}

}  // namespace
}  // namespace kestrand::jessamor
