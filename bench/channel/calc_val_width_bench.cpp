// The valley-width operation on synthetic V-shaped valleys of 10 m cells (side slope 0.37, channel
// width 5 m, depth 1 m: a search radius of 1250 m) with the default MAX RADIUS of 2500 m: ten
// parallel valleys of 1000 nodes each (10^4 nodes, 1010 x 1000 cells), and one valley of 100 nodes
// (261 x 100 cells) run both in the fast form and in the per-cell reference form of the inner
// loops (every node's whole 503 x 503 weight window cleared and its search window summed,
// nearest-node claims square by square). In nodes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "channel/valley/calc_val_width.h"
#include "platform/console.h"
#include "tests/support/v_valley_network.h"

namespace {

using namespace kestrand;

struct Valleys {
  std::filesystem::path dir;
  testing::VValleyNetwork v;
  Valleys(int valleys, int nrows, int halfWidth) {
    dir = std::filesystem::temp_directory_path() / ("kestrand_vw_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    testing::VValley o = testing::VValleyNetwork::defaults();
    o.valleys = valleys;
    o.nrows = nrows;
    o.ncols = 2 * halfWidth + 1;
    v.build(dir.string() + "/", "bench", o);
  }
  ~Valleys() { std::filesystem::remove_all(dir); }
};

template <bool Plain>
void run_valleys(benchmark::State& state, int valleys, int nrows, int halfWidth) {
  Valleys land(valleys, nrows, halfWidth);
  std::ostringstream quiet;
  console().set_output(&quiet);
  for (auto _ : state) {
    ErrorList errors;
    if (Plain)
      calc_val_width_plain_form(land.v.list, land.v.dem, errors);
    else
      CalcValWidth(land.v.list, land.v.dem, errors);
    if (land.v.list.status != 0) state.SkipWithError("CalcValWidth failed");
    quiet.str(std::string());
  }
  console().set_output(nullptr);
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(state.iterations() * land.v.list.nnodes),
                                                 benchmark::Counter::kIsRate);
}

void BM_CalcValWidth_10k_nodes(benchmark::State& state) {
  run_valleys<false>(state, 10, 1000, 50);
}
// One valley wide enough (261 columns) that no node's 253-cell search window is cut across it.
void BM_CalcValWidth_100_nodes(benchmark::State& state) {
  run_valleys<false>(state, 1, 100, 130);
}
void BM_CalcValWidth_100_nodes_plain_form(benchmark::State& state) {
  run_valleys<true>(state, 1, 100, 130);
}
BENCHMARK(BM_CalcValWidth_10k_nodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcValWidth_100_nodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcValWidth_100_nodes_plain_form)->Unit(benchmark::kMillisecond);

}  // namespace
