#include "mirrabel/severity_grid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mirrabel/grid_files.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand::mirrabel {

std::int32_t fuel_model(float value, std::int32_t NFUEL, std::int64_t& above_nfuel) {
  // Not (in range) rather than (out of range), so that a NaN is missing fuel too.
  if (!(value > -2.0f && value < 2147483648.0f)) return -1;
  const auto t = static_cast<std::int32_t>(value);  // truncates toward zero
  if (t > NFUEL) {
    ++above_nfuel;
    return -1;
  }
  return std::max(t, -1);
}

std::int32_t flame_class(float length, const SeverityMatrix& m) {
  std::int32_t i = m.NFLAME;
  // A value that is not a number is never greater than a limit.
  while (i >= 0 && !(length > m.FLAMEHEIGHT[static_cast<std::size_t>(i)])) --i;
  return i + 1;
}

void fire_severity_grid(MirrabelData& d) {
  check_grid_frame(d, d.FLAMEFILE);
  check_grid_frame(d, d.FUELFILE);
  const std::string path(trim_right(d.DATAPATH));
  FloatRows flame, fuel;
  open_float_rows(d, flame, path + std::string(trim_right(d.FLAMEFILE)) + ".flt", false);
  open_float_rows(d, fuel, path + std::string(trim_right(d.FUELFILE)) + ".flt", false);

  // Memory: FUELGRID and FIREGRID, each in the bytes a cell its range needs (fuel models -1..NFUEL,
  // the classes of the matrix; 1 byte each for up to 255 models and classes 0..255), and row buffers.
  const SeverityMatrix& m = d.matrix;
  const auto [lowest, highest] = std::minmax_element(m.SEVERITY.begin(), m.SEVERITY.end());
  std::vector<float> RFIRE(static_cast<std::size_t>(d.NCOLS));
  std::vector<std::int32_t> fuels(RFIRE.size()), classes(RFIRE.size());
  d.FUELGRID = CodeGrid(d.NCOLS, d.NROWS, -1, std::max(m.NFUEL, 0), 0);
  d.FIREGRID = CodeGrid(d.NCOLS, d.NROWS, *lowest, *highest, 0);
  std::int64_t above_nfuel = 0;
  for (std::int32_t row = 1; row <= d.NROWS; ++row) {
    read_row_or_stop(d, fuel, row, RFIRE);
    for (std::size_t c = 0; c < RFIRE.size(); ++c) fuels[c] = fuel_model(RFIRE[c], m.NFUEL, above_nfuel);
    read_row_or_stop(d, flame, row, RFIRE);
    for (std::size_t c = 0; c < RFIRE.size(); ++c)
      classes[c] = m.at(std::max(fuels[c], 0), flame_class(RFIRE[c], m));
    d.FUELGRID.set_row(row, fuels);
    d.FIREGRID.set_row(row, classes);
  }
  report_non_finite(d, fuel);
  report_non_finite(d, flame);
  if (above_nfuel > 0)
    d.console->free_line("WARNING: " + free_int(above_nfuel) + " cells of " + fuel.name() +
                         " hold a fuel model above " + free_int(m.NFUEL) +
                         "; they are classed as missing fuel");
  write_float_grid(d, "severity_", d.FIREGRID);
}

}  // namespace kestrand::mirrabel
