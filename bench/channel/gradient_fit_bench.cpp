// PolyGrad on synthetic networks (bench_networks.h) whose elevations rise upstream with a gradient
// that changes every few nodes (0.5 to 8 percent), with windows of 50 to 200 m between the
// gradients 0.01 and 0.05 and second-order fits. Reports nodes per second (every pass counts once
// per node, so the figure is for whole PolyGrad calls) and the passes and fits it took.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_networks.h"
#include "channel/attributes/gradient_fit.h"

namespace kestrand {
namespace {

CHANNELNODELIST_TYPE& fit_network(std::int64_t n) {
  CHANNELNODELIST_TYPE& list = bench::network(n);
  if (list.att_list.empty()) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> slope(0.005, 0.08);
    double s = slope(rng);
    // Parents come before their upstream nodes.
    for (std::int64_t i = 1; i <= n; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      if (rng() % 8 == 0) s = slope(rng);
      nd.elev = nd.down >= 1 ? list.node[nd.down].elev + static_cast<float>(10.0 * s) : 100.0f;
    }
    list.att_list = {new_list_entry("GRADIENT", true), new_list_entry("FitElev", true)};
  }
  return list;
}

void BM_PolyGrad(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  CHANNELNODELIST_TYPE& list = fit_network(n);
  PolyGradStats stats;
  for (auto _ : state) {
    state.PauseTiming();
    for (CHANNELNODE_TYPE& nd : list.node) nd.att_values.assign(2, -1.0f);
    state.ResumeTiming();
    PolyGrad(list, 50.0, 200.0, 0.01f, 0.05f, 2, &stats);
    if (list.status != 0) state.SkipWithError("PolyGrad failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["passes_per_network"] =
      stats.networks > 0 ? static_cast<double>(stats.passes) / static_cast<double>(stats.networks) : 0.0;
  state.counters["fits_per_node"] = static_cast<double>(stats.fits) / static_cast<double>(n);
  state.counters["unconverged"] = static_cast<double>(stats.unconverged);
}
BENCHMARK(BM_PolyGrad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
