// Helpers of the grid-operation tests: a scratch directory for the life of a test, grids made from
// rows (northern row first) in memory or in a scratch file, and their cells read back row by row.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "inputfile/utilities.h"
#include "tests/support/temp_dir.h"

namespace kestrand::gridops_test {

// Sets the run's scratch directory to a fresh temporary folder; resets it afterwards.
class ScratchScope {
 public:
  ScratchScope() {
    utilities_state().reset();
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir_.path() + "/");
    EXPECT_EQ(status, 0);
  }
  ~ScratchScope() { utilities_state().reset(); }

 private:
  testing::TempDir dir_;
};

// A grid destroyed (its scratch file deleted) at the end of the scope.
template <typename T>
struct Owned {
  GridT<T> g;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { DestroyGrid(g); }
  GridT<T>* operator->() { return &g; }
};

// Makes `g` from `rows` (northern row first) in memory or on disk (a disk grid ends in row access).
template <typename T>
void make_grid(GridT<T>& g, bool disk, const std::vector<std::vector<T>>& rows, float nodata = -9999.0f,
               double xmin = 0.0, double ymin = 0.0, double cs = 10.0) {
  CreateGridOptions o;
  o.ncols = static_cast<int>(rows.at(0).size());
  o.nrows = static_cast<int>(rows.size());
  o.xmin = xmin;
  o.ymin = ymin;
  o.cellsize = cs;
  o.nodata = nodata;
  o.onDisk = disk;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  ASSERT_EQ(g.onDisk, disk);
  for (int r = 1; r <= g.nrows; ++r) {
    const std::vector<T>& src = rows[static_cast<size_t>(r - 1)];
    if (disk) {
      ASSERT_TRUE(g.writeRowRecord(r, src.data()));
    } else {
      std::copy(src.begin(), src.end(), g.rowData(r));
    }
  }
}

// A grid of ncols x nrows cells all `value`.
template <typename T>
void make_filled(GridT<T>& g, bool disk, int ncols, int nrows, T value, float nodata = -9999.0f) {
  make_grid(g, disk,
            std::vector<std::vector<T>>(static_cast<size_t>(nrows),
                                        std::vector<T>(static_cast<size_t>(ncols), value)),
            nodata);
}

// The cells of a grid, row 1 first (scratch files read by row records).
template <typename T>
std::vector<T> cells_of(const GridT<T>& g) {
  if (!g.onDisk) return g.cells;
  std::vector<T> out(static_cast<size_t>(g.ncols) * static_cast<size_t>(g.nrows));
  for (int r = 1; r <= g.nrows; ++r)
    EXPECT_TRUE(g.readRowRecord(r, out.data() + static_cast<size_t>(r - 1) * g.ncols));
  return out;
}

// Bitwise equality of real cells (NaN equals NaN, -0.0 differs from 0.0).
template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

inline const char* storage_label(bool disk) {
  return disk ? "scratch file" : "memory";
}

}  // namespace kestrand::gridops_test
