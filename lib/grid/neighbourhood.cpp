// The 3x3 neighbourhoods of a cell (R4, I4, I8) read from a scratch-file grid, the block minimum
// and mean of a real32 grid, and surfaceMetricsZTC, the surface metrics of one point through
// fitSurface (surface_fit.cpp). The whole-grid pass lives in surface_fit_pass.cpp and its lane
// forms in surface_fit_lanes.cpp and surface_gather.cpp.
#include "grid/neighbourhood.h"

#include <limits>

namespace kestrand {
namespace neighbourhood_detail {

// A scratch-file grid: one record per cell of the block, in cell access only.
template <typename T>
Block3x3<T> extract_disk(const GridT<T>& g, int col, int row, T nodata, T failure, const BlockText& text) {
  Block3x3<T> b;
  if (!g.cellAccess) {
    access_detail::report(text.routine, text.noCellAccess);
    b.fill(failure);
    return b;
  }
  b.fill(nodata);
  for (int j = 0; j < 3; ++j) {
    const int r = row - 1 + j;
    if (r < 1 || r > g.nrows) continue;
    for (int i = 0; i < 3; ++i) {
      const int c = col - 1 + i;
      if (c < 1 || c > g.ncols) continue;
      if (!g.readCellRecord(c, r, b[i + 3 * j])) {
        access_detail::report(text.routine, "Error reading scratch file");
        b.fill(failure);
        return b;
      }
    }
  }
  return b;
}

template Block3x3<float> extract_disk(const GridT<float>&, int, int, float, float, const BlockText&);
template Block3x3<std::int32_t> extract_disk(const GridT<std::int32_t>&, int, int, std::int32_t, std::int32_t,
                                             const BlockText&);
template Block3x3<std::int64_t> extract_disk(const GridT<std::int64_t>&, int, int, std::int64_t, std::int64_t,
                                             const BlockText&);

}  // namespace neighbourhood_detail

namespace {

// Weights of the weighted mean: the diagonal positions 1, 3, 7 and 9 count 0.70710677.
constexpr float kDiagonal = 0.70710677f;
constexpr std::array<float, 9> kWeights{kDiagonal, 1.0f,      kDiagonal, 1.0f,     1.0f,
                                        1.0f,      kDiagonal, 1.0f,      kDiagonal};

}  // namespace

float Min3x3R4(const R4GRID_TYPE& g, int col, int row, std::optional<bool> positiveOnly) {
  const Block3x3<float> b = extractR4_3x3(g, col, row);
  float best = std::numeric_limits<float>::max();
  const bool positive = positiveOnly.value_or(false);
  for (float v : b) {
    const bool qualifies = positive ? v > 0.0f : v != g.nodata;
    if (qualifies && v < best) best = v;
  }
  return best;
}

float Mean3x3R4(const R4GRID_TYPE& g, int col, int row, std::optional<bool> positiveOnly,
                std::optional<bool> weighted) {
  const Block3x3<float> b = extractR4_3x3(g, col, row);
  const bool useWeights = weighted.value_or(false);
  if (!positiveOnly.value_or(false)) {
    float sum = 0.0f;
    for (int k = 0; k < 9; ++k) sum += useWeights ? b[k] * kWeights[k] : b[k];
    return sum / 9.0f;
  }
  float sum = 0.0f;
  float weightSum = 0.0f;
  for (int k = 0; k < 9; ++k) {
    if (!(b[k] > 0.0f)) continue;
    const float w = useWeights ? kWeights[k] : 1.0f;
    sum += b[k] * w;
    weightSum += w;
  }
  return weightSum > 0.0f ? sum / weightSum : -9999.0f;
}

void surfaceMetricsZTC(R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                       std::optional<int> col, std::optional<int> row, float* slope, float* plan,
                       float* profile, float* bcon) {
  SurfaceFit fit;
  fitSurface(g, radius, x, y, col, row, fit);  // an unfitted surface keeps the -9999.0 outputs
  if (slope) *slope = fit.slope;
  if (plan) *plan = fit.plan;
  if (profile) *profile = fit.profile;
  if (bcon) *bcon = fit.bcon;
}

}  // namespace kestrand
