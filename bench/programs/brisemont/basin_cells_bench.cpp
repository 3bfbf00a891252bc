// Brisemont's per-basin speed: one basin polygon of about 10^7 cells (a 400-vertex star over a
// 4000 x 4000-cell grid, vertices off the cell lines) rasterised onto its window (boundary cells,
// closing pass and interior flood), then its values collected from a float grid file; and the
// rasterising alone over the size ladder. Cells per second of the basin's window, with the peak
// memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/quiet_console.h"
#include "brisemont/basin_values.h"
#include "brisemont/boundary_cells.h"
#include "brisemont/interior_fill.h"
#include "platform/console.h"
#include "platform/endian.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;
using namespace kestrand::brisemont;

// A clockwise star polygon around the grid's centre reaching `reach` of the half width, one
// vertex per angular sector (a simple polygon), every vertex at least 0.05 cells off a line.
PolygonPoints star(int n, double reach, int vertices) {
  std::mt19937 rng(2024u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double c = n / 2.0;
  PolygonPoints p;
  for (int i = 0; i < vertices; ++i) {
    const double a = 2.0 * M_PI * (vertices - i - 0.5 + 0.3 * (u(rng) - 0.5)) / vertices;
    const double r = c * reach * (0.75 + 0.25 * u(rng));
    auto off = [](double v) { return std::floor(v) + 0.1 + 0.8 * (v - std::floor(v)); };
    p.x.push_back(off(c + r * std::cos(a)));
    p.y.push_back(off(c + r * std::sin(a)));
  }
  p.x.push_back(p.x.front());
  p.y.push_back(p.y.front());
  p.PART_START = {1, static_cast<std::int32_t>(p.x.size() + 1)};
  return p;
}

GridGeometry square(int n) {
  GridGeometry g;
  g.ncols = n;
  g.nrows = n;
  g.cellsize = 1.0;
  return g;
}

BasinWindow window_of(const GridGeometry& g, const PolygonPoints& p) {
  double xmin = p.x[0], xmax = xmin, ymin = p.y[0], ymax = ymin;
  for (size_t i = 0; i < p.x.size(); ++i) {
    xmin = std::min(xmin, p.x[i]);
    xmax = std::max(xmax, p.x[i]);
    ymin = std::min(ymin, p.y[i]);
    ymax = std::max(ymax, p.y[i]);
  }
  return basin_window(g, xmin, ymin, xmax, ymax);
}

void BM_RasteriseBasin(benchmark::State& state) {
  QuietConsole quiet;
  const int n = static_cast<int>(state.range(0));
  const GridGeometry g = square(n);
  const PolygonPoints p = star(n, 0.95, 400);
  const BasinWindow w = window_of(g, p);
  double inside = 0.0;
  for (auto _ : state) {
    BasinCells cells(g, w);
    if (!trace_boundary(p, cells)) state.SkipWithError("trace failed");
    close_boundary_cells(cells, console());
    inside = 0.0;
    benchmark::DoNotOptimize(cells.fraction_at(w.MIN_COL, w.MIN_ROW));
  }
  const double windowCells =
      static_cast<double>(w.MAX_COL - w.MIN_COL + 1) * static_cast<double>(w.MAX_ROW - w.MIN_ROW + 1);
  state.counters["window_cells"] = windowCells;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(windowCells));
  benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_RasteriseBasin)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// The whole per-basin work on about 10^7 cells: rasterising, then the values from the grid file.
void BM_Basin1e7(benchmark::State& state) {
  QuietConsole quiet;
  const int n = 4000;
  const GridGeometry g = square(n);
  const PolygonPoints p = star(n, 0.95, 400);
  const BasinWindow w = window_of(g, p);
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / "kestrand_brisemont_bench.flt";
  {
    std::ofstream out(file, std::ios::binary);
    std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= n; ++c)
        put_le<float>(&row[static_cast<size_t>(c - 1) * 4], static_cast<float>((r * 7 + c * 13) % 1000));
      out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
  }
  GridFile grid;
  if (!grid.open(file.string(), g)) state.SkipWithError("grid file");
  std::vector<float> values, buffer;
  NonFiniteCells nonFinite;
  for (auto _ : state) {
    values.clear();
    BasinCells cells(g, w);
    if (!trace_boundary(p, cells)) state.SkipWithError("trace failed");
    close_boundary_cells(cells, console());
    if (!CollectBasinValues(cells, grid, values, buffer, nonFinite)) state.SkipWithError("collect failed");
  }
  grid.close();
  fs::remove(file);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["basin_cells"] = static_cast<double>(values.size());
  const double windowCells =
      static_cast<double>(w.MAX_COL - w.MIN_COL + 1) * static_cast<double>(w.MAX_ROW - w.MIN_ROW + 1);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(windowCells));
}
BENCHMARK(BM_Basin1e7)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
