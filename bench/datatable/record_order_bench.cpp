// Record order: ranking of random 64-bit keys with many ties (IDs of a reach table), reported in
// records per second for 10^4 to 10^6 records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "datatable/record_order.h"

namespace {

void BM_RecordOrder(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<std::int64_t> key(0, static_cast<std::int64_t>(n / 4));
  std::vector<std::int64_t> keys(n);
  for (auto& k : keys) k = key(rng);
  std::vector<std::int64_t> order(n);
  for (auto _ : state) {
    kestrand::RecordOrder(keys, order);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_RecordOrder)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
