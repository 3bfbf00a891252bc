// The node point table: node numbers, positions and links, and the DEM it needs for attributes.
#include "channel/attributes/node_point_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

TEST(createNodePoints, TableWithNodeNumbersAndLinks) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  testing::build_list(list, {{0, 100.0, 200.0}, {1, 110.0, 200.0}, {1, 100.0, 210.0}, {2, 120.0, 200.0}});
  list.node[2].dx = 1.5;
  POINTVECTORTYPE table;
  createNodePoints(list, table);
  ASSERT_EQ(table.status, 0);
  ASSERT_EQ(table.RecordCount(), 4);
  const std::int32_t f = table.fieldNumber("NodeNum");
  ASSERT_GT(f, 0);
  EXPECT_EQ(table.FieldType(f), "I8");
  for (std::int64_t k = 1; k <= 4; ++k) {
    std::int64_t v = 0;
    table.ReadI8Value(f, k, v);
    EXPECT_EQ(v, k);
    EXPECT_EQ(table.PointID(k), k);
  }
  // A point lies at its node's position (the smoothed one, as the node CSV's X gives it and reach
  // vertices lie), not at the cell position; its offsets are in it already.
  double x = 0, y = 0;
  table.PointXY(2, x, y);
  // Node 2's cell position 110 on 10 m cells, its cell's centre 115, its offset 1.5.
  EXPECT_EQ(x, list.GetNodeX(2));
  EXPECT_EQ(x, 116.5);
  table.PointXY(2, x, y, true);
  EXPECT_EQ(x, 116.5);
  EXPECT_EQ(table.DownstreamPoint(2), 1);
  EXPECT_EQ(table.UpstreamPointCount(1), 2);
  EXPECT_EQ(table.UpstreamPoint(1, 1), 2);
  EXPECT_EQ(table.UpstreamPoint(1, 2), 3);
  EXPECT_EQ(table.UpstreamPoint(2), 4);

  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not available";
  const std::string shp = t.file("nodes_x");
  table.WritePointShapefile(shp);
  ASSERT_EQ(table.status, 0);
  const testing::CommandResult r = testing::ogrinfo_summary(shp + ".shp");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Geometry: Point"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Feature Count: 4"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("NodeNum: Integer64 (12.0)"), std::string::npos) << r.output;
}

TEST(createNodePoints, OneOutletGivesOnePoint) {
  CHANNELNODELIST_TYPE list;
  testing::build_list(list, {{0, 5.0, 5.0}});
  POINTVECTORTYPE table;
  createNodePoints(list, table);
  ASSERT_EQ(table.status, 0);
  ASSERT_EQ(table.RecordCount(), 1);
  std::int64_t v = 0;
  table.ReadI8Value(table.fieldNumber("NodeNum"), 1, v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(table.UpstreamPointCount(1), 0);
  EXPECT_EQ(table.point[0].downstream.size(), 0u);
}

TEST(createNodePoints, AttributesWithoutDemFail) {
  CHANNELNODELIST_TYPE list;
  testing::build_list(list, {{0, 5.0, 5.0}, {1, 15.0, 5.0}});
  list.status = 0;
  POINTVECTORTYPE table = newPointVectorObject(5);
  std::vector<ATTRIBUTETYPE> attributes{new_list_entry("WIDTH", true)};
  ConsoleCapture cap;
  createNodePoints(list, table, &attributes);
  EXPECT_EQ(table.status, -1);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: createNodePoints in ChannelNode_Module", " Need DEM as argument"}));
}

}  // namespace
}  // namespace kestrand
