// Helpers of the cell-access, cell-operation and neighbourhood tests: a scratch directory for the
// life of a test, grids made in memory or in a scratch file, the expected console lines of a report.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/grid.h"
#include "inputfile/utilities.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

enum class Storage { Memory, Disk };

inline std::string storage_name(const ::testing::TestParamInfo<Storage>& info) {
  return info.param == Storage::Memory ? "Memory" : "ScratchFile";
}

// Sets the run's scratch directory to a fresh temporary folder; resets it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    utilities_state().reset();
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir_.path() + "/");
    EXPECT_EQ(status, 0);
  }
  ~ScratchDir() { utilities_state().reset(); }

 private:
  TempDir dir_;
};

// A grid that is destroyed (its scratch file deleted) at the end of the scope.
template <typename T>
struct OwnedGrid {
  GridT<T> g;
  OwnedGrid() = default;
  OwnedGrid(const OwnedGrid&) = delete;
  OwnedGrid& operator=(const OwnedGrid&) = delete;
  ~OwnedGrid() { DestroyGrid(g); }
};

// Creates `g` (ncols x nrows, lower-left (xmin, ymin), cell size `cs`) in memory or on disk, every
// cell `initial`; a disk grid starts in row access.
template <typename T>
void make_grid(GridT<T>& g, Storage storage, int ncols, int nrows, float initial = 0.0f, float nodata = -9999.0f,
               double xmin = 0.0, double ymin = 0.0, double cs = 10.0) {
  CreateGridOptions o;
  o.ncols = ncols;
  o.nrows = nrows;
  o.xmin = xmin;
  o.ymin = ymin;
  o.cellsize = cs;
  o.nodata = nodata;
  o.initialValue = initial;
  o.onDisk = storage == Storage::Disk;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  ASSERT_EQ(g.onDisk, storage == Storage::Disk);
}

// Every cell of a grid, row 1 first, read from memory or from the scratch file's raw records.
template <typename T>
std::vector<T> all_cells(const GridT<T>& g) {
  if (!g.onDisk) return g.cells;
  std::vector<T> out(static_cast<size_t>(g.ncols) * static_cast<size_t>(g.nrows));
  for (int r = 1; r <= g.nrows; ++r)
    EXPECT_TRUE(g.readRowRecord(r, out.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(g.ncols)));
  return out;
}

// The console lines of one report: an empty line, the routine line, then each message line.
inline std::vector<std::string> report_lines(const std::string& routine, const std::vector<std::string>& lines) {
  std::vector<std::string> out = {"", " ERROR: " + routine};
  for (const std::string& l : lines) out.push_back(" " + l);
  return out;
}

// Several reports one after another.
inline std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace kestrand::testing
