// Tying channel nodes to reaches: `MatchNodesToReaches` finds the node of each reach vertex (the
// node lying on the vertex, else the node of the vertex's DEM cell, the higher node number where two
// share one), gives every reach its start and end node, records each node's reach and detaches the
// nodes on no reach. The reach-to-
// node file that keeps these ties between runs is written and read by the network's
// `WriteDataFile` and `ReadDataFile` (declared with the network, defined in reach_nodes.cpp).
// Node and reach numbers are 1-based. Both objects' `status` are -1 on entry and 0 on success;
// reports are printed at once.
#pragma once

#include <optional>

#include "channel/network/channel_network.h"
#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"

namespace kestrand {

// A node and a reach vertex agree when the node's smoothed position lies within this distance of
// the vertex in x and in y (map units): the reach-to-node file's reader checks every node it walks
// so, and the matching prefers such a node to the other nodes of the vertex's cell.
constexpr double kNodeVertexTolerance = 0.01;
bool node_lies_on(const CHANNELNODELIST_TYPE& list, std::int64_t node, double x, double y);

// `dem` gives the frame of the node cells (and, with `writeGrid` true, the data path and DEM ID of
// the node-ID raster path + "nodeID_" + ID, written as a float raster). Runs `GetChannels` (with
// every distance) on a list in which no node has a positive channel ID.
// Memory: 32 bytes per node for the cell and position indexes (plus 8 bytes per DEM cell with
// `writeGrid`).
void MatchNodesToReaches(CHANNELNODELIST_TYPE& list, CHANNELNETWORK_TYPE& net, const DEM_TYPE& dem,
                         std::optional<bool> writeGrid = std::nullopt);

}  // namespace kestrand
