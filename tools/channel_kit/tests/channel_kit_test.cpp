// The channel fixture kit as its users take it: the Jacksboro kit read by the reach-network reader
// with its node list (both the matching and the reach-to-node file routes), routed afresh without
// DOWN_ID, opened by GDAL, and fed to the hydraulic-geometry regressions; the V-valley kit's
// channel on the valley floor and its exported floor widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "channel/attributes/hydraulic_geometry.h"
#include "channel/network/channel_network.h"
#include "channel/network/reach_network_reader.h"
#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/node_list_construction.h"
#include "channel/nodes/parameter_files.h"
#include "datatable/shapefile_reader.h"
#include "dem/dem.h"
#include "grid/raster_reader.h"
#include "platform/fortran_format.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"
#include "tests/support/v_valley_kit.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand {
namespace {

namespace fs = std::filesystem;
using channel_kit::ChannelKit;
using testing::ConsoleCapture;
using testing::TempDir;

// Every reach vertex of a kit looked up as GDAL and a GIS look it up: a raster of cell numbers on the
// DEM's frame, read by gdallocationinfo at each vertex, gives the cell of the vertex's node; each
// vertex lies on its node's cell centre.
void expect_vertices_in_their_nodes_cells_by_gdal(const ChannelKit& kit, const TempDir& t) {
  CHANNELNODELIST_TYPE list;
  {
    ConsoleCapture quiet;
    CreateChannelNodeList(list, {.path = kit.folder, .dataID = kit.dataID});
    ASSERT_EQ(list.status, 0) << quiet.text();
  }
  std::map<std::pair<long long, long long>, std::int64_t> byPosition;  // centimetres
  auto key = [](double x, double y) {
    return std::make_pair(std::llround(x * 100.0), std::llround(y * 100.0));
  };
  for (std::int64_t i = 1; i <= list.nnodes; ++i) byPosition[key(list.GetNodeX(i), list.GetNodeY(i))] = i;
  LINEVECTORTYPE lines;
  {
    ConsoleCapture quiet;
    ReadPolylineShapefile(lines, kit.reachShapefile());
    ASSERT_EQ(lines.status, 0) << quiet.text();
  }
  ASSERT_EQ(lines.RecordCount(), kit.reaches);
  std::ostringstream coords;
  coords.precision(17);
  std::vector<std::int64_t> expected;  // the cell number of each vertex's node
  for (std::int64_t r = 1; r <= lines.RecordCount(); ++r) {
    std::vector<double> xs, ys;
    lines.Vertices(r, xs, ys);
    for (size_t v = 0; v < xs.size(); ++v) {
      const auto it = byPosition.find(key(xs[v], ys[v]));
      ASSERT_NE(it, byPosition.end()) << "reach " << r << " vertex " << v + 1 << " is on no node";
      const std::int64_t node = it->second;
      const int c = list.GetNodeCol(node), row = list.GetNodeRow(node);
      EXPECT_NEAR(xs[v], kit.xmin + (c - 0.5) * kit.cellsize, 1e-6) << "reach " << r << " vertex " << v + 1;
      EXPECT_NEAR(ys[v], kit.ymin + (kit.nrows - row + 0.5) * kit.cellsize, 1e-6)
          << "reach " << r << " vertex " << v + 1;
      coords << xs[v] << ' ' << ys[v] << '\n';
      expected.push_back(static_cast<std::int64_t>(row - 1) * kit.ncols + c);
    }
  }
  ASSERT_GE(expected.size(),
            static_cast<size_t>(kit.nodes));  // junction nodes are vertices of several reaches
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  std::vector<unsigned char> bytes;
  for (std::int32_t k = 1; k <= kit.ncols * kit.nrows; ++k)
    for (int b = 0; b < 4; ++b)
      bytes.push_back(static_cast<unsigned char>((static_cast<std::uint32_t>(k) >> (8 * b)) & 0xFF));
  testing::write_binary_file(t.file("cells.raw"), bytes);
  const std::string vrt =
      testing::write_raw_vrt(t.file("cells.vrt"), t.file("cells.raw"), kit.ncols, kit.nrows, kit.xmin,
                             kit.ymin + kit.nrows * kit.cellsize, kit.cellsize, "Int32", 4, 0.0);
  testing::write_text_file(t.file("vertices.txt"), coords.str());
  const testing::CommandResult r =
      testing::run_command("gdallocationinfo -geoloc -valonly " + testing::shell_quote(vrt) + " < " +
                           testing::shell_quote(t.file("vertices.txt")));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> found = testing::split_lines(r.output);
  ASSERT_EQ(found.size(), expected.size()) << r.output.substr(0, 400);
  size_t elsewhere = 0;
  for (size_t k = 0; k < found.size(); ++k)
    if (std::stoll(found[k]) != expected[k] && elsewhere++ < 5)
      ADD_FAILURE() << "vertex " << k + 1 << " falls in cell " << found[k] << ", its node's is "
                    << expected[k];
  EXPECT_EQ(elsewhere, 0u) << "of " << found.size() << " vertices";
}

// Every shapefile and raster of a kit carries the DEM's own .prj byte for byte, or none at all when
// the DEM has none; `demPrj` is the text of the DEM's .prj, empty for none.
void expect_projection_of_the_dem(const ChannelKit& kit, const std::string& demPrj) {
  std::vector<std::string> bases{kit.reachShapefile(), kit.angles(), kit.accum(), kit.precipitation()};
  if (kit.polygons)
    for (const std::string& b : {kit.barrierShapefile(), kit.lakeShapefile(), kit.basinShapefile()})
      bases.push_back(b);
  for (const fs::directory_entry& e : fs::directory_iterator(kit.folder))
    if (e.path().extension() == ".hdr") bases.push_back(kit.folder + e.path().stem().string());
  for (const std::string& b : bases) {
    if (demPrj.empty()) {
      EXPECT_FALSE(fs::exists(b + ".prj")) << b;
    } else {
      ASSERT_TRUE(fs::exists(b + ".prj")) << b;
      EXPECT_EQ(testing::read_text_file(b + ".prj"), demPrj) << b;
    }
  }
  if (demPrj.empty()) {
    for (const fs::directory_entry& e : fs::directory_iterator(kit.folder)) {
      EXPECT_NE(e.path().extension(), ".prj") << e.path();
    }
  }
}

// One Jacksboro kit per test binary; each test works on its own copy.
class JacksboroKit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    kit_ = std::make_unique<ChannelKit>(channel_kit::build_jacksboro_kit(home_->file("kit")));
  }
  static void TearDownTestSuite() {
    kit_.reset();
    home_.reset();
  }
  void SetUp() override { kit = channel_kit::copy_channel_kit(*kit_, t.file("kit")); }

  // The kit's node list, read from NodeNet as a later run reads it.
  void read_nodes(CHANNELNODELIST_TYPE& list, DEM_TYPE* dem = nullptr) {
    ConsoleCapture quiet;
    CreateChannelNodeList(list, {.path = kit.folder, .dataID = kit.dataID, .dem = dem});
    ASSERT_EQ(list.status, 0) << quiet.text();
  }
  void set_dem(DEM_TYPE& dem) {
    dem.path = kit.folder;
    dem.DEMID = kit.dataID;
    dem.ReadDEMHeader();
    ASSERT_EQ(dem.status, 0);
  }

  static std::unique_ptr<TempDir> home_;
  static std::unique_ptr<ChannelKit> kit_;
  TempDir t;
  ChannelKit kit;
};
std::unique_ptr<TempDir> JacksboroKit::home_;
std::unique_ptr<ChannelKit> JacksboroKit::kit_;

TEST_F(JacksboroKit, EveryKitFileExists) {
  std::vector<std::string> files{kit.elev() + ".flt",
                                 kit.elev() + ".hdr",
                                 kit.angles() + ".flt",
                                 kit.angles() + ".hdr",
                                 kit.accum() + ".flt",
                                 kit.baseNodeFile(),
                                 kit.nodeNetFile(),
                                 kit.instructionFile(),
                                 kit.parameterFile(),
                                 kit.valleyParameterFile(),
                                 kit.indexCurveFile(),
                                 kit.precipitation() + ".flt",
                                 kit.precipitation() + ".hdr",
                                 kit.chainInput()};
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) files.push_back(kit.reachShapefile() + ext);
  if (kit.polygons)
    for (const std::string& base : {kit.barrierShapefile(), kit.lakeShapefile(), kit.basinShapefile()})
      for (const char* ext : {".shp", ".shx", ".dbf"}) files.push_back(base + ext);
  for (const std::string& f : files) EXPECT_TRUE(fs::is_regular_file(f)) << f;
  EXPECT_EQ(kit.ncols, 323);
  EXPECT_EQ(kit.nrows, 343);
  EXPECT_GT(kit.nodes, 1000);
  EXPECT_GT(kit.reaches, 50);
}

// Every reach vertex lies in the DEM cell of the node at its position, vertex 1 downstream.
TEST_F(JacksboroKit, ReachVerticesLieInTheirNodesCellsFromDownstreamUp) {
  CHANNELNODELIST_TYPE list;
  read_nodes(list);
  std::map<std::pair<long long, long long>, std::int64_t> byPosition;  // centimetres
  auto key = [](double x, double y) {
    return std::make_pair(std::llround(x * 100.0), std::llround(y * 100.0));
  };
  for (std::int64_t i = 1; i <= list.nnodes; ++i) byPosition[key(list.GetNodeX(i), list.GetNodeY(i))] = i;
  LINEVECTORTYPE lines;
  {
    ConsoleCapture quiet;
    ReadPolylineShapefile(lines, kit.reachShapefile());
    ASSERT_EQ(lines.status, 0) << quiet.text();
  }
  GRID_HEADER frame;
  frame.SetHeader(kit.ncols, kit.nrows, kit.xmin, kit.ymin, kit.cellsize);
  ASSERT_EQ(lines.RecordCount(), kit.reaches);
  std::int64_t vertices = 0;
  for (std::int64_t r = 1; r <= lines.RecordCount(); ++r) {
    std::vector<double> xs, ys;
    lines.Vertices(r, xs, ys);
    ASSERT_GE(xs.size(), 2u) << "reach " << r;
    std::int64_t previous = 0;
    for (size_t v = 0; v < xs.size(); ++v, ++vertices) {
      const auto it = byPosition.find(key(xs[v], ys[v]));
      ASSERT_NE(it, byPosition.end()) << "reach " << r << " vertex " << v + 1 << " is on no node";
      const std::int64_t node = it->second;
      int c = 0, row = 0;
      frame.GetColRow(xs[v], ys[v], c, row);
      EXPECT_EQ(c, list.GetNodeCol(node)) << "reach " << r << " vertex " << v + 1;
      EXPECT_EQ(row, list.GetNodeRow(node)) << "reach " << r << " vertex " << v + 1;
      // Each vertex above vertex 1 is the upstream node of the one before.
      if (v > 0) {
        EXPECT_EQ(list.GetDownNode(node), previous) << "reach " << r << " vertex " << v + 1;
      }
      previous = node;
    }
  }
  EXPECT_GT(vertices, kit.nodes);  // every node, plus the junctions shared with tributaries
}

TEST_F(JacksboroKit, GdalFindsEveryReachVertexInItsNodesCell) {
  expect_vertices_in_their_nodes_cells_by_gdal(kit, t);
}

TEST_F(JacksboroKit, EveryShapefileAndRasterCarriesTheDemsPrj) {
  const std::string prj = testing::read_text_file(channel_kit::examples_folder() + "/jacksboro/elev_jb.prj");
  ASSERT_FALSE(prj.empty());
  EXPECT_EQ(testing::read_text_file(kit.elev() + ".prj"), prj);
  expect_projection_of_the_dem(kit, prj);
}

TEST_F(JacksboroKit, TheReachNetworkReaderTiesTheNodesOnBothRoutes) {
  DEM_TYPE dem;
  set_dem(dem);
  std::vector<std::int32_t> downIDs;
  // First run: no reach-to-node file yet, so the nodes are matched by cell and the file written;
  // second run: the file's end nodes are checked against the vertices by position.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    CHANNELNODELIST_TYPE list;
    read_nodes(list);
    CHANNELNETWORK_TYPE net;
    ConsoleCapture cap;
    GetChannelNetwork(net, kit.reachShapefile(), dem, std::nullopt, &list);
    ASSERT_EQ(net.status, 0) << cap.text();
    EXPECT_EQ(cap.text().find("Reach does not match node"), std::string::npos) << cap.text();
    EXPECT_EQ(cap.text().find("mismatch"), std::string::npos) << cap.text();
    if (run == 1) {
      // The only error line: no reach-to-node file yet.
      const std::vector<std::string> lines = cap.lines();
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.find("ERROR") != std::string::npos; }),
                1);
      EXPECT_NE(cap.text().find("Error reading reach .dat file, will try something else"), std::string::npos);
    } else {
      EXPECT_EQ(cap.text().find("ERROR"), std::string::npos) << cap.text();
    }
    EXPECT_TRUE(fs::exists(kit.folder + "reach_" + kit.dataID + ".dat"));
    ASSERT_EQ(net.RecordCount(), kit.reaches);
    std::vector<std::int32_t> down;
    for (std::int64_t i = 1; i <= net.RecordCount(); ++i) {
      std::int32_t d = -1;
      net.ReadI4Value(net.downIDField, i, d);
      down.push_back(d);
      // The down links the nodes give agree with DOWN_ID (IDs are record numbers).
      EXPECT_EQ(net.DownReach(i), d) << "reach " << i;
    }
    if (run == 1) downIDs = down;
    EXPECT_EQ(down, downIDs);
    // Every live node now belongs to a reach.
    std::int64_t without = 0;
    for (std::int64_t i = 1; i <= list.nnodes; ++i)
      if (list.node[i].down >= 0 && (!list.node[i].reach || *list.node[i].reach < 1)) ++without;
    EXPECT_EQ(without, 0);
  }
}

TEST_F(JacksboroKit, RoutingACopyWithoutDownIDReproducesDownID) {
  CHANNELNODELIST_TYPE list;
  read_nodes(list);
  const std::string bare = kit.folder + "bare_" + kit.dataID;
  const channel_kit::GeneratedReaches g = channel_kit::write_kit_reaches(list, bare, false);
  ASSERT_EQ(g.reaches, kit.reaches);
  DEM_TYPE dem;
  set_dem(dem);
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, bare, dem);
  ASSERT_EQ(net.status, 0) << cap.text();
  EXPECT_EQ(net.downIDField, 0);
  EXPECT_EQ(cap.text().find("Cannot match"), std::string::npos) << cap.text();
  std::int64_t outlets = 0, links = 0;
  for (std::int64_t i = 1; i <= net.RecordCount(); ++i) {
    EXPECT_EQ(net.DownReach(i), g.downID[static_cast<size_t>(i - 1)]) << "reach " << i;
    (g.downID[static_cast<size_t>(i - 1)] == 0 ? outlets : links)++;
  }
  EXPECT_GT(links, outlets);  // a network, not a set of loose lines
}

TEST_F(JacksboroKit, GdalReadsTheReachShapefileAndItsLengthsAddUpToTheNodeList) {
  CHANNELNODELIST_TYPE list;
  read_nodes(list);
  double nodeLength = 0.0;
  for (std::int64_t i = 1; i <= list.nnodes; ++i)
    if (list.node[i].down >= 0) nodeLength += list.node[i].length;
  EXPECT_NEAR(kit.reachLength, nodeLength, kit.cellsize);

  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  const testing::CommandResult info = testing::ogrinfo_summary(kit.reachShapefile() + ".shp");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Geometry: Line String"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Feature Count: " + std::to_string(kit.reaches)), std::string::npos)
      << info.output;
  EXPECT_TRUE(std::regex_search(info.output, std::regex("\nID: Integer")));
  EXPECT_TRUE(std::regex_search(info.output, std::regex("\nDOWN_ID: Integer")));
  EXPECT_TRUE(std::regex_search(info.output, std::regex("\nLENGTH_M: Real")));
  EXPECT_NE(info.output.find("NAD83 / UTM zone 17N"), std::string::npos);

  // The sum of LENGTH_M as GDAL reads it.
  const testing::CommandResult csv = testing::ogr_csv(kit.reachShapefile() + ".shp");
  ASSERT_EQ(csv.status, 0) << csv.output;
  const std::vector<std::string> rows = testing::split_lines(csv.output);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kit.reaches + 1));
  double sum = 0.0;
  for (size_t k = 1; k < rows.size(); ++k) sum += std::stod(rows[k].substr(rows[k].rfind(',') + 1));
  EXPECT_NEAR(sum, nodeLength, kit.cellsize);
}

TEST_F(JacksboroKit, SmallShapefilesOpenWithTheirGeometriesAndIdFields) {
  ASSERT_TRUE(kit.polygons);
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  const struct {
    std::string base;
    const char* geometry;
    const char* field;
    int count;
  } cases[] = {{kit.barrierShapefile(), "Point", "BARRIER_ID", 2},
               {kit.lakeShapefile(), "Polygon", "LAKE_ID", 1},
               {kit.basinShapefile(), "Polygon", "BASIN_ID", 2}};
  for (const auto& c : cases) {
    const testing::CommandResult info = testing::ogrinfo_summary(c.base + ".shp");
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find(std::string("Geometry: ") + c.geometry), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Feature Count: " + std::to_string(c.count)), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find(std::string(c.field) + ": Integer"), std::string::npos) << info.output;
  }
}

// The suite's shapefile writer lays the lake out as GDAL reads it back: a square of five cells
// round a cell's centre, one clockwise outer ring closed on its first vertex, LAKE_ID 7; the two
// barriers are points on nodes' positions, at cells' centres.
TEST_F(JacksboroKit, LakeSquareAndBarrierPointsReadBackByGdal) {
  ASSERT_TRUE(kit.polygons);
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  const std::regex number("-?[0-9]+(\\.[0-9]+)?");
  auto numbers = [&](const std::string& text) {
    std::vector<double> v;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
      v.push_back(std::stod(it->str()));
    return v;
  };
  // Whole cells from the frame's western (x) or southern (y) edge to a cell's centre.
  auto at_centre = [&](double v, double origin) {
    const double k = (v - origin) / kit.cellsize - 0.5;
    return std::abs(k - std::round(k)) < 1e-9;
  };
  const testing::CommandResult lake = testing::ogr_csv(kit.lakeShapefile() + ".shp");
  ASSERT_EQ(lake.status, 0) << lake.output;
  const std::vector<std::string> rows = testing::split_lines(lake.output);
  ASSERT_EQ(rows.size(), 2u) << lake.output;
  EXPECT_EQ(rows[1].substr(rows[1].rfind(',') + 1), "\"7\"");
  const std::vector<double> xy = numbers(rows[1].substr(0, rows[1].rfind(',')));
  ASSERT_EQ(xy.size(), 10u) << rows[1];
  const double x0 = xy[0], y0 = xy[1], x1 = xy[4], y1 = xy[5];
  EXPECT_EQ(xy, (std::vector<double>{x0, y0, x0, y1, x1, y1, x1, y0, x0, y0})) << rows[1];
  EXPECT_DOUBLE_EQ(x1 - x0, 5.0 * kit.cellsize);
  EXPECT_DOUBLE_EQ(y1 - y0, 5.0 * kit.cellsize);
  EXPECT_TRUE(at_centre(0.5 * (x0 + x1), kit.xmin) && at_centre(0.5 * (y0 + y1), kit.ymin)) << rows[1];

  const testing::CommandResult barriers = testing::ogr_csv(kit.barrierShapefile() + ".shp");
  ASSERT_EQ(barriers.status, 0) << barriers.output;
  const std::vector<std::string> points = testing::split_lines(barriers.output);
  ASSERT_EQ(points.size(), 3u) << barriers.output;
  for (size_t k = 1; k <= 2; ++k) {
    SCOPED_TRACE(points[k]);
    EXPECT_EQ(points[k].substr(points[k].rfind(',') + 1), "\"" + std::to_string(k) + "\"");
    const std::vector<double> p = numbers(points[k].substr(0, points[k].rfind(',')));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(at_centre(p[0], kit.xmin) && at_centre(p[1], kit.ymin));
  }
}

// Width, depth and flow from the kit's instruction and parameter files and precipitation raster:
// plausible values everywhere, growing downstream.
TEST_F(JacksboroKit, RegressionsGivePlausibleWidthsDepthsAndFlows) {
  DEM_TYPE dem;
  set_dem(dem);
  CHANNELNODELIST_TYPE list;
  {
    ConsoleCapture quiet;
    CreateChannelNodeList(list, {.path = kit.folder,
                                 .dataID = kit.dataID,
                                 .dem = &dem,
                                 .parameterFile = kit.parameterFile(),
                                 .instructionFile = kit.instructionFile()});
    ASSERT_EQ(list.status, 0) << quiet.text();
  }
  EXPECT_EQ(WidthMethod(list), 2);
  EXPECT_EQ(DepthMethod(list), 2);
  EXPECT_EQ(FlowMethod(list), 1);
  {
    double xmin = 0, xmax = 0;
    float smin = 0, smax = 0;
    std::int32_t order = 0;
    ConsoleCapture quiet;
    GetGradientParameters(list, xmin, xmax, smin, smax, order);
    ASSERT_EQ(list.status, 0) << quiet.text();
    EXPECT_EQ(xmin, 30.0);
    EXPECT_EQ(xmax, 300.0);
    EXPECT_EQ(smin, 0.01f);
    EXPECT_EQ(smax, 0.1f);
    EXPECT_EQ(order, 2);
  }
  std::vector<ATTRIBUTETYPE> req;
  for (const char* name : {"MEAN ANNUAL PRECIP", "MEAN ANNUAL FLOW", "WIDTH", "DEPTH"})
    req.push_back(new_list_entry(name, true));
  SetAttributeList(list, req);
  ASSERT_EQ(list.status, 0);
  list.precip_file = kit.precipitation();
  list.precip_factor = 1.0f;
  {
    ConsoleCapture cap;
    GetMeanAnnualFlow(list);
    ASSERT_EQ(list.status, 0) << cap.text();
    CalcWidth(list, dem);
    ASSERT_EQ(list.status, 0) << cap.text();
    CalcDepth(list);
    ASSERT_EQ(list.status, 0) << cap.text();
  }
  float wmin = 1e30f, wmax = 0.0f, qmin = 1e30f, qmax = 0.0f, dmin = 1e30f, dmax = 0.0f;
  std::int64_t live = 0;
  for (std::int64_t i = 1; i <= list.nnodes; ++i) {
    if (list.node[i].down < 0) continue;
    ++live;
    const float w = list.GetNodeWidth(i), q = list.GetNodeMeanAnnualFlow(i), d = list.GetNodeDepth(i);
    wmin = std::min(wmin, w);
    wmax = std::max(wmax, w);
    qmin = std::min(qmin, q);
    qmax = std::max(qmax, q);
    dmin = std::min(dmin, d);
    dmax = std::max(dmax, d);
    const float p = list.GetNodeMeanAnnualPrecip(i);
    ASSERT_GT(p, 0.9f) << "node " << i;
    ASSERT_LT(p, 1.7f) << "node " << i;
    // Down the network, flow and width never shrink by more than the precipitation's spread allows.
    const std::int64_t down = list.node[i].down;
    if (down > 0) {
      EXPECT_GT(list.GetNodeMeanAnnualFlow(down), 0.8f * q) << "node " << i;
    }
  }
  ASSERT_GT(live, 1000);
  EXPECT_GE(wmin, 0.5f);
  EXPECT_LE(wmax, 50.0f);
  EXPECT_GT(wmax, 10.0f * wmin);  // from headwater channels to the main rivers
  EXPECT_GT(qmin, 0.0f);
  EXPECT_LT(qmin, 0.1f);
  EXPECT_GT(qmax, 1.0f);
  EXPECT_LT(qmax, 100.0f);
  EXPECT_GE(dmin, 0.1f);
  EXPECT_LE(dmax, 3.0f);
}

// A V-valley of 41 x 60 cells inside an irregular nodata border (6-9 columns on the west, 1-3 on
// the east, 2 rows on the north, 1-3 on the south), without a .prj: the data's western half is not
// the frame's.
class IrregularKit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    testing::VValley v;
    v.ncols = 41;
    v.nrows = 60;
    testing::SyntheticDem d = testing::make_v_valley(v);
    for (int r = 1; r <= v.nrows; ++r)
      for (int c = 1; c <= v.ncols; ++c)
        if (c <= 6 + (r * 7) % 4 || c > v.ncols - (1 + (r * 3) % 3) || r <= 2 ||
            r > v.nrows - (1 + (c * 5) % 3))
          d.elev[d.index(c, r)] = kNodata;
    testing::write_layer_flt(home_->file("source"), d, d.elev, kNodata);
    options_ = testing::v_valley_kit_options(v, "ir");
    options_.demBase = home_->file("source");
    kit_ = std::make_unique<ChannelKit>(channel_kit::build_channel_kit(home_->file("kit"), options_));
  }
  static void TearDownTestSuite() {
    kit_.reset();
    home_.reset();
  }
  void SetUp() override { kit = channel_kit::copy_channel_kit(*kit_, t.file("kit")); }

  static constexpr float kNodata = -9999.0f;
  static channel_kit::ChannelKitOptions options_;
  static std::unique_ptr<TempDir> home_;
  static std::unique_ptr<ChannelKit> kit_;
  TempDir t;
  ChannelKit kit;
};
channel_kit::ChannelKitOptions IrregularKit::options_;
std::unique_ptr<TempDir> IrregularKit::home_;
std::unique_ptr<ChannelKit> IrregularKit::kit_;

TEST_F(IrregularKit, GdalFindsEveryReachVertexInItsNodesCell) {
  ASSERT_GE(kit.reaches, 1);
  expect_vertices_in_their_nodes_cells_by_gdal(kit, t);
}

TEST_F(IrregularKit, WithoutADemPrjNoKitFileHasOne) {
  EXPECT_TRUE(kit.polygons);  // the suite's own writer needs no GDAL tool
  expect_projection_of_the_dem(kit, "");
  // A .prj an earlier kit of another DEM left in the folder goes too.
  testing::write_text_file(kit.elev() + ".prj", testing::read_text_file(channel_kit::examples_folder() +
                                                                        "/jacksboro/elev_jb.prj"));
  testing::write_text_file(kit.reachShapefile() + ".prj", "stale");
  testing::write_text_file(kit.precipitation() + ".prj", "stale");
  expect_projection_of_the_dem(channel_kit::build_channel_kit(kit.folder, options_), "");
}

// The precipitation raster holds nodata exactly where the DEM does, and 1.3 m at the mid elevation
// of the valid cells: the lowest and highest valid cells lie as far below 1.3 m as above it.
TEST_F(IrregularKit, PrecipitationIsNodataWhereTheDemIsAndCentredOnTheValidCells) {
  R4GRID_TYPE elev, precip;
  ReadGrid(elev, kit.elev());
  ReadGrid(precip, kit.precipitation());
  ASSERT_EQ(elev.status, 0);
  ASSERT_EQ(precip.status, 0);
  ASSERT_EQ(precip.ncols, elev.ncols);
  ASSERT_EQ(precip.nrows, elev.nrows);
  EXPECT_EQ(precip.nodata, kNodata);
  float lo = 1e30f, hi = -1e30f, plo = 0.0f, phi = 0.0f;
  std::int64_t holes = 0;
  for (int r = 1; r <= elev.nrows; ++r)
    for (int c = 1; c <= elev.ncols; ++c) {
      const float e = elev.val(c, r), p = precip.val(c, r);
      if (e == kNodata) {
        ++holes;
        EXPECT_EQ(p, precip.nodata) << "cell " << c << ", " << r;
        continue;
      }
      EXPECT_NE(p, precip.nodata) << "cell " << c << ", " << r;
      if (e < lo) {
        lo = e;
        plo = p;
      }
      if (e > hi) {
        hi = e;
        phi = p;
      }
    }
  ASSERT_GT(holes, 400);
  EXPECT_NEAR(0.5 * (plo + phi), channel_kit::kKitCoefficients.precipitationMetres, 1e-5);
  EXPECT_NEAR(phi - plo, 0.0005 * (hi - lo), 1e-5);
}

// The two basins are the boxes round the western and the eastern half of the valid cells (by cell
// count), not the halves of the frame.
TEST_F(IrregularKit, BasinsSplitTheDemsData) {
  ASSERT_TRUE(kit.polygons);
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  R4GRID_TYPE elev;
  ReadGrid(elev, kit.elev());
  ASSERT_EQ(elev.status, 0);
  std::vector<std::int64_t> perColumn(static_cast<size_t>(elev.ncols) + 1, 0);
  std::int64_t total = 0;
  for (int r = 1; r <= elev.nrows; ++r)
    for (int c = 1; c <= elev.ncols; ++c)
      if (elev.val(c, r) != kNodata) {
        ++perColumn[static_cast<size_t>(c)];
        ++total;
      }
  int split = 0;
  std::int64_t west = 0;
  while (split < elev.ncols && 2 * (west + perColumn[static_cast<size_t>(split + 1)]) <= total)
    west += perColumn[static_cast<size_t>(++split)];
  EXPECT_NE(split, elev.ncols / 2);  // the border makes the data's halves differ from the frame's
  EXPECT_GE(2 * west, total - 2 * elev.nrows);
  // Expected boxes: x0 y0 x1 y1 of each half's valid cells.
  std::vector<std::vector<double>> boxes(2, std::vector<double>{1e30, 1e30, -1e30, -1e30});
  for (int r = 1; r <= elev.nrows; ++r)
    for (int c = 1; c <= elev.ncols; ++c) {
      if (elev.val(c, r) == kNodata) continue;
      std::vector<double>& b = boxes[c <= split ? 0 : 1];
      const double x = kit.xmin + (c - 1) * kit.cellsize, y = kit.ymin + (kit.nrows - r) * kit.cellsize;
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + kit.cellsize),
           std::max(b[3], y + kit.cellsize)};
    }
  const testing::CommandResult csv = testing::ogr_csv(kit.basinShapefile() + ".shp");
  ASSERT_EQ(csv.status, 0) << csv.output;
  const std::vector<std::string> rows = testing::split_lines(csv.output);
  ASSERT_EQ(rows.size(), 3u) << csv.output;
  for (size_t k = 1; k <= 2; ++k) {
    SCOPED_TRACE(rows[k]);
    EXPECT_EQ(rows[k].substr(rows[k].rfind(',') + 1), "\"" + std::to_string(k) + "\"");
    std::vector<double> xy;
    const std::regex number("-?[0-9]+(\\.[0-9]+)?");
    const std::string wkt = rows[k].substr(0, rows[k].rfind(','));
    for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), number); it != std::sregex_iterator(); ++it)
      xy.push_back(std::stod(it->str()));
    ASSERT_EQ(xy.size(), 10u);
    const double x0 = std::min({xy[0], xy[2], xy[4]}), x1 = std::max({xy[0], xy[2], xy[4]});
    const double y0 = std::min({xy[1], xy[3], xy[5]}), y1 = std::max({xy[1], xy[3], xy[5]});
    EXPECT_EQ((std::vector<double>{x0, y0, x1, y1}), boxes[k - 1]);
  }
}

// The synthetic V-valley kit: one channel down the floor column, every node on the floor, and the
// analytic floor widths for the valley-width tests.
TEST(VValleyKit, TheChannelRunsDownTheFloorAndTheFloorWidthsAreExported) {
  TempDir t;
  testing::VValley v;
  v.ncols = 21;
  v.nrows = 40;
  const ChannelKit kit = testing::build_v_valley_kit(t.file("vv"), v);
  EXPECT_EQ(kit.ncols, 21);
  EXPECT_EQ(kit.nrows, 40);
  ASSERT_GT(kit.nodes, 10);
  EXPECT_EQ(kit.reaches, 1);
  CHANNELNODELIST_TYPE list;
  {
    ConsoleCapture quiet;
    CreateChannelNodeList(list, {.path = kit.folder, .dataID = kit.dataID});
    ASSERT_EQ(list.status, 0) << quiet.text();
  }
  for (std::int64_t i = 1; i <= list.nnodes; ++i)
    if (list.node[i].down >= 0) {
      EXPECT_EQ(list.GetNodeCol(i), v.channel_col()) << "node " << i;
    }
  DEM_TYPE dem;
  dem.path = kit.folder;
  dem.DEMID = kit.dataID;
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, kit.reachShapefile(), dem, std::nullopt, &list);
  ASSERT_EQ(net.status, 0) << cap.text();
  EXPECT_EQ(cap.text().find("does not match"), std::string::npos) << cap.text();

  // Floor widths: the floor band plus both sides up to the step height, for every default step.
  const std::vector<double> w = v.floor_widths_at_steps(testing::kDefaultValleySteps);
  ASSERT_EQ(w.size(), 16u);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_DOUBLE_EQ(w[7], 2.0 * 5.0 * v.channelDepth / v.sideSlope);
  // The kit's table holds the same widths for the kit's and the default steps.
  const std::vector<std::string> table = testing::split_lines(testing::read_text_file(kit.floorWidthTable()));
  ASSERT_GE(table.size(), 17u);
  EXPECT_EQ(table[0], "STEP_DEPTHS,HEIGHT_M,WIDTH_M");
  for (size_t k = 1; k < table.size(); ++k) {
    const double step = std::stod(table[k]);
    EXPECT_EQ(std::stod(table[k].substr(table[k].rfind(',') + 1)), v.floor_width_at_step(step)) << table[k];
  }
  testing::VValley wide = v;
  wide.floorCells = 3;
  EXPECT_DOUBLE_EQ(wide.floor_width_at_step(2.0), 2.0 * v.cellsize + 2.0 * 2.0 / v.sideSlope);
  // Cells at most h above their row's floor cell span exactly the analytic width (between centres).
  for (double h : {0.0, 2.0, 5.0, 10.0}) {
    int inside = 0;
    for (int c = 1; c <= v.grid_cols(); ++c)
      if (v.elevation(c, 10) - v.elevation(v.channel_col(), 10) <= h + 1e-4) ++inside;
    EXPECT_NEAR((inside - 1) * v.cellsize, std::floor(v.floor_width(h) / 2.0 / v.cellsize) * 2.0 * v.cellsize,
                1e-9)
        << "height " << h;
  }
}

// A hand-made network whose outlet is a junction: the first (larger) branch carries the outlet
// reach, the other becomes an outlet of its own from its own first node (a walk up from the
// junction would follow the first branch and never meet its end), and routing the lines without
// DOWN_ID gives the same links.
TEST(KitReaches, AtAnOutletJunctionTheSmallerBranchBecomesAnOutlet) {
  TempDir t;
  // Node: column, row, downstream node, area. Node 1 is the outlet; node 6 a junction.
  const struct {
    int c, r;
    std::int64_t down;
    float area;
  } nodes[] = {{5, 10, 0, 100}, {4, 9, 1, 50}, {6, 9, 1, 40}, {3, 8, 2, 49}, {2, 7, 4, 48},
               {7, 8, 3, 39},   {8, 8, 6, 10}, {7, 7, 6, 28}, {6, 6, 8, 27}};
  CHANNELNODELIST_TYPE list;
  list.Initialize(9);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 10.0);
  for (std::int64_t i = 1; i <= 9; ++i) {
    const auto& n = nodes[i - 1];
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.col = n.c;
    nd.row = n.r;
    nd.dem_x = 10.0 * (n.c - 1);
    nd.dem_y = 10.0 * (10 - n.r);
    nd.dx = nd.dy = -2.0;  // each node 3 m east and north of its cell's corner, 2 m from its centre
    nd.down = n.down;
    nd.area = n.area;
    if (n.down > 0) {
      list.node[n.down].up.push_back(i);
      list.node[n.down].num_up++;
    }
  }
  const std::string base = t.file("net");
  const channel_kit::GeneratedReaches g = channel_kit::write_kit_reaches(list, base, false);
  ASSERT_EQ(g.reaches, 4);
  EXPECT_EQ(g.downID, (std::vector<std::int32_t>{0, 0, 2, 2}));
  EXPECT_NEAR(g.length, 50.0 * std::sqrt(2.0) + 20.0, 1e-9);

  // The contributing areas the reach order reads: the nodes' areas in their cells.
  std::vector<std::vector<float>> areas(10, std::vector<float>(10, 0.0f));
  for (const auto& n : nodes) areas[static_cast<size_t>(n.r - 1)][static_cast<size_t>(n.c - 1)] = n.area;
  testing::write_tiny_flt(t.file("accum_t"), areas, 0.0, 0.0, 10.0);

  DEM_TYPE dem;
  dem.SetHeader(10, 10, 0.0, 0.0, 10.0);
  dem.path = t.path() + "/";
  dem.DEMID = "t";
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, base, dem);
  ASSERT_EQ(net.status, 0) << cap.text();
  EXPECT_EQ(cap.text().find("ERROR"), std::string::npos) << cap.text();
  for (std::int64_t i = 1; i <= 4; ++i)
    EXPECT_EQ(net.DownReach(i), g.downID[static_cast<size_t>(i - 1)]) << i;
  std::vector<double> xs, ys;
  net.Vertices(1, xs, ys);
  EXPECT_EQ(xs, (std::vector<double>{43.0, 33.0, 23.0, 13.0}));  // outlet, then up the larger branch
  net.Vertices(2, xs, ys);
  EXPECT_EQ(xs, (std::vector<double>{53.0, 63.0}));  // node 3 up to the junction node 6
  EXPECT_EQ(ys, (std::vector<double>{13.0, 23.0}));
}

TEST(ChannelKitErrors, AMissingDemOrTheSampleFolderStopsTheKitWithTheName) {
  TempDir t;
  channel_kit::ChannelKitOptions o;
  o.demBase = t.file("nothing");
  const std::string inside = channel_kit::examples_folder() + "/jacksboro/kit";
  const struct {
    std::string folder;
    channel_kit::ChannelKitOptions options;
    std::string named;
  } cases[] = {{t.file("kit"), o, t.file("nothing") + ".flt"},
               {inside, {}, "sample data folder"},
               {channel_kit::examples_folder(), {}, "sample data folder"}};
  for (const auto& c : cases) {
    try {
      channel_kit::build_channel_kit(c.folder, c.options);
      ADD_FAILURE() << "no exception for " << c.folder;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(inside));
}

}  // namespace
}  // namespace kestrand

namespace kestrand {
namespace {

// The length scale of the surface metrics: the caller's option over the chain file's LENGTH SCALE
// line over two cell sizes; the set-up measures at it (its console line) and the metric files carry
// it rounded in their names.
TEST(ChannelKitLengthScale, TheOptionTheChainLineOrTwoCellSizesSetTheScaleAndTheMetricNames) {
  TempDir t;
  testing::VValley v;
  v.ncols = 21;
  v.nrows = 40;
  v.cellsize = 10.0;
  const testing::SyntheticDem d = testing::make_v_valley(v);
  testing::write_layer_flt(t.file("source"), d, d.elev);
  struct Case {
    std::string name;
    std::optional<double> option;
    std::string chainLine;  // a LENGTH SCALE line of the caller's chain file; blank: the kit writes it
    double scale;
    std::string text;  // as the file names carry it
  };
  const std::vector<Case> cases = {
      {"default", std::nullopt, "", 20.0, "20"},
      {"option", 35.4, "", 35.4, "35"},
      {"chain", std::nullopt, "LENGTH SCALE: 50", 50.0, "50"},
      {"both", 35.0, "LENGTH SCALE: 50", 35.0, "35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channel_kit::ChannelKitOptions o = testing::v_valley_kit_options(v);
    o.demBase = t.file("source");
    o.polygonShapefiles = false;
    o.lengthScale = c.option;
    const std::string folder = t.file(c.name) + "/";
    if (!c.chainLine.empty()) {
      o.chainInput = t.file(c.name + "_chain.txt");
      testing::write_text_file(
          o.chainInput, "PATH: " + folder + "\nDEM ID: vv\nSLOPE EXPONENT: 1\n" +
                            "AREA SLOPE THRESHOLD LOW GRADIENT: " + std::to_string(o.areaSlopeLowGradient) +
                            "\nAREA SLOPE THRESHOLD HIGH GRADIENT: " +
                            std::to_string(o.areaSlopeHighGradient) + "\n" + c.chainLine + "\n");
    }
    std::ostringstream echo;
    o.echo = &echo;
    const ChannelKit kit = channel_kit::build_channel_kit(folder, o);
    EXPECT_DOUBLE_EQ(kit.lengthScale, c.scale);
    std::ostringstream line;
    line << "Length scale for slope calculation (m) : " << free_real(c.scale);
    EXPECT_NE(echo.str().find(line.str()), std::string::npos) << echo.str();
    std::vector<std::string> metrics;
    for (const fs::directory_entry& e : fs::directory_iterator(kit.folder)) {
      const std::string n = e.path().filename().string();
      if (n.ends_with(".flt") &&
          (n.starts_with("grad_") || n.starts_with("plan_") || n.starts_with("Bcont_")))
        metrics.push_back(n);
    }
    std::sort(metrics.begin(), metrics.end());
    EXPECT_EQ(metrics, (std::vector<std::string>{"Bcont_" + c.text + "_vv.flt", "grad_" + c.text + "_vv.flt",
                                                 "plan_" + c.text + "_vv.flt"}));
    EXPECT_EQ(kit.metric("grad_"), kit.folder + "grad_" + c.text + "_vv");
    // A scale the caller gave is recorded in the chain file the kit writes.
    const std::string chain = testing::read_text_file(kit.chainInput());
    EXPECT_EQ(chain.find("LENGTH SCALE") != std::string::npos, c.option.has_value() || !c.chainLine.empty())
        << chain;
  }
}

TEST(ChannelKitLengthScale, AChainLineThatIsNoPositiveNumberStopsTheKitBeforeAnythingIsWritten) {
  TempDir t;
  for (const std::string value : {"abc", "0", "-4", ""}) {
    SCOPED_TRACE(value);
    const std::string folder = t.file("kit") + "/";
    testing::write_text_file(t.file("chain.txt"),
                             "PATH: " + folder +
                                 "\nDEM ID: jb\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
                                 "AREA SLOPE THRESHOLD HIGH GRADIENT: 1000\nLENGTH SCALE: " +
                                 value + "\n");
    channel_kit::ChannelKitOptions o;
    o.chainInput = t.file("chain.txt");
    try {
      channel_kit::build_channel_kit(folder, o);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "channel kit: LENGTH SCALE \"" + value +
                                           "\" of the chain keyword file " + t.file("chain.txt") +
                                           " is not a positive number of metres; nothing "
                                           "was written");
    }
    EXPECT_FALSE(fs::exists(folder));
  }
}

}  // namespace
}  // namespace kestrand
