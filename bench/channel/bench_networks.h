// Synthetic river networks for the channel benchmarks, made at run time from a fixed seed: 100
// outlets, each network grown by adding every node above the one made before it (long channels)
// or, one time in twenty, above any earlier node of the network (a junction). Upstream lists are
// ordered by contributing area (the count of nodes above and at a node).
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "channel/nodes/channel_node_list.h"

namespace kestrand::bench {

inline std::unique_ptr<CHANNELNODELIST_TYPE> make_network(std::int64_t n) {
  auto list = std::make_unique<CHANNELNODELIST_TYPE>();
  list->Initialize(n);
  list->SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100000, 100000, 10.0);
  std::mt19937_64 rng(20240611);
  const std::int64_t perNetwork = std::max<std::int64_t>(n / 100, 1);
  std::int64_t first = 1;
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list->node[i];
    if ((i - 1) % perNetwork == 0) {
      first = i;
      nd.down = 0;
      nd.dem_x = 10.0 * static_cast<double>(i);
      continue;
    }
    const std::int64_t parent =
        rng() % 20 == 0 ? first + static_cast<std::int64_t>(rng() % (i - first)) : i - 1;
    const CHANNELNODE_TYPE& p = list->node[parent];
    const bool north = rng() % 2 == 0;
    nd.dem_x = p.dem_x + (north ? 0.0 : 10.0);
    nd.dem_y = p.dem_y + (north ? 10.0 : 0.0);
    nd.down = parent;
    list->node[parent].up.push_back(i);
  }
  // Contributing area: every node counts itself and everything above it (parents come first).
  for (std::int64_t i = n; i >= 1; --i) {
    CHANNELNODE_TYPE& nd = list->node[i];
    nd.area += 1.0f;
    nd.num_up = static_cast<std::int32_t>(nd.up.size());
    if (nd.down > 0) list->node[nd.down].area += nd.area;
  }
  list->OrderUpstreamByArea();
  return list;
}

inline CHANNELNODELIST_TYPE& network(std::int64_t n) {
  static std::map<std::int64_t, std::unique_ptr<CHANNELNODELIST_TYPE>> made;
  auto& slot = made[n];
  if (!slot) {
    made.clear();  // one network at a time: 10^7 nodes take several gigabytes
    made[n] = make_network(n);
    return *made[n];
  }
  return *slot;
}

}  // namespace kestrand::bench
