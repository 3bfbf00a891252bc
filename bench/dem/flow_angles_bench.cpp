// Speed of flow angles (`Flow`) with its flat draining, on elevation layers as `Flood` leaves them
// (every data cell holding minus its elevation, nodata 0):
//   tilted_plane   a plane falling south-east with a little noise: facet angles only, no flats
//   terraces       steps 16 rows deep falling south: every step a flat draining over its edge
//   one_flat       a flat of 10^6 cells (1000 x 1000) inside higher ground, its only way out at
//                  one corner: the flat drainer on one large flat
// Reports cells per second and the number of flats.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "dem/flow_angles.h"
#include "platform/console.h"

namespace kestrand {
namespace {

float tilted_plane(int c, int r, int n) {
  const std::uint32_t h =
      static_cast<std::uint32_t>(c) * 2654435761u ^ static_cast<std::uint32_t>(r) * 40503u;
  return -(100.0f + 0.1f * static_cast<float>(2 * n - c - r) + 0.01f * static_cast<float>(h % 7));
}

float terraces(int, int r, int n) {
  return -(100.0f + static_cast<float>((n - r) / 16));
}

float one_flat(int c, int r, int n) {
  if (c == 1 && r == 1) return -5.0f;
  if (c == 1 || r == 1 || c == n || r == n) return -50.0f;
  return -10.0f;
}

template <float (*Height)(int, int, int)>
void BM_Flow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> cells(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) cells[static_cast<size_t>(r - 1) * n + (c - 1)] = Height(c, r, n);
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = 0.0f});
  CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f});
  std::ostringstream sink;
  console().set_output(&sink);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(cells.begin(), cells.end(), dem.elev.cells.begin());
    sink.str(std::string());
    state.ResumeTiming();
    Flow(dem);
  }
  console().set_output(nullptr);
  if (dem.status != 0) state.SkipWithError("Flow failed");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.counters["flats"] = last_flow_flat_count();
}

BENCHMARK(BM_Flow<tilted_plane>)
    ->Name("BM_Flow/tilted_plane")
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Flow<terraces>)
    ->Name("BM_Flow/terraces")
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Flow<one_flat>)
    ->Name("BM_Flow/one_flat")
    ->Arg(1002)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace kestrand
