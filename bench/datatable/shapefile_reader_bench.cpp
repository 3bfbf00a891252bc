// Reading polyline shapefiles: whole-file decode, with and without clipping to a grid.
// Reports vertices per second over 512, 2048 and 8192 records of 256 vertices.
#include <benchmark/benchmark.h>

#include "datatable/shapefile_reader.h"
#include "grid/grid_header.h"
#include "shapefile_bench_support.h"

namespace kestrand {
namespace {

constexpr int kVertices = 256;

void read_lines(benchmark::State& state, bool clip) {
  const std::int64_t records = state.range(0);
  bench::BenchDir dir;
  const std::string base = dir.file("lines");
  {
    LINEVECTORTYPE t = bench::make_lines(records, kVertices);
    t.WriteShapefile(base);
  }
  GRID_HEADER grid;
  grid.SetHeader(5000, 5000, 0.0, 0.0, 1.0);  // about a quarter of the lines' square
  for (auto _ : state) {
    shapefile_reader_state().reset();
    LINEVECTORTYPE t;
    ReadPolylineShapefile(t, base, clip ? &grid : nullptr);
    benchmark::DoNotOptimize(t.segment.data());
    dir.drain();
  }
  state.SetItemsProcessed(state.iterations() * records * kVertices);
}

void BM_ReadPolylineShapefile(benchmark::State& state) {
  read_lines(state, false);
}
void BM_ReadPolylineShapefileClipped(benchmark::State& state) {
  read_lines(state, true);
}

BENCHMARK(BM_ReadPolylineShapefile)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPolylineShapefileClipped)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
