/*
 * Moves single rows of a disk-backed grid between memory and its scratch file, and frees a grid's
 * storage. Both row methods use one layout, rows in order with ncols little-endian cells each and
 * no padding, so a row written by one is read back by the other.
 */
#include "halbrune/sediment/padded_grid.h"

#include <bit>

#include "platform/endian.h"

namespace kestrand::sediment {

template <typename T>
bool PaddedGrid<T>::readRowRecord(int row, T* out) const {
  if (!onDisk || !scratch.is_open() || row < 1 || row > nrows || ncols < 1) return false;
  const size_t n = static_cast<size_t>(ncols);
  // Row 3 of a 100-column float grid starts at byte 2 * 100 * 4 = 800. The product is formed in 64
  // bits because a large grid's offset passes the int range.
  const std::int64_t offset = (static_cast<std::int64_t>(row) - 1) * ncols * static_cast<std::int64_t>(sizeof(T));
  if constexpr (std::endian::native == std::endian::little) {
    return scratch.read_at(offset, out, n * sizeof(T));
  } else {
    std::vector<unsigned char> bytes(n * sizeof(T));
    if (!scratch.read_at(offset, bytes.data(), bytes.size())) return false;
    get_le_array(bytes.data(), out, n);
    return true;
  }
}

template <typename T>
bool PaddedGrid<T>::writeRowRecord(int row, const T* in) {
  if (!onDisk || !scratch.is_open() || row < 1 || row > nrows || ncols < 1) return false;
  const size_t n = static_cast<size_t>(ncols);
  const std::int64_t offset = (static_cast<std::int64_t>(row) - 1) * ncols * static_cast<std::int64_t>(sizeof(T));
  if constexpr (std::endian::native == std::endian::little) {
    return scratch.write_at(offset, in, n * sizeof(T));
  } else {
    std::vector<unsigned char> bytes(n * sizeof(T));
    put_le_array(bytes.data(), in, n);
    return scratch.write_at(offset, bytes.data(), bytes.size());
  }
}

template <typename T>
void DestroyGrid(PaddedGrid<T>& grid) {
  release_grid_storage(grid);
  // Swapping with an empty vector gives up the memory; clear() would keep the capacity.
  std::vector<T>().swap(grid.cells);
  grid.pad = 0;
}

// The templates are defined here, so a further cell type needs its own line below to link.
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
