// Speed of `GetDir` of the older DEM class (flow angles to 16-bit direction codes) on the flow
// angles of a V-shaped valley held in memory, up to about 10^8 cells. Reports cells per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "older_dem_bench_support.h"
#include "variants/oldclass/direction_grid.h"

namespace kestrand::oldclass {
namespace {

void BM_GetDir(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  bench::make_valley_angles(dem, n);
  I2GRID_TYPE dir;
  for (auto _ : state) {
    GetDir(dem, dir);
    benchmark::DoNotOptimize(dir.cells.data());
  }
  if (dem.status != 0) state.SkipWithError("GetDir failed");
  DestroyGrid(dir);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}

BENCHMARK(BM_GetDir)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand::oldclass
