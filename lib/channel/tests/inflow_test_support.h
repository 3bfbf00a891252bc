// A small guide-grid fixture for the node sums and category counts: a 6 x 2 frame whose channel and
// length grids are given cell by cell, and a network of five nodes (1 the outlet with nodes 2 and 4
// above it, node 3 above node 2, node 5 an outlet of its own that no cell reaches).
#pragma once

#include <cstdint>
#include <vector>

#include "channel/channel_node_list.h"
#include "grid/tests/raster_test_support.h"

namespace kestrand::testing {

struct GuideFixture {
  CHANNELNODELIST_TYPE list;
  I8GRID_TYPE channelID;
  R4GRID_TYPE inflowL;

  GuideFixture() {
    grid_of(channelID, std::vector<std::vector<std::int64_t>>{{-1, 1, 1, 2, -2, 3}, {-3, 3, 4, -4, 2, 0}});
    grid_of(inflowL, std::vector<std::vector<float>>{{0.0f, 12.0f, -12.5f, 5.0f, 0.0f, -3.0f},
                                                     {0.0f, 4.0f, -7.0f, 0.0f, 11.9f, 0.0f}});
    list.Initialize(5);
    const std::int64_t down[5] = {0, 1, 2, 1, 0};
    for (std::int64_t n = 1; n <= 5; ++n) list.node[n].down = down[n - 1];
    list.node[1].up = {2, 4};
    list.node[1].num_up = 2;
    list.node[2].up = {3};
    list.node[2].num_up = 1;
  }
};

}  // namespace kestrand::testing
