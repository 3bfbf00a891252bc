// Fixtures of the inflow grids, node sums and category counts. A DEM of 10 m cells whose flow
// angles give D8 codes, in a folder of the test's, with a node list on it (and the eastward channel
// used by several tests); and a small guide-grid fixture for the node sums and category counts: a 6 x 2 frame
// whose channel and length grids are given cell by cell, and a network of five nodes (1 the outlet with nodes
// 2 and 4 above it, node 3 above node 2, node 5 an outlet of its own that no cell reaches).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "tests/support/raster_test_support.h"

namespace kestrand::testing {

inline constexpr double kCell = 10.0;

// The flow angle (radians clockwise from north) of a D8 code; -1 for none.
inline float angle_of(int code) {
  static constexpr float kAngles[9] = {-1.0f,     1.5707964f, 0.7853982f, 0.0f,      5.497787f,
                                       4.712389f, 3.926991f,  3.1415927f, 2.3561945f};
  return code >= 1 && code <= 8 ? kAngles[code] : -1.0f;
}

// A node on a cell: its downstream node (0 outlet, -1 removed), its upstream nodes and channel.
struct NodeSpec {
  int col;
  int row;
  std::int64_t down;
  std::vector<std::int64_t> up;
  std::int32_t channel = 1;
};

// A DEM of 10 m cells in `dir` (ID "t") whose flow angles give the D8 codes (northern row first),
// and a node list on it.
struct Fixture {
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE list;

  Fixture(const std::string& dir, const std::vector<std::vector<int>>& codes,
          const std::vector<NodeSpec>& nodes) {
    const int nrows = static_cast<int>(codes.size());
    const int ncols = static_cast<int>(codes[0].size());
    dem.SetHeader(ncols, nrows, 0.0, 0.0, kCell);
    dem.path = dir + "/";
    dem.DEMID = "t";
    CreateGrid(dem.aspect, {.templateHeader = &dem, .initialValue = 0.0f});
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c)
        dem.aspect.val(c, r) = angle_of(codes[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]);
    list.Initialize(static_cast<std::int64_t>(nodes.size()));
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, ncols, nrows, kCell);
    for (size_t k = 0; k < nodes.size(); ++k) {
      CHANNELNODE_TYPE& nd = list.node[static_cast<std::int64_t>(k + 1)];
      nd.col = nodes[k].col;
      nd.row = nodes[k].row;
      nd.dem_x = (nodes[k].col - 1) * kCell;
      nd.dem_y = (nrows - nodes[k].row) * kCell;
      nd.down = nodes[k].down;
      nd.up = nodes[k].up;
      nd.num_up = static_cast<std::int32_t>(nodes[k].up.size());
      nd.channel_id = nodes[k].channel;
    }
  }
};

// A channel flowing east along row 3 of a 9 x 5 grid: node 1 (outlet) at column 7, nodes 2 and 3
// above it, node 4 the head at column 4; cells north of the row drain south, cells south of it
// north; the cells west of the head drain east into it. Node 5 is a removed node at (2, 3).
// Columns 8 and 9 drain off the grid without a node.
inline std::vector<std::vector<int>> east_codes() {
  return {{7, 7, 7, 7, 7, 7, 7, 7, 7},
          {7, 7, 7, 7, 7, 7, 7, 7, 7},
          {1, 1, 1, 1, 1, 1, 1, 1, 1},
          {3, 3, 3, 3, 3, 3, 3, 3, 3},
          {3, 3, 3, 3, 3, 3, 3, 3, 3}};
}
inline std::vector<NodeSpec> east_nodes() {
  return {{7, 3, 0, {2}}, {6, 3, 1, {3}}, {5, 3, 2, {4}}, {4, 3, 3, {}}, {2, 3, -1, {}, -1}};
}

// A grid's cells as rows, northern row first, read through the cell getters (so a scratch-file grid
// needs cell access).
template <typename T>
std::vector<std::vector<T>> rows_of(const GridT<T>& g) {
  std::vector<std::vector<T>> out;
  for (int r = 1; r <= g.nrows; ++r) {
    std::vector<T> row(static_cast<size_t>(g.ncols));
    for (int c = 1; c <= g.ncols; ++c) {
      if constexpr (std::is_same_v<T, float>)
        row[static_cast<size_t>(c - 1)] = ExtractR4ValueColRow(g, c, r);
      else
        row[static_cast<size_t>(c - 1)] = ExtractI8ValueColRow(g, c, r);
    }
    out.push_back(row);
  }
  return out;
}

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
