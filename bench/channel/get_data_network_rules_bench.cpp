// `GetData` network indices on the synthetic network of bench_networks.h (10^6 nodes), one point
// per node: the SLK index (with the distance, elevation difference and gradient it reads), the
// channel density and the confluence density by number and by junction-effect probability.
// Reports records (nodes) per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_networks.h"
#include "channel/attributes/get_data.h"
#include "channel/nodes/channels.h"
#include "datatable/table_open.h"
#include "platform/console.h"

namespace {

using namespace kestrand;
using kestrand::bench::network;

ATTRIBUTETYPE item(const char* name, std::vector<std::string> args = {}, const char* type = "R4") {
  ATTRIBUTETYPE a = new_list_entry(name, true);
  a.argument = std::move(args);
  a.type = type;
  return a;
}

// The network with channels, elevations, gradients and the UPCHANLEN, CHAN_DEN and CONF_DEN columns.
CHANNELNODELIST_TYPE& prepared(std::int64_t n) {
  static std::ofstream sink("/dev/null");
  console().set_output(&sink);
  CHANNELNODELIST_TYPE& list = network(n);
  if (list.node[1].channel_id <= 0) {
    GetChannels(list, nullptr, true, true, true);
    for (const char* c : {"UPCHANLEN", "CHAN_DEN", "CONF_DEN"})
      list.att_list.push_back(new_list_entry(c, true));
    for (std::int64_t i = 1; i <= list.nnodes; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      nd.elev = 100.0f + static_cast<float>(nd.to_outlet * 0.01);
      nd.gradient.own(static_cast<float>(i % 7) * 0.01f);
      nd.att_values.assign({static_cast<float>(nd.to_source) + 100.0f, -1.0f, -1.0f});
    }
  }
  return list;
}

void run(benchmark::State& state, std::vector<ATTRIBUTETYPE> l) {
  CHANNELNODELIST_TYPE& list = prepared(1000000);
  POINTVECTORTYPE t = newPointVectorObject(list.nnodes, l);
  for (std::int64_t i = 1; i <= list.nnodes; ++i) t.setPointID(i, i);
  DEM_TYPE dem;
  for (auto _ : state) {
    GetData(list, t, l, dem);
    if (list.status != 0) state.SkipWithError("GetData failed");
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}

void BM_SlkIndex(benchmark::State& state) {
  run(state, {item("ToSource", {}, "R8"), item("ELEVATION DIFFERENCE", {"TO SOURCE"}), item("GRADIENT"),
              item("SLK")});
}
BENCHMARK(BM_SlkIndex)->Unit(benchmark::kMillisecond);

void BM_ChannelDensity(benchmark::State& state) {
  run(state, {item("CHAN_DEN", {"MIN AREA = 0.01"})});
}
BENCHMARK(BM_ChannelDensity)->Unit(benchmark::kMillisecond);

void BM_ConfluenceDensityByNumber(benchmark::State& state) {
  run(state, {item("CONF_DEN", {"BY NUMBER"})});
}
BENCHMARK(BM_ConfluenceDensityByNumber)->Unit(benchmark::kMillisecond);

void BM_ConfluenceDensityByProbability(benchmark::State& state) {
  run(state, {item("CONF_DEN")});
}
BENCHMARK(BM_ConfluenceDensityByProbability)->Unit(benchmark::kMillisecond);

}  // namespace
