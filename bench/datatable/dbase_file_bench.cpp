// dBASE table files: writing and reading a table of 10^4 to 10^6 records with an integer ID, two
// real fields and a text field (the shape of a reach table), in records per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/quiet_console.h"
#include "datatable/data_table.h"
#include "datatable/table_open.h"
#include "platform/console.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;

// The length is the field's width in characters and decCnt the digits after the point, so 12 and 3
// leave eight digits before it.
ATTRIBUTETYPE entry(const char* name, const char* type, int length, int decCnt) {
  ATTRIBUTETYPE e;
  e.name = name;
  e.type = type;
  e.length = length;
  e.decCnt = decCnt;
  return e;
}

// Builds one vector per column, then writes each whole column by its 1-based field number, which
// must match the order and type of the attribute list.
DATATABLETYPE reach_table(std::int64_t n) {
  DATATABLETYPE t;
  NewDataTable(t, std::nullopt,
               std::vector<ATTRIBUTETYPE>{entry("ID", "I4", 9, 0), entry("AREA_KM2", "R4", 12, 3),
                                          entry("GRADIENT", "R8", 14, 6), entry("NAME", "C", 16, 0)},
               n);
  std::vector<std::int32_t> ids(static_cast<size_t>(n));
  std::vector<float> area(ids.size());
  std::vector<double> grad(ids.size());
  std::vector<std::string> names(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    ids[i] = static_cast<std::int32_t>(i + 1);
    // Cycles through 0 to 999.75 in quarters, which a float holds exactly and three decimals write
    // without rounding.
    area[i] = 0.25f * static_cast<float>(i % 4000);
    grad[i] = 1.0e-4 * static_cast<double>(i % 997);
    // The longest name, "reach 999", takes 9 of the field's 16 characters.
    names[i] = "reach " + std::to_string(i % 1000);
  }
  t.WriteI4Field(ids, 1);
  t.WriteR4Field(area, 2);
  t.WriteR8Field(grad, 3);
  t.WriteCharField(names, 4);
  return t;
}

// The process ID keeps simultaneous runs apart. Calls within one process return the same path,
// without an extension, so each benchmark recreates the folder and removes it when done.
std::string bench_base() {
  auto dir = std::filesystem::temp_directory_path() / ("kestrand_dbf_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / "reaches").string();
}

void BM_WriteDbf(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  DATATABLETYPE t = reach_table(n);
  const std::string base = bench_base();
  QuietConsole quiet;
  for (auto _ : state) {
    t.writeDBFfile(base);
    // Empties the captured console text each pass, so that it can't pile up over the iterations.
    quiet.sink.str(std::string());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  std::filesystem::remove_all(std::filesystem::path(base).parent_path());
}
BENCHMARK(BM_WriteDbf)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadDbf(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::string base = bench_base();
  QuietConsole quiet;
  // Written once ahead of the loop, so neither building the table nor writing it is timed.
  reach_table(n).writeDBFfile(base);
  for (auto _ : state) {
    // A new table each pass, so its construction and destruction count in the time.
    DATATABLETYPE t;
    NewDataTable(t, base + ".dbf");
    benchmark::DoNotOptimize(t.nrecords);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  std::filesystem::remove_all(std::filesystem::path(base).parent_path());
}
BENCHMARK(BM_ReadDbf)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
