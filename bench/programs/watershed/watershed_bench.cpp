// Speed of a whole watershed run with one outlet pour point by coordinates on a synthetic tilted
// plane that drains every cell south-east to its south-eastern corner (one basin over the whole
// grid): the keyword file, the contributing area at the point, the D8 layer from the flow angles,
// the painting and the raster written. Reports cells per second over the size ladder and a grid of
// 10^8 cells. The layers are written once per size in a temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "grid/grid.h"
#include "grid/raster_writer.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "watershed/watershed.h"

namespace kestrand::watershed {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

// A folder with elev_p.hdr, ang_p and accum_p of an n x n tilted plane of 10 m cells, an (empty)
// reach shapefile and the keyword file; removed at exit.
struct PlaneData {
  fs::path folder;
  std::string input;
  ~PlaneData() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

const PlaneData& plane(int n) {
  static std::map<int, PlaneData> made;
  auto [it, fresh] = made.try_emplace(n);
  PlaneData& d = it->second;
  if (!fresh) return d;
  d.folder = fs::temp_directory_path() / ("kestrand_watershed_bench_" + std::to_string(n));
  fs::create_directories(d.folder);
  const std::string base = d.folder.string() + "/";

  R4GRID_TYPE grid;
  CreateGrid(grid,
             {.ncols = n, .nrows = n, .xmin = 0.0, .ymin = 0.0, .cellsize = 10.0, .initialValue = 0.0f});
  // Flow angles (clockwise from north): south-east, the last row east and the last column south.
  for (int r = 1; r <= n; ++r) {
    float* row = grid.rowData(r);
    for (int c = 1; c <= n; ++c)
      row[c - 1] = static_cast<float>(r == n ? kPi / 2.0 : (c == n ? kPi : 3.0 * kPi / 4.0));
  }
  WritefltR4(grid, base + "ang_p");
  // Only the pour point's area matters for one pour point: every cell holds one cell.
  for (float& v : grid.cells) v = 1.0f;
  WritefltR4(grid, base + "accum_p");
  fs::copy_file(base + "ang_p.hdr", base + "elev_p.hdr", fs::copy_options::overwrite_existing);
  for (const char* ext : {".shp", ".shx", ".dbf"}) std::ofstream(base + "reach_p" + ext);

  d.input = base + "in.txt";
  std::ofstream(d.input) << "DATA DIRECTORY: " << base << "\nDEM ID: p\nINPUT REACH SHAPEFILE: " << base
                         << "reach_p\nDELINEATE WATERSHED: BY X-Y, OUTPUT FLT FILE = " << base
                         << "basins\nPOUR POINT LIST:\n"
                         << 10.0 * n - 5.0 << ", 5.0, 1\nEND LIST:\n";
  return d;
}

void BM_WatershedOneOutlet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const PlaneData& d = plane(n);
  std::ostringstream sink;
  console().set_output(&sink);
  int status = 0;
  for (auto _ : state) {
    sink.str(std::string());
    status = run_main([&] { return run({d.input}, console()); });
    if (status != 0) break;
  }
  console().set_output(nullptr);
  if (status != 0) state.SkipWithError(("watershed run failed: " + sink.str()).c_str());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}

BENCHMARK(BM_WatershedOneOutlet)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand::watershed
