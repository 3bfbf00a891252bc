#include "variants/build2013/inflow_grids.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "channel/inflow/inflow_grids.h"
#include "channel/nodes/node_list_construction.h"
#include "dem/d8.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/inflow_test_support.h"
#include "tests/support/raster_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v_valley_kit.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::Fixture;
using testing::NodeSpec;
using testing::rows_of;
using Lines = std::vector<std::string>;
using Rows64 = std::vector<std::vector<std::int64_t>>;
using RowsR4 = std::vector<std::vector<float>>;

constexpr float kDiag = 10.0f * 1.4142135f;

Lines created_lines(const std::string& folder, const std::string& id) {
  return {" Created file " + folder + "channelID_" + id, " Created file " + folder + "inflowL_" + id};
}

// The resets of the two forms' remembered storage switches, for tests that set them.
struct StorageStates {
  ~StorageStates() {
    build2013::inflow_grids_2013_state().reset();
    channel_node_module_state().reset();
  }
};

// The synthetic V-valley kit: its channel runs south down the floor column. Every cell is checked
// against a walk down its own D8 path: the node whose cell the path meets first (the first node of
// the list on that cell, all on channel 1 here), the path length summed from the node outward in
// single precision, and the side of the path's last cell before the node: west of the channel
// (right, looking downstream) positive, east negative, and the column above the head, the head's
// straight-upstream neighbour, right. The pair is written as I8 .int and R4 .flt that GDAL reads (the .int
// through a VRT), the shared form reuses it, and the 2013 form rebuilds it even over a pair already there.
TEST(BuildInflowGrids2013, VValleyKitSidesLengthsFilesAndRebuild) {
  testing::TempDir dir;
  const channel_kit::ChannelKit kit =
      testing::build_v_valley_kit(dir.file("kit") + "/", testing::VValley{}, "v");
  CHANNELNODELIST_TYPE list;
  DEM_TYPE dem;
  dem.path = kit.folder;
  dem.DEMID = kit.dataID;
  {
    ConsoleCapture quiet;
    CreateChannelNodeList(list, {.path = kit.folder, .dataID = kit.dataID});
    ASSERT_EQ(list.status, 0) << quiet.text();
    dem.ReadDEMHeader();
    ASSERT_EQ(dem.status, 0) << quiet.text();
  }
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  {
    ConsoleCapture console;
    build2013::BuildInflowGrids(list, inflowL, channelID, dem);
    ASSERT_EQ(list.status, 0) << console.text();
    EXPECT_EQ(console.lines(), created_lines(kit.folder, "v"));
  }
  EXPECT_FALSE(dem.D8.exists());

  // The D8 codes the build saw, and the node cells.
  DEM_TYPE codes;
  codes.path = kit.folder;
  codes.DEMID = kit.dataID;
  codes.ReadDEMHeader();
  GetD8(codes);
  ASSERT_EQ(codes.D8.status, 0);
  std::map<std::pair<int, int>, std::int64_t> lastOnCell, firstOnCell;
  const int channelCol = testing::VValley{}.channel_col();
  for (std::int64_t k = 1; k <= list.nnodes; ++k) {
    if (list.GetDownNode(k) < 0) continue;
    const std::pair<int, int> cell{list.GetNodeCol(k), list.GetNodeRow(k)};
    lastOnCell[cell] = k;
    if (!firstOnCell.count(cell)) firstOnCell[cell] = k;
    ASSERT_EQ(cell.first, channelCol);
    ASSERT_EQ(list.GetNodeChannelID(k), list.GetNodeChannelID(1));
  }
  ASSERT_GT(list.GetNodeChannelID(1), 0);
  std::array<float, 9> step{};
  for (int d = 1; d <= 8; ++d)
    step[static_cast<size_t>(d)] = static_cast<float>(kit.cellsize) * kD8Distance[static_cast<size_t>(d)];
  int traced = 0;
  for (int r = 1; r <= kit.nrows; ++r)
    for (int c = 1; c <= kit.ncols; ++c) {
      SCOPED_TRACE("cell " + std::to_string(c) + ", " + std::to_string(r));
      const std::int64_t got = ExtractI8ValueColRow(channelID, c, r);
      const float length = ExtractR4ValueColRow(inflowL, c, r);
      if (lastOnCell.count({c, r})) {
        EXPECT_EQ(got, -lastOnCell.at(std::pair{c, r}));
        EXPECT_EQ(length, 0.0f);
        continue;
      }
      std::vector<int> steps;
      int pc = c, pr = r, lastCol = c;
      std::int64_t node = 0;
      for (int n = 0; n < kit.ncols * kit.nrows; ++n) {
        const int d = ExtractI4ValueColRow(codes.D8, pc, pr);
        if (d < 1 || d > 8) break;
        steps.push_back(d);
        lastCol = pc;
        pc += kD8ColStep[static_cast<size_t>(d)];
        pr += kD8RowStep[static_cast<size_t>(d)];
        if (!codes.D8.inside(pc, pr)) break;
        if (firstOnCell.count({pc, pr})) {
          node = firstOnCell.at(std::pair{pc, pr});
          break;
        }
      }
      EXPECT_EQ(got, node);
      if (node == 0) {
        EXPECT_EQ(length, 0.0f);
        continue;
      }
      ++traced;
      float expected = 0.0f;
      for (auto d = steps.rbegin(); d != steps.rend(); ++d) expected += step[static_cast<size_t>(*d)];
      const bool right = lastCol <= channelCol;
      EXPECT_EQ(length, right ? expected : -expected);
    }
  EXPECT_GT(traced, kit.ncols * kit.nrows / 2);

  // GDAL reads the pair with our frame and values.
  if (testing::gdal_available()) {
    const double top = dem.ymin + dem.nrows * dem.cellsize;
    const std::string vrt =
        testing::write_raw_vrt(dir.file("channelID_v.vrt"), kit.folder + "channelID_v.int", dem.ncols,
                               dem.nrows, dem.xmin, top, dem.cellsize, "Int64", 8, -9999.0);
    const testing::AaiGrid ids = testing::read_with_gdal(vrt);
    const testing::AaiGrid lengths = testing::read_with_gdal(kit.folder + "inflowL_v.flt");
    ASSERT_EQ(ids.values.size(), channelID.cells.size());
    ASSERT_EQ(lengths.values.size(), inflowL.cells.size());
    EXPECT_EQ(lengths.ncols, dem.ncols);
    EXPECT_NEAR(lengths.xll, dem.xmin, 1e-6);
    EXPECT_NEAR(lengths.yll, dem.ymin, 1e-6);
    for (size_t i = 0; i < ids.values.size(); ++i) {
      EXPECT_EQ(ids.values[i], static_cast<double>(channelID.cells[i])) << i;
      EXPECT_NEAR(lengths.values[i], inflowL.cells[i], 1e-3) << i;
    }
  }

  // The shared form, asked to reuse, takes the pair as it stands.
  {
    ConsoleCapture console;
    R4GRID_TYPE l2;
    I8GRID_TYPE c2;
    BuildInflowGrids(list, l2, c2, dem, std::nullopt, true);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(console.lines(), (Lines{" Found existing channelID and inflowL files",
                                      " Using existing channelID file", " Using existing inflowL file"}));
    EXPECT_EQ(rows_of(c2), rows_of(channelID));
  }
  // The 2013 form builds anew over a pair already there (here spoilt to show it is replaced).
  testing::write_binary_file(kit.folder + "channelID_v.int",
                             std::vector<unsigned char>(channelID.cells.size() * 8, 0));
  {
    ConsoleCapture console;
    R4GRID_TYPE l2;
    I8GRID_TYPE c2;
    build2013::BuildInflowGrids(list, l2, c2, dem);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(console.lines(), created_lines(kit.folder, "v"));
  }
  I8GRID_TYPE back;
  ReadGrid(back, kit.folder + "channelID_v");
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(rows_of(back), rows_of(channelID));
}

// Small cases on 10 m cells, one each: channel heads, channels of 0 or less, cells claimed once and
// a node whose downstream cell drains back into it.
struct Case {
  const char* name;
  std::vector<std::vector<int>> codes;
  std::vector<NodeSpec> nodes;
  Rows64 channel;
  RowsR4 length;
  Lines console;  // besides the two "Created file" lines
};

TEST(BuildInflowGrids2013, ChannelHeadsAndNodesThatTraceNothing) {
  const std::vector<Case> cases = {
      // A head flowing east: the scan turns from north-east; the straight-west neighbour switches the
      // side, so it and the cells after it are right bank; the east cell is downstream, never scanned.
      {"head flowing east",
       {{8, 7, 6}, {1, 1, 1}, {2, 3, 4}},
       {{2, 2, 0, {}}},
       {{1, 1, 1}, {1, -1, 0}, {1, 1, 1}},
       {{-kDiag, -10, -kDiag}, {10, 0, 0}, {kDiag, 10, kDiag}},
       {}},
      // A head on the western edge flowing east: its straight-upstream neighbour lies off the grid, so
      // the side never switches and everything traced is left bank.
      {"head on the edge pointing outside",
       {{7, 6, 5}, {1, 1, 1}, {3, 4, 5}},
       {{1, 2, 0, {}}},
       {{1, 1, 1}, {-1, 0, 0}, {1, 1, 1}},
       {{-10, -kDiag, -(kDiag + 10.0f)}, {0, 0, 0}, {-10, -kDiag, -(kDiag + 10.0f)}},
       {}},
      // Nodes on channel 0 and -1 are marked and trace nothing; the cells that drain into them stay 0.
      {"channels of 0 or less",
       {{7, 7, 7}, {1, 1, 1}, {3, 3, 3}},
       {{3, 2, 0, {2}, 0}, {2, 2, 1, {3}, -1}, {1, 2, 2, {}, 0}},
       {{0, 0, 0}, {-3, -2, -1}, {0, 0, 0}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {}},
      // Three heads on one cell: the cell shows the last; its inflow goes to the first on a channel
      // above 0 (node 2) and is not traced again from node 3.
      {"each cell reaches one node",
       {{8, 7, 6}, {1, 1, 1}, {2, 3, 4}},
       {{2, 2, 0, {}, 0}, {2, 2, 0, {}, 4}, {2, 2, 0, {}, 4}},
       {{2, 2, 2}, {2, -3, 0}, {2, 2, 2}},
       {{-kDiag, -10, -kDiag}, {10, 0, 0}, {kDiag, 10, kDiag}},
       {}},
      // Node 1 flows east into a cell that flows back west: that downstream cell is never scanned, so
      // it and the cell behind it stay 0. Its upstream node 2 (west) switches the side; node 2 is a
      // head on the edge, so both its cells are left bank.
      {"downstream cell draining back",
       {{7, 7, 7, 7}, {1, 1, 5, 5}, {3, 3, 3, 3}},
       {{2, 2, 0, {2}}, {1, 2, 1, {}}},
       {{2, 1, 0, 0}, {-2, -1, 0, 0}, {2, 1, 0, 0}},
       {{-10, -10, 0, 0}, {0, 0, 0, 0}, {-10, 10, 0, 0}},
       {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    testing::TempDir dir;
    Fixture f(dir.path(), t.codes, t.nodes);
    R4GRID_TYPE inflowL;
    I8GRID_TYPE channelID;
    ConsoleCapture console;
    build2013::BuildInflowGrids(f.list, inflowL, channelID, f.dem);
    ASSERT_EQ(f.list.status, 0) << console.text();
    EXPECT_EQ(rows_of(channelID), t.channel);
    EXPECT_EQ(rows_of(inflowL), t.length);
    Lines expected = t.console;
    for (const std::string& l : created_lines(dir.path() + "/", "t")) expected.push_back(l);
    EXPECT_EQ(console.lines(), expected);
  }
}

// Where the scan starts: node 1 has no stored column and row (it lies on cell (2, 2) by its
// coordinates), node 2 a stored column beyond the grid, node 3 a cell without a direction. The 2013
// form marks node 1's cell and node 3's, reports the node it cannot mark, and traces from none of
// them; the shared form, which scans node 1 from its coordinates' cell, traces it.
TEST(BuildInflowGrids2013, NodesOutsideTheGridOrWithoutDirectionTraceNothing) {
  testing::TempDir dir;
  const std::vector<std::vector<int>> codes = {{7, 7, 7, 8, 7}, {1, 1, 1, 1, -1}, {3, 3, 3, 2, 3}};
  Fixture f(dir.path(), codes, {{0, 0, 0, {}}, {6, 2, 0, {}}, {5, 2, 0, {}}});
  f.list.node[1].dem_x = 10.0;
  f.list.node[1].dem_y = 10.0;
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  {
    ConsoleCapture console;
    build2013::BuildInflowGrids(f.list, inflowL, channelID, f.dem);
    ASSERT_EQ(f.list.status, 0) << console.text();
    Lines expected = {"", " ERROR: SetI8CellColRow in Grid_Module", " Location outside grid extent"};
    for (const std::string& l : created_lines(dir.path() + "/", "t")) expected.push_back(l);
    EXPECT_EQ(console.lines(), expected);
  }
  EXPECT_EQ(rows_of(channelID), (Rows64{{0, 0, 0, 0, 0}, {0, -1, 0, 0, -3}, {0, 0, 0, 0, 0}}));
  EXPECT_EQ(rows_of(inflowL), (RowsR4{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}));
  ConsoleCapture quiet;
  BuildInflowGrids(f.list, inflowL, channelID, f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_EQ(rows_of(channelID), (Rows64{{1, 1, 0, 0, 0}, {1, -1, 0, 0, -3}, {1, 1, 0, 0, 0}}));
}

// The storage switch: given once, it keeps both grids in scratch files for later calls without it,
// apart from the shared form's own switch; the cells equal those of a build in memory.
TEST(BuildInflowGrids2013, StorageSwitchIsRememberedApartFromTheSharedForm) {
  StorageStates restore;
  testing::TempDir dir;
  testing::TempDir scratch;
  Fixture f(dir.path(), testing::east_codes(), testing::east_nodes());
  R4GRID_TYPE memL, diskL, laterL, sharedL;
  I8GRID_TYPE memC, diskC, laterC, sharedC;
  ConsoleCapture quiet;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  build2013::BuildInflowGrids(f.list, memL, memC, f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_FALSE(memC.onDisk);
  build2013::BuildInflowGrids(f.list, diskL, diskC, f.dem, 1);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_TRUE(diskC.onDisk);
  EXPECT_TRUE(diskL.onDisk);
  build2013::BuildInflowGrids(f.list, laterL, laterC, f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_TRUE(laterC.onDisk);
  laterC.setCellAccess();
  laterL.setCellAccess();
  EXPECT_EQ(rows_of(laterC), rows_of(memC));
  EXPECT_EQ(rows_of(laterL), rows_of(memL));
  BuildInflowGrids(f.list, sharedL, sharedC, f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_FALSE(sharedC.onDisk);
  EXPECT_EQ(rows_of(sharedC), rows_of(memC));
  for (I8GRID_TYPE* g : {&diskC, &laterC}) DestroyGrid(*g);
  for (R4GRID_TYPE* g : {&diskL, &laterL}) DestroyGrid(*g);
}

// The 2013 form makes the D8 layer before it creates the two grids (so the flow angles it is made
// from are never held beside them): without flow angles it reports what the shared form reports,
// but leaves both grids uncreated where the shared form has already created them.
TEST(BuildInflowGrids2013, DirectionsAreMadeBeforeTheGridsAreCreated) {
  struct Case {
    bool form2013;
    bool gridsCreated;
  };
  Lines reports[2];
  testing::TempDir dir;  // one folder, so the reports name the same files
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.form2013 ? "2013 form" : "shared form");
    Fixture f(dir.path(), testing::east_codes(), testing::east_nodes());
    DestroyGrid(f.dem.aspect);  // no flow angles in memory nor in the folder
    R4GRID_TYPE inflowL;
    I8GRID_TYPE channelID;
    ConsoleCapture console;
    if (c.form2013) {
      build2013::BuildInflowGrids(f.list, inflowL, channelID, f.dem);
    } else {
      BuildInflowGrids(f.list, inflowL, channelID, f.dem);
    }
    EXPECT_EQ(f.list.status, -1);
    EXPECT_FALSE(f.dem.D8.sized);
    EXPECT_EQ(channelID.sized, c.gridsCreated);
    EXPECT_EQ(inflowL.sized, c.gridsCreated);
    reports[c.form2013 ? 0 : 1] = console.lines();
    ASSERT_FALSE(reports[c.form2013 ? 0 : 1].empty());
    EXPECT_EQ(reports[c.form2013 ? 0 : 1].back(), " CalcD8 failed");
  }
  EXPECT_EQ(reports[0], reports[1]);
}

}  // namespace
}  // namespace kestrand
