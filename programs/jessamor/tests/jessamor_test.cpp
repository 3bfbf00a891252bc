// Whole Jessamor runs in-process on the sample DEM: means, distributions and group summaries of
// rectangles checked against values computed here from the raster files, read back through GDAL
// from the output shapefile and from the CSV tables; the console of a run; the stops.
#include "jessamor/jessamor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datatable/rasterize_polygons.h"
#include "datatable/shapefile_reader.h"
#include "grid/grid_header.h"
#include "programs/jessamor/tests/jessamor_fixture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"

namespace kestrand::jessamor::test {
namespace {

using shapefile_test::csv_items;

// The column ranges do not overlap, so no cell is contested: the boxes cover 31 x 41 = 1271, 51 x
// 81 = 4131 and 61 x 51 = 3111 cells. The IDs equal the 1-based record numbers, so a result at
// index i belongs to kBoxes[i].
const std::vector<CellBox> kBoxes = {{10, 40, 20, 60, 1}, {100, 150, 100, 180, 2}, {200, 260, 250, 300, 3}};

// GDAL's attribute table of a shapefile: field name -> the texts of its features, in file order.
std::map<std::string, std::vector<std::string>> gdal_columns(const std::string& shp) {
  std::map<std::string, std::vector<std::string>> cols;
  const auto features = shapefile_test::gdal_features(shp);
  // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
  // value; after a failure the map may be empty and a later at() throws.
  EXPECT_TRUE(features.ok) << features.output;
  // The inner loop starts at 1, so the first item of a row does not become a column, and it stops
  // at the shorter of row and header. The field counts tested below rely on this.
  for (const auto& row : features.rows)
    for (size_t j = 1; j < row.size() && j < features.header.size(); ++j)
      cols[features.header[j]].push_back(row[j]);
  return cols;
}

// A CSV file's lines split into items (a leading blank of a line dropped).
std::vector<std::vector<std::string>> csv_rows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  for (std::string line : kestrand::testing::split_lines(kestrand::testing::read_text_file(path))) {
    if (!line.empty() && line.front() == ' ') line.erase(0, 1);
    // Empty lines are dropped, so row counts cover lines with content. A row whose first column is
    // empty still begins with a comma and is kept.
    if (!line.empty()) rows.push_back(csv_items(line));
  }
  return rows;
}

// A value text against the value it stands for, written with `decimals` decimals.
void expect_value(const std::string& text, double want, const std::string& what, int decimals = 5) {
  // The tolerance is half a unit of the last written decimal plus a relative part for float
  // rounding. For a value of 400 with 5 decimals it is 0.000005 + 0.00004 = 0.000045. A text that
  // does not start with a number makes stod throw, which fails the test.
  EXPECT_NEAR(std::stod(text), want, 0.5 * std::pow(10.0, -decimals) + 1e-7 * std::fabs(want))
      << what << ": " << text;
}

// One run with two rasters checks the console, the shapefile and the join table together. One
// raster is named with its extension and one without, and the second sets its own LENGTH and
// DECCNT.
TEST_F(JessamorRun, MeansOfRectanglesGoToTheShapefileAndTheJoinTable) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  write_boxes(f("polys"), kBoxes);
  ConsoleCapture cap;
  const int status =
      run_with(head() + "OUTPUT STAT: MEAN\nRASTER: FILE = " + f("elev_jb.flt") +
                   ", FIELD NAME = ELEV\nRASTER: FILE = " + f("slope_jb") +
                   ", FIELD NAME = SLOPE, LENGTH = 12, DECCNT = 4\nOUTPUT SHAPEFILE: " + f("out.shp") +
                   "\nOUTPUT JOIN CSV FILE: " + f("join") + "\nEND SUMMARY:\n",
               cap);
  ASSERT_EQ(status, 0) << cap.text();

  Lines lines = cap.lines();
  // Guards the index from the end used in the next check.
  ASSERT_GE(lines.size(), 4u);
  ASSERT_EQ(lines[lines.size() - 2].rfind(" Elapsed CPU (seconds): ", 0), 0u) << cap.text();
  // The CPU time differs from run to run, so that line is taken out before the comparison. The
  // one-iterator erase removes just this line; the blank line after it stays and matches the last
  // entry of the expected list.
  lines.erase(lines.end() - 2);
  // The times come from the fixture's fixed clock, 14:07:09, shown as 2 PM with blank-padded
  // minutes and seconds. File names appear without the extensions given in the input. The list is
  // compared as a whole, so an added, missing or reordered console line fails the test.
  const Lines want = {" " + std::string(45, '='),
                      "            PROGRAM Jessamor",
                      "              April 17, 2013",
                      " " + std::string(45, '-'),
                      " Started March 5, 2024 at 2: 7 PM",
                      "",
                      " Input DEM ............ : " + f("elev_jb"),
                      " Input polygon shapefile: " + f("polys"),
                      " Polygon ID field name  : ID",
                      " Getting mean",
                      "",
                      " RASTER LIST:",
                      " " + std::string(75, '='),
                      " " + f("elev_jb") + ", OUTPUT FIELD NAME: ELEV",
                      " " + f("slope_jb") + ", OUTPUT FIELD NAME: SLOPE",
                      " " + std::string(75, '-'),
                      " Output shapefile       : " + f("out"),
                      "",
                      " Reading polygon shapefile",
                      " Rasterizing polygons",
                      " Processing raster file            1",
                      " Processing raster file            2",
                      " Created shapefile " + f("out"),
                      " Created csv file " + f("join"),
                      " " + std::string(45, '='),
                      "              Jessamor Done",
                      " " + std::string(45, '-'),
                      " Started March 5, 2024 at 2: 7: 9:  0 PM",
                      " Done    March 5, 2024 at 2: 7: 9:  0 PM",
                      ""};
  EXPECT_EQ(lines, want);

  // Only the ID field and the new fields are written (no APPEND NEW FIELDS).
  const auto cols = gdal_columns(f("out.shp"));
  EXPECT_EQ(cols.count("NAME"), 0u);
  ASSERT_EQ(cols.at("ID"), (std::vector<std::string>{"1", "2", "3"}));
  // The field definitions show where LENGTH and DECCNT end up: ELEV has the defaults 15 and 5,
  // SLOPE the 12 and 4 of its raster line.
  const auto summary = kestrand::testing::ogrinfo_summary(f("out.shp"));
  EXPECT_NE(summary.output.find("ELEV: Real (15.5)"), std::string::npos) << summary.output;
  EXPECT_NE(summary.output.find("SLOPE: Real (12.4)"), std::string::npos) << summary.output;

  const auto join = csv_rows(f("join.csv"));
  // One header line and one line per box.
  ASSERT_EQ(join.size(), 4u);
  EXPECT_EQ(join[0], (std::vector<std::string>{"ID", "ELEV", "SLOPE"}));
  for (size_t i = 0; i < kBoxes.size(); ++i) {
    // The expected means are computed from the raster cells, not taken from a stored result;
    // box_values leaves out the -9999 cells, as the program must.
    const double e = mean_of(box_values(elev, kBoxes[i]));
    const double s = mean_of(box_values(slope, kBoxes[i]));
    expect_value(cols.at("ELEV")[i], e, "ELEV of box " + std::to_string(i + 1));
    // SLOPE is written with 4 decimals, so the allowed rounding error is ten times that of ELEV.
    expect_value(cols.at("SLOPE")[i], s, "SLOPE of box " + std::to_string(i + 1), 4);
    ASSERT_EQ(join[i + 1].size(), 3u);
    EXPECT_EQ(join[i + 1][0], std::to_string(kBoxes[i].id));
    expect_value(join[i + 1][1], e, "join ELEV");
    expect_value(join[i + 1][2], s, "join SLOPE", 4);
  }
}

// The counterpart of the mean test above: with APPEND NEW FIELDS the NAME column survives beside
// the new one. The keyword stands before the DEM line, and the block has no END SUMMARY line, so
// the end of the input has to close it.
TEST_F(JessamorRun, AppendNewFieldsKeepsTheExistingFields) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  write_boxes(f("polys"), kBoxes);
  ConsoleCapture cap;
  const int status =
      run_with("APPEND NEW FIELDS:\n" + head() + "OUTPUT STAT: MEDIAN\nRASTER: FILE = " + f("elev_jb") +
                   ", FIELD NAME = ELEV\nOUTPUT SHAPEFILE: " + f("out") + "\n",
               cap);
  ASSERT_EQ(status, 0) << cap.text();
  const auto cols = gdal_columns(f("out.shp"));
  EXPECT_EQ(cols.at("NAME"), (std::vector<std::string>{"box 1", "box 2", "box 3"}));
  EXPECT_EQ(cols.at("ID"), (std::vector<std::string>{"1", "2", "3"}));
  // A single median takes the distribution form of the name, the stem plus "_50". Asserting the
  // column first keeps at() in the loop from throwing.
  ASSERT_EQ(cols.count("ELEV_50"), 1u);
  // The median is the value at a rank, not the average of the two middle values: 1271 valid cells
  // give 1271 x 0.5 = 635.5, rounded to rank 636.
  for (size_t i = 0; i < kBoxes.size(); ++i)
    expect_value(cols.at("ELEV_50")[i], value_at(box_values(elev, kBoxes[i]), 0.5f), "median");
}

// Distribution runs: the fields per raster, their names, and the values at the ranks.
TEST_F(JessamorRun, DistributionFieldsHoldTheValuesAtTheirRanks) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  write_boxes(f("polys"), kBoxes);
  // Each case gives the statistic text, the console line it must produce, the proportions and the
  // field name suffixes, which are the proportions in percent. NBINS = 4 yields five proportions
  // because both ends count, while NBINS = 1 yields the proportion 0 alone. At proportion 0 the
  // rank is raised from 0 to 1, so the field holds the smallest value.
  struct Case {
    const char* stat;
    const char* line;
    std::vector<float> proportions;
    std::vector<std::string> suffixes;
  } cases[] = {
      {"CDF AT 0.1, 0.5, 0.9",
       " Getting CDF at 0.100, 0.500, and 0.900",
       {0.1f, 0.5f, 0.9f},
       {"10", "50", "90"}},
      {"MEDIAN", " Getting median", {0.5f}, {"50"}},
      {"NBINS = 4",
       " Getting CDF, nbins =            4",
       {0.0f, 0.25f, 0.5f, 0.75f, 1.0f},
       {"0", "25", "50", "75", "100"}},
      {"NBINS = 1", " Getting CDF, nbins =            1", {0.0f}, {"0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stat);
    // The cases share one output name; without the .shp of the case before, a run that writes none
    // cannot pass on old results.
    std::filesystem::remove(f("out.shp"));
    ConsoleCapture cap;
    const int status = run_with(head() + "OUTPUT STAT: " + c.stat + "\nRASTER: FILE = " + f("slope_jb") +
                                    ", FIELD NAME = SL\nRASTER: FILE = " + f("elev_jb") +
                                    ", FIELD NAME = EL\nOUTPUT SHAPEFILE: " + f("out") + "\n",
                                cap);
    ASSERT_EQ(status, 0) << cap.text();
    const Lines lines = cap.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << cap.text();
    const auto cols = gdal_columns(f("out.shp"));
    // The ID field plus one field per suffix for each of the two rasters: three proportions give 1
    // + 2 x 3 = 7 columns. A leftover or doubled field would change the count.
    EXPECT_EQ(cols.size(), 1 + 2 * c.suffixes.size());
    for (size_t j = 0; j < c.suffixes.size(); ++j)
      for (size_t i = 0; i < kBoxes.size(); ++i) {
        // Proportions and suffixes run in parallel, so index j names the field and selects the
        // expected rank. Checking both rasters shows that the second one's fields do not overwrite
        // the first one's.
        expect_value(cols.at("SL_" + c.suffixes[j])[i],
                     value_at(box_values(slope, kBoxes[i]), c.proportions[j]), "SL_" + c.suffixes[j]);
        expect_value(cols.at("EL_" + c.suffixes[j])[i],
                     value_at(box_values(elev, kBoxes[i]), c.proportions[j]), "EL_" + c.suffixes[j]);
      }
  }
}

// The ID list runs over two lines, and 8 belongs to no box. The run must warn about it, go on with
// 1 and 3, and store one shared mean for these two.
TEST_F(JessamorRun, ListedPolygonsShareTheGroupMeanAndTheOthersAreMissing) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  write_boxes(f("polys"), kBoxes);
  ConsoleCapture cap;
  const int status = run_with(
      head() + "POLYGON ID LIST:\n1\n3, 8\nEND LIST:\nOUTPUT STAT: MEAN, NBINS = 1\nRASTER: FILE = " +
          f("elev_jb") + ", FIELD NAME = ELEV, OUTPUT CSV FILE = " + f("gmean.csv") +
          "\nOUTPUT SHAPEFILE: " + f("out") + "\n",
      cap);
  ASSERT_EQ(status, 0) << cap.text();
  const Lines lines = cap.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " WARNING: Polygon ID 8 matches no polygon; skipped"),
            lines.end())
      << cap.text();
  // The group mean is taken over the pooled cells, so the larger box weighs more. Averaging the
  // two polygon means would give a different number, since the boxes cover 1271 and 3111 cells.
  std::vector<float> group = box_values(elev, kBoxes[0]);
  const std::vector<float> third = box_values(elev, kBoxes[2]);
  group.insert(group.end(), third.begin(), third.end());
  const double m = mean_of(group);
  const auto cols = gdal_columns(f("out.shp"));
  expect_value(cols.at("ELEV")[0], m, "polygon 1");
  // Polygon 2 is not listed, so its field holds the missing value and not a mean of its own.
  EXPECT_EQ(std::stod(cols.at("ELEV")[1]), -9999.0);
  expect_value(cols.at("ELEV")[2], m, "polygon 3");
  // The mean table of a group run with one bin: the header and one row of the proportion 0.
  const auto table = csv_rows(f("gmean.csv"));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], (std::vector<std::string>{"GROUP MEAN"}));
  // The row has two items under a header of one, because the proportion comes before the mean.
  ASSERT_EQ(table[1].size(), 2u);
  EXPECT_EQ(table[1][0], "0.000");
  expect_value(table[1][1], m, "group mean text");
}

// This run names no output shapefile, so the table is its only result and the test needs no GDAL.
// The IDs are listed as 3, 1; the order does not matter to the expected values, because value_at
// sorts the pooled cells.
TEST_F(JessamorRun, GroupDistributionTableHasOneRowPerProportion) {
  write_boxes(f("polys"), kBoxes);
  ConsoleCapture cap;
  const int status = run_with(
      head() + "ID LIST:\n3, 1\nEND LIST:\nOUTPUT STAT: CDF AT 0.25, 0.75\nRASTER: FILE = " + f("slope_jb") +
          ", FIELD NAME = SL, DECCNT = 3, OUTPUT CSV = " + f("group") + "\n",
      cap);
  ASSERT_EQ(status, 0) << cap.text();
  std::vector<float> group = box_values(slope, kBoxes[2]);
  const std::vector<float> first = box_values(slope, kBoxes[0]);
  group.insert(group.end(), first.begin(), first.end());
  // The raw text is compared instead of parsed rows: csv_rows would hide a leading blank or an
  // empty line, and the blank in "PROP, VALUE" counts too.
  const std::string text = kestrand::testing::read_text_file(f("group.csv"));
  char want[128];
  // The slope values are multiples of 0.005, so three decimals hold them without loss and both
  // sides can be compared as text.
  std::snprintf(want, sizeof want, "PROP, VALUE\n0.250,%.3f\n0.750,%.3f\n", value_at(group, 0.25f),
                value_at(group, 0.75f));
  EXPECT_EQ(text, want);
  const Lines lines = cap.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Created file " + f("group.csv")), lines.end())
      << cap.text();
}

// A distribution table over overlapping polygons: each cell counts for the one polygon the
// rasteriser left in it, so the columns hold the values of disjoint cell sets.
TEST_F(JessamorRun, DistributionTableOfOverlappingPolygonsCountsEachCellOnce) {
  // Box 2 overlaps the south-east corner of box 1 and is burnt after it; box 3 is apart.
  const std::vector<CellBox> boxes = {{10, 30, 10, 30, 1}, {25, 40, 25, 40, 2}, {50, 52, 50, 51, 3}};
  // The overlap covers columns 25 to 30 and rows 25 to 30, 36 cells in all, as row numbers grow
  // southward.
  write_boxes(f("polys"), boxes);
  // The cells of each polygon as the rasteriser leaves them on the DEM frame.
  std::vector<std::vector<float>> cells(3);
  {
    // The expected cell sets come from the rasteriser itself, so the test does not fix which
    // polygon wins an overlapping cell, just that one does.
    ConsoleCapture quiet;
    POLYVECTORTYPE table;
    ReadPolygonShapefile(table, f("polys"));
    GRID_HEADER frame;
    // Passing the DEM's header as the frame makes the grid cells line up with the elevation array,
    // so one column and row index serves both.
    frame.ReadHeader(f("elev_jb"));
    I4GRID_TYPE grid;
    RasterizePoly(table, grid, std::nullopt, std::nullopt, std::nullopt, &frame);
    ASSERT_EQ(grid.status, 0) << quiet.text();
    std::int64_t overlap = 0;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        // A grid value of 1 or more is taken as the 1-based polygon number, which selects the list
        // at k - 1; lower values mean that no polygon covers the cell.
        const std::int32_t k = grid.val(c, r);
        if (k >= 1)
          cells[static_cast<size_t>(k - 1)].push_back(
              elev[static_cast<size_t>(r - 1) * kCols + static_cast<size_t>(c - 1)]);
        // The bool adds 1 for a cell inside both boxes and 0 otherwise.
        overlap += boxes[0].holds(c, r) && boxes[1].holds(c, r);
      }
    // Every overlapping cell went to one polygon only.
    ASSERT_EQ(cells[0].size() + cells[1].size(), 21u * 21u + 16u * 16u - static_cast<size_t>(overlap));
  }
  ConsoleCapture cap;
  const int status = run_with(head() + "OUTPUT STAT: NBINS = 4\nRASTER: FILE = " + f("elev_jb") +
                                  ", FIELD NAME = E, DECCNT = 2, OUTPUT CSV FILE = " + f("t") + "\n",
                              cap);
  ASSERT_EQ(status, 0) << cap.text();
  const auto table = csv_rows(f("t.csv"));
  // The header and the five proportions of NBINS = 4.
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[0], (std::vector<std::string>{"PROP", "ID1", "ID2", "ID3"}));
  const char* props[] = {"0.000", "0.250", "0.500", "0.750", "1.000"};
  for (size_t j = 0; j < 5; ++j) {
    ASSERT_EQ(table[j + 1].size(), 4u);
    EXPECT_EQ(table[j + 1][0], props[j]);
    for (size_t i = 0; i < 3; ++i) {
      char want[32];
      // The text must match exactly at DECCNT = 2. Box 3 has 3 x 2 = 6 cells, so with all of them
      // valid the proportion 0.25 gives 6 x 0.25 = 1.5, which rounds to rank 2, the second
      // smallest value.
      std::snprintf(want, sizeof want, "%.2f", value_at(cells[i], static_cast<float>(j) / 4.0f));
      EXPECT_EQ(table[j + 1][i + 1], want) << "row " << j << " polygon " << i + 1;
    }
  }
  // GDAL reads the same columns and rows.
  if (!kestrand::testing::gdal_available()) return;
  // By now the table has been checked without GDAL, so a machine lacking it loses just this second
  // reading.
  const auto gdal = kestrand::testing::ogr_csv(f("t.csv"));
  ASSERT_EQ(gdal.status, 0) << gdal.output;
  const auto lines = kestrand::testing::split_lines(gdal.output);
  ASSERT_GE(lines.size(), 6u) << gdal.output;
  EXPECT_EQ(lines[0], "PROP,ID1,ID2,ID3");
  for (size_t j = 0; j < 5; ++j) {
    // Comparing with the rows parsed above shows that GDAL splits the lines into the same items
    // and keeps the number texts unchanged.
    std::vector<std::string> items = csv_items(lines[j + 1]);
    EXPECT_EQ(items, table[j + 1]) << lines[j + 1];
  }
}

// A DEM header with another nodata value: the raster's nodata cells are still left out.
TEST_F(JessamorRun, RasterNodataCellsAreLeftOutWhateverTheDemNodata) {
  write_boxes(f("polys"), kBoxes);
  // The header repeats the sample DEM's frame with a nodata value different from the slope grid's
  // -9999. No frame.flt is written, so the run must get by with the DEM's header alone.
  kestrand::testing::write_text_file(f("frame.hdr"),
                                     "NCOLS 323\nNROWS 343\nXLLCORNER 195120\nYLLCORNER 4038840\n"
                                     "CELLSIZE 90\nNODATA_VALUE -3.4028235e38\nBYTEORDER LSBFIRST\n");
  ConsoleCapture cap;
  const int status =
      run_with("DEM FILE: " + f("frame") + "\nPOLYGON SUMMARY:\nINPUT POLYGON SHAPEFILE: " + f("polys") +
                   ", ID FIELD = ID\nOUTPUT STAT: MEAN\nRASTER: FILE = " + f("slope_jb") +
                   ", FIELD NAME = SLOPE, OUTPUT CSV FILE = " + f("means") + "\n",
               cap);
  ASSERT_EQ(status, 0) << cap.text();
  // A mean run without bins: the header and one row of the means, its first column empty.
  const auto table = csv_rows(f("means.csv"));
  ASSERT_EQ(table.size(), 2u);
  // The header line begins with a comma when there is no group, hence the empty first item.
  EXPECT_EQ(table[0], (std::vector<std::string>{"", "ID1", "ID2", "ID3"}));
  ASSERT_EQ(table[1].size(), 4u);
  EXPECT_EQ(table[1][0], "");
  // The valid slopes lie between 0 and 0.5, so a single -9999 cell taken into a mean would pull it
  // far outside the tolerance.
  for (size_t i = 0; i < kBoxes.size(); ++i)
    expect_value(table[1][i + 1], mean_of(box_values(slope, kBoxes[i])),
                 "mean of box " + std::to_string(i + 1));
  // With one bin the table has one row of means, which leave out the raster's nodata cells.
  ConsoleCapture cap2;
  ASSERT_EQ(
      run_with("DEM FILE: " + f("frame") + "\nPOLYGON SUMMARY:\nINPUT POLYGON SHAPEFILE: " + f("polys") +
                   ", ID FIELD = ID\nOUTPUT STAT: MEAN, NBINS = 1\nRASTER: FILE = " + f("slope_jb") +
                   ", FIELD NAME = SLOPE, OUTPUT CSV FILE = " + f("means") + "\n",
               cap2),
      0)
      << cap2.text();
  // The second run used the same table name, so reading it again also shows that the earlier table
  // was replaced.
  const auto row = csv_rows(f("means.csv"));
  ASSERT_EQ(row.size(), 2u);
  ASSERT_EQ(row[1].size(), 4u);
  EXPECT_EQ(row[1][0], "0.000");
  for (size_t i = 0; i < kBoxes.size(); ++i) {
    const std::vector<float> cells = box_values(slope, kBoxes[i]);
    // Makes sure that each box does contain nodata cells: with none to leave out, the mean check
    // would prove nothing.
    ASSERT_LT(cells.size(),
              static_cast<size_t>((kBoxes[i].c1 - kBoxes[i].c0 + 1) * (kBoxes[i].r1 - kBoxes[i].r0 + 1)));
    expect_value(row[1][i + 1], mean_of(cells), "mean of box " + std::to_string(i + 1));
  }
}

// A join table whose value does not fit its field is refused; the run goes on to its end.
TEST_F(JessamorRun, AFailedJoinTableIsReportedAndTheRunEnds) {
  // With LENGTH = 4 and DECCNT = 1 the field has room for 99.9 but not for a mean such as 400.0,
  // which takes 5 characters.
  write_boxes(f("polys"), kBoxes);
  ConsoleCapture cap;
  const int status =
      run_with(head() + "OUTPUT STAT: MEAN\nRASTER: FILE = " + f("elev_jb") +
                   ", FIELD NAME = ELEV, LENGTH = 4, DECCNT = 1\nOUTPUT JOIN CSV FILE: " + f("join") + "\n",
               cap);
  // Unlike the stops tested below, a failed join table leaves the exit status at 0.
  EXPECT_EQ(status, 0) << cap.text();
  const Lines lines = cap.lines();
  const auto at = std::find(lines.begin(), lines.end(), " Output value exceeds field length");
  ASSERT_NE(at, lines.end()) << cap.text();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), " Created csv file " + f("join")), lines.end());
  // Searching on from the first message fixes the order of the two reports.
  const auto failed = std::find(at, lines.end(), " writeCSV failed");
  ASSERT_NE(failed, lines.end()) << cap.text();
  // The blank line belongs to the report. Stepping back is valid because the search began at a
  // different line, so the match lies at least one further on.
  EXPECT_EQ(*(failed - 1), "");
  // The closing banner must still follow the failure report.
  EXPECT_NE(std::find(failed, lines.end(), "              Jessamor Done"), lines.end()) << cap.text();
}

TEST_F(JessamorRun, BadInputStopsWithItsMessage) {
  // The shapefile is written once for all cases; most bodies open with head(), which names it, so
  // they fail at their own fault and not at a missing file.
  write_boxes(f("polys"), kBoxes);
  const std::string raster = "RASTER: FILE = " + f("elev_jb") + ", FIELD NAME = E\n";
  // Each body holds one fault and the message that must end its console output. Many bodies stop
  // while the keywords are read, so they can leave out the lines a full run needs. Near neighbours
  // have different reports: "END LIST" without its colon is taken for an ID entry, while a list
  // without an end line fails as a whole list. A negative NBINS gets past the check for a missing
  // statistic and stops at the statistic line. CDF AT takes proportions, so 50 is refused and not
  // read as a percentage.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {head() + "OUTPUT STAT: CATEGORICAL\n" + raster, "No output statistic specified"},
      {head() + "OUTPUT STAT: NBINS = -5\n" + raster, "Output statistic not specified"},
      {head() + "POLYGON ID LIST:\n1, 2\nEND LIST\n", "Error reading POLYGON ID"},
      {head() + "POLYGON ID LIST:\n1, 2\n", "Error reading POLYGON ID LIST"},
      {head() + "OUTPUT STAT: CDF AT, 0.5\n", "Input file, Error reading CDF AT value"},
      {head() + "OUTPUT STAT: CDF AT 0.2, x\n", "Input file, Error reading multiple CDF AT values"},
      {head() + "OUTPUT STAT: NBINS = many\n", "Error reading NBINS"},
      {head() + "OUTPUT STAT:\n", "Input file, missing argument for keyword OUTPUT STAT"},
      {head() + "RASTER: FILE = x, LEN = wide\n", "Error reading len"},
      {head() + "RASTER: FILE = x, deccnt = 2.5\n", "Error reading deccnt"},
      {"DEM FILE: " + f("elev_jb") + "\nPOLY SUMMARY:\nOUTPUT STAT: MEAN\n",
       "No polygon shapefile specified"},
      {"DEM FILE:\n", "Input file, DEM FILE missing required argument"},
      {"DATA ID:\n", "Input File, missing required argument for keyword DATA ID"},
      {"POLYGON SUMMARY:\nINPUT SHAPEFILE: " + f("none") + "\n",
       "Input file, INPUT SHAPEFILE " + f("none") + " not found"},
      {"PATH: " + f("") + "\n" + "POLYGON SUMMARY:\nINPUT SHAPEFILE: " + f("polys") + "\nOUTPUT STAT: MEAN\n",
       "readDEMheader failed"},
      {head() + "OUTPUT STAT: MEAN\nRASTER: FILE = " + f("elev_jb") + "\n", "No output field name"},
      {head() + "OUTPUT STAT: MEAN\n", "Listsize = 0"},
      {head() + "OUTPUT STAT: MEAN\nRASTER: FILE = " + f("missing") + ", FIELD NAME = M\n",
       "ReadGridFile failed for " + f("missing")},
      {"DEM FILE: " + f("elev_jb") + "\nPOLYGON SUMMARY:\nINPUT SHAPEFILE: " + f("polys") +
           ", ID FIELD = CODE\nOUTPUT STAT: MEAN\n" + raster,
       "Polygon ID field name CODE not found"},
      {head() + "OUTPUT STAT: CDF AT 50\n", "Input file, CDF AT value must lie between 0 and 1: 50"},
      {head() + "OUTPUT SHAPEFILE:\n", "Input file, missing argument for keyword OUTPUT SHAPEFILE"},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    const int status = run_with(c.body, cap);
    // EXPECT lets the remaining cases run after a mismatch; the emptiness check below has to be an
    // ASSERT because back() needs at least one line.
    EXPECT_EQ(status, 1) << c.body;
    const Lines lines = cap.lines();
    ASSERT_FALSE(lines.empty()) << c.body;
    // The message must be the last line, which shows that the run prints nothing after its report.
    EXPECT_EQ(lines.back(), c.message) << c.body << "\n" << cap.text();
  }
}

// The tests above call run in-process, so this one checks that a stop reaches the exit status of
// the real program.
TEST_F(JessamorRun, ExecutableExitsWithOneAfterAStop) {
  // The input path is quoted for the shell, and the empty standard input gives the program nothing
  // to wait for.
  const auto r = kestrand::testing::run_command(
      std::string(JESSAMOR_EXE) + " " + kestrand::testing::shell_quote(input("PATH: x\n")) + " </dev/null");
  EXPECT_EQ(r.status, 1) << r.output;
  // The input has neither a statistic nor a polygon shapefile, and the missing statistic is the
  // one reported.
  EXPECT_NE(r.output.find("No output statistic specified"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kestrand::jessamor::test
