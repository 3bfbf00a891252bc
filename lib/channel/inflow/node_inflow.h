// Node inflow sums from a raster (`GetInflow`): every channel node receives the sum (or mean) of a
// real raster over the DEM cells that drain to it, found through the `channelID` and `inflowL`
// grids of `BuildInflowGrids`, optionally limited to a buffer and one bank and carried down the
// network; `GetNodeInflow` reads one node's result. Node numbers are 1-based; lengths in the DEM's
// units. The list's `status` is -1 on entry and 0 on success; reports are printed at once.
#pragma once

#include <cstdint>
#include <optional>

#include "channel/nodes/channel_node_list.h"
#include "grid/grid.h"

namespace kestrand {

// The optional arguments of `GetInflow`, in the order the routine takes them.
struct GetInflowOptions {
  // true: carry the sums down the network (entire contributing area).
  std::optional<bool> contributing = std::nullopt;
  // true: divide each node's sum by its cell count at the end.
  std::optional<bool> mean = std::nullopt;
  // A cell counts only when |inflowL| does not exceed it; negative (and absent): no buffer.
  std::optional<float> buffer = std::nullopt;
  // Value of nodes that received no cell when sums are not carried down (absent: -9999.0).
  std::optional<float> nodata = std::nullopt;
  // true: sums restart at lake nodes (needs lake IDs on the nodes).
  std::optional<bool> lake_reset = std::nullopt;
  // true: widen a zero or positive buffer by half the node's channel width.
  bool add_width = false;
  // Keep only cells whose inflowL is <= 0 (left bank and node cells), or >= 0; both: neither.
  std::optional<bool> left_side = std::nullopt;
  std::optional<bool> right_side = std::nullopt;
  // true: keep the per-node cell counts in `inflow_count`.
  std::optional<bool> count_cells = std::nullopt;
};

// Sums `value_grid` onto the nodes' `inflow` (every node gets one) and, when counting (`mean` or
// `count_cells`), the counted cells onto `inflow_count`. The three grids share one frame. Cells whose
// value is the raster's nodata add nothing. A `channelID` cell naming a node beyond the list stops
// the call with a report (the grids belong to another list).
// Peak memory: 10 bytes per node, and two rows of the guide grids when they are not in memory.
void GetInflow(CHANNELNODELIST_TYPE& list, const R4GRID_TYPE& value_grid, const I8GRID_TYPE& channelID,
               const R4GRID_TYPE& inflowL, const GetInflowOptions& options = {});

// The node's `inflow`; -9999.0 for a number outside 1..nnodes or a node without one.
double GetNodeInflow(const CHANNELNODELIST_TYPE& list, std::int64_t n);

}  // namespace kestrand
