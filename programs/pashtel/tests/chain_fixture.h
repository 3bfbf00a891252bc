// Road graphs for the link tests: a road written as a chain of nodes along x at given distances and
// elevations, turned into segments, nodes, neighbours and link ends as a run makes them.
#pragma once

#include <cstdint>
#include <vector>

#include "pashtel/road_links.h"
#include "pashtel/road_nodes.h"
#include "pashtel/road_run.h"
#include "tests/support/console_capture.h"

namespace kestrand::pashtel::testing {

// One straight road of one record through (x[k], 0) with elevations e[k]; both ends become road
// ends (type 8). The frame is large enough for any x below 10,000 m.
inline void make_chain(RoadRun& run, const std::vector<double>& x, const std::vector<float>& e) {
  run.dem.SetHeader(1000, 10, 0.0, -50.0, 10.0);
  run.cellSegments.clear();
  for (size_t k = 0; k + 1 < x.size(); ++k) {
    ROADSEGMENT_TYPE s;
    s.roadRecord = 1;
    s.x[0] = x[k];
    s.x[1] = x[k + 1];
    s.y[0] = s.y[1] = 0.0;
    s.elev1 = e[k];
    s.elev2 = e[k + 1];
    run.cellSegments.push_back(s);
  }
  kestrand::testing::ConsoleCapture quiet;
  BuildRoadNodes(run);
  IdentifyNeighbors(run);
  MarkRoadChanges(run);
  FlagIntersections(run);
}

// Positions every `step` metres from 0.
inline std::vector<double> spaced(size_t count, double step = 10.0) {
  std::vector<double> x(count);
  for (size_t k = 0; k < count; ++k) x[k] = step * static_cast<double>(k);
  return x;
}

// The node types along the traced link, position 1 first.
inline std::vector<std::int32_t> link_types(const RoadRun& run) {
  std::vector<std::int32_t> t;
  for (std::int64_t n : run.indexNodes) t.push_back(run.nd(n).type);
  return t;
}

// Traces the chain's one link from its first node.
inline std::int32_t trace_chain(RoadRun& run) {
  for (ROADNODE_TYPE& nd : run.node) {
    nd.visited = 0;
    nd.fitElev = nd.elev;
  }
  return TraceLink(run, 1, 2, 1);
}

}  // namespace kestrand::pashtel::testing
