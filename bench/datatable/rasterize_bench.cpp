// Rasterizing: a polygon of 10^6 vertices (a wavy disc nearly filling the grid) burnt into grids
// of 512^2, 2048^2 and 8192^2 cells, and long lines stepped across the same grids. Each reports
// burnt cells per second (outline and painted interior for the polygon, line cells for the lines).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "datatable/rasterize_lines.h"
#include "datatable/rasterize_polygons.h"
#include "grid/grid.h"

namespace {

using namespace kestrand;

constexpr double kCell = 10.0;

GRID_HEADER square_frame(int n) {
  GRID_HEADER h;
  h.SetHeader(n, n, 0.0, 0.0, kCell);
  return h;
}

// One clockwise ring of `vertices` points around the grid's centre, its radius wavering by 5% so
// that the outline slants everywhere.
POLYVECTORTYPE wavy_disc(int n, int vertices) {
  POLYVECTORTYPE t;
  t.nrecords = 1;
  t.polygon.resize(1);
  t.polygon_allocated = true;
  POLYGONTYPE& p = t.polygon[0];
  p.ring = {0};
  const double c = 0.5 * n * kCell;
  const double r0 = 0.45 * n * kCell;
  p.x.reserve(static_cast<size_t>(vertices) + 1);
  p.y.reserve(static_cast<size_t>(vertices) + 1);
  for (int k = 0; k < vertices; ++k) {
    const double a = -2.0 * M_PI * k / vertices;
    const double r = r0 * (1.0 + 0.05 * std::sin(37.0 * a));
    p.x.push_back(c + r * std::cos(a));
    p.y.push_back(c + r * std::sin(a));
  }
  p.x.push_back(p.x.front());
  p.y.push_back(p.y.front());
  p.xmin = c - 1.1 * r0;
  p.xmax = c + 1.1 * r0;
  p.ymin = c - 1.1 * r0;
  p.ymax = c + 1.1 * r0;
  return t;
}

std::int64_t burnt_cells(const I4GRID_TYPE& g) {
  std::int64_t n = 0;
  for (std::int32_t v : g.cells) n += v != 0;
  return n;
}

void BM_RasterizePolyMillionVertices(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const GRID_HEADER frame = square_frame(n);
  const POLYVECTORTYPE t = wavy_disc(n, 1000000);
  I4GRID_TYPE g;
  for (auto _ : state) {
    RasterizePoly(t, g, 1, std::nullopt, std::nullopt, &frame);
    benchmark::DoNotOptimize(g.cells.data());
  }
  const std::int64_t burnt = burnt_cells(g);
  state.counters["burnt_cells"] = static_cast<double>(burnt);
  state.SetItemsProcessed(state.iterations() * burnt);
}
BENCHMARK(BM_RasterizePolyMillionVertices)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// 256 lines corner to corner and edge to edge, each burning about n cells.
void BM_RasterizeLines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const GRID_HEADER frame = square_frame(n);
  LINEVECTORTYPE t;
  t.nrecords = 256;
  t.segment.resize(256);
  t.segment_allocated = true;
  const double e = n * kCell;
  for (int k = 0; k < 256; ++k) {
    const double f = (k + 0.5) / 256.0;
    SEGMENTTYPE& s = t.segment[static_cast<size_t>(k)];
    s.x = {0.5 * kCell, e - 0.5 * kCell, f * e};
    s.y = {f * e, e - f * e, 0.5 * kCell};
  }
  I4GRID_TYPE g;
  for (auto _ : state) {
    Rasterize(t, g, 1, &frame);
    benchmark::DoNotOptimize(g.cells.data());
  }
  const std::int64_t burnt = burnt_cells(g);
  state.counters["burnt_cells"] = static_cast<double>(burnt);
  state.SetItemsProcessed(state.iterations() * burnt);
}
BENCHMARK(BM_RasterizeLines)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
