// Speed of the older flow accumulation's upslope visitors on the flow angles of a V-shaped valley
// held in memory (up to about 10^8 cells), called as the accumulation calls them: in raster order
// for every cell with an angle and no area yet. The floor carries a channel-initiation threshold of
// 500 cells and every step counts toward the minimum length, so channel cells are linked and their
// node records written to a file in a temporary folder. Reports cells per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "older_dem_bench_support.h"
#include "variants/oldclass/upslope_accumulation.h"

namespace kestrand::oldclass {
namespace {

template <bool Convergence>
void BM_UpslopeVisitors(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kestrand_upslope_bench_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  DEM_TYPE dem;
  bench::make_valley_angles(dem, n);
  R4GRID_TYPE angles;
  dem.aspect.cloneR4(angles);
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 0.0f;
  CreateGrid(dem.area, o);
  CreateGrid(dem.plan, o);
  CreateGrid(dem.elev, o);
  R4GRID_TYPE check;
  CreateGrid(check, o);
  BinaryFile nodes;
  nodes.create((dir / "basenode_b.dat").string());
  std::int64_t recordNumber = 0;
  OlderFlowContext context;
  context.minimumThresholdFlowLength = 1.0f;
  const int floor = (n + 1) / 2;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(dem.area.cells.begin(), dem.area.cells.end(), 0.0f);
    std::fill(check.cells.begin(), check.cells.end(), 0.0f);
    for (int r = 1; r <= n; ++r) check.val(floor, r) = 500.0f;
    dem.aspect.cells = angles.cells;
    recordNumber = 0;
    state.ResumeTiming();
    UpslopeHost host{dem, check, nodes, recordNumber, context};
    for (int r = 1; r <= n; ++r) {
      const float* a = dem.aspect.rowData(r);
      const float* area = dem.area.rowData(r);
      for (int c = 1; c <= n; ++c) {
        if (a[c - 1] < 0.0f || area[c - 1] != 0.0f) continue;
        float length = 0.0f;
        if (Convergence) {
          AccumulateUpslopeConvergence(host, c, r, length);
        } else {
          AccumulateUpslopeDescent(host, c, r, length);
        }
      }
    }
  }
  if (dem.area.val(floor, n) < static_cast<float>(n)) state.SkipWithError("the floor did not accumulate");
  state.counters["nodes"] = static_cast<double>(recordNumber);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  nodes.close();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

BENCHMARK_TEMPLATE(BM_UpslopeVisitors, false)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_UpslopeVisitors, true)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand::oldclass
