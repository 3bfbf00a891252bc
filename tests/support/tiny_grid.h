// Tiny raster fixtures written directly (not through the library under test): an R4 .flt with
// an ESRI-style .hdr, rows given northern row first.
#pragma once

#include <string>
#include <vector>

namespace kestrand::testing {

// Writes base.flt and base.hdr (Linux paths) for `rows` (northern row first), lower-left corner
// (xll, yll), cell size `cs` and nodata `nodata` (-9999 by default). Rows of different lengths
// throw std::invalid_argument.
void write_tiny_flt(const std::string& base, const std::vector<std::vector<float>>& rows, double xll,
                    double yll, double cs, double nodata = -9999.0);

}  // namespace kestrand::testing
