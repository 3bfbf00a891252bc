/*
 * Checks road densities per reach: road length over drained area, for each wing, for the whole
 * reach, and summed upstream and downstream. A chain of three reaches gets a road shapefile,
 * CalcRoadDensity matches its lines to reaches and wings by signed reach ID, and small accessor
 * functions turn the stored lengths and areas into kilometres per square kilometre. The wing areas
 * come from WingArea, so its failures surface here too. Other tests cover the keyword arguments,
 * lake and flag fields, and the exact error lines.
 */
#include "channel/network/road_density.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "channel/tests/road_chain_test_support.h"
#include "dem/dem.h"
#include "tests/support/console_capture.h"
#include "tests/support/reach_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::Chain;
using testing::chain_roads;
using testing::ConsoleCapture;
using testing::make_d8_dem;
using testing::ReachFields;
using testing::ReachLine;
using testing::set_vertex_cells;
using testing::TempDir;
using testing::tree_network;
using testing::TreeField;
using Lines = std::vector<std::string>;
using Args = std::vector<std::string>;

constexpr const char* kRoutine = " ERROR: CalcRoadDensity CONTAINED in Analyses in ChannelNetwork_Module";

struct Densities {
  std::vector<float> up, down, local, right, left;
};
// Entry 0 of each list here is reach 1, whereas the vectors in the results are indexed by reach
// number and leave entry 0 unused.
Densities densities(const RoadDensityResults& res, const CHANNELNETWORK_TYPE& net) {
  Densities d;
  for (std::int64_t r = 1; r <= net.RecordCount(); ++r) {
    d.up.push_back(UpRoadDen(res, r));
    d.down.push_back(DwnRoadDen(res, r));
    d.local.push_back(LocRoadDen(res, r));
    d.right.push_back(RtRoadDen(res, net, r));
    d.left.push_back(LftRoadDen(res, net, r));
  }
  return d;
}

// The size check comes first because the loop indexes want by the length of got. A failed ASSERT
// returns from this helper only, not from the calling test.
void expect_near(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << "reach " << k + 1;
}

TEST(CalcRoadDensity, RoadLengthOnEachWingOverItsAreaLocallyUpstreamAndDownstream) {
  Chain chain;
  chain.roads(chain_roads());
  RoadDensityResults res;
  bool byReach = false;
  // Starts away from 0, so the 0 expected below must have been written by the call.
  std::int32_t flagValue = 9;
  ConsoleCapture cap;
  chain.net.CalcRoadDensity(chain.dem, {"BY REACH", "DOWNSTREAM"}, res, byReach,
                            flagValue);  // the default file
  ASSERT_EQ(chain.net.status, 0);
  EXPECT_TRUE(byReach);
  EXPECT_EQ(flagValue, 0);
  EXPECT_EQ(res.rightWing, (std::vector<double>{0, 100, 0, 300}));
  EXPECT_EQ(res.leftWing, (std::vector<double>{0, 0, 200, 0}));
  EXPECT_EQ(chain.net.reach[3].leftWingArea, 20000.0f);
  const Densities d = densities(res, chain.net);
  expect_near(d.up, {0.6f / 0.08f, 10.0f, 10.0f});
  expect_near(d.down, {0.1f / 0.03f, 6.0f, 7.5f});
  expect_near(d.local, {0.1f / 0.03f, 10.0f, 10.0f});
  expect_near(d.right, {100000.0f / 15000.0f, 0.0f, 30.0f});
  expect_near(d.left, {0.0f, 20.0f, 0.0f});
  EXPECT_TRUE(cap.lines().empty());
}

TEST(CalcRoadDensity, FiveKilometresPerSquareKilometreForTheThirtyFortySegment) {
  // Reach 2, ID 5, has a left wing of 10000 m2 (its two own channel cells' halves).
  Chain chain;
  chain.net.WriteI4Value(1, 1, 4);
  chain.net.WriteI4Value(1, 2, 5);
  chain.net.WriteI4Value(1, 3, 6);
  // The sign of a road's ID picks the wing and its size the reach: -5 is the left wing of the
  // reach with ID 5, record 2, and 6 is the right wing of record 3.
  const std::string file =
      chain.roads({ReachLine(-5, {{0, 0}, {30, 40}}), ReachLine(6, {{0, 0}, {10, 0}, {90, 0}})}, "roads");
  RoadDensityResults res;
  bool byReach = false;
  std::int32_t flagValue = 0;
  ConsoleCapture cap;
  chain.net.CalcRoadDensity(chain.dem, {"ROADX SHAPEFILE = " + file, "BY REACH=yes"}, res, byReach,
                            flagValue);
  ASSERT_EQ(chain.net.status, 0);
  EXPECT_EQ(chain.net.reach[2].leftWingArea, 10000.0f);
  EXPECT_EQ(res.leftWing[2], 50.0);
  // 50 m on 10000 m2 is 0.05 km on 0.01 km2, which makes 5.
  EXPECT_EQ(LftRoadDen(res, chain.net, 2), 5.0f);
  EXPECT_EQ(res.rightWing[3], 10.0);     // only the first two vertices of a segment count
  EXPECT_TRUE(res.downRoadLen.empty());  // downstream densities were not asked for
  EXPECT_EQ(DwnRoadDen(res, 1), 0.0f);
}

// A lake gets density 0 and stops the sums on both sides of it: with the lake at reach 2, reach 1
// keeps only its own 0.1 / 0.03 upstream and reach 3 only its own 0.3 / 0.03 downstream. Naming a
// lake field is enough to switch this on.
TEST(CalcRoadDensity, LakesCutTheSumsAndFlagsChooseTheReachesThatCount) {
  struct Case {
    const char* name;
    std::vector<TreeField> fields;
    Args args;
    std::vector<float> up;
    std::vector<float> down;
    std::int32_t flagValue;
  };
  // Unflagged reaches are passed through but add neither road nor area. With reach 2 left out,
  // reach 1 has (0.1 + 0.3) / (0.03 + 0.03) upstream, and reach 2 itself shows only what lies
  // above or below it. A given flag value must match exactly: under FLAG VALUE=2 the flag 1 does
  // not count, though it would without that argument.
  const std::vector<Case> cases = {
      {"a lake in the middle",
       {{"LAKE_ID", "I4", {0, 1, 0}}},
       {"RESET AT LAKES"},
       {0.1f / 0.03f, 0, 10},
       {0.1f / 0.03f, 0, 10},
       0},
      {"a lake field given alone",
       {{"WB", "I4", {0, 2, 0}}},
       {"LAKE FIELD=WB"},
       {0.1f / 0.03f, 0, 10},
       {0.1f / 0.03f, 0, 10},
       0},
      {"flags of 1 or more",
       {{"F", "I4", {1, 0, 1}}},
       {"FLAG FIELD=F"},
       {0.4f / 0.06f, 10, 10},
       {0.1f / 0.03f, 0.1f / 0.03f, 0.4f / 0.06f},
       0},
      {"a flag value",
       {{"F", "I4", {2, 1, 2}}},
       {"FLAG FIELD=F", "FLAG VALUE=2"},
       {0.4f / 0.06f, 10, 10},
       {0.1f / 0.03f, 0.1f / 0.03f, 0.4f / 0.06f},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain(c.fields);
    chain.roads(chain_roads());
    Args args = {"BY REACH", "DOWNSTREAM"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RoadDensityResults res;
    bool byReach = false;
    std::int32_t flagValue = -1;
    ConsoleCapture cap;
    chain.net.CalcRoadDensity(chain.dem, args, res, byReach, flagValue);
    ASSERT_EQ(chain.net.status, 0);
    EXPECT_EQ(flagValue, c.flagValue);
    const Densities d = densities(res, chain.net);
    expect_near(d.up, c.up);
    expect_near(d.down, c.down);
  }
}

// A bare keyword switches its flag on. BY REACH with a value needs a yes letter, while for
// UPSTREAM and DOWNSTREAM only a no letter has an effect, switching the sum off. Upstream sums are
// on by default and downstream sums off, and later arguments override earlier ones.
TEST(CalcRoadDensity, ArgumentsSetTheFlagsLetterByLetter) {
  struct Case {
    Args args;
    bool byReach;
    bool up;
    bool down;
  };
  const std::vector<Case> cases = {
      {{}, false, false, false},
      {{"BY REACH=NO"}, false, false, false},
      {{"BY REACH = ON"}, false, false, false},  // ON holds none of Y, y, T, t
      {{"BYREACH"}, false, false, false},        // not a keyword: a file name
      {{"BY REACH=true"}, true, true, false},
      {{"BY REACH", "UPSTREAM=ON"}, true, false, false},  // ON holds N
      {{"BY REACH", "CONTRIBUTING AREA=NO", "DOWNSTREAM"}, true, false, true},
      {{"BY REACH", "UPSTREAM=yes", "DOWNSTREAM=off", "DOWNSTREAM"}, true, true, true},
      {{"BY REACH", "DOWNSTREAM=YES"}, true, true, false},  // a yes value leaves the flag as it was
      {{"BY REACH", "RIGHT SIDE", "LEFT=whatever", "SOMETHING=ELSE"}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Chain chain;
    chain.roads(chain_roads());
    RoadDensityResults res;
    // Starts true so that the cases expecting false show that the call resets it.
    bool byReach = true;
    std::int32_t flagValue = 3;
    ConsoleCapture cap;
    chain.net.CalcRoadDensity(chain.dem, c.args, res, byReach, flagValue);
    EXPECT_EQ(chain.net.status, 0);
    EXPECT_EQ(byReach, c.byReach);
    EXPECT_EQ(!res.upRoadLen.empty(), c.up);
    EXPECT_EQ(!res.downRoadLen.empty(), c.down);
    EXPECT_EQ(!res.total.empty(), c.byReach);  // nothing is read or computed without BY REACH
    EXPECT_TRUE(cap.lines().empty());
  }
}

// The two tests are independent and look for single letters anywhere in the value. NOT holds both
// a T and an N and passes both, while 1 and the empty value pass neither, so one answer cannot be
// taken as the reverse of the other.
TEST(CalcRoadDensity, YesAndNoAreTestedByLetter) {
  struct Case {
    const char* value;
    bool yes;
    bool no;
  };
  for (const Case& c : std::vector<Case>{{"Y", true, false},
                                         {"true", true, false},
                                         {"ON", false, true},
                                         {"f", false, true},
                                         {"NOT", true, true},
                                         {"", false, false},
                                         {"1", false, false}}) {
    EXPECT_EQ(road_argument_yes(c.value), c.yes) << c.value;
    EXPECT_EQ(road_argument_no(c.value), c.no) << c.value;
  }
}

// The road checks ignore the sign of the IDs: -2 and 2 both mean reach 2, so least and greatest
// agree and the file is refused, while -4 lies beyond the three reaches of the chain.
TEST(CalcRoadDensity, FailuresAreReportedWithStatusMinusOne) {
  struct Case {
    const char* name;
    Args args;
    std::vector<ReachLine> roads;
    Lines messages;
    bool noIdField = false;
  };
  const std::vector<ReachLine> good = chain_roads();
  const std::vector<Case> cases = {
      {"an unknown lake field", {"LAKE FIELD=NOPE"}, good, {" Cannot locate LAKE FIELD NOPE"}},
      {"an unknown flag field", {"FLAG FIELD=NOPE"}, good, {" Cannot locate FLAG FIELD NOPE"}},
      {"a flag value that is no integer",
       {"FLAG VALUE=x1"},
       good,
       {" Error reading FLAG VALUE (must be integer)"}},
      {"lakes without a lake field",
       {"LAKE RESET"},
       good,
       {" Cannot find a LAKE ID field in the reach shapefile"}},
      {"every road on no reach",
       {},
       {ReachLine(0, {{0, 0}, {1, 0}})},
       {" Max ReachID = 0 in ROADX shapefile"}},
      {"every road on one reach",
       {},
       {ReachLine(-2, {{0, 0}, {1, 0}}), ReachLine(2, {{0, 0}, {1, 0}})},
       {" Min ReachID = Max ReachID in ROADX shapefile"}},
      {"roads beyond the reach IDs",
       {},
       {ReachLine(2, {{0, 0}, {1, 0}}), ReachLine(-4, {{0, 0}, {1, 0}})},
       {" The range of reach ID values differs between the ROADX and REACH shapefiles",
        " The ROADX shapefile may not reference the REACH shapefile used here"}},
      {"no reach ID field", {}, good, {" Cannot find reach ID field in reach shapefile"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain;
    if (c.noIdField) {
      // Both steps are needed: clearing the index drops the known field, and the new name keeps a
      // search by name from finding it again.
      chain.net.IDfield = 0;
      chain.net.Rename(1, "NUMBER");
    }
    chain.roads(c.roads);
    Args args = {"BY REACH"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RoadDensityResults res;
    bool byReach = false;
    std::int32_t flagValue = 0;
    ConsoleCapture cap;
    chain.net.CalcRoadDensity(chain.dem, args, res, byReach, flagValue);
    EXPECT_EQ(chain.net.status, -1);
    Lines want = {"", kRoutine};
    want.insert(want.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(cap.lines(), want);
  }
}

TEST(CalcRoadDensity, MissingAndUnreadableRoadFilesAndAFailedWingAreaAreReported) {
  {
    Chain chain;
    ConsoleCapture cap;
    RoadDensityResults res;
    bool byReach = false;
    std::int32_t flagValue = 0;
    chain.net.CalcRoadDensity(chain.dem, {"BY REACH"}, res, byReach, flagValue);
    EXPECT_EQ(chain.net.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", kRoutine, " Cannot find ROADX shapefile " + chain.dir.path() + "/roadX_t"}));
  }
  {
    Chain chain;
    LINEVECTORTYPE t;
    // The road file exists and is readable, but its ID field has another name, so the failure
    // comes from the field lookup and not from opening the file.
    testing::fill_reach_table(t, chain_roads(), ReachFields().id("OTHER"));
    {
      ConsoleCapture quiet;
      t.WriteShapefile(chain.dir.file("roadX_t"));
    }
    ConsoleCapture cap;
    RoadDensityResults res;
    bool byReach = false;
    std::int32_t flagValue = 0;
    chain.net.CalcRoadDensity(chain.dem, {"BY REACH"}, res, byReach, flagValue);
    EXPECT_EQ(chain.net.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", kRoutine, " Cannot find field ReachID in ROADX shapefile"}));
  }
  {
    Chain chain;
    chain.roads(chain_roads());
    // The code 0 makes the labelling fail inside WingArea, and the reports appear from the
    // innermost routine outwards: delineateWings, WingArea, then CalcRoadDensity.
    chain.dem.D8.val(7, 2) = 0;  // the head of reach 3 has no direction
    ConsoleCapture cap;
    RoadDensityResults res;
    bool byReach = false;
    std::int32_t flagValue = 0;
    chain.net.CalcRoadDensity(chain.dem, {"BY REACH"}, res, byReach, flagValue);
    EXPECT_EQ(chain.net.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: delineateWings in ChannelNetwork_Module", " Unknown D8 flow direction", "",
                     " ERROR: WingArea in ChannelNetwork_Module", " delineateWings function failed", "",
                     kRoutine, " wingArea failed"}));
  }
}

}  // namespace
}  // namespace kestrand
