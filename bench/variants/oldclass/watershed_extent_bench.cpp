// Speed of `watershed` of the older DEM class on the flow angles of a V-shaped valley held in
// memory, from the floor's southern cell, whose watershed is the whole grid (up to about 10^8
// cells). Reports cells per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "older_dem_bench_support.h"
#include "variants/oldclass/watershed_extent.h"

namespace kestrand::oldclass {
namespace {

void BM_Watershed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  bench::make_valley_angles(dem, n);
  int minCol = 0, maxCol = 0, minRow = 0, maxRow = 0;
  for (auto _ : state) {
    watershed(dem, std::nullopt, std::nullopt, (n + 1) / 2, n, minCol, maxCol, minRow, maxRow);
    benchmark::DoNotOptimize(minCol);
  }
  if (dem.status != 0 || minCol != 1 || maxCol != n || minRow != 1 || maxRow != n)
    state.SkipWithError("watershed did not cover the grid");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}

BENCHMARK(BM_Watershed)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand::oldclass
