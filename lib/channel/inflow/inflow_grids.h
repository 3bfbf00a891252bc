// Channel-side and inflow-length grids (`BuildInflowGrids`): for every DEM cell the channel node
// its D8 path drains to (`channelID`, 8-byte integers: +n for a cell draining to node n, -n on node
// n's own cell, 0 for none) and the signed D8 flow-path length to that node's cell (`inflowL`,
// positive from the right bank, negative from the left bank, looking downstream; 0 on node cells).
// Columns and rows are 1-based, row 1 the northern row; node numbers 1-based; lengths in the DEM's
// units. The list's `status` is -1 on entry and 0 on success; reports are printed at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand {

// File prefixes of the pair, as the builder writes them: data path + prefix + DEM ID, with ".int"
// for the channel file and ".flt" for the length file.
inline constexpr std::string_view kChannelIDPrefix = "channelID_";
inline constexpr std::string_view kInflowLPrefix = "inflowL_";
// The same two files as the per-class inflow sums spell them; the letter-case lookup of existing
// files joins them to the names above.
inline constexpr std::string_view kChannelIDReadPrefix = "ChannelID_";
inline constexpr std::string_view kInflowLReadPrefix = "InFlowL_";
// The float check raster of the channel grid written in debug mode: never a production name, so a
// debug run cannot overwrite the pair a later run reuses.
inline constexpr std::string_view kChannelIDDebugPrefix = "channelIDdbg_";

// The base names (no extension) of the pair for a DEM: trimmed data path, prefix, trimmed DEM ID.
std::string channel_id_file_base(const DEM_TYPE& dem);
std::string inflow_length_file_base(const DEM_TYPE& dem);

// Builds `channelID` and `inflowL` anew on the DEM's frame and writes them to the data directory.
// Node cells (every node whose `down` is 0 or more) hold -n; the cells draining to a scanned node
// (`down` 0 or more and `channel_id` 1 or more) hold +n and their signed path length; every other
// cell 0. The DEM's D8 layer is computed for the scan and released afterwards. A node whose cell
// has no D8 code from 1 to 8 is passed over by the scan (its drainage stays 0).
// `onDisk` keeps both grids in scratch files and is remembered for later calls without it.
// `useExisting`: reuse the two files when both exist, both headers give the expected cell type and
// the DEM's frame, no cell names a node beyond the list and the node cells hold their negative
// numbers as a build leaves them; otherwise the pair is rebuilt, with a console line saying why.
// Nodes whose `max_inflow_length` is present have it raised to their longest traced path.
// Peak memory: 12 bytes per cell for the two grids, 4 for the D8 layer, and 48 bytes per cell of
// the widest front of the upslope walk.
void BuildInflowGrids(CHANNELNODELIST_TYPE& list, R4GRID_TYPE& inflowL, I8GRID_TYPE& channelID, DEM_TYPE& dem,
                      std::optional<bool> onDisk = std::nullopt,
                      std::optional<bool> useExisting = std::nullopt);

// One build of the pair without reuse, as every form of the builder runs it (the 2013 build's form
// too): create, mark the node cells, scan and trace, release the D8 layer, write. The forms differ
// only in these settings.
struct InflowGridsBuild {
  bool onDisk = false;  // both grids in scratch files with one-cell access
  // Where a node's scan starts: false, the cell `GetNodeCol` and `GetNodeRow` give (the cell its
  // mark went to); true, the node's stored column and row as they are (0 or less lies outside the
  // DEM, so the node traces nothing).
  bool scanFromStoredCell = false;
  // The D8 code a node cell outside the DEM reads as (none: the D8 layer's nodata); either way no
  // code from 1 to 8, so no scan.
  std::optional<std::int32_t> d8Outside;
  // The D8 layer made before the two grids are created, so that the flow angles it is made from are
  // not held beside them (a failure to make it then leaves no grid created).
  bool directionsFirst = false;
};
void build_inflow_grids(CHANNELNODELIST_TYPE& list, R4GRID_TYPE& inflowL, I8GRID_TYPE& channelID,
                        DEM_TYPE& dem, const InflowGridsBuild& how);

}  // namespace kestrand
