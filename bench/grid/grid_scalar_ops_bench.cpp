// Scalar operations over in-memory grids: cells per second of scalarMultiplyR4 on a tilted plane
// with a nodata stripe, over the size ladder and a grid of 10^8 cells.
#include <benchmark/benchmark.h>

#include "grid/grid.h"
#include "grid/grid_scalar_ops.h"

namespace kestrand {
namespace {

// A tilted plane (metres) with every 97th cell nodata.
void tilted_plane(R4GRID_TYPE& g, int n) {
  CreateGridOptions o;
  o.ncols = n;
  o.nrows = n;
  o.cellsize = 10.0;
  CreateGrid(g, o);
  for (int r = 1; r <= n; ++r) {
    float* row = g.rowData(r);
    for (int c = 0; c < n; ++c) row[c] = (c + r) % 97 == 0 ? -9999.0f : 100.0f + 0.5f * c + 0.25f * r;
  }
}

void BM_scalarMultiplyR4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE g;
  tilted_plane(g, n);
  float factor = 1.0000001f;
  for (auto _ : state) {
    scalarMultiplyR4(g, factor);
    factor = 1.0f / factor;  // keeps the values bounded
    benchmark::DoNotOptimize(g.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(g);
}
BENCHMARK(BM_scalarMultiplyR4)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
