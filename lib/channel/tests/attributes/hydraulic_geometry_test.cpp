/*
 * Checks the regressions for mean annual flow, channel width and channel depth on a three-node
 * chain whose areas and precipitation give results that can be worked out by hand. Some tests pass
 * model numbers and coefficients straight to the calculating functions. Others attach instruction
 * and parameter files written by ModelFiles, so that the model choice, the coefficients and the
 * stored attribute columns come from disk. Captured console lines are compared as whole lists,
 * which pins the wording, the order and the absence of messages as well as the numbers.
 */
#include "channel/attributes/hydraulic_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/parameter_files.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// The module state is shared between lists, so it is reset before and after each test; otherwise
// files or stored columns registered by one test could show up in the next.
class HydraulicGeometry : public ::testing::Test {
 protected:
  void SetUp() override { channel_node_module_state().reset(); }
  void TearDown() override { channel_node_module_state().reset(); }
};

// A chain of three nodes on 1 km cells (1 km2 each): node 1 the outlet, areas 1, 4 and 9 cells, and
// one column per name (all values -1).
void make_list(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& columns) {
  list.Initialize(3);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 1000.0);
  const float areas[] = {1.0f, 4.0f, 9.0f};
  for (std::int64_t i = 1; i <= 3; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.area = areas[i - 1];
    // Node 1 gets down = 0, which marks the outlet; -1 is different and marks a removed node, as
    // the later tests use it.
    nd.down = i - 1;
    // Node 3 is the head of the chain and keeps its initial, empty upstream data.
    if (i < 3) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
  }
  for (const std::string& c : columns) list.att_list.push_back(new_list_entry(c, true));
  // Each node needs one value per entry of att_list, in the same order, because a column number
  // indexes both.
  for (CHANNELNODE_TYPE& nd : list.node) nd.att_values.assign(columns.size(), -1.0f);
}

// Precipitation 2, 2 and 1 m in the column of that name, tied as a loaded column ties it.
void set_precip(CHANNELNODELIST_TYPE& list) {
  // FindAttribute gives a column number that starts at 1, so the vector index is c - 1 while tie
  // takes c itself. The column must already be in the list when this is called.
  const std::int32_t c = FindAttribute(list, "MEAN ANNUAL PRECIP");
  const float p[] = {2.0f, 2.0f, 1.0f};
  for (std::int64_t i = 1; i <= 3; ++i) {
    list.node[i].att_values[static_cast<size_t>(c - 1)] = p[i - 1];
    list.node[i].precip.tie(c);
  }
}

// Taking the getter as a member pointer lets one loop serve flow, width and depth. Node numbers
// start at 1, so result[0] belongs to node 1.
std::vector<float> values_of(const CHANNELNODELIST_TYPE& list,
                             float (CHANNELNODELIST_TYPE::*getter)(std::int64_t) const) {
  std::vector<float> v;
  for (std::int64_t i = 1; i <= list.nnodes; ++i) v.push_back((list.*getter)(i));
  return v;
}

// The order matters: tests that write att_values[2] directly rely on WIDTH being the third column.
const std::vector<std::string> kAll = {"MEAN ANNUAL PRECIP", "MEAN ANNUAL FLOW", "WIDTH", "DEPTH"};

TEST_F(HydraulicGeometry, RegressionsAgainstHandComputedValues) {
  // A = 1, 4, 9 km2 and P = 2, 2, 1: Q = A P^2 = 4, 16, 9.
  CHANNELNODELIST_TYPE list;
  make_list(list, kAll);
  set_precip(list);
  ConsoleCapture cap;
  // The coefficients are factor, area exponent and precipitation exponent. For node 2 that gives 1
  // x 4^1 x 2^2 = 16.
  MeanAnnFlow(list, 1, RegressionCoefficients{1.0f, 1.0f, 2.0f});
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(values_of(list, &CHANNELNODELIST_TYPE::GetNodeMeanAnnualFlow),
            (std::vector<float>{4.0f, 16.0f, 9.0f}));

  // Model 1 is a power of the flow and uses two coefficients; model 2 is a power of area times a
  // power of precipitation and uses all three.
  struct Case {
    bool width;
    std::int32_t model;
    RegressionCoefficients k;
    std::vector<float> expected;
  };
  // The model 1 rows need the flow computed above. Flows and areas are perfect squares, so an
  // exponent of 0.5 gives whole roots and exact comparison works: node 2 has 3 x 16^0.5 = 12 for
  // the width and 0.5 x 4 = 2 for the depth.
  const Case cases[] = {
      {true, 1, {3.0f, 0.5f, 0.0f}, {6.0f, 12.0f, 9.0f}},       // 3 Q^0.5
      {true, 2, {2.0f, 0.5f, 1.0f}, {4.0f, 8.0f, 6.0f}},        // 2 A^0.5 P
      {true, 2, {0.5f, 1.0f, 0.0f}, {0.5f, 2.0f, 4.5f}},        // A 0.5
      {false, 1, {0.5f, 0.5f, 0.0f}, {1.0f, 2.0f, 1.5f}},       // 0.5 Q^0.5
      {false, 2, {0.25f, 1.0f, 0.0f}, {0.25f, 1.0f, 2.25f}},    // A 0.25
      {false, 2, {0.25f, 1.0f, -1.0f}, {0.125f, 0.5f, 2.25f}},  // 0.25 A / P
  };
  DEM_TYPE dem;
  for (const Case& c : cases) {
    if (c.width) {
      CalcWidth(list, dem, c.model, c.k);
      ASSERT_EQ(list.status, 0);
      EXPECT_EQ(values_of(list, &CHANNELNODELIST_TYPE::GetNodeWidth), c.expected)
          << "width model " << c.model;
    } else {
      CalcDepth(list, c.model, c.k);
      ASSERT_EQ(list.status, 0);
      EXPECT_EQ(values_of(list, &CHANNELNODELIST_TYPE::GetNodeDepth), c.expected)
          << "depth model " << c.model;
    }
  }
  // With coefficients passed in, a successful calculation prints nothing.
  EXPECT_TRUE(cap.lines().empty());
  // The typed values are the columns' values.
  list.node[2].att_values[2] = 7.0f;
  // The getter follows the tie to the column, so a value written into the column afterwards is
  // what it returns.
  EXPECT_EQ(list.GetNodeWidth(2), 7.0f);
}

TEST_F(HydraulicGeometry, RemovedNodesAndZeroAreas) {
  CHANNELNODELIST_TYPE list;
  make_list(list, kAll);
  set_precip(list);
  list.node[3].area = 0.0f;
  {
    // With a precipitation exponent the zero area is replaced by cellsize^2 x cell area (1e6 km2).
    ConsoleCapture cap;
    MeanAnnFlow(list, 1, RegressionCoefficients{1.0f, 1.0f, 2.0f});
    // The zero area is reported, yet the status stays 0 and the call goes on. Node 3 gets 1000 x
    // 1000 x 1 as its area, and with P = 1 the flow is 1e6.
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.GetNodeMeanAnnualFlow(3), 1.0e6f);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: MeanAnnFlow in ChannelNode_Module", " Zero area for node 3"}));
  }
  {
    // Without it the zero flow ends the call at that node.
    list.node[2].area = 0.0f;
    ConsoleCapture cap;
    // Node 1 is computed before the failure, and node 2 has its zero stored before the call stops.
    // Node 3 still holds 1e6 from the block above, which shows that the loop never reached it.
    MeanAnnFlow(list, 1, RegressionCoefficients{1.0f, 1.0f, 0.0f});
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(list.GetNodeMeanAnnualFlow(1), 1.0f);
    EXPECT_EQ(list.GetNodeMeanAnnualFlow(2), 0.0f);
    EXPECT_EQ(list.GetNodeMeanAnnualFlow(3), 1.0e6f);  // untouched
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: MeanAnnFlow in ChannelNode_Module", " Zero flow indicated for node 2"}));
  }
  // A removed node keeps its width and gets no association in the precipitation form.
  list.node[2].area = 4.0f;
  list.SetDownNode(3, -1);
  CHANNELNODELIST_TYPE fresh;
  make_list(fresh, kAll);
  set_precip(fresh);
  // A fresh list is used so that no width tie from earlier calls can hide whether CalcWidth made
  // one. A down node of -1 removes node 3.
  fresh.SetDownNode(3, -1);
  // The 5 is a marker: any write to the removed node's width column would replace it.
  fresh.node[3].att_values[2] = 5.0f;
  DEM_TYPE dem;
  CalcWidth(fresh, dem, 2, RegressionCoefficients{2.0f, 0.5f, 1.0f});
  ASSERT_EQ(fresh.status, 0);
  // 2 x 4^0.5 x 2 = 8 for node 2, the neighbour of the removed node, which is still computed.
  EXPECT_EQ(fresh.GetNodeWidth(2), 8.0f);
  EXPECT_FALSE(fresh.node[3].width.associated());
  EXPECT_EQ(fresh.node[3].att_values[2], 5.0f);
}

TEST_F(HydraulicGeometry, UnsupportedModelsAndMissingColumns) {
  CHANNELNODELIST_TYPE list;
  make_list(list, kAll);
  set_precip(list);
  DEM_TYPE dem;
  // The values are arbitrary, since every call below ends before a regression is applied.
  const RegressionCoefficients k{1.0f, 1.0f, 1.0f};
  {
    ConsoleCapture cap;
    MeanAnnFlow(list, 2, k);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: MeanAnnFlow in ChannelNode_Module", " Flow method specified:  2",
                     " Only method 1 (regression to area and precip) currently supported"}));
  }
  {
    ConsoleCapture cap;
    CalcDepth(list, 3, k);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SUBROUTINE Depth in ChannelNode_Module",
                                  " Specified method not implemented"}));
  }
  {
    ConsoleCapture cap;
    CalcWidth(list, dem, 3, k);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SUBROUTINE CalcWidth in ChannelNode_Module",
                                  " Specified method not implemented"}));
  }
  CHANNELNODELIST_TYPE bare;
  make_list(bare, {"MEAN ANNUAL PRECIP"});
  set_precip(bare);
  {
    // The three calls run on one list without resetting its status. Each still prints its own
    // message, so a status of -1 left by one call does not silence the next. CalcWidth and
    // CalcDepth use model 1 here and report their own missing column, not the missing flow.
    ConsoleCapture cap;
    MeanAnnFlow(bare, 1, k);
    CalcWidth(bare, dem, 1, k);
    CalcDepth(bare, 1, k);
    EXPECT_EQ(bare.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: MeanAnnFlow in ChannelNode_Module",
                     " Mean annual flow not included in attribute list", "",
                     " ERROR: CalcWidth in ChannleNode_Module", " Width not included in attribute list", "",
                     " ERROR: CalcDepth in ChannelNode_Module", " Depth not included in attribute list"}));
  }
}

TEST_F(HydraulicGeometry, NodeWidthFallsBackOnTheWidthColumn) {
  CHANNELNODELIST_TYPE list;
  // The mixed case of "Width" checks that the column is found whatever its case. It is second
  // here, hence att_values[1] below.
  make_list(list, {"DEPTH", "Width"});
  list.node[2].att_values[1] = 3.5f;
  EXPECT_EQ(list.GetNodeWidth(2), 3.5f);  // no width of its own: the column
  // Node numbers just outside 1 to 3 return -1 instead of reading out of range.
  EXPECT_EQ(list.GetNodeWidth(0), -1.0f);
  EXPECT_EQ(list.GetNodeWidth(4), -1.0f);
  // The node's own width takes precedence and is kept apart from the column, which still holds 3.5
  // afterwards.
  list.SetNodeWidth(2, 6.0f);  // a width of its own wins
  EXPECT_EQ(list.GetNodeWidth(2), 6.0f);
  EXPECT_EQ(list.node[2].att_values[1], 3.5f);
  list.node[3].att_values.resize(1);  // values that do not reach the column
  EXPECT_EQ(list.GetNodeWidth(3), -1.0f);
  CHANNELNODELIST_TYPE none;
  make_list(none, {"DEPTH"});
  EXPECT_EQ(none.GetNodeWidth(2), -1.0f);
}

// The builder's files with flow model 1 (line 10), width model 1 (line 8), depth model 2 (line 9);
// flow Q = A P^2, width 3 Q^0.5, depth 0.25 A.
struct ModelFiles {
  testing::TempDir t;
  ModelFiles() {
    std::string instr;
    // The instruction file is read by position, one value per line, so all ten lines must be
    // written even where the value is 0.
    for (int k = 1; k <= 10; ++k)
      instr += (k == 8 ? "1" : k == 9 ? "2" : k == 10 ? "1" : "0") + std::string("\n");
    testing::write_text_file(t.file("Omberlin_instructions.txt"), instr);
    std::string param;
    for (int k = 1; k <= 44; ++k) {
      std::string v = "0";
      if (k == 24) v = "3";
      if (k == 25) v = "0.5";
      if (k == 27) v = "0.25";
      if (k == 28) v = "1";
      if (k == 42 || k == 43) v = "1";
      if (k == 44) v = "2";
      param += v + "\n";
    }
    testing::write_text_file(t.file("Omberlin_parameters.txt"), param);
  }
  // Path and data_id together locate the attribute files, here NodeAttributes_h.hdr in the
  // temporary directory. Lists attached to the same ModelFiles therefore share stored columns.
  void attach(CHANNELNODELIST_TYPE& list) const {
    SetParameterFile(list, t.file("Omberlin_instructions.txt"), t.file("Omberlin_parameters.txt"));
    list.path = t.path() + "/";
    list.data_id = "h";
  }
};

std::vector<ATTRIBUTETYPE> requests(const std::vector<std::string>& names) {
  std::vector<ATTRIBUTETYPE> r;
  for (const std::string& n : names) r.push_back(new_list_entry(n, true));
  return r;
}

TEST_F(HydraulicGeometry, StoredColumnsAreComputedOnceThenRead) {
  ModelFiles f;
  CHANNELNODELIST_TYPE list;
  make_list(list, {});
  f.attach(list);
  std::vector<ATTRIBUTETYPE> req = requests(kAll);
  SetAttributeList(list, req);
  ASSERT_EQ(list.status, 0);
  // This has to follow SetAttributeList, which creates the column. Filling and tying it by hand
  // means the flow calculation has no precipitation to fetch, so no such line appears in the
  // output.
  set_precip(list);
  DEM_TYPE dem;
  {
    // The width of model 1 fetches the flow, which is computed and stored first.
    ConsoleCapture cap;
    GetChannelWidth(list, dem);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(cap.lines(),
              (Lines{" Getting channel width", " Getting mean annual flow", " Flow coefficients: 1.0 1.0 2.0",
                     " Adding MEAN ANNUAL FLOW to NodeAttribute file", " Width coefficients: 3.0 0.5 0.0",
                     " Adding WIDTH to NodeAttribute file"}));
  }
  EXPECT_EQ(values_of(list, &CHANNELNODELIST_TYPE::GetNodeWidth), (std::vector<float>{6.0f, 12.0f, 9.0f}));
  {
    ConsoleCapture cap;
    // Without arguments, model and coefficients come from the attached files. Model 2 with a
    // precipitation exponent of 0 gives 0.25 x 4 = 1 for node 2, and no line reports the depth
    // being stored.
    CalcDepth(list);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Depth coefficients: 0.25 1.0 0.0"}));
  }
  EXPECT_EQ(values_of(list, &CHANNELNODELIST_TYPE::GetNodeDepth), (std::vector<float>{0.25f, 1.0f, 2.25f}));

  // The next list of the run reads both columns.
  CHANNELNODELIST_TYPE next;
  make_list(next, {});
  f.attach(next);
  std::vector<ATTRIBUTETYPE> again = requests(kAll);
  SetAttributeList(next, again);
  {
    ConsoleCapture cap;
    // The stored width is read directly, so the flow behind it is not fetched until it is asked
    // for.
    GetChannelWidth(next, dem);
    ASSERT_EQ(next.status, 0);
    GetMeanAnnualFlow(next);
    ASSERT_EQ(next.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Reading channel widths", " Reading mean annual flow"}));
  }
  EXPECT_EQ(values_of(next, &CHANNELNODELIST_TYPE::GetNodeMeanAnnualFlow),
            (std::vector<float>{4.0f, 16.0f, 9.0f}));
  EXPECT_EQ(values_of(next, &CHANNELNODELIST_TYPE::GetNodeWidth), (std::vector<float>{6.0f, 12.0f, 9.0f}));

  // A switch argument (of either value) recomputes and replaces the stored flow, here and later.
  {
    set_precip(next);
    // Lowering the precipitation of node 1 from 2 to 1 changes its flow from 4 to 1, so a
    // recomputed flow can be told from the stored one.
    next.node[1].att_values[static_cast<size_t>(FindAttribute(next, "MEAN ANNUAL PRECIP") - 1)] = 1.0f;
    ConsoleCapture cap;
    // Passing false still counts as passing the switch. The next call has no argument and
    // recomputes as well, which shows that the choice persists.
    GetMeanAnnualFlow(next, false);
    ASSERT_EQ(next.status, 0);
    GetMeanAnnualFlow(next);
    ASSERT_EQ(next.status, 0);
    EXPECT_EQ(cap.lines(),
              (Lines{" Getting mean annual flow", " Flow coefficients: 1.0 1.0 2.0",
                     " Adding MEAN ANNUAL FLOW to NodeAttribute file", " Getting mean annual flow",
                     " Flow coefficients: 1.0 1.0 2.0", " Adding MEAN ANNUAL FLOW to NodeAttribute file"}));
  }
  EXPECT_EQ(next.GetNodeMeanAnnualFlow(1), 1.0f);
  const Lines hdr = testing::split_lines(testing::read_text_file(f.t.file("NodeAttributes_h.hdr")));
  ASSERT_GE(hdr.size(), 6u);
  // FirstRecord=1 shows that the replacement kept the place of the column stored first, instead of
  // being appended behind the width.
  EXPECT_NE(hdr[4].find("MEAN ANNUAL FLOW: FirstRecord=1,"), std::string::npos) << hdr[4];
  EXPECT_NE(hdr[4].find("REPLACED on"), std::string::npos) << hdr[4];
}

TEST_F(HydraulicGeometry, DepthOfModelTwoObtainsThePrecipitationFirst) {
  ModelFiles f;
  CHANNELNODELIST_TYPE first;
  make_list(first, {});
  f.attach(first);
  std::vector<ATTRIBUTETYPE> req = requests(kAll);
  SetAttributeList(first, req);
  set_precip(first);
  // Only precipitation is written to the shared files, for the second list to find.
  AddAttribute(first, "MEAN ANNUAL PRECIP");
  ASSERT_EQ(first.status, 0);

  CHANNELNODELIST_TYPE list;
  make_list(list, {});
  f.attach(list);
  std::vector<ATTRIBUTETYPE> again = requests(kAll);
  SetAttributeList(list, again);
  // Requesting a column does not tie it, so CalcDepth has to load the precipitation itself.
  ASSERT_FALSE(list.node[1].precip.associated());
  ConsoleCapture cap;
  // The exponent of -1 makes the result depend on precipitation: node 2 gives 0.25 x 4 / 2 = 0.5.
  CalcDepth(list, 2, RegressionCoefficients{0.25f, 1.0f, -1.0f});
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" Reading mean annual precipitation", ""}));
  EXPECT_EQ(values_of(list, &CHANNELNODELIST_TYPE::GetNodeDepth), (std::vector<float>{0.125f, 0.5f, 2.25f}));
}

TEST_F(HydraulicGeometry, EntriesWithoutTheBuilderFilesFail) {
  CHANNELNODELIST_TYPE list;
  make_list(list, kAll);
  set_precip(list);
  DEM_TYPE dem;
  ConsoleCapture cap;
  // All columns exist, but this entry point takes its coefficients from the files. The progress
  // line is printed before the check fails, so it precedes the error.
  GetMeanAnnualFlow(list);
  EXPECT_EQ(list.status, -1);
  GetChannelWidth(list, dem);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{" Getting mean annual flow", "", " ERROR: GetMeanAnnualFlow in ChannelNodeList_Module",
                   " Instruction and parameter files not set", " Getting channel width", "",
                   " ERROR: GetChannelWidth in ChannelNode_Module", " Parameter files not specified"}));
}

}  // namespace
}  // namespace kestrand
