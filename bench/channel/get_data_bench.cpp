// `GetData` with ten attributes on the synthetic network of bench_networks.h (10^6 nodes) cut into
// 10^5 reaches of ten nodes: identifiers, positions, distances, reach lengths and length-weighted
// reach means of width, gradient and precipitation, and the elevation difference to the source.
// Reports records (reaches) per second; a second benchmark fills a point table of every node.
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

std::vector<ATTRIBUTETYPE> ten_attributes() {
  std::vector<ATTRIBUTETYPE> l;
  const char* names[] = {"ID",       "CHANNEL", "AREA_KM2", "ELEV_M",     "ToOutletKm",
                         "LENGTH_M", "WIDTH",   "GRADIENT", "MEANANPREC", "ELEVDIF_M"};
  for (const char* n : names) {
    ATTRIBUTETYPE a = new_list_entry(n, true);
    if (std::string(n) == "ID" || std::string(n) == "CHANNEL") a.type = "I4";
    if (std::string(n) == "ToOutletKm") a.type = "R8";
    if (std::string(n) == "ELEVDIF_M") a.argument = {"SOURCE"};
    l.push_back(a);
  }
  return l;
}

// The network with channels, elevations, widths, gradients and precipitation on every node.
CHANNELNODELIST_TYPE& prepared(std::int64_t n) {
  static std::ofstream sink("/dev/null");
  console().set_output(&sink);
  CHANNELNODELIST_TYPE& list = network(n);
  if (list.node[1].channel_id <= 0) {
    GetChannels(list, nullptr, true, true, true);
    for (std::int64_t i = 1; i <= list.nnodes; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      nd.elev = 100.0f + static_cast<float>(nd.to_outlet * 0.01);
      nd.width.own(1.0f + 0.001f * nd.area);
      nd.gradient.own(static_cast<float>(i % 7) * 0.01f);
      nd.precip.own(static_cast<float>(i % 5) * 0.2f);
    }
  }
  return list;
}

// Reaches of ten consecutive nodes along the downstream links: end node i, start node the tenth
// node below it (or the last before an outlet).
LINEVECTORTYPE reach_table(const CHANNELNODELIST_TYPE& list, std::int64_t reaches,
                           const std::vector<ATTRIBUTETYPE>& fields) {
  LINEVECTORTYPE t;
  NewDataTable(t, std::nullopt, fields, reaches);
  t.initializeSegments();
  const std::int64_t stride = list.nnodes / reaches;
  for (std::int64_t r = 1; r <= reaches; ++r) {
    const std::int64_t e = r * stride;
    std::int64_t s = e;
    for (int k = 1; k < 10 && list.GetDownNode(s) >= 1; ++k) s = list.GetDownNode(s);
    t.SetLineEndNode(r, e);
    t.SetLineStartNode(r, s);
  }
  return t;
}

void BM_GetDataReaches(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = prepared(1000000);
  std::vector<ATTRIBUTETYPE> l = ten_attributes();
  LINEVECTORTYPE t = reach_table(list, state.range(0), l);
  DEM_TYPE dem;
  for (auto _ : state) {
    for (CHANNELNODE_TYPE& nd : list.node) nd.reach.reset();
    GetData(list, t, l, dem);
    if (list.status != 0) state.SkipWithError("GetData failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetDataReaches)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GetDataPoints(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = prepared(1000000);
  std::vector<ATTRIBUTETYPE> l = ten_attributes();
  POINTVECTORTYPE t = newPointVectorObject(list.nnodes, l);
  for (std::int64_t i = 1; i <= list.nnodes; ++i) t.setPointID(i, i);
  DEM_TYPE dem;
  for (auto _ : state) {
    GetData(list, t, l, dem);
    if (list.status != 0) state.SkipWithError("GetData failed");
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_GetDataPoints)->Unit(benchmark::kMillisecond);

}  // namespace
