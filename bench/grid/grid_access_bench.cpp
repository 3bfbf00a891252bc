// Cell access: per-cell reads by (col, row) and by map coordinates (bilinear), per-cell writes,
// and row reads, over in-memory grids of a tilted plane, up to a 10^8-cell grid. Each reports
// cells per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "grid/grid.h"
#include "grid/grid_access.h"

namespace {

using namespace kestrand;

// A tilted plane z = 0.5 col + 0.25 row on an n x n grid of cell size 10 (made once per size).
R4GRID_TYPE& tilted_plane(int n) {
  static R4GRID_TYPE g;
  return bench::grid_of_size(
      g, n, [](int c, int r) { return 0.5f * static_cast<float>(c) + 0.25f * static_cast<float>(r); });
}

// Every cell once through ExtractR4ValueColRow, row by row.
void BM_ExtractR4ValueColRow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const R4GRID_TYPE& g = tilted_plane(n);
  for (auto _ : state) {
    double sum = 0.0;
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) sum += ExtractR4ValueColRow(g, c, r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_ExtractR4ValueColRow)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

// One interpolated lookup per cell, at the centre of the cell (the four-cell bilinear path).
void BM_ExtractR4ValueXY(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const R4GRID_TYPE& g = tilted_plane(n);
  for (auto _ : state) {
    double sum = 0.0;
    for (int r = 1; r <= n; ++r) {
      const double y = g.ymin + (n - r) * g.cellsize + 5.0;
      for (int c = 1; c <= n; ++c) sum += ExtractR4ValueXY(g, g.xmin + (c - 1) * g.cellsize + 5.0, y);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_ExtractR4ValueXY)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// Every cell once through SetR4CellColRow.
void BM_SetR4CellColRow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE& g = tilted_plane(n);
  for (auto _ : state) {
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) SetR4CellColRow(g, c, r, static_cast<float>(c));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_SetR4CellColRow)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// Every row once through ExtractR4Row into one reused buffer.
void BM_ExtractR4Row(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const R4GRID_TYPE& g = tilted_plane(n);
  std::vector<float> row;
  for (auto _ : state) {
    for (int r = 1; r <= n; ++r) {
      ExtractR4Row(g, r, row);
      benchmark::DoNotOptimize(row.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_ExtractR4Row)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
