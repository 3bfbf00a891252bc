// Grids and per-cell records kept out of memory during the wing walk. A grid whose cells the walk
// reads once per wing cell (flow angles, gradients, cover and soil classes) is written once to a
// private file in square tiles and read back through a small cache of tiles; the cells a wing paints
// into the check rasters are appended to a private record file and painted when the rasters are
// written. The files have no name on disk (removed as soon as they are opened) and vanish with the
// process. Columns and rows are 1-based, row 1 the northern row. A grid that cannot be written out
// stays where it is; a tile that cannot be read back marks the store failed and reads as 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "platform/file_units.h"

namespace kestrand::ulvenar {

// Creates a file in `folder` (text as the user gave it, "" for the current folder) that no other
// program can open: its name is removed at once, the open descriptor keeps it. False when no file
// can be made there.
bool open_spill_file(BinaryFile& file, const std::string& folder);

// The cells of one grid in a spill file of square tiles (`tileSide` cells a side, the last tile of
// a row or column padded), read back through `slots` cached tiles taken again in clock order.
// Memory: slots x tileSide^2 cells and 4 bytes a tile.
template <typename T>
class TiledCells {
 public:
  static constexpr int kTileSide = 64;
  static constexpr int kSlots = 128;

  // Writes the cells of `grid` (held in memory) to a new spill file in `folder`. False, with
  // nothing kept, when the grid is on disk or empty or the file cannot be made or written.
  bool spill(const GridT<T>& grid, const std::string& folder, int tileSide = kTileSide, int slots = kSlots);
  bool spilled() const { return file_.is_open(); }
  // A tile that could not be read back (its cells read as 0).
  bool failed() const { return failed_; }
  // Cell (col, row), inside the grid.
  T at(int col, int row) {
    const int c = col - 1;
    const int r = row - 1;
    const size_t tile =
        static_cast<size_t>(r / side_) * static_cast<size_t>(tilesAcross_) + static_cast<size_t>(c / side_);
    std::int32_t slot = slotOfTile_[tile];
    if (slot < 0) {
      slot = load(tile);
    } else {
      referenced_[static_cast<size_t>(slot)] = 1;
    }
    return cache_[static_cast<size_t>(slot) * tileCells_ +
                  static_cast<size_t>(r % side_) * static_cast<size_t>(side_) +
                  static_cast<size_t>(c % side_)];
  }
  // Closes the file and gives the cache back.
  void release();

 private:
  std::int32_t load(size_t tile);

  BinaryFile file_;
  int side_ = kTileSide;
  int tilesAcross_ = 0;
  size_t tileCells_ = 0;
  std::vector<std::int32_t> slotOfTile_;  // -1: not cached
  std::vector<std::int64_t> tileOfSlot_;  // -1: empty slot
  std::vector<std::uint8_t> referenced_;
  std::vector<T> cache_;
  size_t hand_ = 0;
  bool failed_ = false;
};

extern template class TiledCells<float>;
extern template class TiledCells<std::int32_t>;

// One walk input: the grid itself, or its cells in tiles once spilled (the grid then released).
template <typename T>
class WalkLayer {
 public:
  // Reads `grid` from now on; spills it to `folder` and releases it when that succeeds.
  void take(GridT<T>& grid, const std::string& folder, int tileSide = TiledCells<T>::kTileSide,
            int slots = TiledCells<T>::kSlots);
  bool present() const { return grid_ != nullptr || tiles_.spilled(); }
  bool failed() const { return tiles_.failed(); }
  T at(int col, int row);
  void release() {
    tiles_.release();
    grid_ = nullptr;
  }

 private:
  const GridT<T>* grid_ = nullptr;
  TiledCells<T> tiles_;
};

extern template class WalkLayer<float>;
extern template class WalkLayer<std::int32_t>;

// The cells painted by the wings in turn: per cell its flat index (0-based, row 1 first), the OFE
// number and, where the wing has a profile gradient, the gradient. Appended through a buffer to a
// spill file and read back in the order written. 16 bytes a painted cell in the file.
class PaintedCells {
 public:
  struct Cell {
    std::int64_t flat;  // -(index + 1) when no gradient was painted
    std::int32_t ofe;   // OFE number, 1-based
    float slope;
  };
  // False when no spill file can be made in `folder`.
  bool open(const std::string& folder);
  bool is_open() const { return file_.is_open(); }
  void add(std::int64_t flat, std::int32_t ofe, bool withSlope, float slope) {
    buffer_.push_back({withSlope ? flat : -(flat + 1), ofe, slope});
    if (buffer_.size() == kBufferCells) flush();
  }
  // Calls `paint(flat, ofe, withSlope, slope)` for every cell in the order added. False when the
  // file could not be written or read back.
  template <typename Paint>
  bool replay(Paint&& paint);
  bool failed() const { return failed_; }
  void release();

 private:
  static constexpr size_t kBufferCells = 1 << 16;
  void flush();

  BinaryFile file_;
  std::vector<Cell> buffer_;
  std::int64_t written_ = 0;  // cells in the file
  bool failed_ = false;
};

template <typename Paint>
bool PaintedCells::replay(Paint&& paint) {
  flush();
  if (failed_) return false;
  std::vector<Cell> chunk;
  for (std::int64_t at = 0; at < written_;) {
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(kBufferCells), written_ - at);
    chunk.resize(static_cast<size_t>(n));
    if (!file_.read_at(at * static_cast<std::int64_t>(sizeof(Cell)), chunk.data(),
                       static_cast<size_t>(n) * sizeof(Cell))) {
      failed_ = true;
      return false;
    }
    for (const Cell& c : chunk) {
      if (c.flat >= 0) {
        paint(c.flat, c.ofe, true, c.slope);
      } else {
        paint(-c.flat - 1, c.ofe, false, c.slope);
      }
    }
    at += n;
  }
  return true;
}

}  // namespace kestrand::ulvenar
