// The objects one Pashtel run keeps from start to end: the settings, the DEM, the road polylines,
// the channel node list and reaches, the wing, flow-length and mean-slope grids, the road segments
// and their table, the road nodes, the traced link and its sections, the drain and section counts,
// and the run's error list. Each step of the run reads what the earlier ones left here.
#pragma once

#include <cstdint>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/nodes/channel_node_list.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "inputfile/attribute_list.h"
#include "inputfile/error_list.h"
#include "pashtel/road_graph.h"
#include "pashtel/road_input.h"

namespace kestrand::pashtel {

struct RoadRun {
  RoadRunoffSettings settings;
  DEM_TYPE dem;
  LINEVECTORTYPE roads;
  CHANNELNODELIST_TYPE nodeList;
  CHANNELNETWORK_TYPE reachNetwork;
  I4GRID_TYPE wingGrid;  // node numbers, minus on the left bank (4 bytes: see Wings)
  R4GRID_TYPE flowLengthGrid;
  R4GRID_TYPE meanSlopeGrid;

  // Segment s is cellSegments[s - 1].
  std::vector<ROADSEGMENT_TYPE> cellSegments;
  LINEVECTORTYPE roadSeg;
  // The road-segment table's fields: the eight fixed ones, then the road ID fields (or RoadID).
  std::vector<ATTRIBUTETYPE> segmentFields;
  // Per road ID field, the text length its values are copied with (text fields only).
  std::vector<std::int32_t> idTextLengths;

  // Node n is node[n - 1].
  std::vector<ROADNODE_TYPE> node;

  // The traced link (position p is index p - 1) and its sections (section k is sections[k - 1]).
  std::vector<double> linkX;
  std::vector<double> linkY;
  std::vector<std::int64_t> indexNodes;
  std::vector<LINKSECTION_TYPE> sections;
  // The slot of the start node's neighbour list by which the last traced link left it (1-based).
  std::int32_t linkSlot = 0;

  std::int64_t drainCount = 0;
  std::int64_t sectionCount = 0;

  ErrorList errors;

  ROADSEGMENT_TYPE& seg(std::int64_t s) { return cellSegments[static_cast<size_t>(s - 1)]; }
  const ROADSEGMENT_TYPE& seg(std::int64_t s) const { return cellSegments[static_cast<size_t>(s - 1)]; }
  ROADNODE_TYPE& nd(std::int64_t n) { return node[static_cast<size_t>(n - 1)]; }
  const ROADNODE_TYPE& nd(std::int64_t n) const { return node[static_cast<size_t>(n - 1)]; }
  std::int64_t segmentCount() const { return static_cast<std::int64_t>(cellSegments.size()); }
  std::int64_t nodeCount() const { return static_cast<std::int64_t>(node.size()); }
};

}  // namespace kestrand::pashtel
