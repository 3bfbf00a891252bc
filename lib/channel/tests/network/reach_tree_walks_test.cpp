/*
 * Checks the walks over the reach tree that set stream orders, downstream minima and maxima, and
 * valley classes. Orders and extremes are started at the outlets, the reaches whose down link is
 * 0, and spread from there through the upstream lists, so a reach behind a negative link is not
 * visited. The order of an upstream list matters: its first entry continues the channel and the
 * others are tributaries. Results are read back from the table, and a quiet console is part of
 * what is expected unless a write is refused or the lists form a cycle.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::field_values;
using testing::order_up;
using testing::tree_network;
using testing::TreeField;
using Lines = std::vector<std::string>;
using Values = std::vector<double>;
using Links = std::vector<std::int64_t>;

// Stream orders from every outlet, as the reach analysis runs them; -1 for reaches not written.
Values orders_from_outlets(CHANNELNETWORK_TYPE& net) {
  for (std::int64_t r = 1; r <= net.RecordCount(); ++r) {
    // Skips negative links as well as positive ones; with -1 a reach is neither linked nor an
    // outlet.
    if (net.DownReach(r) != 0) continue;
    std::int32_t order = 0;
    net.SetStreamOrder(r, 2, order);
    EXPECT_EQ(static_cast<double>(order), field_values(net, 2)[static_cast<size_t>(r - 1)]);
  }
  return field_values(net, 2);
}

// The order at a junction is built up entry by entry, rising by one when the next reach equals the
// order so far. Orders 2, 2, 3 go 2, 3, 4, while 3, 2, 2 stay at 3, so the same tree gives another
// result when its list is rearranged.
TEST(SetStreamOrder, StrahlerOneReachAtATimeInListOrder) {
  // Reach 1 with upstream reaches 2 and 3 (order 2 each: two leaves above) and 4 (order 3: two
  // order-2 reaches above).
  const Links orders223 = {0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 9, 9, 10, 10};
  struct Case {
    const char* name;
    Links downs;
    std::vector<std::pair<std::int64_t, Links>> order;
    Values want;
  };
  const std::vector<Case> cases = {
      {"a single reach", {0}, {}, {1}},
      {"two leaves", {0, 1, 1}, {}, {2, 1, 1}},
      {"a 2 and a 1 join", {0, 1, 1, 2, 2}, {}, {2, 2, 1, 1, 1}},
      {"orders 2, 2, 3 give 4", orders223, {}, {4, 2, 2, 3, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1}},
      {"orders 3, 2, 2 give 3", orders223, {{1, {4, 2, 3}}}, {3, 2, 2, 3, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1}},
      {"a reach no outlet reaches is not written", {0, 1, -1, 3}, {}, {1, 1, -9999, -9999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE net;
    tree_network(net, c.downs, {{"ORDER", "I4", {}}});
    // Replaces the upstream list of reach r while its links stay the same; {4, 2, 3} puts the
    // order-3 reach first.
    for (const auto& [r, ups] : c.order) order_up(net, r, ups);
    ConsoleCapture cap;
    EXPECT_EQ(orders_from_outlets(net), c.want);
    EXPECT_TRUE(cap.lines().empty());
  }
}

// Minimum and maximum from every outlet with the analysis's start values.
Values extremes(CHANNELNETWORK_TYPE& net, bool max, bool written = true) {
  for (std::int64_t r = 1; r <= net.RecordCount(); ++r) {
    if (net.DownReach(r) != 0) continue;
    // A fresh start for each outlet, so one tree cannot affect the next. valid stays false until a
    // value other than -9999 is met.
    DownstreamExtreme running{max ? kDownstreamMaxStart : kDownstreamMinStart, false};
    if (max)
      net.SetDownstreamMax(r, 2, 3, running);
    else
      net.SetDownstreamMin(r, 2, 3, running);
    const double own = field_values(net, 3)[static_cast<size_t>(r - 1)];
    // Skipped when the table refuses the writes, since the field then does not hold the running
    // value.
    if (written) {
      EXPECT_EQ(running.valid ? running.value : -9999.0, own);  // the running value is the outlet's
    }
  }
  return field_values(net, 3);
}

// The running value goes up each branch separately: the minimum 1 of T1 does not reach T2, which
// gets 4 from the outlet. A reach with a missing value still receives the extreme from below, as
// the 5 in the middle of the chain shows.
TEST(DownstreamMinMax, EachReachTakesTheExtremeOfItsWayToTheOutlet) {
  struct Case {
    const char* name;
    Links downs;
    Values input;
    Values min;
    Values max;
  };
  const std::vector<Case> cases = {
      // A (outlet, 5) <- B (2) <- C (7).
      {"a chain", {0, 1, 2}, {5, 2, 7}, {5, 2, 2}, {5, 5, 7}},
      // Tributaries T1 (1) and T2 (9) above an outlet of 4.
      {"two tributaries", {0, 1, 1}, {4, 1, 9}, {4, 1, 4}, {4, 4, 9}},
      // -9999 takes no part: an outlet without a value gives -9999, the reaches above their own.
      {"a missing value at the outlet", {0, 1, 2}, {-9999, 2, 7}, {-9999, 2, 2}, {-9999, 2, 7}},
      {"a missing value in the middle", {0, 1, 2}, {5, -9999, 7}, {5, 5, 5}, {5, 5, 7}},
      {"a reach no outlet reaches is not written", {0, -1}, {5, 3}, {5, -1}, {5, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool max : {false, true}) {
      CHANNELNETWORK_TYPE net;
      tree_network(net, c.downs, {{"IN", "R4", c.input}, {"OUT", "R8", Values(c.input.size(), -1.0)}});
      ConsoleCapture cap;
      EXPECT_EQ(extremes(net, max), max ? c.max : c.min);
      EXPECT_TRUE(cap.lines().empty());
    }
  }
}

// A refused write does not stop the walk: both reaches are tried, which gives the three lines
// twice, and status is not checked.
TEST(DownstreamMinMax, AnIntegerOutputFieldRefusesEveryWrite) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1}, {{"IN", "I4", {3, 4}}, {"OUT", "I4", {0, 0}}});
  ConsoleCapture cap;
  extremes(net, true, false);
  const Lines refusal = {"", " ERROR: WriteR8Value in DataTableModule", " Incorrect data type"};
  Lines want = refusal;
  want.insert(want.end(), refusal.begin(), refusal.end());
  EXPECT_EQ(cap.lines(), want);
  EXPECT_EQ(field_values(net, 3), (Values{0, 0}));
}

// The two valley-constraint passes: classes before and after, reach by reach.
TEST(ValleyConstraint, PassesDecideIndeterminateReachesAndMarkTransitions) {
  const std::string C = "CONSTRAINED", U = "UNCONSTRAINED", I = "INDETERMINATE", E = "EXPANDING",
                    K = "CONTRACTING";
  struct Case {
    const char* name;
    int pass;
    Links downs;  // reach 1 is the outlet of every chain below: 1 <- 2 <- 3 ...
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  // Pass 1 changes INDETERMINATE reaches, comparing the first upstream reach with the down reach.
  // Tributaries look upstream alone: reach 3 becomes UNCONSTRAINED from reach 4, though U above
  // and C below would make a channel reach CONTRACTING. Pass 2 marks reaches that already have a
  // class and works in place; from a copy of the old classes, reach 3 of the last case would
  // become EXPANDING.
  const std::vector<Case> cases = {
      {"neighbours that agree", 1, {0, 1, 2}, {C, I, C}, {C, C, C}},
      {"constrained above, unconstrained below", 1, {0, 1, 2}, {U, I, C}, {U, E, C}},
      {"unconstrained above, constrained below", 1, {0, 1, 2}, {C, I, U}, {C, K, U}},
      {"neighbours that differ otherwise", 1, {0, 1, 2}, {E, I, C}, {E, I, C}},
      {"a leaf takes its down reach's class", 1, {0, 1}, {U, I}, {U, U}},
      {"an outlet takes its first upstream reach's class", 1, {0, 1}, {I, C}, {C, C}},
      {"an unknown neighbour and an indeterminate one decide nothing", 1, {0, 1, 2}, {I, I, C}, {I, I, C}},
      // Reach 3 is a tributary of reach 1 (reach 2 is first in its list), with reach 4 above it;
      // reach 5, a tributary without upstream reaches, stays indeterminate.
      {"a tributary takes its first upstream reach's class",
       1,
       {0, 1, 1, 3, 1},
       {C, C, I, U, I},
       {C, C, U, U, I}},
      {"a reach between C above and U below expands", 2, {0, 1, 2}, {U, C, C}, {U, E, C}},
      {"a reach between U above and C below contracts", 2, {0, 1, 2}, {C, C, U}, {C, K, U}},
      {"a tributary is never marked", 2, {0, 1, 1, 3}, {U, U, C, C}, {U, U, C, C}},
      // Reach 2 contracts first; reach 3 then sees CONTRACTING below it, not UNCONSTRAINED.
      {"later reaches see the new classes", 2, {0, 1, 2, 3}, {C, U, U, C}, {C, K, U, C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE net;
    tree_network(net, c.downs, {{"VALLEY_CON", "C ", {}, c.before}});
    ConsoleCapture cap;
    if (c.pass == 1)
      net.decide_indeterminate_reaches(2);
    else
      net.mark_valley_transitions(2);
    std::vector<std::string> got;
    for (std::int64_t r = 1; r <= net.RecordCount(); ++r) {
      std::string s;
      net.ReadCharValue(2, r, s);
      got.push_back(s);
    }
    EXPECT_EQ(got, c.after);
    EXPECT_TRUE(cap.lines().empty());
  }
}

// Reach 1 is made an upstream reach of reach 2, so the walk would not end by itself. The -5 shows
// that the order argument is left untouched when the call fails.
TEST(ReachTreeWalks, UpstreamListsThatLeadRoundAreReported) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1}, {{"ORDER", "I4", {}}});
  order_up(net, 2, {1});  // 1 -> 2 -> 1 ...
  ConsoleCapture cap;
  std::int32_t order = -5;
  net.SetStreamOrder(1, 2, order);
  EXPECT_EQ(net.status, -1);
  EXPECT_EQ(order, -5);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SetStreamOrder in ChannelNetwork_Module",
                                " Upstream reach links above reach 1 form a cycle"}));
}

}  // namespace
}  // namespace kestrand
