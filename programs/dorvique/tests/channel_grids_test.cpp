// Dorvique's channel requests on the shared synthetic V-valley: the channel-node mask, GEP with the
// mask, drainage wings by node and by reach against wing grids traced from the flow-angle layer,
// repeated requests, the failures that stop a run, GDAL's view of the grids, and the relabelling
// of wing cells by reach.
#include "dorvique/channel_grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "dorvique_fixture.h"
#include "grid/grid_access.h"
#include "inputfile/field_entry.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/valley_fixture.h"

namespace kestrand::dorvique::testing {

namespace valley = kestrand::testing::valley;
namespace {

namespace v = valley;
using kestrand::testing::read_binary_file;

class ChannelRequests : public DorviqueRunTest {
 protected:
  // The valley's rasters and base-node file; with `nodes` also the node list (and NodeNet_t.dat).
  void make_valley(bool nodes = true) {
    v::write_valley(dir.path());
    if (nodes) {
      v::build_nodes(dir.path(), list);
      ASSERT_EQ(list.status, 0);
      ASSERT_EQ(list.GetNNodes(), v::kRows);  // one node on each floor cell
    }
  }
  // The D8 codes of the valley as its flow-angle layer gives them.
  std::vector<int> codes() const { return v::codes_from_angles(read_cells(dir.file("ang_t"))); }
  // The wing grid of node cells labelled by `label` (node number, cell) -> value.
  std::vector<std::int64_t> traced(const std::function<std::int64_t(std::int64_t, int, int)>& label) const {
    const std::vector<std::int64_t> nodes = v::node_cells(list);
    return v::traced_grid(codes(), [&](int c, int r) -> std::optional<std::int64_t> {
      const std::int64_t n = nodes[v::at(c, r)];
      if (n == 0) return std::nullopt;
      return label(n, c, r);
    });
  }
  static std::vector<float> as_cells(const std::vector<std::int64_t>& grid) {
    return std::vector<float>(grid.begin(), grid.end());
  }
  // Runs `body` and returns the exit status; the console lines go to `lines`.
  int run_body(const std::string& body, std::vector<std::string>& lines, const std::string& name = "in.txt") {
    const std::string input = write_input(body, name);
    ConsoleCapture cap;
    const int status = run_with({input});
    lines = cap.lines();
    return status;
  }

  CHANNELNODELIST_TYPE list;
};

// The mask on every node cell and the background elsewhere, for MASK VALUE 5 and the default 0.
// The first run builds the node list from the base-node file (and writes NodeNet_t.dat), the
// second reads the node-network file.
TEST_F(ChannelRequests, MaskHoldsMaskValueOnEveryNodeCell) {
  make_valley(false);
  struct Case {
    const char* sub;
    float node, background;
    const char* firstNodeLine;
  };
  const Case cases[] = {{", MASK VALUE = 5", 5.0f, 0.0f, " Reading Basenode file"},
                        {"", 0.0f, 1.0f, " Reading NodeNet file"}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    const std::string name = out("mask" + std::to_string(k));
    std::vector<std::string> lines;
    ASSERT_EQ(run_body(std::string("GRID: CHANNEL NODE MASK") + c.sub + ", OUTPUT FILE = " + name + "\n",
                       lines, "in" + std::to_string(k++) + ".txt"),
              0);
    const auto gen = std::find(lines.begin(), lines.end(), " Generating channel-node mask");
    ASSERT_NE(gen, lines.end());
    ASSERT_LT(gen + 1, lines.end());
    EXPECT_EQ(*(gen + 1), c.firstNodeLine);
    EXPECT_TRUE(has_line(lines, " Created channel node mask grid " + name));
    EXPECT_TRUE(has_line(lines, " MASK"));  // the list of grids to construct

    if (list.GetNNodes() == 0) v::build_nodes(dir.path(), list);
    ASSERT_EQ(list.GetNNodes(), v::kRows);
    const std::vector<std::int64_t> nodes = v::node_cells(list);
    const std::vector<float> mask = read_cells(name);
    ASSERT_EQ(mask.size(), nodes.size());
    for (int r = 1; r <= v::kRows; ++r)
      for (int col = 1; col <= v::kCols; ++col)
        EXPECT_EQ(mask[v::at(col, r)], nodes[v::at(col, r)] != 0 ? c.node : c.background) << col << "," << r;
    // The node cells are the channel cells of the drawn valley.
    for (size_t i = 0; i < nodes.size(); ++i)
      EXPECT_EQ(nodes[i] != 0,
                v::is_channel(static_cast<int>(i % v::kCols) + 1, static_cast<int>(i / v::kCols) + 1));
  }
}

// GEP with the mask: 0 on every node cell and the unmasked GEP elsewhere; BCONTOUR requests before
// and after the GEP request write 1.0 on the node cells. Without "=" the sub-key leaves the mask off.
TEST_F(ChannelRequests, GepWithTheMaskIsZeroOnNodeCellsAndBcontourOne) {
  make_valley();
  std::vector<std::string> lines;
  ASSERT_EQ(run_body("LENGTH SCALE: 20\nGRID: GEP, OUTPUT FILE = " + out("plain") +
                         "\nGRID: BCONTOUR, OUTPUT FILE = " + out("bplain") + "\n",
                     lines, "plain.txt"),
            0);
  ASSERT_EQ(run_body("LENGTH SCALE: 20\nGRID: GEP, MASK CHANNEL NODES, OUTPUT FILE = " + out("noeq") + "\n",
                     lines, "noeq.txt"),
            0);
  EXPECT_FALSE(has_line(lines, " Generating channel-node mask"));
  ASSERT_EQ(run_body("LENGTH SCALE: 20\n"
                     "GRID: BCONTOUR, OUTPUT FILE = " +
                         out("b1") +
                         "\n"
                         "GRID: GEP, MASK CHANNEL NODES = y, OUTPUT FILE = " +
                         out("masked") +
                         "\n"
                         "GRID: BCONTOUR, OUTPUT FILE = " +
                         out("b2") + "\n",
                     lines, "masked.txt"),
            0);
  EXPECT_TRUE(has_line(lines, " Generating channel-node mask"));

  const std::vector<float> plain = read_cells(out("plain")), noeq = read_cells(out("noeq")),
                           masked = read_cells(out("masked")), bplain = read_cells(out("bplain")),
                           b1 = read_cells(out("b1")), b2 = read_cells(out("b2"));
  ASSERT_EQ(plain.size(), static_cast<size_t>(v::kCols * v::kRows));
  EXPECT_EQ(noeq, plain);
  EXPECT_EQ(b1, b2);
  const std::vector<std::int64_t> nodes = v::node_cells(list);
  int nodeCellsWithGep = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    if (nodes[i] != 0) {
      EXPECT_EQ(masked[i], 0.0f);
      EXPECT_EQ(b1[i], 1.0f);
      if (plain[i] != 0.0f) ++nodeCellsWithGep;
      if (bplain[i] != 1.0f) ++nodeCellsWithGep;
    } else {
      EXPECT_EQ(masked[i], plain[i]);
      EXPECT_EQ(b1[i], bplain[i]);
    }
  }
  EXPECT_GT(nodeCellsWithGep, 10);  // the mask changed something
}

// BY REACH with the default names: the reach shapefile reach_t (found in another letter case) and
// the output Wings_t in the data directory; each cell holds the reach ID of the node cell its flow
// path reaches first, node cells their own reach's ID.
TEST_F(ChannelRequests, WingsByReachWithDefaultNamesLabelEveryCellWithItsReach) {
  make_valley();
  v::write_reaches(dir.file("REACH_T"), list);
  std::vector<std::string> lines;
  ASSERT_EQ(run_body("GRID: WINGS\n", lines), 0);
  EXPECT_TRUE(has_line(lines, " Getting drainage wings"));
  EXPECT_TRUE(has_line(lines, " Created reach-to-node dat file " + data_path() + "reach_t.dat"));
  EXPECT_TRUE(has_line(lines, " Created Drainage Wing file " + data_path() + "Wings_t"));
  EXPECT_TRUE(has_line(lines, "              Dorvique Done"));
  const std::vector<std::int64_t> want = traced([](std::int64_t, int c, int r) { return v::reach_of(c, r); });
  EXPECT_EQ(read_cells(dir.file("Wings_t")), as_cells(want));
  for (std::int32_t id : {v::kLowerMain, v::kUpperMain})
    EXPECT_GT(std::count(want.begin(), want.end(), id), 10) << id;
  const std::string header = kestrand::testing::read_text_file(dir.file("Wings_t.hdr"));
  EXPECT_NE(header.find("Created by: Dorvique"), std::string::npos) << header;
  EXPECT_NE(header.find("Compiled on: March 19, 2014"), std::string::npos);
  // Cells outside every wing hold 0, the grid's nodata value.
  const size_t nodata = header.find("NODATA_VALUE ");
  ASSERT_NE(nodata, std::string::npos) << header;
  EXPECT_EQ(std::strtod(header.c_str() + nodata + 13, nullptr), 0.0) << header;
}

// BY NODE: every cell holds the (positive) number of the node cell its flow path reaches first; the
// left-bank cells west of the channels were negative in the wing painting.
TEST_F(ChannelRequests, WingsByNodeHoldPositiveNodeNumbers) {
  make_valley();
  std::vector<std::string> lines;
  ASSERT_EQ(run_body("GRID: WINGS, BY NODE, OUTPUT FILE = " + out("wn.flt") + "\n", lines), 0);
  EXPECT_TRUE(has_line(lines, " Created Drainage Wing file " + out("wn")));
  // A run of drainage wings alone (no elevations loaded) writes no error line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("ERROR") != std::string::npos; }),
            0)
      << ::testing::PrintToString(lines);
  const std::vector<std::int64_t> want = traced([](std::int64_t n, int, int) { return n; });
  const std::vector<float> got = read_cells(out("wn"));
  EXPECT_EQ(got, as_cells(want));
  EXPECT_EQ(std::count(got.begin(), got.end(), 0.0f), 0);  // every cell of the valley drains to a node
}

// Two requests in one run build the node list and the network again and write equal grids under
// their own names; the second reads the reach-to-node file the first wrote.
TEST_F(ChannelRequests, TwoWingsRequestsWriteTwoEqualGrids) {
  make_valley();
  v::write_reaches(dir.file("reach_t"), list);
  std::vector<std::string> lines;
  ASSERT_EQ(run_body("GRID: WINGS, OUTPUT FILE = " + out("w1") +
                         "\nGRID: DRAINAGE WINGS, BY REACH, OUTPUT FILE = " + out("w2") + "\n",
                     lines),
            0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " Getting drainage wings"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " Reading NodeNet file"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       " Created reach-to-node dat file " + data_path() + "reach_t.dat"),
            1);
  EXPECT_TRUE(has_line(lines, " Created Drainage Wing file " + out("w1")));
  EXPECT_TRUE(has_line(lines, " Created Drainage Wing file " + out("w2")));
  const std::vector<unsigned char> w1 = read_binary_file(out("w1.flt"));
  EXPECT_EQ(read_binary_file(out("w2.flt")), w1);
  EXPECT_EQ(read_cells(out("w1")),
            as_cells(traced([](std::int64_t, int c, int r) { return v::reach_of(c, r); })));
}

// A reach shapefile with the lower reach only: both requests label every non-zero cell with the
// reach of the first reach node its path reaches; the second (ties read from the reach-to-node
// file) writes 0 on the wings and node cells of the upper channel, whose nodes have no reach.
TEST_F(ChannelRequests, NodesWithoutReachGiveZero) {
  make_valley();
  v::write_reaches(out("main"), list, {v::kLowerMain});
  std::vector<std::string> lines;
  ASSERT_EQ(run_body("GRID: WINGS, REACH SHAPEFILE = " + out("main.shp") + ", OUTPUT FILE = " + out("p1") +
                         "\nGRID: WINGS, OUTPUT FILE = " + out("p2") + "\n",
                     lines),
            0);
  const std::vector<std::int64_t> nodes = v::node_cells(list);
  const std::vector<std::int64_t> firstReachNode =
      v::traced_grid(codes(), [&](int c, int r) -> std::optional<std::int64_t> {
        if (nodes[v::at(c, r)] == 0 || v::reach_of(c, r) == v::kUpperMain) return std::nullopt;
        return v::reach_of(c, r);
      });
  for (const char* name : {"p1", "p2"}) {
    SCOPED_TRACE(name);
    const std::vector<float> got = read_cells(out(name));
    ASSERT_EQ(got.size(), firstReachNode.size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != 0.0f) {
        EXPECT_EQ(got[i], static_cast<float>(firstReachNode[i])) << i;
      }
    }
    EXPECT_EQ(std::count(got.begin(), got.end(), static_cast<float>(v::kUpperMain)), 0);
  }
  // The first run's node matching may give nodes above a reach's head that reach; the ties read
  // back from the reach-to-node file hold only the nodes on each reach.
  for (const char* name : {"p2"}) {
    SCOPED_TRACE(name);
    const std::vector<float> got = read_cells(out(name));
    for (int r = 1; r < v::kSplit; ++r)
      for (int c = 1; c <= v::kCols; ++c) EXPECT_EQ(got[v::at(c, r)], 0.0f) << c << "," << r;
    for (int c = 1; c <= v::kCols; ++c)
      EXPECT_EQ(got[v::at(c, v::kRows)], static_cast<float>(v::kLowerMain)) << c;
  }
}

// The channel requests' failures: the last console lines and exit status 1.
TEST_F(ChannelRequests, FailuresStopTheRun) {
  struct Case {
    const char* what;
    bool nodes, reaches, idField, angles;
    std::string body;
    std::string message;
    bool noMemory = false;  // grids cannot be had in memory, and no scratch directory is set
  };
  const std::vector<Case> cases = {
      {"no reach shapefile", true, false, true, true, "GRID: WINGS\n",
       "Cannot find reach shapefile " + data_path() + "reach_t"},
      {"no ID field", true, true, false, true, "GRID: WINGS\n", "Reach shapefile ID field not identified"},
      {"no node files, mask", false, true, true, true,
       "GRID: CHANNEL NODE MASK, OUTPUT FILE = " + out("m") + "\n", "createChannelNodeList failed"},
      {"no node files, wings", false, true, true, true, "GRID: WINGS, BY NODE\n",
       "createChannelNodeList failed"},
      {"no flow angles", true, true, true, false, "GRID: WINGS, BY NODE\n", "wings failed"},
      // No grid of the DEM's frame can be had: the DEM's header is refused before any grid is made
      // from it (with the header's name and the cell count).
      {"no memory for the DEM's frame", true, true, true, true,
       "GRID: CHANNEL NODE MASK, OUTPUT FILE = " + out("m") + "\n", "resolveDEMname failed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(entry.path());
    list = CHANNELNODELIST_TYPE();
    v::write_valley(dir.path());
    v::build_nodes(dir.path(), list);
    if (c.reaches)
      v::write_reaches(dir.file("reach_t"), list, {v::kLowerMain, v::kUpperMain}, c.idField ? "ID" : "");
    if (!c.nodes) {
      std::filesystem::remove(dir.file("basenode_t.dat"));
      std::filesystem::remove(dir.file("NodeNet_t.dat"));
    }
    if (!c.angles) {
      std::filesystem::remove(dir.file("ang_t.flt"));
      std::filesystem::remove(dir.file("ang_t.hdr"));
    }
    std::vector<std::string> lines;
    {
      std::optional<CellBudgetScope> budget;
      if (c.noMemory) budget.emplace(1);
      EXPECT_EQ(run_body(c.body, lines), 1);
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), c.message);
    EXPECT_EQ(lines[lines.size() - 2], "");
    if (c.noMemory) {
      EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) {
                               return l.find(" cells fits neither in memory nor in scratch space") !=
                                      std::string::npos;
                             }),
                lines.end());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("Wings_t.flt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.flt")));
  }
}

// GDAL reads the mask and the wing grid on the DEM's frame with our cell values (through a VRT raw
// band over each data file).
TEST_F(ChannelRequests, GdalReadsTheGridsOnTheDemFrame) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  make_valley();
  v::write_reaches(dir.file("reach_t"), list);
  std::vector<std::string> lines;
  ASSERT_EQ(run_body("GRID: CHANNEL NODE MASK, MASK VALUE = 3, OUTPUT FILE = " + out("m") +
                         "\nGRID: WINGS, OUTPUT FILE = " + out("w") + "\n",
                     lines),
            0);
  const kestrand::testing::CommandResult dem = kestrand::testing::gdalinfo_json(dir.file("elev_t.flt"));
  ASSERT_EQ(dem.status, 0) << dem.output;
  const std::string demFrame = json_frame(dem.output);
  ASSERT_FALSE(demFrame.empty());
  for (const char* name : {"m", "w"}) {
    SCOPED_TRACE(name);
    const std::string vrt = kestrand::testing::write_raw_vrt(
        out(std::string(name) + ".vrt"), out(std::string(name) + ".flt"), v::kCols, v::kRows, 0.0,
        v::kRows * v::kCell, v::kCell, "Float32", 4, -9999.0);
    const kestrand::testing::CommandResult info = kestrand::testing::gdalinfo_json(vrt);
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(json_frame(info.output), demFrame);
    const kestrand::testing::CommandResult text = kestrand::testing::gdal_aaigrid(vrt);
    ASSERT_EQ(text.status, 0) << text.output;
    const std::vector<float> ours = read_cells(out(name));
    const std::vector<double> gdal = aaigrid_values(text.output);
    ASSERT_EQ(gdal.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(gdal[i], static_cast<double>(ours[i])) << i;
  }
}

// The relabelling alone: node numbers of either sign become their reach's ID; nodes without a
// reach and numbers beyond the node count become 0; an ID that cannot be read as an integer gives
// -9999 with one report for its node, however many cells it has. A grid in a scratch file gives
// the cells of the grid in memory.
TEST(RelabelWingsByReach, NodeNumbersBecomeReachIds) {
  CHANNELNODELIST_TYPE nodes;
  nodes.Initialize(4);
  nodes.SetNodeReach(1, 1);
  nodes.SetNodeReach(2, 2);
  nodes.SetNodeReach(4, 3);  // node 3 has no reach
  CHANNELNETWORK_TYPE net;
  {
    ConsoleCapture quiet;
    NewDataTable(net, std::nullopt, std::vector<ATTRIBUTETYPE>{field_entry("ID", "R8", 12, 2)}, 3);
  }
  net.IDfield = 1;
  net.WriteR8Value(1, 1, 500.0);
  net.WriteR8Value(1, 2, 7.0);
  net.WriteR8Value(1, 3, 2.5);  // not a whole number

  const std::vector<std::int64_t> cells = {
      0, -1, 1, 2, -2, 3, -3, 5, std::numeric_limits<std::int32_t>::min(), 4, -4, 4};
  const std::vector<std::int64_t> want = {0, 500, 500, 7, 7, 0, 0, 0, 0, -9999, -9999, -9999};
  auto relabel = [&](bool scratch, std::vector<std::string>& lines) {
    kestrand::testing::TempDir folder;
    GRID_HEADER frame;
    frame.SetHeader(4, 3, 0.0, 0.0, 10.0);
    I4GRID_TYPE wing;
    ConsoleCapture cap;
    if (scratch) {
      utilities_state().reset();
      int status = -1;
      OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, folder.path() + "/");
      EXPECT_EQ(status, 0);
      CellBudgetScope budget(1);
      CreateGrid(wing, {.templateHeader = &frame, .initialValue = 0.0f});
    } else {
      CreateGrid(wing, {.templateHeader = &frame, .initialValue = 0.0f});
    }
    EXPECT_EQ(wing.onDisk, scratch);
    for (size_t k = 0; k < cells.size(); ++k)
      SetI4Cell(wing, static_cast<int>(k % 4) + 1, static_cast<int>(k / 4) + 1,
                static_cast<std::int32_t>(cells[k]));
    const size_t before = cap.lines().size();
    RelabelWingsByReach(wing, nodes, net);
    const std::vector<std::string> all = cap.lines();
    lines.assign(all.begin() + static_cast<long>(before), all.end());
    std::vector<std::int64_t> got;
    for (size_t k = 0; k < cells.size(); ++k)
      got.push_back(ExtractI4ValueColRow(wing, static_cast<int>(k % 4) + 1, static_cast<int>(k / 4) + 1));
    DestroyGrid(wing);
    utilities_state().reset();
    return got;
  };
  std::vector<std::string> memoryLines, scratchLines;
  EXPECT_EQ(relabel(false, memoryLines), want);
  EXPECT_EQ(relabel(true, scratchLines), want);
  EXPECT_EQ(std::count(memoryLines.begin(), memoryLines.end(), " ERROR: ReadI4Value in DataTableModule"), 1)
      << ::testing::PrintToString(memoryLines);
  EXPECT_EQ(scratchLines, memoryLines);
}

}  // namespace
}  // namespace kestrand::dorvique::testing

namespace kestrand::dorvique::testing {
namespace {

namespace v = valley;

// The bytes of a node file with its node count (the 8 bytes at byte 8) replaced.
std::vector<unsigned char> with_node_count(std::vector<unsigned char> bytes, std::int64_t count) {
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<size_t>(8 + i)] =
        static_cast<unsigned char>(static_cast<std::uint64_t>(count) >> (8 * i));
  return bytes;
}

// A node-network or base-node file whose count the file cannot hold, or which is cut, ends the
// executable's run with exit status 1 and the file's name, and no allocation made on the way is
// larger than the sanitizer's maximum, set far below what the count would ask for.
TEST_F(ChannelRequests, ExecutableRefusesNodeFilesWhoseCountTheyCannotHold) {
  make_valley();
  const std::vector<unsigned char> net = read_binary_file(dir.file("NodeNet_t.dat"));
  const std::vector<unsigned char> base = read_binary_file(dir.file("basenode_t.dat"));
  const std::int64_t nodes = v::kRows;
  std::vector<unsigned char> sixteen(16, 0);
  sixteen[0] = 28;
  const std::int64_t huge = std::int64_t{1} << 60;
  struct Case {
    const char* what;
    bool netFile;  // else the base-node file, with no node-network file beside it
    std::vector<unsigned char> bytes;
    std::string line;  // the line after the FILE line
  };
  const std::vector<Case> cases{
      {"node-network count 2^60 in 16 bytes", true, with_node_count(sixteen, huge),
       " Datafile indicates 1152921504606846976 nodes; the file holds at most 0"},
      {"node-network count 5e7", true, with_node_count(net, 50000000),
       " Datafile indicates 50000000 nodes; the file holds at most " +
           std::to_string((net.size() - 72) / 88)},
      {"node-network count one above its blocks", true, with_node_count(net, nodes + 1),
       " The file ends inside the block of node " + std::to_string(nodes + 1)},
      {"node-network file cut", true, std::vector<unsigned char>(net.begin(), net.end() - 4),
       " The file ends inside the block of node " + std::to_string(nodes)},
      {"base-node count 2^60 in 16 bytes", false, with_node_count(sixteen, huge),
       " Datafile indicates 1152921504606846976 nodes; the file holds at most 0"},
      {"base-node count one above its records", false, with_node_count(base, nodes + 1),
       " Datafile indicates " + std::to_string(nodes + 1) + " nodes; the file holds at most " +
           std::to_string(nodes)},
      {"base-node file cut", false, std::vector<unsigned char>(base.begin(), base.end() - 1),
       " Datafile indicates " + std::to_string(nodes) + " nodes; the file holds at most " +
           std::to_string(nodes - 1)},
  };
  const std::string input = write_input("GRID: CHANNEL NODE MASK, OUTPUT FILE = " + out("m") + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.file("NodeNet_t.dat"));
    kestrand::testing::write_binary_file(dir.file("basenode_t.dat"), c.netFile ? base : c.bytes);
    if (c.netFile) kestrand::testing::write_binary_file(dir.file("NodeNet_t.dat"), c.bytes);
    // 1 MiB: more than every file here and every buffer of the run, far less than the counts ask.
    const kestrand::testing::CommandResult r = kestrand::testing::run_command(
        "ASAN_OPTIONS=max_allocation_size=1048576:allocator_may_return_null=0:exitcode=86:detect_leaks=0 " +
        std::string(DORVIQUE_EXE) + " " + input);
    EXPECT_EQ(r.status, 1) << r.output;
    const std::vector<std::string> lines = kestrand::testing::split_lines(r.output);
    const std::string file = " FILE: " + data_path() + (c.netFile ? "NodeNet_t.dat" : "BaseNode_t.dat");
    const auto at = std::find(lines.begin(), lines.end(), file);
    ASSERT_NE(at, lines.end()) << r.output;
    ASSERT_NE(at + 1, lines.end()) << r.output;
    EXPECT_EQ(*(at + 1), c.line) << r.output;
    EXPECT_NE(r.output.find("createChannelNodeList failed"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out("m.flt")));
  }
}

}  // namespace
}  // namespace kestrand::dorvique::testing
