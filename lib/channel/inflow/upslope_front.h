// Front-by-front painting up D8 flow paths: from first cells given one by one, every cell whose
// D8 path leads into a painted cell is painted with that cell's value and its flow distance plus
// one step. Used by the drainage wings and the inflow grids. Columns and rows are 1-based, row 1
// the northern row; distances are 32-bit sums of the per-direction step lengths the caller gives.
// No recursion: the cells waiting to be expanded sit in two lists (fronts), so a flow path as long
// as the grid cannot overflow the call stack. Failures are the cells' own writes (`paint` false).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "dem/d8.h"
#include "grid/grid_header.h"

namespace kestrand {

// A painted cell whose inflowing neighbours are still to be painted: its flow distance, the value
// painted along its paths and a value carried unchanged up them (the wings carry the elevation of
// the channel cell a wing drains to).
struct FrontCell {
  std::int32_t col;
  std::int32_t row;
  float distance;
  float carried;
  std::int64_t value;
};

// The cells are reached through a `Cells` object of the caller with three members:
//   std::int32_t code(std::int64_t i, int c, int r)  the D8 code of cell (c, r), flat index i;
//   std::int64_t mark_at(std::int64_t i, int c, int r)  not 0 where the cell is taken already;
//   bool paint(std::int64_t i, int c, int r, std::int64_t value, float distance, float carried)
//     marks and fills the cell; false when a write failed.
// A neighbour is taken only while its mark is 0, and each cell drains to one cell, so every cell is
// painted at most once and the result does not depend on the order of the visit. The one cell that
// could be met twice is a cell already marked, which stops the path: D8 cycles never loop.
// Peak memory: 48 bytes per cell of the widest front (two fronts of 24 bytes).
class UpslopeFrontPainter {
 public:
  UpslopeFrontPainter(const GRID_HEADER& frame, const std::array<float, 9>& step)
      : frame_(frame), offsets_(d8_offsets(frame)), step_(step) {}

  // Paints the first cell of a wing (its mark is 0) and keeps it for `spread`. False when the cell
  // could not be written. Throws std::bad_alloc when the list of waiting cells cannot grow.
  template <typename Cells>
  bool start(Cells& cells, int col, int row, std::int64_t value, float distance, float carried) {
    if (!cells.paint(flat_index(frame_, col, row), col, row, value, distance, carried)) return false;
    front_.push_back({col, row, distance, carried, value});
    return true;
  }

  // Paints everything that drains into the cells kept so far, front by front: the cells one step
  // upslope of the kept ones, then the cells one step upslope of those, and so on. A front holds
  // cells of many paths side by side, which keeps the walk along rows of the grids (following one
  // flow path at a time jumps a whole row of cells with every step). False when a cell could not be
  // written.
  template <typename Cells>
  bool spread(Cells& cells) {
    while (!front_.empty()) {
      next_.clear();
      for (const FrontCell& w : front_) {
        const std::int64_t i = flat_index(frame_, w.col, w.row);
        // The neighbours that drain into the cell, as bits 1..8 of a mask: formed without a branch
        // per neighbour, as whether a neighbour drains in is all but random on real terrain.
        unsigned inflow = 0;
        if (d8_interior(frame_, w.col, w.row)) {
          for (int e = 1; e <= 8; ++e) {
            const std::int32_t code = cells.code(i + offsets_.offset[static_cast<size_t>(e)],
                                                 w.col + kD8ColStep[static_cast<size_t>(e)],
                                                 w.row + kD8RowStep[static_cast<size_t>(e)]);
            inflow |= static_cast<unsigned>(code == kD8Opposite[static_cast<size_t>(e)]) << e;
          }
        } else {
          for (int e = 1; e <= 8; ++e) {
            const int nc = w.col + kD8ColStep[static_cast<size_t>(e)];
            const int nr = w.row + kD8RowStep[static_cast<size_t>(e)];
            if (frame_.inside(nc, nr) &&
                cells.code(flat_index(frame_, nc, nr), nc, nr) == kD8Opposite[static_cast<size_t>(e)])
              inflow |= 1u << e;
          }
        }
        for (; inflow != 0; inflow &= inflow - 1) {
          const int e = std::countr_zero(inflow);
          const int nc = w.col + kD8ColStep[static_cast<size_t>(e)];
          const int nr = w.row + kD8RowStep[static_cast<size_t>(e)];
          const std::int64_t j = flat_index(frame_, nc, nr);
          if (cells.mark_at(j, nc, nr) != 0) continue;
          const float distance = w.distance + step_[static_cast<size_t>(e)];
          if (!cells.paint(j, nc, nr, w.value, distance, w.carried)) return false;
          next_.push_back({nc, nr, distance, w.carried, w.value});
        }
      }
      front_.swap(next_);
    }
    return true;
  }

 private:
  const GRID_HEADER& frame_;
  D8Offsets offsets_;
  std::array<float, 9> step_;
  std::vector<FrontCell> front_;
  std::vector<FrontCell> next_;
};

// Step lengths by D8 code for a cell size: the cell size (as a 32-bit real) for the four axes,
// times 1.4142135 for the diagonals, each a 32-bit product.
inline std::array<float, 9> d8_step_lengths(double cellsize) {
  std::array<float, 9> step{};
  const float cell = static_cast<float>(cellsize);
  for (int e = 1; e <= 8; ++e) step[static_cast<size_t>(e)] = cell * kD8Distance[static_cast<size_t>(e)];
  return step;
}

}  // namespace kestrand
