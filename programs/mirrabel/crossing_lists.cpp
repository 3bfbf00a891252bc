/*
 * Keeps the crossings of each numbered cell in a list of its own, found through the cell's number
 * in IGRID. The order of calls matters: cells are numbered first, allocate_lists then sizes the
 * arrays from CNT, and appends come after that.
 */
#include "mirrabel/crossing_lists.h"

#include <cassert>

namespace kestrand::mirrabel {

CrossingLists::CrossingLists(std::int32_t ncols, std::int32_t nrows) : IGRID(ncols, nrows, 0) {}

void CrossingLists::allocate_lists() {
  // One element more than CNT, so that list numbers 1..CNT index directly; a cell numbered later
  // would have no element.
  IC.assign(static_cast<std::size_t>(CNT) + 1, 0);
  IR.assign(static_cast<std::size_t>(CNT) + 1, 0);
  GRID.assign(static_cast<std::size_t>(CNT) + 1, EDGECELL_TYPE{});
}

void CrossingLists::set_up_element(std::int32_t k, std::int32_t col, std::int32_t row) {
  EDGECELL_TYPE& e = GRID[static_cast<std::size_t>(k)];
  IC[static_cast<std::size_t>(k)] = col;
  IR[static_cast<std::size_t>(k)] = row;
  e.rec.assign(2, Crossing{});
}

void CrossingLists::set_up(std::int32_t col, std::int32_t row) {
  const std::int32_t k = IGRID.val(col, row);
  assert(k >= 1 && k <= CNT);
  // A list with records is left alone, since the set-up would overwrite them.
  if (GRID[static_cast<std::size_t>(k)].NCROSS == 0) set_up_element(k, col, row);
}

void CrossingLists::AddCellCrossing(std::int32_t col, std::int32_t row, double x, double y,
                                    std::int32_t code) {
  const std::int32_t k = IGRID.val(col, row);
  assert(k >= 1 && k <= CNT);
  EDGECELL_TYPE& e = GRID[static_cast<std::size_t>(k)];
  if (e.NCROSS == 0) set_up_element(k, col, row);
  // The third append finds NSIZE 2 below 3 and makes it 4; position 4 keeps code 0.
  if (e.NSIZE < e.NCROSS + 1) {
    // Grows by two records, the new codes 0; the vector's own capacity grows geometrically.
    e.NSIZE += 2;
    e.rec.resize(static_cast<std::size_t>(e.NSIZE), Crossing{});
  }
  ++e.NCROSS;
  e.at(e.NCROSS) = Crossing{x, y, code};
}

void CrossingLists::release() {
  std::vector<EDGECELL_TYPE>().swap(GRID);
  std::vector<std::int32_t>().swap(IC);
  std::vector<std::int32_t>().swap(IR);
  IGRID.release();
}

}  // namespace kestrand::mirrabel
