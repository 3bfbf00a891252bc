// Pour-point drainage areas and the painting order.
#include "watershed/pour_points.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/id_index.h"
#include "channel/network/reach_network_reader.h"
#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/node_list_construction.h"
#include "grid/grid_access.h"
#include "platform/console.h"
#include "platform/sorting.h"
#include "platform/text.h"

namespace kestrand::watershed {

namespace {

// By reach: each pour point at the DEM cell of its reach's start node, with that node's area in
// km2. The node list and the network live only for this step.
void areas_by_reach(WatershedState& s, const std::string& reachShapefile,
                    const std::vector<std::int64_t>& reachID, std::vector<float>& area) {
  console().free_line("Reading channel node list (needed to match reaches to DEM)");
  CHANNELNODELIST_TYPE list;
  CreateChannelNodeList(list, {.dem = &s.dem});
  // A node file that is there but cannot be read (cut short, damaged) is the fault, not the reaches
  // it would be matched to. Without any node file the list holds no node, and no pour point finds one.
  if (list.status != 0) {
    const std::string nodeFile = channel_node_list_file(list.path, list.data_id);
    if (!nodeFile.empty()) stop_run(s.errors, "CreateChannelNodeList failed for " + nodeFile);
  }

  console().free_line("Reading reach shapefile");
  CHANNELNETWORK_TYPE net;
  GetChannelNetwork(net, reachShapefile, s.dem, std::nullopt, &list);
  if (net.status != 0) stop_run(s.errors, "GetChannelNetwork failed for " + reachShapefile);
  if (net.IDfield < 1) stop_run(s.errors, "Reach ID field not identified");

  // The positive reach IDs of the records (0 for the others) and their range.
  const std::int64_t nrecords = net.RecordCount();
  std::vector<std::int64_t> ids;
  try {
    ids.assign(static_cast<size_t>(nrecords), 0);
  } catch (const std::bad_alloc&) {
    stop_allocation(s.errors, "reachIndex");
  }
  std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
  std::int64_t largest = -9999;
  for (std::int64_t r = 1; r <= nrecords; ++r) {
    std::int32_t id = -9999;
    net.ReadI4Value(net.IDfield, r, id);
    if (id < 1) continue;
    ids[static_cast<size_t>(r - 1)] = id;
    if (id < smallest) smallest = id;
    if (id > largest) largest = id;
  }
  if (smallest >= largest) stop_run(s.errors, "Inconsistent reach IDs");

  // Record by reach ID; of two records with one ID the later one stays.
  IdIndex reachIndex;
  if (!reachIndex.reset(smallest, largest, nrecords)) stop_allocation(s.errors, "reachIndex");
  for (std::int64_t r = 1; r <= nrecords; ++r)
    if (ids[static_cast<size_t>(r - 1)] >= 1) reachIndex.set(ids[static_cast<size_t>(r - 1)], r);

  try {
    s.X.assign(static_cast<size_t>(s.pourPointCount), 0.0);
    s.Y.assign(static_cast<size_t>(s.pourPointCount), 0.0);
  } catch (const std::bad_alloc&) {
    stop_allocation(s.errors, "X and Y arrays");
  }
  for (std::int32_t i = 1; i <= s.pourPointCount; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    const std::int64_t id = reachID[k];
    // The pour point's reach ID and the shapefile are named, with the shapefile's range of IDs.
    if (id < smallest || id > largest)
      stop_run(s.errors, "ReachID " + std::to_string(id) + " outside range in shapefile " + reachShapefile,
               "Reach IDs there run from " + std::to_string(smallest) + " to " + std::to_string(largest));
    const std::int64_t r = reachIndex.get(id);
    if (r < 1)
      stop_run(s.errors, "ReachID " + std::to_string(id) + " not found in shapefile " + reachShapefile);
    const std::int64_t n = net.LineStartNode(r);
    if (n < 1) stop_run(s.errors, "Node not located");
    area[k] = list.GetNodeAreaKm2(n);
    if (!(area[k] > 0.0f)) stop_run(s.errors, "Node area not found");
    s.X[k] = list.GetNodeDEMX(n);
    s.Y[k] = list.GetNodeDEMY(n);
  }
}

// The contributing area at a point. The interpolating getter takes the frame up to the west edge of
// the last column and the south edge of the top row; a point in the rest of those edge cells (an
// outlet on the eastern or northern edge of the DEM) reads its cell's value, as the getter gives
// for every other point of an edge cell, instead of the nodata value.
float area_at(const R4GRID_TYPE& grid, double x, double y) {
  const bool inner = x >= grid.xmin && x <= grid.xmax && y >= grid.ymin && y <= grid.ymax;
  const bool outer =
      x >= grid.xmin && x <= grid.xmax + grid.cellsize && y >= grid.ymin && y <= grid.ymax + grid.cellsize;
  if (inner || !outer) return ExtractR4ValueXY(grid, x, y);
  int col = 0;
  int row = 0;
  grid.GetColRow(x, y, col, row);
  return ExtractR4ValueColRow(grid, col, row);
}

// By coordinates: the contributing area at each point times the area of one cell.
void areas_by_xy(WatershedState& s, std::vector<float>& area) {
  s.dem.GetArea();
  if (s.dem.status != 0) stop_run(s.errors, "DEM%getArea failed");
  const double cellsize = s.dem.cellsize;
  for (size_t k = 0; k < area.size(); ++k) {
    const float v = area_at(s.dem.area, s.X[k], s.Y[k]);
    area[k] = static_cast<float>(static_cast<double>(v) * cellsize * cellsize);
    if (!(area[k] > 0.0f)) stop_run(s.errors, "Error reading drainage area");
  }
  // Only the order needs the areas: the layer's memory goes back before the painting.
  s.dem.DestroyLayer("area");
}

}  // namespace

std::vector<std::int32_t> OrderPourPoints(std::span<const float> areas) {
  std::vector<std::int32_t> order(areas.size(), 1);
  if (areas.size() > 1) SortIndexR4(areas, order);
  return order;
}

void PreparePourPoints(WatershedState& s, const std::string& reachShapefile,
                       const std::vector<std::int64_t>& reachID) {
  std::vector<float> area;
  try {
    area.assign(static_cast<size_t>(s.pourPointCount), 0.0f);
  } catch (const std::bad_alloc&) {
    stop_allocation(s.errors, "area");
  }
  if (s.pourPointsByReach) {
    areas_by_reach(s, reachShapefile, reachID, area);
  } else {
    areas_by_xy(s, area);
  }
  try {
    s.iorder = OrderPourPoints(area);
  } catch (const std::bad_alloc&) {
    stop_allocation(s.errors, "iorder");
  }
}

}  // namespace kestrand::watershed
