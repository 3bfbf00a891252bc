// Grid statistics: minimum and maximum over a range of cells, counts, the mean with variance and
// standard deviation, and exact or approximate (histogram) quantiles of a 4-byte real grid.
// Ranges are 1-based, inclusive, (first column, last column, first row, last row). None of these
// sets the grid's status or changes a cell; failures are printed reports and sentinel results.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "grid/grid.h"

namespace kestrand {

// A rectangle of cells, all bounds inclusive and 1-based. Last before first is an empty range.
struct CellRange {
  int firstCol = 1;
  int lastCol = 0;
  int firstRow = 1;
  int lastRow = 0;
};

// The largest 4-byte real: the start value of `MinR4`.
inline constexpr float kMinR4Start = 3.4028235e38f;

float MinR4(R4GRID_TYPE& grid, std::optional<CellRange> range = std::nullopt,
            std::optional<bool> greaterThanZero = std::nullopt,
            std::optional<bool> IncludeNodata = std::nullopt);
// With `cutoff`, only cells strictly less than it count (both storages).
float MaxR4(R4GRID_TYPE& grid, std::optional<CellRange> range = std::nullopt,
            std::optional<float> cutoff = std::nullopt);
std::int32_t MinI4(I4GRID_TYPE& grid, std::optional<CellRange> range = std::nullopt,
                   std::optional<bool> greaterThanZero = std::nullopt);
std::int32_t maxI4(I4GRID_TYPE& grid, std::optional<CellRange> range = std::nullopt);
std::int32_t MaxI1(I1GRID_TYPE& grid, std::optional<CellRange> range = std::nullopt);

// Cells that differ from the nodata value (a NaN cell counts); -9999 when a row cannot be read.
std::int64_t CountValidR4(R4GRID_TYPE& grid);
// Cells greater than 0; -9999 when a row cannot be read.
std::int32_t CountPositiveI4(I4GRID_TYPE& grid);

// Mean (and, when asked, population variance and standard deviation) of the cells that differ
// from the nodata value. Outputs start at -9999.0; no valid cell gives NaN.
void meanR4(R4GRID_TYPE& grid, float& mean, float* variance = nullptr, float* stdDev = nullptr);

// Quantiles of the cells that differ from the nodata value, one per fraction (results grows to the
// number of fractions when shorter). Exact mode sorts every value; approximate mode (or exact mode
// without memory for the values) uses a histogram of at most 10000 bins. A grid without valid cells
// leaves the results untouched. NaN cells count and sort above every number.
void quantileR4(R4GRID_TYPE& grid, const std::vector<float>& fractions, std::vector<float>& results,
                std::optional<bool> approximate = std::nullopt);

// The sort of the exact quantiles: ascending, -0.0 before 0.0, NaN values last (any sign).
// Exposed for tests and benchmarks; linear-time radix sort, no recursion.
void sort_quantile_values(std::vector<float>& values);

}  // namespace kestrand
