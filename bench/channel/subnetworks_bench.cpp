// Pruning a node list to its flagged nodes and copying its flagged trees into a prepared list, on
// the synthetic networks of bench_networks.h (10^5 and 10^6 nodes) with one network in seven and
// the upper tenth of every other network unflagged. Each reports nodes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>

#include "bench_networks.h"
#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/subnetworks.h"
#include "platform/console.h"

namespace {

using namespace kestrand;
using kestrand::bench::network;

// Unflags one network in seven and, in the others, the nodes made last (the upper tenth).
void flag_network(CHANNELNODELIST_TYPE& list) {
  const std::int64_t perNetwork = std::max<std::int64_t>(list.nnodes / 100, 1);
  for (std::int64_t i = 1; i <= list.nnodes; ++i) {
    const std::int64_t network = (i - 1) / perNetwork, offset = (i - 1) % perNetwork;
    list.node[i].flag = network % 7 != 0 && offset < perNetwork * 9 / 10;
  }
}

// The node count of the flagged trees, as a caller sizes the target list.
std::int64_t flagged_tree_nodes(const CHANNELNODELIST_TYPE& list) {
  std::int64_t count = 0;
  for (std::int64_t i = 1; i <= list.nnodes; ++i) {
    const CHANNELNODE_TYPE& nd = list.node[i];
    if (!nd.flag || nd.down < 0 || (nd.down > 0 && list.node[nd.down].flag)) continue;
    bool above = false;
    for (std::int64_t u : nd.up) above = above || list.IsFlagged(u);
    if (above) list.CountUpstream(i, count, true);
  }
  return count;
}

void BM_PruneToFlaggedNodes(benchmark::State& state) {
  const CHANNELNODELIST_TYPE& source = network(state.range(0));
  CHANNELNODELIST_TYPE list;
  for (auto _ : state) {
    state.PauseTiming();
    list = source;
    flag_network(list);
    state.ResumeTiming();
    PruneToFlaggedNodes(list);
    benchmark::DoNotOptimize(list.node[1].num_up);
  }
  state.SetItemsProcessed(state.iterations() * source.nnodes);
}
BENCHMARK(BM_PruneToFlaggedNodes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ClipFlaggedNodes(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = network(state.range(0));
  flag_network(list);
  const std::int64_t count = flagged_tree_nodes(list);
  std::ostringstream quiet;
  console().set_output(&quiet);
  CHANNELNODELIST_TYPE sub;
  for (auto _ : state) {
    state.PauseTiming();
    sub.FreeNodeArray();
    sub.Initialize(count);
    quiet.str(std::string());
    state.ResumeTiming();
    ClipFlaggedNodes(list, sub, nullptr, true, true, true);
    if (sub.status != 0) state.SkipWithError("ClipFlaggedNodes failed");
  }
  console().set_output(nullptr);
  list.SetAllFlags(false);
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_ClipFlaggedNodes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
