/*
 * Checks the operations that accumulate a table field along the reach tree: plain and
 * length-weighted sums in both directions, distance-weighted sums, and the largest width from
 * upstream. tree_network builds a network from a list of down links and a list of fields, the call
 * under test writes its result into a field, and field_values reads it back by field number. The
 * first listed field has number 2, so OUT, listed second, is 3. Small trees carry results worked
 * out by hand; random forests are compared with simple walks written out here, and there the order
 * of floating-point additions matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::field_values;
using testing::random_forest;
using testing::tree_network;
using testing::TreeField;
using Lines = std::vector<std::string>;
using Values = std::vector<double>;

// O (1, outlet) <- J (2) <- A (3), B (4), in that list order; C (5) above A, D (6) above B.
// Values are powers of ten, so each sum shows which reaches it holds.
const std::vector<std::int64_t> kJunction = {0, 1, 2, 2, 3, 4};
// Element k belongs to reach k + 1: A has 100, B 1000, C 10000 and D 100000.
const Values kPowers = {1, 10, 100, 1000, 10000, 100000};

// Given no values, the field reads -9999 for a reach until something is written to it.
TreeField out_field(const std::string& type = "R8") {
  return {"OUT", type, {}};
}

// B is second in the list of J, so it starts a channel of its own. For D the sum is 100000 + 1000
// = 101000 along the channel, and 101011 when J and O are added on the way to the outlet.
TEST(SumDownstream, ToTheOutletOrToTheLowerEndOfTheChannel) {
  for (bool toOutlet : {true, false}) {
    SCOPED_TRACE(toOutlet);
    CHANNELNETWORK_TYPE net;
    tree_network(net, kJunction, {{"V", "R8", kPowers}, out_field()});
    ConsoleCapture cap;
    net.SumDownstream("V", "OUT", {.toOutlet = toOutlet});
    EXPECT_EQ(net.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Getting downstream sum for V"}));
    // A gets v(A) + v(J) + v(O) either way; B only v(B) unless the sum runs to the outlet.
    const Values want =
        toOutlet ? Values{1, 11, 111, 1011, 10111, 101011} : Values{1, 11, 111, 1000, 10111, 101000};
    EXPECT_EQ(field_values(net, 3), want);
  }
}

// For O the full sum is 111111. By channel it is 1 + 10 + 100 + 10000 = 10111, because the branch
// of B and D is left out at J.
TEST(SumUpstream, AllReachesAboveOrThoseOfTheOwnChannel) {
  for (bool byChannel : {false, true}) {
    SCOPED_TRACE(byChannel);
    CHANNELNETWORK_TYPE net;
    tree_network(net, kJunction, {{"V", "R8", kPowers}, out_field()});
    ConsoleCapture cap;
    net.SumUpstream("V", "OUT", {.byChannel = byChannel});
    EXPECT_EQ(net.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Getting upstream sum for V"}));
    // By channel, J holds itself and the channel above A (A, C), not B's branch; B its own channel.
    const Values want = byChannel ? Values{10111, 10110, 10100, 101000, 10000, 100000}
                                  : Values{111111, 111110, 10100, 101000, 10000, 100000};
    EXPECT_EQ(field_values(net, 3), want);
  }
}

// The lake is J, the second reach. Downstream sums restart above it, so A gets its own 100 without
// the value of O, and C gets 10100. Upstream sums do not pass through it either: O keeps 1
// although the reaches above the lake hold much more.
TEST(ReachSums, AWaterbodyReachReceivesZeroAndCutsTheTreeThere) {
  const TreeField lake{"LAKE", "I4", {0, 1, 0, 0, 0, 0}};
  CHANNELNETWORK_TYPE down;
  tree_network(down, kJunction, {{"V", "R8", kPowers}, out_field(), lake});
  ConsoleCapture cap;
  down.SumDownstream("V", "OUT", {.mean = false, .waterbodyField = "LAKE"});
  EXPECT_EQ(field_values(down, 3), (Values{1, 0, 100, 1000, 10100, 101000}));
  CHANNELNETWORK_TYPE up;
  tree_network(up, kJunction, {{"V", "R8", kPowers}, out_field(), lake});
  up.SumUpstream("V", "OUT", {.waterbodyField = "LAKE"});
  EXPECT_EQ(field_values(up, 3), (Values{1, 0, 10100, 101000, 10000, 100000}));
  // A waterbody reach also receives 0 for a mean.
  CHANNELNETWORK_TYPE mean;
  tree_network(mean, kJunction,
               {{"V", "R8", kPowers}, out_field(), lake, {"LENGTH_M", "R4", Values(6, 2.0)}});
  mean.SumUpstream("V", "OUT", {.mean = true, .waterbodyField = "LAKE"});
  EXPECT_EQ(field_values(mean, 3)[1], 0.0);
  EXPECT_EQ(field_values(mean, 3)[2], 5050.0);  // (100 x 2 + 10000 x 2) / 4
}

TEST(ReachSums, LengthWeightedMeansNodataAndFlags) {
  // A chain: 1 (outlet) <- 2 <- 3.
  const std::vector<std::int64_t> chain = {0, 1, 2};
  struct Case {
    const char* name;
    Values values;
    Values lengths;
    Values flags;
    SumUpstreamOptions options;
    Values want;
  };
  // By length, reach 3 gives 4, reach 2 (2 x 1 + 4 x 2) / 3 = 10/3 and reach 1 (1 + 2 + 8) / 4 =
  // 11/4. A reach left out by nodata or by its flag adds nothing but still receives the sum from
  // above: with -9999 in the middle, reach 2 gets 4 and reach 1 gets 5. With flags 1, 0, -3
  // reaches 2 and 3 receive 0 since nothing above them counts.
  const std::vector<Case> cases = {
      {"mean by length", {1, 2, 4}, {1, 1, 2}, {1, 1, 1}, {.mean = true}, {11.0 / 4, 10.0 / 3, 4}},
      {"a mean over no length is 0", {3}, {0}, {1}, {.mean = true}, {0}},
      {"nodata is not counted but still written",
       {1, -9999, 4},
       {1, 1, 1},
       {1, 1, 1},
       {.nodata = -9999.0f},
       {5, 4, 4}},
      {"flags below 1 leave reaches out", {1, 2, 4}, {1, 1, 1}, {1, 0, -3}, {.flagField = "FLAG"}, {1, 0, 0}},
      {"a flag value keeps only its reaches",
       {1, 2, 4},
       {1, 1, 1},
       {3, 1, 3},
       {.flagField = "FLAG", .flagValue = 3},
       {5, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A shorter case uses the start of the chain. This stays a valid tree because a link here
    // points to a lower number.
    const std::vector<std::int64_t> downs(chain.begin(), chain.begin() + static_cast<long>(c.values.size()));
    CHANNELNETWORK_TYPE net;
    tree_network(
        net, downs,
        {{"V", "R8", c.values}, out_field(), {"LENGTH_M", "R4", c.lengths}, {"FLAG", "I4", c.flags}});
    ConsoleCapture cap;
    net.SumUpstream("V", "OUT", c.options);
    EXPECT_EQ(net.status, 0);
    EXPECT_EQ(field_values(net, 3), c.want);
  }
}

// -2.7 tells truncation from rounding down: the result must be -2, not -3. For R4 the expected
// value goes through float, since 2.7 has no exact form and the stored value is the nearest float.
TEST(ReachSums, IntegerOutputsTruncateTowardZero) {
  for (const char* type : {"I4", "I8", "R4"}) {
    for (double v : {2.7, -2.7}) {
      SCOPED_TRACE(std::string(type) + " " + std::to_string(v));
      CHANNELNETWORK_TYPE net;
      tree_network(net, {0}, {{"V", "R8", {v}}, out_field(type)});
      ConsoleCapture cap;
      net.SumDownstream("V", "OUT");
      const double want = type[0] == 'I' ? std::trunc(v) : static_cast<double>(static_cast<float>(v));
      EXPECT_EQ(field_values(net, 3), (Values{want}));
    }
  }
}

// Leaving out all reaches is not a failure: status stays 0 and zeros replace the -9999 of the
// output field. The report says "sum" for a mean too, and the two directions word it differently
// ("sum of V", "sum for V").
TEST(ReachSums, NoReachIncludedWritesZerosAndReports) {
  for (bool mean : {false, true}) {
    CHANNELNETWORK_TYPE net;
    tree_network(
        net, {0, 1, 1},
        {{"V", "R8", {5, 6, 7}}, out_field(), {"F", "I4", {0, 0, 0}}, {"LENGTH_M", "R4", {1, 1, 1}}});
    ConsoleCapture cap;
    net.SumUpstream("V", "OUT", {.mean = mean, .flagField = "F"});
    EXPECT_EQ(net.status, 0);
    EXPECT_EQ(field_values(net, 3), (Values{0, 0, 0}));
    EXPECT_EQ(cap.lines(),
              (Lines{mean ? " Getting upstream mean for V" : " Getting upstream sum for V", "",
                     " ERROR: SumUpstream in ChannelNetwork_Module", " No reaches included in sum of V"}));
    CHANNELNETWORK_TYPE down;
    tree_network(down, {0, 1}, {{"V", "R8", {5, 6}}, out_field(), {"F", "I4", {0, 0}}});
    cap.clear();
    down.SumDownstream("V", "OUT", {.flagField = "F"});
    EXPECT_EQ(down.status, 0);
    EXPECT_EQ(cap.lines(),
              (Lines{" Getting downstream sum for V", "", " ERROR: SumDownstream in ChannelNetwork_Module",
                     " No reaches included in sum for V"}));
  }
}

TEST(ReachSums, RefusedFieldsAreReportedAndNothingIsWritten) {
  struct Case {
    const char* in;
    const char* out;
    std::optional<std::string> lake;
    std::optional<std::string> flag;
    const char* message;  // after "Sum<Direction>" where it begins with a blank
  };
  // The last case passes a blank waterbody name, which counts as no name given: the report
  // concerns the flag field alone. OUT starts at -1, so a write before the refusal would show.
  const std::vector<Case> cases = {
      {"NONE", "OUT", std::nullopt, std::nullopt, "Field not in data table: NONE"},
      {"V", "NOPE", std::nullopt, std::nullopt, "Field not in data table: NOPE"},
      {"TEXT", "OUT", std::nullopt, std::nullopt, " requires numeric input field"},
      {"V", "TEXT", std::nullopt, std::nullopt, " requires numeric output field"},
      {"V", "OUT", "LAKE", std::nullopt, "Waterbody field name not found: LAKE"},
      {"V", "OUT", "  ", "FLAGS", "Flag field name not found: FLAGS"},
  };
  for (bool upstream : {true, false}) {
    const std::string routine = upstream ? "SumUpstream" : "SumDownstream";
    for (const Case& c : cases) {
      SCOPED_TRACE(routine + " " + c.message);
      CHANNELNETWORK_TYPE net;
      tree_network(net, {0, 1},
                   {{"V", "R8", {1, 2}}, {"OUT", "R8", {-1, -1}}, {"TEXT", "C ", {}, {"a", "b"}}});
      ConsoleCapture cap;
      if (upstream)
        net.SumUpstream(c.in, c.out, {.waterbodyField = c.lake, .flagField = c.flag});
      else
        net.SumDownstream(c.in, c.out, {.waterbodyField = c.lake, .flagField = c.flag});
      EXPECT_EQ(net.status, -1);
      EXPECT_EQ(field_values(net, 3), (Values{-1, -1}));
      // A message with a leading blank continues the routine name, as in "SumUpstream requires
      // numeric input field".
      const std::string message = c.message[0] == ' ' ? routine + c.message : c.message;
      EXPECT_EQ(cap.lines(),
                (Lines{std::string(" Getting ") + (upstream ? "upstream" : "downstream") + " sum for " + c.in,
                       "", " ERROR: " + routine + " in ChannelNetwork_Module", " " + message}));
    }
  }
}

// Plain recursive forms of the two walks, as the operations describe them.
struct PlainSums {
  CHANNELNETWORK_TYPE& net;
  const Values& v;
  const Values& len;
  bool mean;
  Values out;
  // Adds the reach to the running totals, then records the result so far, so the order in which
  // the walks call it decides what a reach holds. The totals are references: the caller sees them
  // grow.
  void step(std::int64_t r, double& s, double& l) {
    s += mean ? v[static_cast<size_t>(r - 1)] * len[static_cast<size_t>(r - 1)]
              : v[static_cast<size_t>(r - 1)];
    if (mean) l += len[static_cast<size_t>(r - 1)];
    out[static_cast<size_t>(r - 1)] = mean ? (l > 0 ? s / l : 0) : s;
  }
  // Visits the reaches above before the reach itself. The first upstream reach continues the
  // running totals, while another branch is summed from zero and added whole. Running straight
  // through the branches would give the same sum on paper but could differ in the last bits, and
  // the test compares doubles exactly. By channel the other branches are skipped here; the test
  // starts them separately.
  void up(std::int64_t r, double& s, double& l, bool byChannel) {
    const REACHTYPE& rr = net.reach[r];
    for (size_t k = 0; k < rr.upReach.size(); ++k) {
      if (k == 0) {
        up(rr.upReach[0], s, l, byChannel);
      } else if (!byChannel) {
        double s2 = 0, l2 = 0;
        up(rr.upReach[k], s2, l2, byChannel);
        s += s2;
        l += l2;
      }
    }
    step(r, s, l);
  }
  // The totals are passed by value, so sibling branches both start from the sum at this reach and
  // do not add to one another.
  void down(std::int64_t r, double s, double l, bool toOutlet) {
    step(r, s, l);
    const REACHTYPE& rr = net.reach[r];
    for (size_t k = 0; k < rr.upReach.size() && (toOutlet || k == 0); ++k)
      down(rr.upReach[k], s, l, toOutlet);
  }
};

TEST(ReachSums, EqualThePlainRecursiveFormsOnRandomForests) {
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % 120);
    const std::vector<std::int64_t> downs = random_forest(rng, n, true);
    Values v, len;
    std::uniform_real_distribution<double> u(-50.0, 100.0);
    for (std::int64_t r = 0; r < n; ++r) {
      v.push_back(u(rng));
      // Rounded to float first because LENGTH_M is stored as R4; both sides must use the same
      // lengths.
      len.push_back(static_cast<float>(std::fabs(u(rng))));
    }
    // The remainders by 4 and by 3 are independent, so 12 seeds in a row meet all eight
    // combinations of the three switches and the 24 seeds meet them at least twice.
    const bool mean = seed % 2 == 0;
    const bool upstream = seed % 3 != 0;
    const bool alt = seed % 4 < 2;  // byChannel / not toOutlet
    CHANNELNETWORK_TYPE net;
    tree_network(net, downs, {{"V", "R8", v}, out_field(), {"LENGTH_M", "R4", len}});
    PlainSums plain{net, v, len, mean, Values(static_cast<size_t>(n), -7.0)};
    for (std::int64_t r = 1; r <= n; ++r) {
      const bool outlet = downs[static_cast<size_t>(r - 1)] == 0;
      const std::int64_t d = downs[static_cast<size_t>(r - 1)];
      // A channel also starts at a reach that is not first in the list of its down reach, or whose
      // link is negative. Testing d < 1 first keeps a negative link from being used as an index.
      const bool sideStart = !outlet && (d < 1 || net.reach[d].upReach[0] != r);
      if (upstream && (outlet || (alt && sideStart))) {
        double s = 0, l = 0;
        plain.up(r, s, l, alt);
      } else if (!upstream && (outlet || (alt && sideStart))) {
        plain.down(r, 0, 0, !alt);
      }
    }
    ConsoleCapture cap;
    if (upstream)
      net.SumUpstream("V", "OUT", {.mean = mean, .byChannel = alt});
    else
      net.SumDownstream("V", "OUT", {.toOutlet = !alt, .mean = mean});
    // Reaches that no walk visits read -9999 here and keep -7 in the plain form, so they are
    // brought to one value before comparing.
    Values got = field_values(net, 3);
    for (double& x : got)
      if (x == -9999.0) x = -7.0;  // not written
    EXPECT_EQ(got, plain.out);
  }
}

// ---- distance-weighted sums ----

// The plain form: every reach follows its downstream links to the end, with a guard against
// cycles (a path longer than the number of reaches).
Values plain_weighted(CHANNELNETWORK_TYPE& net, const Values& v, const Values& d,
                      const std::vector<float>& len, std::optional<float> nodata, const Values* ref,
                      bool mean, std::int64_t& cycleAt) {
  const auto n = static_cast<std::int64_t>(v.size());
  double largest = 0.0;
  for (double x : d)
    if (x > largest) largest = x;
  Values out(static_cast<size_t>(n), 0.0);
  cycleAt = 0;
  // Compared as float, the type of the nodata value. Without a nodata value nothing is skipped.
  auto skip = [&](std::int64_t r) {
    return nodata && static_cast<float>(v[static_cast<size_t>(r - 1)]) == *nodata;
  };
  for (std::int64_t i = 1; i <= n; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    const double li = mean ? static_cast<double>(len[k]) : 0.0;
    double s = 0.0, w = 0.0;
    if (!skip(i)) {
      s = mean ? v[k] * li : v[k];
      w = li;
    }
    // The reference length is that of the reach where the walk starts, not of the reaches it
    // passes.
    const double rl = ref ? (*ref)[k] : largest;
    std::int64_t steps = 0;
    for (std::int64_t j = net.reach[i].downReach; j > 0; j = net.reach[j].downReach) {
      // A path without a cycle takes fewer than n steps, so going beyond n proves a repeat.
      // Results of the earlier reaches are already in out; the rest stay 0.
      if (++steps > n) {
        cycleAt = i;
        return out;
      }
      if (skip(j)) continue;
      const size_t m = static_cast<size_t>(j - 1);
      double f = 0.0;
      if (rl > 0.0) {
        // The weight is 1 at no distance and 0 at rl or beyond: at 50 m with rl = 100 it is 0.5. A
        // down reach with a larger distance would exceed 1 and is cut back. A weight of 0 is still
        // multiplied and added below, because 0 times infinity is NaN and dropping the term would
        // change the result.
        f = 1.0 - (d[k] - d[m]) / rl;
        if (!(f > 0.0)) f = 0.0;
        if (f > 1.0) f = 1.0;
      }
      if (mean) {
        s += f * static_cast<double>(len[m]) * v[m];
        w += f * static_cast<double>(len[m]);
      } else {
        s += f * v[m];
      }
    }
    out[k] = mean && w > 0.0 ? s / w : s;
  }
  return out;
}

// Comparing bytes tells -0.0 from 0.0, which == does not. Two NaN values count as equal whatever
// their bits.
bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// A chain 1 (outlet) <- 2 <- 3 at 0, 50 and 100 m from the outlet.
CHANNELNETWORK_TYPE weighted_chain(const Values& v) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1, 2}, {{"V", "R8", v}, out_field(), {"ToOutlet_M", "R8", {0, 50, 100}}});
  // Names the distance field by number; it is the third one listed, hence 4.
  net.toOutletField = 4;
  return net;
}

TEST(DistanceWeightedSum, WeightsFallFromOneToZeroOverTheReferenceLength) {
  for (bool given : {false, true}) {
    CHANNELNETWORK_TYPE net = weighted_chain({4, 2, 1});
    const Values ref = {100, 100, 100};
    ConsoleCapture cap;
    if (given)
      net.distanceWeightedSumDownStream("V", "OUT", std::nullopt, std::span<const double>(ref));
    else
      net.distanceWeightedSumDownStream("V", "OUT");  // the largest distance, 100 m
    EXPECT_EQ(net.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Distance-weighted sum downstream for V"}));
    // Reach 3: itself, reach 2 half-way (0.5) and the outlet at R (0).
    EXPECT_EQ(field_values(net, 3), (Values{4, 2 + 0.5 * 4, 1 + 0.5 * 2}));
  }
  // A reference length of 0 or below counts only the reach's own value.
  CHANNELNETWORK_TYPE net = weighted_chain({4, 2, 1});
  const Values ref = {-9999, 0, -9999};
  ConsoleCapture cap;
  net.distanceWeightedSumDownStream("V", "OUT", std::nullopt, std::span<const double>(ref));
  EXPECT_EQ(field_values(net, 3), (Values{4, 2, 1}));
}

// Reaches 2 and 3 drain into each other. Reach 4 drains properly to the outlet but keeps -1,
// because the call ends at reach 2.
TEST(DistanceWeightedSum, ACycleOfDownLinksEndsTheCallWithAReport) {
  CHANNELNETWORK_TYPE net;
  tree_network(
      net, {0, 3, 2, 1},
      {{"V", "R8", {1, 2, 3, 4}}, {"OUT", "R8", {-1, -1, -1, -1}}, {"ToOutlet_M", "R8", {0, 5, 5, 10}}});
  net.toOutletField = 4;
  ConsoleCapture cap;
  net.distanceWeightedSumDownStream("V", "OUT");
  EXPECT_EQ(net.status, -1);
  EXPECT_EQ(field_values(net, 3), (Values{1, -1, -1, -1}));  // written up to the first reach on it
  EXPECT_EQ(cap.lines(), (Lines{" Distance-weighted sum downstream for V", "",
                                " ERROR: distanceWeightedSumDownStream in ChannelNetwork_Modu",
                                " Downstream reach links below reach 2 form a cycle"}));
}

TEST(DistanceWeightedSum, RefusedFieldsAreReported) {
  struct Case {
    const char* in;
    const char* out;
    Lines report;
  };
  // Unlike the plain sums, which truncate into integer fields, this one refuses an I4 output. The
  // refusals for the wrong type print the heading without a further line.
  const std::vector<Case> cases = {
      {"NONE", "OUT", {" InField not in data table: NONE"}},
      {"V", "NOPE", {" OutField not in data table: NOPE"}},
      {"TEXT", "OUT", {}},
      {"V", "IOUT", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + std::string(" ") + c.out);
    CHANNELNETWORK_TYPE net;
    tree_network(net, {0},
                 {{"V", "R8", {1}}, {"OUT", "R8", {-1}}, {"TEXT", "C ", {}, {"a"}}, {"IOUT", "I4", {-1}}});
    ConsoleCapture cap;
    net.distanceWeightedSumDownStream(c.in, c.out);
    EXPECT_EQ(net.status, -1);
    Lines want = {std::string(" Distance-weighted sum downstream for ") + c.in, "",
                  " ERROR: distanceWeightedSumDownStream in ChannelNetwork_Modu"};
    want.insert(want.end(), c.report.begin(), c.report.end());
    EXPECT_EQ(cap.lines(), want);
    EXPECT_EQ(field_values(net, 3), (Values{-1}));
  }
}

// The walk from the outlets equals the plain form bit for bit: monotone and scrambled distances,
// small and large reference lengths, nodata values, infinities and signed zeros.
TEST(DistanceWeightedSum, EqualsThePlainFormOnRandomForests) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed * 7919);
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % 150);
    const std::vector<std::int64_t> downs = random_forest(rng, n, seed % 5 == 0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Values v(static_cast<size_t>(n)), d(static_cast<size_t>(n), 0.0), ref(static_cast<size_t>(n));
    std::vector<float> len(static_cast<size_t>(n));
    for (size_t k = 0; k < v.size(); ++k) {
      // Multiples of 1/8 between -125 and 125, which a double holds exactly. About a tenth then
      // become -9999, and some seeds add infinities and negative zeros.
      v[k] = std::round(u(rng) * 2000.0 - 1000.0) / 8.0;
      if (u(rng) < 0.1) v[k] = -9999.0;
      if (seed % 6 == 0 && u(rng) < 0.05)
        v[k] = u(rng) < 0.5 ? std::numeric_limits<double>::infinity() : -0.0;
      len[k] = static_cast<float>(u(rng) * 300.0);
      if (seed % 7 == 0 && u(rng) < 0.05) len[k] = -0.0f;
    }
    // Distances: the sum of lengths below (monotone), or scrambled for some seeds.
    for (int pass = 0; pass < 200; ++pass)
      for (std::int64_t r = 1; r <= n; ++r) {
        // A distance is right once that of the down reach is, so a pass settles at least one more
        // level. With at most 150 reaches, 200 passes are enough whatever the numbering; outlets
        // stay at 0.
        const std::int64_t dn = downs[static_cast<size_t>(r - 1)];
        if (dn >= 1)
          d[static_cast<size_t>(r - 1)] = d[static_cast<size_t>(dn - 1)] + len[static_cast<size_t>(dn - 1)];
      }
    if (seed % 4 == 3)
      for (double& x : d) x = u(rng) * 5000.0;
    for (double& x : ref) x = seed % 3 == 0 ? u(rng) * 800.0 - 100.0 : u(rng) * 20000.0;
    const bool mean = seed % 2 == 0;
    const bool withRef = seed % 3 != 1;
    // For every fifth seed no nodata value is given, and -9999 counts as an ordinary value.
    const std::optional<float> nodata = seed % 5 == 4 ? std::nullopt : std::optional<float>(-9999.0f);
    CHANNELNETWORK_TYPE net;
    Values lenField(len.begin(), len.end());
    tree_network(net, downs,
                 {{"V", "R8", v}, out_field(), {"ToOutlet_M", "R8", d}, {"LENGTH_M", "R4", lenField}});
    net.toOutletField = 4;
    std::int64_t cycleAt = 0;
    const Values want = plain_weighted(net, v, d, len, nodata, withRef ? &ref : nullptr, mean, cycleAt);
    ASSERT_EQ(cycleAt, 0);
    ConsoleCapture cap;
    net.distanceWeightedSumDownStream(
        "V", "OUT", nodata, withRef ? std::optional<std::span<const double>>(ref) : std::nullopt, mean);
    ASSERT_EQ(net.status, 0);
    const Values got = field_values(net, 3);
    for (size_t k = 0; k < got.size(); ++k)
      EXPECT_TRUE(same_bits(got[k], want[k])) << "reach " << k + 1 << ": " << got[k] << " vs " << want[k];
  }
}

// The result replaces the width itself. In the chain reach 2 rises from 3 to 5 and the outlet
// keeps 8; in the fork reach 2 takes 4 from reach 4, and the outlet takes the larger of 4 and 6. A
// lone width of -9999 becomes 0.
TEST(MaxUpstream, WidthsNeverDecreaseDownstream) {
  CHANNELNETWORK_TYPE net;
  // 1 (outlet, width 8) <- 2 (3) <- 3 (5, the top).
  tree_network(net, {0, 1, 2}, {{"WIDTH", "R4", {8, 3, 5}}});
  net.widthField = 2;
  net.MaxUpstream();
  EXPECT_EQ(field_values(net, 2), (Values{8, 5, 5}));
  CHANNELNETWORK_TYPE single;
  tree_network(single, {0}, {{"WIDTH", "R4", {-9999}}});
  single.widthField = 2;
  single.MaxUpstream();
  EXPECT_EQ(field_values(single, 2), (Values{0}));
  // Tributaries: each branch keeps its own maximum; the junction takes the larger.
  CHANNELNETWORK_TYPE fork;
  tree_network(fork, {0, 1, 1, 2}, {{"WIDTH", "R4", {1, 2, 6, 4}}});
  fork.widthField = 2;
  fork.MaxUpstream();
  EXPECT_EQ(field_values(fork, 2), (Values{6, 4, 6, 4}));
}

}  // namespace
}  // namespace kestrand
