// Cell numbers of one flat by grid position, for the neighbour table of the flat drainer. Columns
// and rows are 1-based; a position that is not a cell of the flat (the grid's border ring
// included) gives 0. Memory follows the flat: a dense table over the flat's bounding box (4 bytes
// a box cell) where that costs no more than the hash, else open addressing over the flat's cells
// (16 bytes a slot, at least two slots a cell). No failure is reported: allocation throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrand {

class FlatCellIndex {
 public:
  // Empties the index for a flat of `cells` cells inside columns minCol..maxCol and rows
  // minRow..maxRow, on a grid of `ncols` columns.
  void reset(std::size_t cells, int ncols, int minCol, int maxCol, int minRow, int maxRow) {
    for (std::size_t s : used_) slots_[s].key = -1;
    used_.clear();
    stride_ = static_cast<std::int64_t>(ncols) + 2;
    std::size_t cap = 16;
    while (cap < 2 * cells) cap *= 2;
    const std::size_t boxCols = static_cast<std::size_t>(maxCol - minCol + 1);
    const std::size_t boxRows = static_cast<std::size_t>(maxRow - minRow + 1);
    dense_ = boxCols * boxRows * sizeof(std::int32_t) <= cap * sizeof(Slot);
    if (dense_) {
      minCol_ = minCol;
      maxCol_ = maxCol;
      minRow_ = minRow;
      maxRow_ = maxRow;
      boxCols_ = boxCols;
      table_.assign(boxCols * boxRows, 0);
      return;
    }
    if (cap > slots_.size()) slots_.assign(cap, Slot{});
    mask_ = slots_.size() - 1;
  }
  void insert(int c, int r, std::int32_t value) {
    if (dense_) {
      table_[box_index(c, r)] = value;
      return;
    }
    const std::int64_t k = key(c, r);
    std::size_t s = hash(k);
    while (slots_[s].key != -1) s = (s + 1) & mask_;
    slots_[s] = {k, value};
    used_.push_back(s);
  }
  std::int32_t find(int c, int r) const {
    if (dense_) {
      if (c < minCol_ || c > maxCol_ || r < minRow_ || r > maxRow_) return 0;
      return table_[box_index(c, r)];
    }
    const std::int64_t k = key(c, r);
    std::size_t s = hash(k);
    while (slots_[s].key != -1) {
      if (slots_[s].key == k) return slots_[s].value;
      s = (s + 1) & mask_;
    }
    return 0;
  }
  // True when the last reset chose the dense table.
  bool dense() const { return dense_; }
  // Gives back tables larger than `keep` entries (after a large flat, so that its table is not
  // held while the flat's surface is built, nor while later flats are).
  void release_above(std::size_t keep) {
    if (table_.capacity() > keep) std::vector<std::int32_t>().swap(table_);
    if (slots_.size() > keep) {
      std::vector<Slot>().swap(slots_);
      std::vector<std::size_t>().swap(used_);
      mask_ = 0;
    }
  }

 private:
  struct Slot {
    std::int64_t key = -1;
    std::int32_t value = 0;
  };
  std::int64_t key(int c, int r) const { return (static_cast<std::int64_t>(r) + 1) * stride_ + (c + 1); }
  std::size_t hash(std::int64_t key) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL) >> 20) & mask_;
  }
  std::size_t box_index(int c, int r) const {
    return static_cast<std::size_t>(r - minRow_) * boxCols_ + static_cast<std::size_t>(c - minCol_);
  }

  bool dense_ = false;
  std::int64_t stride_ = 0;
  // Dense table over the bounding box.
  int minCol_ = 0, maxCol_ = -1, minRow_ = 0, maxRow_ = -1;
  std::size_t boxCols_ = 0;
  std::vector<std::int32_t> table_;
  // Open addressing, emptied after each flat by the slots it used.
  std::vector<Slot> slots_;
  std::vector<std::size_t> used_;
  std::size_t mask_ = 0;
};

}  // namespace kestrand
