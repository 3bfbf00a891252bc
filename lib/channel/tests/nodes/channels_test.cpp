/*
 * Checks the channel numbering, distance and stream-order code on networks small enough to work
 * out by hand, then on random forests and on lists of a million nodes. The hand-made cases pin the
 * rules for junctions, equal areas, isolated outlets, short tributaries and cycles. On the random
 * forests a copy of each list goes through a plain recursive model, and the two results must match
 * exactly, node by node. Stream order is taken after the channels, because its minimum source
 * distance reads the to_source values that GetChannels fills in. The million-node lists are
 * compared with closed formulas instead, as the model recurses once per node.
 */
#include "channel/nodes/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::build_chain;
using testing::build_comb;
using testing::build_list;
using testing::build_random_forest;
using testing::ConsoleCapture;
using Ids = std::vector<std::int64_t>;
using Lines = std::vector<std::string>;

// The plain reference, recursive as the channel rules are written: numbering and distances from
// each outlet, roots by a stable sort of their areas, then channel numbers from the roots.
struct ReferenceChannels {
  // Held by reference, so run() changes the caller's list. The flags follow in the order
  // GetChannels takes them, which the positional initialisation in the random test relies on.
  CHANNELNODELIST_TYPE& list;
  bool toOutlet, toMouth, toSource, flagged;
  // First-pass channel counter, raised for each outlet and each tributary entry. Most of these
  // numbers give way to the root ranks at the end of run().
  std::int32_t c = 0;

  // Results are compared exactly, so the form of this sum matters: std::hypot may round the last
  // bit differently.
  double distance(std::int64_t a, std::int64_t b) const {
    const double x = list.GetNodeX(a) - list.GetNodeX(b);
    const double y = list.GetNodeY(a) - list.GetNodeY(b);
    return std::sqrt(x * x + y * y);
  }
  bool any() const { return toOutlet || toMouth || toSource; }

  // Numbers node n and everything above it, and returns the longest path from n up to a source.
  // The caller must already have set n's own length, to_mouth and to_outlet, because they are
  // extended from here upwards. Entry 1 continues channel k; the other entries start channels of
  // their own.
  double walk(std::int64_t n, std::int32_t k) {
    CHANNELNODE_TYPE& a = list.node[n];
    a.channel_id = k;
    double s = 0.0;
    if (a.num_up >= 1 && a.up[0] >= 1) {
      const std::int64_t u = a.up[0];
      double e = 0.0;
      if (any()) {
        e = distance(n, u);
        // A main-stem link is shared, half to each end. With 10 m links a mid-channel node
        // collects 5 from below and 5 from above, which makes 10.
        a.length = static_cast<float>(a.length + e / 2);
        list.node[u].length = static_cast<float>(e / 2);
        if (toMouth) list.node[u].to_mouth = a.to_mouth + e;
        if (toOutlet) list.node[u].to_outlet = a.to_outlet + e;
      }
      s = walk(u, k) + e;
    }
    // Tributaries come after the whole main stem has been walked, so junctions further up hand out
    // their numbers first. Placeholders below 1 use up no number.
    for (std::int32_t j = 2; j <= a.num_up; ++j) {
      const std::int64_t m = a.up[static_cast<size_t>(j - 1)];
      if (m < 1) continue;
      ++c;
      double g = 0.0;
      if (any()) {
        g = distance(n, m);
        if (toMouth) list.node[m].to_mouth = g;
        // The joining link belongs wholly to the tributary and the junction node gets no share. In
        // the network of build_y, node 4 takes 10 here and 5 more from its link to node 5, giving
        // 15.
        list.node[m].length = static_cast<float>(g);
        if (toOutlet) list.node[m].to_outlet = a.to_outlet + g;
      }
      s = std::max(s, walk(m, c) + g);
    }
    if (toSource) a.to_source = s;
    return s;
  }

  // The first pass walks up from each outlet, the second collects the channel roots, and the third
  // renumbers the channels by root rank. Returns the roots, largest area first.
  Ids run() {
    for (std::int64_t i = 1; i <= list.nnodes; ++i) {
      CHANNELNODE_TYPE& a = list.node[i];
      // The flag is tested only in this scan, not in walk(). An unflagged node numbered above its
      // outlet therefore loses the number walk() gave it, while one numbered below its outlet is
      // reset first and then numbered by the walk.
      if (flagged && !a.flag) {
        a.channel_id = -1;
        continue;
      }
      if (a.down < 0) a.channel_id = -1;
      if (a.down != 0) continue;
      ++c;
      if (toMouth) a.to_mouth = 0.0;
      if (toOutlet) a.to_outlet = 0.0;
      // Other nodes get their length overwritten from the node below before they add to it. An
      // outlet has nothing below, so without this reset a second run would add its half link
      // again.
      if (any()) a.length = 0.0f;
      walk(i, c);
      // A zero length marks an outlet with no measured link above it. When no distances are asked
      // for, this tests whatever length the node already had. The number goes back to the counter
      // for the next outlet.
      if (a.length == 0.0f) {
        a.down = -1;
        a.channel_id = -1;
        --c;
      }
    }
    Ids hold;
    for (std::int64_t i = 1; i <= list.nnodes; ++i) {
      const CHANNELNODE_TYPE& a = list.node[i];
      // A root needs an upstream entry, so a one-node tributary never becomes one and keeps its
      // first-pass number.
      if (a.down >= 0 && a.channel_id > 0 && a.num_up > 0 &&
          (a.down == 0 || list.node[a.down].channel_id != a.channel_id))
        hold.push_back(i);
    }
    // The stable ascending sort is read backwards, so equal areas come out with the higher node
    // first: nodes 1 and 3, both of area 7, give 3, 1.
    std::stable_sort(hold.begin(), hold.end(),
                     [&](std::int64_t x, std::int64_t y) { return list.node[x].area < list.node[y].area; });
    Ids roots(hold.rbegin(), hold.rend());
    for (size_t k = 0; k < roots.size(); ++k) {
      std::int64_t n = roots[k];
      while (true) {
        list.node[n].channel_id = static_cast<std::int32_t>(k + 1);
        if (list.node[n].num_up == 0) break;
        n = list.node[n].up[0];
        if (n < 1) break;
      }
    }
    return roots;
  }
};

// Folds the branches together in list order, so the result can depend on that order. The running
// value rises by one only when the next branch equals it; otherwise the larger value stays.
std::int32_t reference_order(CHANNELNODELIST_TYPE& list, std::int64_t n, float least) {
  CHANNELNODE_TYPE& a = list.node[n];
  std::int32_t v = 0;
  if (a.num_up < 1) {
    v = 1;
  } else {
    if (a.up[0] >= 1) v = reference_order(list, a.up[0], least);
    for (std::int32_t j = 2; j <= a.num_up; ++j) {
      const std::int64_t m = a.up[static_cast<size_t>(j - 1)];
      // Only entries after the first are held to the minimum. A skipped branch is not visited at
      // all and keeps order 0.
      if (m < 1 || list.node[m].to_source < least) continue;
      const std::int32_t w = reference_order(list, m, least);
      v = v == w ? v + 1 : std::max(v, w);
    }
  }
  a.order = v;
  return v;
}

void reference_strahler(CHANNELNODELIST_TYPE& list, float least) {
  // A node 1 order of 0 or more means the orders have been computed, so a second call does
  // nothing.
  if (list.nnodes < 1 || list.node[1].order >= 0) return;
  for (std::int64_t i = 1; i <= list.nnodes; ++i) list.node[i].order = 0;
  for (std::int64_t i = 1; i <= list.nnodes; ++i)
    if (list.node[i].down == 0 && list.node[i].to_source >= least) reference_order(list, i, least);
}

// Floating-point values are compared for equality, so the tested code has to add in the same order
// as the model. A failed ASSERT leaves only this helper; the calling test goes on.
void expect_same_nodes(const CHANNELNODELIST_TYPE& got, const CHANNELNODELIST_TYPE& want) {
  ASSERT_EQ(got.nnodes, want.nnodes);
  for (std::int64_t i = 1; i <= got.nnodes; ++i) {
    const CHANNELNODE_TYPE& a = got.node[i];
    const CHANNELNODE_TYPE& b = want.node[i];
    ASSERT_EQ(a.channel_id, b.channel_id) << "node " << i;
    ASSERT_EQ(a.down, b.down) << "node " << i;
    ASSERT_EQ(a.to_mouth, b.to_mouth) << "node " << i;
    ASSERT_EQ(a.to_outlet, b.to_outlet) << "node " << i;
    ASSERT_EQ(a.to_source, b.to_source) << "node " << i;
    ASSERT_EQ(a.length, b.length) << "node " << i;
    ASSERT_EQ(a.order, b.order) << "node " << i;
  }
}

// 1 (0,0) outlet, 2 (0,10) above it; 3 (0,20) the main stem above 2, 4 (10,10) a tributary of 2
// with 5 (20,10) above it.
void build_y(CHANNELNODELIST_TYPE& list) {
  // Node 3 has area 5 against 3 for node 4, so it comes first in node 2's list and carries the
  // main stem.
  build_list(list, {{0, 0, 0, 10}, {1, 0, 10, 9}, {2, 0, 20, 5}, {2, 10, 10, 3}, {4, 20, 10, 2}});
  list.OrderUpstreamByArea();
}

TEST(GetChannels, NumbersAndMeasuresASmallNetwork) {
  CHANNELNODELIST_TYPE list;
  build_y(list);
  Ids roots;
  GetChannels(list, &roots, true, true, true);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(roots, (Ids{1, 4}));
  struct Want {
    std::int32_t channel;
    double mouth, outlet, source;
    float length;
  };
  const std::vector<Want> want = {
      {1, 0, 0, 30, 5}, {1, 10, 10, 20, 10}, {1, 20, 20, 0, 5}, {2, 10, 20, 10, 15}, {2, 20, 30, 0, 5}};
  for (std::int64_t i = 1; i <= 5; ++i) {
    const CHANNELNODE_TYPE& nd = list.node[i];
    const Want& w = want[static_cast<size_t>(i - 1)];
    EXPECT_EQ(nd.channel_id, w.channel) << i;
    EXPECT_EQ(nd.to_mouth, w.mouth) << i;
    EXPECT_EQ(nd.to_outlet, w.outlet) << i;
    EXPECT_EQ(nd.to_source, w.source) << i;
    EXPECT_EQ(nd.length, w.length) << i;
  }
  // The tributary's path to its source is the longer one at the junction: 10 + its link of 10.
  EXPECT_EQ(list.node[2].to_source, list.node[4].to_source + 10.0);
  std::vector<std::int32_t> chanIndex;
  GetChannelRoots(list, roots, &chanIndex);
  EXPECT_EQ(roots, (Ids{1, 4}));
  EXPECT_EQ(chanIndex, (std::vector<std::int32_t>{2, 1}));
  CalcStrahlerOrder(list);
  std::vector<std::int32_t> orders;
  for (std::int64_t i = 1; i <= 5; ++i) orders.push_back(list.node[i].order);
  EXPECT_EQ(orders, (std::vector<std::int32_t>{2, 2, 1, 1, 1}));
}

// Node 1 has no links, so its length stays 0 and it is unlinked. The remaining outlets rank by
// area, 5 before 3.
TEST(GetChannels, IsolatedOutletIsRemovedAndItsNumberReused) {
  for (bool distances : {true, false}) {
    SCOPED_TRACE(distances);
    CHANNELNODELIST_TYPE list;
    build_list(list, {{0, 0, 0, 1}, {0, 50, 0, 5}, {2, 50, 10, 4}, {0, 90, 0, 3}, {4, 90, 10, 2}});
    // Without distances the stored lengths decide, so outlets 2 and 4 need a non-zero one to
    // survive.
    if (!distances)
      for (std::int64_t i : {2, 4}) list.node[i].length = 1.0f;
    Ids roots;
    GetChannels(list, &roots, distances, distances, distances);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.node[1].down, -1);
    EXPECT_EQ(list.node[1].channel_id, -1);
    EXPECT_EQ(roots, (Ids{2, 4}));
    EXPECT_EQ(list.node[2].channel_id, 1);
    EXPECT_EQ(list.node[4].channel_id, 2);
  }
}

TEST(GetChannels, EqualRootAreasGiveTheHigherNodeTheLowerNumber) {
  CHANNELNODELIST_TYPE list;
  build_list(list, {{0, 0, 0, 7}, {1, 0, 10, 1}, {0, 50, 0, 7}, {3, 50, 10, 1}});
  Ids roots;
  GetChannels(list, &roots, true);
  EXPECT_EQ(roots, (Ids{3, 1}));
  EXPECT_EQ(list.node[3].channel_id, 1);
  EXPECT_EQ(list.node[4].channel_id, 1);
  EXPECT_EQ(list.node[1].channel_id, 2);
}

TEST(GetChannels, OneNodeTributaryKeepsItsFirstPassNumber) {
  // 1 outlet, 2 main stem, 3 a one-node tributary of 1.
  CHANNELNODELIST_TYPE list;
  // The outlet takes first-pass number 1 and node 3 takes 2. Node 3 has nothing above it, so its
  // length is the whole 10 m joining link.
  build_list(list, {{0, 0, 0, 9}, {1, 0, 10, 5}, {1, 10, 0, 1}});
  Ids roots;
  GetChannels(list, &roots, true, true, true);
  EXPECT_EQ(roots, (Ids{1}));
  EXPECT_EQ(list.node[3].channel_id, 2);
  EXPECT_EQ(list.node[3].length, 10.0f);
}

TEST(GetChannels, RerunsWithDistancesGiveEqualLengths) {
  CHANNELNODELIST_TYPE list;
  build_random_forest(list, 60, 7);
  GetChannels(list, nullptr, true, true, true);
  std::vector<float> first;
  for (const CHANNELNODE_TYPE& nd : list.node) first.push_back(nd.length);
  GetChannels(list, nullptr, true, true, true);
  std::vector<float> second;
  for (const CHANNELNODE_TYPE& nd : list.node) second.push_back(nd.length);
  EXPECT_EQ(first, second);
}

TEST(GetChannels, LengthsSumToTheLinkLengths) {
  CHANNELNODELIST_TYPE list;
  build_random_forest(list, 64, 11);
  GetChannels(list, nullptr, false, false, true);
  double links = 0.0, lengths = 0.0;
  for (std::int64_t i = 1; i <= list.nnodes; ++i) {
    const CHANNELNODE_TYPE& nd = list.node[i];
    // Isolated outlets are unlinked by GetChannels and own no link, so they stay out of both sums.
    if (nd.down < 0) continue;
    lengths += nd.length;
    if (nd.down > 0)
      links += std::hypot(nd.dem_x - list.node[nd.down].dem_x, nd.dem_y - list.node[nd.down].dem_y);
  }
  EXPECT_NEAR(lengths, links, 1e-3);
}

TEST(GetChannels, EqualsThePlainRecursiveFormOnRandomForests) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    CHANNELNODELIST_TYPE list;
    build_random_forest(list, 1 + seed % 64, seed);
    std::mt19937 rng(seed * 7919u);
    // With all three distances off, every length stays 0, so every outlet is dropped and the nodes
    // above it become the root candidates. Every fifth seed also leaves about a quarter of the
    // nodes unflagged.
    const bool o = rng() % 2, m = rng() % 2, s = rng() % 2, f = seed % 5 == 0;
    if (f)
      for (CHANNELNODE_TYPE& nd : list.node) nd.flag = rng() % 4 != 0;
    // Copied before GetChannels runs, so both forms start from the same links, flags and lengths.
    CHANNELNODELIST_TYPE want = list;
    ReferenceChannels ref{want, o, m, s, f};
    const Ids wantRoots = ref.run();
    Ids roots;
    GetChannels(list, &roots, o, m, s, f);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(roots, wantRoots);
    const float least = static_cast<float>(seed % 4) * 10.0f;
    CalcStrahlerOrder(list, least);
    reference_strahler(want, least);
    expect_same_nodes(list, want);
  }
}

TEST(GetChannels, EmptyListSucceedsWithoutRoots) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(0);
  // A stale entry shows that the vector is cleared and not merely left alone.
  Ids roots = {5};
  GetChannels(list, &roots, true, true, true);
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(roots.empty());
  CalcStrahlerOrder(list);
}

TEST(GetChannels, ACycleIsReportedWithStatusMinusOne) {
  CHANNELNODELIST_TYPE list;
  build_list(list, {{0, 0, 0}, {1, 0, 10}, {2, 0, 20}});
  // Only the up link is damaged; node 2 still drains to 1. The walk from outlet 1 would go 2, 3,
  // 2, 3 without end, and the message names the node it started from.
  list.node[3].up = {2};  // a damaged list: 2 is above 3 and 3 above 2
  list.node[3].num_up = 1;
  ConsoleCapture cap;
  GetChannels(list, nullptr, true, true, true);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: GetChannels in ChannelNode_Module",
                                " Upstream links above node 1 form a cycle"}));
}

TEST(CalcStrahlerOrder, MergesTributariesInListOrder) {
  // Node 1 with three branches: a source, a source and a junction of two sources (order 2).
  // Sources at 2, 3, 5, 6; node 4 joins 5 and 6.
  for (const auto& [ups, want] : std::vector<std::pair<Ids, std::int32_t>>{{{2, 3, 4}, 3}, {{4, 2, 3}, 2}}) {
    CHANNELNODELIST_TYPE list;
    build_list(list, {{0}, {1}, {1}, {1}, {4}, {4}});
    // The same three entries in another order, so num_up stays right. Orders 1, 1, 2 fold to 1, 2,
    // 3, while 2, 1, 1 stays at 2 throughout.
    list.node[1].up = ups;
    CalcStrahlerOrder(list);
    EXPECT_EQ(list.node[4].order, 2);
    EXPECT_EQ(list.node[1].order, want);
  }
}

TEST(CalcStrahlerOrder, MinimumSourceDistanceAndOnceOnly) {
  struct Case {
    float least;
    std::vector<std::int32_t> want;
  };
  // Node 4 has a source distance of 10 and the outlet 30. A minimum of 5 keeps the tributary, 15
  // drops nodes 4 and 5, and 31 drops the outlet and with it the whole network.
  for (const Case& c :
       std::vector<Case>{{5.0f, {2, 2, 1, 1, 1}}, {15.0f, {1, 1, 1, 0, 0}}, {31.0f, {0, 0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.least);
    CHANNELNODELIST_TYPE list;
    build_y(list);
    GetChannels(list, nullptr, false, false, true);
    CalcStrahlerOrder(list, c.least);
    std::vector<std::int32_t> orders;
    for (std::int64_t i = 1; i <= 5; ++i) orders.push_back(list.node[i].order);
    EXPECT_EQ(orders, c.want);
    // Computed once: another minimum changes nothing.
    CalcStrahlerOrder(list, 0.0f);
    for (std::int64_t i = 1; i <= 5; ++i) EXPECT_EQ(list.node[i].order, c.want[static_cast<size_t>(i - 1)]);
  }
}

// Deep and wide lists at full scale, under the sanitizers in `make test`.
TEST(ChannelsAtScale, MillionNodeChain) {
  const std::int64_t n = 1000000;
  CHANNELNODELIST_TYPE list;
  build_chain(list, n);
  Ids roots;
  GetChannels(list, &roots, true, true, true);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(roots, (Ids{1}));
  // Exact equality holds because sums of 10.0 up to 9,999,990 are whole numbers that a double
  // stores without rounding.
  EXPECT_EQ(list.node[1].to_source, 10.0 * (n - 1));
  EXPECT_EQ(list.node[n].to_outlet, 10.0 * (n - 1));
  EXPECT_EQ(list.node[1].length, 5.0f);
  EXPECT_EQ(list.node[n / 2].length, 10.0f);
  EXPECT_EQ(list.node[n].channel_id, 1);
  CalcStrahlerOrder(list);
  EXPECT_EQ(list.node[1].order, 1);
  EXPECT_EQ(list.CountChannelNodes(1), n);
  std::int64_t count = 0;
  list.CountUpstream(1, count);
  EXPECT_EQ(count, n);
  // Cuts node 2 from the outlet along with everything above it, so the count from node 1 falls to
  // that node alone.
  list.RemoveUpstream(2);
  EXPECT_EQ(list.node[1].num_up, 0);
  EXPECT_EQ(list.node[n].down, -1);
  count = 0;
  list.CountUpstream(1, count);
  EXPECT_EQ(count, 1);
}

TEST(ChannelsAtScale, MillionNodeComb) {
  const std::int64_t spine = 1000, tooth = 999;
  CHANNELNODELIST_TYPE list;
  build_comb(list, spine, tooth);
  ASSERT_EQ(list.nnodes, 1000000);
  Ids roots;
  GetChannels(list, &roots, true, true, true);
  ASSERT_EQ(list.status, 0);
  // One root for the spine and one for each tooth but the last: the top spine node has its tooth
  // as entry 1, so that tooth continues channel 1. This is also why channel 1 counts 1000 + 999
  // nodes.
  ASSERT_EQ(roots.size(), static_cast<size_t>(spine));
  EXPECT_EQ(roots[0], 1);
  // Tooth roots have equal areas: the highest node number (the tooth of spine node 999) first.
  EXPECT_EQ(roots[1], spine + (spine - 2) * tooth + 1);
  EXPECT_EQ(list.CountChannelNodes(1, &roots), spine + tooth);
  EXPECT_EQ(list.node[1].to_source, 10.0 * (spine - 1) + 10.0 * tooth);
  CalcStrahlerOrder(list);
  // The top spine node and its tooth have order 1. Spine node 999 joins two branches of order 1
  // and becomes 2, and every tooth further down has order 1, which cannot raise it again.
  EXPECT_EQ(list.node[1].order, 2);
  EXPECT_EQ(list.node[spine].order, 1);
  EXPECT_EQ(list.node[spine + 1].order, 1);
  std::int64_t count = 0;
  list.CountUpstream(1, count);
  EXPECT_EQ(count, list.nnodes);
  list.RemoveUpstream(1);
  std::int64_t live = 0;
  for (const CHANNELNODE_TYPE& nd : list.node) live += nd.down >= 0;
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace kestrand
