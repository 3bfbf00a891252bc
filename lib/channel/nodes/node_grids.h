// The node list put onto the DEM grid: the node-ID grid (each node's number in its cell, 0
// elsewhere) and the outlet watersheds (the D8 basin of every outlet, painted with its reach index
// or its ordinal among the outlets). Columns and rows are 1-based, row 1 the northern row; node
// numbers 1-based. Failures are reported at once and show in the returned or output grid's
// `status` (not 0); the list's `status` is not changed.
#pragma once

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand {

// A new 8-byte integer grid on `templateHeader`'s frame (else the list's DEM geometry) holding, in
// each node's cell, the number of the last node (highest number) in it, removed nodes included. A
// node off the grid is reported ("Location outside grid extent") and left out.
// Peak memory: 8 bytes per cell (the grid itself).
I8GRID_TYPE IDgrid(const CHANNELNODELIST_TYPE& list, const GRID_HEADER* templateHeader = nullptr);

// Creates `watershedGrid` anew on the DEM's frame (cells 0) and paints the D8 basin of every outlet
// in node order with the outlet's reach index when above 0, else its ordinal among the outlets; an
// outlet painted later keeps the cells it shares with earlier ones. The grid's `status` is 0 when
// every basin was painted and -1 when one failed (the others are still painted, unless the DEM has
// no D8 layer to paint with).
// Peak memory: 4 bytes per cell plus the DEM's D8 layer.
void delineateWatersheds(const CHANNELNODELIST_TYPE& list, I4GRID_TYPE& watershedGrid, DEM_TYPE& dem);

}  // namespace kestrand
