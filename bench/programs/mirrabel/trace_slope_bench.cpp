// The hillslope flow-path trace on two synthetic surfaces: a serpentine path of 10^6 cells (one
// trace as deep as the grid is large) and a 2000 x 2000 grid whose cells all drain to one channel
// cell (its eight neighbours traced as the bank sweep starts them). Cells traced per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "mirrabel/bank_tracing.h"
#include "mirrabel/tests/hillslope_fixture.h"
#include "mirrabel/trace_slope.h"

namespace {

using namespace kestrand::mirrabel;

void BM_TraceSerpentine(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  MirrabelData d = testfix::hillslope_data(n, n);
  for (std::int32_t r = 1; r <= n; ++r)
    for (std::int32_t c = 1; c <= n; ++c) {
      const bool east = r % 2 == 1;
      const bool row_end = east ? c == n : c == 1;
      d.DIR.val(c, r) = row_end ? testfix::code_towards(0, 1) : testfix::code_towards(east ? 1 : -1, 0);
    }
  const std::int32_t end_col = n % 2 == 0 ? 1 : n;
  std::int32_t N = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.IDGRID = HillslopeGrid(n, n);
    state.ResumeTiming();
    N = 0;
    TRACESLOPE(d, 1, end_col, n, 0.0f, N);
    benchmark::DoNotOptimize(N);
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(N), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TraceSerpentine)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TraceToOneChannelCell(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  MirrabelData d = testfix::hillslope_data(n, n);
  const std::int32_t mid = n / 2;
  auto sign = [](std::int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  for (std::int32_t r = 1; r <= n; ++r)
    for (std::int32_t c = 1; c <= n; ++c)
      d.DIR.val(c, r) = testfix::code_towards(sign(mid - c), sign(mid - r));
  d.DIR.val(mid, mid) = 0;  // no flow direction: all eight neighbours are swept
  d.NGRID.set(mid, mid, 1);
  ReachRecord reach;
  reach.ID = 1;
  reach.NPOINTS = 1;
  reach.COL = {mid};
  reach.ROW = {mid};
  std::int64_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare_hillslopes(d);
    state.ResumeTiming();
    trace_reach_banks(d, reach);
    cells = d.SLOPE[1].NCELL + d.SLOPE[-1].NCELL;
    benchmark::DoNotOptimize(cells);
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TraceToOneChannelCell)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
