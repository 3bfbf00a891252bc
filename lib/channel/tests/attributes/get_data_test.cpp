#include "channel/attributes/get_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "channel/attributes/get_data_rules.h"
#include "channel/attributes/node_point_table.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/tests/node_list_test_support.h"
#include "channel/tests/table_cells_test_support.h"
#include "datatable/table_open.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::i4;
using testing::r4;
using testing::r8;
using Lines = std::vector<std::string>;

ATTRIBUTETYPE entry(const std::string& name, std::vector<std::string> args = {}, std::string type = "R4") {
  ATTRIBUTETYPE a = new_list_entry(name, true);
  a.argument = std::move(args);
  a.type = std::move(type);
  if (a.type[0] == 'I') a.decCnt = 0;
  return a;
}

bool has_line(const Lines& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// A chain 1 (outlet) <- 2 <- 3 <- 4, 10 m apart going north, as two reaches: reach 1 from node 2
// (end) down to node 1 (start), reach 2 from node 4 down to node 3, which drains to node 2.
// Lengths 10, 20, 30, 40; elevations 100, 110, 120, 130; node 3 smoothed 3 m east of its cell.
struct TwoReaches {
  CHANNELNODELIST_TYPE list;
  DEM_TYPE dem;
  TwoReaches() {
    testing::build_list(list, {{0, 0.0, 0.0}, {1, 0.0, 10.0}, {2, 0.0, 20.0}, {3, 0.0, 30.0}});
    for (std::int64_t i = 1; i <= 4; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      nd.length = 10.0f * static_cast<float>(i);
      nd.elev = 90.0f + 10.0f * static_cast<float>(i);
      nd.channel_id = 1;
      nd.to_outlet = 10.0 * static_cast<double>(i - 1);
      nd.to_source = 10.0 * static_cast<double>(4 - i);
    }
    list.node[3].dx = 3.0;
    dem.SetHeader(10, 10, 0.0, 0.0, 10.0);
  }
  // A line table of the two reaches with one field per entry (nodata in every record).
  LINEVECTORTYPE lines(const std::vector<ATTRIBUTETYPE>& fields) const {
    LINEVECTORTYPE t;
    ConsoleCapture quiet;  // the duplicate-name lines of repeated fields
    NewDataTable(t, std::nullopt, fields, 2);
    t.initializeSegments();
    t.SetLineStartNode(1, 1);
    t.SetLineEndNode(1, 2);
    t.SetLineStartNode(2, 3);
    t.SetLineEndNode(2, 4);
    return t;
  }
  // A point table of the nodes `ids` (one record each).
  POINTVECTORTYPE points(const std::vector<ATTRIBUTETYPE>& fields,
                         const std::vector<std::int64_t>& ids) const {
    POINTVECTORTYPE t = newPointVectorObject(static_cast<std::int64_t>(ids.size()), fields);
    for (size_t k = 0; k < ids.size(); ++k) t.setPointID(static_cast<std::int64_t>(k + 1), ids[k]);
    return t;
  }
};

TEST(GetData, StartNodeAndReachMeanRulesInReachAndPointMode) {
  TwoReaches f;
  // Widths 4, 6, 2, 0; gradients 0.2, 0.4, 0, 0.1; precipitation 0, 1, 2, 2.
  const float width[] = {4.0f, 6.0f, 2.0f, 0.0f};
  const float grad[] = {0.2f, 0.4f, 0.0f, 0.1f};
  const float precip[] = {0.0f, 1.0f, 2.0f, 2.0f};
  for (std::int64_t i = 1; i <= 4; ++i) {
    f.list.node[i].width.own(width[i - 1]);
    f.list.node[i].gradient.own(grad[i - 1]);
    f.list.node[i].precip.own(precip[i - 1]);
  }
  std::vector<ATTRIBUTETYPE> l = {
      entry("ID", {}, "I4"),       entry("ELEV_M"),           entry("WIDTH"), entry("GRADIENT"),
      entry("MEAN ANNUAL PRECIP"), entry("CHANNEL", {}, "I4")};
  LINEVECTORTYPE reaches = f.lines(l);
  {
    ConsoleCapture cap;
    GetData(f.list, reaches, l, f.dem);
    ASSERT_EQ(f.list.status, 0) << cap.text();
    EXPECT_EQ(cap.lines(), (Lines{" GetData: Assigning Reach ID", " GetData: Assigning elevation to reaches",
                                  " GetData: Calculating channel widths for reaches",
                                  " GetData: Calculating channel gradient for reaches",
                                  " GetData: Calculating mean annual precipitation for reaches",
                                  " GetData: Assigning channel ID to reaches", " GetData done"}));
  }
  // Every node carries its reach's number, the start nodes included.
  const std::vector<std::int32_t> nodeReach = {1, 1, 2, 2};
  for (std::int64_t i = 1; i <= 4; ++i) EXPECT_EQ(f.list.GetNodeReach(i), nodeReach[i - 1]);
  EXPECT_EQ(i4(reaches, 1, 1), 1);
  EXPECT_EQ(i4(reaches, 1, 2), 2);
  EXPECT_EQ(r4(reaches, 2, 1), 100.0f);  // start node 1
  EXPECT_EQ(r4(reaches, 2, 2), 120.0f);  // start node 3
  EXPECT_FLOAT_EQ(r4(reaches, 3, 1), (4.0f * 10 + 6.0f * 20) / 30.0f);
  EXPECT_FLOAT_EQ(r4(reaches, 3, 2), 2.0f);               // the width 0 takes no part
  EXPECT_FLOAT_EQ(r4(reaches, 4, 2), 0.1f * 40 / 70.0f);  // the gradient 0 does
  EXPECT_FLOAT_EQ(r4(reaches, 5, 1), 1.0f);               // precipitation 0 is left out of a reach
  EXPECT_EQ(i4(reaches, 6, 2), 1);

  std::vector<ATTRIBUTETYPE> pl = l;
  POINTVECTORTYPE pts = f.points(pl, {1, 2, 3, 4});
  {
    ConsoleCapture cap;
    GetData(f.list, pts, pl, f.dem);
    ASSERT_EQ(f.list.status, 0) << cap.text();
  }
  EXPECT_EQ(i4(pts, 1, 3), 2);
  EXPECT_EQ(r4(pts, 2, 4), 130.0f);
  EXPECT_EQ(r4(pts, 3, 4), -9999.0f);  // a point width of 0 is not written
  EXPECT_EQ(r4(pts, 4, 3), 0.0f);      // a point gradient of 0 is
  EXPECT_EQ(r4(pts, 5, 1), 0.0f);      // and so is a point precipitation of 0
}

TEST(GetData, EmptyListFlagsAndFailingRule) {
  TwoReaches f;
  std::vector<ATTRIBUTETYPE> none;
  LINEVECTORTYPE t = f.lines({entry("ELEV_M")});
  {
    ConsoleCapture cap;
    GetData(f.list, t, none, f.dem);
    EXPECT_EQ(f.list.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" GetData done"}));
  }
  // Flags not both set: the field is left alone.
  std::vector<ATTRIBUTETYPE> l = {entry("ELEV_M")};
  l[0].nodeFlag = false;
  {
    ConsoleCapture cap;
    GetData(f.list, t, l, f.dem);
    EXPECT_EQ(f.list.status, 0);
    EXPECT_EQ(r4(t, 1, 1), -9999.0f);
  }
  // A failing rule stops the later attributes and the raster phase.
  l = {entry("ELEV_M"), entry("IP", {"INDEX FILE = c.txt"}), entry("AREA_KM2")};
  LINEVECTORTYPE t3 = f.lines(l);
  std::vector<RASTERTYPE> rasters(1);
  ConsoleCapture cap;
  GetData(f.list, t3, l, f.dem, &rasters);
  EXPECT_EQ(f.list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{" GetData: Assigning elevation to reaches", "",
                                " ERROR: GetData in ChannelNode_Module", " IP model suffix not resolved"}));
  EXPECT_EQ(r4(t3, 1, 2), 120.0f);    // written before the failure
  EXPECT_EQ(r4(t3, 3, 2), -9999.0f);  // never reached
}

// A list that has no reach numbers yet gets them first, each stored through the list's setter; a rule
// that fails afterwards still leaves the list's status -1, so a caller never takes it for success.
TEST(GetData, AFailedRuleOnAFreshListLeavesStatusMinusOne) {
  TwoReaches f;
  ASSERT_FALSE(f.list.node[1].reach);
  std::vector<ATTRIBUTETYPE> l = {entry("ELEV_M"), entry("IP", {"INDEX FILE = c.txt"})};
  LINEVECTORTYPE t = f.lines(l);
  ConsoleCapture cap;
  GetData(f.list, t, l, f.dem);
  EXPECT_EQ(f.list.status, -1) << cap.text();
  EXPECT_TRUE(has_line(cap.lines(), " IP model suffix not resolved")) << cap.text();
  EXPECT_FALSE(has_line(cap.lines(), " GetData done")) << cap.text();
  EXPECT_EQ(f.list.GetNodeReach(4), 2);  // the numbers stay
}

TEST(GetData, LengthsDistancesAndValleyWidthNames) {
  TwoReaches f;
  std::vector<ATTRIBUTETYPE> l = {entry("LENGTH", {"SNAP"}),
                                  entry("LENGTH_M"),
                                  entry("LENGTH", {"SNAP "}),
                                  entry("ToOutletKm", {}, "R8"),
                                  entry("ToSource", {"FROM MIDPOINT"}, "R8"),
                                  entry("DISTANCE TO SOURCE", {"DOWNSTREAM"}, "R8"),
                                  entry("ToMouth_km", {}, "R8"),
                                  entry("VALLEY WIDTH", {"2.5"}),
                                  entry("DOWN_X", {}, "R8"),
                                  entry("UP_Y", {}, "R8")};
  LINEVECTORTYPE t = f.lines(l);
  ConsoleCapture cap;
  GetData(f.list, t, l, f.dem);
  ASSERT_EQ(f.list.status, 0) << cap.text();
  const Lines lines = cap.lines();
  EXPECT_TRUE(has_line(lines, " GetData: Calculating reach lengths, snapped to DEM corners"));
  EXPECT_TRUE(has_line(lines, " GetData: Calculating valley width at 2.5 channel depths for reaches"));
  // Reach 1 ends at the outlet: node 2 to node 1. Reach 2 runs from node 4 to node 2, below its
  // start node 3, which is smoothed 3 m east.
  EXPECT_EQ(r4(t, 1, 1), 10.0f);
  EXPECT_EQ(r4(t, 1, 2), 20.0f);
  EXPECT_FLOAT_EQ(r4(t, 2, 2), static_cast<float>(2.0 * std::hypot(3.0, 10.0)));
  EXPECT_EQ(r4(t, 3, 2), 20.0f);
  EXPECT_DOUBLE_EQ(r8(t, 4, 2), 0.02);
  EXPECT_DOUBLE_EQ(r8(t, 5, 2), (0.0 + 10.0) / 2.0 * 0.001);
  EXPECT_DOUBLE_EQ(r8(t, 6, 2), 0.01);
  EXPECT_DOUBLE_EQ(r8(t, 7, 2), 0.0);  // no mouth distance: to_mouth is 0 here
  EXPECT_EQ(t.GetFieldName(8), "VALWID_3");
  EXPECT_EQ(r8(t, 9, 1), -1.0);  // below an outlet
  // Coordinates are node positions: the cell's centre, half the 10 m cell from the cell position
  // (0, 10) of node 2 and (0, 30) of node 4.
  EXPECT_EQ(r8(t, 9, 2), 5.0);  // node 2's x
  EXPECT_EQ(r8(t, 10, 2), 35.0);

  // Points: -1 of an out-of-range node stays -1 (not -0.001); a point table gets no lengths.
  std::vector<ATTRIBUTETYPE> pl = {entry("LENGTH"), entry("ToOutletKm", {}, "R8"),
                                   entry("LAKE ID", {}, "I4")};
  POINTVECTORTYPE pts = f.points(pl, {4, 99});
  ConsoleCapture cap2;
  GetData(f.list, pts, pl, f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_EQ(r4(pts, 1, 1), -9999.0f);
  EXPECT_DOUBLE_EQ(r8(pts, 2, 1), 0.03);
  EXPECT_EQ(r8(pts, 2, 2), -1.0);
  EXPECT_EQ(i4(pts, 3, 2), -9999);
}

TEST(GetData, ValleyArgumentsAndTheirErrors) {
  TwoReaches f;
  LINEVECTORTYPE t = f.lines({entry("X")});
  std::vector<ATTRIBUTETYPE> l = {entry("X")};
  GetDataContext c{.list = f.list, .table = t, .lines = &t, .attributes = l, .dem = f.dem, .n = 2};
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string message;
    float level = 5.0f;
    bool isHeight = false;
    bool byArea = false;
    bool byReach = true;
    bool makeRasters = false;
  };
  const Case cases[] = {
      {{}, true, "", 5.0f, false, false, true, false},
      {{"NUMDEPTHS = 2", "ELEVATION = 1"}, true, "", 1.0f, true, false, true, false},
      {{"ELEVATION = 1", "NUMDEPTHS = 2"}, true, "", 2.0f, false, false, true, false},
      {{"CHANNEL DEPTHS 3"}, false, " Error reading number of channel depths for valley width"},
      {{"BY AREA = yes"}, true, "", 5.0f, false, false, true, false},
      {{"BY AREA = YES", "OUTPUT = CHANNEL"}, true, "", 5.0f, false, true, false, false},
      {{"MAKE RASTERS = t", "OUTPUT FILE = CHANNEL"}, true, "", 5.0f, false, false, true, true},
      {{"MAKE RASTERS = no", "MINIMUM AREA = x"}, false, " Error reading minimum area cutoff"},
      {{"MAX SEARCH RADIUS = 4"}, true, "", 5.0f, false, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args.empty() ? "(none)" : k.args[0]);
    ValleyAttributeSettings s;
    ConsoleCapture cap;
    EXPECT_EQ(read_valley_arguments(c, k.args, s), k.ok);
    if (!k.ok) {
      EXPECT_EQ(cap.lines().back(), k.message);
      continue;
    }
    EXPECT_EQ(s.level, k.level);
    EXPECT_EQ(s.levelIsHeight, k.isHeight);
    EXPECT_EQ(s.byArea, k.byArea);
    EXPECT_EQ(s.byReach, k.byReach);
    EXPECT_EQ(s.makeRasters, k.makeRasters);
  }
  // A VALWID attribute at a height names its field by it; without nodes' valley widths no value.
  std::vector<ATTRIBUTETYPE> v = {entry("VALWID_x", {"ELEVATION = 3"})};
  LINEVECTORTYPE tv = f.lines(v);
  ConsoleCapture cap;
  GetData(f.list, tv, v, f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_TRUE(has_line(cap.lines(), " GetData: Calculating reach valley width at 3.0 meters above channel"));
  EXPECT_EQ(tv.GetFieldName(1), "VALWID_3");
  EXPECT_EQ(r4(tv, 1, 1), -9999.0f);
  // A valley-floor mask that cannot be made (no valley file) ends the call.
  std::vector<ATTRIBUTETYPE> p = {entry("POLYWID", {"FIELD"}), entry("ELEV_M")};
  LINEVECTORTYPE tp = f.lines(p);
  ConsoleCapture cap2;
  GetData(f.list, tp, p, f.dem);
  EXPECT_EQ(f.list.status, -1);
  EXPECT_EQ(cap2.lines().back(), " valleyFloorMask failed");
  EXPECT_EQ(r4(tp, 2, 1), -9999.0f);
}

// Two networks: 1 (outlet, 10 m) <- 2 (20) <- 3 (30, head), a tributary 4 (25) joining node 2 on
// channel 2; and 5 (outlet, 100) <- 6 (110) on channel 3.
void elevation_network(CHANNELNODELIST_TYPE& list) {
  testing::build_list(list, {{0, 0, 0}, {1, 0, 10}, {2, 0, 20}, {2, 10, 10}, {0, 50, 0}, {5, 50, 10}});
  const float elev[] = {10, 20, 30, 25, 100, 110};
  const std::int32_t channel[] = {1, 1, 1, 2, 3, 3};
  for (std::int64_t i = 1; i <= 6; ++i) {
    list.node[i].elev = elev[i - 1];
    list.node[i].channel_id = channel[i - 1];
  }
}

TEST(GetData, ElevationDifferencesToSourceOutletAndMouth) {
  CHANNELNODELIST_TYPE list;
  elevation_network(list);
  ASSERT_EQ(list.GetUpNode(2, 1), 3);
  DEM_TYPE dem;
  struct Case {
    std::vector<std::string> args;
    std::string field;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {{}, "ELEVDIF_M", {10, 20, 30, 25, 100, 110}},           // no reference: absolute elevations
      {{"SOURCE"}, "ELEVtoSRCm", {20, 10, 0, 0, 10, 0}},       // the channel heads 3, 4 and 6
      {{"TO OUTLET"}, "ELEVtoOUTm", {0, 10, 20, 15, 0, 10}},   // each to its own outlet
      {{"mouth", "UP"}, "ELEVtoMTHm", {0, 10, 20, 5, 0, 10}},  // 4 refers to node 2; UP ignored for points
      {{"SOURCE", "MOUTH"}, "ELEVtoMTHm", {0, 10, 20, 5, 0, 10}},  // the later walk overwrites
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    std::vector<ATTRIBUTETYPE> l = {entry("ELEVDIF_M", k.args)};
    POINTVECTORTYPE pts = newPointVectorObject(7, l);
    for (std::int64_t r = 1; r <= 7; ++r) pts.setPointID(r, r == 7 ? 99 : r);
    ConsoleCapture cap;
    GetData(list, pts, l, dem);
    ASSERT_EQ(list.status, 0) << cap.text();
    EXPECT_EQ(pts.GetFieldName(1), k.field);
    EXPECT_EQ(l[0].name, k.field);
    for (std::int64_t r = 1; r <= 6; ++r)
      EXPECT_EQ(r4(pts, 1, r), k.expected[static_cast<size_t>(r - 1)]) << r;
    EXPECT_EQ(r4(pts, 1, 7), -9999.0f);  // a node outside the list gets no value
  }
  // Reach mode: with SOURCE and UPSTREAM a reach gets its channel head's height above its end node.
  LINEVECTORTYPE t;
  std::vector<ATTRIBUTETYPE> l = {entry("ELEVATION DIFFERENCE", {"SOURCE", "UPSTREAM"}),
                                  entry("ELEVDIF_M", {"MOUTH"}), entry("ELEVDIF_M", {"OUTLET", "MIDPOINT"})};
  {
    ConsoleCapture quiet;
    NewDataTable(t, std::nullopt, l, 2);
  }
  t.initializeSegments();
  t.SetLineStartNode(1, 1);
  t.SetLineEndNode(1, 2);
  t.SetLineStartNode(2, 4);
  t.SetLineEndNode(2, 4);
  ConsoleCapture cap;
  GetData(list, t, l, dem);
  ASSERT_EQ(list.status, 0) << cap.text();
  EXPECT_EQ(r4(t, 1, 1), 10.0f);  // head 30 above end node 2 (20)
  EXPECT_EQ(r4(t, 1, 2), 0.0f);   // reach 2 is its own channel head
  EXPECT_EQ(r4(t, 2, 2), 5.0f);   // node 4 above the node it flows into
  EXPECT_EQ(r4(t, 3, 1), 5.0f);   // midpoint (10 + 20) / 2 above the outlet
}

TEST(GetData, NodePointsAndASecondTableReadItsOwnFields) {
  TwoReaches f;
  std::vector<ATTRIBUTETYPE> l = {entry("ELEV_M"), entry("CHANNEL", {}, "I4")};
  POINTVECTORTYPE pts;
  {
    ConsoleCapture cap;
    createNodePoints(f.list, pts, &l, nullptr, &f.dem);
    ASSERT_EQ(f.list.status, 0) << cap.text();
  }
  for (std::int64_t r = 1; r <= 4; ++r) {
    EXPECT_EQ(r4(pts, 1, r), f.list.GetNodeElevation(r));
    EXPECT_EQ(i4(pts, 2, r), 1);
  }
  // A reach table with an ID field of its own: "ID" copies that table's IDs.
  std::vector<ATTRIBUTETYPE> rl = {entry("REACH_CODE", {}, "I4"), entry("ID", {}, "I4"), entry("ELEV_M")};
  rl[0].calcFlag = false;
  LINEVECTORTYPE t = f.lines(rl);
  t.IDfield = 1;
  t.WriteI4Value(1, 1, 501);
  t.WriteI4Value(1, 2, 502);
  ConsoleCapture cap;
  GetData(f.list, t, rl, f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_EQ(i4(t, 2, 1), 501);
  EXPECT_EQ(i4(t, 2, 2), 502);
  EXPECT_EQ(r4(t, 3, 2), 120.0f);
}

}  // namespace
}  // namespace kestrand
