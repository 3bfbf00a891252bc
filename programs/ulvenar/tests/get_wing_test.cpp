// The wing delineation on small hand-made channels: the wing's cells, summary and OFE marks, both
// sides, the side letter, the exclusions (cover or soil class 0, no flow direction), the node
// routing error, the aspect rule, and the fill's order against a recursive fill on random grids.
#include "ulvenar/get_wing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "grid/grid_access.h"
#include "grid/raster_header.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "ulvenar/spilled_cells.h"

namespace kestrand::ulvenar {
namespace {

using kestrand::testing::ConsoleCapture;

constexpr float kHalfPi = 1.5707964f;
constexpr int kCols = 7;
constexpr int kRows = 6;
constexpr double kCell = 10.0;

// A channel flowing south down column 4 with one node per row (node r on row r, node 6 the
// outlet). Every other cell of row r drains east or west straight into node r: west cells lie on
// the right (looking downstream), east cells on the left.
struct SouthChannel {
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE list;
  I8GRID_TYPE channelID;
  R4GRID_TYPE inflowL;
  I4GRID_TYPE wingIds;
  I4GRID_TYPE cover;
  I4GRID_TYPE soil;

  SouthChannel() {
    dem.SetHeader(kCols, kRows, 0.0, 0.0, kCell);
    CreateGrid(dem.aspect, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(dem.grad, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(channelID, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(inflowL, {.templateHeader = &dem, .initialValue = 0.0f});
    // As Ulvenar makes it: the nodata of a grid of IDs, which no wing takes.
    CreateGrid(wingIds, {.templateHeader = &dem, .nodata = kIdGridNodata, .initialValue = 0.0f});
    CreateGrid(cover, {.templateHeader = &dem, .initialValue = 1.0f});
    CreateGrid(soil, {.templateHeader = &dem, .initialValue = 1.0f});
    list.Initialize(kRows);
    for (int r = 1; r <= kRows; ++r) {
      CHANNELNODE_TYPE& node = list.node[r];
      node.col = 4;
      node.row = r;
      node.down = r < kRows ? r + 1 : 0;
      node.channel_id = 1;
      node.length = 10.0f;
      if (r > 1) {
        node.num_up = 1;
        node.up = {r - 1};
      }
      for (int c = 1; c <= kCols; ++c) {
        if (c == 4) {
          channelID.val(c, r) = -r;
          dem.aspect.val(c, r) = 2.0f * kHalfPi;
          continue;
        }
        channelID.val(c, r) = r;
        inflowL.val(c, r) = static_cast<float>((4 - c) * kCell);  // west positive, east negative
        dem.aspect.val(c, r) = c < 4 ? kHalfPi : 3.0f * kHalfPi;
        dem.grad.val(c, r) = c < 4 ? 0.1f : 0.2f;
      }
    }
  }

  void get(DRAINAGEWINGTYPE& wing, std::int32_t id, std::int64_t first, std::int64_t last,
           std::string_view side, std::optional<std::int32_t> maxOfe = std::nullopt) {
    GetWing(wing, id, list, first, last, dem, channelID, inflowL, wingIds, side, maxOfe, &cover, &soil, true);
  }
  std::vector<WingCellRef> trace(std::int64_t first, std::int64_t last, float sign, std::int32_t id = 1) {
    std::vector<WingCellRef> cells;
    TraceWingCells(list, first, last, dem, channelID, inflowL, wingIds, sign, id, &cover, &soil, cells);
    return cells;
  }
  std::set<std::pair<int, int>> marked(std::int32_t id) const {
    std::set<std::pair<int, int>> cells;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        if (wingIds.val(c, r) == id) cells.insert({c, r});
    return cells;
  }
};

std::set<std::pair<int, int>> block(int c1, int c2, int r1, int r2) {
  std::set<std::pair<int, int>> cells;
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) cells.insert({c, r});
  return cells;
}

TEST(GetWing, RightAndLeftWingsOfASegmentTakeTheirSideOfItsNodes) {
  SouthChannel f;
  DRAINAGEWINGTYPE wing;
  f.get(wing, 1, 3, 4, "R");
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(wing.nCells, 6);
  EXPECT_EQ(f.marked(1), block(1, 3, 3, 4));
  // Flow distances 1, 2 and 3 cells, two cells each: width 2, length 3, flowing east.
  EXPECT_FLOAT_EQ(wing.width, 2.0f);
  EXPECT_FLOAT_EQ(wing.length, 3.0f);
  EXPECT_NEAR(wing.aspect, 90.0f, 1e-3f);
  EXPECT_FLOAT_EQ(wing.slope, 0.1f);
  EXPECT_EQ(wing.cover, 1);
  EXPECT_EQ(wing.soil, 1);
  ASSERT_EQ(wing.ofe.size(), 1u);
  EXPECT_FLOAT_EQ(wing.ofe[0].length, 3.0f);
  // The OFE marks cover exactly the wing's box.
  ASSERT_TRUE(wing.ofeIndex.allocated());
  EXPECT_EQ(wing.ofeIndex.colMin, 1);
  EXPECT_EQ(wing.ofeIndex.colMax, 3);
  EXPECT_EQ(wing.ofeIndex.rowMin, 3);
  EXPECT_EQ(wing.ofeIndex.rowMax, 4);
  for (const auto& [c, r] : block(1, 3, 3, 4)) EXPECT_EQ(wing.ofeIndex.at(c, r), 1);
  // One gradient over the whole wing: every profile, and so every cell's profile gradient, is it.
  ASSERT_TRUE(wing.profileSlope.allocated());
  for (const auto& [c, r] : block(1, 3, 3, 4)) EXPECT_NEAR(wing.profileSlope.at(c, r), 0.1f, 1e-6f);
  DestroyWing(wing);

  f.get(wing, 2, 3, 4, "L");
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(f.marked(2), block(5, 7, 3, 4));
  EXPECT_NEAR(wing.aspect, 270.0f, 1e-3f);
  EXPECT_FLOAT_EQ(wing.slope, 0.2f);
  DestroyWing(wing);

  // The segment's cells are taken: the same segment again gives an empty wing without arrays.
  f.get(wing, 3, 3, 4, "R");
  EXPECT_EQ(wing.status, 0);
  EXPECT_EQ(wing.nCells, 0);
  EXPECT_FALSE(wing.ofeIndex.allocated());
  EXPECT_TRUE(wing.ofe.empty());
}

TEST(GetWing, RunsOfOneClassBecomeOfesFromTheTopOfTheWing) {
  SouthChannel f;
  // The column farthest from the channel has cover 1, the two nearer ones cover 2.
  f.cover.val(1, 3) = 1;
  f.cover.val(1, 4) = 1;
  for (int r : {3, 4})
    for (int c : {2, 3}) f.cover.val(c, r) = 2;
  DRAINAGEWINGTYPE wing;
  f.get(wing, 1, 3, 4, "R");
  ASSERT_EQ(wing.status, 0);
  ASSERT_EQ(wing.ofe.size(), 2u);
  EXPECT_EQ(wing.ofe[0].cover, 1);
  EXPECT_EQ(wing.ofe[1].cover, 2);
  EXPECT_FLOAT_EQ(wing.ofe[0].length, 1.0f);  // 2 cells over a width of 2
  EXPECT_FLOAT_EQ(wing.ofe[1].length, 2.0f);
  EXPECT_EQ(wing.cover, 2);
  for (int r : {3, 4}) {
    EXPECT_EQ(wing.ofeIndex.at(1, r), 1);
    EXPECT_EQ(wing.ofeIndex.at(2, r), 2);
    EXPECT_EQ(wing.ofeIndex.at(3, r), 2);
  }
  for (const OFETYPE& o : wing.ofe) {
    ASSERT_GE(o.profile.size(), 2u);
    EXPECT_EQ(o.profile.front().x, 0.0f);
    EXPECT_EQ(o.profile.back().x, 1.0f);
  }
}

TEST(GetWing, SideLetterInEitherCase) {
  struct Case {
    const char* side;
    std::set<std::pair<int, int>> cells;
  };
  for (const Case& c : {Case{"R", block(1, 3, 2, 2)}, Case{"r", block(1, 3, 2, 2)},
                        Case{"L", block(5, 7, 2, 2)}, Case{"left", block(5, 7, 2, 2)}}) {
    SouthChannel f;
    DRAINAGEWINGTYPE wing;
    f.get(wing, 7, 2, 2, c.side);
    EXPECT_EQ(wing.status, 0) << c.side;
    EXPECT_EQ(f.marked(7), c.cells) << c.side;
  }
}

TEST(GetWing, UnknownSideIsReportedBeforeAnythingIsTaken) {
  SouthChannel f;
  DRAINAGEWINGTYPE wing;
  wing.nCells = 42;
  ConsoleCapture cap;
  f.get(wing, 1, 1, 6, "x");
  EXPECT_EQ(wing.status, -1);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: GetWing in DrainageWing_Module",
                                                   " Side (of channel) not properly specified"}));
  EXPECT_TRUE(f.marked(1).empty());
  EXPECT_FALSE(wing.ofeIndex.allocated());
}

TEST(GetWing, RoutingToAnOutletBeforeTheLastNodeFails) {
  SouthChannel f;
  DRAINAGEWINGTYPE wing;
  ConsoleCapture cap;
  // Node 2 lies upstream of node 5: from 5 the chain runs to 6 and the outlet.
  f.get(wing, 1, 5, 2, "R");
  EXPECT_EQ(wing.status, -1);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: GetWing in DrainageWing_Module",
                                                   " Incorrect node routing"}));
  // The cells traced before the failure stay marked and counted; the wing holds no arrays.
  EXPECT_EQ(f.marked(1), block(1, 3, 5, 6));
  EXPECT_EQ(wing.nCells, 6);
  EXPECT_FALSE(wing.ofeIndex.allocated());
  EXPECT_TRUE(wing.ofe.empty());
}

TEST(GetWing, DownLinksInACircleAreARoutingError) {
  SouthChannel f;
  f.list.node[5].down = 3;  // 3 -> 4 -> 5 -> 3 ... never reaches node 6
  DRAINAGEWINGTYPE wing;
  ConsoleCapture cap;
  f.get(wing, 1, 3, 6, "L");
  EXPECT_EQ(wing.status, -1);
  EXPECT_EQ(cap.lines().back(), " Incorrect node routing");
}

TEST(GetWing, ClassZeroIsExcludedAndTheFillGoesOnThroughIt) {
  for (const bool viaCover : {true, false}) {
    SouthChannel f;
    (viaCover ? f.cover : f.soil).val(2, 3) = 0;
    DRAINAGEWINGTYPE wing;
    f.get(wing, 5, 3, 3, "R");
    ASSERT_EQ(wing.status, 0);
    // (1, 3) touches no other cell of node 3: it is reached through the excluded cell.
    EXPECT_EQ(f.marked(5), (std::set<std::pair<int, int>>{{1, 3}, {3, 3}})) << viaCover;
    // The excluded cell is missing in the wing-ID grid: it holds the grid's own nodata.
    EXPECT_EQ(f.wingIds.val(2, 3), f.wingIds.typedNodata());
    EXPECT_EQ(wing.nCells, 2);
    DestroyWing(wing);
    // An excluded cell is never taken by a later wing.
    f.get(wing, 6, 3, 3, "R");
    EXPECT_EQ(wing.nCells, 0);
    EXPECT_EQ(f.wingIds.val(2, 3), f.wingIds.typedNodata());
  }
}

TEST(GetWing, CellsWithoutFlowDirectionStayOpenAndDoNotLoop) {
  SouthChannel f;
  // Two neighbouring cells without a direction, the seed among them.
  f.dem.aspect.val(3, 3) = -1.0f;
  f.dem.aspect.val(2, 3) = -1.0f;
  DRAINAGEWINGTYPE wing;
  f.get(wing, 4, 3, 3, "R");
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(f.marked(4), (std::set<std::pair<int, int>>{{1, 3}}));
  EXPECT_EQ(f.wingIds.val(2, 3), 0);
  EXPECT_EQ(f.wingIds.val(3, 3), 0);
  DestroyWing(wing);
  // They stay open: a later wing of the node looks at them again (and still does not take them).
  EXPECT_TRUE(f.trace(3, 3, 1.0f, 9).empty());
  EXPECT_EQ(f.wingIds.val(3, 3), 0);
}

TEST(GetWing, FirstNodeEqualToLastNodeSeedsFromThatNodeOnly) {
  SouthChannel f;
  const std::vector<WingCellRef> cells = f.trace(4, 4, -1.0f);
  EXPECT_EQ(cells, (std::vector<WingCellRef>{{5, 4}, {6, 4}, {7, 4}}));
}

TEST(GetWing, SegmentSeedsNodeByNodeFromTheUpstreamEnd) {
  SouthChannel f;
  // Node 2's seeds first: east of its cell, then on (6, 2), (7, 2); node 3's row follows.
  const std::vector<WingCellRef> cells = f.trace(2, 3, -1.0f);
  EXPECT_EQ(cells, (std::vector<WingCellRef>{{5, 2}, {6, 2}, {7, 2}, {5, 3}, {6, 3}, {7, 3}}));
}

TEST(GetWing, DominantClassIsTheSmallestOnEqualCounts) {
  SouthChannel f;
  f.cover.val(1, 3) = 7;
  f.cover.val(2, 3) = 7;
  f.cover.val(3, 3) = 4;
  f.cover.val(1, 4) = 4;
  f.cover.val(2, 4) = 9;
  f.cover.val(3, 4) = 9;
  f.soil.val(1, 3) = 3;
  DRAINAGEWINGTYPE wing;
  f.get(wing, 1, 3, 4, "R");
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(wing.cover, 4);
  EXPECT_EQ(wing.soil, 1);
  for (const OFETYPE& o : wing.ofe) {
    EXPECT_TRUE(o.cover == 4 || o.cover == 7 || o.cover == 9);
    EXPECT_GE(o.soil, 1);
  }
}

TEST(GetWing, WingWithinOneCellOfTheChannelIsOneStrip) {
  SouthChannel f;
  for (int r = 1; r <= kRows; ++r) {
    f.channelID.val(1, r) = 0;
    f.channelID.val(2, r) = 0;
  }
  DRAINAGEWINGTYPE wing;
  f.get(wing, 1, 2, 4, "R");
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(wing.nCells, 3);
  EXPECT_FLOAT_EQ(wing.width, 3.0f);
  EXPECT_FLOAT_EQ(wing.length, 1.0f);
}

TEST(GetWing, InflowLengthZeroCountsAsRightSide) {
  SouthChannel f;
  f.inflowL.val(5, 3) = 0.0f;
  // East of the node, so the first seed; the left wing then has no open cell next to the node.
  EXPECT_EQ(f.trace(3, 3, 1.0f), (std::vector<WingCellRef>{{5, 3}, {3, 3}, {2, 3}, {1, 3}}));
  EXPECT_TRUE(f.trace(3, 3, -1.0f, 2).empty());
}

TEST(WingAspect, QuadrantsAndAxes) {
  struct Case {
    float s, c, aspect;
  };
  for (const Case& k : {Case{1.0f, -3.0f, 161.57f}, Case{-1.0f, 3.0f, 341.57f}, Case{-1.0f, -1.0f, 225.0f},
                        Case{1.0f, 1.0f, 45.0f}, Case{1.0f, 0.0f, 90.0f}, Case{0.0f, 0.0f, 270.0f},
                        Case{-2.0f, 0.0f, 270.0f}, Case{0.0f, 2.0f, 0.0f}, Case{0.0f, -2.0f, 180.0f}}) {
    EXPECT_NEAR(wing_aspect(k.s, k.c), k.aspect, 0.01f) << k.s << " " << k.c;
  }
}

// The fill as a recursion, as the delineation describes it (with a cell without a flow direction
// entered at most once per seed), for the comparison below.
struct RecursiveFill {
  explicit RecursiveFill(SouthChannel& channel) : f(channel) {}
  SouthChannel& f;
  std::int64_t nodeID = 0;
  float sign = 1.0f;
  std::int32_t id = 0;
  std::set<std::pair<int, int>> passed;
  std::vector<WingCellRef> cells;

  bool open(int c, int r) const {
    if (c < 1 || c > f.dem.ncols || r < 1 || r > f.dem.nrows) return false;
    return f.channelID.val(c, r) == nodeID && f.wingIds.val(c, r) == 0 &&
           (f.inflowL.val(c, r) < 0.0f ? -1.0f : 1.0f) == sign;
  }
  void cell(int c, int r) {
    if (f.cover.val(c, r) <= 0 || f.soil.val(c, r) <= 0) {
      f.wingIds.val(c, r) = f.wingIds.typedNodata();
    } else if (f.dem.aspect.val(c, r) < 0.0f) {
      if (!passed.insert({c, r}).second) return;
    } else {
      f.wingIds.val(c, r) = id;
      cells.push_back({c, r});
    }
    for (int k = 1; k <= 8; ++k)
      if (open(c + kD8ColStep[static_cast<size_t>(k)], r + kD8RowStep[static_cast<size_t>(k)]))
        cell(c + kD8ColStep[static_cast<size_t>(k)], r + kD8RowStep[static_cast<size_t>(k)]);
  }
  void segment(std::int64_t first, std::int64_t last) {
    for (std::int64_t n = first;; n = f.list.GetDownNode(n)) {
      nodeID = n;
      for (int k = 1; k <= 8; ++k) {
        const int c = f.list.GetNodeCol(n) + kD8ColStep[static_cast<size_t>(k)];
        const int r = f.list.GetNodeRow(n) + kD8RowStep[static_cast<size_t>(k)];
        if (open(c, r)) {
          passed.clear();
          cell(c, r);
        }
      }
      if (n == last) break;
    }
  }
};

TEST(GetWing, FillVisitsCellsInTheOrderOfTheRecursiveFill) {
  // The same random channel grids twice: one for the fill, one for the recursion.
  auto randomise = [](SouthChannel& f, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        if (c == 4) continue;
        f.channelID.val(c, r) = pick(rng) < 15 ? 0 : 1 + pick(rng) % kRows;
        f.inflowL.val(c, r) = static_cast<float>(pick(rng) % 5 - 2) * 10.0f;
        f.dem.aspect.val(c, r) = pick(rng) < 25 ? -1.0f : 1.0f;
        f.cover.val(c, r) = pick(rng) < 10 ? 0 : 1;
        f.soil.val(c, r) = pick(rng) < 5 ? 0 : 2;
      }
    }
  };
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SouthChannel a;
    SouthChannel b;
    randomise(a, seed);
    randomise(b, seed);
    RecursiveFill reference(b);
    std::int32_t id = 0;
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{1, 3}, {4, 6}, {2, 5}}) {
      for (const float sign : {1.0f, -1.0f}) {
        ++id;
        reference.sign = sign;
        reference.id = id;
        reference.cells.clear();
        reference.segment(first, last);
        EXPECT_EQ(a.trace(first, last, sign, id), reference.cells) << "seed " << seed << " wing " << id;
      }
    }
    EXPECT_EQ(a.wingIds.cells, b.wingIds.cells) << "seed " << seed;
  }
}

// The entered cells' values read from spilled tiles (two-cell tiles, three cached) in place of the
// grids, with the channel-node IDs in 8 bytes and in 4, give the same wings: cells, summaries, OFEs
// and profiles, OFE and gradient marks and the wing-ID grid, on seeded random channels with
// several classes, gradients and angles.
TEST(GetWing, ValuesFromSpilledTilesGiveTheSameWingsAsTheGrids) {
  class Tiles final : public WingCellValues {
   public:
    WalkLayer<float> angle, grad;
    WalkLayer<std::int32_t> covers, soils;
    float flowAngle(int c, int r) override { return angle.at(c, r); }
    float gradient(int c, int r) override { return grad.at(c, r); }
    bool hasCover() const override { return covers.present(); }
    bool hasSoil() const override { return soils.present(); }
    std::int32_t cover(int c, int r) override { return covers.at(c, r); }
    std::int32_t soil(int c, int r) override { return soils.at(c, r); }
  };
  auto randomise = [](SouthChannel& f, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        if (c == 4) continue;
        f.channelID.val(c, r) = pick(rng) < 10 ? 0 : 1 + pick(rng) % kRows;
        f.inflowL.val(c, r) =
            static_cast<float>(pick(rng) % 7 - 3) * 10.0f + 0.25f * static_cast<float>(pick(rng));
        f.dem.aspect.val(c, r) = pick(rng) < 10 ? -1.0f : 0.0627f * static_cast<float>(pick(rng));
        f.dem.grad.val(c, r) = 0.01f * static_cast<float>(pick(rng));
        f.cover.val(c, r) = pick(rng) < 5 ? 0 : 1 + pick(rng) % 3;
        f.soil.val(c, r) = pick(rng) < 5 ? 0 : 10 + pick(rng) % 2;
      }
    }
  };
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    kestrand::testing::TempDir dir;
    SouthChannel a;
    SouthChannel b;
    SouthChannel c;
    randomise(a, seed);
    randomise(b, seed);
    randomise(c, seed);
    const std::string folder = dir.path() + "/";
    Tiles tiles;
    Tiles tilesC;
    for (auto [f, t] : {std::pair{&b, &tiles}, std::pair{&c, &tilesC}}) {
      t->angle.take(f->dem.aspect, folder, 2, 3);
      t->grad.take(f->dem.grad, folder, 2, 3);
      t->covers.take(f->cover, folder, 2, 3);
      t->soils.take(f->soil, folder, 2, 3);
      ASSERT_FALSE(f->dem.aspect.sized || f->dem.grad.sized || f->cover.sized ||
                   f->soil.sized);  // all spilled
    }
    I4GRID_TYPE narrowIds;
    ASSERT_TRUE(narrow_channel_ids(c.channelID, narrowIds));
    std::int32_t id = 0;
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{1, 3}, {4, 6}, {2, 5}, {1, 6}}) {
      for (const char* side : {"R", "L"}) {
        ++id;
        DRAINAGEWINGTYPE wa;
        DRAINAGEWINGTYPE wings[2];
        const std::optional<std::int32_t> maxOfe = 1 + static_cast<std::int32_t>(seed % 4);
        GetWing(wa, id, a.list, first, last, a.dem, a.channelID, a.inflowL, a.wingIds, side, maxOfe, &a.cover,
                &a.soil, true);
        GetWing(wings[0], id, b.list, first, last, b.dem, tiles, b.channelID, b.inflowL, b.wingIds, side,
                maxOfe, true);
        GetWing(wings[1], id, c.list, first, last, c.dem, tilesC, narrowIds, c.inflowL, c.wingIds, side,
                maxOfe, true);
        for (const DRAINAGEWINGTYPE& wb : wings) {
          ASSERT_EQ(wa.status, wb.status);
          EXPECT_EQ(wa.nCells, wb.nCells);
          EXPECT_EQ(wa.slope, wb.slope);
          EXPECT_EQ(wa.aspect, wb.aspect);
          EXPECT_EQ(wa.width, wb.width);
          EXPECT_EQ(wa.length, wb.length);
          EXPECT_EQ(wa.cover, wb.cover);
          EXPECT_EQ(wa.soil, wb.soil);
          ASSERT_EQ(wa.ofe.size(), wb.ofe.size());
          for (size_t k = 0; k < wa.ofe.size(); ++k) {
            EXPECT_EQ(wa.ofe[k].cover, wb.ofe[k].cover);
            EXPECT_EQ(wa.ofe[k].soil, wb.ofe[k].soil);
            EXPECT_EQ(wa.ofe[k].length, wb.ofe[k].length);
            ASSERT_EQ(wa.ofe[k].profile.size(), wb.ofe[k].profile.size());
            for (size_t j = 0; j < wa.ofe[k].profile.size(); ++j) {
              EXPECT_EQ(wa.ofe[k].profile[j].x, wb.ofe[k].profile[j].x);
              EXPECT_EQ(wa.ofe[k].profile[j].gradient, wb.ofe[k].profile[j].gradient);
            }
          }
          ASSERT_EQ(wa.ofeIndex.allocated(), wb.ofeIndex.allocated());
          if (wa.ofeIndex.allocated()) {
            for (int r = wa.ofeIndex.rowMin; r <= wa.ofeIndex.rowMax; ++r)
              for (int c = wa.ofeIndex.colMin; c <= wa.ofeIndex.colMax; ++c) {
                EXPECT_EQ(wa.ofeIndex.at(c, r), wb.ofeIndex.at(c, r));
                EXPECT_EQ(wa.profileSlope.at(c, r), wb.profileSlope.at(c, r));
              }
          }
        }
      }
    }
    EXPECT_EQ(a.wingIds.cells, b.wingIds.cells);
    EXPECT_EQ(a.wingIds.cells, c.wingIds.cells);
  }
}
// Channel-node IDs are kept in 4 bytes a cell only when every one fits 32 bits: on each side of
// both bounds the grid narrows (and widens back to the same cells) or stays as it is (the narrow
// grid empty).
TEST(NarrowChannelIds, FourBytesOnlyWhereEveryIdFits) {
  struct Case {
    std::int64_t extreme;
    bool narrows;
  };
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  for (const Case& k : {Case{hi, true}, Case{hi + 1, false}, Case{lo, true}, Case{lo - 1, false},
                        Case{std::numeric_limits<std::int64_t>::max(), false}}) {
    SCOPED_TRACE(std::to_string(k.extreme));
    SouthChannel f;
    f.channelID.val(2, 5) = k.extreme;
    const std::vector<std::int64_t> before = f.channelID.cells;
    I4GRID_TYPE narrow;
    EXPECT_EQ(narrow_channel_ids(f.channelID, narrow), k.narrows);
    EXPECT_EQ(narrow.sized, k.narrows);
    EXPECT_TRUE(f.channelID.sized);
    if (k.narrows) {
      EXPECT_EQ(std::vector<std::int64_t>(narrow.cells.begin(), narrow.cells.end()), before);
      EXPECT_EQ(narrow.ncols, f.channelID.ncols);
      EXPECT_EQ(narrow.nrows, f.channelID.nrows);
      EXPECT_TRUE(f.channelID.cells.empty());  // given back while the IDs are narrow
      ASSERT_TRUE(widen_channel_ids(narrow, f.channelID));
      EXPECT_FALSE(narrow.sized);
    } else {
      EXPECT_FALSE(widen_channel_ids(narrow, f.channelID));
    }
    EXPECT_EQ(f.channelID.cells, before);
  }
}

}  // namespace
}  // namespace kestrand::ulvenar
