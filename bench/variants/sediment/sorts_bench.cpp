// The sediment build's quicksorts: seeded random values, long runs of equal values and all-equal
// arrays at 10^4, 10^5 and 10^6 elements, elements per second. Equal runs must cost n log n, not n^2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "variants/sediment/sorts.h"

namespace {

using namespace kestrand;

// Times the quicksorts on inputs whose share of equal values is set by one number, spread: the
// elements are whole numbers drawn from 0 to spread inclusive. sort_bench draws the input once
// from a fixed seed and sorts a fresh copy in each iteration, while the integer benchmark fills
// its array with one constant.
std::vector<double> values(size_t n, int spread) {
  std::mt19937 rng(20260101u);
  std::uniform_int_distribution<int> d(0, spread);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

void sort_bench(benchmark::State& state, int spread) {
  const auto input = values(static_cast<size_t>(state.range(0)), spread);
  for (auto _ : state) {
    state.PauseTiming();
    // The sort works in place, so without a fresh copy later iterations would get sorted input;
    // the copy is made with the clock stopped.
    std::vector<double> a = input;
    state.ResumeTiming();
    sediment::QuickSortR8(a);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_QuickSortR8Random(benchmark::State& state) {
  sort_bench(state, 1 << 30);
}
void BM_QuickSortR8TenValues(benchmark::State& state) {
  // Draws 0 to 9, so 1000000 elements hold about 100000 of each value.
  sort_bench(state, 9);
}
void BM_QuickSortR8AllEqual(benchmark::State& state) {
  sort_bench(state, 0);
}
BENCHMARK(BM_QuickSortR8Random)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSortR8TenValues)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSortR8AllEqual)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_QuickSortI4AllEqual(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::int32_t> a(static_cast<size_t>(state.range(0)), 42);
    sediment::QuickSortI4(a);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QuickSortI4AllEqual)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
