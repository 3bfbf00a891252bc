// The attribute driver on the synthetic networks of bench_networks.h (10^5 and 10^6 nodes): width
// and depth from their area regressions, gradient fits and sinuosity, each computed and stored
// (REPLACE) in every iteration. Reports nodes per second. The node-attribute files and the network
// builder's files go to a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_networks.h"
#include "channel/attributes/get_attributes.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/parameter_files.h"
#include "platform/console.h"

namespace {

using namespace kestrand;
using kestrand::bench::network;

std::filesystem::path bench_path() {
  return std::filesystem::temp_directory_path() / "kestrand_get_attributes_bench";
}

// The folder with the builder's files: width 3 A^0.5 and depth 0.25 A (model 2), gradient windows
// of 50 to 200 m for gradients of 0.01 to 0.1, fitted with order 2.
const std::string& bench_dir() {
  static std::ofstream sink("/dev/null");
  console().set_output(&sink);
  static const std::string dir = [] {
    std::filesystem::create_directories(bench_path());
    std::atexit([] { std::filesystem::remove_all(bench_path()); });
    const std::string d = bench_path().string();
    std::ofstream instr(d + "/Omberlin_instructions.txt");
    for (int k = 1; k <= 10; ++k) instr << (k == 8 || k == 9 ? "2" : k == 10 ? "1" : "0") << "\n";
    std::ofstream param(d + "/Omberlin_parameters.txt");
    for (int k = 1; k <= 44; ++k) {
      const char* v = "0";
      if (k == 18) v = "50";
      if (k == 19) v = "200";
      if (k == 20) v = "0.01";
      if (k == 21) v = "0.1";
      if (k == 22) v = "2";
      if (k == 24) v = "3";
      if (k == 25 || k == 28) v = "0.5";
      if (k == 27) v = "0.25";
      param << v << "\n";
    }
    return d;
  }();
  return dir;
}

void BM_GetAttributes(benchmark::State& state) {
  const std::string dir = bench_dir();
  CHANNELNODELIST_TYPE& base = network(state.range(0));
  if (base.node[1].channel_id <= 0) {
    GetChannels(base, nullptr, true, true, true);
    // Elevations falling 1 m per 100 m of channel towards the outlets.
    for (std::int64_t i = 1; i <= base.nnodes; ++i)
      base.node[i].elev = 100.0f + static_cast<float>(base.node[i].to_outlet * 0.01);
  }
  std::vector<ATTRIBUTETYPE> entries;
  for (const char* name : {"WIDTH", "DEPTH", "GRADIENT", "SINUOSITY"}) {
    ATTRIBUTETYPE a = new_list_entry(name, true);
    a.argument = {"REPLACE"};
    entries.push_back(a);
  }
  for (auto _ : state) {
    state.PauseTiming();
    CHANNELNODELIST_TYPE list = base;
    SetParameterFile(list, dir + "/Omberlin_instructions.txt", dir + "/Omberlin_parameters.txt");
    list.path = dir + "/";
    list.data_id = "b";
    DEM_TYPE dem;
    dem.SetHeader(100000, 100000, 0.0, 0.0, 10.0);
    state.ResumeTiming();
    GetAttributes(list, entries, &dem);
    if (list.status != 0) state.SkipWithError("GetAttributes failed");
  }
  state.SetItemsProcessed(state.iterations() * base.nnodes);
}
BENCHMARK(BM_GetAttributes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
