// The sediment build's polygon rasteriser: 10^4 seeded random convex polygons (radius 10 to 120
// cells) burnt onto a template of 8192^2 cells, reported as outline cells per second (counted once
// by tracing every edge alone) and polygons per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "platform/console.h"
#include "variants/sediment/polygon_rasterizer.h"

namespace {

using namespace kestrand;

// Measures how fast a table of random polygons is burnt into a grid. The polygons come from a
// fixed seed, so every run works on the same shapes; before the timed loop, an edge tracer walks
// each of their edges once to get the number of outline cells. The loop then rasterises the whole
// table, and that number is scaled by the iterations to give the outline rate.
POLYVECTORTYPE random_polygons(int count, int n, double cs) {
  POLYVECTORTYPE t;
  t.nrecords = count;
  t.polygon.resize(static_cast<size_t>(count));
  t.polygon_allocated = true;
  std::mt19937 rng(20261217u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (POLYGONTYPE& p : t.polygon) {
    const double rad = (10.0 + 110.0 * u(rng)) * cs;
    // The centre stays at least one radius from each border, so no polygon leaves the grid: with
    // 8192 cells of 10 and a radius of 1200, it lies between 1200 and 80720.
    const double cx = rad + (n * cs - 2 * rad) * u(rng), cy = rad + (n * cs - 2 * rad) * u(rng);
    std::vector<double> angles(static_cast<size_t>(5 + rng() % 20));
    for (double& a : angles) a = 6.283185307179586 * u(rng);
    std::sort(angles.rbegin(), angles.rend());  // clockwise
    p.ring = {0};
    for (double a : angles) {
      p.x.push_back(cx + rad * std::cos(a));
      p.y.push_back(cy + rad * std::sin(a));
    }
    // Repeating the first vertex closes the ring, so the loop that counts outline cells, which
    // pairs v with v + 1, also gets the last edge.
    p.x.push_back(p.x.front());
    p.y.push_back(p.y.front());
    p.xmin = *std::min_element(p.x.begin(), p.x.end());
    p.xmax = *std::max_element(p.x.begin(), p.x.end());
    p.ymin = *std::min_element(p.y.begin(), p.y.end());
    p.ymax = *std::max_element(p.y.begin(), p.y.end());
  }
  return t;
}

void BM_RasterizePoly10kOn8192(benchmark::State& state) {
  std::ostringstream sink;
  console().set_output(&sink);
  const int n = 8192;
  const double cs = 10.0;
  GRID_HEADER frame;
  frame.SetHeader(n, n, 0.0, 0.0, cs);
  const POLYVECTORTYPE table = random_polygons(10000, n, cs);
  // The outline cells: every edge traced alone once (not timed).
  std::int64_t edgeCells = 0;
  {
    I4GRID_TYPE g;
    CreateGridOptions o;
    o.templateHeader = &frame;
    o.initialValue = 0.0f;
    CreateGrid(g, o);
    sediment::EdgeTracer tracer(g, &frame);
    for (const POLYGONTYPE& p : table.polygon)
      for (size_t v = 0; v + 1 < p.x.size(); ++v) {
        // Emptied for each edge, so that the size read below belongs to this edge alone.
        tracer.cols.clear();
        tracer.rows.clear();
        tracer.TraceEdgeCells(p.x[v], p.y[v], p.x[v + 1], p.y[v + 1], 1);
        edgeCells += static_cast<std::int64_t>(tracer.cols.size());
      }
  }
  for (auto _ : state) {
    // A new grid for each iteration, so its allocation is part of the measured time.
    I4GRID_TYPE g;
    sediment::RasterizePoly(table, g, std::nullopt, std::nullopt, std::nullopt, &frame);
    if (g.status != 0) state.SkipWithError("RasterizePoly failed");
    benchmark::DoNotOptimize(g.cells.data());
  }
  console().set_output(nullptr);
  state.counters["edge_cells"] = static_cast<double>(edgeCells);
  state.counters["edge_cells_per_s"] = benchmark::Counter(
      static_cast<double>(edgeCells) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RasterizePoly10kOn8192)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
