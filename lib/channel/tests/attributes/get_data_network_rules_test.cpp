// The network-index, channel-mean, barrier, water-mask, landscape-position, valley-index and
// wood-type rules of GetData.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "channel/attributes/get_data.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/tests/node_list_test_support.h"
#include "channel/tests/table_cells_test_support.h"
#include "channel/valley/valley_run.h"
#include "channel/valley/valley_width.h"
#include "datatable/table_open.h"
#include "grid/grid.h"
#include "grid/raster_writer.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::i4;
using testing::r4;
using testing::text;
using Lines = std::vector<std::string>;

ATTRIBUTETYPE entry(const std::string& name, std::vector<std::string> args = {}, std::string type = "R4") {
  ATTRIBUTETYPE a = new_list_entry(name, true);
  a.argument = std::move(args);
  a.type = std::move(type);
  if (a.type[0] == 'I') a.decCnt = 0;
  if (a.type[0] == 'C') a.decCnt = 0;
  return a;
}

// A list of nodes from (down, area in cells) rows with 1 km cells (an area in cells is its area in
// km2), every node 1 km from the next along y, each of length `length` metres.
void build(CHANNELNODELIST_TYPE& list, const std::vector<std::pair<std::int64_t, float>>& rows,
           float length = 1000.0f) {
  std::vector<testing::NodeRow> r;
  for (size_t k = 0; k < rows.size(); ++k)
    r.push_back({rows[k].first, 500.0, 500.0 + 1000.0 * static_cast<double>(k), rows[k].second});
  testing::build_list(list, r);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 20, 20, 1000.0);
  for (std::int64_t i = 1; i <= list.nnodes; ++i) list.node[i].length = length;
}

// Registers attribute column `name` holding `values` (node i at entry i - 1).
void add_column(CHANNELNODELIST_TYPE& list, const std::string& name, const std::vector<float>& values) {
  list.att_list.push_back(new_list_entry(name, true));
  for (std::int64_t n = 1; n <= list.nnodes; ++n)
    list.node[n].att_values.push_back(
        n >= 1 && static_cast<size_t>(n) <= values.size() ? values[static_cast<size_t>(n - 1)] : -1.0f);
}

POINTVECTORTYPE points(const std::vector<ATTRIBUTETYPE>& fields, const std::vector<std::int64_t>& ids) {
  POINTVECTORTYPE t = newPointVectorObject(static_cast<std::int64_t>(ids.size()), fields);
  for (size_t k = 0; k < ids.size(); ++k) t.setPointID(static_cast<std::int64_t>(k + 1), ids[k]);
  return t;
}

// Reaches given as (end node, start node) pairs.
LINEVECTORTYPE reaches(const std::vector<ATTRIBUTETYPE>& fields,
                       const std::vector<std::pair<std::int64_t, std::int64_t>>& es) {
  LINEVECTORTYPE t;
  ConsoleCapture quiet;
  NewDataTable(t, std::nullopt, fields, static_cast<std::int64_t>(es.size()));
  t.initializeSegments();
  for (size_t k = 0; k < es.size(); ++k) {
    t.SetLineEndNode(static_cast<std::int64_t>(k + 1), es[k].first);
    t.SetLineStartNode(static_cast<std::int64_t>(k + 1), es[k].second);
  }
  return t;
}

template <typename Table>
Lines run(CHANNELNODELIST_TYPE& list, Table& t, std::vector<ATTRIBUTETYPE>& l) {
  DEM_TYPE dem;
  dem.SetHeader(20, 20, 0.0, 0.0, 1000.0);
  ConsoleCapture cap;
  GetData(list, t, l, dem);
  return cap.lines();
}

TEST(GetDataNetwork, SlkIndexAndItsPrerequisites) {
  // Chain 1 (outlet) <- 2 <- 3 (source): distances to source 2, 1 and 0 km; elevations 90, 100, 100;
  // gradient 0.01 everywhere.
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 3.0f}, {1, 2.0f}, {2, 1.0f}});
  const double toSource[] = {2000.0, 1000.0, 0.0};
  const float elev[] = {90.0f, 100.0f, 100.0f};
  for (std::int64_t i = 1; i <= 3; ++i) {
    list.node[i].to_source = toSource[i - 1];
    list.node[i].elev = elev[i - 1];
    list.node[i].gradient.own(0.01f);
  }
  std::vector<ATTRIBUTETYPE> l = {entry("ToSource", {}, "R8"), entry("ELEVATION DIFFERENCE", {"TO SOURCE"}),
                                  entry("GRADIENT"), entry("SLK")};
  POINTVECTORTYPE pts = points(l, {1, 2, 3});
  const Lines out = run(list, pts, l);
  ASSERT_EQ(list.status, 0) << ::testing::PrintToString(out);
  EXPECT_NE(std::find(out.begin(), out.end(), " GetData: Calculating SLK Index for reaches"), out.end());
  EXPECT_EQ(r4(pts, 2, 1), 10.0f);
  EXPECT_FLOAT_EQ(r4(pts, 4, 1), static_cast<float>(0.01 * 2000.0 * std::log(2000.0) / 10.0));
  EXPECT_FLOAT_EQ(r4(pts, 4, 2), 6.9077554f);  // no elevation difference: ln L alone
  EXPECT_EQ(r4(pts, 4, 3), -9999.0f);          // at the source: no value

  struct Case {
    std::vector<ATTRIBUTETYPE> list;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{entry("SLK")}, "SLK INDEX requires that distance-to-source be calculated first"},
      {{entry("ELEVATION DIFFERENCE", {"TO SOURCE"}), entry("SLK_INDEX")},
       "SLK INDEX requires that distance-to-source be calculated first"},
      {{entry("ToSource", {}, "R8"), entry("SLK")},
       "SLK INDEX requires that elevation-to-source be calculated first"},
      {{entry("ToSource", {}, "R8"), entry("ELEVATION DIFFERENCE", {"TO SOURCE"}), entry("SLK")},
       "SLK INDEX requires that gradient be calculated first"},
  };
  for (const Case& c : cases) {
    std::vector<ATTRIBUTETYPE> cl = c.list;
    POINTVECTORTYPE t = points(cl, {1, 2});
    const Lines lines = run(list, t, cl);
    EXPECT_EQ(list.status, -1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " " + c.message);
  }
}

TEST(GetDataNetwork, UpstreamLengthAndChannelDensity) {
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 6.0f}, {1, 0.0f}, {2, 0.5f}});
  add_column(list, "UPCHANLEN", {12000.0f, 500.0f, 300.0f});
  add_column(list, "CHAN_DEN", {});
  std::vector<ATTRIBUTETYPE> l = {entry("UPCHANLEN"), entry("CHAN_DEN"),
                                  entry("CHAN_DEN", {"MIN AREA = 1.0"})};
  POINTVECTORTYPE pts = points(l, {1, 2, 3, 9});
  const Lines out = run(list, pts, l);
  ASSERT_EQ(list.status, 0) << ::testing::PrintToString(out);
  EXPECT_EQ(r4(pts, 1, 1), 12000.0f);
  EXPECT_FLOAT_EQ(r4(pts, 2, 1), 2.0f);
  EXPECT_EQ(r4(pts, 2, 2), -9999.0f);  // area 0
  EXPECT_FLOAT_EQ(r4(pts, 2, 3), 0.6f);
  EXPECT_EQ(r4(pts, 3, 3), -9999.0f);  // below the minimum area
  EXPECT_EQ(r4(pts, 1, 4), -9999.0f);  // a point that is no node: untouched

  struct Case {
    std::vector<std::string> columns;
    ATTRIBUTETYPE e;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"CHAN_DEN"}, entry("CHAN_DEN"), "Cannot locate field for UPCHANLEN to calculate CHAN_DEN"},
      {{"UPCHANLEN"}, entry("CHAN_DEN"), "Cannot locate field for CHAN_DEN"},
      {{"UPCHANLEN", "CHAN_DEN"},
       entry("CHAN_DEN", {"MINAREA = big"}),
       "Error reading minimum area for channel density"},
      {{"UPCHANLEN"}, entry("DOWNSTREAM SUM"), "Cannot locate field for DOWNSTREAM SUM"},
  };
  for (const Case& c : cases) {
    CHANNELNODELIST_TYPE cl;
    build(cl, {{0, 6.0f}});
    for (const std::string& name : c.columns) add_column(cl, name, {1.0f});
    std::vector<ATTRIBUTETYPE> al = {c.e};
    POINTVECTORTYPE t = points(al, {1});
    const Lines lines = run(cl, t, al);
    EXPECT_EQ(cl.status, -1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " " + c.message);
  }
}

// Outlet 1 with main stem 2 and tributary 3; node 2 with main stem 4 and tributary 5. Areas (km2)
// 100, 50, 10, 40, 6; every node 800 m long, 4 km in all.
void confluence_network(CHANNELNODELIST_TYPE& list) {
  build(list, {{0, 100.0f}, {1, 50.0f}, {1, 10.0f}, {2, 40.0f}, {2, 6.0f}}, 800.0f);
  add_column(list, "CONF_DEN", {});
}

TEST(GetDataNetwork, ConfluenceDensityByNumberRatioAndProbability) {
  channel_node_module_state().reset();
  CHANNELNODELIST_TYPE list;
  confluence_network(list);
  std::vector<ATTRIBUTETYPE> l = {entry("CONF_DEN", {"BY NUMBER"})};
  POINTVECTORTYPE pts = points(l, {1, 2, 3});
  run(list, pts, l);
  ASSERT_EQ(list.status, 0);
  EXPECT_FLOAT_EQ(r4(pts, 1, 1), 0.5f);         // two tributaries over 4 km
  EXPECT_FLOAT_EQ(r4(pts, 1, 2), 1.0f / 2.4f);  // one over 2.4 km
  EXPECT_EQ(r4(pts, 1, 3), 0.0f);               // a source: none over 0.8 km

  // Ratio 10 / 100 equals the threshold and does not count; 6 / 50 does.
  l = {entry("CONF_DEN", {"BY NUMBER", "RATIO THRESHOLD = 0.1"})};
  pts = points(l, {1, 2});
  run(list, pts, l);
  ASSERT_EQ(list.status, 0);
  EXPECT_FLOAT_EQ(r4(pts, 1, 1), 0.25f);
  EXPECT_FLOAT_EQ(r4(pts, 1, 2), 1.0f / 2.4f);

  // Without arguments: the junction-effect probabilities with the humid pair; "SEMIARID" changes
  // the list's climate for later entries, and the sums with it.
  l = {entry("CONF_DEN"), entry("CONF_DEN", {"SEMIARID"}), entry("CONF_DEN")};
  pts = points(l, {1});
  // The same column is written three times; each field keeps its entry's value.
  run(list, pts, l);
  ASSERT_EQ(list.status, 0);
  const auto p = [](float ratio, float a, float b) {
    const double z = a + b * std::log10(ratio);
    return std::exp(z) / (1.0 + std::exp(z));
  };
  const double humid = p(10.0f / 100.0f, 3.79f, 1.96f) + p(6.0f / 50.0f, 3.79f, 1.96f);
  const double dry = p(10.0f / 100.0f, 0.96f, 1.47f) + p(6.0f / 50.0f, 0.96f, 1.47f);
  EXPECT_NEAR(r4(pts, 1, 1), humid / 4.0, 1e-5);
  EXPECT_NEAR(r4(pts, 2, 1), dry / 4.0, 1e-5);
  EXPECT_NEAR(r4(pts, 3, 1), dry / 4.0, 1e-5);
  EXPECT_EQ(list.climate, "SEMIARID");
  EXPECT_EQ(channel_node_module_state().junctionCoefA, 0.96f);

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c : {Case{{"PROBABILITY THRESHOLD = x"}, "Error reading PROBABILITY THRESHOLD"},
                        Case{{"RATIO THRESHOLD = "}, "Error reading RATIO THRESHOLD"}}) {
    std::vector<ATTRIBUTETYPE> al = {entry("CONF_DEN", c.args)};
    POINTVECTORTYPE t = points(al, {1});
    const Lines lines = run(list, t, al);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(lines.back(), " " + c.message);
  }
  CHANNELNODELIST_TYPE bare;
  build(bare, {{0, 1.0f}});
  std::vector<ATTRIBUTETYPE> al = {entry("JUNCTION DENSITY")};
  POINTVECTORTYPE t = points(al, {1});
  EXPECT_EQ(run(bare, t, al).back(), " Cannot locate field JUNCTION DENSITY");
  channel_node_module_state().reset();
}

TEST(GetDataNetwork, DeepChainConfluenceDensityNeedsNoRecursion) {
  // 200,000 nodes on one main stem with a one-node tributary at every tenth node.
  std::vector<std::pair<std::int64_t, float>> rows;
  const std::int64_t stem = 200000;
  for (std::int64_t i = 1; i <= stem; ++i) rows.push_back({i - 1, 1.0f});
  for (std::int64_t i = 10; i <= stem; i += 10) rows.push_back({i, 1.0f});
  CHANNELNODELIST_TYPE list;
  build(list, rows, 1000.0f);
  add_column(list, "CONF_DEN", {});
  std::vector<ATTRIBUTETYPE> l = {entry("CONF_DEN", {"BY NUMBER"})};
  POINTVECTORTYPE pts = points(l, {1, stem - 15});
  run(list, pts, l);
  ASSERT_EQ(list.status, 0);
  const double nodes = static_cast<double>(list.nnodes);
  // Every tenth stem node but the top one is a junction.
  EXPECT_NEAR(r4(pts, 1, 1), (stem / 10 - 1) / nodes, 1e-7);
  EXPECT_FLOAT_EQ(r4(pts, 1, 2), 1.0f / 18.0f);  // 16 stem nodes, 2 tributaries, one junction
}

TEST(GetDataNetwork, ChannelMeansSkipNodata) {
  // Channel 1: 1 <- 2 <- 3; channel 2: the tributary 4 -> 2, 5 -> 4 (all nodata).
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 10.0f}, {1, 9.0f}, {2, 5.0f}, {2, 3.0f}, {4, 2.0f}});
  const std::int32_t ids[] = {1, 1, 1, 2, 2};
  for (std::int64_t i = 1; i <= 5; ++i) list.node[i].channel_id = ids[i - 1];
  list.node[1].length = 1000.0f;
  list.node[2].length = 3000.0f;
  add_column(list, "GRADIENT", {0.1f, -9999.0f, 0.3f, -9999.0f, -9999.0f});
  std::vector<ATTRIBUTETYPE> l = {entry("CHANNEL MEAN", {"INPUT FIELD = GRADIENT"})};
  LINEVECTORTYPE t = reaches(l, {{3, 1}, {5, 4}, {-1, 1}});
  const Lines out = run(list, t, l);
  ASSERT_EQ(list.status, 0) << ::testing::PrintToString(out);
  EXPECT_FLOAT_EQ(r4(t, 1, 1), 0.2f);  // (0.1 x 1000 + 0.3 x 1000) / 2000: node 2 left out
  EXPECT_EQ(r4(t, 1, 2), -9999.0f);    // no valid value on the tributary's channel
  EXPECT_EQ(r4(t, 1, 3), -9999.0f);    // no end node: untouched (the table's nodata)

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c :
       {Case{{}, "CHANNEL MEAN: INPUT FIELD not specified"},
        Case{{"INPUT FIELD = SLOPE "}, "CHANNEL MEAN: Cannot locate Output Field Name SLOPE"}}) {
    std::vector<ATTRIBUTETYPE> al = {entry("CHANNEL AVERAGE", c.args)};
    LINEVECTORTYPE r = reaches(al, {{3, 1}});
    EXPECT_EQ(run(list, r, al).back(), " " + c.message);
    EXPECT_EQ(list.status, -1);
  }
}

TEST(GetDataNetwork, BarriersWaterMasksAndLandscapePosition) {
  // Chain 1 (outlet) .. 6; reaches (2,1), (4,3), (6,5). Set 1: one barrier at node 4 (ID 9), carried
  // up to 6. Set 2: barrier 5 at node 1, barrier 6 at node 5.
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 6.0f}, {1, 5.0f}, {2, 4.0f}, {3, 3.0f}, {4, 2.0f}, {5, 1.0f}});
  const std::int32_t set1[] = {0, 0, 0, 9, 9, 9};
  const std::int32_t set2[] = {5, 5, 5, 5, 6, 6};
  for (std::int64_t i = 1; i <= 6; ++i) list.node[i].snap_ids = {set1[i - 1], set2[i - 1]};
  testing::TempDir dir;
  const std::string missing = dir.path() + "/no_mask";
  std::vector<ATTRIBUTETYPE> l = {entry("BARRIER", {}, "I4"),
                                  entry("BARRIER", {}, "I4"),
                                  entry("WM_AREA", {"FILE = " + missing}),
                                  entry("WM_EDGE"),
                                  entry("POSITION", {"FILE = " + dir.path() + "/nothing"}),
                                  entry("ELEV_M")};
  LINEVECTORTYPE t = reaches(l, {{2, 1}, {4, 3}, {6, 5}});
  const Lines out = run(list, t, l);
  ASSERT_EQ(list.status, 0) << ::testing::PrintToString(out);
  // Set 1: below every barrier 0; found walking up from node 3; at the downstream node 5.
  EXPECT_EQ((std::vector<std::int32_t>{i4(t, 1, 1), i4(t, 1, 2), i4(t, 1, 3)}),
            (std::vector<std::int32_t>{0, 9, 9}));
  EXPECT_EQ((std::vector<std::int32_t>{i4(t, 2, 1), i4(t, 2, 2), i4(t, 2, 3)}),
            (std::vector<std::int32_t>{5, 5, 6}));
  // One WaterMask call for the area and edge pair; its failure leaves nodata in both.
  EXPECT_EQ(std::count(out.begin(), out.end(), " Getting watermask attributes"), 1);
  EXPECT_EQ(r4(t, 3, 2), -9999.0f);
  EXPECT_EQ(r4(t, 4, 2), -9999.0f);
  // The unreadable landscape raster is reported, and the later entry is still computed.
  EXPECT_NE(std::find(out.begin(), out.end(), " ReadGrid failed for " + dir.path() + "/nothing"), out.end());
  EXPECT_EQ(r4(t, 6, 2), list.GetNodeElevation(3));

  // Two area entries call WaterMask twice; the second without FILE uses the first's file.
  std::vector<ATTRIBUTETYPE> two = {entry("WM_AREA", {"FILE = " + missing}), entry("WM_AREA")};
  LINEVECTORTYPE t2 = reaches(two, {{2, 1}});
  const Lines out2 = run(list, t2, two);
  EXPECT_EQ(std::count(out2.begin(), out2.end(), " Getting watermask attributes"), 2);
  std::vector<ATTRIBUTETYPE> bad = {entry("WM_EDGE", {"CHANNEL = one"})};
  LINEVECTORTYPE t3 = reaches(bad, {{2, 1}});
  EXPECT_EQ(run(list, t3, bad).back(), " Watermask: unable to read channelID");
  EXPECT_EQ(list.status, -1);
}

TEST(GetDataNetwork, LandscapePositionMeansAndPointValues) {
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 3.0f}, {1, 2.0f}, {2, 1.0f}});
  for (std::int64_t i = 1; i <= 3; ++i) {
    list.node[i].col = 1;
    list.node[i].row = static_cast<std::int32_t>(4 - i);
  }
  testing::TempDir dir;
  R4GRID_TYPE g;
  CreateGrid(g, CreateGridOptions{.ncols = 1,
                                  .nrows = 3,
                                  .xmin = 0.0,
                                  .ymin = 0.0,
                                  .cellsize = 1000.0,
                                  .nodata = -9999.0f,
                                  .initialValue = 0.0f});
  g.val(1, 1) = 4.0f;      // node 3
  g.val(1, 2) = -9999.0f;  // node 2
  g.val(1, 3) = 0.0f;      // node 1
  const std::string file = dir.path() + "/lpos";
  WritefltR4(g, file);
  std::vector<ATTRIBUTETYPE> l = {entry("LAND_POS", {file})};
  LINEVECTORTYPE t = reaches(l, {{3, 1}});
  run(list, t, l);
  ASSERT_EQ(list.status, 0);
  EXPECT_FLOAT_EQ(r4(t, 1, 1), 2.0f);  // (0 + 4) over two nodes; the nodata cell left out
  std::vector<ATTRIBUTETYPE> pl = {entry("LANDSCAPE POSITION", {"FILE=" + file})};
  POINTVECTORTYPE pts = points(pl, {1, 2, 3});
  run(list, pts, pl);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(r4(pts, 1, 1), 0.0f);  // a raster value of 0 is written for a point
  EXPECT_EQ(r4(pts, 1, 2), -9999.0f);
  EXPECT_EQ(r4(pts, 1, 3), 4.0f);
}

// Nodes with a channel width and a valley width the same at every step height.
void valley_list(CHANNELNODELIST_TYPE& list, const std::vector<std::pair<float, float>>& channelValley) {
  std::vector<std::pair<std::int64_t, float>> rows;
  for (size_t k = 0; k < channelValley.size(); ++k) rows.push_back({static_cast<std::int64_t>(k), 1.0f});
  build(list, rows);
  list.step_heights = ValleyParameters().steps;
  for (size_t k = 0; k < channelValley.size(); ++k) {
    CHANNELNODE_TYPE& nd = list.node[static_cast<std::int64_t>(k + 1)];
    nd.width.own(channelValley[k].first);
    nd.depth.own(1.0f);
    for (size_t s = 0; s < list.step_heights.size(); ++s) nd.valley_width.push_back(channelValley[k].second);
  }
}

TEST(GetDataNetwork, ValleyWidthIndexAndConstraint) {
  CHANNELNODELIST_TYPE list;
  valley_list(list, {{2.0f, 12.0f}, {2.0f, 14.0f}, {2.0f, 16.0f}, {10.0f, 5.0f}, {0.0f, 5.0f}});
  std::vector<ATTRIBUTETYPE> l = {entry("VWI"), entry("VALCON", {}, "C"),
                                  entry("VALLEY CONSTRAINT", {"CONSTRAINED = 0", "UNCONSTRAINED=7.5"}, "C")};
  POINTVECTORTYPE pts = points(l, {1, 2, 3, 4, 5});
  const Lines out = run(list, pts, l);
  ASSERT_EQ(list.status, 0) << ::testing::PrintToString(out);
  EXPECT_EQ((std::vector<float>{r4(pts, 1, 1), r4(pts, 1, 2), r4(pts, 1, 3), r4(pts, 1, 4), r4(pts, 1, 5)}),
            (std::vector<float>{6.0f, 7.0f, 8.0f, 1.0f, -9999.0f}));  // narrower valley: 1; no width: none
  EXPECT_EQ(text(pts, 2, 1), "CONSTRAINED");
  EXPECT_EQ(text(pts, 2, 2), "INDETERMINATE");
  EXPECT_EQ(text(pts, 2, 3), "UNCONSTRAINED");
  EXPECT_EQ(text(pts, 2, 4), "CONSTRAINED");
  EXPECT_EQ(text(pts, 3, 3), "UNCONSTRAINED");
  EXPECT_EQ(text(pts, 3, 2), "INDETERMINATE");

  // A reach mean: nodes 1 to 3 of equal length give 7.
  std::vector<ATTRIBUTETYPE> rl = {entry("VALLEY WIDTH INDEX")};
  LINEVECTORTYPE t = reaches(rl, {{3, 1}});
  run(list, t, rl);
  EXPECT_FLOAT_EQ(r4(t, 1, 1), 7.0f);

  // ELEVATION = 2 takes precedence over CHANNEL DEPTHS: a node whose valley widens with height.
  CHANNELNODELIST_TYPE rising;
  valley_list(rising, {{2.0f, 0.0f}});
  rising.node[1].depth.own(0.5f);  // 2 m are 4 channel depths
  for (size_t s = 0; s < rising.step_heights.size(); ++s)
    rising.node[1].valley_width[s] = 4.0f * rising.step_heights[s] + 2.0f;
  std::vector<ATTRIBUTETYPE> el = {entry("VWI", {"CHANNEL DEPTHS = 1", "ELEVATION = 2"}),
                                   entry("VWI", {"CHANNEL DEPTHS = 1", "ELEVATION = 0"})};
  POINTVECTORTYPE ep = points(el, {1});
  run(rising, ep, el);
  ASSERT_EQ(rising.status, 0);
  EXPECT_FLOAT_EQ(r4(ep, 1, 1), 9.0f);  // (4 x 4 + 2) / 2
  EXPECT_FLOAT_EQ(r4(ep, 2, 1), 3.0f);  // (4 x 1 + 2) / 2

  struct Case {
    ATTRIBUTETYPE e;
    std::string message;
  };
  for (const Case& c : {Case{entry("VALCON", {"CONSTRAINED = 9"}, "C"),
                             "Unconstrained VWI must be larger than constrained VWI"},
                        Case{entry("VWI", {"CHAN DEPTHS = a"}), "Error reading CHANNEL DEPTHS for VWI"},
                        Case{entry("VALCON", {"ELEVATION = b"}, "C"), "Error reading ELEVATION for VWI"},
                        Case{entry("VALCON", {"VWI CONSTRAINED = c"}, "C"),
                             "Error reading VWI value for CONSTRAINED channels"},
                        Case{entry("VALCON", {"UNCONSTRAINED VWI = d"}, "C"),
                             "Error reading VWI value for UNCONSTRAINED channels"}}) {
    std::vector<ATTRIBUTETYPE> al = {c.e};
    POINTVECTORTYPE p = points(al, {1});
    EXPECT_EQ(run(list, p, al).back(), " " + c.message);
    EXPECT_EQ(list.status, -1);
  }
}

std::vector<ATTRIBUTETYPE> wood_entries(const std::vector<std::string>& args) {
  std::vector<ATTRIBUTETYPE> l;
  for (const char* n : {"Margin", "Partial", "Span", "Single"}) l.push_back(entry(n, args));
  l.push_back(entry("Wd_Type", args, "C"));
  return l;
}

// The four nodes of the wood-type tests: widths 3, 3, 0.001 and none; areas 10, 1000, 1 and 1 km2.
void build_wood_nodes(CHANNELNODELIST_TYPE& list) {
  build(list, {{0, 10.0f}, {1, 1000.0f}, {2, 1.0f}, {3, 1.0f}});
  const float width[] = {3.0f, 3.0f, 0.001f, 0.0f};
  for (std::int64_t i = 1; i <= 4; ++i) list.node[i].width.own(width[i - 1]);
}

TEST(GetDataNetwork, WoodAccumulationTypes) {
  // Tree height 30 m. Node 1: width 3, 10 km2 (x = -0.5618786); node 2: width 3, 1000 km2 (x below
  // -2.2); node 3: width 0.001, 1 km2 (x above 1.32); node 4: no width.
  CHANNELNODELIST_TYPE list;
  build_wood_nodes(list);
  std::vector<ATTRIBUTETYPE> l = wood_entries({"TREE HEIGHT = 30"});
  POINTVECTORTYPE pts = points(l, {1, 2, 3, 4});
  const Lines out = run(list, pts, l);
  ASSERT_EQ(list.status, 0) << ::testing::PrintToString(out);
  EXPECT_EQ(std::count(out.begin(), out.end(), " GetData: Calculating wood accumulation types"), 1);
  struct Want {
    float margin, partial, span, single;
    std::string type;
  };
  const Want want[] = {{0.0f, 0.396f, 0.604f, 0.0f, "SPANNING"},
                       {1.0f, 0.0f, 0.0f, 0.0f, "MARGIN"},
                       {0.0f, 0.0f, 0.0f, 1.0f, "SINGLE"},
                       {-9999.0f, -9999.0f, -9999.0f, -9999.0f, "NODATA"}};
  for (std::int64_t r = 1; r <= 4; ++r) {
    const Want& w = want[r - 1];
    EXPECT_NEAR(r4(pts, 1, r), w.margin, 1e-6) << r;
    EXPECT_NEAR(r4(pts, 2, r), w.partial, 1e-6) << r;
    EXPECT_NEAR(r4(pts, 3, r), w.span, 1e-6) << r;
    EXPECT_NEAR(r4(pts, 4, r), w.single, 1e-6) << r;
    EXPECT_EQ(text(pts, 5, r), w.type) << r;
  }

  // Reaches: nodes 1 to 3 (lengths 1000, 3000, 1000) give probabilities that add up to 1; a reach
  // without end nodes keeps 0 and is typed "MARGIN"; a reach of the node without width "NODATA".
  list.node[2].length = 3000.0f;
  std::vector<ATTRIBUTETYPE> rl = wood_entries({"CONSTANT TREE HEIGHT = 30"});
  rl.insert(rl.end(), {entry("Margin", {"TREE HEIGHT = 30"}), entry("Wd_Type", {}, "C")});
  LINEVECTORTYPE t = reaches(rl, {{3, 1}, {-1, -1}, {4, 4}});
  const Lines rout = run(list, t, rl);
  ASSERT_EQ(list.status, 0);
  const float sum = r4(t, 1, 1) + r4(t, 2, 1) + r4(t, 3, 1) + r4(t, 4, 1);
  EXPECT_NEAR(sum, 1.0f, 1e-6);
  EXPECT_NEAR(r4(t, 1, 1), 3.0f / 5.0f, 1e-6);  // the margin node carries 3 of the 5 km
  EXPECT_EQ(text(t, 5, 1), "MARGIN");
  EXPECT_EQ(r4(t, 1, 2), 0.0f);
  EXPECT_EQ(text(t, 5, 2), "MARGIN");
  EXPECT_EQ(r4(t, 4, 3), -9999.0f);
  EXPECT_EQ(text(t, 5, 3), "NODATA");
  // A second request computes again.
  EXPECT_EQ(std::count(rout.begin(), rout.end(), " GetData: Calculating wood accumulation types"), 2);

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c :
       {Case{{}, "WOOD ACCUMULATION TYPES requires TREE HEIGHT, TREE HEIGHT RASTER or SHAPEFILE"},
        Case{{"TREE HEIGHT = tall"}, "Error reading TREE HEIGHT for WOOD ACCUMULATION TYPES"},
        Case{{"TREE HEIGHT = 0"}, "WOOD ACCUMULATION TYPES requires TREE HEIGHT > 0"},
        Case{{"TREE HEIGHT RASTER = /nonexistent/th.flt"}, "File: /nonexistent/th"}}) {
    std::vector<ATTRIBUTETYPE> al = wood_entries(c.args);
    POINTVECTORTYPE p = points(al, {1});
    EXPECT_EQ(run(list, p, al).back(), " " + c.message);
    EXPECT_EQ(list.status, -1);
  }
}

}  // namespace
TEST(GetDataNetwork, TreeHeightRasterReadsTheHeightAtEachNode) {
  // A tree-height raster of 30 m over the DEM's frame gives every node the types of the constant
  // height 30, and a raster of 0.001 m makes the nodes 3 m wide margin nodes.
  CHANNELNODELIST_TYPE list;
  build_wood_nodes(list);
  std::vector<ATTRIBUTETYPE> cl = wood_entries({"TREE HEIGHT = 30"});
  POINTVECTORTYPE want = points(cl, {1, 2, 3, 4});
  run(list, want, cl);
  ASSERT_EQ(list.status, 0);

  testing::TempDir dir;
  for (const float height : {30.0f, 0.001f}) {
    R4GRID_TYPE g;
    CreateGrid(g, CreateGridOptions{.ncols = 20,
                                    .nrows = 20,
                                    .xmin = 0.0,
                                    .ymin = 0.0,
                                    .cellsize = 1000.0,
                                    .nodata = -9999.0f,
                                    .initialValue = height});
    const std::string file = dir.path() + "/th";
    WritefltR4(g, file);
    std::vector<ATTRIBUTETYPE> l = wood_entries({"TREE HEIGHT RASTER = " + file + ".flt"});
    POINTVECTORTYPE pts = points(l, {1, 2, 3, 4});
    const Lines out = run(list, pts, l);
    ASSERT_EQ(list.status, 0) << ::testing::PrintToString(out);
    for (std::int64_t r = 1; r <= 4; ++r) {
      if (height == 30.0f) {
        for (std::int32_t f = 1; f <= 4; ++f) EXPECT_FLOAT_EQ(r4(pts, f, r), r4(want, f, r)) << r << " " << f;
        EXPECT_EQ(text(pts, 5, r), text(want, 5, r)) << r;
      } else if (r < 3) {
        EXPECT_EQ(text(pts, 5, r), "MARGIN") << r;
      } else if (r == 4) {
        EXPECT_EQ(text(pts, 5, r), "NODATA");
      }
    }
  }
}

TEST(GetDataNetwork, TreeHeightShapefileGivesEachNodeItsPolygonsHeight) {
  // One polygon of height 30 m over the whole frame gives the types of the constant height 30.
  CHANNELNODELIST_TYPE list;
  build_wood_nodes(list);
  std::vector<ATTRIBUTETYPE> cl = wood_entries({"TREE HEIGHT = 30"});
  POINTVECTORTYPE want = points(cl, {1, 2, 3, 4});
  run(list, want, cl);
  ASSERT_EQ(list.status, 0);

  testing::TempDir dir;
  const std::string json = dir.path() + "/th.geojson";
  {
    std::ofstream f(json);
    f << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"TH_ID":1,"HEIGHT":30.0},)"
      << R"("geometry":{"type":"Polygon","coordinates":[[[-10,-10],[-10,20010],[20010,20010],[20010,-10],[-10,-10]]]}}]})";
  }
  const std::string shp = dir.path() + "/th.shp";
  const testing::CommandResult made =
      testing::run_command("ogr2ogr -f \"ESRI Shapefile\" " + shp + " " + json);
  if (made.status != 0) GTEST_SKIP() << "ogr2ogr is not available: " << made.output;

  std::vector<ATTRIBUTETYPE> l =
      wood_entries({"TREE HEIGHT SHAPEFILE = " + shp, "TREE HEIGHT SHAPEFILE ID FIELD = TH_ID",
                    "SHAPEFILE TREE HEIGHT FIELD = HEIGHT"});
  POINTVECTORTYPE pts = points(l, {1, 2, 3, 4});
  const Lines out = run(list, pts, l);
  ASSERT_EQ(list.status, 0) << ::testing::PrintToString(out);
  for (std::int64_t r = 1; r <= 4; ++r) {
    for (std::int32_t f = 1; f <= 4; ++f) EXPECT_FLOAT_EQ(r4(pts, f, r), r4(want, f, r)) << r << " " << f;
    EXPECT_EQ(text(pts, 5, r), text(want, 5, r)) << r;
  }

  // A height field that the table lacks is named.
  std::vector<ATTRIBUTETYPE> bad =
      wood_entries({"TREE HEIGHT SHAPEFILE = " + shp, "TREE HEIGHT SHAPEFILE ID FIELD = TH_ID",
                    "SHAPEFILE TREE HEIGHT FIELD = TALL"});
  POINTVECTORTYPE p2 = points(bad, {1});
  const Lines badOut = run(list, p2, bad);
  EXPECT_EQ(list.status, -1);
  EXPECT_NE(
      std::find(badOut.begin(), badOut.end(), " Cannof find TREE HEIGHT field in TREE HEIGHT SHAPEFILE"),
      badOut.end())
      << ::testing::PrintToString(badOut);
}

}  // namespace kestrand
