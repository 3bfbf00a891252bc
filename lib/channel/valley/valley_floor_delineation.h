// The valley floor of one channel, a step of `ValleyFloorMask`: the channel's accepted records and
// channel cells placed on a grid over the channel's extent, the floor kept where it joins the
// channel through cells of its label, small non-floor holes the floor encloses filled (with the
// negated label: floor for the width measure, not for the mask), relabelled by reach on request,
// measured along its centre line when widths are asked for, and copied into the mask. Columns and
// rows of the channel grid are 1-based, row 1 the northern row. False after a report.
#pragma once

#include "channel/valley/valley_mask_run.h"

namespace kestrand {

// Delineates channel `ch` (which has a root) into the run's mask.
bool delineate_channel_floor(ValleyMaskRun& run, const ValleyMaskChannel& ch);

// Keeps of `valMask` only the cells joined 8-connectedly, through cells of the same label, to a
// cell holding a negative value (a marked channel cell); they take the magnitude of their label,
// every other cell 0.
void keep_connected_floor(I4GRID_TYPE& valMask);

// Fills the non-floor regions (`valMask` 0) that a floor encloses within an area below 10000 (in
// the squared units of `cellsize`) with the negated largest label around their edge, measuring
// each region depth first from its edge run (E, NE, N, NW, W, SW, S, SE) and stopping a measure at
// the limit as a recursive search would. `iedge` receives the edge numbers: -1 untraced edge cell,
// n a cell of edge run n, -n a cell measured for run n, 0 other cells.
void fill_enclosed_holes(I4GRID_TYPE& valMask, I4GRID_TYPE& iedge, double cellsize);

}  // namespace kestrand
