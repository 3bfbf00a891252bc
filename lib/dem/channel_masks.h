// Channel-mask digging, the first stage of `FlowDirection` (flow_direction.h): each channel cell of
// the module's masks gives the cells within its radius a dig depth that grows with its gradient and
// falls off with distance; the largest depths lower `elev` before flooding (`dig_it`) and are added
// back after (`unDig_it`); masks flagged for initiation mark 1 in the module's `initMask`. Columns and
// rows 1-based, row 1 northern; depths in metres. Failures: the DEM's `status` -1 and a report
// printed at once under "FlowDirection in DEM_Module".
#pragma once

#include <cstdint>

#include "grid/grid.h"

namespace kestrand {

class DEM_TYPE;

// The window radius of a mask in cells: the nearest integer to radius / cellsize (halves away from
// zero, in double precision).
int channel_mask_window(float radius, double cellsize);

// The depth pass of one mask: for every channel cell (`ichan` > 0) whose gradient g satisfies
// 0 <= g <= maxSlope, every cell at an offset (dj, di) with dj^2 + di^2 < n^2 gets
//   depth = w * (cellsize * g + dig),  w = max(0, 1 - sqrt(dj^2 + di^2) / n)   (real32),
// plus 0.25 * dig when that cell is itself a channel cell, and `chan` keeps the largest depth.
// Scattering from the channel cells gives exactly the depths of the gather over a (2n + 1)^2 window
// around every cell, at a cost of channel cells times the disc. `ichan`, `grad` and `chan` share
// one frame; any of them may live in a scratch file (in cell access).
void add_channel_mask_depths(const I1GRID_TYPE& ichan, const R4GRID_TYPE& grad, R4GRID_TYPE& chan, int n,
                             float cellsize, float dig, float maxSlope);

// The stage: creates `chan` on the DEM frame (every cell 0.0) and fills it from every mask of the
// module's `channelMasks`, in list order; creates `initMask` when a mask has `init` set and marks
// those masks' channel cells 1 there (`useInitMask` becomes true). Prints "Reading channel mask
// shapefile " + name or "Reading channel mask .flt file" per mask and the closing lines. A raster
// mask is read onto the DEM frame (a feet DEM's onto the header in feet, then converted to metres);
// cells it does not cover are no channel cells. Leaves the DEM's status -1 on failure, 0 on success.
// Peak memory: `chan` (4 bytes per cell), the mask read (4) and its channel flags (1).
void channel_mask_stage(DEM_TYPE& dem, R4GRID_TYPE& chan);

// Lowers every valid cell of `elev` (above its nodata value) with a depth h > 0 to
// max(elev - h, baseElev). Status 0 on success, -1 on failure (reported under "dig_it").
void dig_it(DEM_TYPE& dem, R4GRID_TYPE& chan);
// Adds the depths back: every valid cell with h > 0 becomes elev + h. Status as `dig_it`.
void unDig_it(DEM_TYPE& dem, R4GRID_TYPE& chan);

}  // namespace kestrand
