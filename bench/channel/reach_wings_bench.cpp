// Speed of the drainage wings of reaches (`WingArea`: the wing grid painted by `delineateWings`,
// then the wing areas counted) on the 512², 2048² and 8192² ladder, over the parallel valleys of
// bench_valleys.h. Every hillslope cell is painted once. Reports cells per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>

#include "bench/channel/bench_valleys.h"
#include "channel/network/channel_network.h"
#include "platform/console.h"

namespace kestrand {
namespace {

using bench::valleys;
using bench::Valleys;

void BM_WingArea(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Valleys& v = valleys(n);
  std::ostringstream quiet;
  console().set_output(&quiet);
  for (auto _ : state) {
    v.net.WingArea(v.dem);
    benchmark::DoNotOptimize(v.net.reach[1].leftWingArea);
  }
  console().set_output(nullptr);
  if (v.net.status != 0) state.SkipWithError("WingArea failed");
  state.counters["reaches"] = static_cast<double>(v.net.RecordCount());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_WingArea)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// The painting alone, into a grid kept between runs.
void BM_DelineateWings(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Valleys& v = valleys(n);
  I4GRID_TYPE wing;
  for (auto _ : state) {
    v.net.delineateWings(wing, v.dem, std::nullopt, true);
    benchmark::DoNotOptimize(wing.cells.data());
  }
  if (wing.status != 0) state.SkipWithError("delineateWings failed");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_DelineateWings)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
