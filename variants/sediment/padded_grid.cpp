/*
 * Keeps the template bodies out of the header: row records go straight to the shared scratch-file
 * helpers, and a cell type missing from the list at the end fails to link.
 */
#include "variants/sediment/padded_grid.h"

namespace kestrand::sediment {

// Without padding the scratch file holds whole rows exactly as the shared grids keep them.
template <typename T>
bool PaddedGrid<T>::readRowRecord(int row, T* out) const {
  return read_row_record(*this, row, out);
}

template <typename T>
bool PaddedGrid<T>::writeRowRecord(int row, const T* in) {
  return write_row_record(*this, row, in);
}

template <typename T>
void DestroyGrid(PaddedGrid<T>& grid) {
  release_grid_storage(grid);
  // Swapping with an empty temporary frees the buffer at once; clear() alone could keep its
  // capacity.
  CellVector<T>().swap(grid.cells);
  grid.pad = 0;
}

#define KESTRAND_SEDIMENT_PADDED(T) \
  template class PaddedGrid<T>;     \
  template void DestroyGrid<T>(PaddedGrid<T>&);

KESTRAND_SEDIMENT_PADDED(std::int8_t)
KESTRAND_SEDIMENT_PADDED(std::int16_t)
KESTRAND_SEDIMENT_PADDED(std::int32_t)
KESTRAND_SEDIMENT_PADDED(std::int64_t)
KESTRAND_SEDIMENT_PADDED(float)
KESTRAND_SEDIMENT_PADDED(double)
#undef KESTRAND_SEDIMENT_PADDED

}  // namespace kestrand::sediment
