// The spill files of the wing walk: tiles of a grid written once and read back through a clock
// cache, and the painted-cell records appended and read back in order.
#include "ulvenar/spilled_cells.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "grid/grid_access.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand::ulvenar {

// The process id and a serial shared by all threads make each name distinct within and between
// running processes. The name matters only until the unlink.
bool open_spill_file(BinaryFile& file, const std::string& folder) {
  static std::atomic<unsigned> serial{0};
  const std::string dir(trim(folder));
  // Spill files that killed runs left in that folder go first, by the rule of the outputs' temporaries.
  remove_stale_process_files(native_path(dir), ".ulvenar_spill_", "");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = native_path(dir) + ".ulvenar_spill_" + std::to_string(::getpid()) + "_" +
                             std::to_string(serial.fetch_add(1));
    if (file.create_new(name)) {
      ::unlink(name.c_str());  // the descriptor keeps the file; nothing is left behind
      return true;
    }
    // Only a name already in use is worth the next serial; any other error ends the attempts at
    // once.
    if (errno != EEXIST) return false;
  }
  return false;
}

// Cuts the grid into tiles and writes them row of tiles by row of tiles, each padded to full size,
// so that a tile's number alone gives its place in the file. The cache tables are set up only
// after the last write succeeds. The grid itself is not changed.
template <typename T>
bool TiledCells<T>::spill(const GridT<T>& grid, const std::string& folder, int tileSide, int slots) {
  release();
  if (!grid.sized || grid.onDisk || grid.ncols < 1 || grid.nrows < 1 || tileSide < 1 || slots < 1)
    return false;
  if (grid.cells.size() != static_cast<size_t>(grid.ncols) * static_cast<size_t>(grid.nrows)) return false;
  if (!open_spill_file(file_, folder)) return false;
  side_ = tileSide;
  // Rounded up: 7 columns in tiles of side 2 give (7 + 1) / 2 = 4 tiles, the last holding one real
  // column.
  tilesAcross_ = (grid.ncols + side_ - 1) / side_;
  const int tilesDown = (grid.nrows + side_ - 1) / side_;
  tileCells_ = static_cast<size_t>(side_) * static_cast<size_t>(side_);

  // One band of tiles (side rows of the grid) at a time, written in tile order.
  std::vector<T> band(static_cast<size_t>(tilesAcross_) * tileCells_);
  bool ok = true;
  for (int tr = 0; tr < tilesDown && ok; ++tr) {
    // Clears the band before the next, since a partly filled tile would otherwise carry cells of
    // the band above as padding.
    std::fill(band.begin(), band.end(), T{});
    for (int i = 0; i < side_; ++i) {
      const int row = tr * side_ + i + 1;
      if (row > grid.nrows) break;
      const T* src = grid.rowData(row);
      for (int tc = 0; tc < tilesAcross_; ++tc) {
        const int c0 = tc * side_;
        const int n = std::min(side_, grid.ncols - c0);
        std::copy_n(src + c0, n,
                    band.data() + static_cast<size_t>(tc) * tileCells_ + static_cast<size_t>(i) * side_);
      }
    }
    ok = file_.write(band.data(), band.size() * sizeof(T));
  }
  if (!ok) {
    release();
    return false;
  }
  const size_t tiles = static_cast<size_t>(tilesAcross_) * static_cast<size_t>(tilesDown);
  // A 7 x 6 grid in tiles of side 2 has 4 x 3 = 12 tiles, so 128 requested slots become 12.
  const size_t nSlots = std::min(static_cast<size_t>(slots), tiles);
  slotOfTile_.assign(tiles, -1);
  tileOfSlot_.assign(nSlots, -1);
  referenced_.assign(nSlots, 0);
  cache_.assign(nSlots * tileCells_, T{});
  hand_ = 0;
  failed_ = false;
  return true;
}

// Called by at() for a tile that is not cached. The search ends within one turn of the hand,
// because each slot passed loses its mark.
template <typename T>
std::int32_t TiledCells<T>::load(size_t tile) {
  // Clock: a slot read since the hand last passed gets a second chance.
  while (referenced_[hand_] != 0) {
    referenced_[hand_] = 0;
    hand_ = (hand_ + 1) % tileOfSlot_.size();
  }
  const size_t slot = hand_;
  hand_ = (hand_ + 1) % tileOfSlot_.size();
  // The evicted tile must lose its slot, or at() would return the new tile's cells for it.
  if (tileOfSlot_[slot] >= 0) slotOfTile_[static_cast<size_t>(tileOfSlot_[slot])] = -1;
  T* dst = cache_.data() + slot * tileCells_;
  // With side 2 and 4-byte cells, tile 5 starts at byte 5 x 4 x 4 = 80.
  if (!file_.read_at(static_cast<std::int64_t>(tile * tileCells_ * sizeof(T)), dst, tileCells_ * sizeof(T))) {
    failed_ = true;
    std::fill_n(dst, tileCells_, T{});
  }
  tileOfSlot_[slot] = static_cast<std::int64_t>(tile);
  slotOfTile_[tile] = static_cast<std::int32_t>(slot);
  referenced_[slot] = 1;
  return static_cast<std::int32_t>(slot);
}

template <typename T>
void TiledCells<T>::release() {
  // Leaves failed_ alone, so a failed read can still be asked about afterwards; the next
  // successful spill clears it.
  file_.close();
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<std::int32_t>().swap(slotOfTile_);
  std::vector<std::int64_t>().swap(tileOfSlot_);
  std::vector<std::uint8_t>().swap(referenced_);
  std::vector<T>().swap(cache_);
  tilesAcross_ = 0;
  hand_ = 0;
}

template class TiledCells<float>;
template class TiledCells<std::int32_t>;

template <typename T>
void WalkLayer<T>::take(GridT<T>& grid, const std::string& folder, int tileSide, int slots) {
  tiles_.release();
  grid_ = nullptr;
  if (tiles_.spill(grid, folder, tileSide, slots)) {
    DestroyGrid(grid);
  } else {
    // The caller's grid is then read through this pointer and must outlive its use here.
    grid_ = &grid;
  }
}

template <typename T>
T WalkLayer<T>::at(int col, int row) {
  if (grid_ == nullptr) return tiles_.at(col, row);
  if constexpr (std::is_same_v<T, float>) {
    return ExtractR4ValueColRow(*grid_, col, row);
  } else {
    return ExtractI4ValueColRow(*grid_, col, row);
  }
}

template class WalkLayer<float>;
template class WalkLayer<std::int32_t>;

bool PaintedCells::open(const std::string& folder) {
  release();
  if (!open_spill_file(file_, folder)) return false;
  buffer_.reserve(kBufferCells);
  return true;
}

// The buffer is emptied even on failure, which bounds memory; failed_ then stops further writes
// and makes replay() return false.
void PaintedCells::flush() {
  if (buffer_.empty()) return;
  if (!failed_ && file_.is_open() && file_.write(buffer_.data(), buffer_.size() * sizeof(Cell))) {
    written_ += static_cast<std::int64_t>(buffer_.size());
  } else {
    failed_ = true;
  }
  buffer_.clear();
}

void PaintedCells::release() {
  file_.close();
  std::vector<Cell>().swap(buffer_);
  written_ = 0;
  failed_ = false;
}

}  // namespace kestrand::ulvenar
