// Helpers shared by the raster file benchmarks: a work folder removed at exit, a tilted-plane R4
// grid of n x n cells (or 10^4 x 10^4 = 10^8), and the time of a plain `cp` of a file, against
// which the writers and the reader report their speed as a ratio.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "grid/grid.h"

namespace kestrand::bench {

struct WorkDir {
  std::string path;
  WorkDir() {
    std::string t = (std::filesystem::temp_directory_path() / "kestrand_raster_bench_XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) path = t;
  }
  ~WorkDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

inline const std::string& work_dir() {
  static const WorkDir dir;
  return dir.path;
}

// A tilted plane: every cell differs, so no writer or reader can skip work on repeated values.
inline void make_plane(R4GRID_TYPE& g, int n) {
  CreateGridOptions o;
  o.ncols = n;
  o.nrows = n;
  o.xmin = 500000.0;
  o.ymin = 4000000.0;
  o.cellsize = 10.0;
  CreateGrid(g, o);
  if (g.status != 0 || g.onDisk) return;
  for (int r = 1; r <= n; ++r) {
    float* row = g.rowData(r);
    for (int c = 0; c < n; ++c) row[c] = 100.0f + 0.01f * static_cast<float>(c) + 0.02f * static_cast<float>(r);
  }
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
