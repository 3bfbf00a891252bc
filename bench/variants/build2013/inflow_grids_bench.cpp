// The 2013 build's inflow-grid builder (`build2013::BuildInflowGrids`: D8 from the flow angles,
// side scan, upslope trace, both files written), in cells per second:
//   BM_BuildInflowGrids2013Jacksboro  the Jacksboro sample's node list (examples/jacksboro, built
//                                     once per process by the DEM chain and CreateChannelNodeList;
//                                     the flow angles are read from ang_jb on every build)
//   BM_BuildInflowGrids2013Herringbone/n  the synthetic herringbone of n x n cells (bench/support,
//                                     flow angles in memory): 512^2, 2048^2, 8192^2 and about 10^8
//                                     cells (10000^2, some 2.5 GB); one size alone with, for example,
//                                     --benchmark_filter=Herringbone/2048
// Counter peak_MB: the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/herringbone.h"
#include "bench/support/jacksboro_chain.h"
#include "bench/support/quiet_console.h"
#include "bench/support/seeded_noise.h"
#include "channel/nodes/node_list_construction.h"
#include "dem/dem.h"
#include "variants/build2013/inflow_grids.h"

namespace {

using namespace kestrand;

double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The Jacksboro folder with its node list, made once per process.
struct Jacksboro {
  std::filesystem::path dir;
  CHANNELNODELIST_TYPE list;
  std::int64_t cells = 0;
  std::string failure;

  Jacksboro() {
    bench::QuietConsole quiet;
    dir = std::filesystem::temp_directory_path() / ("kestrand_inflow2013_jb_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    cells = bench::run_jacksboro_chain(dir, KESTRAND_EXAMPLES);
    if (cells > 0) {
      CreateChannelNodeList(list, {.path = dir.string() + "/", .dataID = std::string("jb")});
      if (list.status != 0) cells = 0;
    }
    if (cells == 0) failure = quiet.sink.str();
  }
  ~Jacksboro() { std::filesystem::remove_all(dir); }
};

void BM_BuildInflowGrids2013Jacksboro(benchmark::State& state) {
  static Jacksboro data;
  if (data.cells == 0) {
    state.SkipWithError(("the Jacksboro node list could not be built:\n" + data.failure).c_str());
    return;
  }
  bench::QuietConsole quiet;
  DEM_TYPE dem;
  dem.path = data.dir.string() + "/";
  dem.DEMID = "jb";
  dem.ReadDEMHeader();
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  for (auto _ : state) {
    build2013::BuildInflowGrids(data.list, inflowL, channelID, dem);
    if (data.list.status != 0) state.SkipWithError("BuildInflowGrids failed");
    benchmark::DoNotOptimize(channelID.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * data.cells);
  state.counters["nodes"] = static_cast<double>(data.list.GetNNodes());
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_BuildInflowGrids2013Jacksboro)->Unit(benchmark::kMillisecond);

void BM_BuildInflowGrids2013Herringbone(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrand_inflow2013_hb_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    bench::Herringbone h(n, dir.string() + "/");
    bench::QuietConsole quiet;
    R4GRID_TYPE inflowL;
    I8GRID_TYPE channelID;
    for (auto _ : state) {
      build2013::BuildInflowGrids(h.list, inflowL, channelID, h.dem);
      if (h.list.status != 0) state.SkipWithError("BuildInflowGrids failed");
      benchmark::DoNotOptimize(channelID.cells.data());
    }
  }
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_BuildInflowGrids2013Herringbone)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
