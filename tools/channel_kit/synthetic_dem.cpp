/*
 * Fills elevations and flow angles from the valley's formulas at SyntheticDem::index positions,
 * the same order in which the writer later emits a layer, so callers may alter a layer between the
 * two steps.
 */
#include "tools/channel_kit/synthetic_dem.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "platform/endian.h"
#include "tools/channel_kit/kit_file.h"

namespace kestrand::channel_kit {

SyntheticDem make_v_valley(const VValley& v) {
  if (v.ncols < 1 || v.nrows < 1 || v.valleys < 1 || v.floorCells < 1 || v.floorCells > v.ncols)
    throw std::invalid_argument("make_v_valley: bad size or floor width");
  SyntheticDem d;
  d.ncols = v.grid_cols();
  d.nrows = v.nrows;
  d.cellsize = v.cellsize;
  d.xll = v.xll;
  d.yll = v.yll;
  d.floorFirst = v.floor_first();
  d.floorLast = v.floor_last();
  const size_t n = static_cast<size_t>(d.ncols) * static_cast<size_t>(d.nrows);
  d.elev.resize(n);
  d.ang.resize(n);
  const double pi = 3.14159265358979323846;
  const auto west = static_cast<float>(std::atan2(v.sideSlope, -v.downSlope));
  // atan2 takes the east component first and the north one second, giving clockwise-from-north
  // angles; here it is negative, so a full turn brings it into 0 to 2 pi. Slopes 0.2 and 0.02 give
  // about 1.671 for west and 4.613 for east.
  const auto east = static_cast<float>(std::atan2(-v.sideSlope, -v.downSlope) + 2.0 * pi);
  for (int r = 1; r <= d.nrows; ++r) {
    for (int c = 1; c <= d.ncols; ++c) {
      const size_t i = d.index(c, r);
      d.elev[i] = v.elevation(c, r);
      // Zero-based valley holding column c: with 41 columns per valley, column 41 gives 0 and
      // column 42 gives 1.
      const int vi = (c - 1) / v.ncols;
      d.ang[i] = v.cols_from_floor(c) == 0 ? static_cast<float>(pi) : (c < v.floor_first(vi) ? west : east);
    }
  }
  return d;
}

void write_layer_flt(const std::string& base, const SyntheticDem& dem, const std::vector<float>& values,
                     double nodata) {
  // Only the count is compared, so a layer with columns and rows swapped passes.
  if (values.size() != static_cast<size_t>(dem.ncols) * static_cast<size_t>(dem.nrows))
    throw std::invalid_argument("write_layer_flt: values do not match the frame");
  std::vector<unsigned char> bytes(values.size() * 4);
  for (size_t k = 0; k < values.size(); ++k) put_le<float>(bytes.data() + 4 * k, values[k]);
  write_kit_file(base + ".flt", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::ostringstream h;
  // Seventeen significant digits let every double in the header read back exactly.
  h.precision(17);
  h << "ncols " << dem.ncols << "\nnrows " << dem.nrows << "\nxllcorner " << dem.xll << "\nyllcorner "
    << dem.yll << "\ncellsize " << dem.cellsize << "\nNODATA_VALUE " << nodata << "\nbyteorder LSBFIRST\n";
  write_kit_file(base + ".hdr", h.str());
}

}  // namespace kestrand::channel_kit
