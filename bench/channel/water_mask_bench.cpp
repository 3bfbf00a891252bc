// Water-mask attributes on a synthetic node list of 10^6 nodes (4096 x 4096 cells of 10 m, a
// channel of 4096 nodes along every 16th row, one reach per 64 nodes) and a mask of seeded
// round lakes over about a fifth of the cells, with the usual 500 m radius (a 101 x 101 cell
// window per node when claimed window by window). The mask is read from its file in every run,
// as a user's run does. In nodes per second and cells per second.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "channel/attributes/water_mask.h"
#include "channel/nodes/channel_node_list.h"
#include "grid/grid.h"
#include "grid/raster_writer.h"
#include "platform/console.h"

namespace {

using namespace kestrand;

constexpr int kSize = 4096;
constexpr int kRowStep = 16;
constexpr double kCell = 10.0;

struct LakeCountry {
  std::filesystem::path dir;
  std::string mask;
  CHANNELNODELIST_TYPE list;
  std::int64_t reaches = 0;

  LakeCountry() {
    dir = std::filesystem::temp_directory_path() / ("kestrand_wm_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    mask = (dir / "lakes").string();
    R4GRID_TYPE g;
    CreateGridOptions o;
    o.ncols = kSize;
    o.nrows = kSize;
    o.xmin = 0.0;
    o.ymin = 0.0;
    o.cellsize = kCell;
    o.initialValue = 0.0f;
    CreateGrid(g, o);
    std::mt19937 rng(424242);
    std::uniform_int_distribution<int> centre(1, kSize);
    std::uniform_int_distribution<int> radius(3, 40);
    std::int64_t water = 0;
    while (water < static_cast<std::int64_t>(kSize) * kSize / 5) {
      const int cc = centre(rng), cr = centre(rng), rr = radius(rng);
      for (int r = std::max(1, cr - rr); r <= std::min(kSize, cr + rr); ++r)
        for (int c = std::max(1, cc - rr); c <= std::min(kSize, cc + rr); ++c)
          if ((c - cc) * (c - cc) + (r - cr) * (r - cr) <= rr * rr && g.val(c, r) == 0.0f) {
            g.val(c, r) = 1.0f;
            ++water;
          }
    }
    WritefltR4(g, mask);
    DestroyGrid(g);

    const std::int64_t n = static_cast<std::int64_t>(kSize) * (kSize / kRowStep);
    list.Initialize(n);
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, kSize, kSize, kCell);
    std::int64_t i = 0;
    for (int r = kRowStep / 2; r <= kSize; r += kRowStep) {
      for (int c = 1; c <= kSize; ++c) {
        CHANNELNODE_TYPE& nd = list.node[++i];
        nd.dem_x = kCell * (c - 1);
        nd.dem_y = kCell * (kSize - r);
        nd.channel_id = r;
        nd.length = static_cast<float>(kCell);
        nd.down = c == kSize ? 0 : i + 1;
        if (c > 1) {
          nd.up = {i - 1};
          nd.num_up = 1;
        }
        nd.reach = static_cast<std::int32_t>((i - 1) / 64 + 1);
      }
    }
    reaches = (n + 63) / 64;
  }
  ~LakeCountry() { std::filesystem::remove_all(dir); }
};

void BM_WaterMask(benchmark::State& state) {
  LakeCountry land;
  std::vector<float> area(static_cast<size_t>(land.reaches)), edge(area.size());
  std::ostringstream quiet;
  console().set_output(&quiet);
  for (auto _ : state) {
    WaterMask(land.list, land.mask, 500.0f, area, edge);
    benchmark::DoNotOptimize(area.data());
  }
  console().set_output(nullptr);
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(state.iterations() * land.list.nnodes),
                                                 benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSize) * kSize);
}
BENCHMARK(BM_WaterMask)->Unit(benchmark::kMillisecond);

}  // namespace
