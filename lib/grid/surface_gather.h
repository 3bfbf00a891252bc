// The gather of the surface fit's samples over lanes (surface_gather.cpp): the nine samples of
// four (or eight) neighbouring cells of a row, each the value sample_at gives, from the sample
// positions of the whole-grid pass, in the lanes of the SIMD target in use. Columns 0-based at this
// interface; no failures (a gather that cannot take the cells says so and stores nothing).
#pragma once

#include <cstdint>

#include "grid/neighbourhood.h"

namespace kestrand::surface_detail {

// The nine samples of kLanes neighbouring cells (columns col0 + l of the row placed by `ry`):
// sample k at column position kGatherColumn[k] and row position kGatherRow[k] (NW, N, NE, W,
// centre, E, SW, S, SE), each the value sample_at gives.
constexpr int kGatherColumn[9] = {1, 2, 3, 0, 2, 4, 1, 2, 3};
constexpr int kGatherRow[9] = {3, 4, 3, 2, 2, 2, 1, 0, 1};

struct GatherInput {
  const float* cells;
  std::int64_t ncols;
  float nodata;
  const surface_detail::ColumnSamples* columns;
  const surface_detail::AxisSample* rows;
  std::int64_t col0;  // 0-based column of lane 0
};

// The nine samples of four neighbouring cells in the lanes of the SIMD target in use: Z[k][l] is
// sample k of lane l; returns the lanes whose nine samples are all present (above nodata), bit l
// for lane l.
unsigned gather4(const GatherInput& in, double (&Z)[9][kFitLanes]);

// The gather of eight lanes, 0-3 in `low` and 4-7 in `high`, where every sample of the eight lies
// in eight neighbouring cells and takes each cell's own value in all eight or in none; false,
// with nothing stored, elsewhere. `complete` as gather4's result.
bool gather8(const GatherInput& in, double (&low)[9][kFitLanes], double (&high)[9][kFitLanes],
             unsigned& complete);

}  // namespace kestrand::surface_detail
