// The PIN layer from flow angles (a cone of angles pointing away from its centre, so shares split
// between neighbours) and the slope grid of the GEP layer on a tilted plane. Cells per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/pin_gep.h"
#include "grid/grid.h"
#include "platform/console.h"

namespace {

using namespace kestrand;

void BM_GetPinCone(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  for (int r = 1; r <= n; ++r) {
    float* row = dem.aspect.rowData(r);
    for (int c = 1; c <= n; ++c) {
      const double a = std::atan2(static_cast<double>(c - n / 2), static_cast<double>(n / 2 - r));
      row[c - 1] = static_cast<float>(a < 0.0 ? a + 2.0 * kPi : a);
    }
  }
  std::ostringstream sink;
  console().set_output(&sink);
  for (auto _ : state) {
    R4GRID_TYPE pin;
    GetPin(dem, pin);
    benchmark::DoNotOptimize(pin.cells.data());
    DestroyGrid(pin);
    sink.str(std::string());
  }
  console().set_output(nullptr);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_GetPinCone)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
// The large point runs a fixed count, so that one first-touch iteration is not the whole figure.
BENCHMARK(BM_GetPinCone)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetSlopeTiltedPlane(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  dem.lengthScale = 30.0;
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  for (int r = 1; r <= n; ++r) {
    float* row = dem.elev.rowData(r);
    for (int c = 1; c <= n; ++c)
      row[c - 1] = 100.0f + 0.5f * static_cast<float>(c) + 0.25f * static_cast<float>(r);
  }
  std::ostringstream sink;
  console().set_output(&sink);
  for (auto _ : state) {
    R4GRID_TYPE slope;
    GetSlope(dem, slope);
    benchmark::DoNotOptimize(slope.cells.data());
    DestroyGrid(slope);
    sink.str(std::string());
  }
  console().set_output(nullptr);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_GetSlopeTiltedPlane)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
