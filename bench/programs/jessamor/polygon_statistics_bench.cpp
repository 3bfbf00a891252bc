// Jessamor's speed: one whole mean run of 10^4 square polygons over a raster of 10^8 cells (10000 x
// 10000, written to a temporary folder from a fixed seed), with the process's peak memory; and the
// gathering passes alone (the one-scan sums of a mean run, the grouped values and per-polygon sorts
// of a distribution run) over the size ladder with 10^4 polygons. Cells per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/quiet_console.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "jessamor/jessamor.h"
#include "jessamor/polygon_cells.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "variants/build2013/shapefile_writers.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;

// Times three pieces of work over the same kind of input, a square raster cut into square tiles.
// Two benchmarks build the grids in memory with make_grids and time the gathering passes by
// themselves. The third writes the raster, a tile shapefile and a control file to a folder, then
// times jessamor::run on them from start to finish. Both builders visit cells row by row with the
// same seed and share cell_value, so a given side length yields the same raster either way.
constexpr int kTilesPerSide = 100;  // 10^4 polygons

// Seeded raster values: rolling hills plus noise, one cell in 997 nodata.
float cell_value(int c, int r, std::mt19937& rng) {
  std::uniform_real_distribution<float> noise(0.0f, 1.0f);
  // A nodata cell returns before drawing from rng, so the noise of later cells depends on the
  // visiting order as well as the seed. Column 135 of row 4 is one such cell: 945 + 52 = 997.
  if ((c * 7 + r * 13) % 997 == 0) return -9999.0f;
  return static_cast<float>(500.0 + 200.0 * std::sin(c / 300.0) * std::cos(r / 200.0)) + 10.0f * noise(rng);
}

// An n x n polygon grid of 100 x 100 square tiles (record numbers 1..10^4) and its raster.
void make_grids(int n, I4GRID_TYPE& polygons, R4GRID_TYPE& raster) {
  CreateGridOptions o;
  o.ncols = n;
  o.nrows = n;
  o.cellsize = 30.0;
  o.initialValue = 0.0f;
  CreateGrid(polygons, o);
  CreateGrid(raster, o);
  std::mt19937 rng(7u);
  // Rounded up so that no tile index passes 99 and the numbers stay within 1..10^4. For n = 512
  // the tile is 6 cells and the last column has index 511 / 6 = 85; rounding down to 5 would give
  // 102 and run into the numbers of the next tile row.
  const int tile = (n + kTilesPerSide - 1) / kTilesPerSide;
  for (int r = 1; r <= n; ++r) {
    std::int32_t* ids = polygons.rowData(r);
    float* v = raster.rowData(r);
    for (int c = 1; c <= n; ++c) {
      // With n = 8192 the tile is 82 cells, so column 100 of row 83 gets 1 * 100 + 1 + 1 = 102.
      ids[c - 1] = ((r - 1) / tile) * kTilesPerSide + (c - 1) / tile + 1;
      v[c - 1] = cell_value(c, r, rng);
    }
  }
}

void BM_PolygonSums(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  I4GRID_TYPE polygons;
  R4GRID_TYPE raster;
  make_grids(n, polygons, raster);
  std::vector<std::int64_t> count;
  std::vector<double> sum;
  for (auto _ : state) {
    jessamor::polygon_sums(polygons, raster, kTilesPerSide * kTilesPerSide, count, sum);
    benchmark::DoNotOptimize(sum.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_PolygonSums)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_PolygonDistributions(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  I4GRID_TYPE polygons;
  R4GRID_TYPE raster;
  make_grids(n, polygons, raster);
  std::vector<std::int64_t> room, start;
  std::vector<float> values;
  // The room per polygon depends on the polygon grid alone, which stays the same, so it is worked
  // out once outside the timing.
  jessamor::polygon_room(polygons, kTilesPerSide * kTilesPerSide, room);
  for (auto _ : state) {
    // The values are gathered afresh in each pass because the sort below reorders them in place;
    // without this, later passes would time sorting of already sorted data.
    jessamor::polygon_values(polygons, raster, kTilesPerSide * kTilesPerSide, room, start, values);
    // Polygon values lie back to back, bounded by neighbouring entries of start: {0, 3, 3, 7}
    // means three values, none, then four. Writing the test as r + 1 < size also keeps an empty
    // start from wrapping below zero.
    for (size_t r = 0; r + 1 < start.size(); ++r)
      jessamor::sort_values(
          std::span<float>(values.data() + start[r], static_cast<size_t>(start[r + 1] - start[r])));
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_PolygonDistributions)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// The raster file and a shapefile of the 10^4 tiles, on a 30 m frame at (0, 0).
void write_inputs(const std::filesystem::path& dir, int n) {
  {
    std::ofstream hdr(dir / "elev.hdr");
    hdr << "NCOLS " << n << "\nNROWS " << n << "\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 30\nNODATA_VALUE -9999\n"
        << "BYTEORDER LSBFIRST\n";
  }
  std::ofstream flt(dir / "elev.flt", std::ios::binary);
  std::mt19937 rng(7u);
  // One row is buffered at a time, 40,000 bytes for n = 10000, instead of the whole 400 MB raster.
  std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c)
      put_le<float>(row.data() + static_cast<size_t>(c - 1) * 4, cell_value(c, r, rng));
    flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }

  // Squares whose outlines run through the centres of their border cells.
  POLYVECTORTYPE t;
  ATTRIBUTETYPE id;
  id.name = "ID";
  id.type = "I4";
  id.length = 8;
  id.decCnt = 0;
  const int tile = n / kTilesPerSide;
  const std::int64_t count = static_cast<std::int64_t>(kTilesPerSide) * kTilesPerSide;
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{id}, count);
  t.polygon.resize(static_cast<size_t>(count));
  t.polygon_allocated = true;
  for (int i = 0; i < kTilesPerSide; ++i)
    for (int j = 0; j < kTilesPerSide; ++j) {
      // For j = 0 and 100-cell tiles, x runs from 15 to 2985, the centres of columns 1 and 100.
      // The next tile starts at 3015, so neighbouring outlines never touch.
      const double x0 = (j * tile + 0.5) * 30.0, x1 = ((j + 1) * tile - 0.5) * 30.0;
      const double y0 = (i * tile + 0.5) * 30.0, y1 = ((i + 1) * tile - 0.5) * 30.0;
      const auto k = static_cast<size_t>(i * kTilesPerSide + j);
      POLYGONTYPE& p = t.polygon[k];
      p.ring = {0};
      // Lower left, upper left, upper right, lower right and back: a closed clockwise ring, the
      // shapefile direction for an outer boundary.
      p.x = {x0, x0, x1, x1, x0};
      p.y = {y0, y1, y1, y0, y0};
      p.xmin = x0;
      p.xmax = x1;
      p.ymin = y0;
      p.ymax = y1;
      t.WriteI4Value(1, static_cast<std::int64_t>(k + 1), static_cast<std::int32_t>(k + 1));
    }
  build2013::WritePolygonShapefile(t, (dir / "tiles").string(), std::nullopt, build2013::IdRule::I4);
}

void BM_JessamorMeans1e8(benchmark::State& state) {
  QuietConsole quiet;
  const int n = 10000;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "kestrand_jessamor_bench";
  // The folder name is fixed, so leftovers of an interrupted run are cleared before the inputs are
  // written.
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_inputs(dir, n);
  const std::string d = dir.string() + "/";
  {
    std::ofstream in(dir / "in.txt");
    in << "DEM FILE: " << d << "elev\nPOLYGON SUMMARY:\nINPUT POLYGON SHAPEFILE: " << d
       << "tiles, ID FIELD = ID\nOUTPUT STAT: MEAN\nRASTER: FILE = " << d
       << "elev, FIELD NAME = ELEV\nOUTPUT JOIN CSV FILE: " << d << "means\nEND SUMMARY:\n";
  }
  for (auto _ : state) {
    if (jessamor::run({d + "in.txt"}, console()) != 0) state.SkipWithError("Jessamor run failed");
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in kilobytes. It is the high-water mark of the whole process, so
  // benchmarks run earlier in it and the writing of the inputs count too.
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
  fs::remove_all(dir);
}
BENCHMARK(BM_JessamorMeans1e8)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
