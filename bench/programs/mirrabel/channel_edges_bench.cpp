// The channel-edge mapper's line work: one wobbly ring of 10^6 vertices over 4000 x 4000 cells,
// read twice, numbered and recorded (record_channel_edges). Vertices per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "edge_bench_support.h"
#include "mirrabel/channel_edges.h"

namespace {

using namespace kestrand::mirrabel;

// Writes one ring as a shapefile in a temporary folder, points an EdgeMapFrame at it and times
// record_channel_edges, which hands back fresh crossing lists in each pass.
void BM_RecordChannelEdges(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const int cells = 4000;
  bench::TempFolder dir;
  std::vector<std::vector<double>> xs(1), ys(1);
  // The radius of 1900 plus the wobble of 1.5 keeps the ring between about 98 and 3903, inside the
  // 4000-cell frame.
  bench::wobbly_ring(n, 2000.3, 2000.7, 1900.0, 1.5, xs[0], ys[0]);
  if (dir.path.empty() || !bench::write_polygon(bench::in_folder(dir.path, "cw_b"), xs, ys)) {
    state.SkipWithError("cannot write the shapefile");
    return;
  }
  EdgeMapFrame f;
  f.DATAPATH = bench::in_folder(dir.path, "");
  f.GRIDID = std::string("b");
  f.NCOLS = cells;
  f.NROWS = cells;
  f.CELLSIZE = 1.0f;
  set_far_edges(f);
  std::int64_t records = 0;
  for (auto _ : state) {
    CrossingLists lists = record_channel_edges(f);
    // Reset in each pass, so the counter holds the crossings of one pass and not a running total.
    records = 0;
    for (const EDGECELL_TYPE& e : lists.GRID) records += e.NCROSS;
    benchmark::DoNotOptimize(lists.CNT);
  }
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_RecordChannelEdges)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
