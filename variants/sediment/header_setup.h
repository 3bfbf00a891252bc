// Frame set-up of the sediment build's grid headers: `SetHeader` gives a header its size, corner,
// cell size and optionally its units mark and stamps (replacing any size it had); `ConvertHeaderToMeters`
// takes a frame given in feet into metres and marks it converted; `HeaderIsSet` tells whether a header
// has its size. Nothing here reports.
#pragma once

#include <optional>

#include "grid/grid_header.h"

namespace kestrand::sediment {

// xmax and ymax become the corner plus (count - 1) cell sizes; without `units` and `stamps` the
// units mark and the stamps stay as they were.
void SetHeader(GRID_HEADER& header, int ncols, int nrows, double xll, double yll, double cellsize,
               std::optional<char> units = std::nullopt, const GridStamps* stamps = nullptr);

// The corner, the last column's x, the top row's y and the cell size times 0.3048; the converted
// mark set. The mark is not looked at first: converting twice multiplies twice.
inline void ConvertHeaderToMeters(GRID_HEADER& header) {
  frame_feet_to_metres(header);
}

// True once the header has its column and row counts.
inline bool HeaderIsSet(const GRID_HEADER& header) {
  return header.sized;
}

}  // namespace kestrand::sediment
