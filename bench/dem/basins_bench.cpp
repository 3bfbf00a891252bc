// Speed of D8 basin painting: one serpentine flow path through every cell (the deepest possible
// upstream walk) and a tilted plane draining south-east towards one corner (a wide, branching
// basin). Reports cells painted per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dem/basins.h"
#include "dem/d8.h"
#include "dem/dem.h"

namespace kestrand {
namespace {

// One flow path through every cell: odd rows run east, even rows west, each row's end turns south;
// the last cell of the path, (1, n) for an even n, is the outlet. Returns the outlet's column.
int make_serpentine(DEM_TYPE& dem, int n) {
  dem.SetHeader(n, n, 0.0, 0.0, 1.0);
  CreateGrid(dem.D8, {.templateHeader = &dem});
  for (int r = 1; r <= n; ++r) {
    std::int32_t* row = dem.D8.rowData(r);
    const bool east = r % 2 == 1;
    for (int c = 1; c <= n; ++c) row[c - 1] = east ? 1 : 5;
    row[east ? n - 1 : 0] = 7;
  }
  dem.D8.val(1, n) = kD8Undefined;
  return 1;
}

// Every cell drains south-east, the last row east and the last column south, into (n, n).
// Returns the outlet's column.
int make_tilted_plane(DEM_TYPE& dem, int n) {
  dem.SetHeader(n, n, 0.0, 0.0, 1.0);
  CreateGrid(dem.D8, {.templateHeader = &dem});
  for (int r = 1; r <= n; ++r) {
    std::int32_t* row = dem.D8.rowData(r);
    for (int c = 1; c <= n; ++c) row[c - 1] = r == n ? 1 : (c == n ? 7 : 8);
  }
  dem.D8.val(n, n) = kD8Undefined;
  return n;
}

template <int (*Make)(DEM_TYPE&, int)>
void BM_DelineateBasinD8(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  const int outletCol = Make(dem, n);
  I4GRID_TYPE basin;
  CreateGrid(basin, {.templateHeader = &dem, .initialValue = 0.0f});
  std::int32_t value = 0;
  for (auto _ : state) {
    delineateBasinD8(dem, basin, ++value, std::nullopt, std::nullopt, outletCol, n);
    benchmark::DoNotOptimize(basin.cells.data());
  }
  if (dem.status != 0) state.SkipWithError("delineateBasinD8 failed");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}

BENCHMARK(BM_DelineateBasinD8<make_serpentine>)
    ->Name("BM_DelineateBasinD8/serpentine")
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelineateBasinD8<make_tilted_plane>)
    ->Name("BM_DelineateBasinD8/tilted_plane")
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
