// The whole Mirrabel run on a synthetic valley of 4000 x 4000 cells (one reach along the middle row,
// two planar hillslopes of two severity zones): control file to output grids, in-process, the
// console silenced. Cells per second and the process's peak memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "edge_bench_support.h"
#include "mirrabel/mirrabel.h"
#include "mirrabel/tests/valley_fixture.h"
#include "platform/run_stop.h"
#include "valley_bench_support.h"

namespace {

using namespace kestrand::mirrabel;

// Writes the valley grids, the channel polygon, the reach shapefile and a control file into a
// temporary folder, then times the program's run on them through run_main. The console is
// redirected to local streams and a drive variable is set for the duration of the loop, and both
// are undone afterwards. A failure to write the inputs returns before either is changed.
void BM_MirrabelValley(benchmark::State& state) {
  bench::TempFolder dir;
  valley::ValleySpec spec;
  spec.ncols = static_cast<std::int32_t>(state.range(0));
  // For 4000 columns this makes 4001 rows, an odd number, so that there is a single middle row.
  spec.nrows = spec.ncols + 1;
  spec.upper_rows = spec.nrows / 4;
  const std::string data = bench::in_folder(dir.path, "data");
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(bench::in_folder(dir.path, "work/Kestrand/WEPP"));
  const auto strip = valley::valley_strip(spec);
  bool ok = !dir.path.empty() && valley::write_valley_grids(data + "/", "v1", spec) &&
            bench::write_polygon(data + "/cw_v1", {strip.first}, {strip.second}) &&
            bench::write_reach_shapefile(data + "/reaches", valley::valley_reaches(spec));
  std::ofstream(bench::in_folder(dir.path, "work/Kestrand/WEPP/input.txt"))
      << "c:\\data\\\nv1\nreaches\nfuel\nflame\n";
  if (!ok) {
    state.SkipWithError("cannot write the valley");
    return;
  }
  setenv("KESTRAND_DRIVE_C", dir.path.c_str(), 1);
  std::ostringstream quiet;
  std::istringstream no_input;
  kestrand::console().set_output(&quiet);
  kestrand::console().set_input(&no_input);
  int status = 0;
  for (auto _ : state) {
    MirrabelData d;
    d.console = &kestrand::console();
    status = kestrand::run_main([&] { return run(std::vector<std::string>{}, d); });
    // Drops the captured console text so that it does not pile up from pass to pass.
    quiet.str(std::string());
  }
  // The console holds pointers to the local streams, so they are detached before those go out of
  // scope.
  kestrand::console().set_output(nullptr);
  kestrand::console().set_input(nullptr);
  unsetenv("KESTRAND_DRIVE_C");
  if (status != 0) state.SkipWithError("the run stopped");
  const double cells = static_cast<double>(spec.ncols) * static_cast<double>(spec.nrows);
  state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = bench::peak_memory_mb();
}
BENCHMARK(BM_MirrabelValley)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
