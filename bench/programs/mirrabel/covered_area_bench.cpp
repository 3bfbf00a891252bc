// The per-cell analysis of the channel-edge mapper over about 1.2 x 10^6 boundary cells: 142
// concentric clockwise rings (radii 200 to 1892 cells, a vertex every 1.7 cells) over 4000 x 4000
// cells. Boundary cells per second, for the analysis alone and for the whole mapper.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "edge_bench_support.h"
#include "mirrabel/channel_edges.h"
#include "mirrabel/covered_area.h"

namespace {

using namespace kestrand::mirrabel;

// Prepares the ring shapefile and its frame once, for two benchmarks that share them through
// rings(). The first records the crossings outside the timing and measures analyse_cells alone;
// the second measures MAP_EDGES as a whole. Both must test ok before using the frame, since a
// failed folder or write leaves nothing to read.
struct RingSet {
  bench::TempFolder dir;
  EdgeMapFrame frame;
  bool ok = false;
  RingSet() {
    std::vector<std::vector<double>> xs, ys;
    for (double r = 200.0; r < 1900.0; r += 12.0) {
      // Includes the closing vertex: radius 200 gives 1256.6 / 1.7 = 739 segments, hence 740
      // vertices.
      const std::size_t n = static_cast<std::size_t>(6.283185307179586 * r / 1.7) + 1;
      xs.emplace_back();
      ys.emplace_back();
      bench::wobbly_ring(n, 2000.37, 2000.61, r, 0.0, xs.back(), ys.back());
    }
    ok = !dir.path.empty() && bench::write_polygon(bench::in_folder(dir.path, "cw_c"), xs, ys);
    frame.DATAPATH = bench::in_folder(dir.path, "");
    frame.GRIDID = std::string("c");
    frame.NCOLS = 4000;
    frame.NROWS = 4000;
    frame.CELLSIZE = 1.0f;
    set_far_edges(frame);
  }
};

RingSet& rings() {
  // Built on the first call and kept until the process exits, when its temporary folder is
  // removed.
  static RingSet set;
  return set;
}

void BM_AnalyseCells(benchmark::State& state) {
  if (!rings().ok) {
    state.SkipWithError("cannot write the shapefile");
    return;
  }
  const CrossingLists recorded = record_channel_edges(rings().frame);
  FramedGrid<float> TA(recorded.IGRID.ncols(), recorded.IGRID.nrows(), 0.0f);
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made with the clock stopped, and it gives each pass the lists as recorded,
    // whatever the previous pass did to its own.
    CrossingLists lists = recorded;
    state.ResumeTiming();
    analyse_cells(lists, TA);
    benchmark::DoNotOptimize(TA.cells().data());
  }
  state.counters["cells"] = recorded.CNT;
  state.counters["cells/s"] = benchmark::Counter(recorded.CNT, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalyseCells)->Unit(benchmark::kMillisecond);

void BM_MapEdges(benchmark::State& state) {
  if (!rings().ok) {
    state.SkipWithError("cannot write the shapefile");
    return;
  }
  double cells = 0;
  for (auto _ : state) {
    FramedGrid<float> TA = MAP_EDGES(rings().frame);
    benchmark::DoNotOptimize(TA.cells().data());
  }
  // MAP_EDGES returns just the grid, so the number of boundary cells comes from a separate
  // recording after the timed loop.
  cells = record_channel_edges(rings().frame).CNT;
  state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MapEdges)->Unit(benchmark::kMillisecond);

}  // namespace
