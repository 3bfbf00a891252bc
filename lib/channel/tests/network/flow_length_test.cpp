/*
 * Checks FlowLength, which gives the cells draining to a channel their distance to it, the bank
 * and reach they belong to, and their slope down to it. A small hand-made grid fixes exact values,
 * skipped reaches and reported failures. Random grids are then compared cell by cell with
 * PlainFlow, a recursive walk kept here as the reference, and a last test repeats random cases
 * with results on disk. A network and a DEM are built first, FlowLength fills three grids, and
 * table_of turns these into plain tables for comparison.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::CellList;
using testing::CodeRows;
using testing::ConsoleCapture;
using testing::make_d8_dem;
using testing::set_vertex_cells;
using testing::tree_network;
using Lines = std::vector<std::string>;
// Rows come first and indices start at 0, so cell (column 4, row 2) of a grid is [1][3] here. Grid
// calls take the column first and count from 1.
template <typename T>
using Table = std::vector<std::vector<T>>;

// Lengths are compared for exact equality, so this factor has to stay a float: a double would
// round the sums differently.
constexpr float kRoot2 = 1.41421354f;

// The cells of a grid, northern row first, read through the grid services (memory or scratch).
template <typename T>
Table<T> table_of(GridT<T>& g) {
  Table<T> rows;
  // A grid on disk needs its cell access set up before the first cell is read; one in memory goes
  // straight to the loop.
  if (g.onDisk && !g.cellAccess) g.setCellAccess();
  for (int r = 1; r <= g.nrows; ++r) {
    std::vector<T> row;
    for (int c = 1; c <= g.ncols; ++c)
      row.push_back(access_detail::get_cell(g, c, r, T(), AccessTraits<T>::colRowGetter));
    rows.push_back(row);
  }
  return rows;
}

// The DEM must already have its header, because the new grid takes its shape from it. The table
// needs at least nrows rows of ncols values, as its size is not checked.
void set_elevations(DEM_TYPE& dem, const Table<float>& z) {
  CreateGrid(dem.elev, {.templateHeader = &dem});
  for (int r = 1; r <= dem.nrows; ++r)
    for (int c = 1; c <= dem.ncols; ++c)
      dem.elev.val(c, r) = z[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
}

// One reach of ID 5 flowing east along row 3 from its head (2,3) to its outlet cell (6,3), on
// cells of 10 m: the rows above drain south, the rows below north, column 1 east, (7,2) south-west
// into the outlet cell and (7,1) south into (7,2); (7,3) leaves the grid eastwards. The channel
// lies at 50 m, each row away from it 10 m higher, except (4,4) at 40 m.
void east_channel(CHANNELNETWORK_TYPE& net, DEM_TYPE& dem) {
  make_d8_dem(dem, {{1, 7, 7, 7, 7, 7, 7},
                    {1, 7, 7, 7, 7, 7, 6},
                    {1, 1, 1, 1, 1, 1, 1},
                    {1, 3, 3, 3, 3, 3, 3},
                    {1, 3, 3, 3, 3, 3, 3}});
  set_elevations(dem, {{70, 70, 70, 70, 70, 70, 70},
                       {60, 60, 60, 60, 60, 60, 60},
                       {50, 50, 50, 50, 50, 50, 50},
                       {60, 60, 60, 40, 60, 60, 60},
                       {70, 70, 70, 70, 70, 70, 70}});
  tree_network(net, {0});
  net.WriteI4Value(1, 1, 5);
  // Vertex cells run upstream: the outlet comes first and the head last. The walk goes through
  // them backwards, from the head down.
  set_vertex_cells(net, 1, {{6, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 3}});
}

// The three results of one FlowLength call. In the mask, 0 is a cell no reach claims, a channel
// cell holds its record number, and a bank cell holds the reach ID, negative on the left and
// positive on the right.
struct FlowGrids {
  R4GRID_TYPE flow;
  I4GRID_TYPE mask;
  R4GRID_TYPE slope;
};

TEST(FlowLength, AnEastwardChannelLeftIsNorthAndLengthsAddStepByStep) {
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  east_channel(net, dem);
  FlowGrids g;
  ConsoleCapture cap;
  net.FlowLength(dem, g.flow, g.mask, g.slope);
  ASSERT_EQ(net.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  // North of the channel -5, south +5; at the head (2,3) every inflowing neighbour is left bank,
  // so the cells west and south of it and (1,4), (1,5) above them are -5 too. Channel cells keep
  // the record number.
  EXPECT_EQ(table_of(g.mask), (Table<std::int32_t>{{-5, -5, -5, -5, -5, -5, -5},
                                                   {-5, -5, -5, -5, -5, -5, -5},
                                                   {-5, 1, 1, 1, 1, 1, 0},
                                                   {-5, -5, 5, 5, 5, 5, 0},
                                                   {-5, -5, 5, 5, 5, 5, 0}}));
  // Cell (7,1) goes 10 m south to (7,2), then diagonally into the outlet cell: 14.14 + 10 = 24.14
  // m. The sum starts at the channel, which is the order the walk adds in.
  const float d = 10.0f * kRoot2;
  EXPECT_EQ(table_of(g.flow), (Table<float>{{30, 20, 20, 20, 20, 20, d + 10},
                                            {20, 10, 10, 10, 10, 10, d},
                                            {10, 0, 0, 0, 0, 0, -9999},
                                            {20, 10, 10, 10, 10, 10, -9999},
                                            {30, 20, 20, 20, 20, 20, -9999}}));
  // (elevation - 50) / length; (4,4) lies below its channel cell.
  const Table<float> slope = table_of(g.slope);
  EXPECT_EQ(slope[0][1], 1.0f);
  EXPECT_EQ(slope[1][6], 10.0f / d);
  EXPECT_EQ(slope[0][6], 20.0f / (d + 10.0f));
  // (40 - 50) / 10 = -1: a cell below its channel cell keeps a negative slope instead of being cut
  // off at 0.
  EXPECT_EQ(slope[3][3], -1.0f);
  EXPECT_EQ(slope[2], (std::vector<float>{0, 0, 0, 0, 0, 0, -9999}));
  EXPECT_EQ(slope[4][6], -9999.0f);
  EXPECT_EQ(g.flow.typedNodata(), -9999.0f);
}

TEST(FlowLength, ReachesWithoutPositiveIDsAreSkipped) {
  for (int id : {0, -9999}) {
    SCOPED_TRACE(id);
    CHANNELNETWORK_TYPE net;
    DEM_TYPE dem;
    east_channel(net, dem);
    net.WriteI4Value(1, 1, id);
    FlowGrids g;
    ConsoleCapture cap;
    net.FlowLength(dem, g.flow, g.mask, g.slope);
    ASSERT_EQ(net.status, 0);
    EXPECT_EQ(table_of(g.flow), Table<float>(5, std::vector<float>(7, -9999.0f)));
    EXPECT_EQ(table_of(g.slope), Table<float>(5, std::vector<float>(7, -9999.0f)));
    // The channel is still drawn in the mask, since that uses record numbers and not IDs; only the
    // tracing of the banks is left out.
    EXPECT_EQ(table_of(g.mask)[2], (std::vector<std::int32_t>{0, 1, 1, 1, 1, 1, 0}));
  }
  // Without an ID field every reach is skipped.
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  east_channel(net, dem);
  net.IDfield = 0;
  FlowGrids g;
  ConsoleCapture cap;
  net.FlowLength(dem, g.flow, g.mask, g.slope);
  ASSERT_EQ(net.status, 0);
  EXPECT_EQ(table_of(g.flow), Table<float>(5, std::vector<float>(7, -9999.0f)));
}

TEST(FlowLength, FailuresAreReportedAndKeepWhatWasWritten) {
  // Both lines precede the reason in each failure, so every case below appends just its own
  // message.
  const Lines routine = {"", " ERROR: FlowLength in ChannelNetwork_Module"};
  {
    // The third channel cell visited (4,3) has no direction: the head and (3,3) are done.
    CHANNELNETWORK_TYPE net;
    DEM_TYPE dem;
    east_channel(net, dem);
    dem.D8.val(4, 3) = -1;
    FlowGrids g;
    ConsoleCapture cap;
    net.FlowLength(dem, g.flow, g.mask, g.slope);
    EXPECT_EQ(net.status, -1);
    Lines want = routine;
    want.push_back(" Unknown D8 flow direction");
    EXPECT_EQ(cap.lines(), want);
    const Table<float> flow = table_of(g.flow);
    EXPECT_EQ(flow[1][1], 10.0f);     // above the head
    EXPECT_EQ(flow[3][2], 10.0f);     // below (3,3)
    EXPECT_EQ(flow[1][3], -9999.0f);  // above (4,3): not reached
  }
  {
    // (3,3) drains north-east into (4,2), which drains west into (3,2), which drains south into
    // (3,3): the trace from (3,2) comes back to it.
    CHANNELNETWORK_TYPE net;
    DEM_TYPE dem;
    east_channel(net, dem);
    // Following inflow upstream from (3,3) gives (3,2), (4,2), (3,3) and then (3,2) again, so a
    // walk without a check would never end.
    dem.D8.val(3, 3) = 2;
    dem.D8.val(4, 2) = 5;
    FlowGrids g;
    ConsoleCapture cap;
    net.FlowLength(dem, g.flow, g.mask, g.slope);
    EXPECT_EQ(net.status, -1);
    Lines want = routine;
    want.push_back(" D8 flow directions form a cycle");
    EXPECT_EQ(cap.lines(), want);
  }
  {
    // The elevations are the caller's to load.
    CHANNELNETWORK_TYPE net;
    DEM_TYPE dem;
    east_channel(net, dem);
    DestroyGrid(dem.elev);
    FlowGrids g;
    ConsoleCapture cap;
    net.FlowLength(dem, g.flow, g.mask, g.slope);
    EXPECT_EQ(net.status, -1);
    Lines want = routine;
    want.push_back(" DEM elevations are not loaded");
    EXPECT_EQ(cap.lines(), want);
  }
}

// ---- the plain walk, recursive as first written, on random grids ----

struct PlainFlow {
  // The codes, elevations and network are held by reference and must outlive this object; the
  // three result tables are its own and must come in filled with their starting values.
  const CodeRows& d8;
  const Table<float>& elev;
  CHANNELNETWORK_TYPE& net;
  float cs;
  Table<std::int32_t> mask;
  Table<float> flow;
  Table<float> slope;
  bool inside(int c, int r) const {
    return r >= 1 && r <= static_cast<int>(d8.size()) && c >= 1 && c <= static_cast<int>(d8[0].size());
  }
  // The value outside the grid matches no direction code, so a neighbour beyond the edge never
  // counts as flowing in.
  int code(int c, int r) const {
    return inside(c, r) ? d8[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] : -9999;
  }
  template <typename T>
  static T& at(Table<T>& t, int c, int r) {
    return t[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  }
  // Odd codes run along rows and columns, even codes along diagonals. With cells of 7.5 m, code 1
  // gives 7.5 and code 2 about 10.61.
  float step(int j) const { return j % 2 == 0 ? cs * kRoot2 : cs; }
  // Writes this cell, then goes on to each neighbour whose code points back at it, so the walk
  // climbs against the flow. The length is never 0 in the division, because the first call already
  // passes one step. Nothing stops a loop in the codes: they must be free of cycles.
  void trace(int c, int r, std::int32_t v, float length, float z0) {
    at(mask, c, r) = v;
    at(flow, c, r) = length;
    at(slope, c, r) = (elev[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] - z0) / length;
    for (int j = 1; j <= 8; ++j) {
      const int nc = c + kD8ColStep[static_cast<size_t>(j)];
      const int nr = r + kD8RowStep[static_cast<size_t>(j)];
      if (code(nc, nr) == kD8Opposite[static_cast<size_t>(j)]) trace(nc, nr, v, length + step(j), z0);
    }
  }
  // Works in two passes. The channels of all records are drawn first, because the second pass
  // reads the mask to tell a channel neighbour from a hillslope one, also for reaches it has not
  // come to yet.
  void run() {
    const std::int64_t n = net.RecordCount();
    for (std::int64_t r = 1; r <= n; ++r) {  // the channel mask by record number
      const SEGMENTTYPE& s = net.segment[static_cast<size_t>(r - 1)];
      // When a reach flows into another, its first vertex cell is left to the reach downstream and
      // the loop starts at 1. A reach with no downstream reach keeps that cell.
      for (size_t k = net.reach[r].downReach > 0 ? 1 : 0; k < s.col.size(); ++k)
        at(mask, s.col[k], s.row[k]) = static_cast<std::int32_t>(r);
    }
    for (std::int64_t r = 1; r <= n; ++r) {
      const std::int32_t v = net.GetRecordID(r);
      if (v < 1) continue;
      const SEGMENTTYPE& s = net.segment[static_cast<size_t>(r - 1)];
      const std::int32_t ch = net.ChannelID(r);
      const size_t first = net.reach[r].downReach >= 1 ? 1 : 0;
      // The index is unsigned, so it is tested before it is lowered: five cells with first = 0
      // give 4, 3, 2, 1, 0 and the loop ends without wrapping into a read.
      for (size_t k = s.col.size(); k-- > first;) {
        const int c = s.col[k], w = s.row[k];
        const int d = code(c, w);
        const float z0 = elev[static_cast<size_t>(w - 1)][static_cast<size_t>(c - 1)];
        at(flow, c, w) = 0.0f;
        at(slope, c, w) = 0.0f;
        // Neighbours are taken counter-clockwise from the one just after the flow direction, so
        // the left bank comes first. The upstream cell of the same channel switches to the right
        // bank; a head has none and stays on -1.
        std::int32_t side = -1;
        for (int t = 1; t <= 7; ++t) {
          // For flow to the east, d = 1, this gives 2, 3, up to 8: north-east round to south-east.
          // The downstream cell itself is left out, as t stops at 7.
          const int j = (d + t - 1) % 8 + 1;
          const int nc = c + kD8ColStep[static_cast<size_t>(j)];
          const int nr = w + kD8RowStep[static_cast<size_t>(j)];
          if (code(nc, nr) != kD8Opposite[static_cast<size_t>(j)]) continue;
          // A tributary with another channel ID is neither traced nor taken as the change of bank.
          const std::int32_t m = at(mask, nc, nr);
          if (m == 0)
            trace(nc, nr, side * v, step(j), z0);
          else if (net.ChannelID(m) == ch)
            side = 1;
        }
      }
    }
  }
};

// A random network on random D8 codes and elevations, reach IDs 10 + record number.
struct RandomCase {
  CodeRows codes;
  Table<float> elev;
  std::vector<std::int64_t> downs;
  std::vector<CellList> cells;
  // Everything is drawn from one generator in a fixed order, so a seed names one case; moving a
  // draw changes all that follow. Grids have 8 to 47 columns and rows.
  explicit RandomCase(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const int ncols = 8 + static_cast<int>(rng() % 40);
    const int nrows = 8 + static_cast<int>(rng() % 40);
    codes = testing::random_d8(rng, ncols, nrows);
    std::uniform_real_distribution<float> u(0.0f, 50.0f);
    elev.assign(static_cast<size_t>(nrows), std::vector<float>(static_cast<size_t>(ncols)));
    for (auto& row : elev)
      for (float& z : row) z = u(rng);
    testing::random_path_reaches(rng, codes, downs, cells);
  }
  // Changes nothing in the case, so it can be called again to get a second, equal network and DEM.
  void build(CHANNELNETWORK_TYPE& net, DEM_TYPE& dem) const {
    tree_network(net, downs);
    for (size_t k = 0; k < cells.size(); ++k) {
      set_vertex_cells(net, static_cast<std::int64_t>(k + 1), cells[k]);
      net.WriteI4Value(1, static_cast<std::int64_t>(k + 1), static_cast<std::int32_t>(k + 11));
    }
    make_d8_dem(dem, codes, 7.5);
    set_elevations(dem, elev);
  }
};

TEST(FlowLength, EqualsThePlainRecursiveWalkOnRandomGrids) {
  int compared = 0;
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const RandomCase rc(seed);
    if (rc.downs.empty()) continue;
    CHANNELNETWORK_TYPE net;
    DEM_TYPE dem;
    rc.build(net, dem);
    const size_t nrows = rc.codes.size(), ncols = rc.codes[0].size();
    // The cell size must match the 7.5 used in build. Cells that drain to no reach keep the 0 and
    // -9999 given here.
    PlainFlow plain{rc.codes,
                    rc.elev,
                    net,
                    7.5f,
                    Table<std::int32_t>(nrows, std::vector<std::int32_t>(ncols, 0)),
                    Table<float>(nrows, std::vector<float>(ncols, -9999.0f)),
                    Table<float>(nrows, std::vector<float>(ncols, -9999.0f))};
    plain.run();
    FlowGrids g;
    ConsoleCapture cap;
    net.FlowLength(dem, g.flow, g.mask, g.slope);
    ASSERT_EQ(net.status, 0);
    EXPECT_EQ(table_of(g.mask), plain.mask);
    EXPECT_EQ(table_of(g.flow), plain.flow);
    EXPECT_EQ(table_of(g.slope), plain.slope);
    ++compared;
  }
  // Seeds without a reach are passed over, so this keeps the test from succeeding on too few
  // comparisons.
  EXPECT_GE(compared, 20);
}

TEST(FlowLength, ScratchFileGridsGiveTheSameCells) {
  // Declared first and so destroyed last, after the grids that use the folder.
  testing::TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  int compared = 0;
  for (std::uint64_t seed = 1; compared < 3 && seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    const RandomCase rc(seed);
    if (rc.downs.empty()) continue;
    ++compared;
    CHANNELNETWORK_TYPE net;
    DEM_TYPE dem;
    rc.build(net, dem);
    FlowGrids memory;
    ConsoleCapture cap;
    net.FlowLength(dem, memory.flow, memory.mask, memory.slope);
    ASSERT_EQ(net.status, 0);

    CHANNELNETWORK_TYPE diskNet;
    DEM_TYPE diskDem;
    rc.build(diskNet, diskDem);
    I4GRID_TYPE d8;
    diskDem.D8.clone(d8, true);
    DestroyGrid(diskDem.D8);
    diskDem.D8 = std::move(d8);
    R4GRID_TYPE elev;
    diskDem.elev.clone(elev, true);
    DestroyGrid(diskDem.elev);
    diskDem.elev = std::move(elev);
    FlowGrids disk;
    {
      // The smallest grid has 8 x 8 = 64 cells, well over a budget of 4. The scope closes right
      // after the call, so the limit does not reach the next seed.
      CellBudgetScope budget(std::int64_t{4});  // new grids go to scratch files
      diskNet.FlowLength(diskDem, disk.flow, disk.mask, disk.slope);
    }
    ASSERT_EQ(diskNet.status, 0);
    // Without this check the comparison could pass on grids that never left memory.
    ASSERT_TRUE(disk.flow.onDisk && disk.mask.onDisk && disk.slope.onDisk);
    EXPECT_EQ(table_of(disk.mask), table_of(memory.mask));
    EXPECT_EQ(table_of(disk.flow), table_of(memory.flow));
    EXPECT_EQ(table_of(disk.slope), table_of(memory.slope));
    DestroyGrid(disk.flow);
    DestroyGrid(disk.mask);
    DestroyGrid(disk.slope);
    DestroyGrid(diskDem.D8);
    DestroyGrid(diskDem.elev);
  }
  EXPECT_EQ(compared, 3);
  utilities_state().reset();
}

}  // namespace
}  // namespace kestrand
