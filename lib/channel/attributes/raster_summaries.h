// The raster-list phase of `GetData`: every entry of a raster list becomes values of the records of
// a reach (line) or node point table: sums or means of a continuous raster, or areas or proportions
// of the classes of a categorical raster, over the DEM cells that drain to each record's channel
// nodes (through `BuildInflowGrids`, `GetInflow` and `GetCategories`). Record, field and node numbers
// are 1-based; areas in squared raster units. The list's `status` is 0 when every entry is written
// and -1 after a failure, reported under "GetData in ChannelNode_Module"; values already written
// stay in the table. The caller (the frame of `GetData`) writes its closing line.
#pragma once

#include <optional>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

// Nothing happens (status 0) for an empty list. `useExisting` is passed to `BuildInflowGrids`; the
// table's `diskAccess` keeps both inflow grids in scratch files. While the channel-node module's
// debug switch is on, the channel grid is also written as a float raster named data path +
// "channelIDdbg_" + DEM ID, so the pair a later run reuses is never overwritten.
// Peak memory: the inflow grids (12 bytes per cell) and one raster at a time (4 bytes per cell).
void RasterListSummaries(CHANNELNODELIST_TYPE& list, LINEVECTORTYPE& table,
                         const std::vector<RASTERTYPE>& rasterList, DEM_TYPE& dem,
                         std::optional<bool> useExisting = std::nullopt);
void RasterListSummaries(CHANNELNODELIST_TYPE& list, POINTVECTORTYPE& table,
                         const std::vector<RASTERTYPE>& rasterList, DEM_TYPE& dem,
                         std::optional<bool> useExisting = std::nullopt);

}  // namespace kestrand
