// Value operations of the sediment build on 4-byte real grids held in memory: near-zero cells to
// the missing value -9999.0 (then, on request, negative cells to 0.0), and the calling protocol of
// the distance-weighted mean, which computes no average and always answers -9999.0. Columns and
// rows 1-based; coordinates and radius in map units. Reports are written at once; a grid whose
// cells live in a scratch file is refused with a report and left unchanged.
#pragma once

#include <optional>

#include "grid/grid.h"

namespace kestrand::sediment {

// Cells with |value| < 0.0001 (as 4-byte reals) become -9999.0; with `clamp` true every cell below
// 0.0 then becomes 0.0 (the marked cells too). One pass over the cells each.
void NearZeroToNodataR4(R4GRID_TYPE& grid, std::optional<bool> clamp = std::nullopt);

// Checks its arguments in this order: an initialising call needs a radius; a releasing call needs
// nothing; x needs y; otherwise a column and a row are needed. Always -9999.0.
float distanceWeightedMean(const R4GRID_TYPE& grid, std::optional<int> col = std::nullopt,
                           std::optional<int> row = std::nullopt, std::optional<double> x = std::nullopt,
                           std::optional<double> y = std::nullopt,
                           std::optional<double> radius = std::nullopt,
                           std::optional<bool> initialise = std::nullopt,
                           std::optional<bool> release = std::nullopt);

}  // namespace kestrand::sediment
