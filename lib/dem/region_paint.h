// Region painting by fronts: from a start cell, breadth first, every neighbour that passes a join
// test is marked in the painted grid at the moment it joins (no visited set) and joins the next
// front. Columns and rows are 1-based, row 1 the northern row. No recursion: the fronts wait in one
// first-in first-out queue, so a region of any size cannot overflow the call stack, and the queue
// holds at most the current front's rest and the next front. Allocation failures are reported by
// the host under its own texts (`PaintTexts`) with code 200; the paint then returns false.
#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "dem/d8.h"

namespace kestrand {

// A cell position (column, row), 1-based.
struct CellPos {
  std::int32_t col = 0;
  std::int32_t row = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

// The two neighbour orders a paint visits: the D8 order (E, NE, N, NW, W, SW, S, SE) and the
// south-first order (S, SW, W, NW, N, NE, E, SE). Tables indexed 0..7.
struct NeighbourOrder {
  std::array<int, 8> dc;
  std::array<int, 8> dr;
};
// Entry k of an order is entry k + 1 of the code-indexed tables of dem/d8.h.
constexpr NeighbourOrder neighbour_order(const std::array<int, 9>& colStep,
                                         const std::array<int, 9>& rowStep) {
  NeighbourOrder order{};
  for (std::size_t k = 0; k < 8; ++k) {
    order.dc[k] = colStep[k + 1];
    order.dr[k] = rowStep[k + 1];
  }
  return order;
}
inline constexpr NeighbourOrder kD8Order = neighbour_order(kD8ColStep, kD8RowStep);
inline constexpr NeighbourOrder kSouthFirstOrder = neighbour_order(kSouthFirstColStep, kSouthFirstRowStep);

// What a paint does with a neighbour outside the grid: take the nearest edge cell (each of column
// and row clamped on its own), or never look (the host's grid has a margin around every paintable
// cell).
enum class PaintBounds { clamp, none };

// A first-in first-out queue of cell positions on a ring whose capacity doubles when full. Kept
// by its owner across paints, so its storage is allocated once per run of paints and never per
// cell. `peak()` is the largest number of positions it has held at one time.
class PaintQueue {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::size_t capacity() const { return ring_.size(); }
  std::size_t peak() const { return peak_; }
  void clear() {
    head_ = 0;
    count_ = 0;
  }
  // Throws std::bad_alloc when the ring cannot grow.
  void push(CellPos p) {
    if (count_ == ring_.size()) grow();
    ring_[(head_ + count_) & (ring_.size() - 1)] = p;
    ++count_;
    if (count_ > peak_) peak_ = count_;
  }
  CellPos pop() {
    const CellPos p = ring_[head_];
    head_ = (head_ + 1) & (ring_.size() - 1);
    --count_;
    return p;
  }

 private:
  void grow() {
    const std::size_t n = ring_.empty() ? 64 : 2 * ring_.size();
    std::vector<CellPos> bigger(n);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
    ring_.swap(bigger);
    head_ = 0;
  }
  std::vector<CellPos> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t peak_ = 0;
};

// Paints from (c0, r0). `Member` supplies the host's rule:
//   void start(int c, int r)                   marks the start cell (or nothing, for members that don't)
//   F front(int c, int r)                      what the join test needs of the front cell, read once
//                                              per front cell
//   bool join(int c, int r, const F& f)        tests the neighbour against the front cell; when it
//                                              joins, writes its mark, adds the member's counts and
//                                              returns true
// Cells join front by front, each front in the order its cells joined, each front cell's
// neighbours in `order`; a cell is marked before the next neighbour is tested, so it joins once.
// Returns false when the queue could not grow (the cells marked so far keep their marks).
template <typename Member>
bool paint_region(PaintQueue& queue, Member& m, const NeighbourOrder& order, PaintBounds bounds, int ncols,
                  int nrows, int c0, int r0) {
  queue.clear();
  try {
    m.start(c0, r0);
    queue.push({c0, r0});
    while (!queue.empty()) {
      const CellPos p = queue.pop();
      const auto f = m.front(p.col, p.row);
      for (int k = 0; k < 8; ++k) {
        int c = p.col + order.dc[static_cast<size_t>(k)];
        int r = p.row + order.dr[static_cast<size_t>(k)];
        if (bounds == PaintBounds::clamp) {
          c = c < 1 ? 1 : (c > ncols ? ncols : c);
          r = r < 1 ? 1 : (r > nrows ? nrows : r);
        }
        if (m.join(c, r, f)) queue.push({c, r});
      }
    }
  } catch (const std::bad_alloc&) {
    queue.clear();
    return false;
  }
  return true;
}

}  // namespace kestrand
