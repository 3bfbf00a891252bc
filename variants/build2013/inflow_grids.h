// The 2013 build's channel-side and inflow-length grids (`BuildInflowGrids`): always built afresh
// from the node list and the DEM's D8 directions, never read back from an earlier run, and written
// to the data directory as "channelID_" (.int, 8-byte integers) and "inflowL_" (.flt) with the DEM
// ID. `channelID` holds -k on node k's cell, +k on cells whose D8 path first meets node k's cell
// (node k on a channel above 0), 0 elsewhere; `inflowL` the D8 path length to that cell, positive
// right of the channel looking downstream, negative left. Columns and rows 1-based, row 1 northern;
// lengths in the DEM's units. The list's `status` is -1 on entry and 0 on success; every report is
// printed at once under "BuildInflowGrids in ChannelNode_Module".
#pragma once

#include <cstdint>
#include <optional>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand::build2013 {

// The storage switch this form remembers from one call to the next (0 until a call gives one).
struct InflowGrids2013State {
  std::int32_t storage = 0;
  void reset() { *this = InflowGrids2013State(); }
};
InflowGrids2013State& inflow_grids_2013_state();

// Creates both grids on the DEM's frame (replacing what they held), marks every node whose down
// link is 0 or more with -k, and traces from each such node with a channel above 0 whose stored
// column and row lie in the DEM and whose cell has a D8 code from 1 to 8; a node outside the DEM, or
// on a cell without a direction, traces nothing. The DEM's D8 layer is made for the scan before
// the grids are created (a failure to make it leaves them uncreated) and released afterwards. `storage`, when
// given, is remembered; nonzero keeps both grids in scratch files with one-cell access. Peak memory: 12 bytes
// per cell for the two grids, 4 for the D8 layer (8 while it is made from the flow angles, before the grids
// exist) and 48 bytes per cell of the widest front of the upslope walk.
void BuildInflowGrids(CHANNELNODELIST_TYPE& list, R4GRID_TYPE& inflowL, I8GRID_TYPE& channelID, DEM_TYPE& dem,
                      std::optional<std::int32_t> storage = std::nullopt);

}  // namespace kestrand::build2013
