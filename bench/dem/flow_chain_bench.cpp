// Speed of the DEM conditioning chain and its own stages, on synthetic grids made from fixed seeds:
//   BM_ChannelMaskDepths     the channel-mask depth pass on an 8192^2 mask with a 25-cell radius;
//                            channel cells along every `spacing`-th row and column. Its cost
//                            follows channel cells x disc (counter `disc_ops`), not cells x window.
//   BM_AccumulateFlowSnake   `AccumulateFlow` on an n x n DEM whose flow snakes through every cell
//                            (row by row, ending at cell (1, 1)), every cell a candidate: the climb,
//                            the trace and the area walk each go n^2 cells deep (1.6 x 10^7 at
//                            4000^2) on their explicit stacks; cells per second at 2000^2 and
//                            4000^2 show linear time.
//   BM_DemChain              the whole chain (InitFlowDirection, FlowDirection, AccumulateFlow) on
//                            a 10000^2 DEM (10^8 cells) read from a temporary .flt: a plane with many
//                            small depressions and large flats. Counters: seconds and peak resident
//                            memory (GB) of each stage (the peak is reset between stages).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/quiet_console.h"
#include "bench/support/seeded_noise.h"
#include "dem/channel_masks.h"
#include "dem/dem.h"
#include "dem/dem_setup.h"
#include "dem/flow_accumulation.h"
#include "dem/flow_direction.h"
#include "grid/grid_access.h"
#include "platform/console.h"
#include "platform/endian.h"

namespace kestrand {
namespace {

using bench::mix;
using bench::QuietConsole;
using bench::unit;

constexpr float kPiF = 3.14159265f;

// Peak resident memory since the last reset, in GB; the reset clears the kernel's high-water mark.
void reset_peak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}
double peak_gb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / (1024.0 * 1024.0);
  return 0.0;
}

void BM_ChannelMaskDepths(benchmark::State& state) {
  const int n = 8192;
  const int spacing = static_cast<int>(state.range(0));
  GRID_HEADER frame;
  frame.SetHeader(n, n, 0.0, 0.0, 10.0);
  I1GRID_TYPE ichan;
  R4GRID_TYPE grad, chan;
  CreateGrid(ichan, {.templateHeader = &frame, .initialValue = 0.0f});
  CreateGrid(grad, {.templateHeader = &frame, .initialValue = 0.05f});
  std::int64_t channel = 0;
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c)
      if (r % spacing == 0 || c % spacing == 0) {
        ichan.val(c, r) = 1;
        ++channel;
      }
  for (auto _ : state) {
    state.PauseTiming();
    CreateGrid(chan, {.templateHeader = &frame, .initialValue = 0.0f});
    state.ResumeTiming();
    add_channel_mask_depths(ichan, grad, chan, 25, 10.0f, 1.0f, 0.1f);
    benchmark::DoNotOptimize(chan.cells.data());
  }
  const double disc = 1961.0;  // offsets with dj^2 + di^2 < 625
  state.counters["channel_cells"] = static_cast<double>(channel);
  state.counters["disc_ops"] =
      benchmark::Counter(static_cast<double>(channel) * disc, benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_ChannelMaskDepths)->Arg(256)->Arg(64)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

// The snake: path position p = (r - 1) n + (c - 1) on odd rows, (r - 1) n + (n - c) on even rows;
// each cell flows to the cell one position earlier, cell (1, 1) off the grid to the north.
float snake_angle(int c, int r, int n) {
  const bool odd = r % 2 == 1;
  const bool first = odd ? c == 1 : c == n;
  if (first) return 0.0f;
  return odd ? 3.0f * kPiF / 2.0f : kPiF / 2.0f;
}

void BM_AccumulateFlowSnake(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QuietConsole quiet;
  std::int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dem_module_state().reset();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrand_snake_bench";
    std::filesystem::create_directories(dir);
    DEM_TYPE dem;
    dem.SetHeader(n, n, 0.0, 0.0, 10.0);
    dem.path = dir.string() + "/";
    dem.DEMID = "snake";
    CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f});
    CreateGrid(dem.grad, {.templateHeader = &dem, .initialValue = 0.1f});
    CreateGrid(dem.plan, {.templateHeader = &dem, .initialValue = 0.0f});
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) dem.aspect.val(c, r) = snake_angle(c, r, n);
    DEM_SetupSettings& s = dem_module_state().settings;
    s.useSpecificArea = false;
    s.areaSlopeLow = s.areaSlopeHigh = 50.0f;  // 50 cells at a gradient of 0.1
    s.slopeExponent = 2.0f;
    s.lowGradLimit = 0.25f;
    s.highGradLimit = 0.4f;
    s.gradRange = 0.15f;
    s.minFlowLength = 30.0f;
    DEM_TYPE& d0 = dem_module_state().DEM0;
    copy_grid_header(d0, dem);
    CreateGrid(d0.elev, {.templateHeader = &dem, .initialValue = 100.0f});
    state.ResumeTiming();
    AccumulateFlow(dem);
    state.PauseTiming();
    if (dem.status != 0) state.SkipWithError("AccumulateFlow failed");
    std::ifstream f(dir / "basenode_snake.dat", std::ios::binary);
    unsigned char b[16] = {};
    f.read(reinterpret_cast<char*>(b), 16);
    nodes = get_le<std::int64_t>(b + 8);
    std::filesystem::remove_all(dir);
    dem_module_state().reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_AccumulateFlowSnake)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The 10^8-cell DEM: a plane falling south-east, a pit of 1 to 3 cells 0.5 to 20 deep every 8 cells
// in each direction, and a flat of 200 x 200 cells (at the level of its lowest corner) every 1000.
float chain_surface(int c, int r, int n) {
  int rr = r, cc = c;
  const bool flat = (c % 1000) >= 400 && (c % 1000) < 600 && (r % 1000) >= 400 && (r % 1000) < 600;
  if (flat) {
    rr = (r / 1000) * 1000 + 599;
    cc = (c / 1000) * 1000 + 599;
  }
  const float plane = 100.0f + 0.05f * static_cast<float>(n - rr) + 0.02f * static_cast<float>(n - cc);
  if (flat) return plane;
  const int pc = c / 8, pr = r / 8;
  const int size = 1 + static_cast<int>(3.0f * unit(23, pc, pr));
  const int ic = c % 8 - 2, ir = r % 8 - 2;
  if (ic < 0 || ir < 0 || ic >= size || ir >= size) return plane + 0.01f * unit(31, c, r);
  return plane - 0.5f - 19.5f * unit(29, pc, pr);
}

void BM_DemChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrand_chain_bench";
  std::filesystem::create_directories(dir);
  {
    std::ofstream h(dir / "elev_syn.hdr");
    h << "ncols " << n << "\nnrows " << n << "\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_VALUE -9999\n"
      << "byteorder LSBFIRST\n";
    std::ofstream f(dir / "elev_syn.flt", std::ios::binary);
    std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= n; ++c) put_le<float>(row.data() + 4 * (c - 1), chain_surface(c, r, n));
      f.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    std::ofstream k(dir / "chain.txt");
    k << "PATH: " << dir.string() << "/\nDEM ID: syn\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
      << "AREA SLOPE THRESHOLD HIGH GRADIENT: 1000\n";
  }
  QuietConsole quiet;
  double t[3] = {0, 0, 0}, peak[3] = {0, 0, 0};
  for (auto _ : state) {
    dem_module_state().reset();
    DEM_TYPE dem;
    dem.lengthScale = 30.0;
    auto stage = [&](int k, auto fn) {
      reset_peak();
      const auto t0 = std::chrono::steady_clock::now();
      fn();
      t[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      peak[k] = peak_gb();
      if (dem.status != 0) state.SkipWithError("stage failed");
    };
    stage(0, [&] { InitFlowDirection(dem, (dir / "chain.txt").string()); });
    stage(1, [&] { FlowDirection(dem); });
    stage(2, [&] { AccumulateFlow(dem); });
    DestroyDEM(dem);
    dem_module_state().reset();
  }
  std::filesystem::remove_all(dir);
  const char* names[3] = {"setup", "flowdir", "accum"};
  for (int k = 0; k < 3; ++k) {
    state.counters[std::string(names[k]) + "_s"] = t[k];
    state.counters[std::string(names[k]) + "_GB"] = peak[k];
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_DemChain)->Arg(2048)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace kestrand
