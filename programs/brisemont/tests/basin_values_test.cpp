// Brisemont's values and tables: the CDF and mean table texts, the collection of cell values, and
// whole runs of the four statistic types writing their tables into the control folder.
#include "brisemont/basin_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "brisemont_fixture.h"
#include "platform/fortran_format.h"

namespace kestrand::brisemont::testing {
namespace {

using Lines = std::vector<std::string>;

Lines text_lines(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Values 1.25, 2.5, ... (n of them) in a seeded shuffled order.
std::vector<float> shuffled(int n) {
  std::vector<float> v;
  for (int i = 1; i <= n; ++i) v.push_back(1.25f * static_cast<float>(i));
  std::mt19937 rng(static_cast<unsigned>(n));
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

std::string row(double value, int k) {
  return " " + list_field_r8(value) + "," +
         list_field_r8(static_cast<double>(static_cast<float>(k) / 100.0f));
}

TEST(CdfTable, OneHundredValuesGiveTheOrderStatistics) {
  std::vector<float> v = shuffled(100);
  const Lines lines = text_lines(cdf_table_text(v));
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[0], " Value, Cumulative");
  EXPECT_EQ(lines[1], "    1.25000000000000     ,  9.999999776482582E-003");
  for (int k = 1; k <= 99; ++k) EXPECT_EQ(lines[static_cast<size_t>(k)], row(1.25 * k, k)) << k;
  EXPECT_EQ(lines[100], "    125.0000    ,   1.000000    ");
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));  // the values are left sorted
}

TEST(CdfTable, TwoHundredAndOneHundredFiftyValues) {
  std::vector<float> v200 = shuffled(200);
  const Lines l200 = text_lines(cdf_table_text(v200));
  ASSERT_EQ(l200.size(), 101u);
  for (int k = 1; k <= 99; ++k) EXPECT_EQ(l200[static_cast<size_t>(k)], row(1.25 * 2 * k, k)) << k;

  std::vector<float> v150 = shuffled(150);
  const Lines l150 = text_lines(cdf_table_text(v150));
  // Line 1: positions 1 and 3, interpolated in the widths the rule gives each term.
  const float V1 = 1.25f, V3 = 3.75f;
  const float p = 1.0f / 100.0f, q1 = 1.0f / 150.0f, q2 = 3.0f / 150.0f;
  const double want = static_cast<double>(V1) + (static_cast<double>(p) - static_cast<double>(q1)) *
                                                    static_cast<double>(V3 - V1) /
                                                    (static_cast<double>(q2) - static_cast<double>(q1));
  EXPECT_EQ(l150[1], row(want, 1));
  EXPECT_EQ(l150[100], " " + list_field_r4(187.5f) + "," + list_field_r4(1.0f));
}

TEST(CdfTable, FewValuesKeepTheShapeAndNoneGivesOneLine) {
  for (int n : {1, 2, 50, 99}) {
    std::vector<float> v = shuffled(n);
    const Lines lines = text_lines(cdf_table_text(v));
    ASSERT_EQ(lines.size(), 101u) << n;
    double previous = 0.0;
    for (int k = 1; k <= 99; ++k) {
      std::istringstream item(lines[static_cast<size_t>(k)].substr(0, 25));
      double value = 0.0;
      item >> value;
      EXPECT_GE(value, 1.25 - 1e-9) << n << " line " << k;
      EXPECT_LE(value, 1.25 * n + 1e-9) << n << " line " << k;
      EXPECT_GE(value, previous - 1e-9) << n << " line " << k;  // never decreasing
      previous = value;
    }
    if (n == 1) {
      EXPECT_EQ(lines[50], row(1.25, 50));
    }
  }
  std::vector<float> none;
  EXPECT_EQ(cdf_table_text(none), " Value, Cumulative\n   0.0000000E+00,   1.000000    \n");
}

TEST(MeanTable, MeanInEightByteReals) {
  EXPECT_EQ(mean_table_text({1.0f, 2.0f, 4.5f}), " Value\n    2.50000000000000     \n");
  EXPECT_EQ(mean_table_text({}), " Value\n   0.000000000000000E+000\n");
}

class Collect : public BrisemontTest {};

// A share of exactly 0.5 counts, 0.4999 not; negative values and NaN are dropped, -0.0 is kept.
TEST_F(Collect, HalfInsideAndNotNegative) {
  GridGeometry g;
  g.ncols = 3;
  g.nrows = 2;
  g.cellsize = 10.0;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> cells = {5.0f, 6.0f, -1.0f, nan, -0.0f, 7.0f};
  Bytes flt(cells.size() * 4);
  for (size_t i = 0; i < cells.size(); ++i) put_le<float>(&flt[4 * i], cells[i]);
  write_binary_file(data("g.flt"), flt);
  GridFile file;
  ASSERT_TRUE(file.open(data("g.flt"), g));
  BasinCells basin(g, {0, 4, 0, 3});  // the window reaches beyond the grid on every side
  for (std::int64_t r = 0; r <= 3; ++r)
    for (std::int64_t c = 0; c <= 4; ++c) basin.CELL_FRACTION(c, r) = 1.0f;
  basin.CELL_FRACTION(1, 1) = 0.5f;
  basin.CELL_FRACTION(2, 1) = 0.4999f;
  std::vector<float> values, buffer;
  NonFiniteCells nonFinite;
  ASSERT_TRUE(CollectBasinValues(basin, file, values, buffer, nonFinite));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], 5.0f);
  EXPECT_TRUE(std::signbit(values[1]));  // -0.0
  EXPECT_EQ(values[2], 7.0f);
  EXPECT_EQ(nonFinite.count(), 1);  // the NaN
  // A second basin appends; the NaN it holds too is counted once.
  ASSERT_TRUE(CollectBasinValues(basin, file, values, buffer, nonFinite));
  EXPECT_EQ(values.size(), 6u);
  EXPECT_EQ(nonFinite.count(), 1);
}

// A cell holding the grid's declared nodata value is left out whatever the value; so is one holding
// an infinity, counted with the NaN.
TEST_F(Collect, DeclaredNodataAndInfinitiesAreLeftOut) {
  GridGeometry g;
  g.ncols = 4;
  g.nrows = 1;
  g.cellsize = 10.0;
  g.nodata = 32767.0f;
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> cells = {32767.0f, 5.0f, inf, 32766.0f};
  Bytes flt(cells.size() * 4);
  for (size_t i = 0; i < cells.size(); ++i) put_le<float>(&flt[4 * i], cells[i]);
  write_binary_file(data("g.flt"), flt);
  GridFile file;
  ASSERT_TRUE(file.open(data("g.flt"), g));
  BasinCells basin(g, {1, 4, 1, 1});
  for (std::int64_t c = 1; c <= 4; ++c) basin.CELL_FRACTION(c, 1) = 1.0f;
  std::vector<float> values, buffer;
  NonFiniteCells nonFinite;
  ASSERT_TRUE(CollectBasinValues(basin, file, values, buffer, nonFinite));
  EXPECT_EQ(values, (std::vector<float>{5.0f, 32766.0f}));
  EXPECT_EQ(nonFinite.count(), 1);
}

// ---- whole runs ----

class TablesRun : public BrisemontTest {
 protected:
  void SetUp() override {
    BrisemontTest::SetUp();
    dir.map_drive('c');
    write_standard_grid();  // 10 x 10 cells of 10 from (1000, 2000); cell (c, r) holds 100 r + c
  }
  int run_with(const std::string& type, const std::string& ids, const std::vector<Basin>& basins,
               const std::string& input = "") {
    write_basin_shapefile(data("basins_1"), basins);
    write_control("c:\\data\\basins_1.shp\nelev\n" + type + "\n" + ids);
    ConsoleCapture capture(input);
    const int status = run_brisemont({"c:\\cdf"});
    console = capture.lines();
    return status;
  }
  Lines table(const std::string& name) const {
    return text_lines(kestrand::testing::read_text_file(dir.file("cdf/" + name)));
  }
  std::vector<std::string> tables() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("cdf")))
      if (e.path().filename() != "id_list.txt") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  Lines console;
};

const Lines kBanner = {"  Program Brisemont", "  Source Brisemont3", "  Using path c:\\cdf\\"};

// A basin on the grid's own outline holds its 100 cells: the table is their order statistics.
TEST_F(TablesRun, ASquareBasinOnCellLinesGivesTheHandComputedTable) {
  ASSERT_EQ(run_with("I", "3\n", {{3, {box_ring(1000, 2000, 1100, 2100)}}}), 0);
  EXPECT_EQ(console, kBanner);
  const Lines lines = table("3_elev_CDF.csv");
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[0], " Value, Cumulative");
  EXPECT_EQ(lines[1], "    101.000000000000     ,  9.999999776482582E-003");
  EXPECT_EQ(lines[10], "    110.000000000000     ,  0.100000001490116     ");  // 10 / 100 in 4 bytes
  EXPECT_EQ(lines[11], "    201.000000000000     ,  0.109999999403954     ");
  EXPECT_EQ(lines[99], "    1009.00000000000     ,  0.990000009536743     ");
  EXPECT_EQ(lines[100], "    1010.000    ,   1.000000    ");
  // A smaller square: cells (3..5, 6..8).
  ASSERT_EQ(run_with("IMEAN", "4\n", {{4, {box_ring(1020, 2020, 1050, 2050)}}}), 0);
  EXPECT_EQ(table("4_elev_CDF.csv"), (Lines{" Value", "    704.000000000000     "}));
}

TEST_F(TablesRun, AllBasinsTogetherAndTheirMean) {
  const std::vector<Basin> basins = {{7, {box_ring(1000, 2000, 1020, 2020)}},   // 901 902 1001 1002
                                     {12, {box_ring(1080, 2080, 1100, 2100)}},  // 109 110 209 210
                                     {5, {box_ring(1040, 2040, 1050, 2050)}}};  // 605
  ASSERT_EQ(run_with("A", "7\n12\n5\n", basins), 0);
  EXPECT_EQ(tables(), (std::vector<std::string>{"9999_elev_CDF.csv"}));
  const Lines a = table("9999_elev_CDF.csv");
  ASSERT_EQ(a.size(), 101u);
  EXPECT_EQ(a[100], " " + list_field_r4(1002.0f) + "," + list_field_r4(1.0f));

  std::filesystem::remove(dir.file("cdf/9999_elev_CDF.csv"));
  ASSERT_EQ(run_with("AMEAN", "7\n12\n", basins), 0);
  EXPECT_EQ(tables(), (std::vector<std::string>{"12_elev_CDF.csv"}));
  const double mean = (901.0 + 902 + 1001 + 1002 + 109 + 110 + 209 + 210) / 8.0;
  EXPECT_EQ(table("12_elev_CDF.csv"), (Lines{" Value", " " + list_field_r8(mean)}));

  // No basin processed: no name for the table. The basin the shapefile lacks is named after it,
  // and the run ends with exit status 1.
  std::filesystem::remove(dir.file("cdf/12_elev_CDF.csv"));
  ASSERT_EQ(run_with("AMEAN", "99\n", basins), 1);
  ASSERT_GE(console.size(), 2u);
  EXPECT_EQ(Lines(console.end() - 2, console.end()),
            (Lines{"  No basin processed: no mean table written",
                   "  Basin 99 not found in c:\\data\\basins_1.shp"}));
  EXPECT_TRUE(tables().empty());
  // With "A" the table of no value is written.
  ASSERT_EQ(run_with("A", "99\n", basins), 1);
  EXPECT_EQ(table("9999_elev_CDF.csv"), (Lines{" Value, Cumulative", "   0.0000000E+00,   1.000000    "}));
}

// Basins that overlap pool more values than the grid has cells.
TEST_F(TablesRun, NestedBasinsPoolBeyondTheGridsCells) {
  const Ring whole = box_ring(1000, 2000, 1100, 2100);
  ASSERT_EQ(run_with("A", "1\n2\n", {{1, {whole}}, {2, {whole}}}), 0);
  const Lines a = table("9999_elev_CDF.csv");
  ASSERT_EQ(a.size(), 101u);
  // 200 values, every cell twice: line k holds V(2k), the k-th smallest cell value.
  EXPECT_EQ(a[1], "    101.000000000000     ,  9.999999776482582E-003");
  EXPECT_EQ(a[11], "    201.000000000000     ,  0.109999999403954     ");
}

// A polygon whose points leave its own bounding box is a damaged record.
TEST_F(TablesRun, PointsOutsideTheRecordsBoxStopTheRun) {
  RawRecord r = box_record(1020, 2020, 1040, 2040);
  r.points[2] = {5000.0, 2040.0};
  const auto [shp, shx] = shapefile_bytes({r});
  write_binary_file(data("basins_1.shp"), shp);
  write_binary_file(data("basins_1.shx"), shx);
  write_binary_file(data("basins_1.dbf"), dbf_bytes({{"BASIN_ID", 'N', 6}}, {{"3"}}));
  write_control("c:\\data\\basins_1.shp\nelev\nI\n3\n");
  ConsoleCapture capture;
  EXPECT_EQ(run_brisemont({"c:\\cdf"}), 1);
  EXPECT_EQ(capture.lines().back(), "  Unable to read c:\\data\\basins_1.shp");
  EXPECT_TRUE(tables().empty());
}

TEST_F(TablesRun, AMeanTableThatCannotBeOpenedEndsTheRunAfterOneRead) {
  kestrand::testing::make_dirs(dir.file("cdf/9_elev_CDF.csv"));  // the name is taken by a folder
  std::istringstream input("first\nsecond\n");
  const std::vector<Basin> basins = {{5, {box_ring(1000, 2000, 1020, 2020)}},
                                     {9, {box_ring(1040, 2040, 1050, 2050)}}};
  write_basin_shapefile(data("basins_1"), basins);
  write_control("c:\\data\\basins_1.shp\nelev\nIMEAN\n5\n9\n");
  ConsoleCapture capture;
  kestrand::console().set_input(&input);
  EXPECT_EQ(run_brisemont({"c:\\cdf"}), 1);
  Lines want = kBanner;
  want.push_back("  Cannot open c:\\cdf\\9_elev_CDF.csv");
  want.push_back(" Return to end program");
  EXPECT_EQ(capture.lines(), want);
  EXPECT_EQ(capture.text().substr(capture.text().size() - 23), " Return to end program ");  // no line end
  std::string rest;
  std::getline(input, rest);
  EXPECT_EQ(rest, "second");
  EXPECT_EQ(table("5_elev_CDF.csv").size(), 2u);  // the earlier table stays
}

// A basin stored as several records (map-sheet pieces, single parts of a multipart polygon, an
// island in a hole) is one basin in "I" and "IMEAN": its records' cells together, one table, in
// whatever order the list names the basins and the shapefile holds the records. The ring is the
// 8 x 8 cells of columns 1-8 and rows 3-10 without the 6 x 6 hole of columns 2-7 and rows 4-9, cut
// into a west and an east piece on a cell line; the island is the 2 x 2 cells of columns 4-5 and
// rows 6-7.
TEST_F(TablesRun, ABasinOfSeveralRecordsIsOneBasinInEveryOrder) {
  const Ring west = {{1000, 2000}, {1000, 2080}, {1040, 2080}, {1040, 2070}, {1010, 2070},
                     {1010, 2010}, {1040, 2010}, {1040, 2000}, {1000, 2000}};
  const Ring east = {{1040, 2000}, {1040, 2010}, {1070, 2010}, {1070, 2070}, {1040, 2070},
                     {1040, 2080}, {1080, 2080}, {1080, 2000}, {1040, 2000}};
  const Ring island = box_ring(1030, 2030, 1050, 2050);
  std::vector<float> ring, withIsland;
  for (int r = 3; r <= 10; ++r)
    for (int c = 1; c <= 8; ++c)
      if (!(c >= 2 && c <= 7 && r >= 4 && r <= 9)) ring.push_back(static_cast<float>(100 * r + c));
  withIsland = ring;
  for (int r = 6; r <= 7; ++r)
    for (int c = 4; c <= 5; ++c) withIsland.push_back(static_cast<float>(100 * r + c));
  const Basin other2{2, {box_ring(1090, 2090, 1100, 2100)}};  // cell (10, 1): 110
  const Basin other3{3, {box_ring(1090, 2000, 1100, 2010)}};  // cell (10, 10): 1010
  struct Case {
    std::string name;
    std::vector<Basin> basins;
    std::vector<float> values;
  };
  const std::vector<Case> cases = {
      {"two records in a row", {{1, {west}}, {1, {east}}, other2, other3}, ring},
      {"two records apart", {{1, {east}}, other2, other3, {1, {west}}}, ring},
      {"three records, one an island", {{1, {west}}, other2, {1, {island}}, other3, {1, {east}}}, withIsland},
  };
  for (const Case& c : cases) {
    for (const char* ids : {"1\n2\n3\n", "3\n2\n1\n", "2\n1\n3\n", "1\n"}) {
      SCOPED_TRACE(c.name + " listed " + ids);
      std::vector<float> values = c.values;
      const std::string cdf = cdf_table_text(values);
      ASSERT_EQ(run_with("I", ids, c.basins), 0);
      EXPECT_EQ(console, kBanner);
      EXPECT_EQ(kestrand::testing::read_text_file(dir.file("cdf/1_elev_CDF.csv")), cdf);
      if (std::string(ids) != "1\n") {
        EXPECT_EQ(table("2_elev_CDF.csv")[100], " " + list_field_r4(110.0f) + "," + list_field_r4(1.0f));
        EXPECT_EQ(table("3_elev_CDF.csv")[100], " " + list_field_r4(1010.0f) + "," + list_field_r4(1.0f));
      }
      ASSERT_EQ(run_with("IMEAN", ids, c.basins), 0);
      EXPECT_EQ(kestrand::testing::read_text_file(dir.file("cdf/1_elev_CDF.csv")), mean_table_text(c.values));
      for (const std::string& t : tables()) std::filesystem::remove(dir.file("cdf/" + t));
    }
  }
}

// A cell holding the grid's declared NODATA_VALUE is left out whatever the value: a block of cells
// missing under -9999, 32767 or 3.4028235e38 gives the tables of the -9999 grid, line for line. A
// block of NaN or infinities gives them too, with one WARNING line naming the grid.
TEST_F(TablesRun, AGridsOwnNodataIsLeftOutWhateverItsValue) {
  const std::vector<Basin> basins = {{1, {box_ring(1000, 2000, 1100, 2100)}},
                                     {2, {box_ring(1000, 2000, 1050, 2050)}}};
  auto write_block_grid = [&](const std::string& nodata, float missing) {
    std::string header = grid_header_text(10, 10, 1000.0, 2000.0, 10.0);
    header.replace(header.find("NODATA_value -9999"), 18, "NODATA_VALUE " + nodata);
    write_text_file(data("elev_1.hdr"), header);
    Bytes flt(400);
    for (int r = 1; r <= 10; ++r)
      for (int c = 1; c <= 10; ++c) {
        const bool block = r >= 3 && r <= 7 && c >= 2 && c <= 6;
        put_le<float>(&flt[static_cast<size_t>(4 * ((r - 1) * 10 + (c - 1)))],
                      block ? missing : static_cast<float>(100 * r + c));
      }
    write_binary_file(data("elev_1.flt"), flt);
  };
  auto outputs = [&](const std::string& type) {
    EXPECT_EQ(run_with(type, "1\n2\n", basins), 0);
    std::vector<std::string> texts;
    for (const std::string& t : tables())
      texts.push_back(kestrand::testing::read_text_file(dir.file("cdf/" + t)));
    return texts;
  };
  write_block_grid("-9999", -9999.0f);
  const std::vector<std::string> cdf = outputs("I");
  const std::vector<std::string> mean = outputs("IMEAN");
  ASSERT_EQ(cdf.size(), 2u);
  EXPECT_EQ(console, kBanner);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    std::string nodata;
    float missing;
    Lines warning;
  } cases[] = {
      {"32767", 32767.0f, {}},
      {"3.4028235e38", std::numeric_limits<float>::max(), {}},
      {"-3.4028235e38", -std::numeric_limits<float>::max(), {}},
      {"-9999",
       std::numeric_limits<float>::quiet_NaN(),
       {"  WARNING: 25 cells of c:\\data\\elev_1.flt hold no finite number (NaN or infinity); read as missing"}},
      {"-9999",
       inf,
       {"  WARNING: 25 cells of c:\\data\\elev_1.flt hold no finite number (NaN or infinity); read as missing"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nodata + " " + std::to_string(c.missing));
    write_block_grid(c.nodata, c.missing);
    EXPECT_EQ(outputs("I"), cdf);
    Lines want = kBanner;
    want.insert(want.end(), c.warning.begin(), c.warning.end());
    EXPECT_EQ(console, want);
    EXPECT_EQ(outputs("IMEAN"), mean);
  }
}

}  // namespace
}  // namespace kestrand::brisemont::testing
