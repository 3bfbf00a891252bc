#include "jessamor/polygon_cells.h"

#include <algorithm>
#include <cmath>

#include "grid/grid_access.h"

namespace kestrand::jessamor {

namespace {

// Row `row` of a grid: its cells in memory, or the row read from the grid's scratch file into
// `buffer` (`fill` in every place when the read fails, so that no cell of the row counts).
template <typename T>
const T* row_cells(const GridT<T>& grid, int row, std::vector<T>& buffer, T fill) {
  if (!grid.onDisk) return grid.rowData(row);
  buffer.resize(static_cast<size_t>(grid.ncols));
  if (!grid.readRowRecord(row, buffer.data())) std::fill(buffer.begin(), buffer.end(), fill);
  return buffer.data();
}

// Calls visit(record index from 0, value) for every valid cell, in scan order.
template <typename Visit>
void scan_valid_cells(const I4GRID_TYPE& polygons, const R4GRID_TYPE& raster, std::int64_t nrec,
                      Visit visit) {
  const int ncols = std::min(polygons.ncols, raster.ncols);
  const int nrows = std::min(polygons.nrows, raster.nrows);
  const float nodata = raster.nodata;
  std::vector<std::int32_t> ibuf;
  std::vector<float> rbuf;
  for (int row = 1; row <= nrows; ++row) {
    const std::int32_t* ids = row_cells(polygons, row, ibuf, 0);
    const float* v = row_cells(raster, row, rbuf, nodata);
    for (int c = 0; c < ncols; ++c) {
      const std::int32_t r = ids[c];
      if (r <= 0 || r > nrec || v[c] == nodata) continue;
      visit(static_cast<size_t>(r - 1), v[c]);
    }
  }
}

}  // namespace

void polygon_sums(const I4GRID_TYPE& polygons, const R4GRID_TYPE& raster, std::int64_t nrec,
                  std::vector<std::int64_t>& count, std::vector<double>& sum) {
  count.assign(static_cast<size_t>(std::max<std::int64_t>(nrec, 0)), 0);
  sum.assign(count.size(), 0.0);
  scan_valid_cells(polygons, raster, nrec, [&](size_t r, float v) {
    ++count[r];
    sum[r] += static_cast<double>(v);
  });
}

void polygon_room(const I4GRID_TYPE& polygons, std::int64_t nrec, std::vector<std::int64_t>& room) {
  const size_t n = static_cast<size_t>(std::max<std::int64_t>(nrec, 0));
  room.assign(n + 1, 0);
  std::vector<std::int32_t> ibuf;
  for (int row = 1; row <= polygons.nrows; ++row) {
    const std::int32_t* ids = row_cells(polygons, row, ibuf, 0);
    for (int c = 0; c < polygons.ncols; ++c)
      if (ids[c] > 0 && ids[c] <= nrec) ++room[static_cast<size_t>(ids[c])];
  }
  for (size_t r = 1; r <= n; ++r) room[r] += room[r - 1];
}

void polygon_values(const I4GRID_TYPE& polygons, const R4GRID_TYPE& raster, std::int64_t nrec,
                    const std::vector<std::int64_t>& room, std::vector<std::int64_t>& start,
                    std::vector<float>& values) {
  const size_t n = static_cast<size_t>(std::max<std::int64_t>(nrec, 0));
  values.resize(static_cast<size_t>(room[n]));
  std::vector<std::int64_t> next(room.begin(), room.end() - 1);
  scan_valid_cells(polygons, raster, nrec,
                   [&](size_t r, float v) { values[static_cast<size_t>(next[r]++)] = v; });
  // Close the gaps left by nodata cells: each record's values move down to follow the previous ones.
  start.assign(n + 1, 0);
  for (size_t r = 0; r < n; ++r) {
    const std::int64_t count = next[r] - room[r];
    if (start[r] != room[r])
      std::copy(values.begin() + room[r], values.begin() + next[r], values.begin() + start[r]);
    start[r + 1] = start[r] + count;
  }
  values.resize(static_cast<size_t>(start[n]));
}

void sort_values(std::span<float> values) {
  // NaN ranks above every number; among themselves NaN values are equal.
  std::sort(values.begin(), values.end(),
            [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
}

std::int64_t cdf_rank(std::int64_t n, float p) {
  const float product = static_cast<float>(n) * p;
  const std::int64_t k = std::isfinite(product) ? static_cast<std::int64_t>(std::lround(product)) : 1;
  return std::clamp<std::int64_t>(k, 1, n);
}

}  // namespace kestrand::jessamor
