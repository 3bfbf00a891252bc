#include "mirrabel/covered_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mirrabel/channel_edges.h"
#include "programs/mirrabel/tests/edge_fixtures.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::mirrabel {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// A crossing list as the recording pass leaves it (capacity rounded up to an even length).
EDGECELL_TYPE list_of(std::initializer_list<Crossing> records) {
  EDGECELL_TYPE e;
  e.rec.assign(records.begin(), records.end());
  e.NCROSS = static_cast<std::int32_t>(e.rec.size());
  e.NSIZE = std::max(2, e.NCROSS + e.NCROSS % 2);
  e.rec.resize(static_cast<size_t>(e.NSIZE));
  return e;
}

void expect_records(const EDGECELL_TYPE& e, const std::vector<Crossing>& want) {
  ASSERT_EQ(e.NCROSS, static_cast<std::int32_t>(want.size()));
  for (std::int32_t j = 1; j <= e.NCROSS; ++j) {
    EXPECT_EQ(e.SIDE(j), want[static_cast<size_t>(j - 1)].side) << "record " << j;
    EXPECT_EQ(e.X(j), want[static_cast<size_t>(j - 1)].x) << "record " << j;
    EXPECT_EQ(e.Y(j), want[static_cast<size_t>(j - 1)].y) << "record " << j;
  }
}

// Named records of the examples: vertices F, L and exits / entries P, Q, R, S.
const Crossing F{0.40, 0.40, 0}, P{1.0, 0.60, -1}, Q{1.0, 0.20, 1}, R{0.70, 0.0, -4}, S{0.30, 0.0, 4},
    L{0.45, 0.35, 0};

TEST(NormaliseCrossings, BalancingPassesOneVisitPerRearrangement) {
  EDGECELL_TYPE e = list_of({F, P, Q, R, S, L});
  std::int32_t nin = 0, nout = 0, jstart = 0;
  // First rearrangement: the scan stops at S and the tail S, L follows the block.
  std::int32_t j = balancing_scan(e, nin, nout, jstart);
  ASSERT_EQ(j, 2);
  EXPECT_EQ(jstart, 0);
  EXPECT_TRUE(rearrange_at_exit(e, j, jstart, nin, nout));
  expect_records(e, {Q, R, F, P, S, L});
  // Second: R is matched and followed by the vertex record F, so JSTART = 2.
  j = balancing_scan(e, nin, nout, jstart);
  ASSERT_EQ(j, 4);
  EXPECT_EQ(jstart, 2);
  EXPECT_TRUE(rearrange_at_exit(e, j, jstart, nin, nout));
  expect_records(e, {Q, R, S, L, F, P});
  EXPECT_EQ(balancing_scan(e, nin, nout, jstart), 0);
  EXPECT_EQ(std::make_pair(nin, nout), std::make_pair(2, 2));

  // The whole normalisation gives the same, and a ring leaving and re-entering once closes up.
  e = list_of({F, P, Q, R, S, L});
  ASSERT_TRUE(normalise_crossings(e, nin, nout));
  expect_records(e, {Q, R, S, L, F, P});
  e = list_of({F, P, Q, L});
  ASSERT_TRUE(normalise_crossings(e, nin, nout));
  expect_records(e, {Q, L, F, P});
  // Every exit already behind an entry: unchanged.
  e = list_of({S, F, P, Q, R});
  ASSERT_TRUE(normalise_crossings(e, nin, nout));
  expect_records(e, {S, F, P, Q, R});
  EXPECT_EQ(std::make_pair(nin, nout), std::make_pair(2, 2));
}

TEST(NormaliseCrossings, TwoRingsStartingInsideTheCell) {
  const Crossing FA{0.2, 0.2, 0}, XA{0.0, 0.3, -3}, EA{0.0, 0.1, 3}, LA{0.25, 0.15, 0};
  const Crossing FB{0.7, 0.7, 0}, XB{1.0, 0.8, -1}, EB{1.0, 0.6, 1}, LB{0.75, 0.65, 0};
  EDGECELL_TYPE e = list_of({FA, XA, EA, LA, FB, XB, EB, LB});
  std::int32_t nin = 0, nout = 0;
  ASSERT_TRUE(normalise_crossings(e, nin, nout));
  expect_records(e, {EA, LA, FB, XB, EB, LB, FA, XA});
  EXPECT_EQ(std::make_pair(nin, nout), std::make_pair(2, 2));
}

TEST(NormaliseCrossings, ClosureRotationAndPairRemoval) {
  std::int32_t nin = 0, nout = 0;
  const Crossing A{0.1, 0.1, 0}, B{0.5, 0.2, 0}, C{0.6, 0.6, 0}, D{0.1, 0.1, 0};
  EDGECELL_TYPE e = list_of({A, B, C, D});
  ASSERT_TRUE(normalise_crossings(e, nin, nout));
  expect_records(e, {C, D, A, B});
  // First and last differing only in y are not rotated.
  const Crossing D2{0.1, 0.3, 0};
  e = list_of({A, B, C, D2});
  ASSERT_TRUE(normalise_crossings(e, nin, nout));
  expect_records(e, {A, B, C, D2});

  // +1, vertex, -2, +3, -3, +2, -4: the pair at 4-5 goes; the counts keep it.
  const Crossing r1{1.0, 0.5, 1}, r2{0.5, 0.5, 0}, r3{0.5, 1.0, -2}, r4{0.0, 0.6, 3}, r5{0.0, 0.4, -3},
      r6{0.2, 1.0, 2}, r7{0.3, 0.0, -4};
  e = list_of({r1, r2, r3, r4, r5, r6, r7});
  ASSERT_TRUE(normalise_crossings(e, nin, nout));
  expect_records(e, {r1, r2, r3, r6, r7});
  EXPECT_EQ(e.rec.size(), 5u);
  EXPECT_EQ(std::make_pair(nin, nout), std::make_pair(3, 3));
  // An entry at position 1 or 2 followed by an exit through its edge stays.
  const Crossing in3{0.0, 0.6, 3}, out3{0.0, 0.4, -3};
  e = list_of({in3, out3, r1, r2, r3});
  ASSERT_TRUE(normalise_crossings(e, nin, nout));
  EXPECT_EQ(e.NCROSS, 5);
}

TEST(SegmentTable, PositionsGrowClockwiseAndPairingIsByCount) {
  // Entries and exits through each edge at 0.25: east 0.75, north 0.25, west 0.25, south 0.75.
  EDGECELL_TYPE e = list_of({{1.0, 0.25, 1},
                             {1.0, 0.25, -1},
                             {0.25, 1.0, 2},
                             {0.25, 1.0, -2},
                             {0.0, 0.25, 3},
                             {0.0, 0.25, -3},
                             {0.25, 0.0, 4},
                             {0.25, 0.0, -4}});
  std::vector<CELLSEGMENT_TYPE> seg;
  std::int32_t nin = 0;
  ConsoleCapture cap;
  ASSERT_TRUE(build_segment_table(e, 4, seg, nin));
  ASSERT_EQ(nin, 4);
  const double want[] = {0.75, 0.25, 0.25, 0.75};
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(seg[static_cast<size_t>(k)].POSIN, want[k]) << k;
    EXPECT_DOUBLE_EQ(seg[static_cast<size_t>(k)].POSOUT, want[k]) << k;
    EXPECT_EQ(seg[static_cast<size_t>(k)].JIN, 2 * k + 1);
    EXPECT_EQ(seg[static_cast<size_t>(k)].JOUT, 2 * k + 2);
  }
  EXPECT_EQ(cap.text(), "");

  // entry, entry, exit, exit, entry, exit: one " Stranger segments", segments (1,3), (2,4), (5,6).
  e = list_of({{0.0, 0.2, 3}, {0.0, 0.4, 3}, {1.0, 0.5, -1}, {1.0, 0.7, -1}, {0.5, 0.0, 4}, {0.6, 1.0, -2}});
  ASSERT_TRUE(build_segment_table(e, 3, seg, nin));
  EXPECT_EQ(cap.lines(), (Lines{" Stranger segments"}));
  const std::pair<int, int> pairs[] = {{1, 3}, {2, 4}, {5, 6}};
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(std::make_pair(seg[static_cast<size_t>(k)].JIN, seg[static_cast<size_t>(k)].JOUT), pairs[k]);

  // Vertex records take no part in the pairing.
  cap.clear();
  e = list_of({{0.0, 0.2, 3},
               {0.3, 0.3, 0},
               {0.4, 0.3, 0},
               {1.0, 0.5, -1},
               {1.0, 0.2, 1},
               {0.5, 0.0, -4},
               {0.3, 0.0, 4},
               {0.0, 0.5, -3}});
  ASSERT_TRUE(build_segment_table(e, 3, seg, nin));
  const std::pair<int, int> pairs2[] = {{1, 4}, {5, 6}, {7, 8}};
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(std::make_pair(seg[static_cast<size_t>(k)].JIN, seg[static_cast<size_t>(k)].JOUT), pairs2[k]);
  EXPECT_EQ(cap.text(), "");
}

TEST(SegmentTable, CountMismatchesWriteTheNoteOnce) {
  // 2 entries and 1 exit: the note, no table, and the cell goes on to its area.
  {
    ConsoleCapture cap;
    EDGECELL_TYPE e = list_of({{0.0, 0.5, 3}, {1.0, 0.5, -1}, {1.0, 0.3, 1}});
    cell_covered_share(e);
    EXPECT_EQ(cap.lines(), (Lines{" Strange segments?"}));
  }
  // 4 entries and 3 exits: the note once and four records, the fourth without exit.
  const std::initializer_list<Crossing> four = {{0.0, 0.9, 3}, {0.1, 1.0, -2}, {0.3, 1.0, 2}, {1.0, 0.9, -1},
                                                {1.0, 0.2, 1}, {0.7, 0.0, -4}, {0.2, 0.0, 4}};
  EDGECELL_TYPE e = list_of(four);
  std::int32_t nin0 = 0, nout0 = 0, nin = 0;
  ASSERT_TRUE(normalise_crossings(e, nin0, nout0));
  ASSERT_EQ(std::make_pair(nin0, nout0), std::make_pair(4, 3));
  std::vector<CELLSEGMENT_TYPE> seg;
  ASSERT_TRUE(build_segment_table(e, nin0, seg, nin));
  ASSERT_EQ(seg.size(), 4u);
  EXPECT_EQ(seg[3].JIN, 7);
  EXPECT_EQ(seg[3].JOUT, 0);
  EXPECT_EQ(seg[3].POSOUT, kNoExit);
  ConsoleCapture cap;
  e = list_of(four);
  EXPECT_EQ(cell_covered_share(e), 0.0);
  EXPECT_EQ(cap.lines(), (Lines{" Strange segments?"}));
}

// Segment table and ordering of a normalised list.
bool ordered(EDGECELL_TYPE& e, std::vector<CELLSEGMENT_TYPE>& seg) {
  std::int32_t nin0 = 0, nout0 = 0, nin = 0;
  return normalise_crossings(e, nin0, nout0) && build_segment_table(e, nin0, seg, nin) &&
         order_segments(e, seg, nin);
}

TEST(OrderSegments, ChainsClockwiseAndRewritesTheList) {
  // Segment 1's exit (east, position 0.8) leads on its own side to segment 3's entry (0.9);
  // segment 3's exit (south, 0.5) on its side to segment 2's entry (0.7): order 1, 3, 2.
  const Crossing in1{0.9, 0.0, 4}, out1{1.0, 0.2, -1}, in2{0.3, 0.0, 4}, v2{0.2, 0.3, 0}, out2{0.0, 0.5, -3},
      in3{1.0, 0.1, 1}, out3{0.5, 0.0, -4};
  EDGECELL_TYPE e = list_of({in1, out1, in2, v2, out2, in3, out3});
  std::vector<CELLSEGMENT_TYPE> seg;
  ConsoleCapture cap;
  ASSERT_TRUE(ordered(e, seg));
  expect_records(e, {in1, out1, in3, out3, in2, v2, out2});
  // Already in clockwise order: untouched.
  e = list_of({in1, out1, in3, out3, in2, v2, out2});
  ASSERT_TRUE(ordered(e, seg));
  expect_records(e, {in1, out1, in3, out3, in2, v2, out2});
  EXPECT_EQ(cap.text(), "");
}

TEST(OrderSegments, OwnEntryClosesTheChainAndTheGreaterPositionWins) {
  ConsoleCapture cap;
  // Segment 1 leaves east at 0.5 and its own entry (east, 0.9) is the greatest beyond it.
  const Crossing in1{1.0, 0.1, 1}, out1{1.0, 0.5, -1}, in2{0.0, 0.5, 3}, out2{0.5, 1.0, -2}, in3{0.6, 1.0, 2},
      out3{0.0, 0.7, -3};
  EDGECELL_TYPE e = list_of({in1, out1, in2, out2, in3, out3});
  std::vector<CELLSEGMENT_TYPE> seg;
  ASSERT_TRUE(ordered(e, seg));
  EXPECT_EQ(seg[0].POSIN, -1.0);
  // Two entries beyond the exit on its side: the greater position (0.8), not the nearer (0.5).
  const Crossing a_in{0.0, 0.5, 3}, a_out{1.0, 0.8, -1}, b_in{1.0, 0.5, 1}, b_out{0.0, 0.3, -3},
      c_in{1.0, 0.2, 1}, c_out{0.0, 0.1, -3};
  e = list_of({a_in, a_out, b_in, b_out, c_in, c_out});
  ASSERT_TRUE(ordered(e, seg));
  expect_records(e, {a_in, a_out, c_in, c_out, b_in, b_out});
  EXPECT_EQ(cap.text(), "");
}

TEST(OrderSegments, AFruitlessSearchIsRepeatedOnceAfterAnEmptyLine) {
  // Segment 1 leaves east at 0.9; every entry lies on the east edge before it. The first search
  // finds nothing, the repeated one (threshold 0) the greatest east entry: segment 2.
  const Crossing in1{1.0, 0.9, 1}, out1{1.0, 0.1, -1}, in2{1.0, 0.5, 1}, out2{0.5, 1.0, -2}, in3{1.0, 0.7, 1},
      out3{0.5, 0.0, -4};
  EDGECELL_TYPE e = list_of({in1, out1, in2, out2, in3, out3});
  std::vector<CELLSEGMENT_TYPE> seg;
  ConsoleCapture cap;
  ASSERT_TRUE(ordered(e, seg));
  EXPECT_EQ(cap.lines(), (Lines{""}));
  expect_records(e, {in1, out1, in2, out2, in3, out3});
  // Entries at boundary position 0 are never found: the repeated search is fruitless too, a bound.
  cap.clear();
  e = list_of({{1.0, 1.0, 1}, {1.0, 0.5, -1}, {1.0, 1.0, 1}, {0.5, 1.0, -2}, {1.0, 1.0, 1}, {0.0, 0.5, -3}});
  EXPECT_EQ(cell_covered_share(e), 0.0);
  EXPECT_EQ(cap.lines(), (Lines{"", " Strange segments?"}));
}

TEST(CoveredArea, SharesOfTheExamples) {
  struct Case {
    const char* what;
    std::vector<Crossing> list;
    double share;
  };
  const std::vector<Case> cases = {
      {"west to east at 0.5", {{0.0, 0.5, 3}, {1.0, 0.5, -1}}, 0.5},
      {"east to west at 0.5", {{1.0, 0.5, 1}, {0.0, 0.5, -3}}, 0.5},
      {"notch", {{0.7, 0.0, 4}, {0.5, 0.5, 0}, {0.3, 0.0, -4}}, 0.9},
      {"reversed notch", {{0.3, 0.0, 4}, {0.5, 0.5, 0}, {0.7, 0.0, -4}}, 0.1},
      {"strip", {{0.0, 0.7, 3}, {1.0, 0.7, -1}, {1.0, 0.3, 1}, {0.0, 0.3, -3}}, 0.4},
      {"two pending entries",
       {{0.1, 0.0, 4}, {1.0, 0.5, -1}, {0.8, 0.0, 4}, {0.6, 0.3, 0}, {0.4, 0.0, -4}},
       0.165},
      {"vertex records only", {{0.5, 0.5, 0}, {0.6, 0.5, 0}}, 0.0},
      {"an exit first after the closure rotation",
       {{0.0, 0.5, 3}, {1.0, 0.2, 1}, {1.0, 0.8, -1}, {0.0, 0.5, -3}},
       0.0},
      {"two polygons round all corners",
       {{0.7, 0.0, 4}, {0.5, 0.5, 0}, {0.3, 0.0, -4}, {0.6, 0.0, 4}, {0.5, 0.3, 0}, {0.4, 0.0, -4}},
       1.87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleCapture cap;
    EDGECELL_TYPE e;
    e.rec = c.list;
    e.NCROSS = static_cast<std::int32_t>(c.list.size());
    EXPECT_NEAR(cell_covered_share(e), c.share, 1e-12);
    EXPECT_EQ(cap.text(), "");
  }
  // The area walk discards a list that does not start with an entry.
  for (const Crossing& first : {Crossing{0.5, 0.5, 0}, Crossing{1.0, 0.4, -1}}) {
    EDGECELL_TYPE e = list_of({first, {1.0, 0.5, -1}, {0.0, 0.5, 3}, {0.5, 0.0, -4}});
    double share = -1.0;
    ASSERT_TRUE(trace_covered_area(e, share));
    EXPECT_EQ(e.NCROSS, 0);
    EXPECT_FALSE(e.allocated());
    EXPECT_EQ(share, 0.0);
  }
}

TEST(CoveredArea, SharesAddToTheCellAndTheFinishClipsAtOne) {
  CrossingLists lists(3, 3);
  lists.number_cell(2, 2);
  lists.number_cell(3, 1);
  lists.number_cell(1, 3);
  lists.number_cell(2, 3);
  lists.allocate_lists();
  for (const Crossing& c :
       {Crossing{0.7, 0.0, 4}, {0.5, 0.5, 0}, {0.3, 0.0, -4}, {0.6, 0.0, 4}, {0.5, 0.3, 0}, {0.4, 0.0, -4}})
    lists.AddCellCrossing(2, 2, c.x, c.y, c.side);
  for (const Crossing& c : {Crossing{0.0, 0.7, 3}, {1.0, 0.7, -1}, {1.0, 0.3, 1}, {0.0, 0.3, -3}})
    lists.AddCellCrossing(3, 1, c.x, c.y, c.side);
  lists.set_up(1, 3);  // a list without records is passed over
  for (const Crossing& c : {Crossing{0.0, 0.5, 3}, {1.0, 0.2, 1}, {1.0, 0.8, -1}, {0.0, 0.5, -3}})
    lists.AddCellCrossing(2, 3, c.x, c.y, c.side);  // starts with an exit after the closure rotation
  FramedGrid<float> TA(3, 3, 0.0f);
  ConsoleCapture cap;
  analyse_cells(lists, TA);
  uncovered_share(TA);
  EXPECT_EQ(TA.val(2, 2), 0.0f);
  EXPECT_EQ(TA.val(3, 1), 1.0f - 0.4f);
  EXPECT_EQ(TA.val(1, 3), 1.0f);
  EXPECT_EQ(TA.val(2, 3), 1.0f);
  EXPECT_EQ(lists.GRID[4].NCROSS, 0);  // discarded
  EXPECT_EQ(TA.val(0, 0), 1.0f);
  EXPECT_EQ(cap.text(), "");
}

TEST(CoveredArea, MalformedListsEndWithTheNoteAndCoverNothing) {
  struct Case {
    const char* what;
    std::vector<Crossing> list;
  };
  const std::vector<Case> cases = {
      {"one record", {{0.0, 0.5, 3}}},
      {"one-point closure", {{1.0, 0.5, 1}, {1.0, 0.5, -1}}},
      {"all records on one point", {{0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}}},
      {"more exits than entries",
       {{0.0, 0.5, 3}, {1.0, 0.5, -1}, {0.5, 1.0, -2}, {0.5, 0.0, 4}, {0.2, 0.0, -4}}},
      {"comes back to itself",
       {{0.0, 0.1, 3},
        {1.0, 0.1, -1},
        {1.0, 0.2, -1},
        {0.0, 0.2, 3},
        {1.0, 0.3, -1},
        {1.0, 0.4, -1},
        {0.0, 0.3, 3},
        {0.0, 0.4, 3}}},
      {"three entries in a row",
       {{0.0, 0.2, 3}, {0.0, 0.4, 3}, {0.0, 0.6, 3}, {1.0, 0.5, -1}, {1.0, 0.4, -1}, {1.0, 0.3, -1}}},
      {"exit codes taken as entries", {{0.0, 0.2, 3}, {1.0, 0.5, -1}, {1.0, 0.4, -1}}},
      {"not a number", {{0.0, std::nan(""), 3}, {1.0, 0.5, -1}, {std::nan(""), 0.0, -4}, {0.3, 0.0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleCapture cap;
    EDGECELL_TYPE e;
    e.rec = c.list;
    e.NCROSS = static_cast<std::int32_t>(c.list.size());
    EXPECT_EQ(cell_covered_share(e), 0.0);
    const Lines lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " Strange segments?");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " Strange segments?"), 1);
  }
}

// The whole mapper on two small polygons of a 10 x 10 grid of unit cells.
TEST(CoveredArea, AStripAndADiamondThroughTheMapper) {
  testing::TempDir dir;
  const EdgeMapFrame f = testfix::frame_of(dir.path() + "/", "s", 10, 10, 0.0, 0.0, 1.0f);
  // A strip from x 0.5 to 9.5 between y 5.3 and 5.7 (row 5), clockwise; a diamond around the
  // centre of cell (3, 8) reaching 0.15 into its four side neighbours, cutting its four corners.
  const testfix::Ring strip{{0.5, 0.5, 9.5, 9.5, 0.5}, {5.3, 5.7, 5.7, 5.3, 5.3}};
  const testfix::Ring diamond{{1.85, 2.5, 3.15, 2.5, 1.85}, {2.5, 3.15, 2.5, 1.85, 2.5}};
  ASSERT_TRUE(testfix::write_edges(dir.file("cw_s"), {{strip}, {diamond}}));
  ConsoleCapture cap;
  const FramedGrid<float> TA = MAP_EDGES(f);
  EXPECT_EQ(cap.text(), "");
  for (std::int32_t row = 0; row <= 11; ++row) {
    for (std::int32_t col = 0; col <= 11; ++col) {
      float want = 1.0f;
      if (row == 5 && col >= 1 && col <= 10) want = (col == 1 || col == 10) ? 1.0f - 0.2f : 1.0f - 0.4f;
      if (col == 3 && row == 8) want = 1.0f - 0.755f;  // an octagon: four entries chained clockwise
      if ((col == 2 || col == 4) && row == 8) want = 1.0f - 0.0225f;
      if (col == 3 && (row == 7 || row == 9)) want = 1.0f - 0.0225f;
      EXPECT_NEAR(TA.val(col, row), want, 1e-6) << col << "," << row;
    }
  }
}

// ---- Seeded random polygons against a cell-clipping reference ----

using Pt = std::pair<double, double>;

// Area of a polygon clipped to the unit square [c0, c0 + 1] x [r0, r0 + 1] (Sutherland-Hodgman
// against the four half-planes; exact for a simple polygon and a convex window).
double clipped_area(const std::vector<Pt>& poly, double u0, double v0) {
  std::vector<Pt> out = poly;
  auto clip = [&](auto inside, auto cut) {
    std::vector<Pt> in = std::move(out);
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
      const Pt& a = in[i];
      const Pt& b = in[(i + 1) % in.size()];
      if (inside(b)) {
        if (!inside(a)) out.push_back(cut(a, b));
        out.push_back(b);
      } else if (inside(a)) {
        out.push_back(cut(a, b));
      }
    }
  };
  auto at_u = [](double u) {
    return [u](const Pt& a, const Pt& b) {
      return Pt{u, a.second + (u - a.first) * (b.second - a.second) / (b.first - a.first)};
    };
  };
  auto at_v = [](double v) {
    return [v](const Pt& a, const Pt& b) {
      return Pt{a.first + (v - a.second) * (b.first - a.first) / (b.second - a.second), v};
    };
  };
  clip([&](const Pt& p) { return p.first >= u0; }, at_u(u0));
  clip([&](const Pt& p) { return p.first <= u0 + 1.0; }, at_u(u0 + 1.0));
  clip([&](const Pt& p) { return p.second >= v0; }, at_v(v0));
  clip([&](const Pt& p) { return p.second <= v0 + 1.0; }, at_v(v0 + 1.0));
  double a = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    const Pt& p = out[i];
    const Pt& q = out[(i + 1) % out.size()];
    a += p.first * q.second - q.first * p.second;
  }
  return std::fabs(a) * 0.5;
}

// A clockwise polygon in cell units: convex (an ellipse's points) or star-shaped with random radii,
// vertices at least 0.02 off every grid line and more than 0.05 apart.
std::vector<Pt> random_polygon(std::mt19937& rng, bool convex) {
  std::uniform_real_distribution<double> centre(8.0, 22.0), axis(1.2, 6.0), radius(0.4, 6.0),
      angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int> count(convex ? 5 : 4, convex ? 24 : 16);
  const double cu = centre(rng), cv = centre(rng), a = axis(rng), b = axis(rng);
  std::vector<double> angles(static_cast<size_t>(count(rng)));
  for (double& t : angles) t = angle(rng);
  std::sort(angles.rbegin(), angles.rend());
  auto off = [](double w) {
    const double f = w - std::floor(w);
    return f >= 0.02 && f <= 0.98;
  };
  std::vector<Pt> pts;
  for (double t : angles) {
    for (int tries = 0; tries < 2000; ++tries) {
      double u, v;
      if (convex) {
        // Nudge the angle only: the points stay on the ellipse and so in convex position.
        const double tt = t + 0.002 * tries * ((tries % 2) != 0 ? 1 : -1);
        u = cu + a * std::cos(tt);
        v = cv + b * std::sin(tt);
      } else {
        const double r = radius(rng);
        u = cu + r * std::cos(t);
        v = cv + r * std::sin(t);
      }
      if (!off(u) || !off(v)) continue;
      if (!pts.empty() && std::hypot(u - pts.back().first, v - pts.back().second) <= 0.05) break;
      pts.emplace_back(u, v);
      break;
    }
  }
  while (pts.size() > 3 &&
         std::hypot(pts.front().first - pts.back().first, pts.front().second - pts.back().second) <= 0.05)
    pts.pop_back();
  // Angles with a gap wider than a half turn can leave the ring anticlockwise: make it clockwise.
  double twice_area = 0.0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Pt& p = pts[i];
    const Pt& q = pts[(i + 1) % pts.size()];
    twice_area += p.first * q.second - q.first * p.second;
  }
  if (twice_area > 0.0) std::reverse(pts.begin(), pts.end());
  return pts;
}

TEST(CoveredArea, RandomPolygonsMatchACellClippingReference) {
  testing::TempDir dir;
  constexpr std::int32_t n = 30;
  const double xll = 500.0, yll = 800.0, cs = 4.0;
  const EdgeMapFrame f = testfix::frame_of(dir.path() + "/", "p", n, n, xll, yll, static_cast<float>(cs));
  int compared = 0, multi = 0;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    const bool convex = seed % 2 == 1;
    SCOPED_TRACE(::testing::Message() << "seed " << seed << (convex ? " convex" : " concave"));
    std::mt19937 rng(seed);
    const std::vector<Pt> poly = random_polygon(rng, convex);
    ASSERT_GE(poly.size(), 3u);
    testfix::Ring ring;
    for (const Pt& p : poly) {
      ring.x.push_back(xll + p.first * cs);
      ring.y.push_back(yll + p.second * cs);
    }
    ring.x.push_back(ring.x.front());
    ring.y.push_back(ring.y.front());
    ASSERT_TRUE(testfix::write_edges(dir.file("cw_p"), {{ring}}));
    ConsoleCapture cap;
    const CrossingLists lists = record_channel_edges(f);
    const FramedGrid<float> TA = MAP_EDGES(f);
    for (std::int32_t k = 1; k <= lists.CNT; ++k) {
      const std::int32_t col = lists.IC[static_cast<size_t>(k)], row = lists.IR[static_cast<size_t>(k)];
      std::int32_t entries = 0;
      const EDGECELL_TYPE& e = lists.GRID[static_cast<size_t>(k)];
      for (std::int32_t j = 1; j <= e.NCROSS; ++j) entries += e.SIDE(j) > 0 ? 1 : 0;
      if (entries >= 3) ++multi;
      if (!convex && entries >= 3) continue;
      const double covered = clipped_area(poly, col - 1.0, static_cast<double>(n - row));
      EXPECT_NEAR(TA.val(col, row), 1.0 - covered, 1e-5)
          << "cell " << col << "," << row << " entries " << entries;
      ++compared;
    }
    if (convex) {
      EXPECT_EQ(cap.text(), "");
    }
  }
  EXPECT_GT(compared, 2000);
  EXPECT_GT(multi, 0);
}

}  // namespace
}  // namespace kestrand::mirrabel
