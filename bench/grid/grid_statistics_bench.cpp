// Grid statistics: cells per second of exact and approximate quantileR4 and of meanR4 on a cone
// with pseudo-random noise (fixed seed), over the size ladder and 10^8 cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_statistics.h"

namespace kestrand {
namespace {

// Fills g with a cone that peaks near 2000 at the grid's centre and drops by 1 per cell of
// distance. For n = 512, mid is 256 and the cell at c = 0, r = 1 lies about 361 cells out, so it
// holds about 1639 plus noise.
void noisy_cone(R4GRID_TYPE& g, int n) {
  CreateGridOptions o;
  o.ncols = n;
  o.nrows = n;
  o.cellsize = 10.0;
  CreateGrid(g, o);
  // The seed restarts on each call, so all three benchmarks see identical cells for a given n.
  std::uint32_t s = 12345u;
  const float mid = 0.5f * static_cast<float>(n);
  for (int r = 1; r <= n; ++r) {
    float* row = g.rowData(r);
    for (int c = 0; c < n; ++c) {
      // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
      s = s * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly and scale to [0, 1): 8388608 gives 0.5.
      const float noise = static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
      const float dx = static_cast<float>(c) - mid, dy = static_cast<float>(r) - mid;
      // The low six bits, which the noise does not use, mark one cell in 64 as nodata.
      row[c] = (s & 63u) == 0 ? -9999.0f : 2000.0f - std::sqrt(dx * dx + dy * dy) + noise;
    }
  }
}

// Shared by both quantile benchmarks, so their timings answer the same request.
const std::vector<float> kFractions = {0.05f, 0.25f, 0.5f, 0.75f, 0.95f};

void BM_quantileR4_exact(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE g;
  noisy_cone(g, n);
  std::vector<float> results;
  for (auto _ : state) {
    quantileR4(g, kFractions, results);
    benchmark::DoNotOptimize(results.data());
  }
  // Counts the nodata cells too.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(g);
}
BENCHMARK(BM_quantileR4_exact)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_quantileR4_approximate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE g;
  noisy_cone(g, n);
  std::vector<float> results;
  for (auto _ : state) {
    quantileR4(g, kFractions, results, true);
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(g);
}
BENCHMARK(BM_quantileR4_approximate)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_meanR4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE g;
  noisy_cone(g, n);
  for (auto _ : state) {
    float mean = 0, var = 0, sd = 0;
    // Passing &var and &sd makes the timing cover a call that requests all three statistics.
    meanR4(g, mean, &var, &sd);
    benchmark::DoNotOptimize(mean);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(g);
}
BENCHMARK(BM_meanR4)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
