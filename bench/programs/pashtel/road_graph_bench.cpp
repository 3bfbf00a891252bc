// Pashtel's road graph on the 10^8-cell synthetic frame (10,000 x 10,000 cells of 10 m, a tilted
// plane made at run time): 10^5 random road polylines of five vertices (random walks of 10 to
// 60 m steps, fixed seed), built once per process.
//   BM_ChopRoadSegments   cutting the roads at the cell edges; counter segments per second
//   BM_RoadNodes          the node table, neighbours and road changes; counter segments per second
//   BM_LinksAndDrains     intersections, links (labels, sections, merging), drain numbering and
//                         water-bar breaking on the node graph; counter nodes per second
// The stream-crossing step is left out: it needs the wing and flow-length grids of the frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "bench/support/quiet_console.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "grid/grid.h"
#include "pashtel/drain_points.h"
#include "pashtel/road_links.h"
#include "pashtel/road_nodes.h"
#include "pashtel/road_run.h"
#include "pashtel/road_segments.h"
#include "platform/console.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;
using namespace kestrand::pashtel;

constexpr int kSide = 10000;
constexpr double kCell = 10.0;
constexpr std::int64_t kRoads = 100000;

struct Frame {
  RoadRun run;
  std::vector<ROADSEGMENT_TYPE> segments;
};

Frame& frame() {
  static Frame f = [] {
    Frame fr;
    RoadRun& run = fr.run;
    run.dem.SetHeader(kSide, kSide, 0.0, 0.0, kCell);
    CreateGrid(run.dem.elev, {.templateHeader = &run.dem, .initialValue = 0.0f});
    for (int r = 1; r <= kSide; ++r) {
      float* row = &run.dem.elev.val(1, r);
      for (int c = 0; c < kSide; ++c)
        row[c] = 100.0f + 0.01f * static_cast<float>(c) + 0.02f * static_cast<float>(r % 97);
    }
    NewDataTable(run.roads, std::nullopt, std::nullopt, kRoads);
    run.roads.initializeSegments();
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> start(1000.0, kSide * kCell - 1000.0), step(10.0, 60.0),
        turn(-3.1416, 3.1416);
    std::vector<double> xs(5), ys(5);
    for (std::int64_t i = 1; i <= kRoads; ++i) {
      xs[0] = start(rng);
      ys[0] = start(rng);
      double heading = turn(rng);
      for (size_t k = 1; k < 5; ++k) {
        heading += 0.3 * turn(rng);
        const double s = step(rng);
        xs[k] = xs[k - 1] + s * std::cos(heading);
        ys[k] = ys[k - 1] + s * std::sin(heading);
      }
      run.roads.setSegmentXY(i, xs, ys);
    }
    cut_road_segments(run.roads, run.dem.elev, fr.segments);
    run.settings.waterBarTable = std::vector<WaterBarRow>{{0.05f, 120.0f}, {9999.0f, 60.0f}};
    return fr;
  }();
  return f;
}

void BM_ChopRoadSegments(benchmark::State& state) {
  Frame& f = frame();
  std::int64_t made = 0;
  for (auto _ : state) {
    std::vector<ROADSEGMENT_TYPE> segs;
    segs.reserve(f.segments.size());
    made = cut_road_segments(f.run.roads, f.run.dem.elev, segs);
    benchmark::DoNotOptimize(segs.data());
  }
  state.counters["segments"] =
      benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChopRoadSegments)->Unit(benchmark::kMillisecond);

void BM_RoadNodes(benchmark::State& state) {
  Frame& f = frame();
  QuietConsole quiet;
  for (auto _ : state) {
    f.run.cellSegments = f.segments;
    BuildRoadNodes(f.run);
    IdentifyNeighbors(f.run);
    MarkRoadChanges(f.run);
    benchmark::DoNotOptimize(f.run.node.data());
  }
  state.counters["segments"] = benchmark::Counter(static_cast<double>(f.segments.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["nodes"] = static_cast<double>(f.run.nodeCount());
}
BENCHMARK(BM_RoadNodes)->Unit(benchmark::kMillisecond);

void BM_LinksAndDrains(benchmark::State& state) {
  Frame& f = frame();
  QuietConsole quiet;
  f.run.cellSegments = f.segments;
  BuildRoadNodes(f.run);
  IdentifyNeighbors(f.run);
  const std::vector<ROADNODE_TYPE> fresh = f.run.node;
  for (auto _ : state) {
    state.PauseTiming();
    f.run.node = fresh;
    MarkRoadChanges(f.run);
    state.ResumeTiming();
    FlagIntersections(f.run);
    DelineateLinks(f.run);
    CountAndBreakSections(f.run);
    benchmark::DoNotOptimize(f.run.sectionCount);
  }
  state.counters["nodes"] =
      benchmark::Counter(static_cast<double>(fresh.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["sections"] = static_cast<double>(f.run.sectionCount);
}
BENCHMARK(BM_LinksAndDrains)->Unit(benchmark::kMillisecond);

}  // namespace
