#include "channel/inflow/inflow_grids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/fortran_format.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/inflow_test_support.h"
#include "tests/support/raster_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::east_codes;
using testing::east_nodes;
using testing::Fixture;
using testing::kCell;
using testing::NodeSpec;
using testing::rows_of;
using Lines = std::vector<std::string>;
using Rows64 = std::vector<std::vector<std::int64_t>>;
using RowsR4 = std::vector<std::vector<float>>;

constexpr float kDiag = 10.0f * 1.4142135f;

// Banks: with the next node west, the northern cells are left bank (negative), the southern right
// bank; at the head the western neighbour switches the side, so the cells west of it are right
// bank. A removed node's cell is walked through like any hillslope cell.
TEST(BuildInflowGrids, SidesLengthsAndNodesOfAnEastwardChannel) {
  testing::TempDir dir;
  Fixture f(dir.path(), east_codes(), east_nodes());
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  ConsoleCapture console;
  BuildInflowGrids(f.list, inflowL, channelID, f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_EQ(rows_of(channelID), (Rows64{{4, 4, 4, 4, 3, 2, 1, 0, 0},
                                        {4, 4, 4, 4, 3, 2, 1, 0, 0},
                                        {4, 4, 4, -4, -3, -2, -1, 0, 0},
                                        {4, 4, 4, 4, 3, 2, 1, 0, 0},
                                        {4, 4, 4, 4, 3, 2, 1, 0, 0}}));
  EXPECT_EQ(rows_of(inflowL), (RowsR4{{50, 40, 30, -20, -20, -20, -20, 0, 0},
                                      {40, 30, 20, -10, -10, -10, -10, 0, 0},
                                      {30, 20, 10, 0, 0, 0, 0, 0, 0},
                                      {40, 30, 20, 10, 10, 10, 10, 0, 0},
                                      {50, 40, 30, 20, 20, 20, 20, 0, 0}}));
  // The D8 layer is released; both files are written and announced.
  EXPECT_FALSE(f.dem.D8.exists());
  const std::string base = dir.path() + "/";
  EXPECT_EQ(console.lines(),
            (Lines{" Created file " + base + "channelID_t", " Created file " + base + "inflowL_t"}));
  I8GRID_TYPE back;
  ReadGrid(back, base + "channelID_t");
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(rows_of(back), rows_of(channelID));
}

// Scan order and step lengths on a 3 x 3 grid, one case each.
struct ScanCase {
  const char* name;
  std::vector<std::vector<int>> codes;
  std::vector<NodeSpec> nodes;
  Rows64 channel;
  RowsR4 length;
};

TEST(BuildInflowGrids, ScanOrderAndStepLengths) {
  const std::vector<ScanCase> cases = {
      // Node 2 at the centre flows south-east (code 8): the scan runs over codes 1 to 7; its
      // upstream node 3 lies west. East, north-east, north and north-west are left bank, south-west
      // and south right bank; diagonal steps are 1.4142135 cell sizes.
      {"south-east node",
       {{8, 7, 6}, {1, 8, 5}, {2, 3, 8}},
       {{3, 3, 0, {2}}, {2, 2, 1, {3}}, {1, 2, 2, {}}},
       {{2, 2, 2}, {-3, -2, 2}, {2, 2, -1}},
       {{-kDiag, -10, -kDiag}, {0, 0, -10}, {kDiag, 10, 0}}},
      // A head on the western edge flowing east: its straight-upstream neighbour lies off the grid,
      // so the side never switches and all its inflow is left bank; two steps add in 32 bits.
      {"head on the edge",
       {{7, 6, 5}, {1, 1, 1}, {3, 4, 5}},
       {{2, 2, 0, {2}}, {1, 2, 1, {}}},
       {{2, 2, 2}, {-2, -1, 0}, {2, 2, 2}},
       {{-10, -kDiag, -(kDiag + 10.0f)}, {0, 0, 0}, {-10, -kDiag, -(kDiag + 10.0f)}}},
      // A node on channel 0 is marked but nothing is traced to it; a node whose upstream nodes all
      // belong to another channel never switches (node 1's inflow is all negative).
      {"other channels",
       {{7, 7, 7}, {1, 1, 1}, {3, 3, 3}},
       {{3, 2, 0, {2}}, {2, 2, 1, {3}, 2}, {1, 2, 2, {}, 0}},
       {{0, 2, 1}, {-3, -2, -1}, {0, 2, 1}},
       {{0, -10, -10}, {0, 0, 0}, {0, -10, -10}}},
  };
  for (const ScanCase& t : cases) {
    SCOPED_TRACE(t.name);
    testing::TempDir dir;
    Fixture f(dir.path(), t.codes, t.nodes);
    R4GRID_TYPE inflowL;
    I8GRID_TYPE channelID;
    ConsoleCapture console;
    BuildInflowGrids(f.list, inflowL, channelID, f.dem);
    ASSERT_EQ(f.list.status, 0);
    EXPECT_EQ(rows_of(channelID), t.channel);
    EXPECT_EQ(rows_of(inflowL), t.length);
  }
}

// A second upstream cell of the node's own channel keeps the right bank and says so; a head whose
// side is already right when its straight-upstream neighbour comes says that too.
TEST(BuildInflowGrids, SideDiagnostics) {
  testing::TempDir dir;
  // Node 1 at the centre flows east; nodes 2 (west) and 3 (south) of its channel both drain in.
  Fixture f(dir.path(), {{7, 7, 7}, {1, 1, 1}, {3, 3, 3}}, {{2, 2, 0, {2, 3}}, {1, 2, 1, {}}, {2, 3, 1, {}}});
  f.dem.ConvertHeaderToMeters();
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  ConsoleCapture console;
  BuildInflowGrids(f.list, inflowL, channelID, f.dem);
  ASSERT_EQ(f.list.status, 0);
  const Lines lines = console.lines();
  ASSERT_GE(lines.size(), 6u);
  // Node 1 sits at x 3.048, y 3.048 in metres; its south neighbour at y 0, written in feet.
  const Lines expected = {" ERROR in determining which side of channel",
                          " Node: 1",
                          " Col, row: 2 3",
                          " x: " + free_real(f.list.GetNodeDEMX(1) * 3.2808399200439453),
                          " y: " + free_real((f.list.GetNodeDEMY(1) - f.dem.cellsize) * 3.2808399200439453),
                          " Maintaining right side"};
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6), expected);
}

// Reuse: a pair written for this list and DEM is read back and nothing is written; a pair left by
// another node list is rebuilt with a line saying why; one missing file means a plain rebuild.
TEST(BuildInflowGrids, ReusesOnlyAPairThatMatchesTheList) {
  testing::TempDir dir;
  Fixture f(dir.path(), east_codes(), east_nodes());
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  {
    ConsoleCapture quiet;
    BuildInflowGrids(f.list, inflowL, channelID, f.dem);
  }
  ASSERT_EQ(f.list.status, 0);
  const Rows64 built = rows_of(channelID);
  const RowsR4 lengths = rows_of(inflowL);
  const std::string base = dir.path() + "/";
  {
    ConsoleCapture console;
    R4GRID_TYPE l2;
    I8GRID_TYPE c2;
    BuildInflowGrids(f.list, l2, c2, f.dem, std::nullopt, true);
    ASSERT_EQ(f.list.status, 0);
    EXPECT_EQ(console.lines(), (Lines{" Found existing channelID and inflowL files",
                                      " Using existing channelID file", " Using existing inflowL file"}));
    EXPECT_EQ(rows_of(c2), built);
    EXPECT_EQ(rows_of(l2), lengths);
  }
  // Another list: node 3 moved one cell north. The pair no longer matches.
  Fixture other(dir.path(), east_codes(), east_nodes());
  other.list.node[3].row = 2;
  other.list.node[3].dem_y += kCell;
  {
    ConsoleCapture console;
    R4GRID_TYPE l2;
    I8GRID_TYPE c2;
    BuildInflowGrids(other.list, l2, c2, other.dem, std::nullopt, true);
    ASSERT_EQ(other.list.status, 0);
    EXPECT_EQ(console.lines(),
              (Lines{" Found existing channelID and inflowL files",
                     " Existing channelID and inflowL files do not match this node list and DEM",
                     " Rebuild inflow grids", " Created file " + base + "channelID_t",
                     " Created file " + base + "inflowL_t"}));
    EXPECT_EQ(ExtractI8ValueColRow(c2, 5, 2), -3);
  }
  // A list with fewer nodes than the pair names is stale too.
  Fixture shorter(dir.path(), east_codes(), {{7, 3, 0, {}}});
  {
    ConsoleCapture console;
    R4GRID_TYPE l2;
    I8GRID_TYPE c2;
    BuildInflowGrids(shorter.list, l2, c2, shorter.dem, std::nullopt, true);
    ASSERT_EQ(shorter.list.status, 0);
    ASSERT_GE(console.lines().size(), 3u);
    EXPECT_EQ(console.lines()[2], " Rebuild inflow grids");
  }
  // Only one file present: a full build without any reuse message.
  std::remove((base + "inflowL_t.flt").c_str());
  {
    ConsoleCapture console;
    R4GRID_TYPE l2;
    I8GRID_TYPE c2;
    BuildInflowGrids(f.list, l2, c2, f.dem, std::nullopt, true);
    ASSERT_EQ(f.list.status, 0);
    EXPECT_EQ(console.lines(),
              (Lines{" Created file " + base + "channelID_t", " Created file " + base + "inflowL_t"}));
    EXPECT_EQ(rows_of(c2), built);
  }
}

// Grids in scratch files give the same cells; the choice is remembered by a later call without it.
TEST(BuildInflowGrids, ScratchFileGridsGiveTheSameCells) {
  testing::TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  channel_node_module_state().reset();
  testing::TempDir dir;
  Fixture f(dir.path(), east_codes(), east_nodes());
  R4GRID_TYPE inflowL, l2, l3;
  I8GRID_TYPE channelID, c2, c3;
  ConsoleCapture quiet;
  BuildInflowGrids(f.list, inflowL, channelID, f.dem);
  ASSERT_EQ(f.list.status, 0);
  BuildInflowGrids(f.list, l2, c2, f.dem, true);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_TRUE(c2.onDisk);
  EXPECT_TRUE(l2.onDisk);
  c2.setCellAccess();
  l2.setCellAccess();
  EXPECT_EQ(rows_of(c2), rows_of(channelID));
  EXPECT_EQ(rows_of(l2), rows_of(inflowL));
  BuildInflowGrids(f.list, l3, c3, f.dem);
  EXPECT_TRUE(c3.onDisk);
  l3.setCellAccess();
  EXPECT_EQ(rows_of(l3), rows_of(inflowL));
  channel_node_module_state().reset();
  DestroyGrid(c2);
  DestroyGrid(l2);
  DestroyGrid(c3);
  DestroyGrid(l3);
}

// The longest traced path is raised on nodes that carry one; nodes without it are left alone.
TEST(BuildInflowGrids, RaisesTheLongestInflowLength) {
  testing::TempDir dir;
  Fixture f(dir.path(), east_codes(), east_nodes());
  f.list.node[4].max_inflow_length = 0.0f;
  f.list.node[2].max_inflow_length = 100.0f;
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  ConsoleCapture quiet;
  BuildInflowGrids(f.list, inflowL, channelID, f.dem);
  EXPECT_EQ(f.list.node[4].max_inflow_length, 50.0f);
  EXPECT_EQ(f.list.node[2].max_inflow_length, 100.0f);
  EXPECT_FALSE(f.list.node[1].max_inflow_length.has_value());
}

// Reference: each cell follows its D8 path down to the first node cell; with a random network
// of single-cell channels the node, length and magnitude agree with the walk (sides aside).
TEST(BuildInflowGrids, EveryCellReachesTheNodeItsPathMeets) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int n = 24;
    std::vector<std::vector<int>> codes(n, std::vector<int>(n));
    for (auto& row : codes)
      for (int& c : row) c = static_cast<int>(rng() % 9);  // 0 is no direction
    std::vector<NodeSpec> nodes;
    for (int k = 0; k < 12; ++k) {
      nodes.push_back({static_cast<int>(rng() % n) + 1, static_cast<int>(rng() % n) + 1, 0, {}, 1 + k % 3});
    }
    testing::TempDir dir;
    Fixture f(dir.path(), codes, nodes);
    R4GRID_TYPE inflowL;
    I8GRID_TYPE channelID;
    ConsoleCapture quiet;
    BuildInflowGrids(f.list, inflowL, channelID, f.dem);
    ASSERT_EQ(f.list.status, 0);
    // Node cells hold the last node on each cell; the first node on a cell scans it first and so
    // receives its drainage.
    std::vector<std::int64_t> nodeAt(static_cast<size_t>(n * n), 0);
    std::vector<std::int64_t> firstAt(static_cast<size_t>(n * n), 0);
    for (std::int64_t k = 1; k <= f.list.nnodes; ++k) {
      const size_t at = static_cast<size_t>((f.list.node[k].row - 1) * n + f.list.node[k].col - 1);
      nodeAt[at] = k;
      if (firstAt[at] == 0) firstAt[at] = k;
    }
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) {
        const std::int64_t at = nodeAt[static_cast<size_t>((r - 1) * n + c - 1)];
        if (at != 0) {
          EXPECT_EQ(channelID.val(c, r), -at);
          continue;
        }
        // Walk down (at most n*n steps: a cycle never reaches a node).
        int cc = c, rr = r;
        int pc = c, pr = r;  // the cell before the node cell
        float len = 0.0f;
        std::vector<std::pair<int, float>> steps;
        std::int64_t reached = 0;
        for (int s = 0; s < n * n; ++s) {
          const int d = codes[static_cast<size_t>(rr - 1)][static_cast<size_t>(cc - 1)];
          if (d < 1) break;
          pc = cc;
          pr = rr;
          cc += kD8ColStep[static_cast<size_t>(d)];
          rr += kD8RowStep[static_cast<size_t>(d)];
          if (cc < 1 || cc > n || rr < 1 || rr > n) break;
          steps.push_back({d, 0.0f});
          const std::int64_t k = nodeAt[static_cast<size_t>((rr - 1) * n + cc - 1)];
          if (k != 0) {
            reached = k;
            break;
          }
        }
        // Lengths add up from the node outwards.
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
          len += 10.0f * kD8Distance[static_cast<size_t>(it->first)];
        // Nodes whose cell has no direction are not scanned, and the scan passes over the node's
        // own downstream neighbour (a cell draining back into it): such drainage stays 0.
        const int nodeCode =
            reached != 0 ? codes[static_cast<size_t>(rr - 1)][static_cast<size_t>(cc - 1)] : 0;
        const bool downstreamNeighbour = nodeCode >= 1 &&
                                         pc == cc + kD8ColStep[static_cast<size_t>(nodeCode)] &&
                                         pr == rr + kD8RowStep[static_cast<size_t>(nodeCode)];
        if (reached != 0) reached = firstAt[static_cast<size_t>((rr - 1) * n + cc - 1)];
        if (reached == 0 || nodeCode < 1 || downstreamNeighbour) {
          EXPECT_EQ(channelID.val(c, r), 0) << c << "," << r;
          EXPECT_EQ(inflowL.val(c, r), 0.0f);
        } else {
          EXPECT_EQ(channelID.val(c, r), reached) << c << "," << r;
          EXPECT_EQ(std::fabs(inflowL.val(c, r)), len) << c << "," << r;
        }
      }
  }
}

// A channel of 10,000 nodes: node 9999's cell holds -9999 and its hillslope cells 9999, and the
// channel-ID raster, as 8-byte integers and as the float raster of the check output, declares a
// nodata value that none of its cells holds, so every node keeps its cells in a GIS.
TEST(BuildInflowGrids, TheNodataDeclaredIsNoNodeNumber) {
  constexpr int kNodes = 10000;
  constexpr int kCols = kNodes + 1;
  testing::TempDir dir;
  const std::vector<std::vector<int>> codes = {std::vector<int>(kCols, 7), std::vector<int>(kCols, 1),
                                               std::vector<int>(kCols, 3)};
  std::vector<NodeSpec> nodes;
  for (int k = 1; k <= kNodes; ++k)
    nodes.push_back(
        {kCols - k, 2, k - 1, k < kNodes ? std::vector<std::int64_t>{k + 1} : std::vector<std::int64_t>{}});
  Fixture f(dir.path(), codes, nodes);
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  ConsoleCapture quiet;
  BuildInflowGrids(f.list, inflowL, channelID, f.dem);
  ASSERT_EQ(f.list.status, 0);
  ASSERT_EQ(ExtractI8ValueColRow(channelID, 2, 2), -9999);
  ASSERT_EQ(ExtractI8ValueColRow(channelID, 2, 1), 9999);
  WritefltI8(channelID, dir.file("idcheck_t"));
  ASSERT_EQ(channelID.status, 0);
  struct Written {
    const char* name;
    const char* data;
    bool wide;  // 8-byte integers, else 4-byte reals
  };
  for (const Written& w : {Written{"channelID_t", ".int", true}, Written{"idcheck_t", ".flt", false}}) {
    SCOPED_TRACE(w.name);
    GRID_HEADER h;
    h.ReadHeader(dir.file(w.name));
    ASSERT_EQ(h.status, 0);
    const std::vector<unsigned char> bytes = testing::read_binary_file(dir.file(w.name) + w.data);
    const size_t cells = 3 * static_cast<size_t>(kCols);
    ASSERT_EQ(bytes.size(), cells * (w.wide ? 8 : 4));
    size_t missing = 0;
    for (size_t i = 0; i < cells; ++i) {
      std::int64_t wide = 0;
      float narrow = 0.0f;
      if (w.wide)
        std::memcpy(&wide, bytes.data() + 8 * i, 8);
      else
        std::memcpy(&narrow, bytes.data() + 4 * i, 4);
      missing += (w.wide ? static_cast<double>(wide) : narrow) == static_cast<double>(h.nodata);
    }
    EXPECT_EQ(missing, 0u) << "NODATA_VALUE " << h.nodata;
  }
}

// GDAL opens both files with the DEM's frame and the cells.
TEST(BuildInflowGrids, GdalReadsBothFiles) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  testing::TempDir dir;
  Fixture f(dir.path(), east_codes(), east_nodes());
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  ConsoleCapture quiet;
  BuildInflowGrids(f.list, inflowL, channelID, f.dem);
  ASSERT_EQ(f.list.status, 0);
  const testing::AaiGrid len = testing::read_with_gdal(dir.file("inflowL_t.flt"));
  EXPECT_EQ(len.ncols, 9);
  EXPECT_EQ(len.nrows, 5);
  EXPECT_EQ(len.cellsize, 10.0);
  ASSERT_EQ(len.values.size(), 45u);
  EXPECT_EQ(len.values[0], 50.0);
  EXPECT_EQ(len.values[3], -20.0);
  testing::write_raw_vrt(dir.file("c.vrt"), dir.file("channelID_t.int"), 9, 5, 0.0, 50.0, 10.0, "Int64", 8,
                         channelID.nodata);
  const testing::AaiGrid ids = testing::read_with_gdal(dir.file("c.vrt"));
  ASSERT_EQ(ids.values.size(), 45u);
  EXPECT_EQ(ids.values[2 * 9 + 3], -4.0);
  EXPECT_EQ(ids.values[0], 4.0);
}

}  // namespace
}  // namespace kestrand
