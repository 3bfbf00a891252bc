// Drainage wings (`Wings`): every DEM cell whose D8 flow path enters a channel node's cell from
// the side is painted with the node's number, minus on the left bank and plus on the right bank
// (looking downstream along the node's D8 direction), optionally with its D8 flow distance to the
// channel cell and the mean gradient along that path. Columns and rows are 1-based, row 1 the
// northern row; node numbers 1-based; distances in map units. The list's `status` is -1 on entry
// and 0 on success; reports are printed at once under "Wings in ChannelNode_Module".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand {

// The bounds of the processed channel cells and painted wing cells, and the map coordinates of
// the two corner cells (`GetXY` of (minCol, minRow) gives xMin and yMax, of (maxCol, maxRow) xMax
// and yMin). Without any such cell the bounds stay 2147483647 (minima) and -9999 (maxima).
struct WingExtent {
  std::int32_t minCol = 0;
  std::int32_t maxCol = 0;
  std::int32_t minRow = 0;
  std::int32_t maxRow = 0;
  double xMin = 0.0;
  double xMax = 0.0;
  double yMin = 0.0;
  double yMax = 0.0;
};

// The most nodes a wing grid numbers: its 4-byte cells hold every node number and its negative.
inline constexpr std::int64_t kMaxWingNodes = 2147483647;

// The report of a node list with more nodes than a wing grid numbers: "Channel node list of <n>
// nodes: a wing grid numbers at most 2147483647 nodes".
std::string too_many_wing_nodes_text(std::int64_t nodes);

// The value of cell (col, row) of a wing grid, -9999 off its frame; a scratch-file grid needs cell
// access.
std::int64_t wing_cell(const I4GRID_TYPE& wing, int col, int row);

// Builds `wing` anew on the DEM's frame (nodata 0): the cell of every channel node (channel ID 1
// or more, not removed) holds the node's number, wing cells hold minus or plus it, all other cells
// 0. `flowDist` and `slope`, when given, are built anew with -9999.0 everywhere but the processed
// channel cells (0) and the wing cells (path length to the channel cell; (elevation - channel
// elevation) / path length). The DEM's `elev` layer must be loaded when `slope` is given (it is
// not read otherwise); its `D8` layer is computed when absent. Only nodes with a D8 direction in
// their cell get wings; with `reachNodesOnly` only nodes with a reach index, with `flaggedOnly`
// only flagged nodes (and the cells of unflagged channel nodes end as 0, after they have stopped
// the painting). A painted cell stops every later path, so a D8 cycle never loops and cells that
// reach no processed channel cell stay 0.
// While `debugMode` is on, the channel cells are first written as the DEM path + "wingchan".
// With `releaseD8`, for a caller that reads no D8 codes afterwards, a D8 layer in memory is held in
// one byte a cell for the painting and released from the DEM before the wing grids are made: 3
// bytes a cell less at the peak.
// A list of more than kMaxWingNodes nodes is refused (too_many_wing_nodes_text) before any grid
// is made. Peak memory: the grids (4 bytes per cell for `wing` and for each R4 grid, the DEM's D8
// and elev layers) and 48 bytes per cell of the widest front of waiting cells (two fronts of 24
// bytes).
void Wings(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, I4GRID_TYPE& wing, R4GRID_TYPE* flowDist = nullptr,
           R4GRID_TYPE* slope = nullptr, std::optional<bool> reachNodesOnly = std::nullopt,
           std::optional<bool> flaggedOnly = std::nullopt, WingExtent* wingExtent = nullptr,
           bool releaseD8 = false);

}  // namespace kestrand
