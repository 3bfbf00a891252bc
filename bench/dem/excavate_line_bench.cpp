// Speed of line excavation (`excavate_lines`: the work of `ExcavateLine` once the shapefile is
// read) on a tilted plane of 10 m cells, made at run time:
//   diagonal     one straight line from the south-west corner to the north-east corner: the line
//                grows with the grid's side (512^2, 2048^2, 8192^2 and 10000^2, about 10^8 cells)
//   fixed_line   a line of 512 cells in the middle of each grid: the time stays put as the grid
//                grows, since a record's work follows its line, not the grid
// each with radius 0 (the line's cells only), 30 m (a footprint of 3 cells) and 100 m (10 cells).
// Reports line cells per second and, as counters, the grid's cells, the line's cells and the cells
// the footprints covered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "dem/excavate_line.h"

namespace kestrand {
namespace {

// The plane, kept for the run of one size; each iteration excavates a fresh copy.
const std::vector<float>& plane_of_size(int n) {
  static int size = 0;
  static std::vector<float> cells;
  if (size != n) {
    size = n;
    cells.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c)
        cells[static_cast<size_t>(r - 1) * n + (c - 1)] =
            500.0f + 0.05f * static_cast<float>(n - r) + 0.02f * c;
  }
  return cells;
}

// One record from cell (c1, r1) to cell (c2, r2), vertices at the cells' centres.
LINEVECTORTYPE one_line(const GRID_HEADER& g, int c1, int r1, int c2, int r2) {
  LINEVECTORTYPE t;
  t.nrecords = 1;
  t.segment.resize(1);
  t.segment_allocated = true;
  SEGMENTTYPE& s = t.segment[0];
  for (auto [c, r] : {std::pair{c1, r1}, std::pair{c2, r2}}) {
    s.x.push_back(g.xmin + (c - 0.5) * g.cellsize);
    s.y.push_back(g.ymin + (g.nrows - r + 0.5) * g.cellsize);
  }
  s.parts = {1};
  return t;
}

void BM_Excavate(benchmark::State& state, bool diagonal) {
  const int n = static_cast<int>(state.range(0));
  const auto radius = static_cast<float>(state.range(1));
  const std::vector<float>& plane = plane_of_size(n);
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  CreateGrid(dem.elev, {.templateHeader = &dem});
  const GRID_HEADER frame = excavation_frame(dem);
  const int mid = n / 2;
  const LINEVECTORTYPE table =
      diagonal ? one_line(frame, 1, n, n, 1) : one_line(frame, mid - 255, mid + 40, mid + 256, mid - 40);
  const std::int64_t lineCells = diagonal ? n : 512;
  const ExcavationWeights weights = excavation_weights(radius, frame.cellsize, n, n);
  std::int64_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(plane.begin(), plane.end(), dem.elev.cells.begin());
    state.ResumeTiming();
    if (!excavate_lines(dem.elev, frame, table, weights)) state.SkipWithError("excavation failed");
    state.PauseTiming();
    changed = 0;
    for (size_t i = 0; i < plane.size(); ++i) changed += dem.elev.cells[i] != plane[i] ? 1 : 0;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lineCells);
  state.counters["grid_cells"] = static_cast<double>(n) * n;
  state.counters["line_cells"] = static_cast<double>(lineCells);
  state.counters["changed"] = static_cast<double>(changed);
}

void BM_ExcavateDiagonal(benchmark::State& state) {
  BM_Excavate(state, true);
}
void BM_ExcavateFixedLine(benchmark::State& state) {
  BM_Excavate(state, false);
}

BENCHMARK(BM_ExcavateDiagonal)
    ->ArgsProduct({{512, 2048, 8192, 10000}, {0, 30, 100}})
    ->ArgNames({"n", "radius"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ExcavateFixedLine)
    ->ArgsProduct({{512, 2048, 8192}, {0, 30, 100}})
    ->ArgNames({"n", "radius"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace kestrand
