// Arithmetic between grids: cells per second of AddGridToR4 (in place, paired by position) and
// MultiplyR4Grids (new grid) on two tilted planes, over the size ladder and 10^8 cells.
#include <benchmark/benchmark.h>

#include "grid/grid.h"
#include "grid/grid_arithmetic.h"

namespace kestrand {
namespace {

void plane(R4GRID_TYPE& g, int n, float slope) {
  CreateGridOptions o;
  o.ncols = n;
  o.nrows = n;
  o.cellsize = 10.0;
  CreateGrid(g, o);
  for (int r = 1; r <= n; ++r) {
    float* row = g.rowData(r);
    for (int c = 0; c < n; ++c)
      row[c] = (c * 7 + r) % 101 == 0 ? -9999.0f : slope * static_cast<float>(c + r);
  }
}

void BM_AddGridToR4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE a, b;
  plane(a, n, 0.5f);
  plane(b, n, 0.0f);  // adds 0: the values stay as they are from one iteration to the next
  for (auto _ : state) {
    AddGridToR4(a, b);
    benchmark::DoNotOptimize(a.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(a);
  DestroyGrid(b);
}
BENCHMARK(BM_AddGridToR4)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MultiplyR4Grids(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE a, b;
  plane(a, n, 0.5f);
  plane(b, n, 0.25f);
  for (auto _ : state) {
    R4GRID_TYPE p = MultiplyR4Grids(a, b);
    benchmark::DoNotOptimize(p.cells.data());
    DestroyGrid(p);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(a);
  DestroyGrid(b);
}
BENCHMARK(BM_MultiplyR4Grids)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
