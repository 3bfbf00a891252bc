// Test helpers of Mirrabel's hillslope stages: program data over a small grid made in memory (all
// hillslope: TA 1, aspect and gradient 0, no channel, every cell draining nowhere, fuel model 0, class
// grids at their start values) that a test then shapes cell by cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mirrabel/bank_tracing.h"
#include "mirrabel/program_data.h"
#include "platform/console.h"

namespace kestrand::mirrabel::testfix {

inline MirrabelData hillslope_data(std::int32_t ncols, std::int32_t nrows) {
  MirrabelData d;
  d.console = &kestrand::console();
  d.NCOLS = ncols;
  d.NROWS = nrows;
  d.CELLSIZE = 1.0f;
  d.TA = FramedGrid<float>(ncols, nrows, 1.0f);
  d.ASPECT = FramedGrid<float>(ncols, nrows, -9999.0f);
  d.GRADIENT = FramedGrid<float>(ncols, nrows, -9999.0f);
  d.NGRID = ReachGrid(ncols, nrows);
  for (std::int32_t r = 1; r <= nrows; ++r)
    for (std::int32_t c = 1; c <= ncols; ++c) {
      d.ASPECT.val(c, r) = 0.0f;
      d.GRADIENT.val(c, r) = 0.0f;
    }
  d.DIR = FullGrid<std::int16_t>(ncols, nrows, 0);
  d.FIREGRID = CodeGrid(ncols, nrows, 0, 9, 0);  // classes 0..9
  d.FUELGRID = CodeGrid(ncols, nrows, -1, 0, 0);
  d.VEGCNT.assign(2, 0.0f);  // NFUEL 0
  prepare_hillslopes(d);
  keep_hillslope_fractions(d);  // again by a test that shapes TA
  return d;
}

// The ESRI code of the flow from (c, r) to (c + dc, r + dr).
inline std::int32_t code_towards(std::int32_t dc, std::int32_t dr) {
  for (std::size_t k = 1; k <= 8; ++k)
    if (DC[k] == dc && DR[k] == dr) return CHKDIR[k <= 4 ? k + 4 : k - 4];
  return 0;
}

}  // namespace kestrand::mirrabel::testfix
