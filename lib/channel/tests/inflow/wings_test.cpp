#include "channel/inflow/wings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

constexpr double kCell = 10.0;

// A DEM frame of ncols x nrows cells of 10 m (lower-left corner at the origin) with a D8 layer
// given row by row (northern row first) and an elevation layer of 100 + 10 x the row number.
void make_dem(DEM_TYPE& dem, const std::vector<std::vector<int>>& codes) {
  const int nrows = static_cast<int>(codes.size());
  const int ncols = static_cast<int>(codes[0].size());
  dem.SetHeader(ncols, nrows, 0.0, 0.0, kCell);
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 0.0f;
  CreateGrid(dem.D8, o);
  CreateGrid(dem.elev, o);
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      dem.D8.val(c, r) = codes[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
      dem.elev.val(c, r) = 100.0f + 10.0f * static_cast<float>(r);
    }
}

// A channel node at a cell.
struct Cell {
  int col;
  int row;
  std::int64_t down;
  std::int32_t channel = 1;
};

// A list on the DEM's frame with nodes at the given cells, linked in node order.
void make_list(CHANNELNODELIST_TYPE& list, const DEM_TYPE& dem, const std::vector<Cell>& nodes) {
  list.Initialize(static_cast<std::int64_t>(nodes.size()));
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, dem.ncols, dem.nrows, kCell);
  for (size_t k = 0; k < nodes.size(); ++k) {
    CHANNELNODE_TYPE& nd = list.node[static_cast<std::int64_t>(k + 1)];
    nd.dem_x = (nodes[k].col - 1) * kCell;
    nd.dem_y = (dem.nrows - nodes[k].row) * kCell;
    nd.channel_id = nodes[k].channel;
  }
  for (size_t k = 0; k < nodes.size(); ++k) list.SetDownNode(static_cast<std::int64_t>(k + 1), nodes[k].down);
}

// The grid's cells row by row, northern row first.
template <typename T>
std::vector<std::vector<T>> rows_of(const GridT<T>& g) {
  std::vector<std::vector<T>> out;
  for (int r = 1; r <= g.nrows; ++r) out.emplace_back(g.rowData(r), g.rowData(r) + g.ncols);
  return out;
}

// A channel running east along row 4 of a 10 x 7 grid: nodes 1..9 at columns 2..10 (node 9 the
// outlet, draining east off the grid). Cells north of row 4 drain south, cells south of it north;
// cell (1, 4) drains east into the head node. A tributary (channel 2, nodes 10 and 11 at (6, 3) and
// (6, 2)) enters node 5 at (6, 4) from the north, and cell (5, 3) drains south-east into node 5.
struct EastChannel {
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE list;
  EastChannel() {
    std::vector<std::vector<int>> codes(7, std::vector<int>(10));
    for (int r = 1; r <= 7; ++r)
      for (int c = 1; c <= 10; ++c)
        codes[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = r < 4 ? 7 : (r > 4 ? 3 : 1);
    codes[2][4] = 8;  // (5, 3) south-east
    make_dem(dem, codes);
    std::vector<Cell> nodes;
    for (int k = 1; k <= 9; ++k) nodes.push_back({k + 1, 4, k == 9 ? 0 : k + 1});
    nodes.push_back({6, 3, 5, 2});
    nodes.push_back({6, 2, 10, 2});
    make_list(list, dem, nodes);
  }
};

TEST(Wings, StraightChannelPaintsNorthNegativeSouthPositive) {
  EastChannel f;
  I4GRID_TYPE wing;
  R4GRID_TYPE flow, slope;
  ConsoleCapture cap;
  Wings(f.list, f.dem, wing, &flow, &slope);
  EXPECT_EQ(f.list.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(wing.nodata, 0.0f);
  // Column 1 drains through (1, 4) into the head: all -1. The head's own side cells: -1 (no
  // channel cell upstream of it on its channel). Node 5's north cell is the tributary's channel
  // cell: not painted and no change of side; (5, 3) drains into node 5 on the left: -5.
  const std::vector<std::vector<std::int32_t>> want = {
      {-1, -1, -2, -3, -5, -11, -6, -7, -8, -9}, {-1, -1, -2, -3, -5, 11, -6, -7, -8, -9},
      {-1, -1, -2, -3, -5, 10, -6, -7, -8, -9},  {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9},
      {-1, -1, 2, 3, 4, 5, 6, 7, 8, 9},          {-1, -1, 2, 3, 4, 5, 6, 7, 8, 9},
      {-1, -1, 2, 3, 4, 5, 6, 7, 8, 9},
  };
  EXPECT_EQ(rows_of(wing), want);
  // Flow distances: one cell size per straight step, 0 at the processed channel cells.
  EXPECT_EQ(flow.val(3, 3), 10.0f);
  EXPECT_EQ(flow.val(3, 1), 30.0f);
  EXPECT_EQ(flow.val(3, 7), 30.0f);
  EXPECT_EQ(flow.val(1, 4), 10.0f);
  EXPECT_EQ(flow.val(1, 1), 40.0f);
  EXPECT_EQ(flow.val(5, 3), 10.0f * 1.4142135f);
  EXPECT_EQ(flow.val(5, 1), (10.0f * 1.4142135f + 10.0f) + 10.0f);
  for (int c = 2; c <= 10; ++c) EXPECT_EQ(flow.val(c, 4), 0.0f) << c;
  EXPECT_EQ(flow.val(6, 3), 0.0f);
  // Slope: (elevation - channel elevation) / distance; elevations 100 + 10 x row.
  EXPECT_EQ(slope.val(3, 1), (110.0f - 140.0f) / 30.0f);
  EXPECT_EQ(slope.val(3, 6), (160.0f - 140.0f) / 20.0f);
  EXPECT_EQ(slope.val(4, 4), 0.0f);
}

TEST(Wings, ScratchFileLayersGiveTheSameGrids) {
  testing::TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  EastChannel memory;
  I4GRID_TYPE wing;
  R4GRID_TYPE flow, slope;
  Wings(memory.list, memory.dem, wing, &flow, &slope);
  ASSERT_EQ(memory.list.status, 0);

  // The same DEM with its D8 and elevation layers in scratch files (row access, as written).
  EastChannel disk;
  I4GRID_TYPE d8;
  CreateGrid(d8, {.templateHeader = &disk.dem, .initialValue = 0.0f, .onDisk = true});
  for (int r = 1; r <= 7; ++r) SetI4row(d8, r, std::span<const std::int32_t>(disk.dem.D8.rowData(r), 10));
  disk.dem.D8 = std::move(d8);
  R4GRID_TYPE e;
  CreateGrid(e, {.templateHeader = &disk.dem, .initialValue = 0.0f, .onDisk = true});
  for (int r = 1; r <= 7; ++r) SetR4row(e, r, std::span<const float>(disk.dem.elev.rowData(r), 10));
  disk.dem.elev = std::move(e);
  ASSERT_TRUE(disk.dem.D8.onDisk);
  ASSERT_TRUE(disk.dem.elev.onDisk);
  disk.dem.elev.setCellAccess();
  I4GRID_TYPE wing2;
  R4GRID_TYPE flow2, slope2;
  Wings(disk.list, disk.dem, wing2, &flow2, &slope2);
  EXPECT_EQ(disk.list.status, 0);
  EXPECT_EQ(wing2.cells, wing.cells);
  EXPECT_EQ(flow2.cells, flow.cells);
  EXPECT_EQ(slope2.cells, slope.cells);
  DestroyGrid(disk.dem.D8);
  DestroyGrid(disk.dem.elev);
  utilities_state().reset();
}

TEST(Wings, OneDiagonalStepIsTheCellSizeTimesRootTwo) {
  // A node at (3, 3) draining east; (2, 2) and (1, 1) drain south-east into it; (3, 1) and (3, 2)
  // drain south.
  DEM_TYPE dem;
  make_dem(dem, {{8, 0, 7, 0, 0}, {0, 8, 7, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
  CHANNELNODELIST_TYPE list;
  make_list(list, dem, {{3, 3, 0}});
  I4GRID_TYPE wing;
  R4GRID_TYPE flow;
  Wings(list, dem, wing, &flow);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(flow.val(2, 2), static_cast<float>(kCell) * 1.4142135f);
  EXPECT_EQ(flow.val(1, 1), static_cast<float>(kCell) * 1.4142135f + static_cast<float>(kCell) * 1.4142135f);
  EXPECT_EQ(flow.val(3, 1), 20.0f);
  EXPECT_EQ(flow.val(4, 4), -9999.0f);
  EXPECT_EQ(wing.val(2, 2), -1);
  EXPECT_EQ(wing.val(3, 1), -1);
}

TEST(Wings, CycleBesideTheChannelStaysUnpainted) {
  // (2, 2) and (3, 2) drain into each other; (1, 2) drains into (2, 2); the node at (2, 3) drains
  // east and (2, 4) drains north into it (a head: its left wing).
  DEM_TYPE dem;
  make_dem(dem, {{0, 0, 0, 0}, {1, 1, 5, 0}, {0, 1, 0, 0}, {0, 3, 0, 0}});
  CHANNELNODELIST_TYPE list;
  make_list(list, dem, {{2, 3, 0}});
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  Wings(list, dem, wing);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(rows_of(wing), (std::vector<std::vector<std::int32_t>>{
                               {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}}));
}

TEST(Wings, OnlyNodesWithDirectionReachOrFlagGetWings) {
  struct Case {
    const char* name;
    bool byReach;
    bool byFlag;
  };
  for (const Case c : {Case{"all", false, false}, Case{"reach", true, false}, Case{"flag", false, true}}) {
    EastChannel f;
    f.dem.D8.val(4, 4) = -1;    // node 3 has no direction: no wing, -9999 in flowDist
    f.list.SetNodeReach(2, 1);  // only node 2 has a reach
    f.list.SetFlag(6, true);    // only node 6 is flagged
    I4GRID_TYPE wing;
    R4GRID_TYPE flow;
    ConsoleCapture cap;
    Wings(f.list, f.dem, wing, &flow, nullptr, c.byReach, c.byFlag);
    EXPECT_EQ(f.list.status, 0) << c.name;
    EXPECT_EQ(wing.val(4, 2), 0) << c.name;
    EXPECT_EQ(flow.val(4, 4), -9999.0f) << c.name;
    EXPECT_EQ(wing.val(3, 2), c.byFlag ? 0 : -2) << c.name;
    EXPECT_EQ(wing.val(7, 2), c.byReach ? 0 : -6) << c.name;
    EXPECT_EQ(wing.val(7, 6), c.byReach ? 0 : 6) << c.name;
    // Channel cells: unflagged ones end as 0 with flaggedOnly (after stopping the walks).
    EXPECT_EQ(wing.val(3, 4), c.byFlag ? 0 : 2) << c.name;
    EXPECT_EQ(wing.val(7, 4), 6) << c.name;
    EXPECT_EQ(wing.val(6, 3), c.byFlag ? 0 : 10) << c.name;
  }
}

TEST(Wings, ExtentHoldsProcessedAndPaintedCells) {
  // Node at (3, 3) of a 6 x 5 grid, draining east, with (2, 2) and (2, 1) draining into it.
  DEM_TYPE dem;
  make_dem(
      dem,
      {{0, 7, 0, 0, 0, 0}, {0, 8, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}});
  CHANNELNODELIST_TYPE list;
  make_list(list, dem, {{3, 3, 0}});
  I4GRID_TYPE wing;
  WingExtent e;
  Wings(list, dem, wing, nullptr, nullptr, std::nullopt, std::nullopt, &e);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(e.minCol, 2);
  EXPECT_EQ(e.maxCol, 3);
  EXPECT_EQ(e.minRow, 1);
  EXPECT_EQ(e.maxRow, 3);
  EXPECT_EQ(e.xMin, 10.0);
  EXPECT_EQ(e.yMax, 40.0);
  EXPECT_EQ(e.xMax, 20.0);
  EXPECT_EQ(e.yMin, 20.0);

  // No node processed: the bounds keep their starting values.
  list.node[1].channel_id = -1;
  Wings(list, dem, wing, nullptr, nullptr, std::nullopt, std::nullopt, &e);
  EXPECT_EQ(e.minCol, INT_MAX);
  EXPECT_EQ(e.minRow, INT_MAX);
  EXPECT_EQ(e.maxCol, -9999);
  EXPECT_EQ(e.maxRow, -9999);
}

TEST(Wings, DebugRasterHoldsTheChannelCellsOnly) {
  testing::TempDir dir;
  EastChannel f;
  f.dem.path = dir.path() + "/";
  channel_node_module_state().debugMode = true;
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  Wings(f.list, f.dem, wing);
  channel_node_module_state().reset();
  EXPECT_EQ(cap.lines(), Lines{" Wrote flt raster " + dir.path() + "/wingChan"});
  I8GRID_TYPE chan;
  ReadGrid(chan, dir.file("wingchan"));
  ASSERT_EQ(chan.status, 0);
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 10; ++c) {
      const bool channel = (r == 4 && c >= 2) || (c == 6 && r <= 3 && r >= 2);
      EXPECT_EQ(chan.val(c, r) > 0, channel) << c << "," << r;
    }
  if (!testing::gdal_available()) return;
  const testing::CommandResult g = testing::gdal_aaigrid(dir.file("wingchan.flt"));
  ASSERT_EQ(g.status, 0) << g.output;
  std::vector<double> values;
  for (const std::string& line : testing::split_lines(g.output)) {
    if (line.empty() || std::isalpha(static_cast<unsigned char>(line[0]))) continue;
    std::istringstream in(line);
    for (double v; in >> v;) values.push_back(v);
  }
  ASSERT_EQ(values.size(), 70u);
  EXPECT_EQ(values[30 + 1], 1.0);   // (2, 4): node 1
  EXPECT_EQ(values[10 + 5], 11.0);  // (6, 2): node 11
  EXPECT_EQ(values[0], 0.0);
}

TEST(Wings, MissingD8LayerThatCannotBeMadeFails) {
  DEM_TYPE dem;
  dem.SetHeader(3, 3, 0.0, 0.0, kCell);
  CHANNELNODELIST_TYPE list;
  list.Initialize(0);
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  Wings(list, dem, wing);
  EXPECT_EQ(list.status, -1);
  const Lines got = cap.lines();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[got.size() - 2], " ERROR: Wings in ChannelNode_Module");
  EXPECT_EQ(got.back(), " GetD8 failed");
}

TEST(Wings, MillionCellFlowPathIsPaintedWithoutRecursion) {
  // A serpentine path through every cell of a 1000 x 1000 grid: odd rows run east, even rows west,
  // each row's last cell drains south; the path ends in the channel node at (1, 1000), which
  // drains south off the grid.
  const int n = 1000;
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 1.0);
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 0.0f;
  CreateGrid(dem.D8, o);
  CreateGrid(dem.elev, o);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) {
      const bool east = r % 2 == 1;
      const bool last = east ? c == n : c == 1;
      dem.D8.val(c, r) = last ? 7 : (east ? 1 : 5);
    }
  CHANNELNODELIST_TYPE list;
  list.Initialize(1);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, n, n, 1.0);
  list.node[1].dem_x = 0.0;
  list.node[1].dem_y = 0.0;
  list.node[1].channel_id = 1;
  list.node[1].down = 0;
  I4GRID_TYPE wing;
  R4GRID_TYPE flow;
  Wings(list, dem, wing, &flow);
  EXPECT_EQ(list.status, 0);
  std::int64_t painted = 0;
  for (const std::int32_t v : wing.cells) painted += v == -1 ? 1 : 0;
  EXPECT_EQ(painted, static_cast<std::int64_t>(n) * n - 1);
  EXPECT_EQ(wing.val(1, n), 1);
  EXPECT_EQ(flow.val(2, n), 1.0f);
  EXPECT_EQ(flow.val(1, 1), 999999.0f);
}

// ---- the plain form, painting each wing whole by a stack of cells -----------------------------

struct PlainWings {
  std::vector<std::int64_t> wing;
  std::vector<float> flow;
  std::vector<float> slope;
  WingExtent extent{INT_MAX, -9999, INT_MAX, -9999};
};

PlainWings plain_wings(const CHANNELNODELIST_TYPE& list, const DEM_TYPE& dem, bool byReach, bool byFlag) {
  const int nc = dem.ncols, nr = dem.nrows;
  PlainWings p;
  p.wing.assign(static_cast<size_t>(nc * nr), 0);
  p.flow.assign(p.wing.size(), -9999.0f);
  p.slope.assign(p.wing.size(), -9999.0f);
  auto inside = [&](int c, int r) { return c >= 1 && c <= nc && r >= 1 && r <= nr; };
  auto at = [&](int c, int r) { return static_cast<size_t>((r - 1) * nc + (c - 1)); };
  auto code = [&](int c, int r) { return inside(c, r) ? dem.D8.val(c, r) : -9999; };
  auto widen = [&](int c, int r) {
    p.extent.minCol = std::min(p.extent.minCol, c);
    p.extent.maxCol = std::max(p.extent.maxCol, c);
    p.extent.minRow = std::min(p.extent.minRow, r);
    p.extent.maxRow = std::max(p.extent.maxRow, r);
  };
  const float cell = static_cast<float>(dem.cellsize);
  const int opposite[9] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
  auto step = [&](int e) { return e % 2 == 0 ? cell * 1.4142135f : cell; };
  auto cell_of = [&](std::int64_t n, int& c, int& r) {
    dem.GetColRow(list.GetNodeDEMX(n), list.GetNodeDEMY(n), c, r);
  };
  auto channel_node = [&](std::int64_t n) {
    return list.GetNodeChannelID(n) >= 1 && list.GetDownNode(n) >= 0;
  };
  for (std::int64_t n = 1; n <= list.nnodes; ++n) {
    int c, r;
    cell_of(n, c, r);
    if (channel_node(n) && inside(c, r)) p.wing[at(c, r)] = n;
  }
  struct Item {
    int c, r;
    float d;
  };
  for (std::int64_t n = 1; n <= list.nnodes; ++n) {
    if (list.GetDownNode(n) < 0 || (byReach && list.GetNodeReach(n) < 1) || (byFlag && !list.IsFlagged(n)))
      continue;
    const std::int32_t ch = list.GetNodeChannelID(n);
    if (ch < 1) continue;
    int c, r;
    cell_of(n, c, r);
    const int d = code(c, r);
    if (d < 1) continue;
    const float chanElev = dem.elev.val(c, r);
    p.flow[at(c, r)] = 0.0f;
    p.slope[at(c, r)] = 0.0f;
    widen(c, r);
    std::int64_t side = -1;
    for (int k = 1; k <= 7; ++k) {
      const int e = d + k > 8 ? d + k - 8 : d + k;
      const int c1 = c + kD8ColStep[static_cast<size_t>(e)], r1 = r + kD8RowStep[static_cast<size_t>(e)];
      if (code(c1, r1) != opposite[e]) continue;
      const std::int64_t w = inside(c1, r1) ? p.wing[at(c1, r1)] : -9999;
      if (w != 0) {
        if (list.GetNodeChannelID(w) == ch) side = 1;
        continue;
      }
      std::vector<Item> stack{{c1, r1, step(e)}};
      while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        if (!inside(it.c, it.r) || p.wing[at(it.c, it.r)] != 0) continue;
        p.wing[at(it.c, it.r)] = side * n;
        widen(it.c, it.r);
        p.flow[at(it.c, it.r)] = it.d;
        p.slope[at(it.c, it.r)] = (dem.elev.val(it.c, it.r) - chanElev) / it.d;
        for (int e2 = 1; e2 <= 8; ++e2)
          if (code(it.c + kD8ColStep[static_cast<size_t>(e2)], it.r + kD8RowStep[static_cast<size_t>(e2)]) ==
              opposite[e2])
            stack.push_back({it.c + kD8ColStep[static_cast<size_t>(e2)],
                             it.r + kD8RowStep[static_cast<size_t>(e2)], it.d + step(e2)});
      }
    }
  }
  if (byFlag) {
    for (std::int64_t n = 1; n <= list.nnodes; ++n) {
      int c, r;
      cell_of(n, c, r);
      if (channel_node(n) && !list.IsFlagged(n) && inside(c, r)) p.wing[at(c, r)] = 0;
    }
  }
  return p;
}

TEST(Wings, EqualsThePlainFormOnRandomCases) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int nc = uniform(1, 30), nr = uniform(1, 30);
    // Random codes (cycles, undefined cells and paths off the grid included), random elevations.
    std::vector<std::vector<int>> codes(static_cast<size_t>(nr), std::vector<int>(static_cast<size_t>(nc)));
    for (auto& row : codes)
      for (int& v : row) v = uniform(-1, 8);
    DEM_TYPE dem;
    // Channels as random walks upstream from random cells (each new cell drains into the one before
    // it), some starting on an earlier channel cell (a junction), then a few nodes on random cells
    // (shared cells, cells off the grid, removed nodes, nodes off any channel).
    const int opposite[9] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
    std::vector<Cell> nodes;
    const int channels = uniform(0, 4);
    for (int ch = 1; ch <= channels; ++ch) {
      std::int64_t down = 0;
      Cell at{uniform(1, nc), uniform(1, nr), 0, ch};
      if (!nodes.empty() && uniform(0, 1) == 0) {
        down = uniform(1, static_cast<int>(nodes.size()));
        at = nodes[static_cast<size_t>(down - 1)];
        at.channel = ch;
      } else {
        codes[static_cast<size_t>(at.row - 1)][static_cast<size_t>(at.col - 1)] = uniform(1, 8);
      }
      const int length = uniform(1, 12);
      for (int k = 0; k < length; ++k) {
        const int e = uniform(1, 8);
        const Cell next{at.col + kD8ColStep[static_cast<size_t>(e)],
                        at.row + kD8RowStep[static_cast<size_t>(e)], down, ch};
        if (next.col < 1 || next.col > nc || next.row < 1 || next.row > nr) break;
        codes[static_cast<size_t>(next.row - 1)][static_cast<size_t>(next.col - 1)] = opposite[e];
        nodes.push_back(next);
        down = static_cast<std::int64_t>(nodes.size());
        at = next;
      }
    }
    const int extra = uniform(0, 6);
    for (int k = 0; k < extra; ++k) {
      Cell n{uniform(0, nc + 1), uniform(0, nr + 1), uniform(-1, 0), uniform(-1, 3)};
      if (!nodes.empty() && uniform(0, 1) == 0) {
        const Cell& shared = nodes[static_cast<size_t>(uniform(0, static_cast<int>(nodes.size()) - 1))];
        n.col = shared.col;
        n.row = shared.row;
      }
      nodes.push_back(n);
    }
    make_dem(dem, codes);
    for (float& e : dem.elev.cells) e = static_cast<float>(uniform(0, 1000)) / 10.0f;
    const int count = static_cast<int>(nodes.size());
    CHANNELNODELIST_TYPE list;
    make_list(list, dem, nodes);
    for (std::int64_t n = 1; n <= count; ++n) {
      list.node[n].channel_id = nodes[static_cast<size_t>(n - 1)].channel;  // linking unsets some
      if (uniform(0, 1) == 0) list.SetNodeReach(n, 1);
      list.SetFlag(n, uniform(0, 1) == 0);
    }
    const bool byReach = uniform(0, 2) == 0;
    const bool byFlag = uniform(0, 2) == 0;
    const PlainWings want = plain_wings(list, dem, byReach, byFlag);
    I4GRID_TYPE wing;
    R4GRID_TYPE flow, slope;
    WingExtent e;
    {
      ConsoleCapture cap;
      Wings(list, dem, wing, &flow, &slope, byReach, byFlag, &e);
    }
    ASSERT_EQ(list.status, 0) << "seed " << seed;
    // The 4-byte wing grid holds the plain form's 8-byte values cell for cell.
    ASSERT_EQ(std::vector<std::int64_t>(wing.cells.begin(), wing.cells.end()), want.wing) << "seed " << seed;
    ASSERT_EQ(flow.cells, want.flow) << "seed " << seed;
    ASSERT_EQ(slope.cells, want.slope) << "seed " << seed;
    ASSERT_EQ(
        std::vector<int>({e.minCol, e.maxCol, e.minRow, e.maxRow}),
        std::vector<int>({want.extent.minCol, want.extent.maxCol, want.extent.minRow, want.extent.maxRow}))
        << "seed " << seed;

    // The same painting from the D8 codes held in one byte a cell, the DEM's layer released.
    I4GRID_TYPE wingB;
    R4GRID_TYPE flowB, slopeB;
    WingExtent eB;
    {
      ConsoleCapture cap;
      Wings(list, dem, wingB, &flowB, &slopeB, byReach, byFlag, &eB, /*releaseD8=*/true);
    }
    ASSERT_EQ(list.status, 0) << "seed " << seed;
    ASSERT_FALSE(dem.D8.sized) << "seed " << seed;
    ASSERT_EQ(std::vector<std::int64_t>(wingB.cells.begin(), wingB.cells.end()), want.wing)
        << "seed " << seed;
    ASSERT_EQ(flowB.cells, want.flow) << "seed " << seed;
    ASSERT_EQ(slopeB.cells, want.slope) << "seed " << seed;
    ASSERT_EQ(std::vector<int>({eB.minCol, eB.maxCol, eB.minRow, eB.maxRow}),
              std::vector<int>({e.minCol, e.maxCol, e.minRow, e.maxRow}))
        << "seed " << seed;
  }
}

TEST(Wings, ReleasedD8LayerInAScratchFileIsReadWhereItIs) {
  testing::TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  EastChannel memory;
  I4GRID_TYPE wing;
  Wings(memory.list, memory.dem, wing, nullptr, nullptr, std::nullopt, std::nullopt, nullptr, true);
  ASSERT_EQ(memory.list.status, 0);
  EXPECT_FALSE(memory.dem.D8.sized);

  EastChannel disk;
  I4GRID_TYPE d8;
  CreateGrid(d8, {.templateHeader = &disk.dem, .initialValue = 0.0f, .onDisk = true});
  for (int r = 1; r <= 7; ++r) SetI4row(d8, r, std::span<const std::int32_t>(disk.dem.D8.rowData(r), 10));
  disk.dem.D8 = std::move(d8);
  I4GRID_TYPE wing2;
  Wings(disk.list, disk.dem, wing2, nullptr, nullptr, std::nullopt, std::nullopt, nullptr, true);
  EXPECT_EQ(disk.list.status, 0);
  EXPECT_EQ(wing2.cells, wing.cells);
  EXPECT_TRUE(disk.dem.D8.sized);  // a scratch-file layer is not copied into memory
  DestroyGrid(disk.dem.D8);

  // Codes in bytes with the wing and flow grids in scratch files (painted through the services).
  EastChannel ref, bytes;
  I4GRID_TYPE wingR, wing3;
  R4GRID_TYPE flowR, flow3;
  Wings(ref.list, ref.dem, wingR, &flowR);
  {
    CellBudgetScope budget(1);
    Wings(bytes.list, bytes.dem, wing3, &flow3, nullptr, std::nullopt, std::nullopt, nullptr, true);
  }
  EXPECT_EQ(bytes.list.status, 0);
  ASSERT_TRUE(wing3.onDisk);
  EXPECT_FALSE(bytes.dem.D8.sized);
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 10; ++c) {
      EXPECT_EQ(ExtractI4ValueColRow(wing3, c, r), wingR.val(c, r)) << c << "," << r;
      EXPECT_EQ(ExtractR4ValueColRow(flow3, c, r), flowR.val(c, r)) << c << "," << r;
    }
  DestroyGrid(wing3);
  DestroyGrid(flow3);
  utilities_state().reset();
}

TEST(Wings, TooManyNodesTextNamesTheCountAndTheLimit) {
  EXPECT_EQ(too_many_wing_nodes_text(2147483648),
            "Channel node list of 2147483648 nodes: a wing grid numbers at most 2147483647 nodes");
  EXPECT_EQ(kMaxWingNodes, std::int64_t{std::numeric_limits<std::int32_t>::max()});
}

}  // namespace
}  // namespace kestrand
