// Synthetic line tables for the shapefile benchmarks: `records` zig-zag lines of `vertices`
// vertices each (two parts per line) over a square of about 10^4 units, with an I4 ID field in
// descending order so the writer's ID ordering does real work. Written under a fresh folder of
// the system's temporary directory; console output is swallowed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "platform/console.h"

namespace kestrand::bench {

inline LINEVECTORTYPE make_lines(std::int64_t records, int vertices, unsigned seed = 7u) {
  LINEVECTORTYPE t;
  ATTRIBUTETYPE id;
  id.name = "ID";
  id.type = "I4";
  id.length = 9;
  id.decCnt = 0;
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{id}, records);
  t.IDfield = 1;
  t.initializeSegments();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 10000.0);
  for (std::int64_t r = 1; r <= records; ++r) {
    SEGMENTTYPE& s = t.segment[static_cast<size_t>(r - 1)];
    double x = u(rng), y = u(rng);
    s.x.resize(static_cast<size_t>(vertices));
    s.y.resize(static_cast<size_t>(vertices));
    for (int k = 0; k < vertices; ++k) {
      s.x[static_cast<size_t>(k)] = x += 1.5;
      s.y[static_cast<size_t>(k)] = y += (k % 2 ? 1.0 : -1.0);
    }
    s.parts = {1, vertices / 2 + 1};
    t.WriteI4Value(1, r, static_cast<std::int32_t>(records - r + 1));
  }
  return t;
}

// A fresh folder for one benchmark, removed by the destructor.
class BenchDir {
 public:
  BenchDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("kestrand_shp_bench_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
    console().set_output(&sink_);
  }
  ~BenchDir() {
    console().set_output(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void drain() { sink_.str(std::string()); }

 private:
  std::filesystem::path path_;
  std::ostringstream sink_;
};

}  // namespace kestrand::bench
