#include "channel/nodes/snap_points.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "platform/output_file.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

constexpr double kCell = 10.0;

// A node at map position (x, y) (on a cell point of the 20 x 20 frame of 10 m cells at the origin:
// the cell position (x, y) with an offset of half a cell back from the cell's centre), its channel
// and area in km2.
struct SNode {
  double x;
  double y;
  std::int32_t channel = 1;
  float km2 = 1.0f;
};

// A point of the shapefile and its ID value.
struct SPoint {
  double x;
  double y;
  double id;
};

struct Fixture {
  TempDir dir;
  CHANNELNODELIST_TYPE list;
  std::string shp;

  void nodes(const std::vector<SNode>& ns) {
    list = CHANNELNODELIST_TYPE();
    list.Initialize(static_cast<std::int64_t>(ns.size()));
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 20, 20, kCell);
    list.path = dir.path() + "/";
    for (size_t k = 0; k < ns.size(); ++k) {
      CHANNELNODE_TYPE& nd = list.node[static_cast<std::int64_t>(k + 1)];
      nd.dem_x = ns[k].x;
      nd.dem_y = ns[k].y;
      nd.dx = nd.dy = -0.5 * kCell;
      nd.channel_id = ns[k].channel;
      nd.area = ns[k].km2 / list.cell_km2;
      nd.down = 0;
    }
  }

  // Writes the points as dir/pts with an ID field of the given dBASE type ("I4", "R4", "R8", "I8").
  void points(const std::vector<SPoint>& ps, const std::string& type = "I4") {
    ATTRIBUTETYPE id = new_list_entry("ID");
    id.type = type;
    id.length = type == "I4" ? 6 : (type == "R4" ? 8 : 12);
    id.decCnt = type[0] == 'R' ? 2 : 0;
    POINTVECTORTYPE t =
        newPointVectorObject(static_cast<std::int64_t>(ps.size()), std::vector<ATTRIBUTETYPE>{id});
    for (size_t k = 0; k < ps.size(); ++k) {
      const auto i = static_cast<std::int64_t>(k + 1);
      t.setPointXY(i, ps[k].x, ps[k].y);
      if (type == "I4") t.WriteI4Value(1, i, static_cast<std::int32_t>(ps[k].id));
      if (type == "I8") t.WriteI8Value(1, i, static_cast<std::int64_t>(ps[k].id));
      if (type == "R4") t.WriteR4Value(1, i, static_cast<float>(ps[k].id));
      if (type == "R8") t.WriteR8Value(1, i, ps[k].id);
    }
    shp = dir.file("pts");
    ConsoleCapture cap;
    t.WritePointShapefile(shp);
    ASSERT_EQ(t.status, 0) << cap.text();
  }

  std::vector<std::int32_t> ids(std::int64_t node) const { return list.node[node].snap_ids.to_vector(); }
  std::vector<std::string> table() const {
    return testing::split_lines(testing::read_text_file(dir.file("snappedPoints")));
  }
};

// A main stem (channel 1, 50 km2) along y = 100 and a tributary (channel 2, 1 km2) along x = 90
// from y = 110 north; the junction node (90, 100) is node 10.
std::vector<SNode> junction_nodes() {
  std::vector<SNode> ns;
  for (int k = 1; k <= 20; ++k) ns.push_back({(k - 1) * kCell, 100.0, 1, 50.0f});
  for (int k = 1; k <= 9; ++k) ns.push_back({90.0, 100.0 + k * kCell, 2, 1.0f});
  return ns;
}

TEST(SnapPointToChannel, NearestNodeOrNearestNodeOfTheLargestChannel) {
  // 4.5 from tributary node 23 at (90, 130), 34 from the junction node on the main stem.
  Fixture f;
  f.nodes(junction_nodes());
  f.points({{92.0, 134.0, 7}});
  {
    ConsoleCapture cap;
    SnapPointToChannel(f.list, f.shp, "ID", 1);
    EXPECT_EQ(f.list.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Snap points to DEM-traced channels", " Input shapefile: " + f.shp}));
  }
  EXPECT_EQ(f.ids(23), std::vector<std::int32_t>{7});
  EXPECT_EQ(f.ids(10), std::vector<std::int32_t>{0});
  EXPECT_EQ(f.table(), (Lines{" X,Y,ID", " 90.0,130.0,7"}));

  f.nodes(junction_nodes());
  ConsoleCapture cap;
  SnapPointToChannel(f.list, f.shp, "ID", 1, 100.0f, true);
  EXPECT_EQ(f.list.status, 0);
  EXPECT_EQ(f.ids(10), std::vector<std::int32_t>{7});
  EXPECT_EQ(f.ids(23), std::vector<std::int32_t>{0});
  EXPECT_EQ(f.table(), (Lines{" X,Y,ID", " 90.0,100.0,7"}));
}

TEST(SnapPointToChannel, PointsWithoutANodeInReachOrOffTheExtentArePassedOver) {
  Fixture f;
  f.nodes({{0.0, 50.0}, {100.0, 100.0}});
  // 5 m west of node 1 but off the extent; 100.1 from node 2 (radius 100); 4.1 from node 2, in
  // the cell west of it (a radius of 8, less than a cell: the window still holds the neighbours).
  f.points({{-5.0, 50.0, 1}, {199.0, 115.0, 2}, {96.0, 101.0, 3}});
  ConsoleCapture cap;
  SnapPointToChannel(f.list, f.shp, "ID", 1);
  EXPECT_EQ(f.list.status, 0);
  EXPECT_EQ(f.ids(1), std::vector<std::int32_t>{0});
  EXPECT_EQ(f.ids(2), std::vector<std::int32_t>{3});
  SnapPointToChannel(f.list, f.shp, "ID", 2, 8.0f);
  EXPECT_EQ(f.ids(2), (std::vector<std::int32_t>{3, 3}));
  SnapPointToChannel(f.list, f.shp, "ID", 3, 4.0f);
  EXPECT_EQ(f.ids(2), (std::vector<std::int32_t>{3, 3, 0}));
  EXPECT_EQ(f.table(), Lines{" X,Y,ID"});
}

TEST(SnapPointToChannel, IdFieldTypes) {
  struct Case {
    std::string type;
    double value;
    std::int32_t want;
    bool warned;
  };
  for (const Case& c : {Case{"I4", 12, 12, false}, Case{"R4", 12.7, 12, false}, Case{"R8", 12.7, 12, false},
                        Case{"R8", -12.7, -12, false}, Case{"I8", 41, 41, true}}) {
    Fixture f;
    f.nodes({{50.0, 50.0}});
    f.points({{52.0, 51.0, c.value}}, c.type);
    ConsoleCapture cap;
    SnapPointToChannel(f.list, f.shp, "ID", 1);
    EXPECT_EQ(f.list.status, 0) << c.type;
    EXPECT_EQ(f.ids(1), std::vector<std::int32_t>{c.want}) << c.type << " " << c.value;
    Lines want{" Snap points to DEM-traced channels", " Input shapefile: " + f.shp};
    if (c.warned)
      want.insert(want.end(),
                  {"", " ERROR: SnapPointToChannel in ChannelNode_Module", " ID field is not integer"});
    EXPECT_EQ(cap.lines(), want) << c.type;
  }
}

TEST(SnapPointToChannel, MinimumAreaInEitherSearch) {
  for (const bool largest : {false, true}) {
    Fixture f;
    // Node 1 (0.5 km2) 20 from the point, node 2 (0.49 km2) 10 from it; node 3 (2 km2) out of reach.
    f.nodes({{50.0, 50.0, 1, 0.5f}, {60.0, 50.0, 2, 0.49f}, {190.0, 190.0, 3, 2.0f}});
    ASSERT_EQ(f.list.GetNodeAreaKm2(1), 0.5f);
    ASSERT_LT(f.list.GetNodeAreaKm2(2), 0.5f);
    f.points({{70.0, 50.0, 9}});
    ConsoleCapture cap;
    SnapPointToChannel(f.list, f.shp, "ID", 1, 100.0f, largest, 0.5f);
    EXPECT_EQ(f.ids(1), std::vector<std::int32_t>{9}) << largest;
    EXPECT_EQ(f.ids(2), std::vector<std::int32_t>{0}) << largest;
    // Without a minimum (a negative one counts as none) the nearer node 2 takes the nearest search;
    // the largest search takes node 1's channel, of the larger area.
    SnapPointToChannel(f.list, f.shp, "ID", 2, 100.0f, largest, -1.0f);
    EXPECT_EQ(f.ids(1), (std::vector<std::int32_t>{9, largest ? 9 : 0})) << largest;
    EXPECT_EQ(f.ids(2), (std::vector<std::int32_t>{0, largest ? 0 : 9})) << largest;
  }
}

TEST(SnapPointToChannel, LaterPointsOnOneNodeReplaceTheEarlierAndEveryLineIsWritten) {
  Fixture f;
  f.nodes({{50.0, 50.0}, {150.0, 150.0}});
  f.points({{52.0, 50.0, 4}, {48.0, 49.0, 5}});
  ConsoleCapture cap;
  SnapPointToChannel(f.list, f.shp, "ID", 1);
  EXPECT_EQ(f.ids(1), std::vector<std::int32_t>{5});
  EXPECT_EQ(f.table(), (Lines{" X,Y,ID", " 50.0,50.0,4", " 50.0,50.0,5"}));
  if (!testing::gdal_available()) return;
  testing::write_text_file(f.dir.file("snapped.csv"), testing::read_text_file(f.dir.file("snappedPoints")));
  const testing::CommandResult r = testing::ogrinfo_summary(f.dir.file("snapped.csv"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Feature Count: 2"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("ID: String"), std::string::npos) << r.output;
}

TEST(SnapPointToChannel, FeetListsConvertPointsAndTable) {
  Fixture f;
  f.nodes({{30.48, 60.96}});
  f.list.SetUnits('f');
  // 10 ft east of the node, in feet.
  f.points({{110.0, 200.0, 3}});
  ConsoleCapture cap;
  SnapPointToChannel(f.list, f.shp, "ID", 1);
  EXPECT_EQ(f.ids(1), std::vector<std::int32_t>{3});
  shapefile_reader_state().reset();
  const Lines t = f.table();
  ASSERT_EQ(t.size(), 2u);
  double x = 0.0, y = 0.0;
  ASSERT_EQ(std::sscanf(t[1].c_str(), " %lf,%lf", &x, &y), 2) << t[1];
  EXPECT_NEAR(x, 100.0, 1e-9);
  EXPECT_NEAR(y, 200.0, 1e-9);
}

TEST(SnapPointToChannel, FailuresLeaveTheArrays) {
  struct Case {
    const char* name;
    std::string shapefile;
    std::string field;
    std::int32_t column;
    bool extent;
    std::string message;
  };
  Fixture f;
  f.nodes({{50.0, 50.0}});
  f.points({{52.0, 50.0, 4}});
  const std::string nowhere = f.dir.file("nowhere");
  for (const Case& c :
       {Case{"column 0", f.shp, "ID", 0, true, " Barrier column 0 is outside 1 to 1"},
        Case{"column 2", f.shp, "ID", 2, true, " Barrier column 2 is outside 1 to 1"},
        Case{"field", f.shp, "PID", 1, true, " Cannot find field PID in " + f.shp},
        Case{"extent", f.shp, "ID", 1, false, " Channel network extent not defined"},
        Case{"shapefile", nowhere, "ID", 1, true, " ReadPointShapefile failed for " + nowhere}}) {
    f.nodes({{50.0, 50.0}});
    if (!c.extent) f.list.cellsize = 0.0;
    ConsoleCapture cap;
    SnapPointToChannel(f.list, c.shapefile, c.field, c.column);
    EXPECT_EQ(f.list.status, -1) << c.name;
    const Lines got = cap.lines();
    ASSERT_GE(got.size(), 2u) << c.name;
    EXPECT_EQ(got[got.size() - 2], " ERROR: SnapPointToChannel in ChannelNode_Module") << c.name;
    EXPECT_EQ(got.back(), c.message) << c.name;
    EXPECT_TRUE(f.ids(1).empty()) << c.name;
  }
}

TEST(SnapPointToChannel, UnwritableTableStillStoresTheIds) {
  Fixture f;
  f.nodes({{50.0, 50.0}});
  f.points({{52.0, 50.0, 4}});
  f.list.path = f.dir.file("missing") + "/";
  ConsoleCapture cap;
  SnapPointToChannel(f.list, f.shp, "ID", 1);
  EXPECT_EQ(f.list.status, -1);
  EXPECT_EQ(f.ids(1), std::vector<std::int32_t>{4});
  const Lines got = cap.lines();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[3], " ERROR: SnapPointToChannel in ChannelNode_Module");
  EXPECT_EQ(got[5], " FILE: " + f.dir.file("missing") + "/snappedPoints");
}

// A disk that fills in the middle of the table (a file-size limit on a forked child): the IDs are
// still stored on the nodes, but no snappedPoints table stays, neither the cut one nor the older
// one of that name, no temporary is left, and the table is named as not written.
TEST(SnapPointToChannel, TableCutByAFullDiskLeavesNoTable) {
  Fixture f;
  f.nodes(junction_nodes());
  std::vector<SPoint> pts;
  for (int k = 1; k <= 20; ++k) pts.push_back({(k - 1) * kCell + 1.0, 102.0, 100.0 + k});
  f.points(pts);
  {
    ConsoleCapture quiet;
    SnapPointToChannel(f.list, f.shp, "ID", 1);
  }
  ASSERT_EQ(f.list.status, 0);
  const size_t whole = testing::read_binary_file(f.dir.file("snappedPoints")).size();
  ASSERT_GT(whole, 300u);
  const std::set<std::string> before = testing::folder_listing(f.dir.path());
  ConsoleCapture cap;
  const int status = testing::call_with_file_limit(
      [&]() {
        failed_outputs().reset();
        f.nodes(junction_nodes());
        SnapPointToChannel(f.list, f.shp, "ID", 1);
        if (f.list.status != -1) return 2;
        if (f.ids(1) != std::vector<std::int32_t>{101}) return 3;
        return failed_outputs().names() == Lines{f.dir.file("snappedPoints")} ? 0 : 4;
      },
      static_cast<std::int64_t>(whole / 2));
  EXPECT_EQ(status, 0) << "2: success reported; 3: IDs not stored; 4: the table was not named";
  std::set<std::string> expected = before;
  expected.erase("snappedPoints");
  EXPECT_EQ(testing::folder_listing(f.dir.path()), expected);
}

}  // namespace
}  // namespace kestrand
