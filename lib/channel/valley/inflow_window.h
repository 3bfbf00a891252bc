// The inflow window of the valley-width run (`GetInflowGrid`): a square of D8 codes centred on a
// cell, in which every cell points to the neighbour that leads toward the centre (the steepest
// descent, by facets, on the distance from the centre). Offsets are in cells, the column offset
// first (east positive), then the row offset (south positive); the centre holds 0. The window's
// half-size C is trunc(5000 / cell size) + 1, so it reaches about 5 km; it may be built only as far
// as a smaller radius, with the same values there. Failures: `status` -1 and a report printed at once.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <vector>

#include "grid/grid_header.h"

namespace kestrand {

struct InflowWindow {
  int C = 0;      // the window's half-size in cells
  int built = 0;  // the half-size built (at most C): codes exist for |i|, |j| <= built
  std::vector<std::int16_t> codes;

  std::int16_t at(int i, int j) const {
    assert(i >= -built && i <= built && j >= -built && j <= built);
    const int n = 2 * built + 1;
    return codes[static_cast<size_t>(j + built) * static_cast<size_t>(n) + static_cast<size_t>(i + built)];
  }
  bool empty() const { return codes.empty(); }
};

// The code of window cell (i, j) of a window of half-size C, computed on its own (the window
// built by GetInflowGrid holds the same codes).
std::int16_t inflow_window_code(int i, int j, int C);

// The window's half-size for a cell size in metres: trunc(5000 / cellsize) + 1 (double division).
int inflow_window_half_size(double cellsize);

// Builds the window for the cell size of `dem` (replacing `window`), out to `radius` cells when that
// is given and smaller than C. `status` -1 on entry, 0 on success.
// Memory: 2 bytes per window cell.
void GetInflowGrid(const GRID_HEADER& dem, InflowWindow& window, int& status,
                   std::optional<int> radius = std::nullopt);

}  // namespace kestrand
