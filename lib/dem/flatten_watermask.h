// Water-body flattening (`FlattenWatermask`): for each water body of a mask (an integer raster or a
// polygon shapefile) the DEM is lowered by 1.0 along the body's centre line, the ridge of each
// water cell's distance to the body's shore, and those cells get the mark 2 in the module's
// `initMask` for the flow accumulation. Columns and rows are 1-based, row 1 the northern row;
// distances in cells; the search radius is 250 m of the DEM header's (metre) cell size.
// Failures: the DEM's `status` -1 and a report printed at once; 0 on success.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrand {

class DEM_TYPE;

// The search radius in cells, 250 / cellsize in single precision: only shores within it count.
float water_search_radius(double cellsize);

// What the last `FlattenWatermask` call did, for callers and tests.
struct WaterBodyCounts {
  std::int64_t rings = 0;    // shore rings traced (each took a number)
  std::int64_t bodies = 0;   // rings of 6 cells or more, treated as bodies
  std::int64_t lowered = 0;  // centre-line cells lowered
};
WaterBodyCounts last_water_body_counts();

// Reads the mask (`maskName` names a raster, ".flt" and ".hdr", or else a polygon shapefile) onto
// the DEM frame: a raster value above 0, or a cell inside a polygon, is water. Shore cells (water
// with a non-water neighbour inside the grid) form rings; each ring of 6 cells or more and the
// water joined to it inside the ring's bounding box is one body, numbered 3, 4, ... in scan order
// (north to south, west to east), islands' shores included as its shore. Each water cell's distance
// is 1 + its Euclidean distance in cells to the nearest shore cell of its body when that is at
// most the search radius (an exact distance transform, identical to the search over a window of
// the radius around every shore cell); a cell whose distance exceeds that of a near neighbour and
// of the cell two steps beyond it on the other side, in some D8 direction, is a centre cell.
// Centre cells are lowered by 1.0 (nodata cells are left alone) and marked 2 in `initMask`
// (created on the DEM frame when absent); `useInitMask` becomes true. The whole `elev` is then
// written as path + "flattened_" + DEM ID, also when there is no water. `elev` is read with
// `GetElev` when not loaded.
// Peak memory: the mask (4 bytes per DEM cell), `initMask` (1 byte per cell) and, per body, 16
// bytes per cell of its bounding box.
void FlattenWatermask(DEM_TYPE& dem, std::string_view maskName);

}  // namespace kestrand
