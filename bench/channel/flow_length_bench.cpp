// Speed of the flow length to the channel (`FlowLength`: the channel mask, then every hillslope
// cell traced upslope from the channel cell it drains to, with its path length and mean slope) on
// the 512², 2048² and 8192² ladder, over the parallel valleys of bench_valleys.h. Reports cells
// per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>

#include "bench/channel/bench_valleys.h"
#include "channel/network/channel_network.h"
#include "grid/grid.h"
#include "platform/console.h"

namespace kestrand {
namespace {

void BM_FlowLength(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bench::Valleys& v = bench::valleys(n);
  bench::add_valley_elevations(v);
  R4GRID_TYPE flow, slope;
  I4GRID_TYPE mask;
  std::ostringstream quiet;
  console().set_output(&quiet);
  for (auto _ : state) {
    v.net.FlowLength(v.dem, flow, mask, slope);
    benchmark::DoNotOptimize(flow.cells.data());
  }
  console().set_output(nullptr);
  if (v.net.status != 0) state.SkipWithError("FlowLength failed");
  state.counters["reaches"] = static_cast<double>(v.net.RecordCount());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_FlowLength)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
