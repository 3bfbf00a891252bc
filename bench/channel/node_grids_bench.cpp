// The node list on the DEM grid over the size ladder (512^2, 2048^2, 8192^2 cells): the node-ID grid
// of one node per cell on every fourth row, and the outlet watersheds of a DEM draining south (one
// outlet per column on the southern row), in cells per second; and the gentle-segment flags on one
// channel of 10^6 nodes whose gradients never qualify (the case that re-walked the channel from
// its start node at every node), in nodes per second.
#include <benchmark/benchmark.h>

#include "channel/attributes/gentle_segments.h"
#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/node_grids.h"
#include "dem/dem.h"

namespace {

using namespace kestrand;

// Nodes on every fourth row of an n x n frame of 10 m cells, one per cell.
void row_nodes(CHANNELNODELIST_TYPE& list, int n) {
  const std::int64_t count = static_cast<std::int64_t>(n) * (n / 4);
  list.Initialize(count);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, n, n, 10.0);
  std::int64_t k = 0;
  for (int r = 1; r <= n; r += 4) {
    for (int c = 1; c <= n; ++c) {
      CHANNELNODE_TYPE& nd = list.node[++k];
      nd.dem_x = 10.0 * (c - 1);
      nd.dem_y = 10.0 * (n - r);
      nd.down = c == 1 ? 0 : k - 1;
    }
  }
}

void BM_IDgrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CHANNELNODELIST_TYPE list;
  row_nodes(list, n);
  for (auto _ : state) {
    I8GRID_TYPE g = IDgrid(list);
    if (g.status != 0) state.SkipWithError("IDgrid failed");
    benchmark::DoNotOptimize(g.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_IDgrid)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_delineateWatersheds(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 7.0f;  // every cell drains south
  CreateGrid(dem.D8, o);
  CHANNELNODELIST_TYPE list;
  list.Initialize(n);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, n, n, 10.0);
  for (int c = 1; c <= n; ++c) {
    list.node[c].dem_x = 10.0 * (c - 1);
    list.node[c].dem_y = 0.0;
    list.node[c].down = 0;
  }
  I4GRID_TYPE ws;
  for (auto _ : state) {
    delineateWatersheds(list, ws, dem);
    if (ws.status != 0) state.SkipWithError("delineateWatersheds failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_delineateWatersheds)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_FlagGentleSegments(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  CHANNELNODELIST_TYPE list;
  list.Initialize(n);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 10.0);
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.down = i - 1;
    if (i < n) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
    nd.length = 10.0f;
    nd.channel_id = 1;
    nd.gradient.own(0.5f);  // steep everywhere: no node qualifies
  }
  I4GRID_TYPE mask;  // no cells: every node counts as inside
  for (auto _ : state) {
    FlagGentleSegments(list, mask, 15.0f);
    if (list.status != 0) state.SkipWithError("FlagGentleSegments failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlagGentleSegments)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
