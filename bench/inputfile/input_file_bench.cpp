// Loading and splitting comma-separated tables through the keyword input file: the data-table
// readers load whole CSV tables this way, so lines per second matter for large node and reach tables.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "inputfile/input_file.h"

namespace {

// A table of `rows` rows: an integer ID, two reals and a text column, from a fixed seed.
std::string make_table(int rows) {
  char tmpl[] = "/tmp/kestrand_bench_XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) std::abort();
  ::close(fd);
  std::ofstream out(tmpl, std::ios::binary);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> z(0.0, 3000.0);
  out << "ID,ELEV,AREA,NAME\n";
  for (int i = 1; i <= rows; ++i)
    out << i << ',' << z(rng) << ',' << z(rng) * 10.0 << ",reach" << (i % 97) << '\n';
  return tmpl;
}

void BM_NewInputFile(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string path = make_table(rows);
  for (auto _ : state) {
    kestrand::INPUTFILETYPE f = kestrand::NewInputFile(path);
    benchmark::DoNotOptimize(f.nLines);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  std::remove(path.c_str());
}

void BM_GetLineAll(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string path = make_table(rows);
  kestrand::INPUTFILETYPE f = kestrand::NewInputFile(path);
  std::vector<std::string> args;
  for (auto _ : state) {
    f.SetLine();
    for (;;) {
      f.GetLine(nullptr, &args);
      if (f.status != 0) break;
    }
    benchmark::DoNotOptimize(args.data());
  }
  state.SetItemsProcessed(state.iterations() * (rows + 1));
  std::remove(path.c_str());
}

void BM_FindFormats(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string path = make_table(rows);
  kestrand::INPUTFILETYPE f = kestrand::NewInputFile(path);
  std::vector<int> length, decCnt;
  std::vector<std::string> dataType;
  for (auto _ : state) {
    f.findFormats(length, dataType, decCnt);
    benchmark::DoNotOptimize(length.data());
  }
  state.SetItemsProcessed(state.iterations() * rows);
  std::remove(path.c_str());
}

BENCHMARK(BM_NewInputFile)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLineAll)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFormats)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
