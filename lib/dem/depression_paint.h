// The paints of the depression flags and of `Flood`: the drain rule (a region marked -|value|
// from its start) and the fill rule (cells below a level raised to it), over any cells through
// `paint_region` or over a layer in memory at flat offsets with a ring of its own, and cells whose
// writes are noted in the outlet search's change log. Columns and rows 1-based, row 1 northern; a
// queue that cannot grow is a false return (reported by the drain paints, code 200).
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "dem/d8.h"
#include "dem/elev_cells.h"
#include "dem/region_paint.h"
#include "dem/rim_cycle.h"
#include "inputfile/error_list.h"

namespace kestrand {
namespace {

// The `paint` member of both hosts: a neighbour joins when its value is at least the magnitude of
// the front cell's value, and is marked -|value|. A cell holding -0.0 (a painted zero) does not
// join again: -0.0 compares equal to 0.0, and a region of zero cells would otherwise be painted
// for ever.
template <typename Cells>
struct DrainPaint {
  Cells& cells;
  void start(int c, int r) { cells.set(c, r, -std::fabs(cells.get(c, r))); }
  float front(int c, int r) const { return std::fabs(cells.get(c, r)); }
  bool join(int c, int r, float f) {
    const float v = cells.get(c, r);
    if (!(v >= f) || std::signbit(v)) return false;
    cells.set(c, r, -v);
    return true;
  }
};

// `fill2`: the start cell and every cell joined to it whose value lies strictly between 0 and the
// level take the level; each joined cell is counted.
template <typename Cells>
struct FillPaint {
  Cells& cells;
  float level;
  std::int64_t& raised;
  void start(int c, int r) { cells.set(c, r, level); }
  int front(int, int) const { return 0; }
  bool join(int c, int r, int) {
    const float v = cells.get(c, r);
    if (!(v > 0.0f && v < level)) return false;
    cells.set(c, r, level);
    ++raised;
    return true;
  }
};

// The drain rule and the fill rule on values alone, for `paint_in_memory`: `start` gives the start
// cell's mark, `front` what the join test needs of a front cell, `join` whether a neighbour joins
// and, when it does, its mark. They decide as `DrainPaint` and `FillPaint` do.
struct DrainRule {
  float start(float v) const { return -std::fabs(v); }
  float front(float v) const { return std::fabs(v); }
  bool join(float v, float f, float& mark) const {
    if (!(v >= f) || std::signbit(v)) return false;
    mark = -v;
    return true;
  }
};
struct FillRule {
  float level;
  std::int64_t& raised;
  float start(float) const { return level; }
  int front(float) const { return 0; }
  bool join(float v, int, float& mark) const {
    if (!(v > 0.0f && v < level)) return false;
    mark = level;
    ++raised;
    return true;
  }
};

// The queue of the in-memory paints: a first-in first-out ring of cell positions, as `PaintQueue`,
// whose capacity doubles when it has no room for a front cell's eight neighbours. Room is made
// once per front cell, before its neighbours are tested, so that a join only stores its cell.
class FrontRing {
 public:
  bool empty() const { return count_ == 0; }
  void clear() {
    head_ = 0;
    count_ = 0;
  }
  // Throws std::bad_alloc when the ring cannot grow.
  void make_room_for_eight() {
    if (count_ + 8 > ring_.size()) grow();
  }
  // After `make_room_for_eight`, at most eight times.
  void push(CellPos p) {
    assert(count_ < ring_.size());
    ring_[(head_ + count_) & mask_] = p;
    ++count_;
  }
  CellPos pop() {
    const CellPos p = ring_[head_];
    head_ = (head_ + 1) & mask_;
    --count_;
    return p;
  }

 private:
  void grow() {
    std::size_t n = ring_.empty() ? 64 : 2 * ring_.size();
    while (n < count_ + 8) n *= 2;
    std::vector<CellPos> bigger(n);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & mask_];
    ring_.swap(bigger);
    head_ = 0;
    mask_ = n - 1;
  }
  std::vector<CellPos> ring_;
  std::size_t mask_ = 0;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// The paints' queues, kept by their owner across paints: `paint_region`'s for cells behind the
// grid's cell services, the ring for cells in memory.
struct PaintQueues {
  PaintQueue generic;
  FrontRing memory;
};

// `paint_region` with the edge clamped, over the cells of an in-memory layer (`ncols` by `nrows`,
// columns fastest): the same fronts, the same neighbour order and the same joins, but a front cell
// away from the edge reads its eight neighbours at flat offsets, without clamping. `noted(flat)`
// is called after each mark is written, as a logged write would be. False when the queue cannot
// grow (the cells marked so far keep their marks).
// The order is a constant of the routine, so that the eight tests of a front cell away from the
// edge are laid out one after another at fixed offsets.
template <const NeighbourOrder& order, typename Rule, typename Noted>
bool paint_in_memory(FrontRing& queue, float* data, int ncols, int nrows, const Rule& rule,
                     const Noted& noted, int c0, int r0) {
  const std::ptrdiff_t nc = ncols;
  queue.clear();
  try {
    const std::ptrdiff_t s = (r0 - 1) * nc + (c0 - 1);
    data[s] = rule.start(data[s]);
    noted(s);
    queue.make_room_for_eight();
    queue.push({c0, r0});
    while (!queue.empty()) {
      const CellPos p = queue.pop();
      queue.make_room_for_eight();
      const std::ptrdiff_t at = (p.row - 1) * nc + (p.col - 1);
      const auto f = rule.front(data[at]);
      if (p.col > 1 && p.col < ncols && p.row > 1 && p.row < nrows) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) {
          const std::ptrdiff_t i = at + order.dr[k] * nc + order.dc[k];
          float mark;
          if (!rule.join(data[i], f, mark)) continue;
          data[i] = mark;
          noted(i);
          queue.push({p.col + order.dc[k], p.row + order.dr[k]});
        }
        continue;
      }
      for (std::size_t k = 0; k < 8; ++k) {
        int c = p.col + order.dc[k];
        int r = p.row + order.dr[k];
        c = c < 1 ? 1 : (c > ncols ? ncols : c);
        r = r < 1 ? 1 : (r > nrows ? nrows : r);
        const std::ptrdiff_t i = (r - 1) * nc + (c - 1);
        float mark;
        if (!rule.join(data[i], f, mark)) continue;
        data[i] = mark;
        noted(i);
        queue.push({c, r});
      }
    }
  } catch (const std::bad_alloc&) {
    queue.clear();
    return false;
  }
  return true;
}

// Paints from (c, r) with the drain rule; false (after the report) when the queue cannot grow.
template <const NeighbourOrder& order, typename Cells>
bool drain_paint(PaintQueues& queues, Cells& cells, int ncols, int nrows, int c, int r, const char* routine,
                 const char* text) {
  DrainPaint<Cells> m{cells};
  if (paint_region(queues.generic, m, order, PaintBounds::clamp, ncols, nrows, c, r)) return true;
  report_now(200, {.routine = routine, .message = text});
  return false;
}
// In memory: the same paint at flat offsets.
template <const NeighbourOrder& order>
bool drain_paint(PaintQueues& queues, MemoryElev& cells, int ncols, int nrows, int c, int r,
                 const char* routine, const char* text) {
  if (paint_in_memory<order>(
          queues.memory, cells.data, ncols, nrows, DrainRule{}, [](std::ptrdiff_t) {}, c, r))
    return true;
  report_now(200, {.routine = routine, .message = text});
  return false;
}

// Cells whose writes are noted in the outlet search's change log.
template <typename Cells>
struct LoggedCells {
  Cells& inner;
  rim::ChangeLog& log;
  std::int64_t ncols;
  float get(int c, int r) const { return inner.get(c, r); }
  void set(int c, int r, float v) {
    inner.set(c, r, v);
    log.note(static_cast<std::int64_t>(r - 1) * ncols + (c - 1));
  }
  bool ok() const { return inner.ok(); }
};

// Logged cells in memory: the paint at flat offsets, each write noted in the log.
template <const NeighbourOrder& order>
bool drain_paint(PaintQueues& queues, LoggedCells<MemoryElev>& cells, int ncols, int nrows, int c, int r,
                 const char* routine, const char* text) {
  rim::ChangeLog& log = cells.log;
  if (paint_in_memory<order>(
          queues.memory, cells.inner.data, ncols, nrows, DrainRule{},
          [&log](std::ptrdiff_t i) { log.note(i); }, c, r))
    return true;
  report_now(200, {.routine = routine, .message = text});
  return false;
}

// The fill of `Flood` from (c, r) to `level`; false when the queue cannot grow.
template <typename Cells>
bool fill_paint(PaintQueues& queues, LoggedCells<Cells>& cells, int ncols, int nrows, int c, int r,
                float level, std::int64_t& raised) {
  if constexpr (std::is_same_v<Cells, MemoryElev>) {
    rim::ChangeLog& log = cells.log;
    return paint_in_memory<kSouthFirstOrder>(
        queues.memory, cells.inner.data, ncols, nrows, FillRule{level, raised},
        [&log](std::ptrdiff_t i) { log.note(i); }, c, r);
  } else {
    FillPaint<LoggedCells<Cells>> m{cells, level, raised};
    return paint_region(queues.generic, m, kSouthFirstOrder, PaintBounds::clamp, ncols, nrows, c, r);
  }
}

}  // namespace
}  // namespace kestrand
