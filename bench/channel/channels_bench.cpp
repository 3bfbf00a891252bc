// Channel numbering, distances and Strahler orders on synthetic river networks of 10^5, 10^6 and
// 10^7 nodes, and the stable index sort on as many values. The networks are made at run time from
// a fixed seed: 100 outlets, each network grown by adding every node above the one made before it
// (long channels) or, one time in twenty, above any earlier node of the network (a junction).
// Each reports nodes (or values) per second.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "channel/channel_node_list.h"
#include "channel/channels.h"
#include "channel/sort_index.h"

namespace {

using namespace kestrand;

std::unique_ptr<CHANNELNODELIST_TYPE> make_network(std::int64_t n) {
  auto list = std::make_unique<CHANNELNODELIST_TYPE>();
  list->Initialize(n);
  list->SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100000, 100000, 10.0);
  std::mt19937_64 rng(20240611);
  const std::int64_t perNetwork = std::max<std::int64_t>(n / 100, 1);
  std::int64_t first = 1;
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list->node[i];
    if ((i - 1) % perNetwork == 0) {
      first = i;
      nd.down = 0;
      nd.dem_x = 10.0 * static_cast<double>(i);
      continue;
    }
    const std::int64_t parent =
        rng() % 20 == 0 ? first + static_cast<std::int64_t>(rng() % (i - first)) : i - 1;
    const CHANNELNODE_TYPE& p = list->node[parent];
    const bool north = rng() % 2 == 0;
    nd.dem_x = p.dem_x + (north ? 0.0 : 10.0);
    nd.dem_y = p.dem_y + (north ? 10.0 : 0.0);
    nd.down = parent;
    list->node[parent].up.push_back(i);
  }
  // Contributing area: every node counts itself and everything above it (parents come first).
  for (std::int64_t i = n; i >= 1; --i) {
    CHANNELNODE_TYPE& nd = list->node[i];
    nd.area += 1.0f;
    nd.num_up = static_cast<std::int32_t>(nd.up.size());
    if (nd.down > 0) list->node[nd.down].area += nd.area;
  }
  list->OrderUpstreamByArea();
  return list;
}

CHANNELNODELIST_TYPE& network(std::int64_t n) {
  static std::map<std::int64_t, std::unique_ptr<CHANNELNODELIST_TYPE>> made;
  auto& slot = made[n];
  if (!slot) {
    made.clear();  // one network at a time: 10^7 nodes take several gigabytes
    made[n] = make_network(n);
    return *made[n];
  }
  return *slot;
}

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
  GetChannels(list, nullptr, false, false, true);
  for (auto _ : state) {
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
