// Flow angles (`Flow`): every data cell of the flooded elevation layer gets the direction of
// steepest descent over its eight triangular facets, in radians clockwise from north (0 to 2*pi,
// -1.0 where a cell has no direction), written into the DEM's `aspect` layer; the cells of every
// flat get theirs from the flat drainer (flats.h). Columns and rows are 1-based, row 1 northern.
// Failures: the DEM's `status` -1 and a report printed at once; the drainer's fatal conditions end
// the run (RunStopped).
#pragma once

namespace kestrand {

class DEM_TYPE;

// Works on `elev` as `Flood` leaves it (every data cell holding minus its elevation, 0 outside the
// data): cells holding `elev`'s nodata value get `aspect`'s nodata value (and -1.0 in `bcon`, read
// with `GetBcon` when absent), negative cells their facet angle or, in a flat, the drainer's; flat
// cells are left positive; cells already 0 or positive keep their `aspect` value. Prints
// " Draining flats", the count of flats and a rule. `aspect` must exist on the `elev` frame.
// Peak memory: per cell of the largest flat about 100 bytes; nothing per cell of the grid.
void Flow(DEM_TYPE& dem);
// The same without the contour-curvature marks (nothing is read into `bcon` or written there),
// for a caller that releases `bcon` and reads it from its file again afterwards.
void Flow(DEM_TYPE& dem, bool markContourCurvature);

// The number of flats the last `Flow` call met (single cells included).
int last_flow_flat_count();

}  // namespace kestrand
