// Inflow grids and node sums over the size ladder (512^2, 2048^2, 8192^2 cells) and a DEM of 10^8
// cells (10000^2), in cells per second with the peak resident memory, on a synthetic "herringbone"
// of flow angles: channels run east along every 256th row, the hillslope cells between them drain
// toward the nearer channel, straight in even columns and diagonally in odd ones (so paths merge
// and every channel node receives a tree from both banks), and every channel cell is a node.
// `BuildInflowGrids` (D8 from the angles, side scan, trace, both files written into a temporary
// folder), then `GetInflow` of one continuous raster summed down the network; the class set-up
// `InitInFlow` (D8: the grids built anew and counted by class) and `SumInFlow` (both files streamed
// row by row).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "bench/support/herringbone.h"
#include "bench/support/quiet_console.h"
#include "channel/inflow/inflow_classes.h"
#include "channel/inflow/inflow_grids.h"
#include "channel/inflow/node_inflow.h"
#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "platform/console.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;

using bench::Herringbone;

double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A folder of its own for the written pair, removed afterwards.
struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrand_inflow_XXXXXX").string();
    path = mkdtemp(pattern.data()) != nullptr ? pattern + "/" : std::string();
  }
  ~Folder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

// A continuous raster on the DEM's frame: a gentle ramp with a nodata cell in every 97th.
void fill_ramp(R4GRID_TYPE& values, const DEM_TYPE& dem) {
  CreateGrid(values, {.templateHeader = &dem, .initialValue = 0.0f});
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(values.cells.size()); ++i)
    values.cells[static_cast<size_t>(i)] = i % 97 == 0 ? -9999.0f : static_cast<float>(i % 1000) * 0.01f;
}

void BM_BuildInflowGrids(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Folder folder;
  Herringbone h(n, folder.path);
  QuietConsole quiet;
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  for (auto _ : state) {
    BuildInflowGrids(h.list, inflowL, channelID, h.dem);
    if (h.list.status != 0) state.SkipWithError("BuildInflowGrids failed");
    benchmark::DoNotOptimize(channelID.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_BuildInflowGrids)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GetInflowContinuous(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Folder folder;
  Herringbone h(n, folder.path);
  QuietConsole quiet;
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  BuildInflowGrids(h.list, inflowL, channelID, h.dem);
  if (h.list.status != 0) {
    state.SkipWithError("BuildInflowGrids failed");
    return;
  }
  DestroyGrid(h.dem.aspect);
  R4GRID_TYPE values;
  fill_ramp(values, h.dem);
  for (auto _ : state) {
    GetInflow(h.list, values, channelID, inflowL,
              {.contributing = true, .buffer = 100.0f, .count_cells = true});
    if (h.list.status != 0) state.SkipWithError("GetInflow failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_GetInflowContinuous)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_InitInFlowD8(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Folder folder;
  Herringbone h(n, folder.path);
  QuietConsole quiet;
  for (auto _ : state) {
    InitInFlow(h.list, "bench", h.dem, 3, true);
    if (h.list.status != 0) state.SkipWithError("InitInFlow failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_InitInFlowD8)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_SumInFlow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Folder folder;
  Herringbone h(n, folder.path);
  QuietConsole quiet;
  InitInFlow(h.list, "bench", h.dem, 3, true);
  if (h.list.status != 0) {
    state.SkipWithError("InitInFlow failed");
    return;
  }
  DestroyGrid(h.dem.aspect);
  R4GRID_TYPE values;
  fill_ramp(values, h.dem);
  for (auto _ : state) {
    SumInFlow(h.list, "bench", values, true);
    if (h.list.status != 0) state.SkipWithError("SumInFlow failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_SumInFlow)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
