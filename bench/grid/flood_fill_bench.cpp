// Flood fill: cells per second of the queue and the depth-first fill over one open region that
// covers the whole grid, seeded in its centre, over the size ladder and 10^8 cells.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "grid/flood_fill.h"
#include "grid/grid.h"

namespace kestrand {
namespace {

void open_region(I4GRID_TYPE& g, int n) {
  CreateGridOptions o;
  o.ncols = n;
  o.nrows = n;
  o.cellsize = 10.0;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
}

void reset(I4GRID_TYPE& g) {
  for (std::int32_t& v : g.cells) v = 0;
}

template <void (*Fill)(I4GRID_TYPE&, int, int, std::int32_t)>
void BM_fill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  I4GRID_TYPE g;
  open_region(g, n);
  for (auto _ : state) {
    state.PauseTiming();
    reset(g);
    state.ResumeTiming();
    Fill(g, n / 2, n / 2, 7);
    benchmark::DoNotOptimize(g.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(g);
}
BENCHMARK_TEMPLATE(BM_fill, Flood_I4queue)
    ->Name("BM_Flood_I4queue")
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_fill, Flood_I4recursive)
    ->Name("BM_Flood_I4recursive")
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
