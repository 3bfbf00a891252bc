#include "channel/valley/radial_spreading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dem/dem.h"
#include "grid/grid_access.h"

namespace kestrand {
namespace {

// A 21 x 21 DEM of 10 m cells, flat at 100 unless a test shapes it; node 1 (channel 1) on the
// centre cell (11, 11), node 2 (channel 2) in a corner. Every cell's nearest node is node 1, far
// away; one watershed; distance weights of 1; height weights of power 1.
struct SpreadSetUp {
  CHANNELNODELIST_TYPE list;
  DEM_TYPE dem;
  std::unique_ptr<ValleyWidthRun> run;

  SpreadSetUp() {
    dem.SetHeader(21, 21, 0.0, 0.0, 10.0);
    list.Initialize(2);
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 21, 21, 10.0);
    list.node[1].col = 11;
    list.node[1].row = 11;
    list.node[1].channel_id = 1;
    list.node[2].col = 1;
    list.node[2].row = 1;
    list.node[2].channel_id = 2;
    run = std::make_unique<ValleyWidthRun>(list, dem);
    ValleyWidthRun& r = *run;
    r.ncols = r.nrows = 21;
    r.cellsize = 10.0;
    r.par.awe = 1;
    r.elev.assign(441, 100.0f);
    r.marked.assign(441, 0);
    r.distTochan.assign(441, 1.0e20f);
    r.closestNode.assign(441, 1);
    r.fit = {0.0f, 100.0f, 100.0f};
    r.hasFit = {0, 1, 1};
    CreateGridOptions o;
    o.templateHeader = &dem;
    o.initialValue = 1.0f;
    CreateGrid(r.wsGrid, o);
    r.watershed = 1;
    const int K = 12;
    r.distKernel.assign(K, 0.0f);
    r.weight.assign(K, 1.0f);
    r.nodeWeight.assign(K, 0.0f);
    for (int j = -K; j <= K; ++j)
      for (int i = -K; i <= K; ++i)
        r.distKernel.at(i, j) = 10.0f * std::sqrt(static_cast<float>(i * i + j * j));
    int status = -1;
    GetInflowGrid(dem, r.inflow, status, K);
    r.wmax.assign(1, 21, 1, 21, 0.0f);
    r.whichID.assign(1, 21, 1, 21, -1);
    r.searchRadius = 50.0f;
    r.zRef = 100.0f;
    r.hMax = 10.0f;
    r.nodeColMin = r.nodeRowMin = 1;
    r.nodeColMax = r.nodeRowMax = 21;
  }
  float& z(int c, int r) { return run->elev[static_cast<size_t>(run->flat(c, r))]; }
  bool written(int di, int dj) const {
    return std::find(run->written.begin(), run->written.end(), std::make_pair(di, dj)) != run->written.end();
  }
};

TEST(SpreadFromNode, ANodeHemmedInByHighCellsKeepsItsOwnCell) {
  SpreadSetUp s;
  for (int r = 1; r <= 21; ++r)
    for (int c = 1; c <= 21; ++c)
      if (c != 11 || r != 11) s.z(c, r) = 200.0f;
  s.run->weight.at(0, 0) = 0.75f;
  SpreadFromNode(*s.run, 1);
  EXPECT_EQ(s.run->written, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(s.run->nodeWeight.at(0, 0), 0.75f);
  EXPECT_EQ(s.run->whichID.at(11, 11), 1);
  // The node's own cell does not raise wmax.
  EXPECT_EQ(s.run->wmax.at(11, 11), 0.0f);
}

TEST(SpreadFromNode, FlatGroundIsReachedOutToTheSearchRadiusAlongOnePathEach) {
  SpreadSetUp s;
  SpreadFromNode(*s.run, 1);
  // Every cell within 50 m once, and no other.
  int inside = 0;
  for (int dj = -5; dj <= 5; ++dj)
    for (int di = -5; di <= 5; ++di)
      if (10.0f * std::sqrt(static_cast<float>(di * di + dj * dj)) <= 50.0f) ++inside;
  EXPECT_EQ(static_cast<int>(s.run->written.size()), inside);
  std::vector<std::pair<int, int>> sorted = s.run->written;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(s.run->nodeWeight.at(3, 4), 1.0f);
  EXPECT_EQ(s.run->whichID.at(14, 15), 1);
  EXPECT_EQ(s.run->wmax.at(14, 15), 1.0f);
  EXPECT_FALSE(s.written(4, 4));  // 56.6 m away
}

TEST(SpreadFromNode, ACellNearerAnotherChannelsNodeIsNeverEntered) {
  SpreadSetUp s;
  s.run->closestNode[static_cast<size_t>(s.run->flat(12, 11))] = 2;
  SpreadFromNode(*s.run, 1);
  EXPECT_FALSE(s.written(1, 0));
  // The cell beyond it along its radial path is cut off too; its neighbours to the north are not.
  EXPECT_FALSE(s.written(2, 0));
  EXPECT_TRUE(s.written(1, -1));
  EXPECT_EQ(s.run->whichID.at(12, 11), -1);
}

TEST(SpreadFromNode, AClimbAlongThePathLowersTheWeightBeyondIt) {
  SpreadSetUp s;
  // A ring 5 m high around the node, then flat again.
  for (int r = 10; r <= 12; ++r)
    for (int c = 10; c <= 12; ++c)
      if (c != 11 || r != 11) s.z(c, r) = 105.0f;
  SpreadFromNode(*s.run, 1);
  EXPECT_FLOAT_EQ(s.run->nodeWeight.at(1, 0), 0.5f);
  // At 100 again, but the path's height measure is still 5: (1 - 5 / 10)^1.
  EXPECT_FLOAT_EQ(s.run->nodeWeight.at(2, 0), 0.5f);
  EXPECT_FLOAT_EQ(s.run->nodeWeight.at(3, 0), 0.5f);
}

TEST(SpreadFromNode, MarkedChannelCellsAreEnteredOnlyNearTheNode) {
  SpreadSetUp s;
  // A marked line of cells along the node's row to the east: entered from cells within 5 cells of
  // the node, so out to 6 cells, not beyond; unmarked cells beyond are reached.
  for (int c = 12; c <= 21; ++c) s.run->mark(c, 11);
  s.run->searchRadius = 100.0f;
  SpreadFromNode(*s.run, 1);
  EXPECT_TRUE(s.written(5, 0));
  EXPECT_TRUE(s.written(6, 0));
  EXPECT_FALSE(s.written(7, 0));
  EXPECT_FALSE(s.written(8, 0));
  EXPECT_TRUE(s.written(8, -3));
  s.run->clear_marks();
}

TEST(IntegerPower, PowersOfTheWeights) {
  EXPECT_EQ(integer_power(0.5f, 3), 0.125f);
  EXPECT_EQ(integer_power(0.5f, 0), 1.0f);
  EXPECT_EQ(integer_power(2.0f, -2), 0.25f);
  EXPECT_FLOAT_EQ(integer_power(0.9f, 43), std::pow(0.9f, 43.0f));
}

// The watershed IDs in 2 bytes a cell give every cell's ID and every leading root's watershed as the
// grid gave them, on seeded random grids whose IDs span up to 65535 (nodata -9999 among them, or
// only large IDs); a span of 65536 leaves the grid as it was. Roots lie on cells, between cells and
// off the grid.
TEST(WatershedCells, TwoByteCellsGiveTheGridsIDsAndTheRootsWatersheds) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 50), nrows = 1 + static_cast<int>(rng() % 50);
    DEM_TYPE dem;
    dem.SetHeader(ncols, nrows, 1000.0, 2000.0, 2.5);
    const int nodes = 1 + static_cast<int>(rng() % 30);
    CHANNELNODELIST_TYPE list;
    list.Initialize(nodes);
    list.SetExtent(1000.0, 2000.0, std::nullopt, std::nullopt, ncols, nrows, 2.5);
    std::vector<std::int64_t> roots;
    for (int i = 1; i <= nodes; ++i) {
      list.node[i].dem_x = 995.0 + static_cast<double>(rng() % 1000) * (ncols * 2.5 + 10.0) / 1000.0;
      list.node[i].dem_y = 1995.0 + static_cast<double>(rng() % 1000) * (nrows * 2.5 + 10.0) / 1000.0;
      roots.push_back(i);
    }
    ValleyWidthRun run(list, dem);
    CreateGrid(run.wsGrid, {.templateHeader = &dem, .initialValue = 0.0f});
    const bool wide = seed % 4 == 0;
    const std::int32_t low = seed % 3 == 0 ? 70000 : -9999;
    const std::int64_t span =
        wide ? 65536 : (seed % 2 == 0 ? 65535 : 1 + static_cast<std::int64_t>(rng() % 500));
    for (auto& v : run.wsGrid.cells)
      v = static_cast<std::int32_t>(low + static_cast<std::int64_t>(rng() % (span + 1)));
    run.wsGrid.cells[0] = low;
    run.wsGrid.cells.back() = static_cast<std::int32_t>(low + span);
    std::vector<std::int32_t> want;
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) want.push_back(run.watershed_at(c, r));
    std::vector<std::int32_t> wantRoots;
    for (const std::int64_t root : roots)
      wantRoots.push_back(ExtractI4ValueXY(run.wsGrid, list.GetNodeDEMX(root), list.GetNodeDEMY(root)));
    const std::int64_t kept = static_cast<std::int64_t>(rng() % (roots.size() + 1));
    const bool compacted = run.compact_watersheds(roots, kept);
    ASSERT_EQ(compacted, span <= 65535) << "seed " << seed;
    if (!compacted) {
      EXPECT_TRUE(run.wsCells.empty());
      EXPECT_EQ(run.wsGrid.cells.size(), want.size());
      continue;
    }
    EXPECT_TRUE(run.wsGrid.cells.empty());
    EXPECT_EQ(run.wsGrid.ncols, ncols);
    std::vector<std::int32_t> got;
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) got.push_back(run.watershed_at(c, r));
    EXPECT_EQ(got, want) << "seed " << seed;
    ASSERT_EQ(run.rootWatershed.size(), static_cast<size_t>(kept));
    for (std::int64_t k = 0; k < kept; ++k)
      EXPECT_EQ(run.rootWatershed[static_cast<size_t>(k)], wantRoots[static_cast<size_t>(k)])
          << "seed " << seed;
  }
}

}  // namespace
}  // namespace kestrand
