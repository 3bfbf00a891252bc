// Upslope painting over a D8 layer: every cell whose D8 path leads into a start cell gets one
// value (the start cell itself is left to the caller). Used by basin delineation and by the drainage
// wings of reaches, which paint many small upslope areas one after another. Columns and rows are
// 1-based, row 1 the northern row. No recursion: cells still to visit wait in lists, so a flow path
// as long as the grid cannot overflow the call stack. Failures of the cells' own writes are the
// cells' business (`ok()`); a D8 cycle through the start cell is the painter's result.
#pragma once

#include <cstdint>
#include <vector>

#include "dem/d8.h"
#include "grid/grid.h"
#include "grid/grid_access.h"

namespace kestrand {

// Cells of in-memory 4-byte grids (the D8 codes and the painted grid), read and written straight
// in their arrays.
struct UpslopeMemoryCells {
  const std::int32_t* d8;
  std::int32_t* painted;
  std::int32_t code(std::int64_t i, int, int) const { return d8[i]; }
  void paint(std::int64_t i, int, int, std::int32_t v) { painted[i] = v; }
  bool ok() const { return true; }
};

// Cells of grids of which one at least lives in a scratch file: through the grid services, which
// report their own read and write failures (the D8 layer needs cell access).
struct UpslopeServiceCells {
  const I4GRID_TYPE& d8;
  I4GRID_TYPE& painted;
  bool failed = false;
  std::int32_t code(std::int64_t, int c, int r) const { return ExtractI4ValueColRow(d8, c, r); }
  void paint(std::int64_t, int c, int r, std::int32_t v) {
    SetI4Cell(painted, c, r, v);
    if (painted.status != 0) failed = true;
  }
  bool ok() const { return !failed; }
};

// A painter for one frame. It keeps its lists between paints, so a run of many small paints
// allocates once and each paint costs in proportion to the cells it paints.
// Cells still to visit wait in a list per row, and a row's list is emptied before the next row is
// taken, so the walk moves along rows through contiguous memory instead of following a flow path
// from row to row (a basin of diagonal paths was several times slower that way). The painted set
// does not depend on the visit order: each upslope cell is reached once, from the one cell it
// drains to. For the same reason the only cell a walk can meet twice is its start cell, and it does
// so exactly when the D8 path leaving the start comes back to it: that is the cycle test.
// Peak memory: 4 bytes per waiting cell plus 25 bytes per grid row for the lists.
class UpslopePainter {
 public:
  explicit UpslopePainter(const GRID_HEADER& frame)
      : frame_(frame),
        offsets_(d8_offsets(frame)),
        waiting_(static_cast<size_t>(frame.nrows > 0 ? frame.nrows : 0) + 1),
        listed_(static_cast<size_t>(frame.nrows > 0 ? frame.nrows : 0) + 1, 0) {}

  // Paints every cell upslope of (pc, pr) with `value`; (pc, pr) may lie outside the grid, and
  // is not painted. `visited(c, r)` is called for the start and for every painted cell. Returns
  // false, with the walk abandoned, when a cell draining into the start's upslope area is the
  // start itself (the D8 codes form a cycle through it); the cells painted so far keep the value.
  template <typename Cells, typename Visited>
  bool paint(Cells& cells, int pc, int pr, std::int32_t value, Visited&& visited) {
    // Locals, not members, in the loops: the one-byte row marks may alias anything, which would
    // make the compiler reload every member after each mark.
    const int ncols = frame_.ncols;
    const int nrows = frame_.nrows;
    const D8Offsets offsets = offsets_;
    std::vector<std::int32_t>* const waiting = waiting_.data();
    std::uint8_t* const listed = listed_.data();
    bool cycle = false;
    // The one rule for a neighbour: it joins when its code points back at the centre.
    auto take = [&](int k, std::int64_t j, int nc, int nr) {
      if (cells.code(j, nc, nr) != kD8Opposite[static_cast<size_t>(k)]) return;
      if (nc == pc && nr == pr) [[unlikely]] {
        cycle = true;
        return;
      }
      cells.paint(j, nc, nr, value);
      std::vector<std::int32_t>& list = waiting[nr];
      if (listed[nr] == 0) {
        listed[nr] = 1;
        rows_.push_back(nr);
        if (list.capacity() == 0 && !spare_.empty()) {
          list.swap(spare_.back());
          spare_.pop_back();
        }
      }
      list.push_back(nc);
    };
    auto visit = [&](int c, int r) {
      visited(c, r);
      if (c > 1 && c < ncols && r > 1 && r < nrows) {
        const std::int64_t i = flat_index(frame_, c, r);
        for (int k = 1; k <= 8; ++k) {
          take(k, i + offsets.offset[static_cast<size_t>(k)], c + kD8ColStep[static_cast<size_t>(k)],
               r + kD8RowStep[static_cast<size_t>(k)]);
        }
      } else {
        for (int k = 1; k <= 8; ++k) {
          const int nc = c + kD8ColStep[static_cast<size_t>(k)];
          const int nr = r + kD8RowStep[static_cast<size_t>(k)];
          if (nc >= 1 && nc <= ncols && nr >= 1 && nr <= nrows) take(k, flat_index(frame_, nc, nr), nc, nr);
        }
      }
    };
    visit(pc, pr);
    while (!rows_.empty() && cells.ok() && !cycle) {
      const int r = rows_.back();
      rows_.pop_back();
      std::vector<std::int32_t>& list = waiting[r];
      while (!list.empty() && cells.ok() && !cycle) {
        const int c = list.back();
        list.pop_back();
        visit(c, r);
      }
      list.clear();  // an abandoned walk leaves nothing behind for the next paint
      retire(r);
    }
    while (!rows_.empty()) {
      const int r = rows_.back();
      rows_.pop_back();
      waiting[r].clear();
      retire(r);
    }
    return !cycle;
  }

  template <typename Cells>
  bool paint(Cells& cells, int pc, int pr, std::int32_t value) {
    return paint(cells, pc, pr, value, [](int, int) {});
  }

 private:
  // Row r's list is empty: unlist the row and keep its storage for the next row that needs one,
  // so memory stays bounded by the cells waiting at one time.
  void retire(int r) {
    listed_[static_cast<size_t>(r)] = 0;
    spare_.emplace_back();
    spare_.back().swap(waiting_[static_cast<size_t>(r)]);
  }

  const GRID_HEADER& frame_;
  D8Offsets offsets_;
  // waiting_[r] holds the columns of row r still to visit; `rows_` the rows listed for a visit
  // (`listed_` set), each once until its list has been emptied.
  std::vector<std::vector<std::int32_t>> waiting_;
  std::vector<std::uint8_t> listed_;
  std::vector<int> rows_;
  std::vector<std::vector<std::int32_t>> spare_;
};

}  // namespace kestrand
