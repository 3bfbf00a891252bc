// Dorvique's grids of the channel network: the channel-node mask (MASK VALUE on every node cell)
// and the drainage-wing grid of a WINGS request (each cell of a node's drainage wing labelled with
// the node's number, BY NODE, or with the ID of the node's reach, BY REACH). Columns and rows are
// 1-based, row 1 the northern row; node and record numbers 1-based. Fatal failures go through
// ReportError with the fatal flag, which writes the message and throws RunStopped.
#pragma once

#include <cstdint>

#include "channel/network/channel_network.h"
#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "dorvique/derived_grids.h"
#include "dorvique/grid_requests.h"
#include "inputfile/error_list.h"
#include "platform/console.h"

namespace kestrand::dorvique {

// The node list and the reach network of a run: built by the phase or request that needs them
// first; a drainage-wing request releases both after writing its grid.
struct DorviqueChannels {
  CHANNELNODELIST_TYPE list;
  CHANNELNETWORK_TYPE network;

  // True when the list holds nodes (it is empty at the start and after a release).
  bool has_nodes() const { return list.node.allocated() && list.node.size() > 0 && list.nnodes > 0; }
};

// Builds the node list from the node files of the DEM's data directory ("NodeNet_" or "BaseNode_"
// and the DEM ID) when it holds no node; stops the run with "createChannelNodeList failed".
void EnsureNodeList(DEM_TYPE& dem, DorviqueChannels& channels, ErrorList& errors);

// The channel-node mask phase: "Generating channel-node mask", the node list, then the mask grid
// on the DEM's frame with MASK VALUE on the cell of every node and 1 elsewhere (MASK VALUE 0) or
// 0 elsewhere (any other MASK VALUE). A node off the grid is reported by the cell setter and
// passed over. Stops the run when the node list or the grid cannot be made.
// Peak memory: 4 bytes per cell (the mask) besides the node list.
void ChannelNodeMaskPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
                          DorviqueChannels& channels, ErrorList& errors);

// One WINGS request at the output stage: builds the wing grid (BY NODE: node numbers made
// positive; BY REACH: reach IDs from the reach shapefile, defaulted to the data path + "reach_" +
// the DEM ID), writes it to the request's OUTPUT FILE (default: the data path + "Wings_" + the DEM
// ID) with the DEM's stamps, writes "Created Drainage Wing file " and the name, and releases the
// wing grid, the node list and the network, so that a later request builds them again. Every
// failure stops the run ("createChannelNodeList failed", "Cannot find reach shapefile ",
// "getChannelNetwork failed", "Reach shapefile ID field not identified", "wings failed",
// "writeFlt failed for ").
// Peak memory: 4 bytes per cell (the wing grid) plus the DEM's D8 layer (4 bytes per cell, kept
// for the rest of the run; 4 more for the flow angles while it is computed) and 8 bytes per node
// for the reach IDs.
void WingRequest(DEM_TYPE& dem, DorviqueSettings& settings, GRIDREQUEST_TYPE& request, DorviqueGrids& grids,
                 DorviqueChannels& channels, ErrorList& errors, Console& console);

// Relabels a wing grid of node numbers with reach IDs: a cell v other than 0 becomes the ID of
// the reach of node |v| (the network's ID field read with ReadI4Value, -9999 when that read
// fails), or 0 when node |v| has no reach or |v| exceeds the node count; 0 stays 0. The ID of each
// node is read once, when its first cell is met, so a failing read is reported once per node.
// Peak memory: 8 bytes per node (the labels); the grid is relabelled in place.
void RelabelWingsByReach(I4GRID_TYPE& wing, const CHANNELNODELIST_TYPE& list,
                         const CHANNELNETWORK_TYPE& network);

// Releases what a drainage-wing request built: the wing grid, the node list's nodes, and the
// network's segments, reaches and table part (`ReleaseFields`).
void ReleaseWingObjects(DorviqueGrids& grids, DorviqueChannels& channels);

}  // namespace kestrand::dorvique
