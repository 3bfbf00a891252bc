// The fixed-field lines of the wing tables: the widths and columns of the wing, OFE and wing_
// lines, values too wide for their fields, and profiles of more than twenty points.
#include "ulvenar/wing_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/cell_budget.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "ulvenar/get_wing.h"

namespace kestrand::ulvenar {
namespace {

TEST(WingTableLines, WingLineOfOutfileHoldsItsSevenFields) {
  const std::string line = outfile_wing_line(12, 3, 2, 1, 2, 47.5, 161.57f);
  EXPECT_EQ(line, "        12,         3, 2, 1, 2,   47.50,  161.57");
  EXPECT_EQ(line.size(), 48u);
  // A network without an ID field gives -9999 as the reach.
  EXPECT_EQ(outfile_wing_line(-9999, 1, 1, 1, 1, 0.25, 0.0f).substr(0, 10), "     -9999");
}

TEST(WingTableLines, OfeLineHoldsItsProfilePairsAtFixedColumns) {
  const std::vector<OFEPOINT> three{{0.0f, 0.1f}, {0.5f, 0.125f}, {1.0f, 0.25f}};
  const std::string lines = outfile_ofe_lines(4, 17, 123.456, three);
  ASSERT_EQ(lines.back(), '\n');
  const std::string line = lines.substr(0, lines.size() - 1);
  EXPECT_EQ(line.size(), 99u);
  EXPECT_EQ(
      line,
      "        4,       17,    123.46, 3,      0.00,0.10000000,      0.50,0.12500000,      1.00,0.25000000");
  EXPECT_EQ(line[32], '3');                           // column 33: the point count
  EXPECT_EQ(line.substr(34 + 22, 10), "      0.50");  // point 2's x, columns 57 to 66
  const std::vector<OFEPOINT> two{{0.0f, 0.0f}, {1.0f, 0.0f}};
  EXPECT_EQ(outfile_ofe_lines(1, 1, 5.0, two).size(), 78u);  // 77 characters and the line end
}

TEST(WingTableLines, WingTableLineAndHeader) {
  const std::string line = wing_table_line(7, 150.0, 0.123456f, 3, 11);
  EXPECT_EQ(line, "         7,    150.00,  0.123456,        3,       11");
  EXPECT_EQ(line.size(), 52u);
  EXPECT_EQ(kWingTableHeader.size(), 36u);
}

TEST(WingTableLines, ValuesTooWideForTheirFieldsWidenIt) {
  struct Case {
    std::string line;
    std::string expected;
  };
  for (const Case& c : {
           Case{outfile_wing_line(1, 1, 1, 1, 1, 123456.789, 90.0f),
                "         1,         1, 1, 1, 1,123456.79,   90.00"},
           Case{outfile_wing_line(2147483647, 1, 100, 1, 1, 1.0, 0.0f),
                "2147483647,         1,100, 1, 1,    1.00,    0.00"},
           Case{wing_table_line(1, 12345678.0, 12345.5f, 1, 1),
                "         1,12345678.00,12345.500000,        1,        1"},
       }) {
    EXPECT_EQ(c.line, c.expected);
    EXPECT_EQ(c.line.find('*'), std::string::npos);
  }
}

TEST(WingTableLines, PointsBeyondTwentyContinueOnTheirOwnLine) {
  std::vector<OFEPOINT> points(21);
  for (size_t k = 0; k < points.size(); ++k) points[k] = {static_cast<float>(k) / 20.0f, 0.5f};
  const std::string lines = outfile_ofe_lines(1, 2, 10.0, points);
  const size_t first = lines.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(first, 33u + 20u * 22u);
  EXPECT_EQ(lines.substr(first + 1), "      1.00,0.50000000\n");
}

// The outputs on a 4 x 3 DEM of 10 m cells in a fresh folder, with DEM ID "t".
struct SmallOutputs {
  kestrand::testing::TempDir dir;
  DEM_TYPE dem;
  I8GRID_TYPE channelID;
  CHANNELNETWORK_TYPE net;
  WingOutputs outputs;
  ErrorList errors;

  SmallOutputs() {
    dem.SetHeader(4, 3, 100.0, 200.0, 10.0);
    dem.path = dir.path() + "/";
    dem.DEMID = "t";
    CreateGrid(channelID, {.templateHeader = &dem, .initialValue = 0.0f});
    net.nrecords = 2;
  }
  std::vector<float> cells(const std::string& prefix) const {
    const std::vector<unsigned char> bytes = kestrand::testing::read_binary_file(dir.file(prefix + "t.flt"));
    std::vector<float> v(bytes.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
  }
};

// A wing over the box of columns c1..c2 and rows r1..r2 whose cells `inWing` (flat in the box,
// row by row) belong to OFE 1 (cover 5, soil 6) or OFE 2 (cover 7, soil 8).
DRAINAGEWINGTYPE box_wing(int c1, int c2, int r1, int r2, const std::vector<std::int32_t>& ofeOfCell) {
  DRAINAGEWINGTYPE w;
  w.status = 0;
  w.width = 2.0f;
  w.length = 1.5f;
  w.slope = 0.25f;
  w.cover = 5;
  w.soil = 6;
  w.aspect = 90.0f;
  w.ofeIndex.allocate(c1, c2, r1, r2, 0);
  w.profileSlope.allocate(c1, c2, r1, r2, -9999.0f);
  size_t k = 0;
  for (int r = r1; r <= r2; ++r) {
    for (int c = c1; c <= c2; ++c, ++k) {
      w.ofeIndex.at(c, r) = ofeOfCell[k];
      if (ofeOfCell[k] > 0) w.profileSlope.at(c, r) = 0.1f * static_cast<float>(ofeOfCell[k]);
      if (ofeOfCell[k] > 0) ++w.nCells;
    }
  }
  w.ofe.resize(2);
  w.ofe[0] = {{{0.0f, 0.1f}, {1.0f, 0.2f}}, 5, 6, 1.0f};
  w.ofe[1] = {{{0.0f, 0.2f}, {1.0f, 0.375f}}, 7, 8, 0.5f};
  return w;
}

TEST(WingOutputs, TablesInMetresAndCellsPaintedOnlyWhereTheWingLies) {
  SmallOutputs o;
  kestrand::testing::ConsoleCapture cap;
  o.outputs.OpenWingOutputs(o.dem, o.channelID, o.errors);
  const DRAINAGEWINGTYPE first = box_wing(1, 2, 1, 2, {1, 1, 2, 2});
  o.outputs.WriteWing(o.net, 1, 1, first, 2, 2, o.errors);
  // The second wing's box covers the first's cells (2, 1) and (2, 2), which are not its own.
  const DRAINAGEWINGTYPE second = box_wing(2, 3, 1, 3, {0, 1, 0, 2, 1, 1});
  o.outputs.WriteWing(o.net, 2, 2, second, 2, 2, o.errors);
  o.outputs.CloseWingTables(o.errors, console());
  o.outputs.WriteCheckRasters(console());

  EXPECT_EQ(kestrand::testing::read_text_file(o.dir.file("wing_t.csv")),
            std::string(kWingTableHeader) + "\n" + "         1,     15.00,  0.250000,        5,        6\n" +
                "         2,     15.00,  0.250000,        5,        6\n");
  const std::vector<std::string> out =
      kestrand::testing::split_lines(kestrand::testing::read_text_file(o.dir.file("outfile_t.csv")));
  ASSERT_GE(out.size(), 6u);
  // No ID field in the network: -9999 for the reach; widths and lengths in metres.
  EXPECT_EQ(out[0], "     -9999,         1, 2, 2, 2,   20.00,   90.00");
  EXPECT_EQ(out[1], "        5,        6,     10.00, 2,      0.00,0.10000000,      1.00,0.20000000");
  EXPECT_EQ(out[2], "        7,        8,      5.00, 2,      0.00,0.20000000,      1.00,0.37500000");
  EXPECT_EQ(out[3].substr(10, 11), ",         2");

  const std::vector<float> ofe = o.cells("OFEcheck_");
  const std::vector<float> cover = o.cells("covcheck_");
  const std::vector<float> slope = o.cells("outslope_");
  ASSERT_EQ(ofe.size(), 12u);
  // Row 1: (1,1) and (2,1) of wing 1 (OFE 1), (3,1) of wing 2 (OFE 1); row 2: wing 1's OFE 2 on
  // (1,2) and (2,2), wing 2's OFE 2 on (3,2); row 3: wing 2's OFE 1 on (2,3) and (3,3).
  EXPECT_EQ(ofe, (std::vector<float>{1, 1, 1, 0, 2, 2, 2, 0, 0, 1, 1, 0}));
  EXPECT_EQ(cover, (std::vector<float>{5, 5, 5, 0, 7, 7, 7, 0, 0, 5, 5, 0}));
  EXPECT_FLOAT_EQ(slope[4], 0.2f);
  EXPECT_EQ(slope[3], -9999.0f);
  const std::vector<std::string> lines = cap.lines();
  EXPECT_EQ(lines[0], " Number of wings: 2");
  EXPECT_EQ(lines[1], " Created output csv file " + o.dir.file("outfile_t.csv"));
  EXPECT_EQ(lines[4], " Created flt raster " + o.dir.file("idcheck_t"));
}

// The cover, soil and OFE check rasters equal three grids painted cell by cell, wing after wing,
// as the wings come (a later wing's cell overwrites an earlier one's), on seeded random wings whose
// boxes overlap and whose OFE counts and classes vary.
TEST(WingOutputs, ClassCheckRastersEqualPlainPaintingOfEveryWing) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SmallOutputs o;
    o.dem.SetHeader(16, 12, 100.0, 200.0, 10.0);
    DestroyGrid(o.channelID);
    CreateGrid(o.channelID, {.templateHeader = &o.dem, .initialValue = 0.0f});
    kestrand::testing::ConsoleCapture cap;
    o.outputs.OpenWingOutputs(o.dem, o.channelID, o.errors);
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::int32_t> cover(16 * 12, 0), soil(16 * 12, 0), ofe(16 * 12, 0);
    const int wings = pick(3, 9);
    for (int id = 1; id <= wings; ++id) {
      const int c1 = pick(1, 12), r1 = pick(1, 9);
      const int c2 = std::min(16, c1 + pick(0, 5)), r2 = std::min(12, r1 + pick(0, 4));
      DRAINAGEWINGTYPE w;
      w.status = 0;
      w.width = 1.0f;
      w.ofe.resize(static_cast<size_t>(pick(1, 4)));
      for (OFETYPE& f : w.ofe) {
        f.cover = pick(1, 40);
        f.soil = pick(100, 140);
        f.profile = {{0.0f, 0.1f}, {1.0f, 0.2f}};
      }
      w.ofeIndex.allocate(c1, c2, r1, r2, 0);
      w.profileSlope.allocate(c1, c2, r1, r2, -9999.0f);
      for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
          const int k = pick(0, static_cast<int>(w.ofe.size()));
          w.ofeIndex.at(c, r) = k;
          if (k == 0) continue;
          ++w.nCells;
          const size_t at = static_cast<size_t>((r - 1) * 16 + (c - 1));
          cover[at] = w.ofe[static_cast<size_t>(k - 1)].cover;
          soil[at] = w.ofe[static_cast<size_t>(k - 1)].soil;
          ofe[at] = k;
        }
      }
      o.outputs.WriteWing(o.net, 1, id, w, 1, 1, o.errors);
    }
    o.outputs.CloseWingTables(o.errors, console());
    o.outputs.WriteCheckRasters(console());
    auto as_cells = [](const std::vector<std::int32_t>& v) { return std::vector<float>(v.begin(), v.end()); };
    EXPECT_EQ(o.cells("covcheck_"), as_cells(cover));
    EXPECT_EQ(o.cells("soilcheck_"), as_cells(soil));
    EXPECT_EQ(o.cells("OFEcheck_"), as_cells(ofe));
  }
}

TEST(WingOutputs, CheckGridsThatCannotBeCreated) {
  SmallOutputs o;
  // No grid may hold a cell in memory and the run has no scratch folder.
  CellBudgetScope budget(0);
  kestrand::testing::ConsoleCapture cap;
  EXPECT_THROW(o.outputs.OpenWingOutputs(o.dem, o.channelID, o.errors), RunStopped);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_FALSE(lines.empty());
  // The slope check grid is reported and skipped; the wing-ID grid, which the delineation
  // marks, ends the run.
  EXPECT_NE(std::find(lines.begin(), lines.end(), " CreateGrid failed for outslope"), lines.end());
  EXPECT_EQ(lines.back(), "CreateGrid failed for wingID");
}

// The outslope and OFE-number grids painted from the spilled cells when the rasters are written
// give the same six rasters (data and headers, byte for byte) and the same console lines as the
// grids held and painted wing by wing, on seeded random overlapping wings, some without a profile
// gradient; and idcheck_ written from the channel-node IDs in 4 bytes a cell equals the 8-byte form.
TEST(WingOutputs, SpilledPaintingGivesTheRastersOfHeldGrids) {
  enum Mode { kSpilled, kHeld, kSpilledNarrowIds };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::string> lines[3];
    std::vector<std::vector<unsigned char>> files[3];
    for (const Mode mode : {kSpilled, kHeld, kSpilledNarrowIds}) {
      const bool spill = mode != kHeld;
      SmallOutputs o;
      o.dem.SetHeader(16, 12, 100.0, 200.0, 10.0);
      DestroyGrid(o.channelID);
      CreateGrid(o.channelID, {.templateHeader = &o.dem, .initialValue = 0.0f});
      // Node cells hold their negative numbers; large numbers too.
      for (size_t i = 0; i < o.channelID.cells.size(); ++i)
        o.channelID.cells[i] = static_cast<std::int64_t>(i % 7) - 3 + (i % 11 == 0 ? 2000000000 : 0);
      I4GRID_TYPE narrow;
      if (mode == kSpilledNarrowIds) {
        ASSERT_TRUE(narrow_channel_ids(o.channelID, narrow));
      }
      kestrand::testing::ConsoleCapture cap;
      o.outputs.OpenWingOutputs(o.dem, o.channelID, o.errors, spill);
      if (mode == kSpilledNarrowIds) o.outputs.useNarrowChannelIds(narrow);
      std::mt19937 rng(seed);
      auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
      const int wings = pick(3, 9);
      for (int id = 1; id <= wings; ++id) {
        const int c1 = pick(1, 12), r1 = pick(1, 9);
        const int c2 = std::min(16, c1 + pick(0, 5)), r2 = std::min(12, r1 + pick(0, 4));
        const bool withSlope = pick(0, 3) != 0;
        DRAINAGEWINGTYPE w;
        w.status = 0;
        w.width = 1.0f;
        w.ofe.resize(static_cast<size_t>(pick(1, 4)));
        for (OFETYPE& f : w.ofe) {
          f.cover = pick(1, 40);
          f.soil = pick(100, 140);
          f.profile = {{0.0f, 0.1f}, {1.0f, 0.2f}};
        }
        w.ofeIndex.allocate(c1, c2, r1, r2, 0);
        if (withSlope) w.profileSlope.allocate(c1, c2, r1, r2, -9999.0f);
        for (int r = r1; r <= r2; ++r) {
          for (int c = c1; c <= c2; ++c) {
            const int k = pick(0, static_cast<int>(w.ofe.size()));
            w.ofeIndex.at(c, r) = k;
            const float slope = static_cast<float>(pick(0, 1000)) / 997.0f;
            if (withSlope && k > 0) w.profileSlope.at(c, r) = slope;
            if (k > 0) ++w.nCells;
          }
        }
        o.outputs.WriteWing(o.net, 1, id, w, 1, 1, o.errors);
      }
      o.outputs.CloseWingTables(o.errors, console());
      o.outputs.WriteCheckRasters(console());
      for (std::string line : cap.lines()) {
        const size_t at = line.find(o.dir.path());
        if (at != std::string::npos) line.replace(at, o.dir.path().size(), "<dir>");
        lines[mode].push_back(line);
      }
      for (const char* prefix :
           {"outslope_", "idcheck_", "wingID_", "covcheck_", "soilcheck_", "OFEcheck_"}) {
        for (const char* ext : {"t.flt", "t.hdr"}) {
          files[mode].push_back(kestrand::testing::read_binary_file(o.dir.file(std::string(prefix) + ext)));
          EXPECT_FALSE(files[mode].back().empty()) << prefix << ext;
        }
      }
    }
    EXPECT_EQ(lines[kSpilled], lines[kHeld]);
    EXPECT_EQ(lines[kSpilledNarrowIds], lines[kHeld]);
    EXPECT_EQ(lines[kHeld].size(), 14u);  // two table lines and two for each raster
    EXPECT_EQ(files[kSpilled], files[kHeld]);
    EXPECT_EQ(files[kSpilledNarrowIds], files[kHeld]);
  }
}

}  // namespace
}  // namespace kestrand::ulvenar
