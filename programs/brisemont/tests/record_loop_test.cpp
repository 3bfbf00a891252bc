// Brisemont's record loop: windows, selection, the end test, polygons off the grid, and damaged
// records and files.
#include "brisemont/record_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "brisemont_fixture.h"
#include "tests/support/gdal_probe.h"

namespace kestrand::brisemont::testing {
namespace {

// The 10 x 10 grid of 10-unit cells at (1000, 2000) that the loop tests place polygons on.
GridGeometry test_grid() {
  GridGeometry g;
  g.ncols = 10;
  g.nrows = 10;
  g.xllcorner = 1000.0;
  g.yllcorner = 2000.0;
  g.cellsize = 10.0;
  return g;
}

TEST(BasinWindow, TouchedCellsWidenedByTwoAndTruncatedTowardZero) {
  const GridGeometry g = test_grid();
  struct Case {
    double xmin, ymin, xmax, ymax;
    std::int64_t min_col, max_col, min_row, max_row;
  };
  const std::vector<Case> cases = {
      // Cell (3, 8) .. (5, 6): columns 3-5 and rows 6-8, widened by two.
      {1021.0, 2021.0, 1049.0, 2049.0, 1, 7, 4, 10},
      // (XMIN - xllcorner) / cellsize = -0.4 truncates to 0, not -1.
      {996.0, 2021.0, 1009.0, 2029.0, -1, 3, 6, 10},
      {985.0, 2021.0, 999.0, 2029.0, -2, 3, 6, 10},
      // A box north-east of the grid.
      {1105.0, 2105.0, 1115.0, 2112.0, 9, 14, -3, 2},
  };
  for (const Case& c : cases) {
    const BasinWindow w = basin_window(g, c.xmin, c.ymin, c.xmax, c.ymax);
    EXPECT_EQ(w.MIN_COL, c.min_col) << c.xmin;
    EXPECT_EQ(w.MAX_COL, c.max_col) << c.xmax;
    EXPECT_EQ(w.MIN_ROW, c.min_row) << c.ymax;
    EXPECT_EQ(w.MAX_ROW, c.max_row) << c.ymin;
  }
}

TEST(BasinWindow, BoxWithinTheTwoCellMarginMeetsTheGrid) {
  const GridGeometry g = test_grid();
  // East edge at x = 1100: a box starting less than one cell beyond it meets the grid, and so
  // does one within the two-cell margin; truncation toward zero makes the margins of the north
  // and east sides reach two whole cells, those of the south and west sides just under three.
  EXPECT_TRUE(window_meets_grid(basin_window(g, 1105.0, 2050.0, 1130.0, 2060.0), g));
  EXPECT_TRUE(window_meets_grid(basin_window(g, 1119.0, 2050.0, 1130.0, 2060.0), g));
  EXPECT_FALSE(window_meets_grid(basin_window(g, 1120.0, 2050.0, 1130.0, 2060.0), g));
  EXPECT_TRUE(window_meets_grid(basin_window(g, 1050.0, 2119.0, 1060.0, 2130.0), g));
  EXPECT_FALSE(window_meets_grid(basin_window(g, 1050.0, 2120.0, 1060.0, 2130.0), g));
  EXPECT_TRUE(window_meets_grid(basin_window(g, 1050.0, 1960.0, 1060.0, 1971.0), g));
  EXPECT_FALSE(window_meets_grid(basin_window(g, 1050.0, 1960.0, 1060.0, 1970.0), g));
  EXPECT_TRUE(window_meets_grid(basin_window(g, 960.0, 2050.0, 971.0, 2060.0), g));
  EXPECT_FALSE(window_meets_grid(basin_window(g, 960.0, 2050.0, 970.0, 2060.0), g));
  // A damaged box of NaN lies off the grid instead of overflowing.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(window_meets_grid(basin_window(g, nan, nan, nan, nan), g));
  EXPECT_FALSE(window_meets_grid(basin_window(g, -1e300, -1e300, 1e300, -1e300), g));
}

// Per-basin stages that record what the loop hands over.
class RecordingStages : public BasinStages {
 public:
  std::vector<BasinRecord> basins;
  std::vector<std::int32_t> completed;  // ID_INDEX of each basin whose last record was visited
  void basin_complete(std::int32_t ID_INDEX) override { completed.push_back(ID_INDEX); }
  std::int64_t process_basin(const BasinRecord& basin, ByteFile& shp) override {
    basins.push_back(basin);
    EXPECT_TRUE(shp.is_open());
    return basin.record_end;
  }
  std::vector<std::int32_t> ids() const {
    std::vector<std::int32_t> out;
    for (const BasinRecord& b : basins) out.push_back(b.REC_ID);
    return out;
  }
};

class RecordLoop : public BrisemontTest {
 protected:
  ControlValues control;
  GridGeometry grid = test_grid();
  ByteFile table, shx, shp;
  TableLayout layout;
  RecordingStages stages;
  RecordLoopResult result;
  std::vector<std::string> lines;
  bool stopped = false;

  void SetUp() override {
    BrisemontTest::SetUp();
    set_shape_names(control, data("basins_1.shp"));
  }
  void write_raw(const std::vector<RawRecord>& records, const std::vector<std::string>& ids,
                 std::vector<size_t> index_order = {}, std::uint8_t id_width = 10) {
    const auto [main, index] = shapefile_bytes(records, std::move(index_order));
    write_binary_file(data("basins_1.shp"), main);
    write_binary_file(data("basins_1.shx"), index);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& id : ids) rows.push_back({"1.0", id});
    write_binary_file(data("basins_1.dbf"),
                      dbf_bytes({{"AREA", 'N', 12}, {"BASIN_ID", 'N', id_width}}, rows));
  }
  void run_loop(const std::vector<std::int32_t>& requested) {
    control.ID_LIST = requested;
    ConsoleCapture cap;
    stopped = false;
    try {
      ReadTableLayout(control, table, layout, console());
      open_shape_files(control, shx, shp, console());
      result = run_record_loop(control, grid, table, layout, shx, shp, stages, console());
    } catch (const RunStopped&) {
      stopped = true;
    }
    lines = cap.lines();
  }
};

TEST_F(RecordLoop, HandsOverEachSelectedBasinWithItsWindowAndHeader) {
  write_basin_shapefile(
      data("basins_1"),
      {{5, {box_ring(1021.0, 2021.0, 1049.0, 2049.0)}},
       {9, {box_ring(1061.0, 2061.0, 1069.0, 2069.0), box_ring(1071.0, 2071.0, 1079.0, 2079.0)}},
       {7, {box_ring(1001.0, 2001.0, 1009.0, 2009.0)}}});
  run_loop({9, 5});
  ASSERT_FALSE(stopped) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(stages.ids(), (std::vector<std::int32_t>{5, 9}));
  const BasinRecord& a = stages.basins[0];
  EXPECT_EQ(a.record, 1);
  EXPECT_EQ(a.ID_INDEX, 2);
  EXPECT_EQ(a.REC_OFFSET, 100);
  EXPECT_EQ(a.SHP_POS, 152);
  EXPECT_EQ(a.N_PARTS, 1);
  EXPECT_EQ(a.N_POINTS, 5);
  EXPECT_EQ(a.record_end, 100 + 8 + 44 + 4 + 5 * 16);
  EXPECT_EQ(a.XMIN, 1021.0);
  EXPECT_EQ(a.YMAX, 2049.0);
  EXPECT_EQ(a.window.MIN_COL, 1);
  EXPECT_EQ(a.window.MAX_COL, 7);
  EXPECT_EQ(a.window.MIN_ROW, 4);
  EXPECT_EQ(a.window.MAX_ROW, 10);
  const BasinRecord& b = stages.basins[1];
  EXPECT_EQ(b.record, 2);
  EXPECT_EQ(b.ID_INDEX, 1);
  EXPECT_EQ(b.REC_OFFSET, a.record_end);
  EXPECT_EQ(b.N_PARTS, 2);
  EXPECT_EQ(b.N_POINTS, 10);
  // The suite's writer puts numbers at the start of their field, blanks behind.
  EXPECT_EQ(b.REC_ID_TEXT, "9         ");
  // Both requested basins done: the third record is never read.
  EXPECT_EQ(result.N_DONE, 2);
  EXPECT_EQ(result.ID_INDEX, 1);
  EXPECT_EQ(result.records_read, 2);
}

TEST_F(RecordLoop, ReadsAShapefileThatGdalWrote) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  write_text_file(data("gdal.csv"),
                  "WKT,NAME,BASIN_ID\n"
                  "\"POLYGON ((1021 2021,1021 2049,1049 2049,1049 2021,1021 2021))\",north,5\n"
                  "\"POLYGON ((1500 2021,1500 2049,1520 2049,1520 2021,1500 2021))\",east,8\n"
                  "\"MULTIPOLYGON (((1061 2061,1061 2069,1069 2069,1069 2061,1061 2061)),"
                  "((1071 2071,1071 2079,1079 2079,1079 2071,1071 2071)))\",south,123456\n");
  const auto made = kestrand::testing::run_command(
      "ogr2ogr -f 'ESRI Shapefile' " + kestrand::testing::shell_quote(data("basins_1.shp")) + " " +
      kestrand::testing::shell_quote(data("gdal.csv")) +
      " -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES -nlt MULTIPOLYGON");
  ASSERT_EQ(made.status, 0) << made.output;
  run_loop({123456, 8, 5});
  EXPECT_FALSE(stopped);
  EXPECT_EQ(lines, std::vector<std::string>{"  Polygon " + std::string(11, ' ') +
                                            "8 outside of raster file boundary"});
  ASSERT_EQ(stages.ids(), (std::vector<std::int32_t>{5, 123456}));
  EXPECT_EQ(stages.basins[0].window.MIN_COL, 1);
  EXPECT_EQ(stages.basins[0].window.MAX_ROW, 10);
  EXPECT_EQ(stages.basins[1].N_PARTS, 2);
  EXPECT_EQ(stages.basins[1].N_POINTS, 10);
  EXPECT_EQ(stages.basins[1].XMAX, 1079.0);
  EXPECT_EQ(stages.basins[1].ID_INDEX, 1);
}

TEST_F(RecordLoop, StopsAtTheLastRequestedBasinWithoutTouchingACorruptTrailingRecord) {
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0), box_record(1031.0, 2031.0, 1039.0, 2039.0)},
            {"3", "4"});
  // A third index entry pointing far past the main file, with no table record behind it, and a
  // main-file length that promises more records.
  Bytes shx = kestrand::testing::read_binary_file(data("basins_1.shx"));
  shx.insert(shx.end(), {0x7F, 0xFF, 0xFF, 0xF0, 0, 0, 0, 10});
  put_be<std::int32_t>(&shx[24], static_cast<std::int32_t>(shx.size() / 2));
  write_binary_file(data("basins_1.shx"), shx);
  Bytes shp = kestrand::testing::read_binary_file(data("basins_1.shp"));
  put_be<std::int32_t>(&shp[24], static_cast<std::int32_t>(shp.size() / 2 + 100));
  write_binary_file(data("basins_1.shp"), shp);
  run_loop({3, 4});
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(result.N_DONE, 2);
  EXPECT_EQ(result.records_read, 2);
}

TEST_F(RecordLoop, AbsentIdReadsToTheEndOfTheMainFile) {
  write_basin_shapefile(data("basins_1"), {{1, {box_ring(1021.0, 2021.0, 1029.0, 2029.0)}},
                                           {2, {box_ring(1031.0, 2031.0, 1039.0, 2039.0)}},
                                           {3, {box_ring(1041.0, 2041.0, 1049.0, 2049.0)}}});
  run_loop({2, 77});
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(stages.ids(), std::vector<std::int32_t>{2});
  EXPECT_EQ(result.records_read, 3);
  EXPECT_EQ(result.N_DONE, 1);
  EXPECT_EQ(result.ID_INDEX, 1);
}

TEST_F(RecordLoop, LastRecordEndsTheLoopByLengthWithoutCounting) {
  write_basin_shapefile(data("basins_1"), {{1, {box_ring(1021.0, 2021.0, 1029.0, 2029.0)}},
                                           {2, {box_ring(1031.0, 2031.0, 1039.0, 2039.0)}}});
  run_loop({2, 1, 3});
  EXPECT_FALSE(stopped);
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(result.N_DONE, 1);
  EXPECT_EQ(result.ID_INDEX, 1);
}

TEST_F(RecordLoop, PolygonOffTheGridIsReportedAndNeverCounted) {
  write_basin_shapefile(data("basins_1"), {{-12, {box_ring(1200.0, 2021.0, 1210.0, 2029.0)}},
                                           {4, {box_ring(1031.0, 2031.0, 1039.0, 2039.0)}},
                                           {6, {box_ring(1041.0, 1500.0, 1049.0, 1510.0)}},
                                           {8, {box_ring(1051.0, 2051.0, 1059.0, 2059.0)}}});
  run_loop({-12, 4, 6});
  EXPECT_FALSE(stopped);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  Polygon " + std::string(9, ' ') + "-12 outside of raster file boundary",
                       "  Polygon " + std::string(11, ' ') + "6 outside of raster file boundary"}));
  EXPECT_EQ(stages.ids(), std::vector<std::int32_t>{4});
  EXPECT_EQ(result.records_read, 4);
  EXPECT_EQ(result.N_DONE, 1);
  EXPECT_EQ(result.ID_INDEX, 2);
}

TEST_F(RecordLoop, RepeatedIdsInTheShapefileAndInTheList) {
  write_basin_shapefile(data("basins_1"), {{5, {box_ring(1021.0, 2021.0, 1029.0, 2029.0)}},
                                           {5, {box_ring(1031.0, 2031.0, 1039.0, 2039.0)}},
                                           {6, {box_ring(1041.0, 2041.0, 1049.0, 2049.0)}},
                                           {7, {box_ring(1051.0, 2051.0, 1059.0, 2059.0)}}});
  // Two records of 5 bring N_DONE to 2 before basin 6 is reached: the loop goes on to 6, ends
  // after it and leaves nothing unmet.
  run_loop({5, 6});
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{5, 5, 6}));
  EXPECT_EQ(result.records_read, 3);
  EXPECT_EQ(result.N_DONE, 3);
  EXPECT_TRUE(result.not_found.empty());
  // With 5 alone asked for, its second record ends the loop: a basin is all records of its ID.
  stages.basins.clear();
  run_loop({5});
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{5, 5}));
  EXPECT_EQ(result.records_read, 2);
  // 7 listed twice: the match is its first entry, and with one record the loop runs to the end.
  stages.basins.clear();
  run_loop({7, 3, 7});
  EXPECT_EQ(stages.ids(), std::vector<std::int32_t>{7});
  EXPECT_EQ(stages.basins[0].ID_INDEX, 1);
  EXPECT_EQ(result.records_read, 4);
  EXPECT_EQ(result.not_found, std::vector<std::int32_t>{3});
}

// A basin is complete after the last record of its ID, wherever the shapefile holds it; the loop
// reads on to that record.
TEST_F(RecordLoop, ABasinIsCompleteAfterTheLastRecordOfItsId) {
  write_basin_shapefile(data("basins_1"), {{5, {box_ring(1021.0, 2021.0, 1029.0, 2029.0)}},
                                           {6, {box_ring(1031.0, 2031.0, 1039.0, 2039.0)}},
                                           {5, {box_ring(1041.0, 2041.0, 1049.0, 2049.0)}},
                                           {7, {box_ring(1051.0, 2051.0, 1059.0, 2059.0)}}});
  run_loop({5, 6});
  EXPECT_FALSE(stopped);
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{5, 6, 5}));
  EXPECT_EQ(stages.completed, (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(result.records_read, 3);
  // A record of the ID off the grid completes its basin too.
  stages = RecordingStages();
  write_basin_shapefile(data("basins_1"), {{5, {box_ring(1021.0, 2021.0, 1029.0, 2029.0)}},
                                           {5, {box_ring(1500.0, 2041.0, 1510.0, 2049.0)}},
                                           {7, {box_ring(1051.0, 2051.0, 1059.0, 2059.0)}}});
  run_loop({5});
  EXPECT_EQ(stages.ids(), std::vector<std::int32_t>{5});
  EXPECT_EQ(stages.completed, std::vector<std::int32_t>{1});
}

// Records of a shape type other than polygon are passed over; a main file whose header names no
// polygon type stops the run, naming it.
TEST_F(RecordLoop, ShapeTypesOtherThanPolygonAreRefused) {
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0), box_record(1031.0, 2031.0, 1039.0, 2039.0),
             box_record(1041.0, 2041.0, 1049.0, 2049.0)},
            {"1", "2", "3"});
  Bytes shp = kestrand::testing::read_binary_file(data("basins_1.shp"));
  const std::int64_t second = 2 * static_cast<std::int64_t>(kestrand::get_be<std::int32_t>(
                                      &kestrand::testing::read_binary_file(data("basins_1.shx"))[108]));
  put_le<std::int32_t>(&shp[static_cast<size_t>(second + 8)], 3);
  write_binary_file(data("basins_1.shp"), shp);
  run_loop({1, 2, 3});
  EXPECT_FALSE(stopped);
  EXPECT_EQ(lines, (std::vector<std::string>{"  Record" + std::string(11, ' ') +
                                             "2 passed over: shape type 3 is no polygon"}));
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{1, 3}));
  for (const std::int32_t type : {1, 3, 8, 13}) {
    put_le<std::int32_t>(&shp[32], type);
    write_binary_file(data("basins_1.shp"), shp);
    stages = RecordingStages();
    run_loop({1, 2, 3});
    EXPECT_TRUE(stopped);
    EXPECT_EQ(lines, (std::vector<std::string>{"  Not a polygon shapefile: " + data("basins_1.shp") +
                                               " (shape type " + std::to_string(type) + ")"}));
    EXPECT_TRUE(stages.basins.empty());
  }
}

TEST_F(RecordLoop, IdFieldTextsAndDeletedTableRecords) {
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0), box_record(1031.0, 2031.0, 1039.0, 2039.0),
             box_record(1041.0, 2041.0, 1049.0, 2049.0), box_record(1051.0, 2051.0, 1059.0, 2059.0)},
            {"        42", "42", "43,7", "44/x"});
  // Record 2 of the table is marked deleted: it still supplies the second shape's ID.
  Bytes dbf = kestrand::testing::read_binary_file(data("basins_1.dbf"));
  dbf[33 + 2 * 32 + 23] = '*';
  write_binary_file(data("basins_1.dbf"), dbf);
  run_loop({42, 43, 44, 99});
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{42, 42, 43, 44}));
}

TEST_F(RecordLoop, IdFieldWiderThanFifteenIsReadWhole) {
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0)}, {std::string(17, ' ') + "31"}, {}, 20);
  run_loop({31});
  EXPECT_FALSE(stopped);
  EXPECT_EQ(stages.ids(), std::vector<std::int32_t>{31});
  EXPECT_EQ(stages.basins[0].REC_ID_TEXT, std::string(17, ' ') + "31 ");
}

TEST_F(RecordLoop, IndexOrderIsVisitOrderAndTheRecordThatEndsTheFileEndsTheLoop) {
  // Main file holds A, B, C; the index lists C, A, B. C ends the main file, so the loop ends
  // after the first index entry although two entries remain.
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0), box_record(1031.0, 2031.0, 1039.0, 2039.0),
             box_record(1041.0, 2041.0, 1049.0, 2049.0)},
            {"1", "2", "3"}, {2, 0, 1});
  run_loop({1, 2, 3});
  EXPECT_FALSE(stopped);
  EXPECT_EQ(stages.ids(), std::vector<std::int32_t>{1});
  EXPECT_EQ(stages.basins[0].XMIN, 1041.0);
  EXPECT_EQ(result.records_read, 1);
  EXPECT_EQ(result.N_DONE, 0);
}

TEST_F(RecordLoop, DamagedRecordsArePassedOverWithOneLineEach) {
  RawRecord null_record;
  null_record.null_shape = true;
  write_raw(
      {box_record(1021.0, 2021.0, 1029.0, 2029.0), null_record, box_record(1031.0, 2031.0, 1039.0, 2039.0),
       box_record(1041.0, 2041.0, 1049.0, 2049.0), box_record(1051.0, 2051.0, 1059.0, 2059.0)},
      {"1", "2", "abc", "4", "5"});
  // The fourth index entry points past the end of the main file.
  Bytes shx = kestrand::testing::read_binary_file(data("basins_1.shx"));
  put_be<std::int32_t>(&shx[100 + 3 * 8], 50000);
  write_binary_file(data("basins_1.shx"), shx);
  run_loop({1, 2, 4, 5, 9});
  EXPECT_FALSE(stopped) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "  Record" + std::string(11, ' ') + "2 passed over: null shape",
                "  Record" + std::string(11, ' ') + "3 passed over: basin ID \"abc\" is not an integer",
                "  Record" + std::string(11, ' ') + "4 passed over: its index entry points outside " +
                    data("basins_1.shp"),
            }));
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{1, 5}));
  EXPECT_EQ(result.records_read, 5);
  EXPECT_EQ(result.N_DONE, 1);
}

TEST_F(RecordLoop, ShapefileWithoutRecordsEndsTheLoop) {
  write_raw({}, {});
  run_loop({1});
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(stages.basins.empty());
  EXPECT_EQ(result.records_read, 0);
}

TEST_F(RecordLoop, IndexEndEndsTheLoopWhenTheMainFileClaimsMore) {
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0), box_record(1031.0, 2031.0, 1039.0, 2039.0)},
            {"1", "2"});
  Bytes shp = kestrand::testing::read_binary_file(data("basins_1.shp"));
  put_be<std::int32_t>(&shp[24], static_cast<std::int32_t>(shp.size() / 2 + 500));
  write_binary_file(data("basins_1.shp"), shp);
  run_loop({1, 2, 3});
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(stages.ids(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(result.records_read, 2);
  EXPECT_EQ(result.N_DONE, 2);
}

TEST_F(RecordLoop, FilesEndingBeforeTheLoopDoesStopWithTheirName) {
  // The table holds fewer records than the index.
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0), box_record(1031.0, 2031.0, 1039.0, 2039.0)}, {"1"});
  run_loop({7});
  EXPECT_TRUE(stopped);
  EXPECT_EQ(lines, std::vector<std::string>{"  Unable to read " + data("basins_1.dbf")});

  // The index holds fewer entries than the main file's length says.
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0), box_record(1031.0, 2031.0, 1039.0, 2039.0)},
            {"1", "2"});
  Bytes shx = kestrand::testing::read_binary_file(data("basins_1.shx"));
  shx.resize(108);
  write_binary_file(data("basins_1.shx"), shx);
  run_loop({7});
  EXPECT_TRUE(stopped);
  EXPECT_EQ(lines, std::vector<std::string>{"  Unable to read " + data("basins_1.shx")});

  // A selected record cut short inside its polygon header.
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0)}, {"1"});
  Bytes shp = kestrand::testing::read_binary_file(data("basins_1.shp"));
  shp.resize(140);
  write_binary_file(data("basins_1.shp"), shp);
  run_loop({1});
  EXPECT_TRUE(stopped);
  EXPECT_EQ(lines, std::vector<std::string>{"  Unable to read " + data("basins_1.shp")});
}

TEST_F(RecordLoop, MissingIndexOrMainFileStopsAtTheOpen) {
  write_raw({box_record(1021.0, 2021.0, 1029.0, 2029.0)}, {"1"});
  std::filesystem::remove(data("basins_1.shp"));
  run_loop({1});
  EXPECT_TRUE(stopped);
  EXPECT_EQ(lines, std::vector<std::string>{"  Unable to open file " + data("basins_1.shp")});
  std::filesystem::remove(data("basins_1.shx"));
  run_loop({1});
  EXPECT_EQ(lines, std::vector<std::string>{"  Unable to open file " + data("basins_1.shx")});
}

}  // namespace
}  // namespace kestrand::brisemont::testing
