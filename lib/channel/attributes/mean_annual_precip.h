// Mean annual precipitation of the channel nodes: the precipitation raster (scaled to metres by the
// list's `precip_factor`) averaged over each node's contributing area along the DEM's flow angles
// (`MeanAnnPrec`), with repair passes for nodes that come out zero; `GetMeanAnnualPrecip` reads the
// stored MEAN ANNUAL PRECIP column or computes and stores it. Nodes are 1-based, DEM cells by the
// nodes' 1-based columns and rows. `status` -1 on entry, 0 on success; reports are printed at once.
#pragma once

#include <cstdint>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"

namespace kestrand {

// Fills the precipitation column (the first of "MEAN ANNUAL PRECIP", "Mean Annual Precip", "Mean
// annual precip" the list knows) of every live node and ties every node's `precip` to it. The DEM
// gives the frame, cell size, units and the flow-angle layer (read from path + "ang_" + DEM ID when
// absent; it stays loaded). A `precip_factor` of 0 or less scales nothing: the values are then in
// the raster's own units. While `debugMode` is on it writes path + "precipChk" (the raster as read)
// and the DEM's path + "sumprec_" + DEM ID (the mean per cell, divided by the cell size).
// Peak memory per DEM cell: 12 bytes (raster, sum and area grids) besides the accumulator's own.
void MeanAnnPrec(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem);

// Reads the stored column, or computes it (with `dem`, or a DEM whose header is read from the
// list's `dem_file`, its D8 layer loaded for the call) and stores it with `AddAttribute`, replacing
// a stored column once the run's recompute switch is on.
void GetMeanAnnualPrecip(CHANNELNODELIST_TYPE& list, DEM_TYPE* dem = nullptr);

// The repair pass of `MeanAnnPrec` over the network above node `n`, on the values of attribute
// column `column` (1-based): a positive value is pushed up into every upstream node that has none,
// then a node still without one takes its single upstream node's value, or the area-weighted mean
// of its positive upstream nodes. Visits nodes depth first, upstream entries in list order. False
// (after a printed report) when the links above `n` form a cycle.
bool SpreadPrecipitation(CHANNELNODELIST_TYPE& list, std::int64_t n, std::int32_t column);

}  // namespace kestrand
