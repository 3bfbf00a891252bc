// Speed of the road-runoff build's flow accumulation (`roadbuild::AccumulateFlow`), cells per
// second over the size ladder 512^2, 2048^2, 8192^2 and a 10000^2 DEM (10^8 cells), all made in
// memory from fixed seeds: a tilted plane falling south-east whose flow angles carry noise (so
// flow splits between two receivers everywhere), a gradient of 0.02 to 0.3, plan curvatures
// of either sign, and an initiation point (mark 3, 3 x 3 cells) every 64 cells in both directions.
// The threshold, qualification, accumulation and node passes all run; the check grids, accum_ and
// the base-node file are written to a temporary folder (writing counts in the time). Counter:
// nodes written.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/quiet_console.h"
#include "bench/support/seeded_noise.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "variants/roadbuild/road_flow_accumulation.h"

namespace kestrand {
namespace {

using bench::mix;
using bench::QuietConsole;
using bench::unit;

constexpr float kPiF = 3.14159265f;

void BM_RoadAccumulateFlowTiltedPlane(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QuietConsole quiet;
  std::int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrand_roadbuild_bench";
    std::filesystem::create_directories(dir);
    DEM_ModuleState module;
    roadbuild::FlowContext context;
    context.module = &module;
    DEM_TYPE dem;
    dem.SetHeader(n, n, 0.0, 0.0, 10.0);
    dem.path = dir.string() + "/";
    dem.DEMID = "plane";
    CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f});
    CreateGrid(dem.grad, {.templateHeader = &dem});
    CreateGrid(dem.plan, {.templateHeader = &dem});
    CreateGrid(module.initMask, {.templateHeader = &dem, .initialValue = 0.0f});
    for (int r = 1; r <= n; ++r) {
      float* a = dem.aspect.rowData(r);
      float* g = dem.grad.rowData(r);
      float* p = dem.plan.rowData(r);
      for (int c = 1; c <= n; ++c) {
        a[c - 1] = 0.75f * kPiF + 0.8f * (unit(1, c, r) - 0.5f);
        g[c - 1] = 0.02f + 0.28f * unit(2, c, r);
        p[c - 1] = unit(3, c, r) - 0.3f;
      }
    }
    for (int r = 32; r <= n - 1; r += 64)
      for (int c = 32; c <= n - 1; c += 64)
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc) module.initMask.val(c + dc, r + dr) = roadbuild::kInitPointMark;
    module.useInitMask = true;
    DEM_SetupSettings& s = module.settings;
    s.useSpecificArea = false;
    s.areaSlopeLow = 200.0f;
    s.areaSlopeHigh = 50.0f;
    s.slopeExponent = 2.0f;
    s.lowGradLimit = 0.1f;
    s.highGradLimit = 0.2f;
    s.gradRange = 0.1f;
    s.minFlowLength = 30.0f;
    copy_grid_header(module.DEM0, dem);
    CreateGrid(module.DEM0.elev, {.templateHeader = &dem, .initialValue = 100.0f});
    state.ResumeTiming();
    roadbuild::AccumulateFlow(context, dem);
    state.PauseTiming();
    if (dem.status != 0) state.SkipWithError("AccumulateFlow failed");
    std::ifstream f(dir / "basenode_plane.dat", std::ios::binary);
    unsigned char b[16] = {};
    f.read(reinterpret_cast<char*>(b), 16);
    nodes = get_le<std::int64_t>(b + 8);
    DestroyDEM(dem);
    context.reset();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_RoadAccumulateFlowTiltedPlane)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace kestrand
