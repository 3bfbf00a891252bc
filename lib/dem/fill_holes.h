// Filling nodata holes in the DEM's elevation layer (`FillHoles`): every 8-connected group of cells
// whose values lie between the nodata value and a minimum elevation is either filled with the
// lowest elevation around it (small, not touching the grid's edge, with a valid neighbour) or set
// to nodata. Columns and rows are 1-based, row 1 the northern row; areas in square metres of the
// DEM header's units. Works in place on `elev` (in memory or in a scratch file). Failures: the
// DEM's `status` -1 and a report printed at once; 0 on success.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrand {

class DEM_TYPE;

// The defaults of the three parameters.
inline constexpr float kHoleMaxSizeDefault = 1000000.0f;  // square metres
inline constexpr float kHoleNodataDefault = -9999.0f;
inline constexpr float kHoleMinElevDefault = 0.0f;

// The largest hole, in cells, that is still not filled: nint(max_size / cellsize^2) in single
// precision (halves away from zero), the default area when `max_size` is absent or not above 0.
// Holes of fewer cells than this are filled.
std::int64_t hole_max_cells(std::optional<float> max_size, double cellsize);

// The marker of the hole being examined and of holes left unfilled: nodata - 1, or the next value
// below nodata where nodata - 1 rounds back to nodata (nodata values of 2^24 and more in
// magnitude, such as -3.4028235e38), so that the marker never equals the nodata value.
float hole_marker(float nodata);

// Writes "Filling data holes in the DEM" and the three parameter lines, then fills every hole of
// `elev`: a cell with nodata <= z <= min_elev starts a hole, which spreads to every neighbour
// (south-first order) with marker < v <= min_elev. A hole with fewer than the maximum cells that
// does not touch the grid's edge and has a neighbour above min_elev takes the lowest such
// neighbour's value; every other hole becomes nodata. Cells below the marker are left alone. A
// `nodata` equal to the value the DEM's header declares (`fileNodata`) stands for the layer's own
// nodata, which the DEM's missing cells hold once read; the parameter line echoes the value given.
// Neither the hole search nor the fill recurses. The elevation layer must be loaded.
// Peak memory: the paint queue (8 bytes per cell of the largest front); the layer is changed in
// place.
void FillHoles(DEM_TYPE& dem, std::optional<float> max_size = std::nullopt,
               std::optional<float> nodata = std::nullopt, std::optional<float> min_elev = std::nullopt);

}  // namespace kestrand
