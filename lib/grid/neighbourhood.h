// 3x3 neighbourhoods of a cell (R4, I4, I8), their minimum and mean (R4), and the surface metrics
// of a real32 surface at a point (slope, plan and profile curvature, contour-length factor).
// Blocks are in storage order 1 NW, 2 N, 3 NE, 4 W, 5 centre, 6 E, 7 SW, 8 S, 9 SE (index 0..8);
// columns and rows 1-based, row 1 northern. Failures: reports through a fresh error list, -9999
// blocks; `surfaceMetricsZTC` leaves `status` -1 and -9999.0 outputs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "grid/grid_access.h"

namespace kestrand {

// b[(i - 1) + 3 (j - 1)] = cell (col + i - 2, row + j - 2), i west to east, j north to south.
template <typename T>
using Block3x3 = std::array<T, 9>;

namespace neighbourhood_detail {

struct BlockText {
  const char* routine;
  const char* noCellAccess;
};

template <typename T>
Block3x3<T> extract_disk(const GridT<T>& g, int col, int row, T nodata, T failure, const BlockText& text);

// The one body of the three block extractions. Positions outside the grid keep `nodata`.
template <typename T>
inline Block3x3<T> extract_3x3(const GridT<T>& g, int col, int row, T nodata, T failure, const BlockText& text) {
  if (g.onDisk) [[unlikely]]
    return extract_disk(g, col, row, nodata, failure, text);
  Block3x3<T> b;
  if (col > 1 && col < g.ncols && row > 1 && row < g.nrows) [[likely]] {
    for (int j = 0; j < 3; ++j) {
      const T* src = &g.val(col - 1, row - 1 + j);
      b[3 * j] = src[0];
      b[3 * j + 1] = src[1];
      b[3 * j + 2] = src[2];
    }
    return b;
  }
  b.fill(nodata);
  for (int j = 0; j < 3; ++j) {
    const int r = row - 1 + j;
    if (r < 1 || r > g.nrows) continue;
    for (int i = 0; i < 3; ++i) {
      const int c = col - 1 + i;
      if (c >= 1 && c <= g.ncols) b[i + 3 * j] = g.val(c, r);
    }
  }
  return b;
}

extern template Block3x3<float> extract_disk(const GridT<float>&, int, int, float, float, const BlockText&);
extern template Block3x3<std::int32_t> extract_disk(const GridT<std::int32_t>&, int, int, std::int32_t, std::int32_t,
                                                    const BlockText&);
extern template Block3x3<std::int64_t> extract_disk(const GridT<std::int64_t>&, int, int, std::int64_t, std::int64_t,
                                                    const BlockText&);

}  // namespace neighbourhood_detail

// A disk grid must be in cell access (not switched here): otherwise "Cell access not set" and nine
// -9999.0 values.
inline Block3x3<float> extractR4_3x3(const R4GRID_TYPE& g, int col, int row) {
  static constexpr neighbourhood_detail::BlockText text{"extractR4_3x3 in Grid_Module", "Cell access not set"};
  return neighbourhood_detail::extract_3x3(g, col, row, g.nodata, -9999.0f, text);
}
// The spelling of this routine's name is the one its callers know.
inline Block3x3<std::int32_t> extraceI4_3x3(const I4GRID_TYPE& g, int col, int row) {
  static constexpr neighbourhood_detail::BlockText text{"extraceI4_3x3 in Grid_Module", "cell access not set"};
  return neighbourhood_detail::extract_3x3(g, col, row, real_to_int<std::int32_t>(g.nodata), std::int32_t{-9999}, text);
}
inline Block3x3<std::int64_t> extractI8_3x3(const I8GRID_TYPE& g, int col, int row) {
  static constexpr neighbourhood_detail::BlockText text{"extractI8_3x3 in Grid_Module", "cell Access not set"};
  return neighbourhood_detail::extract_3x3(g, col, row, real_to_int<std::int64_t>(g.nodata), std::int64_t{-9999}, text);
}

// The smallest value of the block above 0 (positiveOnly) or differing from nodata; 3.4028235e+38
// when none qualifies.
float Min3x3R4(const R4GRID_TYPE& g, int col, int row, std::optional<bool> positiveOnly = std::nullopt);

// Sum of the nine (optionally weighted: 0.70710677 on the diagonals) values divided by 9, nodata
// included; with positiveOnly, the weighted mean of the positive values (-9999.0 when none).
float Mean3x3R4(const R4GRID_TYPE& g, int col, int row, std::optional<bool> positiveOnly = std::nullopt,
                std::optional<bool> weighted = std::nullopt);

// The surface fitted through the nine samples of `surfaceMetricsZTC`: the slopes along the axes
// (`G` towards east, `H` towards north) and along the diagonals (`d1` towards south-east, `d2`
// towards north-east), all rise over run, and the four metrics derived from them.
struct SurfaceFit {
  double G = 0.0, H = 0.0, d1 = 0.0, d2 = 0.0;
  float slope = -9999.0f, plan = -9999.0f, profile = -9999.0f, bcon = -9999.0f;
};

// Fits the surface of `surfaceMetricsZTC` (same arguments and rules); false, with `status` -1 and
// `fit` untouched, where that routine gives -9999.0 outputs. Program forms that derive further
// values from the same fit (a flow direction) call this.
bool fitSurface(R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                std::optional<int> col, std::optional<int> row, SurfaceFit& fit);

// Slope (rise over run), plan and profile curvature and the contour-length factor Bcontour of the
// surface at cell (col, row) (its lower-left corner) or at the point (x, y), from nine samples on a
// circle of `radius` map units. Outputs passed as null are not computed. `status` 0 when computed;
// -1 with -9999.0 outputs for a nodata centre, a radius that is not a positive finite number, or a
// missing point. A disk grid is put into cell access first.
void surfaceMetricsZTC(R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                       std::optional<int> col, std::optional<int> row, float* slope = nullptr, float* plan = nullptr,
                       float* profile = nullptr, float* bcon = nullptr);

}  // namespace kestrand
