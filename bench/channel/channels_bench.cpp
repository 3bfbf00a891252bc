// Channel numbering, distances and Strahler orders on synthetic river networks of 10^5, 10^6 and
// 10^7 nodes (bench_networks.h), and the stable index sort on as many values. Each reports nodes
// (or values) per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_networks.h"
#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/channels.h"
#include "platform/sorting.h"

namespace {

using namespace kestrand;
using kestrand::bench::network;

// The network is fetched before the timed loop, so building it is not measured. The list is shared
// by the benchmarks of the same size and keeps what GetChannels writes to it; asking for another
// size destroys it, so the reference must not outlive this run.
void BM_GetChannels(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = network(state.range(0));
  for (auto _ : state) {
    GetChannels(list, nullptr, true, true, true);
    if (list.status != 0) state.SkipWithError("GetChannels failed");
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_GetChannels)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_CalcStrahlerOrder(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = network(state.range(0));
  // Run once outside the timed loop, so its cost stays out of the reported rate.
  GetChannels(list, nullptr, false, false, true);
  for (auto _ : state) {
    // Node 1 is the outlet of the first network; resetting it makes every pass start from the same
    // order there.
    list.node[1].order = -1;
    CalcStrahlerOrder(list, 100.0f);
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_CalcStrahlerOrder)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_CountUpstream(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = network(state.range(0));
  for (auto _ : state) {
    std::int64_t count = 0;
    // Outlets are the nodes with down 0: for 100000 nodes they are 1, 1001, 2001 and so on to
    // 99001. The scan that finds them is timed too.
    for (std::int64_t i = 1; i <= list.nnodes; ++i)
      if (list.node[i].down == 0) list.CountUpstream(i, count);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_CountUpstream)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_SortIndexR4(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(0, 9999);
  std::vector<float> values(n);
  // Whole numbers from 0 to 9999 force many ties, about ten per value at 100000 entries, so equal
  // keys are common in the sort.
  for (float& v : values) v = static_cast<float>(d(rng));
  std::vector<std::int32_t> index(n);
  for (auto _ : state) {
    SortIndexR4(values, index);
    benchmark::DoNotOptimize(index.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_SortIndexR4)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
