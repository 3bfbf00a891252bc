// Helpers shared by the grid benchmarks: the options of an n x n frame, an in-memory R4 grid filled
// from a function of (col, row) (1-based, row 1 northern) and kept for a run until another size is
// asked for, and a temporary folder removed at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "grid/grid.h"

namespace kestrand::bench {

// CreateGrid options of an n x n frame with lower-left corner (xmin, ymin) and cell size `cs`.
inline CreateGridOptions square_frame(int n, double xmin = 0.0, double ymin = 0.0, double cs = 10.0) {
  CreateGridOptions o;
  o.ncols = n;
  o.nrows = n;
  o.xmin = xmin;
  o.ymin = ymin;
  o.cellsize = cs;
  return o;
}

// Makes `g` (destroying what it held) an n x n in-memory R4 grid on `frame` with cell (c, r) =
// value(c, r). A grid that could not be had in memory is left as CreateGrid left it.
template <typename F>
void make_r4(R4GRID_TYPE& g, int n, F value, const CreateGridOptions& frame) {
  DestroyGrid(g);
  CreateGrid(g, frame);
  if (g.status != 0 || g.onDisk) return;
  for (int r = 1; r <= n; ++r) {
    float* row = g.rowData(r);
    for (int c = 1; c <= n; ++c) row[c - 1] = value(c, r);
  }
}
template <typename F>
void make_r4(R4GRID_TYPE& g, int n, F value) {
  make_r4(g, n, value, square_frame(n));
}

// `g` as an n x n grid of `value` on the default frame, made again only when the size changes
// (benchmarks of one file share one grid per synthetic surface).
template <typename F>
R4GRID_TYPE& grid_of_size(R4GRID_TYPE& g, int n, F value) {
  if (!g.sized || g.ncols != n) make_r4(g, n, value);
  return g;
}

// A fresh folder under the system's temporary folder, removed with everything in it at exit;
// `path` is empty when none could be made.
struct TempFolder {
  std::string path;
  explicit TempFolder(const char* prefix) {
    std::string t = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (mkdtemp(t.data()) != nullptr) path = t;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace kestrand::bench
