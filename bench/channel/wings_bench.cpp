// Drainage wings over the size ladder (512^2, 2048^2, 8192^2 cells), in cells per second, on a
// synthetic "herringbone" D8 layer: channels run east along every 256th row, the hillslope cells
// between them drain toward the nearer channel, straight in even columns and diagonally in odd
// ones (so paths merge and every wing is a tree), and every channel cell is a node. The wing grid
// alone, and with the flow-distance and slope grids.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "channel/inflow/wings.h"
#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"

namespace {

using namespace kestrand;

constexpr int kSpacing = 256;
constexpr double kCell = 10.0;

struct Herringbone {
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE list;

  explicit Herringbone(int n) {
    dem.SetHeader(n, n, 0.0, 0.0, kCell);
    CreateGridOptions o;
    o.templateHeader = &dem;
    o.initialValue = 0.0f;
    CreateGrid(dem.D8, o);
    CreateGrid(dem.elev, o);
    std::int64_t nodes = 0;
    for (int r = 1; r <= n; ++r) {
      // Channel rows at kSpacing / 2, kSpacing / 2 + kSpacing, ...; the last one also takes the rows
      // below it.
      const int k = (r - 1) / kSpacing;
      const int channelRow = std::min(k * kSpacing + kSpacing / 2, n);
      std::int32_t* d8 = dem.D8.rowData(r);
      float* elev = dem.elev.rowData(r);
      for (int c = 1; c <= n; ++c) {
        std::int32_t code;
        if (r == channelRow) {
          code = 1;  // east
          ++nodes;
        } else if (r < channelRow) {
          code = c % 2 == 0 ? 7 : 8;  // south, south-east
        } else {
          code = c % 2 == 0 ? 3 : 2;  // north, north-east
        }
        if (c == n && r != channelRow) code = r < channelRow ? 7 : 3;
        d8[c - 1] = code;
        elev[c - 1] = 100.0f + static_cast<float>(std::abs(r - channelRow)) - 0.001f * static_cast<float>(c);
      }
    }
    list.Initialize(nodes);
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, n, n, kCell);
    std::int64_t i = 0;
    for (int r = 1; r <= n; ++r) {
      if (dem.D8.val(1, r) != 1) continue;
      for (int c = 1; c <= n; ++c) {
        CHANNELNODE_TYPE& nd = list.node[++i];
        nd.dem_x = kCell * (c - 1);
        nd.dem_y = kCell * (n - r);
        nd.channel_id = static_cast<std::int32_t>(r);
        nd.down = c == n ? 0 : i + 1;
        if (c > 1) {
          nd.up = {i - 1};
          nd.num_up = 1;
        }
      }
    }
  }
};

void BM_Wings(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Herringbone h(n);
  I4GRID_TYPE wing;
  for (auto _ : state) {
    Wings(h.list, h.dem, wing);
    if (h.list.status != 0) state.SkipWithError("Wings failed");
    benchmark::DoNotOptimize(wing.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_Wings)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_WingsWithDistanceAndSlope(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Herringbone h(n);
  I4GRID_TYPE wing;
  R4GRID_TYPE flow, slope;
  for (auto _ : state) {
    Wings(h.list, h.dem, wing, &flow, &slope);
    if (h.list.status != 0) state.SkipWithError("Wings failed");
    benchmark::DoNotOptimize(slope.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_WingsWithDistanceAndSlope)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
