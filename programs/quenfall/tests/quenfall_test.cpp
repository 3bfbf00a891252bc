#include "quenfall/quenfall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "quenfall/tests/quenfall_fixture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"

namespace kestrand::quenfall::testing {
namespace {

const Lines kBanner = {
    " =================================================", "                Program Quenfall",
    "                December 16, 2012", " -------------------------------------------------"};

const std::string kKeywords =
    "# Quenfall test run\n"
    "PATH: c:\\data\\\n"
    "DEM ID: 12\n"
    "ROAD SHAPEFILE: FILE = c:\\data\\roadX_12, ID FIELD = SegmentID\n"
    "GRID: FILE = c:\\data\\cover_12, TYPE = I4, OUTPUT FIELD = Cover\n"
    "ANALYSIS GRID: FILE = c:\\data\\slope_12.flt, TYPE = R4, FIELD NAME = SlopeDegrees, LEN = 12, DECCNT = 3\n"
    "OUTPUT CSV FILE: c:\\data\\out\n"
    "OUTPUT SHAPEFILE: c:\\data\\outshp\n";

TEST_F(QuenfallRun, AMisspeltOutputKeywordMakesTheOtherOutputsAndFailsNamingIt) {
  // "OUTPUT SHAPFILE" asks for the shapefile under a keyword Quenfall does not know: the table is
  // written as without it, the request is named after it, and the run fails.
  Lines plain;
  ASSERT_EQ(
      run_with({input("PATH: c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: FILE = c:\\data\\roadX_12, ID FIELD = "
                      "SegmentID\nGRID: FILE = c:\\data\\cover_12, TYPE = I4, OUTPUT FIELD = Cover\n"
                      "OUTPUT CSV FILE: c:\\data\\plain\n")},
               &plain),
      0);
  Lines lines;
  EXPECT_EQ(
      run_with({input("PATH: c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: FILE = c:\\data\\roadX_12, ID FIELD = "
                      "SegmentID\nGRID: FILE = c:\\data\\cover_12, TYPE = I4, OUTPUT FIELD = Cover\n"
                      "OUTPUT CSV FILE: c:\\data\\out\nOUTPUT SHAPFILE: c:\\data\\outshp\n")},
               &lines),
      1);
  Lines want;
  for (const std::string& l : plain) {
    if (l.find("Reading road shapefile") != std::string::npos)
      want.push_back(" WARNING: c:\\data\\in.txt line 6: unknown keyword OUTPUT SHAPFILE; line skipped");
    want.push_back(l == " Created csv file c:\\data\\plain" ? " Created csv file c:\\data\\out" : l);
  }
  want.push_back(" Output not made: OUTPUT SHAPFILE (c:\\data\\in.txt line 6: unknown keyword)");
  EXPECT_EQ(lines, want);
  EXPECT_EQ(kestrand::testing::read_text_file(data("out.csv")),
            kestrand::testing::read_text_file(data("plain.csv")));
  EXPECT_FALSE(std::filesystem::exists(data("outshp.shp")));
}

TEST_F(QuenfallRun, SamplesEveryGridAtTheSegmentsCellsAndWritesBothTables) {
  Lines lines;
  ASSERT_EQ(run_with({input(kKeywords)}, &lines), 0) << ::testing::PrintToString(lines);
  Lines want = kBanner;
  for (const char* l :
       {" Grid field name SlopeDegrees will be truncated to 10 characters",
        " Reading road shapefile c:\\data\\roadX_12", " Grid c:\\data\\cover_12", " Grid c:\\data\\slope_12",
        " Created csv file c:\\data\\out", " Created shapefile c:\\data\\outshp"})
    want.push_back(l);
  EXPECT_EQ(lines, want);

  // By hand: the I4 grid gives its cell; the R4 grid, half a cell north-east, the mean of the four
  // cells around the corner, the own cell at its edge or next to its nodata cell (9, 2), and nodata
  // where the corner lies south of it. Cells off the DEM: -9999 and the R4 grid's nodata -9999.0.
  EXPECT_EQ(kestrand::testing::split_lines(kestrand::testing::read_text_file(data("out.csv"))),
            (Lines{" SegmentID,Cover,SlopeDegrees", " 101,-9999,-9999.000", " 102,210,309.000",
                   " 103,-9999,-9999.000", " 104,1402,1501.000", " 105,705,754.500", " 106,1520,-9999.000"}));

  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto info = kestrand::testing::ogrinfo_summary(data("outshp.shp"));
  EXPECT_NE(info.output.find("Feature Count: 6"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Geometry: Line String"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("SegmentID: Integer (9.0)"), std::string::npos) << info.output;
  // The I4 grid's field holds integers: no decimals, whatever the grid line's decimal count.
  EXPECT_NE(info.output.find("Cover: Integer64 (12.0)"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("SlopeDegre: Real (12.3)"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Column"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Elev1"), std::string::npos) << info.output;
  const auto gdal = shapefile_test::gdal_features(data("outshp.shp"));
  ASSERT_EQ(gdal.rows.size(), 6u) << gdal.output;
  EXPECT_EQ(gdal.header, (Lines{"WKT", "SegmentID", "Cover", "SlopeDegre"}));
  EXPECT_EQ(gdal.rows[4][1], "105");
  EXPECT_EQ(gdal.rows[4][3], "754.500");
}

TEST_F(QuenfallRun, FatalErrorsEndTheRunWithTheirMessage) {
  const std::string head =
      "PATH: c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: c:\\data\\roadX_12\nOUTPUT CSV FILE: x\n";
  const std::string grid = "GRID: FILE = c:\\data\\cover_12, TYPE = I4, OUTPUT FIELD = Cover";
  struct Case {
    std::string body;
    Lines tail;
  } cases[] = {
      {head + grid + ", LEN = 12.5\n", {"Error reading output field length"}},
      {head + grid + ", LEN =\n", {"Error reading output field length"}},
      {head + grid + ", DECCNT = x\n", {"Error reading output decimal count"}},
      {head + "GRID: TYPE = I4, OUTPUT FIELD = C\n", {"Grid name not specified"}},
      {head + "GRID: FILE = c:\\data\\cover_12, OUTPUT FIELD = C\n",
       {"Grid type not specified for c:\\data\\cover_12"}},
      {head + "GRID: FILE = c:\\data\\cover_12, TYPE = I4\n",
       {"Grid output field name not specified for c:\\data\\cover_12"}},
      {head + "GRID: FILE = c:\\data\\slope_12.FLT, TYPE = R4, OUTPUT FIELD = S\n",
       {"Cannot find c:\\data\\slope_12.FLT"}},
      {"DEM ID: 12\nROAD SHAPEFILE: r\nOUTPUT CSV FILE: x\n", {"Data path not specified"}},
      {"PATH: c:\\data\\\nROAD SHAPEFILE: r\nOUTPUT CSV FILE: x\n", {"Data ID not specified"}},
      {"PATH: c:\\data\\\nDEM ID: 12\nOUTPUT CSV FILE: x\n", {"Road shapefile not specified"}},
      {"PATH: c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: r\n", {"No output file specified"}},
      {"PATH: c:\\data\\\nDEM ID: 13\nROAD SHAPEFILE: r\nOUTPUT CSV FILE: x\n",
       {" ERROR: GetGridHeader in Grid_Module", " File could not be opened for read-access",
        " FILE: c:\\data\\elev_13.hdr", "", "GetDEMheader failed for c:\\data\\elev_13"}},
  };
  for (const Case& c : cases) {
    Lines lines;
    EXPECT_EQ(run_with({input(c.body)}, &lines), 1) << c.body;
    ASSERT_GE(lines.size(), c.tail.size() + 1) << c.body;
    const Lines tail(lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()) - 1, lines.end());
    Lines want{""};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(tail, want) << c.body;
  }
}

TEST_F(QuenfallRun, ColumnFieldNamesAreCaseSensitive) {
  // A road table whose cell field is "column" in lower case.
  {
    ConsoleCapture quiet;
    LINEVECTORTYPE t;
    ATTRIBUTETYPE id, col, row;
    id.name = "SegmentID";
    id.type = "I4";
    col.name = "column";
    col.type = "I4";
    row.name = "Row";
    row.type = "I4";
    NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{id, col, row}, 1);
    t.initializeSegments();
    t.setSegmentXY(1, {1.0, 2.0}, {1.0, 2.0});
    t.WriteShapefile(data("lower"));
  }
  Lines lines;
  EXPECT_EQ(
      run_with({input("PATH: c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: c:\\data\\lower\nOUTPUT CSV FILE: x\n")},
               &lines),
      1);
  EXPECT_EQ(lines.back(), "Cannot find Column field in road shapefile");
  EXPECT_EQ(lines[lines.size() - 3], " Reading road shapefile c:\\data\\lower");
}

TEST_F(QuenfallRun, KeywordValuesAndTheirSpellings) {
  // Lower-case keywords are ignored; "=value" and "value" alike; "= value" keeps its blank (and so
  // names another folder); the later DEM ID wins; a bare road name ends its line; NAME = x is skipped;
  // an R8 grid is announced and its field keeps its initial values.
  const std::string body =
      "path: nowhere\n"
      "PATH: =c:\\data\\\n"
      "DATA ID: 99\n"
      "DEM ID: 12\n"
      "ROAD SEGMENT SHAPEFILE: c:\\data\\roadX_12, FILE = c:\\data\\other, ID FIELD = Row\n"
      "ROAD SHAPEFILE: NAME = x\n"
      "GRID: FILE = c:\\data\\cover_12, TYPE = R8, OUTPUT FIELD = Eight, LEN = 10, DECCNT = 1\n"
      "OUTPUT CSV FILE:    c:\\data\\kw\n";
  Lines lines;
  ASSERT_EQ(run_with({input(body)}, &lines), 0) << ::testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Grid c:\\data\\cover_12"), lines.end());
  EXPECT_EQ(kestrand::testing::split_lines(kestrand::testing::read_text_file(data("kw.csv"))),
            (Lines{" SegmentID,Eight", " 101,-9999.0", " 102,-9999.0", " 103,-9999.0", " 104,-9999.0",
                   " 105,-9999.0", " 106,-9999.0"}));

  // "= c:\data\" keeps the blank after "=": the DEM header is looked for under " c:\data\".
  EXPECT_EQ(
      run_with({input("PATH: = c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: r\nOUTPUT CSV FILE: x\n")}, &lines),
      1);
  EXPECT_EQ(lines.back(), "GetDEMheader failed for  c:\\data\\elev_12");

  // Without grid lines the outputs hold the ID field only.
  ASSERT_EQ(run_with({input("PATH: c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: c:\\data\\roadX_12\n"
                            "OUTPUT CSV FILE: c:\\data\\ids\n")},
                     &lines),
            0);
  EXPECT_EQ(kestrand::testing::split_lines(kestrand::testing::read_text_file(data("ids.csv"))),
            (Lines{" SegmentID", " 101", " 102", " 103", " 104", " 105", " 106"}));
}

TEST_F(QuenfallRun, TwoGridsOfOneFieldNameFillTheirOwnFields) {
  const std::string body =
      "PATH: c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: c:\\data\\roadX_12\n"
      "GRID: FILE = c:\\data\\cover_12, TYPE = I4, OUTPUT FIELD = Value\n"
      "GRID: FILE = c:\\data\\slope_12, TYPE = R4, OUTPUT FIELD = Value, DECCNT = 1\n"
      "OUTPUT CSV FILE: c:\\data\\two.csv\n";
  Lines lines;
  ASSERT_EQ(run_with({input(body)}, &lines), 0) << ::testing::PrintToString(lines);
  const Lines csv = kestrand::testing::split_lines(kestrand::testing::read_text_file(data("two.csv")));
  ASSERT_EQ(csv.size(), 7u);
  EXPECT_EQ(csv[0], " SegmentID,Value,Value");
  EXPECT_EQ(csv[5], " 105,705,754.5");
  EXPECT_EQ(lines.back(), " Created csv file c:\\data\\two.csv");
}

// The shapefile is still written; the run then names the table it could not write and ends
// with exit status 1.
TEST_F(QuenfallRun, AFailedCsvStillWritesTheShapefile) {
  const std::string body =
      "PATH: c:\\data\\\nDEM ID: 12\nROAD SHAPEFILE: c:\\data\\roadX_12\n"
      "OUTPUT CSV FILE: c:\\data\\missing\\out\nOUTPUT SHAPEFILE: c:\\data\\shp\n";
  Lines lines;
  ASSERT_EQ(run_with({input(body)}, &lines), 1);
  ASSERT_GE(lines.size(), 8u);
  const Lines tail(lines.end() - 8, lines.end());
  EXPECT_EQ(tail,
            (Lines{"", " ERROR: WriteCSV in DataTableModule", " File could not be opened for write-access",
                   " FILE: c:\\data\\missing\\out.csv", "", " writeCSV failed for c:\\data\\missing\\out",
                   " Created shapefile c:\\data\\shp", " Output not written: c:\\data\\missing\\out.csv"}));
  EXPECT_TRUE(file_exists("c:\\data\\shp.shp"));
}

TEST_F(QuenfallRun, ThePathFromTheConsoleAndLongArguments) {
  Lines lines;
  // No argument: the prompt, one line read, and an empty path at the end of the input.
  EXPECT_EQ(run_with({}, &lines), 1);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], "Input file:");  // the prompt, then the report's empty line on the same line
  EXPECT_EQ(lines.back(), "NewInputFile failed for");
  EXPECT_EQ(run_with({}, &lines, input(kKeywords) + " rest\n"), 0) << ::testing::PrintToString(lines);
  // An argument longer than 120 characters is used.
  const std::string deep = "c:\\data\\" + std::string(130, 'k') + ".txt";
  kestrand::testing::write_text_file(data(std::string(130, 'k') + ".txt"), kKeywords);
  EXPECT_EQ(run_with({deep}, &lines), 0) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace kestrand::quenfall::testing

namespace kestrand::quenfall::testing {
namespace {

TEST_F(QuenfallRun, TheExecutableExitsWithTheRunsStatus) {
  const std::string env = "KESTRAND_DRIVE_C=" + kestrand::testing::shell_quote(dir_.path()) + " ";
  const auto ok = kestrand::testing::run_command(env + QUENFALL_EXE + " " +
                                                 kestrand::testing::shell_quote(input(kKeywords)));
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_NE(ok.output.find(" Created shapefile c:\\data\\outshp"), std::string::npos) << ok.output;
  const auto bad = kestrand::testing::run_command(
      env + QUENFALL_EXE + " " + kestrand::testing::shell_quote("c:\\data\\none.txt") + " </dev/null");
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_NE(bad.output.find("NewInputFile failed for c:\\data\\none.txt"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace kestrand::quenfall::testing
