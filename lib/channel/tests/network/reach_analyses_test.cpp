#include "channel/network/reach_analyses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/road_density.h"
#include "channel/tests/reach_tree_test_support.h"
#include "channel/tests/road_chain_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::field_values;
using testing::tree_network;
using testing::TreeField;
using Lines = std::vector<std::string>;
using Values = std::vector<double>;
using Args = std::vector<std::string>;

constexpr const char* kStart = " Calculating reach-based attributes";

// The attribute list that runs parallel to the table's fields, as `UpdateList` leaves it: one
// entry per field, named after it and written to output.
std::vector<ATTRIBUTETYPE> entries_of(const CHANNELNETWORK_TYPE& net) {
  std::vector<ATTRIBUTETYPE> list;
  net.GetAttributeList(list);
  for (ATTRIBUTETYPE& e : list) e.outFlag = true;
  return list;
}

// The report lines of a failure of the analysis.
Lines failure(const std::string& message) {
  return {"", " ERROR: Analyses in ChannelNetwork_Module", " " + message};
}

Lines concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReachAnalyses : public ::testing::Test {
 protected:
  void SetUp() override { channel_network_module_state().reset(); }
  void TearDown() override { channel_network_module_state().reset(); }
};

TEST_F(ReachAnalyses, DispatchIsByExactNameAndOutputFlag) {
  // Reach 2 drains into reach 1 (the outlet), whose ID is 57.
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1},
               {{"Reach Length", "R4", {-1, -1}},
                {"Downstream Min", "R8", {-1, -1}},
                {"DOWNID", "I4", {-5, -5}},
                {"DOWN_ID", "I4", {-5, -5}},
                {"LENGTH", "R8", {-1, -1}}});
  net.WriteI4Value(1, 1, 57);
  net.segment[0].x = {0.0, 3.0, 3.0};
  net.segment[0].y = {0.0, 4.0, 10.0};
  net.segment[1].x = {5.0};
  net.segment[1].y = {5.0};
  std::vector<ATTRIBUTETYPE> list = entries_of(net);
  list[2].argument = {"INPUT FIELD=LENGTH", "OUTPUT FIELD=LENGTH"};  // would write if it ran
  list[3].outFlag = false;
  ConsoleCapture cap;
  Analyses(net, list, nullptr);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{kStart}));
  EXPECT_EQ(field_values(net, 2), (Values{11.0, 0.0}));   // computed
  EXPECT_EQ(field_values(net, 3), (Values{-1.0, -1.0}));  // mixed case: passed over
  EXPECT_EQ(field_values(net, 4), (Values{-5.0, -5.0}));  // output flag clear
  EXPECT_EQ(field_values(net, 5), (Values{0.0, 57.0}));   // outlet 0, the down reach's ID
  EXPECT_EQ(field_values(net, 6), (Values{11.0, 0.0}));   // a shapefile's own field recomputed

  // The bound form runs the same analysis.
  net.WriteR4Value(2, 1, -1.0f);
  cap.clear();
  net.analysis(list);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(field_values(net, 2), (Values{11.0, 0.0}));
}

TEST_F(ReachAnalyses, TreeWalksFromEveryOutlet) {
  // A (outlet, 5) <- B (2) <- C (7), and D (4) an outlet of its own; the output field "HIDDEN"
  // is not written to output.
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1, 2, 0},
               {{"V", "R8", {5, 2, 7, 4}},
                {"HIDDEN", "R8", {-1, -1, -1, -1}},
                {"MAXOUT", "R8", {-1, -1, -1, -1}},
                {"DOWNSTREAM MIN", "R8"},
                {"DOWNSTREAM MAX", "R8"},
                {"REACH STREAM ORDER", "I4", {-1, -1, -1, -1}}});
  net.SetOutFlag(false, std::nullopt, 3);
  std::vector<ATTRIBUTETYPE> list = entries_of(net);
  list[4].argument = {"INPUT FIELD = V", "OUTPUT FIELD = HIDDEN"};
  list[5].argument = {"INPUT DATA FIELD=V", "OUTPUT FIELD NAME=MAXOUT"};
  ConsoleCapture cap;
  Analyses(net, list);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{kStart}));
  EXPECT_EQ(field_values(net, 3), (Values{5, 2, 2, 4}));  // the minimum writes a hidden field
  EXPECT_EQ(field_values(net, 4), (Values{5, 5, 7, 4}));
  EXPECT_EQ(field_values(net, 7), (Values{1, 1, 1, 1}));

  // The maximum looks only among fields written to output.
  list[5].argument = {"INPUT FIELD=V", "OUTPUT FIELD=HIDDEN"};
  cap.clear();
  Analyses(net, list);
  EXPECT_EQ(net.status, -1);
  EXPECT_EQ(cap.lines(), concat({kStart}, failure("Cannot find output field for DOWNSTREAM MAX")));
}

TEST_F(ReachAnalyses, FailuresAreReportedBeforeAnythingOfTheEntryIsComputed) {
  struct Case {
    const char* name;
    Args args;
    Lines lines;  // between the first line and the report
    const char* message;
  };
  const std::vector<Case> cases = {
      {"DOWNSTREAM MIN", {}, {}, "INPUT FIELD not specified for DOWNSTREAM MIN"},
      {"DOWNSTREAM MIN",
       {"INPUT FIELD=T", "OUTPUT FIELD=OUT"},
       {},
       "DOWNSTREAM MIN not implemented for character data"},
      {"DOWNSTREAM MIN",
       {"INPUT FIELD=V", "OUTPUT FIELD=NONE"},
       {},
       "Cannot find output field for DOWNSTREAM MIN"},
      {"DOWNSTREAM MIN", {"INPUT FIELD=NONE"}, {}, "Cannot find input field for DOWNSTREAM MIN"},
      {"DOWNSTREAM MAX", {"INPUT FIELD=V"}, {}, "OUTPUT FIELD not specified for DOWNSTREAM MAX"},
      {"DOWNSTREAM MAX",
       {"INPUT FIELD=V", "OUTPUT FIELD=HIDDEN"},
       {},
       "Cannot find output field for DOWNSTREAM MAX"},
      {"UPSTREAM SUM", {"FIELD TO SUM=V", "FLAG VALUE=x1", "BY REACH"}, {}, "Error reading flag valuex1"},
      {"DOWNSTREAM SUM", {"NODATA=none"}, {}, "Error reading NODATA value: none"},
      {"DOWNSTREAM SUM", {"FIELD TO SUM=V"}, {}, "Error reading output field name for DOWNSTREAM SUM"},
      {"UpRoadDen",
       {"BY REACH"},
       {" Calculating upstream road density"},
       "The DEM must be included as an argument to Analyses to calculate road densities"},
      {"AREA_ADJ", {}, {}, "The DEM must be included as an argument to Analyses to calculate AREA_ADJ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.message);
    channel_network_module_state().reset();
    // Entries 1 and 2 (the ID and "Reach Length") come before the failing third entry; "LENGTH"
    // after it is not handled.
    CHANNELNETWORK_TYPE net;
    tree_network(net, {0, 1},
                 {{"Reach Length", "R4", {-1, -1}},
                  {"REQUEST", "R8", {-1, -1}},
                  {"LENGTH", "R4", {-1, -1}},
                  {"V", "R8", {1, 2}},
                  {"T", "C "},
                  {"OUT", "R8", {-1, -1}},
                  {"HIDDEN", "R8", {-1, -1}}});
    net.SetOutFlag(false, std::nullopt, 8);
    std::vector<ATTRIBUTETYPE> list = entries_of(net);
    list[2].name = c.name;
    list[2].argument = c.args;
    ConsoleCapture cap;
    Analyses(net, list);
    EXPECT_EQ(net.status, -1);
    EXPECT_EQ(cap.lines(), concat(concat({kStart}, c.lines), failure(c.message)));
    EXPECT_EQ(field_values(net, 2), (Values{10, 10}));  // written before the failure
    EXPECT_EQ(field_values(net, 3), (Values{-1, -1}));
    EXPECT_EQ(field_values(net, 4), (Values{-1, -1}));  // not reached
    EXPECT_EQ(field_values(net, 7), (Values{-1, -1}));
  }
}

// A chain 1 (outlet) <- 2 <- 3 <- 4 with V, the flag field F, the distances to the outlet and a
// basin field, and one R8 field per request.
CHANNELNETWORK_TYPE sum_chain(const Values& basins, int requests) {
  CHANNELNETWORK_TYPE net;
  std::vector<TreeField> fields = {{"V", "R8", {1, 10, 100, 1000}},
                                   {"F", "I4", {2, 1, 2, 2}},
                                   {"ToOutlet_M", "R8", {100, 250, 400, 500}},
                                   {"BASIN", "I4", basins}};
  for (int k = 1; k <= requests; ++k) fields.push_back({"REQ" + std::to_string(k), "R8", {-1, -1, -1, -1}});
  tree_network(net, {0, 1, 2, 3}, fields);
  net.toOutletField = 4;
  return net;
}

TEST_F(ReachAnalyses, SumNamesCarryOverAndTheFlagValueLastsOneCall) {
  CHANNELNETWORK_TYPE net = sum_chain({0, 0, 0, 0}, 3);
  std::vector<ATTRIBUTETYPE> list = entries_of(net);
  list[5].name = "UPSTREAM SUM";
  list[5].argument = {"FIELD TO SUM=V", "FLAG=F", "FLAG VALUE=2", "BY REACH", "OUTPUT NAME=USUM"};
  list[6].name = "UPSTREAM SUM";
  list[6].argument = {"BY REACH", "OUTPUT FIELD=USUM2"};
  list[7].name = "UPSTREAM SUM";  // no "BY REACH": nothing is computed, the name is taken all the same
  list[7].argument = {"OUTPUT NAME=NOTSUMMED"};
  ConsoleCapture cap;
  Analyses(net, list);
  ASSERT_EQ(net.status, 0);
  // Reach 2 carries flag 1 and is left out of both sums.
  const Values flagged = {1 + 100 + 1000, 100 + 1000, 100 + 1000, 1000};
  EXPECT_EQ(field_values(net, 6), flagged);
  EXPECT_EQ(field_values(net, 7), flagged);
  EXPECT_EQ(field_values(net, 8), (Values{-1, -1, -1, -1}));
  EXPECT_EQ(list[5].name, "USUM");
  EXPECT_EQ(net.GetFieldName(6), "USUM");
  EXPECT_EQ(list[7].name, "NOTSUMMED");
  EXPECT_EQ(net.GetFieldName(8), "NOTSUMMED");

  // The next call keeps the field to sum and the flag field, but no flag value: every flag of 1 or
  // more counts. A downstream sum takes the output name left by the last request.
  std::vector<ATTRIBUTETYPE> next = entries_of(net);
  next[7].name = "DOWNSTREAM SUM";
  next[7].argument = {};
  cap.clear();
  Analyses(net, next);
  ASSERT_EQ(net.status, 0);
  EXPECT_EQ(field_values(net, 8), (Values{1, 11, 111, 1111}));
  EXPECT_EQ(channel_network_module_state().sumNames.fieldToSum, "V");
  EXPECT_EQ(channel_network_module_state().sumNames.flagField, "F");
  EXPECT_EQ(channel_network_module_state().sumNames.outputName, "NOTSUMMED");
}

TEST_F(ReachAnalyses, SumArgumentsChangeOnlyTheSettingsTheirValuesAllow) {
  // Reach 1 (outlet) with reach 2 continuing its channel and reach 3 a tributary; 10 m each.
  struct Case {
    const char* name;
    Args args;
    Values want;
  };
  const std::vector<Case> cases = {
      {"UPSTREAM SUM", {"FieldToSum=V", "BY REACH", "OUTPUT NAME=OUT"}, {111, 10, 100}},
      // A "no" value does not clear the mean the name asked for.
      {"UPSTREAM MEAN", {"FieldToSum=V", "MEAN=NO", "ByReach", "OUTPUT NAME=OUT"}, {37, 10, 100}},
      {"UPSTREAM SUM", {"FieldToSum=V", "Mean=yes", "BYREACH", "OUTPUT NAME=OUT"}, {37, 10, 100}},
      // "BY NODE" after "BY REACH" turns the request off.
      {"UPSTREAM SUM", {"FieldToSum=V", "BY REACH", "BY NODE", "OUTPUT NAME=OUT"}, {-1, -1, -1}},
      {"DOWNSTREAM SUM", {"FIELD TO SUM=V", "FIELDNAME=OUT"}, {1, 11, 101}},
      // Only an upper-case MOUTH ends the sums at the lower end of each channel.
      {"DOWNSTREAM SUM", {"FIELD TO SUM=V", "SUM FROM=mouth", "FIELDNAME=OUT"}, {1, 11, 101}},
      {"DOWNSTREAM SUM", {"FIELD TO SUM=V", "Sum From=to the MOUTH", "FIELDNAME=OUT"}, {1, 11, 100}},
      // "BY CHANNEL" means nothing to a downstream request, "FIELDNAME" nothing to an upstream one.
      {"DOWNSTREAM SUM", {"FIELD TO SUM=V", "BY CHANNEL=yes", "OUTPUT FIELD=OUT"}, {1, 11, 101}},
      {"UPSTREAM SUM", {"FieldToSum=V", "BY REACH", "BY CHANNEL=T", "OUTPUT NAME=OUT"}, {11, 10, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args[1]);
    channel_network_module_state().reset();
    CHANNELNETWORK_TYPE net;
    tree_network(net, {0, 1, 1},
                 {{"V", "R8", {1, 10, 100}}, {"LENGTH_M", "R4", {10, 10, 10}}, {"REQ", "R8", {-1, -1, -1}}});
    net.lengthField = 3;
    std::vector<ATTRIBUTETYPE> list = entries_of(net);
    list[3].name = c.name;
    list[3].argument = c.args;
    ConsoleCapture cap;
    Analyses(net, list);
    ASSERT_EQ(net.status, 0);
    EXPECT_EQ(net.GetFieldName(4), "OUT");
    EXPECT_EQ(field_values(net, 4), c.want);
  }
}

TEST_F(ReachAnalyses, BasinReferenceLengthsAreTheLongestDistanceInTheBasin) {
  // Reaches of basin 3 at 100, 250 and 400 m, one of basin 0 at 500 m.
  CHANNELNETWORK_TYPE net = sum_chain({3, 3, 3, 0}, 0);
  std::vector<double> maxDist;
  ConsoleCapture cap;
  ASSERT_TRUE(basin_reference_lengths(net, 5, maxDist));
  EXPECT_EQ(maxDist, (Values{400, 400, 400, -9999.0}));
  // Far-apart basin IDs (kept in a hash) give the same lengths as close ones.
  net.WriteI4Value(5, 1, 2000000000);
  net.WriteI4Value(5, 4, 1);
  ASSERT_TRUE(basin_reference_lengths(net, 5, maxDist));
  EXPECT_EQ(maxDist, (Values{100, 400, 400, 500}));
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(ReachAnalyses, DistanceWeightedSumsByBasinAndTheirFailures) {
  CHANNELNETWORK_TYPE net = sum_chain({3, 3, 3, 0}, 1);
  std::vector<ATTRIBUTETYPE> list = entries_of(net);
  list[5].name = "DOWNSTREAM SUM";
  list[5].argument = {"FIELD TO SUM=V", "DISTANCE WEIGHTED=yes", "BASIN FIELD=BASIN", "FIELDNAME=DW"};
  ConsoleCapture cap;
  Analyses(net, list);
  ASSERT_EQ(net.status, 0);
  // Weights 1 - (D(i) - D(j)) / 400 within basin 3; reach 4 (no basin) counts only itself.
  EXPECT_EQ(field_values(net, 6), (Values{1, 10 + (1 - 150.0 / 400) * 1,
                                          100 + (1 - 150.0 / 400) * 10 + (1 - 300.0 / 400) * 1, 1000}));

  // A field to sum that the table lacks fails the analysis.
  EXPECT_EQ(list[5].name, "DW");
  list[5].name = "DOWNSTREAM SUM";
  list[5].argument = {"FIELD TO SUM=NOPE", "DISTANCE WEIGHTED=Y", "OUTPUT NAME=DW"};
  cap.clear();
  Analyses(net, list);
  EXPECT_EQ(net.status, -1);
  const Lines lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()), failure("distanceWeightedSumDownStream failed"));
}

TEST_F(ReachAnalyses, AdjacentAreaIsTheSumOfTheWingAreas) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1}, {{"AREA_ADJ", "R4", {-1, -1}}});
  net.reach[1].rightWingArea = 1200.0f;
  net.reach[1].leftWingArea = 800.0f;
  net.reach[2].rightWingArea = 0.0f;
  net.reach[2].leftWingArea = 50.0f;
  std::vector<ATTRIBUTETYPE> list = entries_of(net);
  ConsoleCapture cap;
  Analyses(net, list);  // the wing areas are there: no DEM needed
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(field_values(net, 2), (Values{2000, 50}));
}

TEST_F(ReachAnalyses, RoadDensitiesAreComputedOnceWithTheFirstEntrysArguments) {
  const std::vector<TreeField> fields = {
      {"UpRoadDen", "R4", {-1, -1, -1}},  {"DwnRoadDen", "R4", {-1, -1, -1}},
      {"LocRoadDen", "R4", {-1, -1, -1}}, {"RtRoadDen", "R4", {-1, -1, -1}},
      {"LftRoadDen", "R4", {-1, -1, -1}}, {"LOCAL2", "R4", {-1, -1, -1}}};
  // The densities as the road-density step gives them.
  testing::Chain expected;
  expected.roads(testing::chain_roads());
  RoadDensityResults res;
  bool byReach = false;
  std::int32_t flag = 0;
  {
    ConsoleCapture quiet;
    expected.net.CalcRoadDensity(expected.dem, {"BY REACH", "DOWNSTREAM"}, res, byReach, flag);
    ASSERT_EQ(expected.net.status, 0);
  }
  auto want = [&](float (*of)(const RoadDensityResults&, std::int64_t)) {
    return Values{of(res, 1), of(res, 2), of(res, 3)};
  };
  auto side = [&](float (*of)(const RoadDensityResults&, const CHANNELNETWORK_TYPE&, std::int64_t)) {
    return Values{of(res, expected.net, 1), of(res, expected.net, 2), of(res, expected.net, 3)};
  };

  testing::Chain chain(fields);
  chain.roads(testing::chain_roads());
  std::vector<ATTRIBUTETYPE> list = entries_of(chain.net);
  list[6].name = "LocRoadDen";  // a second local density
  for (ATTRIBUTETYPE& e : list) e.argument = {"BY REACH", "DOWNSTREAM=no"};
  list[1].argument = {"BY REACH", "DOWNSTREAM"};  // the first road-density entry met
  ConsoleCapture cap;
  Analyses(chain.net, list, &chain.dem);
  ASSERT_EQ(chain.net.status, 0);
  EXPECT_EQ(cap.lines(),
            (Lines{kStart, " Calculating upstream road density", " Calculating downstream road density",
                   " Calculating local adjacent contributing area road density",
                   " Calculating road density for adjacent contributing area from the right side",
                   " Calculating road density for adjacent contributing area from the left side",
                   " Calculating local adjacent contributing area road density"}));
  EXPECT_EQ(field_values(chain.net, 2), want(UpRoadDen));
  EXPECT_EQ(field_values(chain.net, 3), want(DwnRoadDen));  // asked for by the first entry only
  EXPECT_EQ(field_values(chain.net, 4), want(LocRoadDen));
  EXPECT_EQ(field_values(chain.net, 5), side(RtRoadDen));
  EXPECT_EQ(field_values(chain.net, 6), side(LftRoadDen));
  EXPECT_EQ(field_values(chain.net, 7), (Values{-1, -1, -1}));  // its array was written and released

  // Arguments that leave the by-reach switch off write nothing.
  testing::Chain off(fields);
  off.roads(testing::chain_roads());
  std::vector<ATTRIBUTETYPE> offList = entries_of(off.net);
  offList[6].name = "LocRoadDen";
  cap.clear();
  Analyses(off.net, offList, &off.dem);
  ASSERT_EQ(off.net.status, 0);
  for (std::int32_t f = 2; f <= 7; ++f) EXPECT_EQ(field_values(off.net, f), (Values{-1, -1, -1}));
}

}  // namespace
}  // namespace kestrand
