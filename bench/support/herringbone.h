// The "herringbone" benchmark surface of the inflow grids: flow angles (radians clockwise from
// north) on an n x n grid of 10 m cells in memory, and a node list on it. Channels run east along
// every 256th row (the middle one of each band); the hillslope cells between them drain toward the
// nearer channel, straight in even columns and diagonally in odd ones, so paths merge and every
// channel node receives a tree from both banks. Every channel cell is a node (channel ID its row,
// stored column and row), flowing to the node east of it; the last column's nodes are outlets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand::bench {

struct Herringbone {
  static constexpr int kSpacing = 256;
  static constexpr double kCell = 10.0;
  DEM_TYPE dem;  // `aspect` in memory; path `folder`, DEM ID "bench"
  CHANNELNODELIST_TYPE list;

  Herringbone(int n, const std::string& folder) {
    dem.SetHeader(n, n, 0.0, 0.0, kCell);
    dem.path = folder;
    dem.DEMID = "bench";
    CreateGridOptions o;
    o.templateHeader = &dem;
    o.initialValue = 0.0f;
    CreateGrid(dem.aspect, o);
    // Flow angles of east, south, south-east, north and north-east.
    constexpr float kEast = 1.5707964f, kSouth = 3.1415927f, kSouthEast = 2.3561945f, kNorth = 0.0f,
                    kNorthEast = 0.7853982f;
    std::int64_t nodes = 0;
    for (int r = 1; r <= n; ++r) {
      const int k = (r - 1) / kSpacing;
      const int channelRow = std::min(k * kSpacing + kSpacing / 2, n);
      float* angle = dem.aspect.rowData(r);
      for (int c = 1; c <= n; ++c) {
        float a;
        if (r == channelRow) {
          a = kEast;
          ++nodes;
        } else if (r < channelRow) {
          a = c % 2 == 0 || c == n ? kSouth : kSouthEast;
        } else {
          a = c % 2 == 0 || c == n ? kNorth : kNorthEast;
        }
        angle[c - 1] = a;
      }
    }
    list.Initialize(nodes);
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, n, n, kCell);
    std::int64_t i = 0;
    for (int r = 1; r <= n; ++r) {
      if (dem.aspect.val(1, r) != kEast) continue;
      for (int c = 1; c <= n; ++c) {
        CHANNELNODE_TYPE& nd = list.node[++i];
        nd.col = c;
        nd.row = r;
        nd.dem_x = kCell * (c - 1);
        nd.dem_y = kCell * (n - r);
        nd.channel_id = static_cast<std::int32_t>(r);
        nd.down = c == n ? 0 : i + 1;
        if (c > 1) {
          nd.up = {i - 1};
          nd.num_up = 1;
        }
      }
    }
  }
};

}  // namespace kestrand::bench
