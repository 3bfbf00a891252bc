// Sarnuvo's speed: whole node-data runs on the channel kit of the Jacksboro sample DEM (elev_jb:
// node list, reaches and the network builder's files made once at start-up), with every node
// attribute computed afresh in each run, and reach-only runs on the same reaches; reaches per
// second. The CSV column append alone on synthetic reach tables of 10^4 to 10^6 reaches: reaches
// per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/quiet_console.h"
#include "bench/support/seeded_noise.h"
#include "datatable/table_open.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "sarnuvo/csv_append.h"
#include "sarnuvo/sarnuvo.h"
#include "tools/channel_kit/channel_kit.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrand;

// The kit, built once per process in a temporary folder (removed at exit).
struct Kit {
  fs::path home;
  kestrand::channel_kit::ChannelKit kit;
  Kit() {
    home = fs::temp_directory_path() / ("sarnuvo_bench_" + std::to_string(::getpid()));
    fs::create_directories(home);
    bench::QuietConsole quiet;
    kestrand::channel_kit::ChannelKitOptions o;
    o.polygonShapefiles = false;
    kit = kestrand::channel_kit::build_channel_kit((home / "kit").string() + "/", o);
  }
  ~Kit() {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

const kestrand::channel_kit::ChannelKit& kit() {
  static const std::unique_ptr<Kit> k = std::make_unique<Kit>();
  return k->kit;
}

std::string write_keywords(const kestrand::channel_kit::ChannelKit& k, const std::string& name,
                           bool nodeData) {
  std::string text = "PATH: " + k.folder + "\nDEM ID: " + k.dataID +
                     "\nINPUT SHAPEFILE: " + k.reachShapefile() +
                     "\nOUTPUT SHAPEFILE: " + k.file("bench_out") +
                     "\nOUTPUT CSV FILE: " + k.file("bench_out") + "\nATTRIBUTE LIST:\nDOWNID:\nLENGTH:\n";
  if (nodeData) {
    text += "ELEVATION:\nCONTRIBUTING AREA:\nGRADIENT:\nCHANNEL WIDTH:\n";
    text += "END LIST:\nPARAMETER FILE PATH: " + k.folder + "\nPARAMETER FILE EXTENSION: txt\n";
  } else {
    text += "END LIST:\n";
  }
  std::ofstream(k.file(name)) << text;
  return k.file(name);
}

// Node attribute files a run leaves: removed so the next run computes every attribute again.
void remove_node_attribute_files(const kestrand::channel_kit::ChannelKit& k) {
  for (const auto& e : fs::directory_iterator(k.folder))
    if (e.path().filename().string().rfind("NodeAttributes_", 0) == 0) fs::remove(e.path());
}

void BM_SarnuvoRun(benchmark::State& state) {
  const bool nodeData = state.range(0) != 0;
  const kestrand::channel_kit::ChannelKit& k = kit();
  const std::string input = write_keywords(k, nodeData ? "bench_nodes.txt" : "bench_reaches.txt", nodeData);
  const std::vector<std::string> args = {input};
  for (auto _ : state) {
    state.PauseTiming();
    remove_node_attribute_files(k);
    state.ResumeTiming();
    bench::QuietConsole quiet;
    if (run_main([&] { return sarnuvo::run(args, console()); }) != 0) {
      state.SkipWithError("the Sarnuvo run stopped");
      break;
    }
  }
  state.counters["reaches"] = static_cast<double>(k.reaches);
  state.counters["nodes"] = static_cast<double>(k.nodes);
  state.counters["reaches/s"] =
      benchmark::Counter(static_cast<double>(k.reaches), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SarnuvoRun)->ArgName("node_data")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// A reach table of n reaches with IDs 1..n in shuffled order, and a CSV table of four columns
// (integer, two reals, text) with one row per reach, in another order.
void BM_AppendCsvFile(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const fs::path folder = fs::temp_directory_path() / ("sarnuvo_append_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string csv = (folder / "table").string();
  {
    std::ofstream out(csv);
    out << "RID,CLASS,FLOW,SHADE,NOTE\n";
    for (std::int64_t i = 1; i <= n; ++i) {
      const std::int64_t id = (i * 7919) % n + 1;
      out << id << ',' << (id % 7) << ',' << bench::unit(1, static_cast<int>(id), 0) * 100.0f << ','
          << bench::unit(2, static_cast<int>(id), 0) << ",reach " << id << '\n';
    }
  }
  ATTRIBUTETYPE idField;
  idField.name = "ID";
  idField.type = "I4";
  idField.length = 10;
  idField.decCnt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CHANNELNETWORK_TYPE reach;
    NewDataTable(reach, std::nullopt, std::vector<ATTRIBUTETYPE>{idField}, n);
    for (std::int64_t r = 1; r <= n; ++r)
      reach.WriteI4Value(1, r, static_cast<std::int32_t>((r * 104729) % n + 1));
    reach.IDfield = 1;
    state.ResumeTiming();
    bench::QuietConsole quiet;
    sarnuvo::AppendCsvFile(reach, csv, "RID", "table", console());
    benchmark::DoNotOptimize(reach.fields.data());
  }
  state.counters["reaches/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_AppendCsvFile)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
