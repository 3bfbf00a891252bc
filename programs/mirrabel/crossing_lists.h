// The crossing lists of the channel-edge mapper: the cell index grid `IGRID` (framed, 0 = no list,
// k >= 1 = list k), one `EDGECELL_TYPE` list per touched cell in `GRID` (element 0 belongs to no
// cell), the cell of each list in `IC`, `IR`, and `AddCellCrossing`, the one append. Records are
// (x, y, code) in cell-local coordinates (0 at the west and south edges, 1 at the east and north
// edges); codes 1 east, 2 north, 3 west, 4 south, positive entering, negative leaving, 0 a vertex
// inside the cell. List positions are 1-based. Nothing here fails or reports.
#pragma once

#include <cstdint>
#include <vector>

#include "mirrabel/framed_grid.h"

namespace kestrand::mirrabel {

// One record of a crossing list.
struct Crossing {
  double x = 0.0;
  double y = 0.0;
  std::int32_t side = 0;
};

// The crossing list of one cell. `NSIZE` is the list's allocated length: 2 at first, grown by
// exactly 2 whenever an append finds the list full (the storage behind it grows geometrically, so
// long lists cost linear time). `SIDE` is 0 at every position above `NCROSS`.
struct EDGECELL_TYPE {
  std::int32_t NCROSS = 0;
  std::int32_t NSIZE = 2;
  std::vector<Crossing> rec;  // positions 1..rec.size() as rec[0..]; empty while unallocated

  bool allocated() const { return !rec.empty(); }
  // 1-based record access.
  Crossing& at(std::int32_t k) { return rec[static_cast<std::size_t>(k - 1)]; }
  const Crossing& at(std::int32_t k) const { return rec[static_cast<std::size_t>(k - 1)]; }
  double X(std::int32_t k) const { return at(k).x; }
  double Y(std::int32_t k) const { return at(k).y; }
  std::int32_t SIDE(std::int32_t k) const { return at(k).side; }
};

// The list store of one mapping run.
class CrossingLists {
 public:
  // `IGRID` over the framed grid of ncols x nrows, all 0; no lists yet.
  CrossingLists(std::int32_t ncols, std::int32_t nrows);

  FramedGrid<std::int32_t> IGRID;
  std::vector<EDGECELL_TYPE> GRID;  // 0..CNT once allocated
  std::vector<std::int32_t> IC;     // 0..CNT (element 0 unused)
  std::vector<std::int32_t> IR;
  std::int32_t CNT = 0;

  // Numbering: gives (col, row) the next number when it has none.
  void number_cell(std::int32_t col, std::int32_t row) {
    std::int32_t& k = IGRID.val(col, row);
    if (k == 0) k = ++CNT;
  }

  // After the numbering pass: `IC`, `IR` all 0 and `GRID` of CNT + 1 empty lists (NSIZE 2).
  void allocate_lists();

  // The set-up step alone, for a list that has no records yet: IC, IR set to the cell and the
  // list allocated afresh with length 2, codes 0.
  void set_up(std::int32_t col, std::int32_t row);

  // Appends (x, y, code) to the list of (col, row), which must have a number.
  void AddCellCrossing(std::int32_t col, std::int32_t row, double x, double y, std::int32_t code);

  // Frees the lists and `IGRID`.
  void release();

 private:
  void set_up_element(std::int32_t k, std::int32_t col, std::int32_t row);
};

}  // namespace kestrand::mirrabel
