// Small builders for node-list tests: lists from (down, x, y, area) rows, chains and combs of any
// size, seeded random forests, and a snapshot of every node's links and results for comparisons.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "channel/nodes/channel_node_list.h"

namespace kestrand::testing {

struct NodeRow {
  std::int64_t down;  // 0 outlet, -1 unlinked
  double x = 0.0;
  double y = 0.0;
  float area = 1.0f;
};

// A list of rows.size() nodes linked through SetDownNode in node order (so `up` lists take the
// node order), 10 m cells with the frame at (0, 0).
inline void build_list(CHANNELNODELIST_TYPE& list, const std::vector<NodeRow>& rows) {
  list.Initialize(static_cast<std::int64_t>(rows.size()));
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 1000, 1000, 10.0);
  for (size_t k = 0; k < rows.size(); ++k) {
    const auto i = static_cast<std::int64_t>(k + 1);
    list.node[i].dem_x = rows[k].x;
    list.node[i].dem_y = rows[k].y;
    list.node[i].area = rows[k].area;
  }
  for (size_t k = 0; k < rows.size(); ++k) list.SetDownNode(static_cast<std::int64_t>(k + 1), rows[k].down);
}

// A chain of n nodes, node 1 the outlet and node i + 1 above node i, 10 m apart along y.
inline void build_chain(CHANNELNODELIST_TYPE& list, std::int64_t n) {
  list.Initialize(n);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 1000, 10.0);
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.dem_x = 5.0;
    nd.dem_y = 10.0 * static_cast<double>(i);
    nd.area = static_cast<float>(n - i + 1);
    nd.down = i == 1 ? 0 : i - 1;
    if (i < n) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
  }
}

// A comb: a spine of `spine` nodes (node 1 the outlet) with a tooth of `tooth` nodes above every
// spine node; entry 1 of each spine node is the next spine node (the top spine node has only its
// tooth). Spine nodes lie on x = 0 going north, teeth go east. Nodes: spine * (tooth + 1).
inline void build_comb(CHANNELNODELIST_TYPE& list, std::int64_t spine, std::int64_t tooth) {
  const std::int64_t n = spine * (tooth + 1);
  list.Initialize(n);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100000, 100000, 10.0);
  // Spine node s is node s; tooth node j (1-based) of spine s is node spine + (s - 1) * tooth + j.
  auto tooth_node = [&](std::int64_t s, std::int64_t j) { return spine + (s - 1) * tooth + j; };
  for (std::int64_t s = 1; s <= spine; ++s) {
    CHANNELNODE_TYPE& nd = list.node[s];
    nd.dem_x = 0.0;
    nd.dem_y = 10.0 * static_cast<double>(s);
    nd.area = static_cast<float>((spine - s + 1) * (tooth + 1));
    nd.down = s == 1 ? 0 : s - 1;
    if (s < spine) nd.up.push_back(s + 1);
    nd.up.push_back(tooth_node(s, 1));
    nd.num_up = static_cast<std::int32_t>(nd.up.size());
    for (std::int64_t j = 1; j <= tooth; ++j) {
      CHANNELNODE_TYPE& t = list.node[tooth_node(s, j)];
      t.dem_x = 10.0 * static_cast<double>(j);
      t.dem_y = nd.dem_y;
      t.area = static_cast<float>(tooth - j + 1);
      t.down = j == 1 ? s : tooth_node(s, j - 1);
      if (j < tooth) {
        t.up = {tooth_node(s, j + 1)};
        t.num_up = 1;
      }
    }
  }
}

// A seeded random forest of n nodes: node labels are shuffled, every node drains to an earlier one
// of the same tree or is an outlet, areas are small integers (many ties), positions lie on a 10 m
// lattice. Upstream lists are then ordered by area.
inline void build_random_forest(CHANNELNODELIST_TYPE& list, std::int64_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::int64_t> label(static_cast<size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) label[static_cast<size_t>(i)] = i + 1;
  std::shuffle(label.begin(), label.end(), rng);
  std::vector<NodeRow> rows(static_cast<size_t>(n));
  std::uniform_int_distribution<int> coin(0, 5);
  std::uniform_int_distribution<int> area(1, 4);
  std::uniform_int_distribution<int> step(-3, 3);
  for (std::int64_t k = 0; k < n; ++k) {
    NodeRow& r = rows[static_cast<size_t>(label[static_cast<size_t>(k)] - 1)];
    r.area = static_cast<float>(area(rng));
    if (k == 0 || coin(rng) == 0) {
      r.down = 0;
      r.x = 1000.0 + 10.0 * k;
      r.y = 1000.0;
    } else {
      std::uniform_int_distribution<std::int64_t> pick(0, k - 1);
      const std::int64_t parent = label[static_cast<size_t>(pick(rng))];
      const NodeRow& p = rows[static_cast<size_t>(parent - 1)];
      r.down = parent;
      r.x = p.x + 10.0 * step(rng);
      r.y = p.y + 10.0 * (1 + coin(rng) % 3);
    }
  }
  // Link in the shuffled order, so list orders differ from node order.
  list.Initialize(n);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100000, 100000, 10.0);
  for (std::int64_t i = 1; i <= n; ++i) {
    list.node[i].dem_x = rows[static_cast<size_t>(i - 1)].x;
    list.node[i].dem_y = rows[static_cast<size_t>(i - 1)].y;
    list.node[i].area = rows[static_cast<size_t>(i - 1)].area;
  }
  for (std::int64_t k = 0; k < n; ++k) {
    const std::int64_t i = label[static_cast<size_t>(k)];
    list.SetDownNode(i, rows[static_cast<size_t>(i - 1)].down);
  }
  list.OrderUpstreamByArea();
}

// The up list of node n, in use.
inline std::vector<std::int64_t> up_of(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
  const CHANNELNODE_TYPE& nd = list.node[n];
  return std::vector<std::int64_t>(nd.up.begin(), nd.up.begin() + nd.up_count());
}

}  // namespace kestrand::testing
