/*
 * Checks how a table, a shape file and its index become reach records, and how those records are
 * linked into a channel network. Two tests pass texts straight to the number readers; the others
 * share a fixture with a small grid, whose read step runs the reader while the console is
 * captured. A run that stops comes back as status 1, so its messages are compared like any other
 * output. Cells are numbered from 1 at the north-west corner, with a border ring around them at
 * row and column 0 and one past the last.
 */
#include "mirrabel/reach_shapefile.h"
#include "mirrabel/bank_tracing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mirrabel/reach_network.h"
#include "mirrabel_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

// The text is cut to its first twelve characters before blanks are dropped, so "1 2" gives 12 but
// twelve blanks followed by 123 give 0. A text with nothing left counts as 0, not as an error.
TEST(DbfValues, IntegerTextsReadInTwelveCharacters) {
  const std::vector<std::pair<std::string, std::int32_t>> good = {{"       5", 5},
                                                                  {"", 0},
                                                                  {"        ", 0},
                                                                  {"  -12", -12},
                                                                  {"1 2", 12},
                                                                  {"+7", 7},
                                                                  {std::string(12, ' ') + "123", 0},
                                                                  {"000000000042", 42},
                                                                  {std::string("  9\0\0", 5), 9}};
  for (const auto& [text, value] : good) {
    std::int32_t v = -1;
    EXPECT_TRUE(dbf_integer(text, v)) << text;
    EXPECT_EQ(v, value) << text;
  }
  // 99999999999 fits into twelve characters but not into 32 bits, so it must be refused rather
  // than wrap.
  for (const std::string text : {"abc", "1.5", "99999999999", "--1"}) {
    std::int32_t v = 0;
    EXPECT_FALSE(dbf_integer(text, v)) << text;
  }
}

// Without a decimal point the last digit counts as tenths: "    425" is 42.5 and "-5" is -0.5. A
// written point overrides that. The cut at seven characters comes first, so "      3.25" keeps six
// blanks and the 3, giving 0.3.
TEST(DbfValues, WidthTextsReadInSevenCharactersWithOneImpliedDecimal) {
  const std::vector<std::pair<std::string, float>> good = {{"   4.25", 4.25f},
                                                           {"    425", 42.5f},
                                                           {"      3.25", 0.3f},
                                                           {"12.3456789", 12.3456f},
                                                           {"       ", 0.0f},
                                                           {"     35", 3.5f},
                                                           {"-5", -0.5f},
                                                           {"  1.5E1", 15.0f},
                                                           {".5", 0.5f},
                                                           {"7.", 7.0f},
                                                           {"", 0.0f}};
  for (const auto& [text, value] : good) {
    float v = -1.0f;
    EXPECT_TRUE(dbf_width(text, v)) << text;
    EXPECT_EQ(v, value) << text;
  }
  for (const std::string text : {"wide", "1.2.3", "-", "1E", "3 m"}) {
    float v = 0.0f;
    EXPECT_FALSE(dbf_width(text, v)) << text;
  }
}

// The grid spans x 1000 to 1100 and y 2000 to 2080. Files are written under base(), while messages
// name them through DATAPATH and SHAPEFILE, hence c:\data\reaches in the expected lines.
class Reaches : public ::testing::Test {
 protected:
  void SetUp() override {
    d.console = &kestrand::console();
    d.DATAPATH = "c:\\data\\";
    d.GRIDID = "v1";
    d.SHAPEFILE = "reaches";
    d.NCOLS = 10;
    d.NROWS = 8;
    d.XLL = 1000.0;
    d.YLL = 2000.0;
    d.CELLSIZE = 10.0f;
  }
  // The map point of the centre of cell (col, row).
  static std::pair<double, double> at(int col, int row) {
    // Rows count down from the top edge at 2080, so at(5, 4) is (1045, 2045).
    return {1000.0 + 10.0 * col - 5.0, 2000.0 + 80.0 - 10.0 * row + 5.0};
  }
  int read(std::vector<std::string>& lines) {
    ConsoleCapture cap("\n");
    const int status = kestrand::run_main([&] {
      read_reaches(d);
      return 0;
    });
    lines = cap.lines();
    return status;
  }
  std::string base() const { return files.data("reaches"); }
  MirrabelFiles files;
  MirrabelData d;
};

TEST_F(Reaches, PointCellsTruncateTowardZero) {
  std::int32_t c = 0, r = 0;
  point_cell(d, 1025.0, 2002.0, c, r);  // x = XLL + 2.5 cells, y = YLL + 0.2 cells
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 8);
  // Distances from the lower left corner are truncated before the cell number is formed. 995 is
  // -0.5 cells, which becomes 0 and gives column 1, so a point just west still lands in the grid.
  // 2085 is 8.5 cells up, which becomes 8, and 8 rows minus 8 is row 0 on the ring.
  point_cell(d, 995.0, 2085.0, c, r);  // less than a cell west; half a cell north
  EXPECT_EQ(c, 1);
  EXPECT_EQ(r, 0);
  point_cell(d, 985.0, 1995.0, c, r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 8);
  point_cell(d, 1.0e300, -1.0e300, c, r);  // far off: beyond the ring, no overflow
  EXPECT_GT(c, d.NCOLS + 1);
  EXPECT_GT(r, d.NROWS + 1);
}

TEST_F(Reaches, FieldsInAnyOrderGiveIDWidthAndLakePerRecord) {
  // OBJECTID, FID and IDS must not be taken for the ID field although they contain its letters;
  // only the whole name matches.
  ASSERT_TRUE(write_reaches(
      base(), {{7, 4.25f, {at(2, 2), at(3, 3)}, 11}, {3, 42.5f, {at(5, 5), at(6, 5), at(7, 5)}, 0}},
      {"LAKE_ID", "OBJECTID", "ACW_M", "FID", "ID", "IDS"}));
  std::vector<std::string> lines;
  ASSERT_EQ(read(lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{" dbf file includes lake ID field", " Number of reaches: 2"}));
  ASSERT_EQ(d.REACH.size(), 2u);
  EXPECT_EQ(d.REACH[0].ID, 7);
  EXPECT_EQ(d.REACH[0].CW, 4.25f);
  EXPECT_EQ(d.REACH[0].LAKEID, 11);
  EXPECT_EQ(d.REACH[1].ID, 3);
  EXPECT_EQ(d.REACH[1].CW, 42.5f);
  EXPECT_EQ(d.REACH[1].COL, (std::vector<std::int32_t>{5, 6, 7}));
  EXPECT_EQ(d.REACH[1].ROW, (std::vector<std::int32_t>{5, 5, 5}));
  EXPECT_EQ(d.MINID, 3);
  EXPECT_EQ(d.MAXID, 7);
  // The class grids, made with IDGRID, exist with their start values.
  prepare_hillslopes(d);
  EXPECT_EQ(d.IDGRID.fire_class(1, 1), -9999);
  EXPECT_EQ(d.IDGRID.fire_slope(10, 8), -1.0f);
  EXPECT_EQ(d.IDGRID.fire_veg(10, 8), -9999);
  EXPECT_EQ(d.IDGRID.hillslope_id(10, 8), 0);
  EXPECT_EQ(d.IDGRID.ncols() * d.IDGRID.nrows(), 80);
}

TEST_F(Reaches, TablesWithoutOrWithTwiceAFieldStop) {
  const std::string dbf = " in c:\\data\\reaches.dbf";
  // Width and lake fields are matched by how their names begin, so ACW_M clashes with ACW_FT and
  // LAKE_ID with Lake2, whatever the case. The first lake field is announced once found, which
  // puts that line before the stop. No reach count is printed, since the fields are checked first.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"OBJECTID", "FID", "IDS", "ACW_M"}, {"  No ID field" + dbf}},
      {{"ID", "WIDTH"}, {"  No ACW field" + dbf}},
      {{"ID", "ACW_M", "ACW_FT"}, {"  More than one ACW field" + dbf}},
      {{"LAKE_ID", "ID", "Lake2", "ACW_M"},
       {" dbf file includes lake ID field", "  More than one lake field" + dbf}},
  };
  for (const auto& [fields, expected] : cases) {
    ASSERT_TRUE(write_reaches(base(), {{1, 1.0f, {at(2, 2), at(2, 3)}, 0}}, fields));
    std::vector<std::string> lines;
    EXPECT_EQ(read(lines), 1);
    std::vector<std::string> want = expected;
    want.push_back("  RETURN TO STOP");
    EXPECT_EQ(lines, want) << fields.front();
  }
}

TEST_F(Reaches, IndexOfElevenRecordsAgainstTwelveStops) {
  std::vector<Reach> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back({i, 1.0f, {at(i % 10 + 1, 2), at(i % 10 + 1, 3)}, 0});
  ASSERT_TRUE(write_reaches(base(), twelve));
  Bytes shx = kestrand::testing::read_binary_file(base() + ".shx");
  // The index header states its length in 16-bit words, 50 for itself and 4 per record, so 94
  // words claim eleven records. All twelve entries stay in the file: the count comes from this
  // length, not from the file size.
  put_be<std::int32_t>(&shx[24], 50 + 4 * 11);
  kestrand::testing::write_binary_file(base() + ".shx", shx);
  std::vector<std::string> lines;
  EXPECT_EQ(read(lines), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       " Number of reaches: 12",
                       " Shapefile mismatch in c:\\data\\reaches.shx and c:\\data\\reaches.dbf",
                       " shx num_rec = 11", " dbf nreaches = 12", "  RETURN TO STOP"}));
}

TEST_F(Reaches, CountlessHeaderCountsRecordsAndAStrayOffsetIsReported) {
  ASSERT_TRUE(
      write_reaches(base(), {{1, 1.0f, {at(2, 2), at(2, 3)}, 0}, {2, 1.0f, {at(4, 4), at(4, 5)}, 0}}));
  Bytes dbf = kestrand::testing::read_binary_file(base() + ".dbf");
  // Bytes 4 to 7 hold the table's record count; with 0 there, the reader has to count the records
  // itself.
  put_le<std::uint32_t>(&dbf[4], 0);
  kestrand::testing::write_binary_file(base() + ".dbf", dbf);
  Bytes shx = kestrand::testing::read_binary_file(base() + ".shx");
  // The second index entry starts at byte 108, after the 100-byte header and one 8-byte entry.
  // Offsets are in 16-bit words, so 999 is reported as byte 1998.
  put_be<std::int32_t>(&shx[108], 999);
  kestrand::testing::write_binary_file(base() + ".shx", shx);
  std::vector<std::string> lines;
  ASSERT_EQ(read(lines), 0);
  // The index's stray offset is reported; the reader goes on at its own position.
  const std::int64_t second = 100 + 8 + 44 + 4 + 2 * 16;
  // The first number is the reader's own position, 188: the file header plus a first record with
  // one part and two points.
  EXPECT_EQ(lines,
            (std::vector<std::string>{" Number of reaches: 2", " " + std::to_string(second) + " 1998"}));
  EXPECT_EQ(d.REACH[1].COL, (std::vector<std::int32_t>{4, 4}));
}

// A header length shorter than the table's field descriptors would start every record inside them:
// the table is refused with its name and the reason before any reach is read.
TEST_F(Reaches, HeaderLengthShortOfItsDescriptorsStops) {
  ASSERT_TRUE(write_reaches(base(), {{1, 1.0f, {at(2, 2), at(2, 3)}, 0}}, {"ID", "ACW_M", "FID"}));
  Bytes dbf = kestrand::testing::read_binary_file(base() + ".dbf");
  // Three fields need 32 + 3 * 32 + 1 = 129 bytes; 97 is enough for two.
  put_le<std::uint16_t>(&dbf[8], 33 + 2 * 32);
  kestrand::testing::write_binary_file(base() + ".dbf", dbf);
  std::vector<std::string> lines;
  EXPECT_EQ(read(lines), 1);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"  Unable to read c:\\data\\reaches.dbf: Header length 97 is below "
                                      "the 129 bytes its field descriptors need",
                                      "  RETURN TO STOP"}));
  EXPECT_TRUE(d.REACH.empty());
}

TEST_F(Reaches, MissingAndDamagedFilesStop) {
  ASSERT_TRUE(
      write_reaches(base(), {{1, 1.0f, {at(2, 2), at(2, 3)}, 0}, {2, 1.0f, {at(4, 4), at(4, 5)}, 0}}));
  struct Case {
    std::string name;
    std::string file;
    size_t keep;  // bytes kept; 0 removes the file
    std::string line;
  };
  // At 200 bytes the shape file still holds its header and the whole first record, which ends at
  // byte 188, so reading fails in the second. At 104 bytes the index breaks off inside its first
  // entry.
  const std::vector<Case> cases = {
      {"no dbf", ".dbf", 0, "  Unable to open file c:\\data\\reaches.dbf"},
      {"no shp", ".shp", 0, "  Error opening c:\\data\\reaches.shp"},
      {"no shx", ".shx", 0, "  Error opening c:\\data\\reaches.shx"},
      {"short shp", ".shp", 200, "  Unable to read c:\\data\\reaches.shp"},
      {"short shx", ".shx", 104, "  Unable to read c:\\data\\reaches.shx"},
      {"short dbf", ".dbf", 100, "  Unable to read c:\\data\\reaches.dbf"},
  };
  for (const Case& c : cases) {
    // These bytes are written back at the end of the pass, so each case damages one file only.
    const Bytes whole = kestrand::testing::read_binary_file(base() + c.file);
    if (c.keep == 0) {
      std::filesystem::remove(base() + c.file);
    } else {
      kestrand::testing::write_binary_file(base() + c.file,
                                           Bytes(whole.begin(), whole.begin() + static_cast<long>(c.keep)));
    }
    std::vector<std::string> lines;
    EXPECT_EQ(read(lines), 1) << c.name;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[lines.size() - 2], c.line) << c.name;
    EXPECT_EQ(lines.back(), "  RETURN TO STOP") << c.name;
    kestrand::testing::write_binary_file(base() + c.file, whole);
  }
}

// Points run upstream, and each point after the first marks its cell with the reach's ID. The ID
// found in a reach's first cell is its downstream reach: B and C start at (5, 4), which A marked
// with 10, while A starts in an unmarked cell and gets 0.
TEST_F(Reaches, NetworkLinksReachesThroughTheirFirstCells) {
  // A from the outlet (3, 7) up to the junction (5, 4); B and C start at the junction.
  const Reach A{10, 5.0f, {at(3, 7), at(4, 6), at(5, 5), at(5, 4)}, 0};
  const Reach B{20, 2.0f, {at(5, 4), at(4, 3), at(3, 2)}, 0};
  const Reach C{30, 3.0f, {at(5, 4), at(6, 3), at(7, 2)}, 0};
  // D starts on the border ring north of the grid.
  const Reach D{40, 1.0f, {{1085.0, 2085.0}, at(9, 1)}, 0};
  ASSERT_TRUE(write_reaches(base(), {A, B, C, D}));
  std::vector<std::string> lines;
  ASSERT_EQ(read(lines), 0);
  // Reach D is held as e because d is the fixture's data. Its first point falls in cell (9, 0), so
  // its DOWNID is the ring's value and not a reach's ID.
  const ReachRecord &a = d.REACH[0], &b = d.REACH[1], &c = d.REACH[2], &e = d.REACH[3];
  EXPECT_EQ(b.DOWNID, 10);
  EXPECT_EQ(c.DOWNID, 10);
  EXPECT_EQ(a.NUP, 2);
  EXPECT_EQ(a.UPREACH, (std::vector<std::int32_t>{20, 30}));
  EXPECT_EQ(a.DOWNID, 0);
  EXPECT_EQ(e.DOWNID, kRingReach);
  EXPECT_EQ(e.NUP, 0);
  // Channel cells: every point after the first; A's first cell unmarked, the ring kept.
  EXPECT_EQ(d.NGRID.val(3, 7), 0);
  EXPECT_EQ(d.NGRID.val(5, 4), 10);
  EXPECT_EQ(d.NGRID.val(3, 2), 20);
  EXPECT_EQ(d.NGRID.val(7, 2), 30);
  EXPECT_EQ(d.NGRID.val(9, 1), 40);
  EXPECT_EQ(d.NGRID.val(9, 0), kRingReach);
  EXPECT_EQ(d.NGRID.val(0, 4), kRingReach);
  EXPECT_EQ(d.NGRID.val(11, 9), kRingReach);
}

TEST_F(Reaches, TenUpstreamReachesAreKeptAndASelfLinkIsNot) {
  std::vector<Reach> reaches = {{1, 1.0f, {at(1, 8), at(5, 5)}, 0}};
  for (int i = 0; i < 10; ++i) reaches.push_back({100 + i, 1.0f, {at(5, 5), at(1 + i % 10, 1)}, 0});
  // Reach 7's second point lies in its first cell.
  reaches.push_back({7, 1.0f, {at(9, 7), at(9, 7), at(10, 7)}, 0});
  ASSERT_TRUE(write_reaches(base(), reaches));
  std::vector<std::string> lines;
  ASSERT_EQ(read(lines), 0);
  EXPECT_EQ(d.REACH[0].NUP, 10);
  EXPECT_EQ(d.REACH[0].UPREACH.back(), 109);
  const ReachRecord& self = d.REACH.back();
  // The second point marks the first cell with 7, so the reach finds itself downstream. DOWNID
  // keeps that, but the reach must not appear in its own upstream list, where it would form a
  // loop.
  EXPECT_EQ(self.DOWNID, 7);
  EXPECT_EQ(self.NUP, 0);
  EXPECT_TRUE(self.UPREACH.empty());
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
