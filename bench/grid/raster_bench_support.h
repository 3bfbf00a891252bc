// Helpers shared by the raster file benchmarks: a work folder removed at exit, a tilted-plane R4
// grid of n x n cells (or 10^4 x 10^4 = 10^8), and the time of a plain `cp` of a file, against
// which the writers and the reader report their speed as a ratio.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "grid/grid.h"

namespace kestrand::bench {

inline const std::string& work_dir() {
  static const TempFolder dir("kestrand_raster_bench");
  return dir.path;
}

// A tilted plane: every cell differs, so no writer or reader can skip work on repeated values.
inline void make_plane(R4GRID_TYPE& g, int n) {
  make_r4(
      g, n,
      [](int c, int r) { return 100.0f + 0.01f * static_cast<float>(c - 1) + 0.02f * static_cast<float>(r); },
      square_frame(n, 500000.0, 4000000.0));
}

// Seconds of one plain `cp` of `from` (best of three, the file in the page cache as for our code).
inline double cp_seconds(const std::string& from) {
  const std::string to = from + ".cp";
  const std::string cmd = "cp '" + from + "' '" + to + "'";
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return 0.0;
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  std::error_code ec;
  std::filesystem::remove(to, ec);
  return best;
}

}  // namespace kestrand::bench
