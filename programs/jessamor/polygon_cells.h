// The valid raster cells of every polygon, gathered in one scan of the polygon grid (record numbers
// 1..nrec, 0 outside every polygon) against a raster grid on the same frame: counts and sums for
// the means, or the values themselves grouped by polygon for the cumulative distributions. Rows
// are scanned north to south and columns west to east; a cell is valid when its record number is
// above 0 and its value differs from the raster's nodata value (NaN counts as valid). Record
// numbers are 1-based at the interface; nothing here reports or fails.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "grid/grid.h"

namespace kestrand::jessamor {

// count[r-1] and sum[r-1]: the valid cells of record r and the sum of their values (widened to
// 8-byte reals and added in scan order). Cells holding a record number above `nrec` are passed
// over. Peak memory: 16 bytes per record, plus two rows when a grid lives in a scratch file.
void polygon_sums(const I4GRID_TYPE& polygons, const R4GRID_TYPE& raster, std::int64_t nrec,
                  std::vector<std::int64_t>& count, std::vector<double>& sum);

// The room of every record in the value array of `polygon_values`, from the polygon grid alone
// (one scan for the run): record r owns room[r-1] .. room[r] (nrec + 1 entries), one place per
// cell that holds r.
void polygon_room(const I4GRID_TYPE& polygons, std::int64_t nrec, std::vector<std::int64_t>& room);

// The valid values of every record, in one scan of the raster: record r's values are
// values[start[r-1] .. start[r]) in scan order (`start` has nrec + 1 entries). `room` comes from
// `polygon_room` on the same polygon grid. Peak memory: 4 bytes per cell inside a polygon and 8 per
// record.
void polygon_values(const I4GRID_TYPE& polygons, const R4GRID_TYPE& raster, std::int64_t nrec,
                    const std::vector<std::int64_t>& room, std::vector<std::int64_t>& start,
                    std::vector<float>& values);

// Sorts ascending in place; NaN values end after all numbers.
void sort_values(std::span<float> values);

// The 1-based rank of proportion p among n sorted values: nint(n x p) in single precision (half
// away from zero), raised to 1 and held to n. n must be at least 1.
std::int64_t cdf_rank(std::int64_t n, float p);

}  // namespace kestrand::jessamor
