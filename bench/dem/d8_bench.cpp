// Speed of turning a flow-angle layer into D8 codes (`CalcD8`) on a cone of angles pointing at
// the grid's centre, in memory. Reports cells per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "dem/d8.h"
#include "dem/dem.h"

namespace kestrand {
namespace {

// Flow angles (clockwise from north) of a cone whose apex is the grid's centre: every cell flows
// outward, so all eight codes occur; the centre cell has no direction.
void make_cone_angles(DEM_TYPE& dem, int n) {
  dem.SetHeader(n, n, 0.0, 0.0, 1.0);
  CreateGrid(dem.aspect, {.templateHeader = &dem});
  const double mid = (n + 1) / 2.0;
  for (int r = 1; r <= n; ++r) {
    float* row = dem.aspect.rowData(r);
    for (int c = 1; c <= n; ++c) {
      const double east = c - mid;
      const double north = mid - r;
      double a = std::atan2(east, north);
      if (a < 0.0) a += 2.0 * kPi;
      row[c - 1] = (east == 0.0 && north == 0.0) ? -1.0f : static_cast<float>(a);
    }
  }
}

void BM_CalcD8(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  make_cone_angles(dem, n);
  for (auto _ : state) {
    CalcD8(dem, dem.D8, false);
    benchmark::DoNotOptimize(dem.D8.cells.data());
  }
  if (dem.status != 0) state.SkipWithError("CalcD8 failed");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}

BENCHMARK(BM_CalcD8)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
// The large point runs a fixed count, so that one first-touch iteration is not the whole figure.
BENCHMARK(BM_CalcD8)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestrand
