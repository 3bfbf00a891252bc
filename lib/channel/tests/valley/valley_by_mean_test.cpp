/*
 * Compares the fast way of measuring valley widths with a plain one, and checks the results
 * against widths known from the valley's shape. The first test sets claim_nearest_path_nodes
 * against a cell-by-cell loop on random paths. The later ones build V-shaped valleys, write a
 * parameter file, run CalcValWidth and look at the nodes' profiles, and in two of them at the
 * valley file left on disk. A run reports through the list's status, which is asserted before its
 * results are used. Random input comes from seeded generators, so a failing seed can be repeated.
 */
#include "channel/valley/valley_by_mean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channel/valley/calc_val_width.h"
#include "channel/valley/valley_width.h"
#include "dem/dem.h"
#include "grid/raster_writer.h"
#include "platform/endian.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v_valley_network.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::VValleyNetwork;

// --- nearest path nodes --------------------------------------------------------------------------

// The claims as the squares make them, cell by cell in path order.
void claims_by_squares(ValleyWidthRun& run, const std::vector<std::int64_t>& path, int ibuf, int colMin,
                       int colMax, int rowMin, int rowMax) {
  for (std::int64_t p : path) {
    if (!run.hasFit[static_cast<size_t>(p)]) continue;
    const int c0 = run.list.GetNodeCol(p), r0 = run.list.GetNodeRow(p);
    // The square around the node is cut to the given box. Offsets reach ibuf cells each way and
    // index distKernel, so ibuf must not exceed the kernel's radius.
    for (int r = std::max(rowMin, r0 - ibuf); r <= std::min(rowMax, r0 + ibuf); ++r)
      for (int c = std::max(colMin, c0 - ibuf); c <= std::min(colMax, c0 + ibuf); ++c) {
        const float d = run.distKernel.at(c - c0, r - r0);
        const auto k = static_cast<size_t>(run.flat(c, r));
        // The comparison is strict, so on a tie the cell stays with whoever claimed it first. The
        // path's order is thus part of the result, and the fast form has to settle ties the same
        // way.
        if (run.distTochan[k] > d) {
          run.distTochan[k] = d;
          run.closestNode[k] = p;
        }
      }
  }
}

TEST(ClaimNearestPathNodes, EqualsTheSquaresOnRandomChannels) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 8 + static_cast<int>(rng() % 57), nrows = 8 + static_cast<int>(rng() % 57);
    const double cs = seed % 3 == 0 ? 7.5 : 10.0;
    DEM_TYPE dem;
    dem.SetHeader(ncols, nrows, 0.0, 0.0, cs);
    // A random walk of path nodes, some on one cell, some without a fitted elevation.
    const int n = 1 + static_cast<int>(rng() % 40);
    CHANNELNODELIST_TYPE list;
    list.Initialize(n);
    int c = 1 + static_cast<int>(rng() % static_cast<unsigned>(ncols));
    int r = 1 + static_cast<int>(rng() % static_cast<unsigned>(nrows));
    std::vector<std::int64_t> path;
    for (std::int64_t i = 1; i <= n; ++i) {
      list.node[i].col = c;
      list.node[i].row = r;
      path.push_back(i);
      // One draw in four leaves the next node on the same cell, which ties the two at every
      // distance. Otherwise the column and the row each move by -1, 0 or 1, held inside the grid.
      if (rng() % 4 != 0) {
        c = std::clamp(c + static_cast<int>(rng() % 3) - 1, 1, ncols);
        r = std::clamp(r + static_cast<int>(rng() % 3) - 1, 1, nrows);
      }
    }
    ValleyWidthRun fast(list, dem);
    fast.ncols = ncols;
    fast.nrows = nrows;
    fast.cellsize = cs;
    const int K = 12;
    fast.distKernel.assign(K, 0.0f);
    for (int j = -K; j <= K; ++j)
      for (int i = -K; i <= K; ++i)
        fast.distKernel.at(i, j) =
            static_cast<float>(cs * static_cast<double>(std::sqrt(static_cast<float>(i * i + j * j))));
    fast.hasFit.assign(static_cast<size_t>(n) + 1, 1);
    for (int i = 1; i <= n; ++i)
      if (rng() % 7 == 0) fast.hasFit[static_cast<size_t>(i)] = 0;
    // Cells claimed by earlier channels keep what they hold unless a path node is strictly nearer.
    const size_t cells = static_cast<size_t>(ncols) * static_cast<size_t>(nrows);
    fast.distTochan.assign(cells, 1.0e20f);
    fast.closestNode.assign(cells, 0);
    for (size_t k = 0; k < cells; ++k)
      if (rng() % 5 == 0) {
        // The earlier claims take their distances from the kernel itself, so exact ties with path
        // nodes do occur. Node 1000 lies outside the path, which has at most 40 nodes, so a kept
        // claim can be told from a new one.
        fast.distTochan[k] = fast.distKernel.at(static_cast<int>(rng() % 6), static_cast<int>(rng() % 6));
        fast.closestNode[k] = 1000;
      }
    ValleyWidthRun plain(list, dem);
    plain.ncols = ncols;
    plain.nrows = nrows;
    plain.cellsize = cs;
    // The copies are made after the random claims and gaps are in place, so both forms start from
    // the same state.
    plain.distKernel = fast.distKernel;
    plain.hasFit = fast.hasFit;
    plain.distTochan = fast.distTochan;
    plain.closestNode = fast.closestNode;
    // The draw gives 1 to 12, so the squares never reach beyond the kernel of radius K.
    const int ibuf = 1 + static_cast<int>(rng() % K);
    // The limits start crossed over, so the first node sets all four.
    int minCol = ncols, maxCol = 1, minRow = nrows, maxRow = 1;
    for (std::int64_t p : path) {
      minCol = std::min(minCol, list.node[p].col);
      maxCol = std::max(maxCol, list.node[p].col);
      minRow = std::min(minRow, list.node[p].row);
      maxRow = std::max(maxRow, list.node[p].row);
    }
    // The box is the path's extent widened by ibuf and cut to the grid: with columns 3 to 20, ibuf
    // 5 and 40 columns it runs from 1 to 25. It therefore covers each node's whole square inside
    // the grid.
    const int colMin = std::max(1, minCol - ibuf), colMax = std::min(ncols, maxCol + ibuf);
    const int rowMin = std::max(1, minRow - ibuf), rowMax = std::min(nrows, maxRow + ibuf);
    claim_nearest_path_nodes(fast, path, ibuf, colMin, colMax, rowMin, rowMax);
    claims_by_squares(plain, path, ibuf, colMin, colMax, rowMin, rowMax);
    EXPECT_EQ(fast.closestNode, plain.closestNode) << "seed " << seed;
    // The distances are compared byte by byte, so even a difference in the last bit fails.
    EXPECT_EQ(0, std::memcmp(fast.distTochan.data(), plain.distTochan.data(), cells * sizeof(float)))
        << "seed " << seed;
  }
}

// --- whole channels ------------------------------------------------------------------------------

class ByMeanTest : public ::testing::Test {
 protected:
  // The module state outlives a single test, so it is reset on both sides of each one; otherwise a
  // run could start from what the previous one left.
  void SetUp() override { channel_node_module_state().reset(); }
  void TearDown() override { channel_node_module_state().reset(); }
  testing::TempDir t;
  std::string dir() const { return t.path() + "/"; }
  std::string parameters(const std::string& text) {
    const std::string name = t.file("valley_parameters.txt");
    testing::write_text_file(name, text);
    return name;
  }
};

// Seeded rough valleys: two V-valleys with noise on the ground, on the fitted elevations and on
// the nodes' widths and depths.
void roughen(VValleyNetwork& v, std::uint32_t seed) {
  // Two networks of the same shape given the same seed get the same noise, because the draws come
  // in a fixed order: the ground cells first, then fit, width and depth node by node.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ground(-0.6f, 0.6f), fit(-0.3f, 0.3f), width(3.0f, 9.0f),
      depth(0.5f, 2.0f);
  for (float& z : v.dem.elev.cells) z += ground(rng);
  for (CHANNELNODE_TYPE& nd : v.list.node) {
    *nd.value(nd.fit_elev) += fit(rng);
    nd.width.own(width(rng));
    nd.depth.own(depth(rng));
  }
}

TEST_F(ByMeanTest, FastFormEqualsThePlainFormOnRandomValleys) {
  const char* models[] = {"NONE", "LINEAR", "CHANNEL WIDTHS = 3"};
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    testing::VValley o = testing::VValleyNetwork::defaults();
    o.valleys = 2;
    // The grid's shape changes with the seed: seed 1 gives 19 columns and 23 rows, seed 4 gives 17
    // and 32.
    o.ncols = 2 * (8 + static_cast<int>(seed % 4)) + 1;
    o.nrows = 20 + static_cast<int>(seed % 5) * 3;
    // The remainder by 3 picks the smoothing model, so the six seeds run each of the three twice:
    // seed 1 takes LINEAR, seed 3 takes NONE.
    const std::string param = parameters("MAX RADIUS: 120\nMIN RADIUS: 30\nNW: 15\nCLEANING ITERATIONS: 3\n" +
                                         std::string("CHANNEL SMOOTHING: ") + models[seed % 3] + "\n");
    VValleyNetwork fast, plain;
    // The two names keep the output files apart, so the second run does not write over the first
    // one's valley file.
    fast.build(dir(), "fast", o);
    plain.build(dir(), "plain", o);
    roughen(fast, seed);
    roughen(plain, seed);
    fast.list.valleyParameterFile = plain.list.valleyParameterFile = param;
    ErrorList errors;
    ConsoleCapture cap;
    CalcValWidth(fast.list, fast.dem, errors);
    calc_val_width_plain_form(plain.list, plain.dem, errors);
    ASSERT_EQ(fast.list.status, 0) << cap.text();
    ASSERT_EQ(plain.list.status, 0) << cap.text();
    for (std::int64_t n = 1; n <= fast.list.nnodes; ++n) {
      EXPECT_EQ(fast.list.node[n].area_fp, plain.list.node[n].area_fp) << "seed " << seed << " node " << n;
      EXPECT_EQ(fast.list.node[n].valley_width, plain.list.node[n].valley_width)
          << "seed " << seed << " node " << n;
      EXPECT_EQ(fast.list.GetNodeFitElev(n), plain.list.GetNodeFitElev(n));
    }
    // Comparing whole files also checks the order of the cell records, which the nodes' profiles
    // cannot show.
    EXPECT_EQ(testing::read_binary_file(t.file("valley_fast.dat")),
              testing::read_binary_file(t.file("valley_plain.dat")))
        << "seed " << seed;
  }
}

// One cell record of the valley file once decoded. On disk it takes 16 bytes: the node in 8, the
// two offsets in 2 each and the height in 4; the offsets are widened to int here.
struct Record {
  std::int64_t node;
  int dcol, drow;
  float height;
};

TEST_F(ByMeanTest, VValleyWidthsMatchTheirWindowsAndTheAnalyticWidth) {
  VValleyNetwork v;
  v.build(dir(), "vv");
  v.list.valleyParameterFile = parameters("MAX RADIUS: 200\nMIN RADIUS: 50\nNW: 40\n");
  ErrorList errors;
  ConsoleCapture cap;
  CalcValWidth(v.list, v.dem, errors);
  ASSERT_EQ(v.list.status, 0) << cap.text();
  const std::vector<float>& steps = v.list.step_heights;
  ASSERT_EQ(steps.size(), 16u);

  // Node 31 (row 30): its window grows one node each side in turn until its ends lie 20 channel
  // widths (100 m) apart: nodes 26 to 36, m = 11 nodes over 10 links.
  const std::int64_t mid = 31;
  const int m = 11;
  const float dist = 100.0f;
  for (size_t s = 0; s < steps.size(); ++s) {
    float sum = 0.0f;
    // The areas are added in the order in which the window grows, since a float sum can depend on
    // its order.
    for (std::int64_t k : {31, 30, 32, 29, 33, 28, 34, 27, 35, 26, 36}) sum += v.list.node[k].area_fp[s];
    EXPECT_FLOAT_EQ(v.list.node[mid].valley_width[s], sum / dist) << s;
    // The window sums 11 nodes but is divided by the length of 10 links, so the stored value is
    // 11/10 of the width. For a floor 30 m wide on 10 m cells each node holds 300 square metres:
    // 3300 / 100 = 33, and 33 * 10 / 11 = 30.
    const double width = v.list.node[mid].valley_width[s] * (m - 1) / static_cast<double>(m);
    EXPECT_NEAR(width, v.floor_width(steps[s]), v.o.cellsize) << "step " << steps[s];
  }
  // The query at 5 channel depths reads step 8.
  EXPECT_EQ(ValleyWidth(v.list, mid, {.channelDepths = 5.0f}), v.list.node[mid].valley_width[7]);

  // The valley file: its channel record counts the cell records that follow, and each record
  // holds its cell's offsets from its node's cell and its height above the channel.
  const std::vector<unsigned char> b = testing::read_binary_file(t.file("valley_vv.dat"));
  ASSERT_GE(b.size(), 32u);
  EXPECT_EQ(get_le<std::int64_t>(b.data()), 1);
  const std::int64_t total = get_le<std::int64_t>(b.data() + 8);
  EXPECT_EQ(get_le<std::int32_t>(b.data() + 16), v.list.GetNodeChannelID(1));
  EXPECT_EQ(get_le<std::int64_t>(b.data() + 20), 3);
  EXPECT_EQ(get_le<std::int32_t>(b.data() + 28), total);
  // Asserted because the loop below reads as many records as the file claims and would run past
  // the buffer if it were shorter.
  ASSERT_EQ(static_cast<std::int64_t>(b.size()), (2 + total) * 16);
  std::vector<Record> records;
  for (std::int64_t k = 0; k < total; ++k) {
    // The first two 16-byte blocks are not cell records, so cell record 0 starts at byte 32.
    const unsigned char* r = b.data() + (k + 2) * 16;
    records.push_back({get_le<std::int64_t>(r), get_le<std::int16_t>(r + 8), get_le<std::int16_t>(r + 10),
                       get_le<float>(r + 12)});
  }
  int west = 0, east = 0;
  std::vector<float> counted(16, 0.0f);
  for (const Record& rec : records) {
    ASSERT_GE(rec.node, 1);
    ASSERT_LE(rec.node, v.list.nnodes);
    const int c = v.channel_col() + rec.dcol, r = v.row_of_node(rec.node) + rec.drow;
    ASSERT_TRUE(v.dem.elev.inside(c, r));
    // Each node holds the cells of its own row; heights rise with the distance from the channel.
    EXPECT_EQ(rec.drow, 0);
    EXPECT_NEAR(rec.height, v.elevation(c, r) - v.elevation(v.channel_col(), r), 0.05f);
    west += rec.dcol < 0;
    east += rec.dcol > 0;
    if (rec.node == mid)
      for (size_t s = 0; s < 16; ++s) counted[s] += rec.height / v.o.channelDepth <= steps[s] ? 1.0f : 0.0f;
  }
  EXPECT_EQ(west, east);
  EXPECT_GT(west, 0);
  // A cell covers 100 square metres, so the count from the file times 100 must give the node's
  // stored area exactly.
  for (size_t s = 0; s < 16; ++s) EXPECT_EQ(counted[s] * 100.0f, v.list.node[mid].area_fp[s]) << s;

  // A second run gives the same profiles: the counts start from zero.
  const std::vector<float> first = v.list.node[mid].area_fp;
  {
    ConsoleCapture again;
    CalcValWidth(v.list, v.dem, errors);
  }
  ASSERT_EQ(v.list.status, 0);
  EXPECT_EQ(v.list.node[mid].area_fp, first);
  EXPECT_EQ(testing::read_binary_file(t.file("valley_vv.dat")), b);
}

TEST_F(ByMeanTest, WaterCellsLieAtTheirChannelsLevel) {
  // Water along the channel and one column either side: those cells count from the lowest step.
  VValleyNetwork v;
  v.build(dir(), "vv");
  R4GRID_TYPE water;
  CreateGridOptions o;
  o.templateHeader = &v.dem;
  o.initialValue = 0.0f;
  CreateGrid(water, o);
  for (int r = 1; r <= v.o.nrows; ++r)
    for (int c = v.channel_col() - 1; c <= v.channel_col() + 1; ++c) water.val(c, r) = 1.0f;
  // The name is given without an extension here, while the mask is named below as water.flt.
  WritefltR4(water, t.file("water"));
  DestroyGrid(water);
  v.list.valleyParameterFile = parameters("MAX RADIUS: 200\nMIN RADIUS: 50\nNW: 40\n");
  v.list.waterMaskFile = t.file("water.flt");
  // Copied before the run, to show at the end that the caller's elevations come back unchanged
  // although water cells were treated as level with the channel.
  const std::vector<float> before = v.dem.elev.cells;
  ErrorList errors;
  ConsoleCapture cap;
  CalcValWidth(v.list, v.dem, errors, true);
  ASSERT_EQ(v.list.status, 0) << cap.text();
  // Three cells across at 0 channel depths: 30 m, over m - 1 = 10 links of 11 nodes.
  EXPECT_NEAR(v.list.node[31].valley_width[0] * 10.0 / 11.0, 30.0, 1e-3);
  EXPECT_EQ(v.dem.elev.cells, before);
}

}  // namespace
}  // namespace kestrand
