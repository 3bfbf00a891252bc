/*
 * Exercises the reach network: its reach array and links, the ordering of upstream reaches,
 * lengths and distances to the outlet, and drainage areas. make_network turns vertices and down
 * links into a network, LinkUpstreamReaches derives the upstream lists, and orderReaches sorts
 * them with the areas that area_km2 finds. An area comes from a field or, without one, from an
 * accumulation grid named by demPath and demID. Module-level state is shared between networks, so
 * the fixture resets it around each test. Reaches count from 1, but the segment vector counts from
 * 0.
 */
#include "channel/network/channel_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "inputfile/field_entry.h"
#include "tests/support/console_capture.h"
#include "tests/support/reach_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::make_network;
using testing::ReachFields;
using testing::ReachLine;
using testing::TempDir;
using Lines = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

// Rows count down from the top edge at y = 1000, columns from x = 0. Point (15, 25) falls in
// column 15 / 10 + 1 = 2 and row 100 - 25 / 10 = 98, with whole-number division.
GRID_HEADER frame10() {
  GRID_HEADER h;
  h.SetHeader(100, 100, 0.0, 0.0, 10.0);
  return h;
}

// A reach array that the test sets directly.
class ChannelNetworkTest : public ::testing::Test {
 protected:
  // The module state belongs to no single network, so it is cleared before and after each test to
  // keep one test's leftovers out of the next.
  void SetUp() override { channel_network_module_state().reset(); }
  void TearDown() override { channel_network_module_state().reset(); }
  TempDir dir_;
};

// Only the first numUp entries count, and numUp must not exceed the length of upReach or the range
// runs past its end.
Ids up_list(const CHANNELNETWORK_TYPE& net, std::int64_t r) {
  return Ids(net.reach[r].upReach.begin(), net.reach[r].upReach.begin() + net.reach[r].numUp);
}

// --- reach array --------------------------------------------------------------------------------

TEST_F(ChannelNetworkTest, InitReachesGivesFreshRecordsAndEmptyArraysForNoCount) {
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(), {{1, {{5, 5}, {5, 15}}}, {2, {{5, 15}, {5, 25}}}});
  // A marker that must disappear: calling initReaches without a count sizes the array by the two
  // records and starts each reach afresh.
  net.reach[1].downReach = 7;
  net.initReaches();
  ASSERT_EQ(net.status, 0);
  ASSERT_EQ(net.reach.size(), 2);
  EXPECT_EQ(net.reach[1].downReach, 0);
  EXPECT_EQ(net.reach[1].numUp, 0);
  EXPECT_TRUE(net.reach[1].upReach.empty());
  EXPECT_FALSE(net.reach[1].rightWingArea.has_value());
  EXPECT_EQ(net.reach[1].lengthLink, nullptr);
  // Zero and negative counts are valid requests for an empty array. It still counts as allocated,
  // unlike the released array that DownReach reports.
  for (std::int64_t count : {0, -3}) {
    net.initReaches(count);
    EXPECT_EQ(net.status, 0);
    EXPECT_TRUE(net.reach.allocated());
    EXPECT_EQ(net.reach.size(), 0);
  }
}

TEST_F(ChannelNetworkTest, DownReachOutOfRangeIsSilentAndAMissingArrayIsReportedEveryCall) {
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(), {{1, {{5, 5}, {5, 15}}, 0}, {2, {{5, 15}, {5, 25}}, 1}});
  ConsoleCapture cap;
  EXPECT_EQ(net.DownReach(2), 1);
  EXPECT_EQ(net.DownReach(0), -1);
  EXPECT_EQ(net.DownReach(3), -1);
  EXPECT_TRUE(cap.lines().empty());
  net.reach.release();
  EXPECT_EQ(net.DownReach(1), -1);
  // Index 0 is reported now although it was silent before, so the allocation check runs ahead of
  // the range check.
  EXPECT_EQ(net.DownReach(0), -1);
  const Lines once = {"", " ERROR: DownReach in ChannelNetwork_Module", " Reach array is not allocated"};
  Lines twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(cap.lines(), twice);
}

TEST_F(ChannelNetworkTest, UpstreamReachesCopiesTheList) {
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(),
               {{1, {{5, 5}, {5, 15}}, 0}, {2, {{5, 15}, {5, 25}}, 1}, {3, {{5, 15}, {15, 25}}, 1}});
  net.LinkUpstreamReaches();
  std::int32_t count = -5;
  Ids list = {99};
  net.UpstreamReaches(1, count, list);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list, (Ids{2, 3}));
  net.UpstreamReaches(2, count, list);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(list.empty());
  // A count without a list: status -1, no list.
  net.reach[2].numUp = 1;
  net.UpstreamReaches(2, count, list);
  EXPECT_EQ(net.status, -1);
  EXPECT_TRUE(list.empty());
}

// --- links and order ----------------------------------------------------------------------------

// Reaches 2, 7 and 9 drain into reach 5, whose last vertex lies at (55, 505); 7 and 9 begin there,
// 2 begins halfway up reach 5. Areas: reach 2 3.0, reach 7 1.5, reach 9 4.0 km2.
std::vector<ReachLine> junction_reaches() {
  std::vector<ReachLine> r;
  // All nine records exist so that a reach's id equals its record number; the entries overwritten
  // below sit at id - 1.
  for (std::int32_t id = 1; id <= 9; ++id) {
    const double x = 500.0 + 20.0 * id;  // isolated reaches, one column apart
    r.push_back({id, {{x + 5, 15}, {x + 5, 25}}, 0, 1.0});
  }
  r[4] = {5, {{55, 105}, {55, 305}, {55, 505}}, 0, 10.0};
  r[1] = {2, {{55, 305}, {155, 305}}, 5, 3.0};
  r[6] = {7, {{55, 505}, {25, 705}}, 5, 1.5};
  r[8] = {9, {{55, 505}, {95, 705}}, 5, 4.0};
  return r;
}

struct AreaSource {
  const char* name;
  ReachFields fields;
  bool grid;  // areas from an "accum_" grid instead of a field
};

// Position beats area: reach 2 has 3.0 km2, more than reach 7's 1.5, but goes last because it does
// not begin in the cell where reach 5 ends. Within the end cell, 9 with 4.0 precedes 7.
TEST_F(ChannelNetworkTest, LinkAppendsInRecordOrderAndOrderPutsTheEndCellGroupFirstByArea) {
  const std::vector<AreaSource> sources = {
      {"R4 field AREA_SQKM", ReachFields().area("AREA_SQKM", "R4"), false},
      {"R8 field AREA_KM2 found by name", ReachFields().area("AREA_KM2", "R8"), false},
      {"accumulation grid", ReachFields(), true},
  };
  for (const AreaSource& src : sources) {
    SCOPED_TRACE(src.name);
    channel_network_module_state().reset();
    CHANNELNETWORK_TYPE net;
    const std::vector<ReachLine> reaches = junction_reaches();
    make_network(net, frame10(), reaches, src.fields);
    if (src.fields.areaName == "AREA_SQKM") net.areaField = 2;
    if (src.grid) {
      // Contributing cells at vertex 2 of each reach: km2 / 0.0001.
      std::vector<std::vector<float>> rows(100, std::vector<float>(100, 1.0f));
      for (const ReachLine& l : reaches) {
        int c = 0, r = 0;
        frame10().GetColRow(l.xy[1].first, l.xy[1].second, c, r);
        // A 10 m cell covers 0.0001 km2, so 4.0 km2 becomes about 40000 contributing cells at
        // reach 9's second vertex.
        rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = static_cast<float>(*l.area / 0.0001);
      }
      testing::write_tiny_flt(dir_.file("accum_t"), rows, 0.0, 0.0, 10.0);
      // The grid's file name is built from these two: the folder with its trailing slash, the
      // prefix accum_ and the id t.
      net.demPath = dir_.path() + "/";
      net.demID = "t";
    }
    net.LinkUpstreamReaches();
    EXPECT_EQ(up_list(net, 5), (Ids{2, 7, 9}));
    EXPECT_EQ(net.reach[5].numUp, 3);
    ConsoleCapture cap;
    net.orderReaches();
    EXPECT_EQ(net.status, 0);
    EXPECT_EQ(up_list(net, 5), (Ids{9, 7, 2}));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
  }
}

// A contributing-area grid cut short (a killed run's accum_) is a grid the order needs: one report
// of the failed read, one of the area, status -1, and the lists stay as linked.
TEST_F(ChannelNetworkTest, OrderEndsAfterOneReportWhenTheAreaGridCannotBeRead) {
  channel_network_module_state().reset();
  CHANNELNETWORK_TYPE net;
  const std::vector<ReachLine> reaches = junction_reaches();
  make_network(net, frame10(), reaches);
  testing::write_tiny_flt(dir_.file("accum_t"),
                          std::vector<std::vector<float>>(100, std::vector<float>(100, 1.0f)), 0.0, 0.0,
                          10.0);
  // Keeps 40 of the 100 rows: 100 columns of 4 bytes make 400 bytes a row, so 16000 of 40000 bytes
  // remain.
  std::filesystem::resize_file(dir_.file("accum_t.flt"), 100 * 4 * 40);
  net.demPath = dir_.path() + "/";
  net.demID = "t";
  net.LinkUpstreamReaches();
  ConsoleCapture cap;
  net.orderReaches();
  EXPECT_EQ(net.status, -1);
  EXPECT_EQ(up_list(net, 5), (Ids{2, 7, 9}));
  const Lines lines = cap.lines();
  // Sorting stops at the first failed read. Without that, further comparisons would add area
  // reports of their own, as happens with a field of the wrong type.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " ERROR: FUNCTION area_km2 in ChannelNetwork_Module"), 1)
      << cap.text();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind(" ERROR", 0) == 0; }),
            2)
      << cap.text();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), " readGrid failed for accumGrid");
  // A later order of the same run fails at once, with the same one report.
  cap.clear();
  // The failed read is remembered: the grid reader's own error is gone from the output and just
  // the area report remains.
  net.orderReaches();
  EXPECT_EQ(net.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: FUNCTION area_km2 in ChannelNetwork_Module",
                                " readGrid failed for accumGrid"}));
}

TEST_F(ChannelNetworkTest, OrderKeepsEqualAreasInIndexOrderAndPutsUnknownAreasLast) {
  CHANNELNETWORK_TYPE net;
  // Four reaches join reach 1 at its last vertex; areas 2, 5, 2 and -1 (unknown).
  make_network(net, frame10(),
               {{1, {{5, 5}, {5, 105}}, 0, 9.0},
                {2, {{5, 105}, {5, 205}}, 1, 2.0},
                {3, {{5, 105}, {105, 205}}, 1, 5.0},
                {4, {{5, 105}, {205, 205}}, 1, 2.0},
                {5, {{5, 105}, {305, 205}}, 1, -1.0}},
               ReachFields().area("AREA_KM2", "R4"));
  net.LinkUpstreamReaches();
  // Entries swap only when the later area is strictly larger: 2, 5, 2, -1 becomes 5, 2, 2, -1,
  // with reach 2 still ahead of reach 4. An unknown area sorts last simply because -1 is the
  // lowest value.
  net.orderReaches();
  EXPECT_EQ(up_list(net, 1), (Ids{3, 2, 4, 5}));
}

// An area that fails is asked for again at every comparison of the exchange sort: three entries in
// one group, none ever exchanged, is one pass of two comparisons of two areas each.
TEST_F(ChannelNetworkTest, OrderReportsAFailingAreaAtEveryComparison) {
  CHANNELNETWORK_TYPE net;
  // The three tributaries begin at y = 55, 65 and 75, none in the end cell at y = 105, so they
  // form one group. The I4 field makes each area fail with -1, and equal values are not exchanged.
  make_network(net, frame10(),
               {{1, {{5, 5}, {5, 105}}, 0, 9.0},
                {2, {{5, 55}, {105, 55}}, 1, 2.0},
                {3, {{5, 65}, {105, 65}}, 1, 5.0},
                {4, {{5, 75}, {105, 75}}, 1, 7.0}},
               ReachFields().area("AREA_KM2", "I4"));
  net.LinkUpstreamReaches();
  ConsoleCapture cap;
  net.orderReaches();
  // Unlike an unreadable grid, a wrong field type does not fail the ordering.
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(up_list(net, 1), (Ids{2, 3, 4}));
  const Lines one = {"", " ERROR: FUNCTION area_km2 in ChannelNetwork_Module", " Field type is not real"};
  Lines want;
  for (int k = 0; k < 4; ++k) want.insert(want.end(), one.begin(), one.end());
  EXPECT_EQ(cap.lines(), want);
}

// The ordering against the plain exchange sort of the description on seeded random junctions.
TEST_F(ChannelNetworkTest, OrderMatchesThePlainExchangeSortOnRandomJunctions) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Areas are drawn from just five values, so ties among up to 12 tributaries are common and the
    // order of equal entries gets tested.
    std::uniform_int_distribution<int> count(2, 12), area(0, 4), where(0, 2);
    const int k = count(rng);
    std::vector<ReachLine> reaches = {{1, {{5, 5}, {5, 105}}, 0, 50.0}};
    for (int j = 0; j < k; ++j) {
      // Begins at the end cell (two positions in it) or lower down reach 1.
      const int w = where(rng);
      const double y = w == 0 ? 105.0 : (w == 1 ? 101.0 : 55.0);
      reaches.push_back({j + 2, {{5, y}, {105.0 + 10 * j, 305}}, 1, static_cast<double>(area(rng))});
    }
    CHANNELNETWORK_TYPE net;
    make_network(net, frame10(), reaches, ReachFields().area("AREA_KM2", "R4"));
    // The shuffled upstream list, so the sort starts from any order.
    Ids list;
    for (int j = 0; j < k; ++j) list.push_back(j + 2);
    std::shuffle(list.begin(), list.end(), rng);
    // Set directly, because LinkUpstreamReaches would append the reaches in record order and undo
    // the shuffle.
    net.reach[1].upReach = list;
    net.reach[1].numUp = k;
    // Reference: split by cell, exchange sort until no exchange.
    Ids a, b;
    // Comparing rows is enough here, as the end of reach 1 and the first vertices of its
    // tributaries all lie in column 1.
    for (std::int64_t u : list)
      (net.segment[static_cast<size_t>(u - 1)].row[0] == net.segment[0].row[1] ? a : b).push_back(u);
    auto area_of = [&](std::int64_t u) {
      return static_cast<float>(*reaches[static_cast<size_t>(u - 1)].area);
    };
    // Runs until a full pass over both groups changes nothing. The strict comparison is needed for
    // that to end: swapping equal areas would go on for ever.
    for (bool changed = true; changed;) {
      changed = false;
      for (Ids* g : {&a, &b})
        for (size_t m = 0; m + 1 < g->size(); ++m)
          if (area_of((*g)[m + 1]) > area_of((*g)[m])) {
            std::swap((*g)[m], (*g)[m + 1]);
            changed = true;
          }
    }
    a.insert(a.end(), b.begin(), b.end());
    net.orderReaches();
    EXPECT_EQ(up_list(net, 1), a);
  }
}

// --- geometry -----------------------------------------------------------------------------------

TEST_F(ChannelNetworkTest, NodeCountLeavesOutEachJunctionVertexOnce) {
  // Reaches 1 and 2 have 5 + 4 = 9 vertices and share (5, 45), which leaves 8. Reach 3 has no
  // vertices and adds nothing.
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(),
               {{1, {{5, 5}, {5, 15}, {5, 25}, {5, 35}, {5, 45}}, 0},
                {2, {{5, 45}, {15, 55}, {25, 65}, {35, 75}}, 1},
                {3, {}, 0}});
  EXPECT_EQ(net.NetworkNodeCount(), 8);
  CHANNELNETWORK_TYPE empty;
  make_network(empty, frame10(), {});
  EXPECT_EQ(empty.reach.size(), 0);
  EXPECT_EQ(empty.NetworkNodeCount(), 0);
}

TEST_F(ChannelNetworkTest, ReachNodesAndVertices) {
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(), {{1, {{5, 5}, {15, 25}}, 0}});
  // -9999 means a valid reach with no node set yet; -1 means that the reach does not exist.
  EXPECT_EQ(net.ReachStartNode(1), -9999);
  EXPECT_EQ(net.ReachStartNode(0), -1);
  EXPECT_EQ(net.ReachEndNode(2), -1);
  net.SetReachNodes(1, 11, 12);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(net.ReachStartNode(1), 11);
  EXPECT_EQ(net.ReachEndNode(1), 12);
  std::vector<double> x = {1.0}, y;
  std::vector<std::int32_t> c, r;
  net.ReachVertices(1, x, y, &c, &r);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(x, (std::vector<double>{5, 15}));
  EXPECT_EQ(y, (std::vector<double>{5, 25}));
  EXPECT_EQ(c, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(r, (std::vector<std::int32_t>{100, 98}));
  // Column and row outputs are optional. An invalid reach clears the coordinate list rather than
  // leaving the previous reach's points in it.
  net.ReachVertices(2, x, y);
  EXPECT_EQ(net.status, -1);
  EXPECT_TRUE(x.empty());
  EXPECT_EQ(net.ReachPointCount(1), 2);
}

// --- reach attributes ---------------------------------------------------------------------------

TEST_F(ChannelNetworkTest, CalcToOutletSumsTheLengthsBelowEachReach) {
  CHANNELNETWORK_TYPE net;
  // A chain of 100, 200 and 300 m from the outlet up; a one-vertex reach; a reach below which the
  // link names no reach (-1), with one above it.
  make_network(net, frame10(),
               {{1, {{5, 5}, {5, 105}}, 0},
                {2, {{5, 105}, {5, 205}, {5, 305}}, 1},
                {3, {{5, 305}, {185, 305}, {185, 425}}, 2},
                {4, {{505, 505}}, 0},
                {5, {{605, 5}, {605, 55}}, -1},
                {6, {{605, 55}, {605, 95}}, 5}});
  // A LENGTH_M field of the shapefile is replaced by the computed lengths.
  net.AddField({field_entry("LENGTH_M", "R4", 12, 2)});
  net.lengthField = net.fieldNumber("LENGTH_M");
  net.LinkUpstreamReaches();
  ConsoleCapture cap;
  net.CalcToOutlet();
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  ASSERT_GT(net.toOutletField, 0);
  // lengthField now points at the new field, so later length reads use the computed values instead
  // of LENGTH_M.
  EXPECT_EQ(net.GetFieldName(net.lengthField), "REACHLEN_M");
  EXPECT_EQ(net.field(net.toOutletField).type, "R8");
  EXPECT_EQ(net.field(net.toOutletField).width, 12);
  EXPECT_EQ(net.field(net.toOutletField).decCnt, 2);
  // A reach's own length is left out: reach 3 gets 200 + 100 = 300. Reach 5 has no known outlet,
  // and reach 6 inherits -9999 although its own link is valid.
  const std::vector<double> toOutlet = {0.0, 100.0, 300.0, 0.0, -9999.0, -9999.0};
  // Lengths do not depend on the links, so reaches 5 and 6 still get theirs. Reach 3 bends: 180 +
  // 120 = 300.
  const std::vector<float> lengths = {100.0f, 200.0f, 300.0f, 0.0f, 50.0f, 40.0f};
  for (std::int64_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(net.DistanceToOutlet(i), toOutlet[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(net.Length_m(i), lengths[static_cast<size_t>(i - 1)]) << i;
  }
}

TEST_F(ChannelNetworkTest, FieldGettersFallBackToTheirNamesAndReportWhenMissing) {
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(), {{1, {{5, 5}, {5, 105}}, 0}});
  net.AddField({field_entry("Width", "R4", 12, 2)});
  net.WriteR4Value(net.fieldNumber("Width"), 1, 3.5f);
  ConsoleCapture cap;
  EXPECT_EQ(net.Width(1), 3.5f);
  EXPECT_EQ(net.Width(2), -1.0f);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(net.Gradient(1), -1.0f);
  EXPECT_EQ(net.Length_m(1), -1.0f);
  EXPECT_EQ(net.DistanceToOutlet(1), -9999.0);
  EXPECT_EQ(net.DistanceToOutlet(0), -9999.0);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: Gradient function in ChannelNetwork_Module",
                   " Gradient was not included in the list of requested attributes", "",
                   " ERROR: Length_m function in ChannelNetwork_Module",
                   " Length was not included in the requested attribute list", "",
                   " ERROR: DistanceToOutlet function in ChannelNetwork", " toOutletField not set"}));
}

TEST_F(ChannelNetworkTest, AreaFromFieldsOfRealTypeOnly) {
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(), {{1, {{5, 5}, {5, 105}}, 0, 0.1}}, ReachFields().area("AREA_SQKM", "R8"));
  net.areaField = 2;
  EXPECT_EQ(net.area_km2(1), 0.1f);  // narrowed to 4 bytes
  EXPECT_EQ(net.area_km2(2), -1.0f);
  // Whole-number areas are not converted: the I4 field holding 4 yields -1 and a report.
  CHANNELNETWORK_TYPE ints;
  make_network(ints, frame10(), {{1, {{5, 5}, {5, 105}}, 0, 4.0}}, ReachFields().area("AREA_SQKM", "I4"));
  ints.areaField = 2;
  ConsoleCapture cap;
  EXPECT_EQ(ints.area_km2(1), -1.0f);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: FUNCTION area_km2 in ChannelNetwork_Module", " Field type is not real"}));
}

TEST_F(ChannelNetworkTest, AreaFromTheAccumulationGrid) {
  // The 7.0 background differs from the one marked cell, so sampling a wrong cell would give
  // 0.0007 instead of 0.025.
  std::vector<std::vector<float>> rows(100, std::vector<float>(100, 7.0f));
  rows[97][0] = 250.0f;  // column 1, row 98: vertex 2 of reach 1
  testing::write_tiny_flt(dir_.file("accum_t"), rows, 0.0, 0.0, 10.0);
  CHANNELNETWORK_TYPE net;
  // Reach 2's vertex 2 lies outside the grid (its cell is set by hand, as no reader keeps it).
  make_network(net, frame10(), {{1, {{5, 5}, {5, 25}}, 0}, {2, {{5, 5}}, 0}, {3, {{5, 5}, {5, 15}}, 0}});
  // segment counts from 0, so index 2 is reach 3. Column 101 lies just past the 100 columns, and
  // the value taken there is nodata.
  net.segment[2].col[1] = 101;
  net.demPath = dir_.path() + "/";
  net.demID = "t";
  ConsoleCapture cap;
  EXPECT_FLOAT_EQ(net.area_km2(1), 0.025f);
  EXPECT_EQ(net.area_km2(3), -9999.0f * 0.0001f);  // the grid's nodata times the cell area
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  // Reach 2 has one vertex, so there is no second vertex at which to sample the grid.
  EXPECT_EQ(net.area_km2(2), -1.0f);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: FUNCTION area_km2 in ChannelNetwork_Module", " vertices failed"}));
}

TEST_F(ChannelNetworkTest, AreaWithoutGridNamesOrGridFailsWithItsReport) {
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(), {{1, {{5, 5}, {5, 25}}, 0}});
  {
    ConsoleCapture cap;
    EXPECT_EQ(net.area_km2(1), -1.0f);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: FUNCTION area_km2 in ChannelNetwork_Module",
                                  " Reach drainage area unknown"}));
  }
  net.demPath = dir_.path() + "/";
  net.demID = "t";
  ConsoleCapture cap;
  EXPECT_EQ(net.area_km2(1), -1.0f);
  const Lines failed = {"", " ERROR: FUNCTION area_km2 in ChannelNetwork_Module",
                        " readGrid failed for accumGrid"};
  Lines first = cap.lines();
  ASSERT_GE(first.size(), 3u);
  // The grid reader reports first and in its own words, so only the last three lines are compared;
  // the size check above keeps end() - 3 valid.
  EXPECT_EQ(Lines(first.end() - 3, first.end()), failed);
  EXPECT_NE(cap.text().find("ReadGrid in Grid_Module"), std::string::npos);
  // Later calls report at once without reading again.
  cap.clear();
  EXPECT_EQ(net.area_km2(1), -1.0f);
  EXPECT_EQ(cap.lines(), failed);
}

}  // namespace
}  // namespace kestrand
