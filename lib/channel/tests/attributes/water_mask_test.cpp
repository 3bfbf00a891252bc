#include "channel/attributes/water_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "grid/grid.h"
#include "grid/raster_reader.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// One node: its cell (may lie off the grid), reach (0: none), channel, length and down link.
struct WNode {
  int col;
  int row;
  std::int32_t reach = 1;
  std::int32_t channel = 1;
  float length = 10.0f;
  std::int64_t down = 0;
};

// A mask (rows northern first, 1 water, 0 dry, -9999 nodata) written as `dir`/mask, and a list on
// its frame (lower-left corner at the origin) whose nodes stand at the given cells, linked in
// node order.
struct Fixture {
  TempDir dir;
  std::string mask;
  CHANNELNODELIST_TYPE list;
  int ncols = 0;
  int nrows = 0;
  double cs = 10.0;

  void make(const std::vector<std::vector<float>>& rows, const std::vector<WNode>& nodes,
            double cellsize = 10.0) {
    cs = cellsize;
    nrows = static_cast<int>(rows.size());
    ncols = static_cast<int>(rows[0].size());
    mask = dir.file("mask");
    testing::write_tiny_flt(mask, rows, 0.0, 0.0, cs);
    list = CHANNELNODELIST_TYPE();
    list.Initialize(static_cast<std::int64_t>(nodes.size()));
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, ncols, nrows, cs);
    list.path = dir.path() + "/";
    list.data_id = "10m";
    for (size_t k = 0; k < nodes.size(); ++k) {
      const auto i = static_cast<std::int64_t>(k + 1);
      CHANNELNODE_TYPE& nd = list.node[i];
      nd.dem_x = (nodes[k].col - 1) * cs;
      nd.dem_y = (nrows - nodes[k].row) * cs;
      nd.channel_id = nodes[k].channel;
      nd.length = nodes[k].length;
      if (nodes[k].reach > 0) list.SetNodeReach(i, nodes[k].reach);
    }
    for (size_t k = 0; k < nodes.size(); ++k)
      list.SetDownNode(static_cast<std::int64_t>(k + 1), nodes[k].down);
  }
};

// A dry mask of ncols x nrows with water at the listed cells (1-based).
std::vector<std::vector<float>> water_at(int ncols, int nrows,
                                         const std::vector<std::pair<int, int>>& cells) {
  std::vector<std::vector<float>> rows(static_cast<size_t>(nrows),
                                       std::vector<float>(static_cast<size_t>(ncols), 0.0f));
  for (const auto& [c, r] : cells) rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = 1.0f;
  return rows;
}

TEST(WaterMask, RowOfWaterCellsHeldByOneNode) {
  for (const int k : {1, 2, 5}) {
    Fixture f;
    std::vector<std::pair<int, int>> cells;
    for (int c = 2; c < 2 + k; ++c) cells.push_back({c, 3});
    f.make(water_at(9, 5, cells), {{3, 2, 1, 1, 1.0f}});
    std::vector<float> area(1), edge(1);
    ConsoleCapture cap;
    WaterMask(f.list, f.mask, 500.0f, area, edge);
    EXPECT_EQ(cap.lines(), Lines{" Getting watermask attributes"});
    EXPECT_EQ(area[0], static_cast<float>(k) * 100.0f) << k;  // k cells of 100 over a length of 1
    EXPECT_EQ(edge[0], static_cast<float>(k - 1) * 10.0f) << k;
  }
}

TEST(WaterMask, CellsWithinTheRadiusAreHeld) {
  // A node at (5, 5); water at 30 east (exactly the radius), at sqrt(800) = 28.3 north-west, at
  // sqrt(1000) = 31.6 south-south-west and at 40 west.
  const std::vector<std::pair<int, int>> cells{{8, 5}, {3, 3}, {4, 8}, {1, 5}};
  struct Case {
    float radius;
    float held;
  };
  for (const Case c :
       {Case{30.0f, 2.0f}, Case{29.9f, 1.0f}, Case{31.7f, 3.0f}, Case{0.0f, 0.0f}, Case{500.0f, 4.0f}}) {
    Fixture f;
    f.make(water_at(9, 9, cells), {{5, 5, 1, 1, 1.0f}});
    std::vector<float> area(1), edge(1);
    ConsoleCapture cap;
    WaterMask(f.list, f.mask, c.radius, area, edge);
    EXPECT_EQ(area[0], c.held * 100.0f) << c.radius;
  }
}

TEST(WaterMask, EqualDistancesGoToTheLowerNodeNumber) {
  // Water at (5, 3), 20 from nodes at (3, 3) and (7, 3), and from node 3 at (5, 5) too.
  for (const bool reversed : {false, true}) {
    Fixture f;
    std::vector<WNode> nodes{{3, 3, 1}, {7, 3, 2}, {5, 5, 3}};
    if (reversed) std::swap(nodes[0], nodes[2]);
    f.make(water_at(9, 5, {{5, 3}}), nodes);
    std::vector<float> area(3), edge(3);
    ConsoleCapture cap;
    WaterMask(f.list, f.mask, 100.0f, area, edge);
    const size_t first = reversed ? 2 : 0;  // reach of node 1
    for (size_t r = 0; r < 3; ++r)
      EXPECT_EQ(area[r], r == first ? 10.0f : 0.0f) << reversed << " reach " << r + 1;
  }
}

TEST(WaterMask, OnlyTheNodesOfTheChosenChannelHoldWater) {
  // Reach 1 (channel 3) and reach 2 (channel 1) each beside one water cell, the other within the
  // radius too; reach 3 has no node.
  Fixture f;
  f.make(water_at(9, 5, {{2, 2}, {8, 2}}), {{2, 3, 1, 3}, {8, 3, 2, 1}});
  std::vector<float> area(3), edge(3);
  ConsoleCapture cap;
  WaterMask(f.list, f.mask, 100.0f, area, edge, 3);
  EXPECT_EQ(area, (std::vector<float>{20.0f, 0.0f, -9999.0f}));
  EXPECT_EQ(edge, (std::vector<float>{0.0f, 0.0f, -9999.0f}));
  WaterMask(f.list, f.mask, 100.0f, area, edge, 0);  // 0: every node
  EXPECT_EQ(area, (std::vector<float>{10.0f, 10.0f, -9999.0f}));
}

TEST(WaterMask, MaskWithoutWaterGivesZeroWhereNodesAre) {
  Fixture f;
  f.make(water_at(4, 4, {}), {{2, 2, 1}, {3, 3, 3}});
  std::vector<float> area(3, 5.0f), edge(3, 5.0f);
  ConsoleCapture cap;
  WaterMask(f.list, f.mask, 500.0f, area, edge);
  EXPECT_EQ(area, (std::vector<float>{0.0f, -9999.0f, 0.0f}));
  EXPECT_EQ(edge, (std::vector<float>{0.0f, -9999.0f, 0.0f}));
}

TEST(WaterMask, EdgeCellsTouchDryCellsOnTheGridOnly) {
  // A 3 x 2 grid all water but one nodata cell: the cells beside it (and diagonal to it) are edge
  // cells; (1, 1) and (1, 2) are not (their other neighbours are water or off the grid).
  //   row 1:  1  1  1
  //   row 2:  1  1  -9999
  Fixture f;
  f.make({{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, -9999.0f}}, {{1, 1, 1, 1, 1.0f}});
  channel_node_module_state().debugMode = true;
  std::vector<float> area(1), edge(1);
  ConsoleCapture cap;
  WaterMask(f.list, f.mask, 500.0f, area, edge);
  channel_node_module_state().reset();
  EXPECT_EQ(area[0], 5.0f * 100.0f);
  I8GRID_TYPE owners;
  ReadGrid(owners, f.list.path + "waterMaskID_10m");
  ASSERT_EQ(owners.status, 0);
  EXPECT_EQ(owners.cells, (std::vector<std::int64_t>{1, -1, -1, 1, -1, 0}));
  // Links between edge cells, half from each end:
  //   (2,1): E (3,1) 5, S (2,2) 5;  (3,1): W (2,1) 5, SW (2,2) 7.07;  (2,2): NE (3,1) 7.07, N (2,1) 5
  const float half = 5.0f;
  const float diag = static_cast<float>(0.5 * 1.4142135f * 10.0);
  EXPECT_EQ(edge[0], half + half + half + diag + diag + half);
}

TEST(WaterMask, WaterAlongNoChannelLengthHasNoValue) {
  Fixture f;
  f.make(water_at(5, 5, {{3, 3}}), {{2, 2, 1, 1, 0.0f}, {4, 4, 2, 1, 0.0f}});
  std::vector<float> area(2), edge(2);
  ConsoleCapture cap;
  WaterMask(f.list, f.mask, 500.0f, area, edge);
  EXPECT_EQ(area, (std::vector<float>{-9999.0f, 0.0f}));
  EXPECT_EQ(edge, (std::vector<float>{-9999.0f, 0.0f}));
}

TEST(WaterMask, PointWindowsAlongTheChannel) {
  // A channel of nodes 1..9 running east along row 5 (node 1 the source, node 9 the outlet), each
  // 25 long and holding the one water cell north of it: node k holds cell (k, 4). A tributary
  // (node 10) enters node 5 from the south and holds (5, 6).
  std::vector<WNode> nodes;
  std::vector<std::pair<int, int>> cells;
  for (int k = 1; k <= 9; ++k) {
    nodes.push_back({k, 5, 0, 1, 25.0f, k == 9 ? 0 : k + 1});
    cells.push_back({k, 4});
  }
  nodes.push_back({5, 7, 0, 2, 25.0f, 5});
  cells.push_back({5, 8});
  Fixture f;
  f.make(water_at(9, 9, cells), nodes);
  f.list.SetNodeWidth(5, 5.0f);  // a 200-long window
  f.list.SetNodeWidth(1, 2.0f);  // 80
  // Points: node 5, the source node 1, node 10 without width (100), an ID of 0, node 9.
  POINTVECTORTYPE points = newPointVectorObject(5);
  const std::vector<std::int64_t> ids{5, 1, 10, 0, 9};
  for (std::int64_t p = 1; p <= 5; ++p) points.setPointID(p, ids[static_cast<size_t>(p - 1)]);
  std::vector<float> area(5), edge(5);
  ConsoleCapture cap;
  WaterMask(f.list, f.mask, 10.0f, area, edge, std::nullopt, &points);
  // Node 5: upstream 5, 4, 3, 2 (100), then downstream 6, 7, 8, 9 (100): 8 cells over 200.
  // Node 1: upstream only itself (25), downstream 2, 3, 4 (75 reaches 80 - 25): 4 cells over 100.
  // Node 10: upstream itself (25 < 50, no more), downstream 5 is not entered from its main stem:
  //   the window ends at 25 with one cell.
  // Node 9: upstream 9, 8 (50), downstream nothing, upstream again 7, 6 (100): 4 cells over 100.
  EXPECT_EQ(area[0], 8.0f * 100.0f / 200.0f);
  EXPECT_EQ(area[1], 4.0f * 100.0f / 100.0f);
  EXPECT_EQ(area[2], 1.0f * 100.0f / 25.0f);
  EXPECT_EQ(area[3], -9999.0f);
  EXPECT_EQ(edge[3], -9999.0f);
  EXPECT_EQ(area[4], 4.0f * 100.0f / 100.0f);
  // The cells north of the channel form one row of edge cells: 10 of edge for each node, 5 at the
  // ends of the row; the tributary's cell has no link.
  EXPECT_EQ(edge[0], 75.0f / 200.0f);
  EXPECT_EQ(edge[2], 0.0f);
}

TEST(WaterMask, UnreadableOrMismatchedMaskLeavesTheArrays) {
  Fixture f;
  f.make(water_at(4, 3, {{1, 1}}), {{1, 1}});
  std::vector<float> area{3.0f}, edge{4.0f};
  {
    ConsoleCapture cap;
    WaterMask(f.list, f.dir.file("nowhere"), 500.0f, area, edge);
    const Lines got = cap.lines();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[got.size() - 2], " ERROR: WaterMask in ChannelNode_Module");
    EXPECT_EQ(got.back(), " ReadGrid failed for " + f.dir.file("nowhere"));
  }
  f.list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 5, 3, 10.0);
  {
    ConsoleCapture cap;
    WaterMask(f.list, f.mask, 500.0f, area, edge);
    EXPECT_EQ(cap.lines(),
              (Lines{" Getting watermask attributes", "", " ERROR: WaterMask in ChannelNode_Module",
                     " FILE: " + f.mask, " Water mask does not match the channel network extent"}));
  }
  EXPECT_EQ(area, std::vector<float>{3.0f});
  EXPECT_EQ(edge, std::vector<float>{4.0f});
  EXPECT_EQ(f.list.status, 0);
}

TEST(WaterMask, CheckRasterOpensInGdal) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not available";
  // (1, 1) and (2, 1) lie within 25 of node 2 at (1, 3) (node 1 at (4, 3) is farther): edge cells
  // of node 2. (6, 1) is water that no node holds: -(3 + 1) with three entries.
  Fixture f;
  f.make(water_at(6, 3, {{1, 1}, {2, 1}, {6, 1}}), {{4, 3}, {1, 3}});
  channel_node_module_state().debugMode = true;
  std::vector<float> area(3), edge(3);
  ConsoleCapture cap;
  WaterMask(f.list, f.mask, 25.0f, area, edge);
  channel_node_module_state().reset();
  const testing::CommandResult r = testing::gdal_aaigrid(f.list.path + "waterMaskID_10m.flt");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("ncols        6"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("cellsize     10"), std::string::npos) << r.output;
  std::vector<double> values;
  for (const std::string& line : testing::split_lines(r.output)) {
    if (line.empty() || std::isalpha(static_cast<unsigned char>(line[0]))) continue;
    std::istringstream in(line);
    for (double v; in >> v;) values.push_back(v);
  }
  EXPECT_EQ(values, (std::vector<double>{-2, -2, 0, 0, 0, -4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
      << r.output;
}

// ---- the windowed form, as a plain reference ---------------------------------------------------

struct Reference {
  std::vector<std::int64_t> wid;  // owners as the check raster holds them
  std::vector<float> area;
  std::vector<float> edge;
};

// Claims water window by window in node order, then counts and sums exactly as described, with
// plain loops over every cell.
Reference windowed(const CHANNELNODELIST_TYPE& list, const std::vector<std::vector<float>>& rows, double cs,
                   float radius, std::int32_t channel, size_t entries) {
  const int nrows = static_cast<int>(rows.size());
  const int ncols = static_cast<int>(rows[0].size());
  const std::int64_t marker = -(static_cast<std::int64_t>(entries) + 1);
  auto at = [&](int c, int r) {
    return static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(c - 1);
  };
  std::vector<std::int64_t> wid(static_cast<size_t>(ncols * nrows));
  std::vector<float> held(wid.size());
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      const bool water = rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] > 0.0f;
      wid[at(c, r)] = water ? marker : 0;
      held[at(c, r)] = water ? 1e20f : 0.0f;
    }
  const int n = static_cast<int>(std::round(static_cast<double>(radius) / cs));
  auto dist = [&](int i, int k) {
    const double d = std::sqrt(static_cast<double>(i * i + k * k)) * cs;
    return d <= static_cast<double>(radius) ? static_cast<float>(d) : FLT_MAX;
  };
  for (std::int64_t j = 1; j <= list.nnodes; ++j) {
    if (channel > 0 && list.GetNodeChannelID(j) != channel) continue;
    const int c = list.GetNodeCol(j);
    const int r = list.GetNodeRow(j);
    for (int rr = std::max(1, r - n); rr <= std::min(nrows, r + n); ++rr)
      for (int cc = std::max(1, c - n); cc <= std::min(ncols, c + n); ++cc) {
        const float d = dist(cc - c, rr - r);
        if (wid[at(cc, rr)] != 0 && d < held[at(cc, rr)]) {
          held[at(cc, rr)] = d;
          wid[at(cc, rr)] = j;
        }
      }
  }
  std::vector<std::int32_t> nodeArea(static_cast<size_t>(list.nnodes) + 1, 0);
  std::vector<float> nodeEdge(static_cast<size_t>(list.nnodes) + 1, 0.0f);
  std::vector<bool> isEdge(wid.size(), false);
  auto inside = [&](int c, int r) { return c >= 1 && c <= ncols && r >= 1 && r <= nrows; };
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      const std::int64_t j = wid[at(c, r)];
      if (j <= 0) continue;
      std::int64_t least = 9999;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
          least = std::min(least,
                           inside(c + dc, r + dr) ? std::abs(wid[at(c + dc, r + dr)]) : std::int64_t{9999});
      if (least == 0) {
        wid[at(c, r)] = -j;
        isEdge[at(c, r)] = true;
      }
      ++nodeArea[static_cast<size_t>(j)];
    }
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      if (!isEdge[at(c, r)]) continue;
      const std::int64_t j = -wid[at(c, r)];
      for (int k = 1; k <= 8; ++k) {
        const int nc = c + kD8ColStep[static_cast<size_t>(k)];
        const int nr = r + kD8RowStep[static_cast<size_t>(k)];
        if (inside(nc, nr) && wid[at(nc, nr)] < 0)
          nodeEdge[static_cast<size_t>(j)] +=
              static_cast<float>(0.5 * static_cast<double>(k % 2 == 0 ? 1.4142135f : 1.0f) * cs);
      }
    }
  Reference ref{wid, std::vector<float>(entries, -9999.0f), std::vector<float>(entries, -9999.0f)};
  std::vector<float> len(entries, 0.0f);
  for (std::int64_t j = 1; j <= list.nnodes; ++j) {
    const std::int32_t r = list.GetNodeReach(j);
    if (r < 1 || static_cast<size_t>(r) > entries) continue;
    const size_t k = static_cast<size_t>(r - 1);
    len[k] += list.GetNodeLength(j);
    ref.area[k] = std::max(ref.area[k], 0.0f) + static_cast<float>(nodeArea[static_cast<size_t>(j)]);
    ref.edge[k] = std::max(ref.edge[k], 0.0f) + nodeEdge[static_cast<size_t>(j)];
  }
  for (size_t k = 0; k < entries; ++k) {
    if (ref.area[k] > 0.0f && !(len[k] > 0.0f)) {
      ref.area[k] = ref.edge[k] = -9999.0f;
      continue;
    }
    if (ref.area[k] > 0.0f)
      ref.area[k] = static_cast<float>(static_cast<double>(ref.area[k]) * cs * cs / len[k]);
    if (ref.edge[k] > 0.0f) ref.edge[k] = ref.edge[k] / len[k];
  }
  return ref;
}

TEST(WaterMask, SweepEqualsTheWindowedFormOnRandomCases) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int ncols = uniform(1, 40);
    const int nrows = uniform(1, 40);
    const double cs = std::vector<double>{1.0, 2.5, 10.0}[static_cast<size_t>(uniform(0, 2))];
    // Radii on whole cells (many cells exactly at the radius), between them, and small.
    const float radius = uniform(0, 2) == 0 ? static_cast<float>(uniform(0, 8) * cs)
                                            : static_cast<float>(uniform(0, 120) / 10.0 * cs);
    const int density = uniform(1, 9);
    std::vector<std::vector<float>> rows(static_cast<size_t>(nrows),
                                         std::vector<float>(static_cast<size_t>(ncols)));
    for (auto& row : rows)
      for (float& v : row) v = uniform(0, 9) < density ? 1.0f : (uniform(0, 3) == 0 ? -9999.0f : 0.0f);
    // Nodes on the grid and up to 6 cells off it, some sharing cells, on three channels.
    std::vector<WNode> nodes;
    const int count = uniform(0, 30);
    for (int k = 0; k < count; ++k) {
      WNode w;
      if (k > 0 && uniform(0, 5) == 0) {
        w = nodes[static_cast<size_t>(uniform(0, k - 1))];
      } else {
        w.col = uniform(-5, ncols + 6);
        w.row = uniform(-5, nrows + 6);
      }
      w.reach = uniform(0, 6);
      w.channel = uniform(1, 3);
      w.length = static_cast<float>(uniform(0, 3) * 5);
      w.down = 0;
      nodes.push_back(w);
    }
    const std::int32_t channel = uniform(0, 3) == 0 ? 2 : 0;
    const size_t entries = static_cast<size_t>(uniform(1, 6));

    Fixture f;
    f.make(rows, nodes, cs);
    const Reference want = windowed(f.list, rows, cs, radius, channel, entries);
    std::vector<float> area(entries), edge(entries);
    channel_node_module_state().debugMode = true;
    {
      ConsoleCapture cap;
      WaterMask(f.list, f.mask, radius, area, edge, channel);
    }
    channel_node_module_state().reset();
    I8GRID_TYPE owners;
    ReadGrid(owners, f.list.path + "waterMaskID_10m");
    ASSERT_EQ(owners.status, 0) << "seed " << seed;
    ASSERT_EQ(owners.cells, want.wid) << "seed " << seed;
    ASSERT_EQ(area, want.area) << "seed " << seed;
    ASSERT_EQ(edge, want.edge) << "seed " << seed;
  }
}

}  // namespace
}  // namespace kestrand
