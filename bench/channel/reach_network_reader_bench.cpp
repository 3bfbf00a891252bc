// Reading a reach network (`GetChannelNetwork`) from a synthetic reach shapefile of 10^4 and 10^5
// reaches made at run time from a fixed seed: 100 networks, each grown by starting every new reach
// (8 to 16 vertices on cell centres, a random walk) at a vertex of an earlier reach of the same
// network, the last one four times in five. With routing (no down-ID file: every reach's end is
// looked up among the vertices of its cell, and the down-ID file is written) and with the down-ID
// file of a previous run. Each reports reaches per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel/network/reach_network_reader.h"
#include "datatable/shapefile_reader.h"
#include "datatable/table_open.h"
#include "platform/console.h"

namespace {

using namespace kestrand;

constexpr double kCell = 10.0;
constexpr int kFrame = 8192;  // cells per side of the DEM frame (only its header is used)

ATTRIBUTETYPE entry(const char* name, const char* type, int length, int decimals) {
  ATTRIBUTETYPE a;
  a.name = name;
  a.type = type;
  a.length = length;
  a.decCnt = decimals;
  return a;
}

// A folder holding the reach shapefile of n reaches ("reaches") and the DEM frame over it.
struct ReachData {
  std::string dir;
  std::string shapefile;
  std::int64_t reaches = 0;

  explicit ReachData(std::int64_t n) : reaches(n) {
    dir = (std::filesystem::temp_directory_path() / ("kestrand_reach_bench_" + std::to_string(n))).string();
    std::filesystem::create_directories(dir);
    shapefile = dir + "/reaches";
    LINEVECTORTYPE t;
    NewDataTable(t, std::nullopt,
                 std::vector<ATTRIBUTETYPE>{entry("ID", "I4", 11, 0), entry("AREA_KM2", "R4", 12, 4)}, n);
    t.initializeSegments();
    std::mt19937_64 rng(20240611);
    const std::int64_t perNetwork = std::max<std::int64_t>(n / 100, 1);
    std::vector<std::vector<std::pair<int, int>>> cells(static_cast<size_t>(n));
    std::int64_t first = 0;
    for (std::int64_t k = 0; k < n; ++k) {
      std::pair<int, int> at;
      if (k % perNetwork == 0) {
        first = k;
        at = {static_cast<int>(rng() % (kFrame - 400)) + 200, static_cast<int>(rng() % (kFrame - 400)) + 200};
      } else {
        const std::int64_t parent =
            rng() % 5 != 0 ? k - 1 : first + static_cast<std::int64_t>(rng() % (k - first));
        const auto& pc = cells[static_cast<size_t>(parent)];
        at = rng() % 5 != 0 ? pc.back() : pc[1 + rng() % (pc.size() - 1)];
      }
      auto& c = cells[static_cast<size_t>(k)];
      c.push_back(at);
      const int nv = 8 + static_cast<int>(rng() % 9);
      for (int v = 1; v < nv; ++v) {
        std::pair<int, int> p = c.back();
        switch (rng() % 4) {
          case 0:
            ++p.first;
            break;
          case 1:
            --p.first;
            break;
          default:
            ++p.second;
            break;  // mostly upstream to the north
        }
        p.first = std::clamp(p.first, 1, kFrame - 2);
        p.second = std::clamp(p.second, 1, kFrame - 2);
        c.push_back(p);
      }
      std::vector<double> xs, ys;
      for (const auto& p : c) {
        xs.push_back((p.first + 0.5) * kCell);
        ys.push_back((p.second + 0.5) * kCell);
      }
      t.setSegmentXY(k + 1, xs, ys);
      t.WriteI4Value(1, k + 1, static_cast<std::int32_t>(k + 1));
      t.WriteR4Value(2, k + 1, static_cast<float>(rng() % 1000) / 10.0f);
    }
    t.WriteShapefile(shapefile);
  }
  ~ReachData() { std::filesystem::remove_all(dir); }

  void set_dem(DEM_TYPE& dem) const {
    dem.path = dir + "/";
    dem.DEMID = "b";
    dem.SetHeader(kFrame, kFrame, 0.0, 0.0, kCell);
  }
};

ReachData& data(std::int64_t n) {
  static std::map<std::int64_t, std::unique_ptr<ReachData>> made;
  auto& slot = made[n];
  if (!slot) {
    std::ostringstream quiet;
    console().set_output(&quiet);
    slot = std::make_unique<ReachData>(n);
    console().set_output(nullptr);
  }
  return *slot;
}

void read_network(const ReachData& d) {
  DEM_TYPE dem;
  d.set_dem(dem);
  CHANNELNETWORK_TYPE net;
  shapefile_reader_state().reset();
  GetChannelNetwork(net, d.shapefile, dem);
  if (net.status != 0) throw std::runtime_error("GetChannelNetwork failed");
  benchmark::DoNotOptimize(net.reach[1].downReach);
}

void BM_GetChannelNetworkRouting(benchmark::State& state) {
  const ReachData& d = data(state.range(0));
  std::ostringstream quiet;
  console().set_output(&quiet);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(d.shapefile + "_downID.csv");
    quiet.str(std::string());
    state.ResumeTiming();
    read_network(d);
  }
  console().set_output(nullptr);
  state.SetItemsProcessed(state.iterations() * d.reaches);
}
BENCHMARK(BM_GetChannelNetworkRouting)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GetChannelNetworkDownIdFile(benchmark::State& state) {
  const ReachData& d = data(state.range(0));
  std::ostringstream quiet;
  console().set_output(&quiet);
  std::filesystem::remove(d.shapefile + "_downID.csv");
  read_network(d);  // routes once and writes the down-ID file
  for (auto _ : state) {
    quiet.str(std::string());
    read_network(d);
  }
  console().set_output(nullptr);
  state.SetItemsProcessed(state.iterations() * d.reaches);
}
BENCHMARK(BM_GetChannelNetworkDownIdFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
