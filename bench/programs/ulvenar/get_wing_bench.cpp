// The wing delineation's speed: every wing of a straight channel down the middle of a synthetic
// valley side of 512^2, 2048^2 and 8192^2 cells (one node per row, segments of five nodes, both
// sides), with cover bands across each side and seeded cells without a flow direction, so the fill,
// the runs, the consolidation and the profiles all work. Wing cells per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "bench/support/quiet_console.h"
#include "bench/support/seeded_noise.h"
#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "ulvenar/get_wing.h"
#include "ulvenar/wing_records.h"

namespace {

using namespace kestrand;
using namespace kestrand::ulvenar;

constexpr int kSegmentNodes = 5;

struct ValleySides {
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE list;
  I8GRID_TYPE channelID;
  R4GRID_TYPE inflowL;
  I4GRID_TYPE cover;
  I4GRID_TYPE soil;
  int mid = 0;

  explicit ValleySides(int n) {
    dem.SetHeader(n, n, 0.0, 0.0, 10.0);
    mid = n / 2;
    CreateGrid(dem.aspect, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(dem.grad, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(channelID, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(inflowL, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(cover, {.templateHeader = &dem, .initialValue = 1.0f});
    CreateGrid(soil, {.templateHeader = &dem, .initialValue = 1.0f});
    list.Initialize(n);
    for (int r = 1; r <= n; ++r) {
      CHANNELNODE_TYPE& node = list.node[r];
      node.col = mid;
      node.row = r;
      node.down = r < n ? r + 1 : 0;
      node.channel_id = 1;
      node.length = 10.0f;
      for (int c = 1; c <= n; ++c) {
        const float noise = bench::unit(20131015u, c, r);
        if (c == mid) {
          channelID.val(c, r) = -r;
          continue;
        }
        channelID.val(c, r) = r;
        inflowL.val(c, r) = static_cast<float>((mid - c) * 10.0);
        dem.aspect.val(c, r) = noise < 0.01f ? -1.0f : (c < mid ? 1.5707964f : 4.712389f);
        dem.grad.val(c, r) = 0.1f + 0.2f * noise;
        cover.val(c, r) = 1 + std::abs(c - mid) / 97;  // bands every 97 columns
        soil.val(c, r) = noise < 0.002f ? 2 : 1;
      }
    }
  }
};

void BM_GetWingValleySides(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ValleySides v(n);
  bench::QuietConsole quiet;
  std::int64_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    I4GRID_TYPE wingIds;
    CreateGrid(wingIds, {.templateHeader = &v.dem, .initialValue = 0.0f});
    state.ResumeTiming();
    std::int32_t id = 0;
    DRAINAGEWINGTYPE wing;
    for (int first = 1; first <= n; first += kSegmentNodes) {
      const int last = std::min(n, first + kSegmentNodes - 1);
      for (const char* side : {"R", "L"}) {
        GetWing(wing, ++id, v.list, first, last, v.dem, v.channelID, v.inflowL, wingIds, side, std::nullopt,
                &v.cover, &v.soil, true);
        cells += wing.nCells;
        DestroyWing(wing);
      }
    }
    benchmark::DoNotOptimize(wing.status);
  }
  state.counters["wing_cells_per_s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetWingValleySides)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
