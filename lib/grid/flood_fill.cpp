#include "grid/flood_fill.h"

#include <new>
#include <utility>
#include <vector>

#include "grid/grid_access.h"
#include "grid/grid_op_support.h"

namespace kestrand {

namespace {

constexpr const char* kQueueRoutine = "Flood_I4queue in Grid_Module";
constexpr const char* kRecursiveRoutine = "Flood_I4recursive in Grid_Module";

// East, north, west, south as (column step, row step); north is row - 1.
constexpr int kDc[4] = {1, 0, -1, 0};
constexpr int kDr[4] = {0, -1, 0, 1};

struct Cell {
  std::int32_t col;
  std::int32_t row;
};

// Cells of an in-memory grid, addressed by (col, row) inside the grid.
struct MemoryCells {
  std::int32_t* data;
  std::int64_t ncols;
  std::int32_t get(int c, int r) { return data[(r - 1) * ncols + (c - 1)]; }
  void set(int c, int r, std::int32_t v) { data[(r - 1) * ncols + (c - 1)] = v; }
  bool failed() const { return false; }
};

// Cells of a scratch-file grid, one cell record per read and write; the first failure is kept.
struct DiskCells {
  I4GRID_TYPE* grid;
  int error = 0;  // 3 read failed, 4 write failed
  std::int32_t get(int c, int r) {
    std::int32_t v = 0;
    if (!grid->readCellRecord(c, r, v) && error == 0) error = 3;
    return v;
  }
  void set(int c, int r, std::int32_t v) {
    if (!grid->writeCellRecord(c, r, v) && error == 0) error = 4;
  }
  bool failed() const { return error != 0; }
};

// Peak memory: two fronts of 8 bytes per cell (each at most the widest front of the region).
template <typename Cells>
bool fill_queue(Cells& cells, int ncols, int nrows, Cell seed, std::int32_t value) {
  std::vector<Cell> front{seed};
  std::vector<Cell> next;
  while (!front.empty()) {
    next.clear();
    for (const Cell& p : front) {
      for (int d = 0; d < 4; ++d) {
        const int c = p.col + kDc[d];
        const int r = p.row + kDr[d];
        if (c < 1 || c > ncols || r < 1 || r > nrows) continue;
        if (cells.get(c, r) != 0) continue;
        // Set at once, so that no cell enters a front twice.
        cells.set(c, r, value);
        next.push_back(Cell{c, r});
      }
      if (cells.failed()) return false;
    }
    std::swap(front, next);
  }
  return true;
}

// Depth-first in the order of the recursive form: at each level the next direction to try, one
// byte; the path back is found from the parent's last direction. Peak memory: one byte per level
// of the path (at most the region's cell count).
template <typename Cells>
bool fill_depth_first(Cells& cells, int ncols, int nrows, Cell seed, std::int32_t value) {
  std::vector<std::uint8_t> next{0};
  int c = seed.col;
  int r = seed.row;
  while (!next.empty()) {
    const std::uint8_t d = next.back();
    if (d == 4) {
      next.pop_back();
      if (!next.empty()) {
        const int back = next.back() - 1;
        c -= kDc[back];
        r -= kDr[back];
      }
      continue;
    }
    next.back() = static_cast<std::uint8_t>(d + 1);
    const int nc = c + kDc[d];
    const int nr = r + kDr[d];
    if (nc < 1 || nc > ncols || nr < 1 || nr > nrows) continue;
    if (cells.get(nc, nr) != 0) continue;
    cells.set(nc, nr, value);
    if (cells.failed()) return false;
    c = nc;
    r = nr;
    next.push_back(0);
  }
  return !cells.failed();
}

template <typename Fill>
void flood(I4GRID_TYPE& grid, int col, int row, std::int32_t value, const char* routine, const char* listName,
           Fill fill) {
  if (value == 0) {
    grid_ops::report(routine, 1000, "Cannot use zero for flood fill");
    return;
  }
  // The seed takes the value whatever it held; outside the grid the store reports and nothing fills.
  SetI4Cell(grid, col, row, value);
  if (grid.status != 0) return;
  const Cell seed{col, row};
  try {
    if (!grid.onDisk) {
      MemoryCells cells{grid.cells.data(), grid.ncols};
      fill(cells, grid.ncols, grid.nrows, seed, value);
      return;
    }
    DiskCells cells{&grid};
    if (!fill(cells, grid.ncols, grid.nrows, seed, value)) {
      grid.status = -1;
      grid_ops::report(routine, cells.error, std::nullopt, std::nullopt, grid_ops::scratch_name(grid));
    }
  } catch (const std::bad_alloc&) {
    // Cells filled so far keep the value.
    grid.status = -1;
    grid_ops::report(routine, 200, std::nullopt, listName);
  }
}

}  // namespace

void Flood_I4queue(I4GRID_TYPE& grid, int col, int row, std::int32_t value) {
  flood(grid, col, row, value, kQueueRoutine, "holdEdge",
        [](auto& cells, int nc, int nr, Cell seed, std::int32_t v) {
          return fill_queue(cells, nc, nr, seed, v);
        });
}

void Flood_I4recursive(I4GRID_TYPE& grid, int col, int row, std::int32_t value) {
  flood(grid, col, row, value, kRecursiveRoutine, "fill stack",
        [](auto& cells, int nc, int nr, Cell seed, std::int32_t v) {
          return fill_depth_first(cells, nc, nr, seed, v);
        });
}

}  // namespace kestrand
