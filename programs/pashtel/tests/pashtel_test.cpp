// Pashtel runs end to end on the synthetic V-valley: the road-segment shapefile (fields, types,
// lengths, cells) as GIS readers see it, road ID fields, the grids written and reused, and the
// messages of runs that stop.
#include "pashtel/pashtel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "inputfile/field_entry.h"
#include "pashtel/tests/pashtel_fixture.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"

namespace kestrand::pashtel {
namespace {

using kestrand::testing::ConsoleCapture;
using testing::Road;
using testing::ValleyFolder;

struct RunResult {
  int status = -1;
  std::vector<std::string> lines;
  bool has(const std::string& line) const {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  std::string text() const {
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    return t;
  }
};

RunResult run_pashtel(const ValleyFolder& folder, const std::string& keywords) {
  RunResult r;
  ConsoleCapture capture;
  const std::vector<std::string> args = {folder.keywords("in.txt", keywords)};
  r.status = run_main([&] { return run(args, console()); });
  r.lines = capture.lines();
  return r;
}

// A straight road across the valley from west to east through the middle of row 10, 130 m long, in
// columns 1 to 14 (points of the last column east of its west edge have no elevation).
const std::vector<Road> kCrossing = {{{{5.0, 105.0}, {135.0, 105.0}}, {"Forest", "Gravel"}, {12}}};

TEST(Pashtel, RoadSegmentShapefileOpensWithItsFieldsAndAddsUpToTheRoad) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing);
  const RunResult r = run_pashtel(folder, "PATH: c:\\\nDEM ID: t\n");
  ASSERT_EQ(r.status, 0) << r.text();
  for (const char* line :
       {" Reading road shapefile c:\\roads_t", " Reading channel node list",
        " Reading channel reach shapefile", " Building flowlength, wing mask, and meanslope grids",
        " Chopping road DEM-cell segments", " Building Road Segment shapefile",
        " Created output road-DEM-cell-segment shapefile:", "   c:\\roadX_t", " Creating nodelist",
        " Routing Network: identifying neighbors"}) {
    EXPECT_TRUE(r.has(line)) << line << "\n" << r.text();
  }
  EXPECT_FALSE(r.has(" Assigning user-specified IDs"));

  if (kestrand::testing::gdal_available()) {
    const std::string info = kestrand::testing::ogrinfo_summary(folder.file("roadX_t.shp")).output;
    const std::string fields =
        "SegmentID: Integer64 (12.0)\nColumn: Integer (6.0)\nRow: Integer (6.0)\n"
        "Elev1: Real (12.3)\nElev2: Real (12.3)\nReachID: Integer64 (12.0)\n"
        "NodeID: Integer64 (12.0)\nLength_m: Real (8.2)\nRoadID: Integer (9.0)\n";
    EXPECT_NE(info.find("Geometry: Line String"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 14"), std::string::npos) << info;
    EXPECT_NE(info.find(fields), std::string::npos) << info;
  }

  LINEVECTORTYPE segs;
  {
    ConsoleCapture quiet;
    ReadPolylineShapefile(segs, folder.file("roadX_t"));
  }
  ASSERT_EQ(segs.status, 0);
  ASSERT_EQ(segs.RecordCount(), 14);
  double sum = 0.0;
  for (std::int64_t k = 1; k <= segs.RecordCount(); ++k) {
    std::int32_t id = 0, col = 0, row = 0, reach = 0, road = 0;
    std::int64_t wing = 0;
    float len = 0.0f, e1 = 0.0f;
    segs.ReadI4Value(1, k, id);
    segs.ReadI4Value(2, k, col);
    segs.ReadI4Value(3, k, row);
    segs.ReadR4Value(4, k, e1);
    segs.ReadI4Value(6, k, reach);
    segs.ReadI8Value(7, k, wing);
    segs.ReadR4Value(8, k, len);
    segs.ReadI4Value(9, k, road);
    EXPECT_EQ(id, k);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(col, k);
    EXPECT_EQ(road, 1);
    sum += len;
    std::vector<double> xs, ys;
    segs.Vertices(k, xs, ys);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(std::hypot(xs[1] - xs[0], ys[1] - ys[0]), len, 0.005);
    for (int e = 0; e < 2; ++e) {
      EXPECT_GE(xs[e], testing::col_x(col) - 1e-9);
      EXPECT_LE(xs[e], testing::col_x(col + 1) + 1e-9);
      EXPECT_NEAR(ys[e], 105.0, 1e-9);
    }
    EXPECT_EQ(e1, testing::valley::dem().elev[testing::valley::at(col, row)]);
    // Row 10 belongs to the lower reach; the channel cell holds its own node, wing cells +-node.
    EXPECT_NE(wing, 0);
    EXPECT_EQ(reach >= 1, true) << "segment " << k;
  }
  EXPECT_NEAR(sum, 130.0, 0.005 * 14);
}

// A road running diagonally through cell corners: each piece lies in one cell, from corner to
// corner, and no piece of no length is written in the cells beside the corners.
TEST(Pashtel, RoadThroughCellCornersWritesNoPieceOfNoLength) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), {testing::road({{15.0, 115.0}, {65.0, 65.0}})});
  const RunResult r = run_pashtel(folder, "PATH: c:\\\nDEM ID: t\n");
  ASSERT_EQ(r.status, 0) << r.text();
  LINEVECTORTYPE segs;
  {
    ConsoleCapture quiet;
    ReadPolylineShapefile(segs, folder.file("roadX_t"));
  }
  ASSERT_EQ(segs.status, 0);
  ASSERT_EQ(segs.RecordCount(), 6);
  double sum = 0.0;
  std::vector<double> lastX, lastY;
  for (std::int64_t k = 1; k <= segs.RecordCount(); ++k) {
    std::int32_t col = 0, row = 0;
    float len = 0.0f;
    segs.ReadI4Value(2, k, col);
    segs.ReadI4Value(3, k, row);
    segs.ReadR4Value(8, k, len);
    std::vector<double> xs, ys;
    segs.Vertices(k, xs, ys);
    ASSERT_EQ(xs.size(), 2u);
    // Columns 2 to 7 and rows 9 to 14, one cell each, down the diagonal.
    EXPECT_EQ(col, k + 1);
    EXPECT_EQ(row, k + 8);
    EXPECT_GT(len, 3.5f) << "segment " << k;
    EXPECT_GT(std::hypot(xs[1] - xs[0], ys[1] - ys[0]), 3.5) << "segment " << k;
    // Each piece starts where the one before it ended.
    if (k > 1) {
      EXPECT_EQ(xs[0], lastX[1]) << "segment " << k;
      EXPECT_EQ(ys[0], lastY[1]) << "segment " << k;
    }
    lastX = xs;
    lastY = ys;
    sum += len;
  }
  EXPECT_NEAR(sum, 50.0 * std::sqrt(2.0), 0.03);
}

TEST(Pashtel, RoadIdFieldsAreCarriedAndAMisspeltOneStops) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing, {"A", "B"}, {"N"});
  const RunResult r = run_pashtel(
      folder, "PATH: c:\\\nDEM ID: t\nINPUT ROAD SHAPEFILE: c:\\roads_t, ID FIELD = A, ID FIELD = N\n");
  ASSERT_EQ(r.status, 0) << r.text();
  EXPECT_TRUE(r.has(" Identified field A"));
  EXPECT_TRUE(r.has(" Identified field N"));
  EXPECT_TRUE(r.has(" Assigning user-specified IDs"));
  if (kestrand::testing::gdal_available()) {
    const std::string info = kestrand::testing::ogrinfo_summary(folder.file("roadX_t.shp")).output;
    EXPECT_NE(info.find("Length_m: Real (8.2)\nA: String (10.0)\nN: Integer (6.0)\n"), std::string::npos)
        << info;
    EXPECT_EQ(info.find("RoadID"), std::string::npos) << info;
    const std::string csv = kestrand::testing::ogr_csv(folder.file("roadX_t.shp")).output;
    EXPECT_NE(csv.find(",Forest,\"12\"\n"), std::string::npos) << csv;
  }

  const RunResult bad = run_pashtel(
      folder, "PATH: c:\\\nDEM ID: t\nINPUT ROAD SHAPEFILE: c:\\roads_t, ID FIELD = A, ID FIELD = Nn\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(bad.has(" Identified field A"));
  EXPECT_NE(bad.text().find("Cannot find field Nn"), std::string::npos) << bad.text();
  EXPECT_FALSE(bad.has(" Reading channel node list"));
}

TEST(Pashtel, WrittenGridsAreReusedAndAMissingOneIsRebuilt) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing);
  const std::string base = "PATH: c:\\\nDEM ID: t\nOUTPUT ROAD SEGMENT FILE: c:\\first\n";
  const RunResult built =
      run_pashtel(folder, base + "OUTPUT NODAL DRAINAGE WINGS: yes\nOUTPUT MEAN SLOPE GRID: y\n");
  ASSERT_EQ(built.status, 0) << built.text();
  EXPECT_TRUE(built.has(" Created INT raster c:\\wingI8_t"));
  EXPECT_TRUE(built.has(" Created flt raster c:\\wingI8_t"));
  for (const char* f : {"wingI8_t.int", "wingI8_t.flt", "wingI8_t.hdr", "flowPathMeanSlope_t.flt"}) {
    EXPECT_TRUE(std::filesystem::exists(folder.file(f))) << f;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("flowLength_t.flt")));

  // flowLength_ is missing: reuse is switched off and the grids are built (and now written).
  const RunResult rebuilt =
      run_pashtel(folder, base + "USE EXISTING DATA FILES: yes\nOUTPUT FLOW LENGTH GRID: yes\n");
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.text();
  EXPECT_NE(rebuilt.text().find("Cannot find c:\\flowLength_t\n"), std::string::npos) << rebuilt.text();
  EXPECT_NE(rebuilt.text().find(" Will generate new files\n"), std::string::npos) << rebuilt.text();
  EXPECT_TRUE(rebuilt.has(" Building flowlength, wing mask, and meanslope grids"));
  ASSERT_TRUE(std::filesystem::exists(folder.file("flowLength_t.flt")));

  // All three present: read back, nothing written; the wing .int reads back under the header its
  // float copy left, so the segments carry the same nodes as when the grids were built.
  const RunResult reused =
      run_pashtel(folder,
                  "PATH: c:\\\nDEM ID: t\nOUTPUT ROAD SEGMENT FILE: c:\\second\nUSE EXISTING FILES: yes\n"
                  "OUTPUT NODAL DRAINAGE WINGS: yes\n");
  ASSERT_EQ(reused.status, 0) << reused.text();
  EXPECT_TRUE(reused.has(" Reading existing data files"));
  EXPECT_FALSE(reused.has(" Created INT raster c:\\wingI8_t"));
  LINEVECTORTYPE first, second;
  {
    ConsoleCapture quiet;
    ReadPolylineShapefile(first, folder.file("first"));
    ReadPolylineShapefile(second, folder.file("second"));
  }
  ASSERT_EQ(first.RecordCount(), second.RecordCount());
  for (std::int64_t k = 1; k <= first.RecordCount(); ++k) {
    std::int64_t a = 0, b = 0;
    first.ReadI8Value(7, k, a);
    second.ReadI8Value(7, k, b);
    EXPECT_EQ(a, b) << k;
  }
}

// The run holds a reused wing grid in 4 bytes a cell: a file cell beyond them (no run writes one)
// stops the run, naming the file and the value, before any road is cut.
TEST(Pashtel, ReusedWingGridWithAValueBeyondFourBytesStops) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing);
  const std::string base = "PATH: c:\\\nDEM ID: t\n";
  const RunResult built = run_pashtel(
      folder,
      base + "OUTPUT NODAL DRAINAGE WINGS: yes\nOUTPUT MEAN SLOPE GRID: y\nOUTPUT FLOW LENGTH GRID: y\n");
  ASSERT_EQ(built.status, 0) << built.text();
  const std::string reuse = base + "USE EXISTING FILES: yes\nOUTPUT ROAD SEGMENT FILE: c:\\again\n";
  ASSERT_EQ(run_pashtel(folder, reuse).status, 0);

  // The last cell of the 8-byte file becomes 2^40.
  const std::string wing = folder.file("wingI8_t.int");
  const auto size = std::filesystem::file_size(wing);
  ASSERT_GE(size, 8u);
  {
    std::fstream f(wing, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(size - 8));
    const unsigned char big[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    f.write(reinterpret_cast<const char*>(big), 8);
  }
  const RunResult r = run_pashtel(folder, reuse);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.text().find("c:\\wingI8_t holds 1099511627776, not a node number of a wing grid"),
            std::string::npos)
      << r.text();
  EXPECT_FALSE(r.has(" Chopping road DEM-cell segments"));
}

TEST(Pashtel, WithoutAnArgumentItAsksForTheInputFile) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing);
  const std::string path = folder.keywords("in.txt", "PATH: c:\\\nDEM ID: t\nOUTPUT ROADX SHAPEFILE: no\n");
  ConsoleCapture capture(path + "\n");
  const int status = run_main([&] { return run({}, console()); });
  EXPECT_EQ(status, 0) << capture.text();
  EXPECT_NE(capture.text().find("Input file: "), std::string::npos);
  EXPECT_NE(capture.text().find(" Created RoadNetwork shapefile c:\\Pashtel_t"), std::string::npos)
      << capture.text();
  EXPECT_FALSE(std::filesystem::exists(folder.file("roadX_t.shp")));
}

TEST(Pashtel, RoadOutsideTheDemStops) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), {testing::road({{500.0, 500.0}, {600.0, 600.0}})});
  const RunResult r = run_pashtel(folder, "PATH: c:\\\nDEM ID: t\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.has(" Reading channel node list"));
  EXPECT_NE(r.text().find("readPolylineShapefile failed for c:\\roads_t"), std::string::npos) << r.text();
}

}  // namespace
}  // namespace kestrand::pashtel

namespace kestrand::pashtel {
namespace {

struct NodeRecord {
  double x, y;
  std::int32_t type;
};

std::vector<NodeRecord> read_nodes(const std::string& base) {
  POINTVECTORTYPE t;
  ConsoleCapture quiet;
  ReadPointShapefile(t, base);
  std::vector<NodeRecord> nodes;
  for (std::int64_t i = 1; i <= t.RecordCount(); ++i) {
    NodeRecord n{};
    t.PointXY(i, n.x, n.y);
    t.ReadI4Value(2, i, n.type);
    nodes.push_back(n);
  }
  return nodes;
}

int count_type(const std::vector<NodeRecord>& nodes, std::int32_t type) {
  int k = 0;
  for (const NodeRecord& n : nodes) k += n.type == type ? 1 : 0;
  return k;
}

TEST(PashtelNetwork, RoadCrossingTheChannelGivesOneCrossingAndTheNetworkTable) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing);
  const RunResult r = run_pashtel(folder,
                                  "PATH: c:\\\nDEM ID: t\nOUTPUT NODE SHAPEFILE: c:\\nodes\n"
                                  "OUTPUT DRAIN POINT SHAPEFILE: c:\\drains\nOUTPUT FLOW LENGTH GRID: yes\n"
                                  "OUTPUT NODAL DRAINAGE WINGS: yes\n");
  ASSERT_EQ(r.status, 0) << r.text();
  for (const char* line :
       {" Building direction (whichSide) matrix", " Flagging stream crossings", " Flagging intersections",
        " Delineating links:", " Counting segments, breaking any that are too long",
        " Creating road-node output shapefile", " Created road-node point shapefile c:\\nodes",
        " Building drain point shapefile", " Building road network shapefile",
        " Created RoadNetwork shapefile c:\\Pashtel_t", " Created drain point shapefile c:\\drains"}) {
    EXPECT_TRUE(r.has(line)) << line << "\n" << r.text();
  }
  EXPECT_FALSE(r.has(" Adding user-specified drain points"));

  const std::vector<NodeRecord> nodes = read_nodes(folder.file("nodes"));
  ASSERT_EQ(count_type(nodes, 6), 1);
  for (const NodeRecord& n : nodes) {
    if (n.type == 6) {
      EXPECT_EQ(n.x, 70.0);  // the lowest node of the channel cell, on its west edge
      EXPECT_EQ(n.y, 105.0);
    }
  }
  EXPECT_EQ(count_type(nodes, 8), 2);

  if (kestrand::testing::gdal_available()) {
    const std::string info = kestrand::testing::ogrinfo_summary(folder.file("Pashtel_t.shp")).output;
    // The six fields in order and no other (the writer sizes numeric fields to their values).
    std::vector<std::string> names;
    for (const std::string& line : kestrand::testing::split_lines(info)) {
      const size_t colon = line.find(": ");
      if (colon != std::string::npos && line.find(" (") != std::string::npos &&
          line.find('=') == std::string::npos && line.rfind("Extent", 0) != 0) {
        names.push_back(line.substr(0, line.find(" (")));
      }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ID: Integer", "LENGTH_M: Real", "SLOPE: Real",
                                               "REACH_ID: Integer", "ToStream_M: Real", "ToStrm_Slp: Real"}))
        << info;
  }

  LINEVECTORTYPE net;
  POINTVECTORTYPE drains;
  LINEVECTORTYPE segs;
  {
    ConsoleCapture quiet;
    ReadPolylineShapefile(net, folder.file("Pashtel_t"));
    ReadPointShapefile(drains, folder.file("drains"));
    ReadPolylineShapefile(segs, folder.file("roadX_t"));
  }
  ASSERT_GE(net.RecordCount(), 2);
  double total = 0.0;
  for (std::int64_t k = 1; k <= net.RecordCount(); ++k) {
    float len = 0.0f;
    net.ReadR4Value(2, k, len);
    total += len;
  }
  EXPECT_NEAR(total, 130.0, 0.005 * static_cast<double>(net.RecordCount()));

  // Drain points: the flow length at their point, the reach of their cell's wing node, and the road
  // lengths adding up to the network's.
  R4GRID_TYPE flow;
  I8GRID_TYPE wing;
  {
    ConsoleCapture quiet;
    ReadGrid(flow, folder.file("flowLength_t"));
    ReadGrid(wing, folder.file("wingI8_t"));
  }
  std::map<std::int64_t, std::int32_t> reachOfNode;  // from the segments' NodeID and ReachID
  for (std::int64_t k = 1; k <= segs.RecordCount(); ++k) {
    std::int64_t node = 0;
    std::int32_t reach = 0;
    segs.ReadI8Value(7, k, node);
    segs.ReadI4Value(6, k, reach);
    reachOfNode[std::llabs(node)] = reach;
  }
  ASSERT_GE(drains.RecordCount(), 1);
  double roadLength = 0.0;
  for (std::int64_t d = 1; d <= drains.RecordCount(); ++d) {
    double x = 0.0, y = 0.0, length = 0.0;
    float toStream = 0.0f;
    std::int32_t reach = 0;
    drains.PointXY(d, x, y);
    drains.ReadR4Value(3, d, toStream);
    drains.ReadI4Value(2, d, reach);
    drains.ReadR8Value(5, d, length);
    roadLength += length;
    EXPECT_NEAR(toStream, ExtractR4ValueXY(flow, x, y, false), 0.0005) << d;
    int c = 0, rr = 0;
    wing.GetColRow(x, y, c, rr);
    const std::int64_t wv = ExtractI8ValueColRow(wing, c, rr, -9999);
    if (wv == 0) {
      EXPECT_EQ(reach, -1) << d;
    } else {
      ASSERT_TRUE(reachOfNode.count(std::llabs(wv))) << d;
      EXPECT_EQ(reach, reachOfNode[std::llabs(wv)]) << d;
    }
  }
  EXPECT_NEAR(roadLength, total, 0.01);
}

// A road of 1.8 m cutting the corner of a cell: its pieces carry the relief between diagonal
// neighbours, and its sections' SLOPE is taken over at least one cell's run, so no section of the
// network is steeper than the steepest pair of neighbouring cells of the DEM.
TEST(PashtelNetwork, NoSectionIsSteeperThanTheCellsItCrosses) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), {testing::road({{39.2, 100.5}, {40.5, 99.2}}),
                                                testing::road({{5.0, 155.0}, {65.0, 155.0}})});
  const RunResult r = run_pashtel(folder, "PATH: c:\\\nDEM ID: t\n");
  ASSERT_EQ(r.status, 0) << r.text();
  const auto& elev = testing::valley::dem().elev;
  double steepest = 0.0;
  for (int c = 1; c <= testing::valley::kCols; ++c)
    for (int row = 1; row <= testing::valley::kRows; ++row)
      for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr) {
          const int c2 = c + dc, r2 = row + dr;
          if (c2 < 1 || r2 < 1 || c2 > testing::valley::kCols || r2 > testing::valley::kRows) continue;
          steepest = std::max(steepest, std::fabs(static_cast<double>(elev[testing::valley::at(c, row)]) -
                                                  elev[testing::valley::at(c2, r2)]) /
                                            testing::valley::kCell);
        }
  LINEVECTORTYPE net;
  {
    ConsoleCapture quiet;
    ReadPolylineShapefile(net, folder.file("Pashtel_t"));
  }
  ASSERT_EQ(net.status, 0);
  ASSERT_GE(net.RecordCount(), 2);
  int shorterThanACell = 0;
  for (std::int64_t k = 1; k <= net.RecordCount(); ++k) {
    float length = 0.0f, slope = 0.0f;
    net.ReadR4Value(2, k, length);
    net.ReadR4Value(3, k, slope);
    if (length < testing::valley::kCell) ++shorterThanACell;
    EXPECT_LE(slope, steepest * (1.0 + 1e-6)) << "section " << k << " of " << length << " m";
  }
  EXPECT_GE(shorterThanACell, 1);
}

TEST(PashtelNetwork, RoadLeavingTheChannelOnItsOwnBankIsNoCrossing) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"),
                       {testing::road({{35.0, 105.0}, {75.0, 105.0}, {75.0, 125.0}, {35.0, 125.0}})});
  const RunResult r = run_pashtel(folder, "PATH: c:\\\nDEM ID: t\nOUTPUT NODE SHAPEFILE: c:\\nodes\n");
  ASSERT_EQ(r.status, 0) << r.text();
  const std::vector<NodeRecord> nodes = read_nodes(folder.file("nodes"));
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(count_type(nodes, 6), 0);
}

TEST(PashtelNetwork, RoadChangeInTheChannelIsTheCrossingAndARoadEndingThereIsNone) {
  ValleyFolder folder;
  // Two roads meeting end to end in the channel cell: their road change takes the crossing.
  testing::write_roads(folder.file("roads_t"), {testing::road({{5.0, 105.0}, {75.0, 105.0}}),
                                                testing::road({{75.0, 105.0}, {135.0, 105.0}})});
  const RunResult r = run_pashtel(folder, "PATH: c:\\\nDEM ID: t\nOUTPUT NODE SHAPEFILE: c:\\nodes\n");
  ASSERT_EQ(r.status, 0) << r.text();
  std::vector<NodeRecord> nodes = read_nodes(folder.file("nodes"));
  ASSERT_EQ(count_type(nodes, 6), 1);
  for (const NodeRecord& n : nodes) {
    if (n.type == 6) {
      EXPECT_EQ(n.x, 75.0);
    }
  }
  // A road that ends inside the channel cell leaves it on one side only.
  testing::write_roads(folder.file("roads_t"), {testing::road({{5.0, 105.0}, {75.0, 105.0}})});
  const RunResult ends = run_pashtel(folder, "PATH: c:\\\nDEM ID: t\nOUTPUT NODE SHAPEFILE: c:\\nodes\n");
  ASSERT_EQ(ends.status, 0) << ends.text();
  nodes = read_nodes(folder.file("nodes"));
  EXPECT_EQ(count_type(nodes, 6), 0);
}

TEST(PashtelNetwork, UserDrainPointsSnapInTheRun) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing);
  POINTVECTORTYPE points = newPointVectorObject(2, std::vector<ATTRIBUTETYPE>{field_entry("ID", "I4", 6, 0)});
  // 1 m from the node at (40, 105), beyond 20 m from the road end at 5 and the crossing at 70 (a
  // road end or crossing within the radius would take the point and keep its type).
  points.setPointXY(1, 41.0, 105.0);
  points.setPointXY(2, 100.0, 190.0);  // outside the nodes' extent
  points.WriteI4Value(1, 1, 1);
  points.WriteI4Value(1, 2, 2);
  {
    ConsoleCapture quiet;
    points.WritePointShapefile(folder.file("culverts"));
  }
  const RunResult r = run_pashtel(folder,
                                  "PATH: c:\\\nDEM ID: t\nOUTPUT NODE SHAPEFILE: c:\\nodes\n"
                                  "INPUT CULVERT SHAPEFILE: FILE = c:\\culverts.shp, SEARCH RADIUS = 20\n");
  ASSERT_EQ(r.status, 0) << r.text();
  EXPECT_TRUE(r.has(" Adding user-specified drain points"));
  EXPECT_TRUE(r.has(" Drain point shapefile: c:\\culverts"));
  const std::vector<NodeRecord> nodes = read_nodes(folder.file("nodes"));
  ASSERT_EQ(count_type(nodes, 5), 1);
  for (const NodeRecord& n : nodes) {
    if (n.type == 5) {
      EXPECT_EQ(n.x, 40.0);
    }
  }
}

}  // namespace
}  // namespace kestrand::pashtel
