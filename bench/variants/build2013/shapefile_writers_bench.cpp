// The 2013 shapefile writers on 10^4, 10^5 and 10^6 records: line tables (4 vertices, an I4 ID in
// descending order so the ordering does real work, an R4 and an I4 field) and point tables (the
// same fields), written to a temporary folder. Reports records per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "platform/console.h"
#include "variants/build2013/shapefile_writers.h"

namespace {

using namespace kestrand;

// Times the line and point shapefile writers on tables built once before the loop, so that an
// iteration holds the write alone. Each benchmark first sets up a BenchFolder, which gives it a
// temporary folder and diverts the console, then fills its table from a fixed seed through
// fill_fields, whose column numbers follow the order of the list made here. All iterations write
// to the same base name in that folder, and the folder is removed when the benchmark returns.
std::vector<ATTRIBUTETYPE> fields() {
  std::vector<ATTRIBUTETYPE> list(3);
  list[0].name = "ID";
  list[0].type = "I4";
  list[0].length = 9;
  list[0].decCnt = 0;
  list[1].name = "SLOPE";
  list[1].type = "R4";
  list[1].length = 10;
  list[1].decCnt = 3;
  list[2].name = "COVER";
  list[2].type = "I4";
  list[2].length = 6;
  list[2].decCnt = 0;
  return list;
}

// Columns and records are numbered from 1 here, and the table must already hold n records of the
// three fields.
template <typename Table>
void fill_fields(Table& t, std::int64_t n, std::mt19937& rng) {
  std::uniform_real_distribution<float> slope(0.0f, 60.0f);
  for (std::int64_t r = 1; r <= n; ++r) {
    // With n = 10000, record 1 gets ID 10000 and record 10000 gets ID 1: unique, and in exactly
    // reversed order.
    t.WriteI4Value(1, r, static_cast<std::int32_t>(n - r + 1));
    t.WriteR4Value(2, r, slope(rng));
    t.WriteI4Value(3, r, static_cast<std::int32_t>(r % 7));
  }
}

class BenchFolder {
 public:
  BenchFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("kestrand_b2013_bench_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
    console().set_output(&sink_);
  }
  ~BenchFolder() {
    // The console must let go of sink_ here, because the members are destroyed as soon as this
    // body ends.
    console().set_output(nullptr);
    // With an error code a failed removal is ignored; a filesystem exception leaving a destructor
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
  std::ostringstream sink_;
};

void BM_WriteShapefileLines(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  BenchFolder dir;
  LINEVECTORTYPE t;
  NewDataTable(t, std::nullopt, fields(), n);
  t.IDfield = 1;
  t.initializeSegments();
  std::mt19937 rng(51u);
  std::uniform_real_distribution<double> u(0.0, 1.0e5);
  for (SEGMENTTYPE& s : t.segment) {
    const double x = u(rng), y = u(rng);
    s.x = {x, x + 10.0, x + 20.0, x + 30.0};
    s.y = {y, y + 5.0, y, y + 5.0};
  }
  fill_fields(t, n, rng);
  for (auto _ : state) {
    build2013::WriteShapefile(t, dir.file("lines"));
    benchmark::DoNotOptimize(t.status);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_WritePointShapefile(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  BenchFolder dir;
  POINTVECTORTYPE t;
  NewDataTable(t, std::nullopt, fields(), n);
  t.make_points();
  std::mt19937 rng(52u);
  std::uniform_real_distribution<double> u(0.0, 1.0e5);
  for (POINTTYPE& p : t.point) {
    p.x = u(rng);
    p.y = u(rng);
  }
  fill_fields(t, n, rng);
  for (auto _ : state) {
    build2013::WritePointShapefile(t, dir.file("points"));
    benchmark::DoNotOptimize(t.status);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_WriteShapefileLines)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePointShapefile)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
