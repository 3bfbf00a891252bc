#include "channel/attributes/gentle_segments.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "channel/nodes/channels.h"
#include "channel/tests/node_list_test_support.h"
#include "grid/grid_access.h"

namespace kestrand {
namespace {

using Flags = std::vector<int>;

// Gradients through a gradient column, flows as values of their own (absent when below -1).
void set_values(CHANNELNODELIST_TYPE& list, const std::vector<float>& grad, const std::vector<float>& flow) {
  list.grad_column = 1;
  for (std::int64_t i = 1; i <= list.nnodes; ++i) {
    list.node[i].att_values = {grad[static_cast<size_t>(i - 1)]};
    const float f = flow[static_cast<size_t>(i - 1)];
    if (f >= -1.0f) list.node[i].flow.own(f);
  }
}

Flags flags_of(const CHANNELNODELIST_TYPE& list) {
  Flags f;
  for (std::int64_t i = 1; i <= list.nnodes; ++i) f.push_back(list.node[i].flag ? 1 : 0);
  return f;
}

// A mask grid of one column and `rows` rows, every cell `value`; node i sits in row i.
I4GRID_TYPE column_mask(CHANNELNODELIST_TYPE& list, int rows, std::int32_t value) {
  I4GRID_TYPE mask;
  CreateGridOptions o;
  o.ncols = 1;
  o.nrows = rows;
  o.xmin = 0.0;
  o.ymin = 0.0;
  o.cellsize = 10.0;
  o.initialValue = static_cast<float>(value);
  CreateGrid(mask, o);
  for (std::int64_t i = 1; i <= list.nnodes; ++i) {
    list.node[i].col = 1;
    list.node[i].row = static_cast<std::int32_t>(i);
  }
  return mask;
}

// One channel of eight nodes (node 1 the outlet, node 8 the source), each of length 10. With
// L = 15 (window 27) the start node is node 7 (length 20 gathered) and tests begin at node 6 (30).
TEST(FlagGentleSegments, CasesOnOneChannel) {
  struct Case {
    const char* what;
    std::vector<float> grad;
    std::vector<float> flow;
    std::int32_t mask;
    Flags want;
  };
  const std::vector<float> steep(8, 0.5f);
  const std::vector<float> none(8, -2.0f);
  auto with = [](std::vector<float> v, size_t node, float x) {
    v[node - 1] = x;
    return v;
  };
  const std::vector<Case> cases{
      {"all steep", steep, none, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"no gradient at node 5", with(steep, 5, -1.0f), none, 1, {1, 1, 1, 1, 1, 0, 0, 0}},
      {"gentle at the start node", with(steep, 7, 0.2f), none, 1, {1, 1, 1, 1, 1, 1, 1, 0}},
      {"gentle above the start node", with(steep, 8, 0.0f), none, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"flow 0.0005", with(steep, 6, 0.1f), with(none, 6, 0.0005f), 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"flow -1", with(steep, 6, 0.1f), with(none, 6, -1.0f), 1, {1, 1, 1, 1, 1, 1, 0, 0}},
      {"flow 0.001", with(steep, 6, 0.1f), with(none, 6, 0.001f), 1, {1, 1, 1, 1, 1, 1, 0, 0}},
      {"zero mask", std::vector<float>(8, -1.0f), none, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHANNELNODELIST_TYPE list;
    testing::build_chain(list, 8);
    for (CHANNELNODE_TYPE& nd : list.node) nd.length = 10.0f;
    GetChannels(list);
    set_values(list, c.grad, c.flow);
    I4GRID_TYPE mask = column_mask(list, 8, c.mask);
    list.SetAllFlags(true);
    FlagGentleSegments(list, mask, 15.0f);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(flags_of(list), c.want);
  }
}

TEST(FlagGentleSegments, ZeroLengthStartsAtTheFirstMaskedNode) {
  CHANNELNODELIST_TYPE list;
  testing::build_chain(list, 4);
  for (CHANNELNODE_TYPE& nd : list.node) nd.length = 1.0f;
  GetChannels(list);
  set_values(list, {0.1f, 0.1f, 0.1f, 0.1f}, std::vector<float>(4, -2.0f));
  I4GRID_TYPE mask = column_mask(list, 4, 1);
  SetI4Cell(mask, 1, 4, 0);  // the source lies outside the mask
  FlagGentleSegments(list, mask, 0.0f);
  EXPECT_EQ(flags_of(list), (Flags{1, 1, 1, 0}));
}

TEST(FlagGentleSegments, FlaggedTributaryFlagsItsJunctionAndBelow) {
  // A comb: spine 1-2-3 (node 1 the outlet), a tooth of 6 nodes above each spine node.
  CHANNELNODELIST_TYPE list;
  testing::build_comb(list, 3, 6);
  for (CHANNELNODE_TYPE& nd : list.node) nd.length = 10.0f;
  GetChannels(list);
  std::vector<float> grad(static_cast<size_t>(list.nnodes), 0.9f);
  // The tooth above spine node 2 (nodes 3 + 7 .. 3 + 12) is gentle.
  for (std::int64_t j = 1; j <= 6; ++j) grad[static_cast<size_t>(3 + 6 + j - 1)] = 0.05f;
  set_values(list, grad, std::vector<float>(static_cast<size_t>(list.nnodes), -2.0f));
  I4GRID_TYPE mask;  // no cells: every node reads as inside the mask
  FlagGentleSegments(list, mask, 15.0f);
  ASSERT_EQ(list.status, 0);
  EXPECT_TRUE(list.node[2].flag);
  EXPECT_TRUE(list.node[1].flag);
  EXPECT_FALSE(list.node[3].flag);
  // Gathering from the source (node 15) the start node is 14; the first test, at node 13, finds
  // node 14 gentle.
  EXPECT_TRUE(list.node[14].flag);
  EXPECT_FALSE(list.node[15].flag);
  EXPECT_TRUE(list.node[10].flag);
  // The other teeth and the spine above the junction stay unflagged.
  EXPECT_FALSE(list.node[4].flag);
  EXPECT_FALSE(list.node[16].flag);
}

// The flags as the plain rule gives them: each time the gathered length passes the window while no
// node has started the flags, the walk from the start node down to the current node tests again.
Flags reference_flags(CHANNELNODELIST_TYPE& list, const I4GRID_TYPE& mask, float L) {
  const std::int64_t n = list.nnodes;
  std::vector<int> flag(static_cast<size_t>(n + 1), 0);
  const double W = static_cast<double>(L) * 1.8;
  auto qualifies = [&](std::int64_t m) {
    const float g = list.GetNodeGradient(m);
    if (!(g > 0.0f)) return true;
    const float f = list.GetNodeMeanAnnualFlow(m);
    return g <= 0.2f && (!(f > 0.0f) || f >= 0.001f);
  };
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int64_t d = list.GetDownNode(i);
    if (!(d == 0 || list.GetNodeChannelID(i) != list.GetNodeChannelID(d))) continue;
    std::vector<std::int64_t> path{i};
    while (list.GetUpNode(path.back(), 1) >= 1) path.push_back(list.GetUpNode(path.back(), 1));
    float A = 0.0f;
    bool started = false;
    std::int64_t s = 0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const std::int64_t m0 = *it;
      if (started) {
        flag[static_cast<size_t>(m0)] = 1;
        continue;
      }
      if (ExtractI4ValueColRow(mask, list.node[m0].col, list.node[m0].row) == 0) continue;
      A += list.node[m0].length;
      if (!(A > L)) continue;
      if (s == 0) s = m0;
      if (!(static_cast<double>(A) > W)) continue;
      for (std::int64_t m = s;; m = list.GetDownNode(m)) {
        if (started) {
          flag[static_cast<size_t>(m)] = 1;
        } else if (qualifies(m)) {
          started = true;
          flag[static_cast<size_t>(m)] = 1;
        }
        if (m == m0) break;
      }
    }
  }
  // Down from every flagged node of a network that ends in an outlet.
  for (std::int64_t i = 1; i <= n; ++i) {
    if (!flag[static_cast<size_t>(i)]) continue;
    std::int64_t root = i;
    while (list.GetDownNode(root) > 0) root = list.GetDownNode(root);
    if (list.GetDownNode(root) != 0) continue;
    for (std::int64_t m = list.GetDownNode(i); m > 0; m = list.GetDownNode(m))
      flag[static_cast<size_t>(m)] = 1;
  }
  return Flags(flag.begin() + 1, flag.end());
}

TEST(FlagGentleSegments, EqualsThePlainRuleOnRandomNetworks) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    CHANNELNODELIST_TYPE list;
    testing::build_random_forest(list, 64, seed);
    std::uniform_real_distribution<float> len(0.0f, 12.0f), grad(-0.1f, 0.6f), flow(-0.0015f, 0.004f);
    std::vector<float> g, f;
    for (CHANNELNODE_TYPE& nd : list.node) {
      nd.length = len(rng);
      g.push_back(grad(rng));
      f.push_back(rng() % 4 == 0 ? -2.0f : flow(rng));
    }
    GetChannels(list);
    set_values(list, g, f);
    I4GRID_TYPE mask;
    CreateGridOptions o;
    o.ncols = 8;
    o.nrows = 8;
    o.xmin = 0.0;
    o.ymin = 0.0;
    o.cellsize = 10.0;
    o.initialValue = 1.0f;
    CreateGrid(mask, o);
    for (int k = 0; k < 12; ++k)
      SetI4Cell(mask, 1 + static_cast<int>(rng() % 8), 1 + static_cast<int>(rng() % 8), 0);
    for (CHANNELNODE_TYPE& nd : list.node) {
      nd.col = 1 + static_cast<int>(rng() % 8);
      nd.row = 1 + static_cast<int>(rng() % 8);
    }
    const float L = static_cast<float>(rng() % 30);
    const Flags want = reference_flags(list, mask, L);
    FlagGentleSegments(list, mask, L);
    EXPECT_EQ(flags_of(list), want);
  }
}

}  // namespace
}  // namespace kestrand
