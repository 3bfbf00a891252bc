/*
 * Checks how CalcIP reads a file of index curves, turns node attributes into partial indices by
 * linear interpolation and writes their geometric mean into a chosen column. Most tests build a
 * six-node list by hand, fill the columns a curve needs, write the curve text to a temporary file
 * and inspect the index column. The value -1 stands for an index that was not written, so nodes
 * left out can be told from nodes scored 0. Other tests cover indices derived from width, valley
 * width and flow, the gradient limit shared with FlagByGrad, and the messages for unusable input.
 */
#include "channel/attributes/index_curves.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Module state is reset on both sides of a test, so attribute files used by one test cannot affect
// another.
class IndexCurves : public ::testing::Test {
 protected:
  void SetUp() override { channel_node_module_state().reset(); }
  void TearDown() override { channel_node_module_state().reset(); }
  testing::TempDir t;
  // Every call writes to the same name, so a curve file has to be used before the next one is
  // written.
  std::string curves(const std::string& text) {
    const std::string name = t.file("curves.txt");
    testing::write_text_file(name, text);
    return name;
  }
};

// Columns, in order: GRADIENT, WIDTH, MAXDWNGRAD, SLK_INDEX, IP (index column 5). Six nodes, node 1
// the outlet of a chain 1 <- 2 <- ... <- 5, node 6 removed. Every value -1.
constexpr std::int32_t kGradient = 1, kWidth = 2, kMaxDown = 3, kSlk = 4, kIndex = 5;
void make_list(CHANNELNODELIST_TYPE& list) {
  list.Initialize(6);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 10.0);
  for (std::int64_t i = 1; i <= 6; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.down = i == 6 ? -1 : i - 1;
    // Nodes 1 to 4 have an upstream neighbour; node 5 is the head, and node 6 stays unconnected.
    if (i < 5) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
  }
  for (const char* c : {"GRADIENT", "WIDTH", "MAXDWNGRAD", "SLK_INDEX", "IPX"})
    list.att_list.push_back(new_list_entry(c, true));
  for (CHANNELNODE_TYPE& nd : list.node) nd.att_values.assign(5, -1.0f);
  // The gradient column is recorded by number, starting at 1, in addition to its entry in
  // att_list.
  list.grad_column = kGradient;
}

// Fills the column from node 1 on; nodes beyond the end of values keep what they had, so five
// values leave node 6 at -1.
void set(CHANNELNODELIST_TYPE& list, std::int32_t column, const std::vector<float>& values) {
  for (size_t k = 0; k < values.size(); ++k) {
    CHANNELNODE_TYPE& nd = list.node[static_cast<std::int64_t>(k + 1)];
    nd.att_values[static_cast<size_t>(column - 1)] = values[k];
    // A negative width stays untied, which makes the node one without a width. Zero is tied and
    // counts as a real width.
    if (column == kWidth && values[k] >= 0.0f) nd.width.tie(kWidth);
  }
}

std::vector<float> index_of(const CHANNELNODELIST_TYPE& list) {
  std::vector<float> v;
  for (const CHANNELNODE_TYPE& nd : list.node) v.push_back(nd.att_values[kIndex - 1]);
  return v;
}

TEST_F(IndexCurves, GeometricMeanOfThePartialIndices) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  // Gradient 0.125 -> 0.25 and width 8 -> 1 give 0.5; a partial index of 0 gives 0; a gradient
  // above the curve takes its last y and a width between points the linear value; a node without
  // a width keeps its entry; so does the removed node.
  set(list, kGradient, {0.125f, 0.0f, 0.75f, 0.25f, 0.25f, 0.25f});
  set(list, kWidth, {8.0f, 8.0f, 6.0f, -1.0f, 20.0f, 8.0f});
  // The marker 3 differs from the initial -1, so the check below proves that the old entry was
  // kept and not reset.
  list.node[4].att_values[kIndex - 1] = 3.0f;
  // The first curve is spelled "Gradient" while the column is GRADIENT, so names match without
  // regard to case. The line starting with # is skipped.
  const std::string file = curves(
      "# index curves\n"
      "INDEX CURVES: 2\n"
      "Gradient: 2\n"
      "0.0, 0.0\n"
      "0.5, 1.0\n"
      "WIDTH: 3\n"
      "0, 0\n"
      "4, 0.5\n"
      "8, 1.0\n");
  ConsoleCapture cap;
  CalcIP(list, file, std::nullopt, kIndex);
  ASSERT_EQ(list.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  const std::vector<float> got = index_of(list);
  // Gradient 0.125 on the curve from 0 to 0.5 gives 0.25, width 8 gives 1, and the root of 0.25 x
  // 1 is 0.5.
  EXPECT_EQ(got[0], 0.5f);
  EXPECT_EQ(got[1], 0.0f);
  // Gradient 0.75 is beyond the last point and gives 1; width 6 lies halfway between 4 and 8 and
  // gives 0.75.
  EXPECT_FLOAT_EQ(got[2], std::sqrt(0.75f));
  EXPECT_EQ(got[3], 3.0f);
  // Width 20 is held at 1 and gradient 0.25 gives 0.5, so the mean is the root of 0.5.
  EXPECT_FLOAT_EQ(got[4], std::sqrt(0.5f));
  // Node 6 has a usable gradient and width, so only its removal explains the untouched -1.
  EXPECT_EQ(got[5], -1.0f);
}

TEST_F(IndexCurves, MaximumDownstreamGradientLimitsTheScoredNodes) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  set(list, kMaxDown, {0.1f, 0.12f, 0.05f, 0.1000001f, 0.0f});
  set(list, kSlk, {2.0f, 2.0f, 4.0f, 2.0f, 0.0f});
  // The optional limit stands before the curves. A node at exactly 0.1 is scored, 2 / 4 = 0.5,
  // while 0.12 and even 0.1000001 leave the index at -1.
  const std::string file = curves(
      "MAXIMUM DOWNSTREAM GRADIENT: 0.1\n"
      "INDEX CURVES: 1\n"
      "SLK_INDEX: 2\n"
      "0, 0\n"
      "4, 1\n");
  CalcIP(list, file, std::nullopt, kIndex);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(index_of(list), (std::vector<float>{0.5f, -1.0f, 1.0f, -1.0f, 0.0f, -1.0f}));

  // FlagByGrad flags exactly the nodes at or below the limit and clears the others.
  for (CHANNELNODE_TYPE& nd : list.node) nd.flag = true;
  set(list, kMaxDown, {0.01f, 0.05f, 0.0500001f, 0.2f, 0.05f, 1.0f});
  // All flags were set beforehand, so a false result means the call cleared it. Node 3, at
  // 0.0500001, tests that the limit is sharp.
  FlagByGrad(list, 0.05f);
  ASSERT_EQ(list.status, 0);
  std::vector<bool> flags;
  for (std::int64_t i = 1; i <= 6; ++i) flags.push_back(list.IsFlagged(i));
  EXPECT_EQ(flags, (std::vector<bool>{true, true, false, false, true, false}));
}

TEST_F(IndexCurves, WidthBasedCurves) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  set(list, kWidth, {4.0f, -1.0f, 0.0f, 4.0f, 4.0f});
  // MODIFIED MAF = 0.00267 w^2.5: 0.08544 for w = 4, on a curve from 0 to 0.1.
  CalcIP(list, curves("INDEX CURVES: 1\nMODIFIED MAF: 2\n0, 0\n0.1, 1\n"), std::nullopt, kIndex);
  ASSERT_EQ(list.status, 0);
  const std::vector<float> got = index_of(list);
  // 4^2.5 is 32, so the derived flow is 0.00267 x 32 = 0.08544, and divided by the curve's end at
  // 0.1 this gives 0.8544.
  EXPECT_FLOAT_EQ(got[0], 0.8544f);
  EXPECT_EQ(got[1], -1.0f);  // no width: not scored
  // A width of 0 is valid input and scores 0, unlike the missing width of node 2.
  EXPECT_EQ(got[2], 0.0f);
  // A valley width index needs valley widths: a list without them scores no node.
  CHANNELNODELIST_TYPE valley;
  make_list(valley);
  set(valley, kWidth, {4.0f, 4.0f, 4.0f, 4.0f, 4.0f});
  {
    ConsoleCapture cap;
    CalcIP(valley, curves("INDEX CURVES: 1\nVWI: 2\n0, 0\n10, 1\n"), 5.0f, kIndex);
  }
  // Absent valley widths are not an error: the status stays 0 and every index keeps its -1.
  EXPECT_EQ(valley.status, 0);
  EXPECT_EQ(index_of(valley), std::vector<float>(6, -1.0f));
}

TEST_F(IndexCurves, ValleyWidthIndexScoresTheValleyWidthAtFiveDepthsOverTheChannelWidth) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  set(list, kWidth, {4.0f, 4.0f, 4.0f, 4.0f, 4.0f});
  // Valley profiles on the default steps (0, 0.5, 1, 1.5, 2, 3, 4, 5, ...): 20 m at 5 depths (step
  // 8) on node 1, 32 m on node 2, none on node 3.
  list.step_heights = {0.0f, 0.5f, 1.0f,  1.5f,  2.0f,  3.0f,  4.0f,  5.0f,
                       6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f};
  // Each profile has one width per step height, 16 in all. Index 7 is the height of 5 depths and
  // the other entries are 0, so reading any other step would give a score of 0.
  list.node[1].valley_width.assign(16, 0.0f);
  list.node[1].valley_width[7] = 20.0f;
  list.node[2].valley_width.assign(16, 0.0f);
  list.node[2].valley_width[7] = 32.0f;
  CalcIP(list, curves("INDEX CURVES: 1\nVWI: 2\n0, 0\n10, 1\n"), std::nullopt, kIndex);
  ASSERT_EQ(list.status, 0);
  const std::vector<float> got = index_of(list);
  EXPECT_FLOAT_EQ(got[0], 0.5f);  // 20 / 4 = 5 on the curve from 0 to 10
  // 32 / 4 = 8 on the curve from 0 to 10.
  EXPECT_FLOAT_EQ(got[1], 0.8f);
  EXPECT_EQ(got[2], -1.0f);  // no valley width: not scored
}

TEST_F(IndexCurves, FlowCurveComputesAndStoresTheFlowOnce) {
  // Flow model 1 with Q = A (c1 = 1, c2 = 1, c3 = 0).
  std::string instr;
  for (int k = 1; k <= 10; ++k) instr += (k == 10 ? "1" : "0") + std::string("\n");
  std::string param;
  for (int k = 1; k <= 44; ++k) param += std::string(k == 42 || k == 43 ? "1" : "0") + "\n";
  testing::write_text_file(t.file("Omberlin_instructions.txt"), instr);
  testing::write_text_file(t.file("Omberlin_parameters.txt"), param);
  CHANNELNODELIST_TYPE list;
  list.Initialize(3);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 1000.0);
  for (std::int64_t i = 1; i <= 3; ++i) {
    list.node[i].down = i - 1;
    // On cells of 1 km2 the flow equals the node number, so the curve from 0 to 4 gives 0.25, 0.5
    // and 0.75.
    list.node[i].area = static_cast<float>(i);
    if (i < 3) {
      list.node[i].up = {i + 1};
      list.node[i].num_up = 1;
    }
  }
  list.path = t.path() + "/";
  list.data_id = "f";
  SetParameterFile(list, t.file("Omberlin_instructions.txt"), t.file("Omberlin_parameters.txt"));
  std::vector<ATTRIBUTETYPE> req{new_list_entry("MEAN ANNUAL PRECIP", true),
                                 new_list_entry("MEAN ANNUAL FLOW", true), new_list_entry("IPF", true)};
  SetAttributeList(list, req);
  ASSERT_EQ(list.status, 0);
  for (std::int64_t i = 1; i <= 3; ++i) {
    list.node[i].att_values[0] = 1.0f;
    // Precipitation is tied by hand, so the flow calculation does not have to look for a stored
    // column.
    list.node[i].precip.tie(1);
  }
  const std::string file = curves("INDEX CURVES: 1\nMEANANNCMS: 2\n0, 0\n4, 1\n");
  ConsoleCapture cap;
  // Column 3 is IPF, the last of the three requested. The flow column is still empty, so CalcIP
  // has to obtain the flow before it can score.
  CalcIP(list, file, std::nullopt, 3);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" Getting mean annual flow", " Flow coefficients: 1.0 1.0 0.0",
                                " Adding MEAN ANNUAL FLOW to NodeAttribute file"}));
  EXPECT_TRUE(IsAttributeSet(list, "MEAN ANNUAL FLOW"));
  EXPECT_EQ(list.node[1].att_values[2], 0.25f);
  EXPECT_EQ(list.node[2].att_values[2], 0.5f);
  EXPECT_EQ(list.node[3].att_values[2], 0.75f);
  // Stored now: a second call reads nothing and computes nothing more.
  cap.clear();
  CalcIP(list, file, std::nullopt, 3);
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(IndexCurves, BadFilesAndNamesEndTheCall) {
  const std::string missing = t.file("none.txt");
  struct Case {
    std::string text;  // empty: the file does not exist
    Lines lines;
  };
  // Each row fails at a different stage. With two curves announced and one given, the message ends
  // without a name, since no second label was read. Where the label P stands in place of a second
  // point, the message names P, but at the end of the file it names WIDTH. The limit of 0.1 fails
  // although MAXDWNGRAD exists, because all its values are still -1.
  const Case cases[] = {
      {"INDEX CURVES: two\n",
       {" ERROR in CalcIP; error reading index curve file, number of curves not specified"}},
      {"INDEX CURVES: 1\nGRADIENT: 0\n", {" ERROR in CalcIP; error reading index curve for GRADIENT"}},
      {"INDEX CURVES: 2\nWIDTH: 1\n1, 1\n", {" ERROR in CalcIP; error reading index curve for"}},
      {"INDEX CURVES: 1\nWIDTH: 2\n1, 1\nP: 2\n", {" ERROR in CalcIP; error reading x,y for P"}},
      {"INDEX CURVES: 1\nWIDTH: 2\n1, 1\n", {" ERROR in CalcIP; error reading x,y for WIDTH"}},
      {"INDEX CURVES: 1\nNO SUCH COLUMN: 1\n1, 1\n",
       {"", " ERROR: CalcIP in ChannelNode_Module", " Unknown index curve attribute NO SUCH COLUMN"}},
      {"MAXIMUM DOWNSTREAM GRADIENT: x\n",
       {"", " ERROR: CalcIP in ChannelNode_Module", " Error reading Maximum Downstream Gradient"}},
      {"MAXIMUM DOWNSTREAM GRADIENT: 0.1\nINDEX CURVES: 1\nWIDTH: 1\n1, 1\n",
       {"", " ERROR: CalcIP in ChannelNode_Module", " Maximum downstream gradient has not been calculated"}},
      {"# nothing\n",
       {"", " ERROR: CalcIP in ChannelNode_Module", " No index curves in " + t.file("curves.txt")}},
      {"",
       {"", " ERROR: NewInputFile in InputFileModule", " Cannot find " + missing, "",
        " ERROR: CalcIP in ChannelNode_Module", " Unable to read index curve file " + missing}},
  };
  for (const Case& c : cases) {
    CHANNELNODELIST_TYPE list;
    make_list(list);
    set(list, kWidth, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    const std::string file = c.text.empty() ? missing : curves(c.text);
    ConsoleCapture cap;
    CalcIP(list, file, std::nullopt, kIndex);
    EXPECT_EQ(list.status, -1) << c.text;
    EXPECT_EQ(cap.lines(), c.lines) << c.text;
    // A failed call leaves the whole index column as it was, with no partly scored nodes.
    EXPECT_EQ(index_of(list), std::vector<float>(6, -1.0f)) << c.text;
  }
  // An index column the nodes do not have, and FlagByGrad without MAXDWNGRAD.
  CHANNELNODELIST_TYPE list;
  make_list(list);
  // Removing the third entry takes away the name MAXDWNGRAD, by which FlagByGrad looks up its
  // column.
  list.att_list.erase(list.att_list.begin() + 2);
  ConsoleCapture cap;
  // The curve itself is valid, so the failure comes from index column 6 alone; nodes have five
  // values.
  CalcIP(list, curves("INDEX CURVES: 1\nWIDTH: 1\n1, 1\n"), std::nullopt, 6);
  EXPECT_EQ(list.status, -1);
  FlagByGrad(list, 0.05f);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: CalcIP in ChannelNode_Module",
                                " Index attribute column 6 is not a column of the node list", "",
                                " ERROR: FlagByGrad in ChannelNode_Module",
                                " Cannot find field number for Maximum Downstream Gradient"}));
}

}  // namespace
}  // namespace kestrand
