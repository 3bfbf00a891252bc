// Gradient, plan curvature and Bcontour layers of a cone DEM over a window of half the length
// scale. Cells per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>

#include "dem/dem.h"
#include "dem/surface_metrics.h"
#include "grid/grid.h"
#include "platform/console.h"

namespace {

using namespace kestrand;

void BM_CalcSurfaceMetricsCone(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  dem.lengthScale = 30.0;
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  for (int r = 1; r <= n; ++r) {
    float* row = dem.elev.rowData(r);
    // Elevation falls 10 per cell of size 10, a gradient of 1 away from the apex. At n = 2048 the
    // farthest corner is about 1448 cells out, near -9480, still above the nodata value -9999.
    for (int c = 1; c <= n; ++c)
      row[c - 1] = static_cast<float>(5000.0 - 10.0 * std::hypot(c - n / 2.0, r - n / 2.0));
  }
  std::ostringstream sink;
  console().set_output(&sink);
  for (auto _ : state) {
    // Declared inside the loop so each iteration starts with all three true.
    bool g = true, p = true, b = true;
    CalcSurfaceMetrics(dem, g, p, b);
    benchmark::DoNotOptimize(dem.grad.cells.data());
    // Drops the captured text so it cannot pile up over the iterations.
    sink.str(std::string());
  }
  // The console must let go of `sink` before this function's locals are destroyed.
  console().set_output(nullptr);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_CalcSurfaceMetricsCone)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
