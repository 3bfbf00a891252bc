#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::field_values;
using testing::tree_network;
using Lines = std::vector<std::string>;
using Values = std::vector<double>;

// A network with lengths (field 2), areas (field 3) and the upstream-length field (field 4).
CHANNELNETWORK_TYPE length_network(const std::vector<std::int64_t>& downs, const Values& lengths,
                                   const Values& areas) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, downs,
               {{"LEN", "R4", lengths}, {"AREA", "R4", areas}, {"UPLEN", "R4", Values(downs.size(), -5.0)}});
  net.lengthField = 2;
  net.areaField = 3;
  net.upLengthField = 4;
  return net;
}

TEST(UpstreamChannelLength, TotalsOfEachReachAndTheReachesAboveItWithEnoughArea) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> downs;
    Values lengths, areas;
    std::optional<float> minArea;
    Values want;
  };
  const std::vector<Case> cases = {
      // Outlet 300 m <- 200 m <- 100 m at the top.
      {"a chain", {0, 1, 2}, {300, 200, 100}, {9, 9, 9}, std::nullopt, {600, 300, 100}},
      // A junction reach of 50 m fed by sources of 100 and 120 m.
      {"a junction", {0, 1, 1}, {50, 100, 120}, {5, 1, 1}, 0.0f, {270, 100, 120}},
      {"sources below the least area", {0, 1, 1}, {50, 100, 120}, {5, 1, 1}, 2.0f, {50, 0, 0}},
      // Two outlets; a side branch above the second reach joins its total.
      {"two trees",
       {0, 1, 0, 3, 4, 4},
       {10, 20, 1, 2, 4, 8},
       {1, 1, 1, 1, 1, 1},
       std::nullopt,
       {30, 20, 15, 14, 4, 8}},
      // A reach whose down link is unresolved has no outlet below: not written.
      {"an unresolved down link", {0, -1}, {10, 20}, {1, 1}, std::nullopt, {10, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE net = length_network(c.downs, c.lengths, c.areas);
    double linked = -1.0;
    net.reach[2].upLengthLink = &linked;
    ConsoleCapture cap;
    net.UpstreamChannelLength(c.minArea);
    EXPECT_EQ(net.status, 0);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(field_values(net, 4), c.want);
    EXPECT_EQ(linked, c.want[1] == -5 ? -1.0 : c.want[1]);  // the link receives reach 2's total
    for (std::int64_t r = 1; r <= net.RecordCount(); ++r)
      EXPECT_EQ(net.UpstreamLengthKM(r),
                static_cast<float>(r == 2 && linked == -1.0 ? -1.0 : c.want[static_cast<size_t>(r - 1)]));
  }
}

TEST(UpstreamChannelLength, WithoutLengthsNothingChanges) {
  CHANNELNETWORK_TYPE net = length_network({0, 1}, {10, 20}, {1, 1});
  net.lengthField = 0;
  ConsoleCapture cap;
  net.UpstreamChannelLength();
  EXPECT_EQ(net.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{" ERROR in UpstreamChannelLength: reach lengths are not assigned"}));
  EXPECT_EQ(field_values(net, 4), (Values{-5, -5}));
}

TEST(UpstreamChannelLength, ACycleOfUpstreamListsIsReported) {
  CHANNELNETWORK_TYPE net = length_network({0, 1, 2}, {1, 2, 3}, {1, 1, 1});
  testing::order_up(net, 3, {2});  // 2 -> 3 -> 2 ...
  ConsoleCapture cap;
  net.UpstreamChannelLength();
  EXPECT_EQ(net.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: UpstreamChannelLength in ChannelNetwork_Module",
                                " Upstream reach links above reach 1 form a cycle"}));
}

TEST(DrainageDensity, StoredTotalOverTheDrainageArea) {
  // Reach 1: area 2.5 km2, total 500; reach 2: area 0; reach 3: a total of -1.
  CHANNELNETWORK_TYPE net = length_network({0, 0, 0}, {1, 1, 1}, {2.5, 0, 4});
  net.WriteR4Value(4, 1, 500.0f);
  net.WriteR4Value(4, 2, 500.0f);
  net.WriteR4Value(4, 3, -1.0f);
  ConsoleCapture cap;
  EXPECT_EQ(net.DrainageDensity(1), 200.0f);
  EXPECT_EQ(net.DrainageDensity(2), -1.0f);
  EXPECT_EQ(net.DrainageDensity(3), 0.0f);
  // Out of range: -1 without a report.
  EXPECT_EQ(net.DrainageDensity(0), -1.0f);
  EXPECT_EQ(net.DrainageDensity(4), -1.0f);
  EXPECT_EQ(net.UpstreamLengthKM(0), -1.0f);
  EXPECT_EQ(net.UpstreamLengthKM(4), -1.0f);
  EXPECT_TRUE(cap.lines().empty());

  // A link takes precedence over the field.
  double linked = 1000.0;
  net.reach[1].upLengthLink = &linked;
  EXPECT_EQ(net.DrainageDensity(1), 400.0f);
  net.reach[1].upLengthLink = nullptr;

  // Without the stored totals or the areas.
  net.upLengthField = 0;
  EXPECT_EQ(net.UpstreamLengthKM(1), -1.0f);
  EXPECT_EQ(net.DrainageDensity(1), -1.0f);
  net.areaField = 0;
  EXPECT_EQ(net.DrainageDensity(1), -1.0f);
  EXPECT_EQ(
      cap.lines(),
      (Lines{"", " ERROR: UpstreamLengthKM function in ChannelNetwork_Module",
             " UpstreamLengthKM has not been calculated", "",
             " ERROR: DrainageDensity function in ChannelNetwork_Module", " Upstream length not set", "",
             " ERROR: DrainageDensity function in ChannelNetwork_Module", " Drainage area not set"}));
}

}  // namespace
}  // namespace kestrand
