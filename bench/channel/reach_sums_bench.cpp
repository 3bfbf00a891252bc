// Speed of the distance-weighted downstream sum on reach networks of 10^4 and 10^5 reaches made at
// run time from a fixed seed: ten networks, each grown by adding every reach above the one made
// before it (long channels) or, one time in fifty, above one of the 20 reaches made before that
// (a junction), so paths to the outlet run to 10^3 and 10^4 reaches. Reference lengths: the largest
// distance in the network (every weight of every path is computed) and a tenth of it (walks stop
// where the weights reach 0). The plain form, which follows every reach's downstream links through
// the table operations, runs on 10^4 reaches for comparison. Reports reaches per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <vector>

#include "channel/network/channel_network.h"
#include "datatable/table_open.h"
#include "platform/console.h"

namespace kestrand {
namespace {

ATTRIBUTETYPE entry(const char* name, const char* type) {
  ATTRIBUTETYPE a;
  a.name = name;
  a.type = type;
  a.length = 14;
  a.decCnt = 4;
  return a;
}

// Fields: 1 ID, 2 V (value), 3 OUT, 4 ToOutlet_M, 5 LENGTH_M.
std::unique_ptr<CHANNELNETWORK_TYPE> make_reaches(std::int64_t n) {
  auto net = std::make_unique<CHANNELNETWORK_TYPE>();
  NewDataTable(*net, std::nullopt,
               std::vector<ATTRIBUTETYPE>{entry("ID", "I4"), entry("V", "R8"), entry("OUT", "R8"),
                                          entry("ToOutlet_M", "R8"), entry("LENGTH_M", "R4")},
               n);
  net->IDfield = 1;
  net->toOutletField = 4;
  net->lengthField = 5;
  net->initReaches();
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::int64_t perNetwork = std::max<std::int64_t>(n / 10, 1);
  std::int64_t first = 1;
  std::vector<double> dist(static_cast<size_t>(n) + 1, 0.0);
  for (std::int64_t r = 1; r <= n; ++r) {
    const double length = 50.0 + 450.0 * u(rng);
    std::int64_t down = 0;
    if ((r - 1) % perNetwork == 0) {
      first = r;
    } else {
      down = rng() % 50 == 0 ? std::max(first, r - 1 - static_cast<std::int64_t>(rng() % 20)) : r - 1;
    }
    net->reach[r].downReach = down;
    if (down > 0)
      dist[static_cast<size_t>(r)] =
          dist[static_cast<size_t>(down)] + net->field(5).R4[static_cast<size_t>(down - 1)];
    net->WriteI4Value(1, r, static_cast<std::int32_t>(r));
    net->WriteR8Value(2, r, u(rng) < 0.05 ? -9999.0 : 100.0 * u(rng));
    net->WriteR8Value(4, r, dist[static_cast<size_t>(r)]);
    net->WriteR4Value(5, r, static_cast<float>(length));
  }
  net->LinkUpstreamReaches();
  return net;
}

CHANNELNETWORK_TYPE& reaches(std::int64_t n) {
  static std::map<std::int64_t, std::unique_ptr<CHANNELNETWORK_TYPE>> made;
  auto& slot = made[n];
  if (!slot) slot = make_reaches(n);
  return *slot;
}

// The longest path and the sum of all path lengths (the terms the plain form adds).
void path_counters(benchmark::State& state, const CHANNELNETWORK_TYPE& net) {
  std::vector<std::int64_t> depth(static_cast<size_t>(net.reach.size()) + 1, 0);
  std::int64_t longest = 0, total = 0;
  for (std::int64_t r = 1; r <= net.reach.size(); ++r) {  // down links point to earlier reaches
    const std::int64_t d = net.reach[r].downReach;
    depth[static_cast<size_t>(r)] = d > 0 ? depth[static_cast<size_t>(d)] + 1 : 0;
    longest = std::max(longest, depth[static_cast<size_t>(r)]);
    total += depth[static_cast<size_t>(r)];
  }
  state.counters["longest_path"] = static_cast<double>(longest);
  state.counters["mean_path"] = static_cast<double>(total) / static_cast<double>(net.reach.size());
}

// range(0): reaches; range(1): the reference length as a fraction (percent) of the largest distance.
void BM_DistanceWeightedSum(benchmark::State& state) {
  CHANNELNETWORK_TYPE& net = reaches(state.range(0));
  const std::int64_t n = net.RecordCount();
  double largest = 0.0;
  for (std::int64_t r = 1; r <= n; ++r) largest = std::max(largest, net.DistanceToOutlet(r));
  const std::vector<double> ref(static_cast<size_t>(n),
                                largest * static_cast<double>(state.range(1)) / 100.0);
  std::ostringstream quiet;
  console().set_output(&quiet);
  for (auto _ : state) {
    net.distanceWeightedSumDownStream("V", "OUT", -9999.0f, std::span<const double>(ref), true);
    quiet.str("");
  }
  console().set_output(nullptr);
  if (net.status != 0) state.SkipWithError("distanceWeightedSumDownStream failed");
  path_counters(state, net);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DistanceWeightedSum)
    ->Args({10000, 100})
    ->Args({100000, 100})
    ->Args({100000, 10})
    ->Unit(benchmark::kMillisecond);

// The plain form for comparison: every reach follows its downstream links, reading each value,
// length and distance through the table operations, as the operation describes it.
void BM_DistanceWeightedSumPlain(benchmark::State& state) {
  CHANNELNETWORK_TYPE& net = reaches(state.range(0));
  const std::int64_t n = net.RecordCount();
  double largest = 0.0;
  for (std::int64_t r = 1; r <= n; ++r) largest = std::max(largest, net.DistanceToOutlet(r));
  const double rl = largest * static_cast<double>(state.range(1)) / 100.0;
  for (auto _ : state) {
    for (std::int64_t i = 1; i <= n; ++i) {
      double vi = 0.0;
      net.ReadR8Value(2, i, vi);
      const double di = net.DistanceToOutlet(i);
      const double li = net.Length_m(i);
      double s = vi == -9999.0 ? 0.0 : vi * li;
      double w = vi == -9999.0 ? 0.0 : li;
      for (std::int64_t j = net.DownReach(i); j > 0; j = net.DownReach(j)) {
        double vj = 0.0;
        net.ReadR8Value(2, j, vj);
        if (vj == -9999.0) continue;
        double f = 1.0 - (di - net.DistanceToOutlet(j)) / rl;
        f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
        const double lj = net.Length_m(j);
        s += f * lj * vj;
        w += f * lj;
      }
      net.WriteR8Value(3, i, w > 0.0 ? s / w : s);
    }
  }
  path_counters(state, net);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DistanceWeightedSumPlain)->Args({10000, 100})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrand
