#include "channel/nodes/node_data_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "dem/base_node_file.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/flow_accumulation.h"
#include "platform/endian.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::up_of;
using Lines = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

// A 4 x 3 DEM frame: x 0..30, y 0..20, cell 10 (positions of cells).
const BaseNodeFrame kFrame{0.0, 30.0, 4, 0.0, 20.0, 3};

BaseNodeRecord at(int col, int row, int d8, float elev, float area) {
  return {10.0 * (col - 1), 10.0 * (3 - row), d8, elev, area};
}

// Writes the records and reads them into a fresh list sized by the file's count.
void read_fixture(CHANNELNODELIST_TYPE& list, const std::string& path,
                  const std::vector<BaseNodeRecord>& nodes, const BaseNodeFrame& frame = kFrame) {
  ASSERT_TRUE(write_base_node_file(path, frame, nodes.data(), static_cast<std::int64_t>(nodes.size())));
  list.Initialize(static_cast<std::int64_t>(nodes.size()));
  ReadData(list, path);
}

// A channel running west along row 2 from column 4 to an outlet at column 1 that drains off the
// grid, with a tributary from (3, 1) joining at (2, 2) and a source at (4, 3) draining north-west
// into (3, 2).
std::vector<BaseNodeRecord> channel_nodes() {
  return {at(1, 2, 5, 10.0f, 9.0f), at(2, 2, 5, -11.0f, 8.0f), at(3, 2, 5, 12.0f, 4.0f),
          at(4, 2, 5, 13.0f, 1.0f), at(3, 1, 6, 14.0f, 3.0f),  at(4, 3, 4, 15.0f, -2.0f)};
}

TEST(ReadData, LinksEveryNodeToItsD8Neighbour) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  ConsoleCapture cap;
  read_fixture(list, t.file("BaseNode_a.dat"), channel_nodes());
  ASSERT_EQ(list.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(list.ncols, 4);
  EXPECT_EQ(list.nrows, 3);
  EXPECT_EQ(list.cellsize, 10.0);
  EXPECT_FLOAT_EQ(list.cell_km2, 0.0001f);
  const std::vector<BaseNodeRecord> nodes = channel_nodes();
  for (std::int64_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const CHANNELNODE_TYPE& nd = list.node[k];
    const BaseNodeRecord& r = nodes[static_cast<size_t>(k - 1)];
    EXPECT_EQ(nd.dem_x, r.x);
    EXPECT_EQ(nd.dem_y, r.y);
    EXPECT_EQ(nd.d8, r.d8);
    // An elevation below zero keeps its sign (node 2); a negative area is stored positive (node 6).
    EXPECT_EQ(nd.elev, r.elevation);
    EXPECT_EQ(nd.area, std::fabs(r.area));
    // The downstream node lies in the cell the D8 code points to (0 off the grid).
    const int c = nd.col + kD8ColStep[static_cast<size_t>(r.d8)];
    const int rr = nd.row + kD8RowStep[static_cast<size_t>(r.d8)];
    std::int64_t want = 0;
    for (std::int64_t j = 1; j <= 6; ++j)
      if (list.node[j].col == c && list.node[j].row == rr) want = j;
    EXPECT_EQ(nd.down, want);
  }
  EXPECT_EQ(list.node[1].col, 1);
  EXPECT_EQ(list.node[1].row, 2);
  EXPECT_EQ(list.node[6].col, 4);
  EXPECT_EQ(list.node[6].row, 3);
  // Upstream lists ordered by area: at node 2, node 3 (area 4) before node 5 (area 3).
  EXPECT_EQ(up_of(list, 2), (Ids{3, 5}));
  EXPECT_EQ(up_of(list, 3), (Ids{6, 4}));
  EXPECT_EQ(up_of(list, 1), (Ids{2}));
}

TEST(ReadData, FileFoundInEitherLetterCase) {
  testing::TempDir t;
  std::vector<BaseNodeRecord> nodes = channel_nodes();
  ASSERT_TRUE(
      write_base_node_file(t.file(std::string(kBaseNodeWritePrefix) + "10_m.dat"), kFrame, nodes.data(), 6));
  CHANNELNODELIST_TYPE list;
  list.Initialize(6);
  ReadData(list, t.file(std::string(kBaseNodeReadPrefix) + "10_m.dat"));
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.node[2].down, 1);
}

TEST(ReadData, DuplicateCellKeepsTheFirstNode) {
  testing::TempDir t;
  std::vector<BaseNodeRecord> nodes = channel_nodes();
  nodes.push_back(at(3, 2, 7, 1.0f, 1.0f));  // node 7 on node 3's cell
  CHANNELNODELIST_TYPE list;
  ConsoleCapture cap;
  read_fixture(list, t.file("b.dat"), nodes);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" 3 2 3 7"}));
  // Nodes draining into the cell link to node 3; node 7 itself drains south, off any node.
  EXPECT_EQ(list.node[4].down, 3);
  EXPECT_EQ(list.node[6].down, 3);
  EXPECT_EQ(list.node[7].down, 0);
  EXPECT_EQ(list.node[7].d8, 7);
}

TEST(ReadData, FrameChecks) {
  testing::TempDir t;
  const std::vector<BaseNodeRecord> one{{0.0, 0.0, 1, 1.0f, 1.0f}};
  // ncols 101, x 0..1000 (cell 10) with y 0..500 in 51 rows: accepted; y up to 505 refused.
  {
    CHANNELNODELIST_TYPE list;
    read_fixture(list, t.file("ok.dat"), one, {0.0, 1000.0, 101, 0.0, 500.0, 51});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.cellsize, 10.0);
  }
  {
    CHANNELNODELIST_TYPE list;
    ConsoleCapture cap;
    const std::string name = t.file("bad.dat");
    read_fixture(list, name, one, {0.0, 1000.0, 101, 0.0, 505.0, 51});
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadData in ChannelNode_Module", " FILE: " + name,
                                  " x-y cellsize dimensions do not match"}));
  }
  {
    CHANNELNODELIST_TYPE list;
    ConsoleCapture cap;
    const std::string name = t.file("col.dat");
    read_fixture(list, name, one, {0.0, 0.0, 1, 0.0, 500.0, 51});
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: ReadData in ChannelNode_Module", " FILE: " + name,
                     " Header gives 1 columns from x 0.0 to 0.0: no cell size can be computed"}));
  }
  {  // a given header replaces the file's frame
    GRID_HEADER h;
    h.SetHeader(8, 6, 0.0, 0.0, 5.0);
    std::vector<BaseNodeRecord> nodes = channel_nodes();
    ASSERT_TRUE(write_base_node_file(t.file("h.dat"), {0.0, 1.0, 1, 0.0, 9.0, 2}, nodes.data(), 6));
    CHANNELNODELIST_TYPE list;
    list.Initialize(6);
    ReadData(list, t.file("h.dat"), &h);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.ncols, 8);
    EXPECT_EQ(list.cellsize, 5.0);
    EXPECT_EQ(list.node[1].col, 1);
    EXPECT_EQ(list.node[1].row, 4);  // y 10 on 5-unit cells of 6 rows
  }
}

TEST(ReadData, CutFiles) {
  testing::TempDir t;
  const std::string full = t.file("full.dat");
  std::vector<BaseNodeRecord> nodes = channel_nodes();
  ASSERT_TRUE(write_base_node_file(full, kFrame, nodes.data(), 6));
  const std::vector<unsigned char> bytes = testing::read_binary_file(full);
  {  // cut inside node 4's record: nodes 1-3 read and linked, the rest keep down -1
    const std::string cut = t.file("cut.dat");
    testing::write_binary_file(cut,
                               std::vector<unsigned char>(bytes.begin(), bytes.begin() + 140 + 3 * 28 + 10));
    CHANNELNODELIST_TYPE list;
    list.Initialize(6);
    ConsoleCapture cap;
    ReadData(list, cut);
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(list.node[1].down, 0);
    EXPECT_EQ(list.node[2].down, 1);
    EXPECT_EQ(list.node[3].down, 2);
    EXPECT_EQ(up_of(list, 2), (Ids{3}));
    for (std::int64_t k = 4; k <= 6; ++k) EXPECT_EQ(list.node[k].down, -1);
  }
  {  // cut before record 5: the frame cannot be read
    const std::string cut = t.file("short.dat");
    testing::write_binary_file(cut, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 120));
    CHANNELNODELIST_TYPE list;
    list.Initialize(6);
    ConsoleCapture cap;
    ReadData(list, cut);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadData in ChannelNode_Module",
                                  " File could not be opened for read-access", " FILE: " + cut}));
  }
  {  // no file
    CHANNELNODELIST_TYPE list;
    list.Initialize(6);
    ConsoleCapture cap;
    ReadData(list, t.file("none.dat"));
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines()[2], " File could not be opened for read-access");
  }
}

TEST(ReadData, NodeOffTheGridStopsAtTheNextNode) {
  testing::TempDir t;
  std::vector<BaseNodeRecord> nodes = channel_nodes();
  nodes.insert(nodes.begin() + 2, BaseNodeRecord{100.0, 10.0, 5, 1.0f, 1.0f});  // node 3 off the grid
  CHANNELNODELIST_TYPE list;
  ConsoleCapture cap;
  read_fixture(list, t.file("off.dat"), nodes);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SetI8CellColRow in Grid_Module", " Location outside grid extent",
                                "", " ERROR: ReadData in ChannelNode_Module", " GetColRow failed"}));
  EXPECT_EQ(list.node[1].down, -1);  // nothing linked

  // The last node off the grid: reading completes.
  std::vector<BaseNodeRecord> last = channel_nodes();
  last.push_back({100.0, 10.0, 5, 1.0f, 1.0f});
  CHANNELNODELIST_TYPE list2;
  ConsoleCapture cap2;
  read_fixture(list2, t.file("last.dat"), last);
  EXPECT_EQ(list2.status, 0);
  EXPECT_EQ(list2.node[2].down, 1);
}

// The whole hand-over: the flow accumulation writes "basenode_" + ID, the node list reads it as
// "BaseNode_" + ID, and every node is linked to the node in the cell its D8 code points to.
TEST(ReadData, ReadsTheFileTheFlowAccumulationWrites) {
  testing::TempDir t;
  dem_module_state().reset();
  DEM_TYPE dem;
  dem.SetHeader(7, 6, 100.0, 200.0, 10.0);
  dem.path = t.path() + "/";
  dem.DEMID = "v";
  constexpr float pi = 3.14159265f;
  // A valley along column 4 draining south; columns 1 and 2 drain east, 6 and 7 west, and columns
  // 3 and 5 south-east and south-west into the valley's next cell.
  CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f});
  CreateGrid(dem.grad, {.templateHeader = &dem, .initialValue = 0.1f});
  CreateGrid(dem.plan, {.templateHeader = &dem, .initialValue = 0.0f});
  const float angle[7] = {pi / 2, pi / 2, 3 * pi / 4, pi, 5 * pi / 4, 3 * pi / 2, 3 * pi / 2};
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 7; ++c) dem.aspect.val(c, r) = angle[c - 1];
  DEM_SetupSettings& s = dem_module_state().settings;
  s.useSpecificArea = false;
  s.areaSlopeLow = s.areaSlopeHigh = 5.0f;  // 5 cells at a gradient of 0.1
  s.slopeExponent = 2.0f;
  s.lowGradLimit = 0.25f;
  s.highGradLimit = 0.4f;
  s.gradRange = 0.15f;
  DEM_TYPE& d0 = dem_module_state().DEM0;
  copy_grid_header(d0, dem);
  CreateGrid(d0.elev, {.templateHeader = &dem});
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 7; ++c) d0.elev.val(c, r) = 100.0f - static_cast<float>(r) + std::abs(c - 4);
  {
    ConsoleCapture cap;
    AccumulateFlow(dem);
    ASSERT_EQ(dem.status, 0) << cap.text();
  }
  const std::vector<unsigned char> bytes = testing::read_binary_file(t.file("basenode_v.dat"));
  ASSERT_GE(bytes.size(), 16u);
  const std::int64_t n = get_le<std::int64_t>(bytes.data() + 8);
  ASSERT_GT(n, 3);
  CHANNELNODELIST_TYPE list;
  list.Initialize(n);
  ConsoleCapture cap;
  ReadData(list, t.file("BaseNode_v.dat"));
  ASSERT_EQ(list.status, 0) << cap.text();
  EXPECT_EQ(list.ncols, 7);
  EXPECT_EQ(list.nrows, 6);
  int outlets = 0;
  for (std::int64_t k = 1; k <= n; ++k) {
    SCOPED_TRACE(k);
    const CHANNELNODE_TYPE& nd = list.node[k];
    ASSERT_GE(nd.d8, 1);
    ASSERT_LE(nd.d8, 8);
    const int c = nd.col + kD8ColStep[static_cast<size_t>(nd.d8)];
    const int r = nd.row + kD8RowStep[static_cast<size_t>(nd.d8)];
    std::int64_t want = 0;
    for (std::int64_t j = 1; j <= n; ++j)
      if (list.node[j].col == c && list.node[j].row == r) want = j;
    EXPECT_EQ(nd.down, want);
    if (want == 0) ++outlets;
    // Elevations from DEM0, the conditioned elevations before the shift.
    EXPECT_EQ(nd.elev, 100.0f - static_cast<float>(nd.row) + static_cast<float>(std::abs(nd.col - 4)));
  }
  // One channel: the valley's cells from the first that reaches 5 cells down to the southern edge.
  EXPECT_EQ(outlets, 1);
  EXPECT_EQ(list.node[n].col, 4);
  EXPECT_EQ(list.node[n].row, 6);
  EXPECT_EQ(list.node[n].d8, 7);
  dem_module_state().reset();
}

}  // namespace
}  // namespace kestrand
