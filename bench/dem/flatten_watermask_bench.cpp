// Speed of water-body flattening (`FlattenWatermask`, the whole call: the mask raster read onto
// the DEM frame, the three passes over the mask, each body, and the flattened grid written) on a
// tilted plane of 1 m cells, where the search radius is 250 cells. Mask rasters are written to a
// temporary folder once per size:
//   lake_2km   one lake 2 km long and 300 m wide (an ellipse) in the middle of the grid
//   no_water   the same grid without water: the whole-grid passes, the read and the write alone
// over 2560^2, 4096^2, 8192^2 and 10000^2 (about 10^8) cells. The difference between the two is
// the lake's own work, which stays put as the grid grows. Reports grid cells per second and, as
// counters, the bodies and the centre-line cells lowered.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "dem/flatten_watermask.h"
#include "grid/raster_writer.h"
#include "platform/console.h"

namespace kestrand {
namespace {

// A folder of its own for the run's rasters, removed at exit.
struct BenchFolder {
  std::filesystem::path path;
  BenchFolder() {
    path = std::filesystem::temp_directory_path() / ("kestrand_flatten_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
BenchFolder& folder() {
  static BenchFolder f;
  return f;
}

bool in_lake(int c, int r, int n) {
  const double dx = (c - 0.5 * n) / 1000.0;
  const double dy = (r - 0.5 * n) / 150.0;
  return dx * dx + dy * dy <= 1.0;
}

// The mask raster of one size and kind; written once.
std::string mask_of_size(int n, bool lake) {
  const std::string name = (folder().path / ((lake ? "lake_" : "dry_") + std::to_string(n))).string();
  if (!std::filesystem::exists(name + ".flt")) {
    GRID_HEADER frame;
    frame.SetHeader(n, n, 0.0, 0.0, 1.0);
    R4GRID_TYPE mask;
    CreateGrid(mask, {.templateHeader = &frame, .initialValue = 0.0f});
    if (lake) {
      for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
          if (in_lake(c, r, n)) mask.val(c, r) = 1.0f;
    }
    WritefltR4(mask, name);
  }
  return name;
}

const std::vector<float>& plane_of_size(int n) {
  static int size = 0;
  static std::vector<float> cells;
  if (size != n) {
    size = n;
    cells.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c)
        cells[static_cast<size_t>(r - 1) * n + (c - 1)] = 500.0f + 0.001f * static_cast<float>(n - r + c);
  }
  return cells;
}

void BM_Flatten(benchmark::State& state, bool lake) {
  const int n = static_cast<int>(state.range(0));
  const std::string maskName = mask_of_size(n, lake);
  const std::vector<float>& plane = plane_of_size(n);
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 1.0);
  dem.path = folder().path.string() + "/";
  dem.DEMID = "bench";
  CreateGrid(dem.elev, {.templateHeader = &dem});
  std::ostringstream sink;
  console().set_output(&sink);
  WaterBodyCounts counts;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(plane.begin(), plane.end(), dem.elev.cells.begin());
    dem_module_state().reset();
    sink.str(std::string());
    state.ResumeTiming();
    FlattenWatermask(dem, maskName);
    counts = last_water_body_counts();
  }
  console().set_output(nullptr);
  if (dem.status != 0) state.SkipWithError("FlattenWatermask failed");
  dem_module_state().reset();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.counters["bodies"] = static_cast<double>(counts.bodies);
  state.counters["lowered"] = static_cast<double>(counts.lowered);
}

void BM_FlattenLake2km(benchmark::State& state) {
  BM_Flatten(state, true);
}
void BM_FlattenNoWater(benchmark::State& state) {
  BM_Flatten(state, false);
}

BENCHMARK(BM_FlattenLake2km)
    ->Arg(2560)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_FlattenNoWater)
    ->Arg(2560)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace kestrand
