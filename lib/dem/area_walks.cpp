// The contributing-area stage: its stack of frames, its cells (through the grids' cell services, or
// straight in memory with the inflow links) and the walker that passes each cell's shares down and
// partitions the channel cells' areas (see area_walks.h).
#include "dem/area_walks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "dem/accumulation_reports.h"
#include "dem/accumulation_walk_cells.h"
#include "dem/d8.h"
#include "grid/cell_vector.h"
#include "grid/grid_access.h"

namespace kestrand {

namespace flow_accumulation {

namespace {

// The area walks' stack of frames. A push is a store and a step of the top, inside the walk's
// loop; the growth (the room doubled, its new frames left unwritten, std::bad_alloc when refused)
// is a call out of it. A reference to a frame holds until the next push. (The channel runs keep
// std::vector: their loops came out no shorter with this stack.)
template <typename T>
class FrameStack {
 public:
  FrameStack() = default;
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;
  void clear() { top_ = frames_.data(); }
  bool empty() const { return top_ == frames_.data(); }
  size_t size() const { return static_cast<size_t>(top_ - frames_.data()); }
  T& back() { return top_[-1]; }
  void pop_back() { --top_; }
  void push_back(const T& f) {
    if (top_ == end_) [[unlikely]]
      grow();
    *top_++ = f;
  }

 private:
  [[gnu::noinline, gnu::cold]] void grow() {
    const size_t n = size();
    frames_.resize(std::max<size_t>(16, 2 * frames_.size()));
    top_ = frames_.data() + n;
    end_ = frames_.data() + frames_.size();
  }
  std::vector<T, DefaultInitAllocator<T>> frames_;
  T* top_ = nullptr;
  T* end_ = nullptr;
};

// 16 bytes a frame: the share of a cell's flow that goes to the cell of the record below is
// computed again from the angle it was computed from when the record was pushed (the cell's own
// angle may be turned while it is on the stack, by a contribution of a cell upslope that is
// itself on the stack).
struct AreaFrame {
  std::int32_t c, r;
  float angle;       // the cell's angle when pushed; its share is inflow_share_r8(kRec below, angle)
  std::int8_t k;     // next-neighbour counter
  std::int8_t kRec;  // neighbour index at the last push
  std::int8_t oRec;  // that neighbour's other receiver
};
static_assert(sizeof(AreaFrame) == 16);

// The three grids of the area walks through the grids' cell services (any grid, a scratch file's
// too).
struct GridAreaCells {
  R8GRID_TYPE& accum;
  R4GRID_TYPE& check;
  R4GRID_TYPE& aspect;
  bool inside(int c, int r) const { return check.inside(c, r); }
  float angle(int c, int r) const { return ExtractR4ValueColRow(aspect, c, r); }
  void set_angle(int c, int r, float v) { SetR4CellColRow(aspect, c, r, v); }
  double area(int c, int r) const { return ExtractR8ValueColRow(accum, c, r); }
  void set_area(int c, int r, double v) { SetR8Cell(accum, c, r, v); }
  float mark(int c, int r) const { return ExtractR4ValueColRow(check, c, r); }
  void set_mark(int c, int r, float v) { SetR4CellColRow(check, c, r, v); }
  void finish() {}
  static constexpr bool kStraight = false;
};

// The same grids in memory, on one frame: cells inside the frame read and written straight, those
// outside through the cell services (their outside values and reports). The grids' statuses end
// as the services leave them.
struct MemoryAreaCells : InFrame {
  R8GRID_TYPE& accum;
  R4GRID_TYPE& check;
  R4GRID_TYPE& aspect;
  const std::uint8_t* links;  // `inflow_links` of `aspect` before the walks turned any angle
  double* areas = accum.cells.data();
  float* marks = check.cells.data();
  float* angles = aspect.cells.data();
  bool anglesSet = false;
  bool marksSet = false;

  static bool fits(const R8GRID_TYPE& a, const R4GRID_TYPE& k, const R4GRID_TYPE& g) {
    return !a.onDisk && !k.onDisk && !g.onDisk && a.ncols == k.ncols && a.nrows == k.nrows &&
           g.ncols == k.ncols && g.nrows == k.nrows;
  }
  float angle(int c, int r) const {
    return inside(c, r) ? angles[at(c, r)] : ExtractR4ValueColRow(aspect, c, r);
  }
  void set_angle(int c, int r, float v) {
    if (!inside(c, r)) return SetR4CellColRow(aspect, c, r, v);
    angles[at(c, r)] = v;
    anglesSet = true;
  }
  double area(int c, int r) const {
    return inside(c, r) ? areas[at(c, r)] : ExtractR8ValueColRow(accum, c, r);
  }
  void set_area(int c, int r, double v) {
    if (!inside(c, r)) return SetR8Cell(accum, c, r, v);
    areas[at(c, r)] = v;
  }
  float mark(int c, int r) const {
    return inside(c, r) ? marks[at(c, r)] : ExtractR4ValueColRow(check, c, r);
  }
  void set_mark(int c, int r, float v) {
    if (!inside(c, r)) return SetR4CellColRow(check, c, r, v);
    set_mark_at(at(c, r), v);
  }
  void set_mark_at(size_t i, float v) {
    marks[i] = v;
    marksSet = true;
  }
  void finish() {
    if (anglesSet) aspect.status = 0;
    if (marksSet) check.status = 0;
  }

  static constexpr bool kStraight = true;
  // Whether all eight neighbours lie inside the frame.
  bool interior(int c, int r) const {
    return c >= 2 && r >= 2 && static_cast<unsigned>(c) < ncols && static_cast<unsigned>(r) < nrows;
  }
  // Bit k set for each neighbour k of the interior cell at flat index i whose angle passed the
  // bounds test of the share for k before the walks: every neighbour that passes a part to the
  // cell is among them. The walks turn only a channel cell's angle, to point straight at one
  // receiver it already had, and no other neighbour's share from that angle rounds above 0.
  unsigned inflow_candidates(size_t i) const { return static_cast<unsigned>(links[i]) << 1; }
};

template <typename Cells>
class AreaWalker {
 public:
  AreaWalker(Cells& cells, PlanSource& plan) : cells_(cells), plan_(plan) {}

  // `dparea1_con`: the area of (c0, r0) and of every cell upslope of it not yet computed. A stack
  // that cannot grow is reported and ends this walk (cells on it keep their partial areas).
  void walk(int c0, int r0) {
    try {
      stack_.clear();
      stack_.push_back({c0, r0, 0.0f, 0, 0, 0});
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = kDpareaRoutine, .message = "cell initial allocation"});
      return;
    }
    cells_.set_area(c0, r0, 1.0);
    for (;;) {
      // The top cell's neighbours from the one after the last visited, until one is pushed.
      AreaFrame& x = stack_.back();
      const int xc = x.c;
      const int xr = x.r;
      int k = x.k;
      bool pushed = false;
      bool failed = false;
      [[maybe_unused]] size_t xi = 0;
      if constexpr (Cells::kStraight) xi = cells_.at(xc, xr);
      // Neighbour k: its share passed on when its area is known, else it is pushed (true). `inner`
      // (true_type) for a cell whose neighbours all lie inside a frame in memory: their cells are
      // then read and written at their flat index, offset `step_[k]` from the cell's.
      auto visit = [&](int k, auto inner) {
        auto& cells = dependent_on<decltype(inner)>(cells_);
        constexpr bool kInner = decltype(inner)::value;
        const int yc = xc + kSouthFirstColStep[static_cast<size_t>(k)];
        const int yr = xr + kSouthFirstRowStep[static_cast<size_t>(k)];
        [[maybe_unused]] size_t yi = 0;
        if constexpr (kInner) yi = xi + static_cast<size_t>(step_[static_cast<size_t>(k)]);
        float angle = 0.0f;
        if constexpr (kInner) {
          angle = cells.angles[yi];
        } else {
          angle = cells.angle(yc, yr);
        }
        if (!(angle >= 0.0f)) return false;
        double t = 0.0;
        double q = inflow_share_r8(k, static_cast<double>(angle), &t);
        if (!(q > 0.0)) return false;
        const int o = wrap8(t <= kSouthFirstAngle[static_cast<size_t>(k + 1)] ? k + 3 : k + 5);
        double a = 0.0;
        if constexpr (kInner) {
          a = cells.areas[yi];
        } else {
          a = cells.area(yc, yr);
        }
        if (std::fabs(a) >= 2.2250738585072014e-307) {
          if constexpr (kInner) {
            dependent_on<decltype(inner)>(*this).contribute_inside(yi, xi, yc, yr, xc, xr, k, o, q);
          } else {
            contribute(yc, yr, xc, xr, k, o, q);
          }
          return false;
        }
        if constexpr (kInner) {
          cells.areas[yi] = 1.0;
        } else {
          cells.set_area(yc, yr, 1.0);
        }
        x.k = static_cast<std::int8_t>(k);
        x.kRec = static_cast<std::int8_t>(k);
        x.oRec = static_cast<std::int8_t>(o);
        try {
          stack_.push_back({yc, yr, angle, 0, 0, 0});  // `x` is not used after this
        } catch (const std::bad_alloc&) {
          report_now(200, {.routine = kDpareaRoutine, .message = "holdCell"});
          failed = true;
        }
        return true;
      };
      if constexpr (Cells::kStraight) {
        if (cells_.interior(xc, xr)) {
          // Only the neighbours whose angle points into the cell are visited, in the same order;
          // the others would be passed over at the share test. A contribution turns no angle but
          // its donor's, so the set holds until a push.
          for (unsigned m = cells_.inflow_candidates(xi) & ~((2u << k) - 1u); m != 0; m &= m - 1u) {
            if (visit(std::countr_zero(m), std::true_type{})) {
              pushed = true;
              break;
            }
          }
          k = 9;
        }
      }
      while (++k <= 8) {
        if (visit(k, std::false_type{})) {
          pushed = true;
          break;
        }
      }
      if (failed) return;
      if (pushed) continue;
      x.k = 9;
      if (stack_.size() == 1) return;
      const AreaFrame u = stack_.back();
      stack_.pop_back();
      const AreaFrame& w = stack_.back();
      const double q = inflow_share_r8(w.kRec, static_cast<double>(u.angle));
      if constexpr (Cells::kStraight) {
        // U was pushed as neighbour kRec of W.
        if (cells_.interior(w.c, w.r)) {
          const size_t wi = cells_.at(w.c, w.r);
          const size_t ui = wi + static_cast<size_t>(step_[static_cast<size_t>(w.kRec)]);
          contribute_inside(ui, wi, u.c, u.r, w.c, w.r, w.kRec, w.oRec, q);
          continue;
        }
      }
      contribute(u.c, u.r, w.c, w.r, w.kRec, w.oRec, q);
    }
  }

 private:
  // `contribute` for U and V inside a frame in memory, at their flat indices `ui` and `vi`.
  void contribute_inside(size_t ui, size_t vi, int uc, int ur, int vc, int vr, int k, int o, double q) {
    const float v = cells_.marks[ui];
    if (v > -0.5f && v < 0.0f) partition(uc, ur, vc, vr, k, o, v, q);
    if (!(q > 0.0)) return;
    const double area = cells_.areas[vi] + cells_.areas[ui] * q;
    cells_.areas[vi] = area;
    const float T = cells_.marks[vi];
    if (T > 0.0f && static_cast<float>(area) >= T) cells_.set_mark_at(vi, -0.1f);
  }

  // U (neighbour k of V, other receiver o) passes the share q of its area to V.
  void contribute(int uc, int ur, int vc, int vr, int k, int o, double q) {
    const float v = cells_.mark(uc, ur);
    if (v > -0.5f && v < 0.0f) partition(uc, ur, vc, vr, k, o, v, q);
    if (!(q > 0.0)) return;
    const double area = cells_.area(vc, vr) + cells_.area(uc, ur) * q;
    cells_.set_area(vc, vr, area);
    const float T = cells_.mark(vc, vr);
    if (T > 0.0f && static_cast<float>(area) >= T) cells_.set_mark(vc, vr, -0.1f);
  }

  // `PartitionArea`: a channel cell U passes its whole area to one receiver.
  void partition(int uc, int ur, int vc, int vr, int k, int o, float v, double& q) {
    auto whole_to_v = [&] {
      q = 1.0;
      cells_.set_mark(uc, ur, -0.2f);
      cells_.set_mark(vc, vr, -0.1f);
      cells_.set_angle(uc, ur, static_cast<float>(kSouthFirstAngle[static_cast<size_t>(k + 1)]));
    };
    auto to_other = [&] {
      q = 0.0;
      cells_.set_mark(uc, ur, -0.3f);
    };
    if (v == -0.3f) {
      whole_to_v();
    } else if (v == -0.1f) {
      if (q >= 0.9999970197677612) {
        whole_to_v();
      } else if (q <= 0.1) {
        to_other();
      } else {
        const int oc = uc + kSouthFirstColStep[static_cast<size_t>(o)];
        const int orow = ur + kSouthFirstRowStep[static_cast<size_t>(o)];
        if (!cells_.inside(oc, orow)) {
          to_other();
        } else if (plan_.get(vc, vr) > plan_.get(oc, orow)) {
          whole_to_v();
        } else {
          to_other();
        }
      }
    } else {
      q = 0.0;
    }
  }

  Cells& cells_;
  PlanSource& plan_;
  std::array<std::ptrdiff_t, 9> step_ = neighbour_steps(cells_);
  FrameStack<AreaFrame> stack_;
};

template <typename Cells>
void area_walks_over(Cells& cells, PlanSource& plan) {
  AreaWalker<Cells> walker(cells, plan);
  const int ncols = cells.accum.ncols;
  const int nrows = cells.accum.nrows;
  if constexpr (Cells::kStraight) {
    const double* a = cells.areas;
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c, ++a)
        if (*a == 0.0) walker.walk(c, r);
  } else {
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c)
        if (cells.area(c, r) == 0.0) walker.walk(c, r);
  }
  cells.finish();
}

}  // namespace

void area_walks(R8GRID_TYPE& accum, R4GRID_TYPE& checkGrid, R4GRID_TYPE& aspect, PlanSource& plan,
                LinkBytes& links) {
  if (MemoryAreaCells::fits(accum, checkGrid, aspect)) {
    if (!links.made() && !inflow_links(aspect, links)) {
      // Without room for the links, the grids are walked through the cell services.
      GridAreaCells cells{accum, checkGrid, aspect};
      return area_walks_over(cells, plan);
    }
    MemoryAreaCells cells{{static_cast<unsigned>(checkGrid.ncols), static_cast<unsigned>(checkGrid.nrows)},
                          accum,
                          checkGrid,
                          aspect,
                          links.data()};
    area_walks_over(cells, plan);
  } else {
    GridAreaCells cells{accum, checkGrid, aspect};
    area_walks_over(cells, plan);
  }
}

}  // namespace flow_accumulation

void contributing_area_stage(R8GRID_TYPE& accum, R4GRID_TYPE& checkGrid, R4GRID_TYPE& aspect,
                             const R4GRID_TYPE& plan) {
  flow_accumulation::PlanSource source(plan);
  flow_accumulation::LinkBytes links;
  flow_accumulation::area_walks(accum, checkGrid, aspect, source, links);
}

}  // namespace kestrand
