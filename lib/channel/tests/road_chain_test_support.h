// A reach chain with road segments for the road-density tests: three reaches along row 2 of a
// DEM of 100 m cells flowing west, and road-segment shapefiles written beside them.
#pragma once

#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "dem/dem.h"
#include "tests/support/reach_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

// Three reaches in a chain along row 2 of a DEM of 100 m cells, flowing west: reach 1 (the outlet)
// owns (1,2), (2,2), (3,2); reach 2 (4,2), (5,2); reach 3 (6,2), (7,2), and the cell (8,2) drains
// into its head. Wing areas in m2: reach 1 15000 on each side; reach 2 10000 on each side; reach 3
// 20000 left and 10000 right.
struct Chain {
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  TempDir dir;
  explicit Chain(const std::vector<TreeField>& fields = {}) {
    make_d8_dem(dem, {{3, 3, 3, 3, 3, 3, 3, 3}, {5, 5, 5, 5, 5, 5, 5, 5}, {7, 7, 7, 7, 7, 7, 7, 7}}, 100.0);
    tree_network(net, {0, 1, 2}, fields);
    set_vertex_cells(net, 1, {{1, 2}, {2, 2}, {3, 2}});
    set_vertex_cells(net, 2, {{3, 2}, {4, 2}, {5, 2}});
    set_vertex_cells(net, 3, {{5, 2}, {6, 2}, {7, 2}});
    net.demPath = dir.path() + "/";
    net.demID = "t";
  }
  // Road segments, each a line from (0, 0) to (dx, dy) with the signed reach ID.
  std::string roads(const std::vector<ReachLine>& lines, const std::string& name = "roadX_t") {
    const std::string base = dir.file(name);
    testing::write_reach_shapefile(base, lines, ReachFields().id("ReachID"));
    return base;
  }
};

inline std::vector<ReachLine> chain_roads() {
  return {ReachLine(1, {{0, 0}, {100, 0}}), ReachLine(-2, {{0, 0}, {0, 200}}),
          ReachLine(3, {{0, 0}, {300, 0}}), ReachLine(0, {{0, 0}, {1000, 0}})};
}

}  // namespace kestrand::testing
