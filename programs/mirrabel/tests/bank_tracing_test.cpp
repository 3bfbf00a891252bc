#include "mirrabel/bank_tracing.h"
#include "mirrabel/outline_interior.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hillslope_fixture.h"
#include "mirrabel/channel_edges.h"
#include "mirrabel_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

// A 5 x 5 grid whose channel cell (3, 3) has all eight neighbours draining into it; each neighbour
// is a hillslope of one cell.
MirrabelData star(std::int32_t centre_dir) {
  MirrabelData d = hillslope_data(5, 5);
  for (std::size_t k = 1; k <= 8; ++k) d.DIR.val(3 + DC[k], 3 + DR[k]) = CHKDIR[k];
  d.NGRID.set(3, 3, 6);
  d.DIR.val(3, 3) = centre_dir;
  return d;
}

// The bank of each neighbour 1..8 after the sweep: '+' right, '-' left, '.' not traced.
std::string banks(const MirrabelData& d) {
  std::string s;
  for (std::size_t k = 1; k <= 8; ++k) {
    const std::int32_t id = d.IDGRID.hillslope_id(3 + DC[k], 3 + DR[k]);
    s += id == 6 ? '+' : id == -6 ? '-' : '.';
  }
  return s;
}

ReachRecord one_point_reach(std::int32_t id, std::int32_t c, std::int32_t r) {
  ReachRecord reach;
  reach.ID = id;
  reach.NPOINTS = 1;
  reach.COL = {c};
  reach.ROW = {r};
  return reach;
}

TEST(BankSweep, HeadCellSwitchesAtTheOppositeNeighbour) {
  struct Case {
    std::int32_t dir;
    std::string banks;  // neighbours E, SE, S, SW, W, NW, N, NE
  };
  const std::vector<Case> cases = {
      {1, ".+++----"},    // DOWN 1: right 2, 3, 4; left 5 to 8
      {16, "----.+++"},   // DOWN 5: right 6, 7, 8; left 1 to 4
      {128, "+++----."},  // DOWN 8: right 1, 2, 3; left 4 to 7
      {3, "+++-----"},    // not a D8 code: DOWN 0, all eight swept, switch at 4
      {0, "+++-----"},    // DIR outside 1..128 at the head cell: DOWN 0 as well
  };
  for (const Case& c : cases) {
    MirrabelData d = star(c.dir);
    trace_reach_banks(d, one_point_reach(6, 3, 3));
    EXPECT_EQ(banks(d), c.banks) << c.dir;
    const auto right = static_cast<std::int32_t>(std::count(c.banks.begin(), c.banks.end(), '+'));
    EXPECT_EQ(d.SLOPE[6].NCELL, right);
    EXPECT_EQ(d.SLOPE[-6].NCELL,
              8 - right - static_cast<std::int32_t>(std::count(c.banks.begin(), c.banks.end(), '.')));
    EXPECT_EQ(static_cast<std::int32_t>(d.RIGHT.COL.size()), right);
  }
}

TEST(BankSweep, PointsAlongTheReachSwitchAtChannelCellsOfTheSwitchReach) {
  // A non-headwater reach of one point with upstream reaches 8 (width 2) and 9 (width 5): the switch
  // is reach 9, whose channel cells lie north-west and south of the point.
  MirrabelData d = star(1);
  d.NGRID.set(2, 2, 9);  // NW
  d.NGRID.set(3, 4, 9);  // S
  d.NGRID.set(4, 2, 8);  // NE
  d.REACH = {ReachRecord(), ReachRecord()};
  d.REACH[0].ID = 8;
  d.REACH[0].CW = 2.0f;
  d.REACH[1].ID = 9;
  d.REACH[1].CW = 5.0f;
  d.reach_position = {{8, 1}, {9, 2}};
  ReachRecord reach = one_point_reach(6, 3, 3);
  reach.NUP = 2;
  reach.UPREACH = {8, 9};
  trace_reach_banks(d, reach);
  // DOWN 1: first run 2..8: SE right; S (reach 9) switches left: SW, W left; NW (reach 9) again
  // left; N left; NE channel.
  EXPECT_EQ(banks(d), ".+.--.-.");

  // With the second switch cell in the second run the bank turns back: DOWN 5 (west), first run
  // 6..8: NW (9) switches left, N left, NE channel; second run 1..4: E left, SE left, S (9) turns
  // back to the right, SW right.
  MirrabelData e = star(16);
  e.NGRID.set(2, 2, 9);
  e.NGRID.set(3, 4, 9);
  e.NGRID.set(4, 2, 8);
  e.REACH = d.REACH;
  e.reach_position = d.reach_position;
  trace_reach_banks(e, reach);
  EXPECT_EQ(banks(e), "--.+..-.");

  // Upstream widths all 0: no switch at the point; everything on the right bank.
  MirrabelData f = star(1);
  f.REACH = d.REACH;
  f.REACH[0].CW = f.REACH[1].CW = 0.0f;
  f.reach_position = d.reach_position;
  trace_reach_banks(f, reach);
  EXPECT_EQ(banks(f), ".+++++++");
}

TEST(BankSweep, UnsweptPointsAndBorderNeighbours) {
  // A point whose DIR is 0 (or -1) is not swept.
  MirrabelData d = star(0);
  ReachRecord reach = one_point_reach(6, 3, 3);
  reach.NUP = 1;
  reach.UPREACH = {7};
  trace_reach_banks(d, reach);
  EXPECT_EQ(banks(d), "........");

  // A head cell in the grid's corner: its neighbours on the ring are never traced, while the one
  // opposite its flow still switches the bank.
  MirrabelData e = hillslope_data(3, 3);
  e.DIR.val(1, 1) = code_towards(-1, 0);  // west, off the grid: DOWN 5, switch at east
  e.DIR.val(2, 1) = code_towards(-1, 0);
  e.DIR.val(1, 2) = code_towards(0, -1);
  trace_reach_banks(e, one_point_reach(4, 1, 1));
  EXPECT_EQ(e.IDGRID.hillslope_id(2, 1), -4);
  EXPECT_EQ(e.IDGRID.hillslope_id(1, 2), -4);
  EXPECT_EQ(e.SLOPE[4].NCELL, 0);
  EXPECT_EQ(e.IDGRID.hillslope_id(0, 1), kRingHillslope);
}

TEST(BankSweep, BanksStartAt500EntriesPerPointAndGrowAsTracesNeedThem) {
  MirrabelData d = hillslope_data(30, 3);
  ReachRecord reach;
  reach.ID = 2;
  reach.NPOINTS = 7;
  for (std::int32_t i = 0; i < 7; ++i) {
    reach.COL.push_back(20 - i);
    reach.ROW.push_back(2);
  }
  ReachStart s = start_reach(d, reach);
  EXPECT_EQ(d.RIGHT.SIZE, 3500);
  EXPECT_EQ(d.LEFT.SIZE, 3500);
  EXPECT_TRUE(s.head);
  EXPECT_EQ(s.C, 14);
  EXPECT_EQ(s.R, 2);
  reach.NUP = 1;
  s = start_reach(d, reach);
  EXPECT_FALSE(s.head);  // a reach with upstream reaches has no head cell

  // Appending a trace that would fill the bank: NCELL + N + 500 x NPOINTS.
  d.SLOPE[2].NCELL = 3000;
  d.trace.resize(1000);
  append_trace(d, reach, 2, 499);
  EXPECT_EQ(d.RIGHT.SIZE, 3500);
  append_trace(d, reach, 2, 1);
  EXPECT_EQ(d.RIGHT.SIZE, 3000 + 499 + 1 + 3500);
  EXPECT_EQ(d.SLOPE[2].NCELL, 3500);
}

// A straight channel along row 11 of a 41 x 21 grid, flowing east, inside a strip of channel outline
// from y = 9.5 to 11.5; hillslopes drain north and south into it.
TEST(BankTracing, StraightChannelGivesOneHillslopeOnEachSide) {
  MirrabelFiles files;
  files.write_edges("s1", {{{{0.5, 0.5, 40.5, 40.5, 0.5}, {9.5, 11.5, 11.5, 9.5, 9.5}}}});
  MirrabelData d = hillslope_data(41, 21);
  d.DATAPATH = "c:\\data\\";
  d.GRIDID = "s1";
  EdgeMapFrame f = frame_of("c:\\data\\", "s1", 41, 21, 0.0, 0.0, 1.0f);
  d.TA = MAP_EDGES(f);
  d.INOUTLINE = outline_interior(f);
  ReachRecord reach;
  reach.ID = 12;
  for (std::int32_t c = 40; c >= 2; --c) {
    reach.COL.push_back(c);
    reach.ROW.push_back(11);
  }
  reach.NPOINTS = static_cast<std::int32_t>(reach.COL.size());
  for (std::size_t j = 1; j < reach.COL.size(); ++j) d.NGRID.set(reach.COL[j], reach.ROW[j], 12);
  for (std::int32_t r = 1; r <= 21; ++r)
    for (std::int32_t c = 1; c <= 41; ++c)
      d.DIR.val(c, r) = r < 11 ? code_towards(0, 1) : r > 11 ? code_towards(0, -1) : code_towards(1, 0);
  paint_channel_interiors(d);
  EXPECT_EQ(d.TA.val(20, 11), 0.0f);
  EXPECT_EQ(d.TA.val(20, 10), 0.5f);
  keep_hillslope_fractions(d);

  trace_reach_banks(d, reach);
  for (std::int32_t r = 0; r <= 22; ++r)
    for (std::int32_t c = 0; c <= 42; ++c) {
      std::int32_t want = kRingHillslope;
      // Column 1 drains into the head cell from upstream, opposite its flow: all of it is left bank.
      if (r >= 1 && r <= 21 && c >= 1 && c <= 41)
        want = c == 1 ? -12 : c == 41 || r == 11 ? 0 : r > 11 ? 12 : -12;
      ASSERT_EQ(d.IDGRID.hillslope_id(c, r), want) << c << "," << r;
    }
  EXPECT_EQ(d.SLOPE[12].NCELL, 390);
  EXPECT_EQ(d.SLOPE[-12].NCELL, 390 + 21);
  EXPECT_EQ(d.RIGHT.AREA.size(), 390u);
  EXPECT_EQ(d.RIGHT.AREA[0], 0.5f);  // the first cell beside the channel, half covered
  EXPECT_EQ(d.RIGHT.DIST[9], 9.5f);  // its column: 0.5 then nine whole cells
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
