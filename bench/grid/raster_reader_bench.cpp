// Raster reader: ReadGrid of n x n R4 rasters up to 10^8 cells into an R4 grid (one read into the
// cells) and into an I4 grid (converted in blocks), and a clipped read of the central quarter.
// Each reports cells per second; the whole-raster R4 read also reports "vs_cp", its time per call
// over the time of a plain `cp` of the same .flt (1.0 = as fast as cp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "raster_bench_support.h"

namespace {

using namespace kestrand;

// Writes the n x n plane once per size and returns its base name.
std::string raster_of(int n) {
  const std::string base = bench::work_dir() + "/r" + std::to_string(n);
  if (!std::filesystem::exists(base + ".flt")) {
    R4GRID_TYPE g;
    bench::make_plane(g, n);
    WritefltR4(g, base);
    DestroyGrid(g);
  }
  return base;
}

void BM_ReadGridR4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string base = raster_of(n);
  R4GRID_TYPE g;
  double seconds = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ReadGrid(g, base);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (g.status != 0) {
      state.SkipWithError("ReadGrid failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n) * n * 4);
  DestroyGrid(g);
  const double cp = bench::cp_seconds(base + ".flt");
  if (cp > 0.0 && state.iterations() > 0)
    state.counters["vs_cp"] = (seconds / static_cast<double>(state.iterations())) / cp;
}
BENCHMARK(BM_ReadGridR4)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadGridIntoI4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string base = raster_of(n);
  I4GRID_TYPE g;
  for (auto _ : state) ReadGrid(g, base);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  DestroyGrid(g);
}
BENCHMARK(BM_ReadGridIntoI4)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadGridClipped(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string base = raster_of(n);
  GRID_HEADER clip;
  clip.SetHeader(n / 2, n / 2, 500000.0 + 10.0 * (n / 4), 4000000.0 + 10.0 * (n / 4), 10.0);
  R4GRID_TYPE g;
  for (auto _ : state) ReadGrid(g, base, &clip);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n / 2) * (n / 2));
  DestroyGrid(g);
}
BENCHMARK(BM_ReadGridClipped)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
