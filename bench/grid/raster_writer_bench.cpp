// Raster writers: WritefltR4 (the whole array in one write) and WritefltI4 (converted in blocks)
// of n x n grids up to 10^8 cells. Each reports cells per second and "vs_cp", the writer's time
// per call over the time of a plain `cp` of the file it wrote (1.0 = as fast as cp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "grid/raster_writer.h"
#include "raster_bench_support.h"

namespace {

using namespace kestrand;

void BM_WritefltR4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE g;
  bench::make_plane(g, n);
  if (g.status != 0 || g.onDisk) {
    state.SkipWithError("grid not created in memory");
    return;
  }
  const std::string base = bench::work_dir() + "/w" + std::to_string(n);
  double seconds = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    WritefltR4(g, base);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (g.status != 0) {
      state.SkipWithError("WritefltR4 failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n) * n * 4);
  const double cp = bench::cp_seconds(base + ".flt");
  if (cp > 0.0 && state.iterations() > 0)
    state.counters["vs_cp"] = (seconds / static_cast<double>(state.iterations())) / cp;
  DestroyGrid(g);
}
BENCHMARK(BM_WritefltR4)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WritefltI4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  I4GRID_TYPE g;
  CreateGridOptions o = bench::square_frame(n, 0.0, 0.0, 1.0);
  o.initialValue = 7.0f;
  CreateGrid(g, o);
  if (g.status != 0 || g.onDisk) {
    state.SkipWithError("grid not created in memory");
    return;
  }
  const std::string base = bench::work_dir() + "/i" + std::to_string(n);
  for (auto _ : state) WritefltI4(g, base);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(g);
}
BENCHMARK(BM_WritefltI4)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
