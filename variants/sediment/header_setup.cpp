/*
 * Passes the frame to the header's own member, then applies the optional marks.
 */
#include "variants/sediment/header_setup.h"

namespace kestrand::sediment {

void SetHeader(GRID_HEADER& header, int ncols, int nrows, double xll, double yll, double cellsize,
               std::optional<char> units, const GridStamps* stamps) {
  header.SetHeader(ncols, nrows, xll, yll, cellsize);
  // Only the mark changes; no coordinate is converted here.
  if (units) header.units = *units;
  if (stamps != nullptr) header.setStamps(*stamps);
}

}  // namespace kestrand::sediment
