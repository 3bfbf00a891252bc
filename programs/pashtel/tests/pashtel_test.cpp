// Pashtel runs end to end on the synthetic V-valley: the road-segment shapefile (fields, types,
// lengths, cells) as GIS readers see it, road ID fields, the grids written and reused, and the
// messages of runs that stop.
#include "pashtel/pashtel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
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
  for (const char* line : {" Reading road shapefile c:\\roads_t", " Reading channel node list",
                           " Reading channel reach shapefile", " Building flowlength, wing mask, and meanslope grids",
                           " Chopping road DEM-cell segments", " Building Road Segment shapefile",
                           " Created output road-DEM-cell-segment shapefile:", "   c:\\roadX_t", " Creating nodelist",
                           " Routing Network: identifying neighbors"}) {
    EXPECT_TRUE(r.has(line)) << line << "\n" << r.text();
  }
  EXPECT_FALSE(r.has(" Assigning user-specified IDs"));

  if (kestrand::testing::gdal_available()) {
    const std::string info = kestrand::testing::ogrinfo_summary(folder.file("roadX_t.shp")).output;
    const std::string fields = "SegmentID: Integer64 (12.0)\nColumn: Integer (6.0)\nRow: Integer (6.0)\n"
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

TEST(Pashtel, RoadIdFieldsAreCarriedAndAMisspeltOneStops) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing, {"A", "B"}, {"N"});
  const RunResult r =
      run_pashtel(folder, "PATH: c:\\\nDEM ID: t\nINPUT ROAD SHAPEFILE: c:\\roads_t, ID FIELD = A, ID FIELD = N\n");
  ASSERT_EQ(r.status, 0) << r.text();
  EXPECT_TRUE(r.has(" Identified field A"));
  EXPECT_TRUE(r.has(" Identified field N"));
  EXPECT_TRUE(r.has(" Assigning user-specified IDs"));
  if (kestrand::testing::gdal_available()) {
    const std::string info = kestrand::testing::ogrinfo_summary(folder.file("roadX_t.shp")).output;
    EXPECT_NE(info.find("Length_m: Real (8.2)\nA: String (10.0)\nN: Integer (6.0)\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("RoadID"), std::string::npos) << info;
    const std::string csv = kestrand::testing::ogr_csv(folder.file("roadX_t.shp")).output;
    EXPECT_NE(csv.find(",Forest,\"12\"\n"), std::string::npos) << csv;
  }

  const RunResult bad =
      run_pashtel(folder, "PATH: c:\\\nDEM ID: t\nINPUT ROAD SHAPEFILE: c:\\roads_t, ID FIELD = A, ID FIELD = Nn\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(bad.has(" Identified field A"));
  EXPECT_NE(bad.text().find("Cannot find field Nn"), std::string::npos) << bad.text();
  EXPECT_FALSE(bad.has(" Reading channel node list"));
}

TEST(Pashtel, WrittenGridsAreReusedAndAMissingOneIsRebuilt) {
  ValleyFolder folder;
  testing::write_roads(folder.file("roads_t"), kCrossing);
  const std::string base = "PATH: c:\\\nDEM ID: t\nOUTPUT ROAD SEGMENT FILE: c:\\first\n";
  const RunResult built = run_pashtel(folder, base + "OUTPUT NODAL DRAINAGE WINGS: yes\nOUTPUT MEAN SLOPE GRID: y\n");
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
  const RunResult reused = run_pashtel(
      folder, "PATH: c:\\\nDEM ID: t\nOUTPUT ROAD SEGMENT FILE: c:\\second\nUSE EXISTING FILES: yes\n"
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
