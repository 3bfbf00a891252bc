// Weighted accumulation along flow angles and the infilling of zero cells. Surfaces: a tilted plane
// draining south (short walks), a single serpentine flow path through every cell (one walk as deep
// as the grid has cells) and one zero block over the whole grid ringed by positive cells. Each
// reports cells per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "dem/accumulation.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "inputfile/error_list.h"

namespace {

using namespace kestrand;

const float kNorth = 0.0f;
const float kEast = static_cast<float>(kPi / 2.0);
const float kSouth = static_cast<float>(kPi);
const float kWest = static_cast<float>(3.0 * kPi / 2.0);

void make_dem(DEM_TYPE& dem, int n, float angle) {
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = angle});
}

// Every cell drains into the one before it on a path that snakes row by row to the outlet (1,1).
void make_serpentine(DEM_TYPE& dem, int n) {
  make_dem(dem, n, -1.0f);
  for (int r = 1; r <= n; ++r) {
    float* row = dem.aspect.rowData(r);
    for (int c = 1; c <= n; ++c) {
      if (r % 2 == 1)
        row[c - 1] = (c == 1 && r > 1) ? kNorth : kWest;
      else
        row[c - 1] = c == n ? kNorth : kEast;
    }
  }
  dem.aspect.val(1, 1) = -1.0f;
}

void run_accumulator(benchmark::State& state, DEM_TYPE& dem) {
  const std::int64_t cells = dem.cellCount();
  R4GRID_TYPE ingrid;
  CreateGrid(ingrid, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 1.0f});
  for (auto _ : state) {
    R4GRID_TYPE accum;
    ErrorList errors;
    accumulator(dem, ingrid, accum, errors);
    if (accum.status != 0) {
      state.SkipWithError("accumulator failed");
      return;
    }
    benchmark::DoNotOptimize(accum.cells.data());
    DestroyGrid(accum);
  }
  state.SetItemsProcessed(state.iterations() * cells);
}

void BM_AccumulatorTiltedPlane(benchmark::State& state) {
  DEM_TYPE dem;
  make_dem(dem, static_cast<int>(state.range(0)), kSouth);
  run_accumulator(state, dem);
}
BENCHMARK(BM_AccumulatorTiltedPlane)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
// The large point runs a fixed count, so that one first-touch iteration is not the whole figure.
BENCHMARK(BM_AccumulatorTiltedPlane)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3);

// 4000 x 4000: a walk sixteen million cells deep.
void BM_AccumulatorSinglePath(benchmark::State& state) {
  DEM_TYPE dem;
  make_serpentine(dem, static_cast<int>(state.range(0)));
  run_accumulator(state, dem);
}
BENCHMARK(BM_AccumulatorSinglePath)->Arg(512)->Arg(2048)->Arg(4000)->Unit(benchmark::kMillisecond);

// One zero block over the whole grid, ringed by positive cells: n / 2 passes, each only on its ring.
void BM_InfillZeroBlock(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    R4GRID_TYPE g;
    CreateGrid(g, {.ncols = n, .nrows = n, .cellsize = 10.0, .initialValue = 0.0f});
    for (int k = 1; k <= n; ++k) {
      g.val(k, 1) = g.val(k, n) = 3.0f;
      g.val(1, k) = g.val(n, k) = 3.0f;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(infill_zero_cells(g));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_InfillZeroBlock)->Arg(512)->Arg(1000)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
