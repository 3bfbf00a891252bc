// 3x3 neighbourhoods and surface metrics over in-memory DEMs (a cone, so every cell has a slope
// and curvature), up to about 10^7 cells for the surface metrics. Each reports cells per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench_support.h"
#include "grid/grid.h"
#include "grid/neighbourhood.h"

namespace {

using namespace kestrand;

// A cone of height 1000 over an n x n grid of cell size 10, with nodata outside its base circle
// so that the edge and nodata paths are exercised too (made once per size).
R4GRID_TYPE& cone(int n) {
  static R4GRID_TYPE g;
  const double half = n / 2.0;
  return bench::grid_of_size(g, n, [half](int c, int r) {
    const double d = std::hypot(c - half, r - half) / half;
    return d > 1.05 ? -9999.0f : static_cast<float>(1000.0 * (1.0 - d));
  });
}

// surfaceMetricsZTC at every cell with a radius of 1.5 cells, all four outputs.
void BM_SurfaceMetricsZTC(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE& g = cone(n);
  for (auto _ : state) {
    double sum = 0.0;
    float slope = 0, plan = 0, profile = 0, bcon = 0;
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) {
        surfaceMetricsZTC(g, 15.0f, std::nullopt, std::nullopt, c, r, &slope, &plan, &profile, &bcon);
        sum += slope + bcon;
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
// 3163^2 is about 10^7 cells.
BENCHMARK(BM_SurfaceMetricsZTC)->Arg(512)->Arg(2048)->Arg(3163)->Unit(benchmark::kMillisecond);

// The weighted mean of the 3x3 block at every cell.
void BM_Mean3x3R4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const R4GRID_TYPE& g = cone(n);
  for (auto _ : state) {
    double sum = 0.0;
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) sum += Mean3x3R4(g, c, r, std::nullopt, true);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_Mean3x3R4)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
