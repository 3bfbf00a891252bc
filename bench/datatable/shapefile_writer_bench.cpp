// Writing polyline shapefiles in ascending ID order (.shp, .shx and .dbf). Reports vertices per
// second over 512, 2048 and 8192 records of 256 vertices.
#include <benchmark/benchmark.h>

#include "shapefile_bench_support.h"

namespace kestrand {
namespace {

constexpr int kVertices = 256;

void BM_WriteShapefile(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  bench::BenchDir dir;
  LINEVECTORTYPE t = bench::make_lines(records, kVertices);
  const std::string base = dir.file("lines");
  for (auto _ : state) {
    t.WriteShapefile(base);
    benchmark::DoNotOptimize(t.status);
    dir.drain();
  }
  state.SetItemsProcessed(state.iterations() * records * kVertices);
}

BENCHMARK(BM_WriteShapefile)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
