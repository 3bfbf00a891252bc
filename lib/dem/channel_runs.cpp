// The channel-run stage: its frames and stacks, its cells (through the grids' cell services, or
// straight in memory with the walks' links) and the walker that climbs and traces (see
// channel_runs.h).
#include "dem/channel_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "dem/accumulation_walk_cells.h"
#include "dem/d8.h"
#include "grid/grid_access.h"

namespace kestrand {

namespace flow_accumulation {

namespace {

struct VisitFrame {
  std::int32_t c, r;
  std::int32_t k;
  bool source;
};
static_assert(sizeof(VisitFrame) == 16);
struct TraceFrame {
  std::int32_t c, r;
  float length;
  float theta;
  std::int8_t i;
  std::uint8_t bits;  // the trace bits of the cell for grids in memory, else 0
};
static_assert(sizeof(TraceFrame) == 20);

// The grids of the channel runs through the grids' cell services (any grid, a scratch file's too).
struct GridRunCells {
  R4GRID_TYPE& check;
  I1GRID_TYPE& marks;
  const R4GRID_TYPE& aspect;
  bool inside(int c, int r) const { return check.inside(c, r); }
  float threshold(int c, int r) const { return ExtractR4ValueColRow(check, c, r); }
  void set_threshold(int c, int r, float v) { SetR4CellColRow(check, c, r, v); }
  std::int8_t mark(int c, int r) const { return ExtractI1ValueColRow(marks, c, r); }
  void set_mark(int c, int r, std::int8_t v) { SetI1Cell(marks, c, r, v); }
  float angle(int c, int r) const { return ExtractR4ValueColRow(aspect, c, r); }
  void finish() {}
  static constexpr bool kStraight = false;
};

// The same grids in memory, on one frame: cells inside the frame read and written straight, those
// outside through the cell services (their outside values and reports). The grids' statuses end
// as the services leave them.
struct MemoryRunCells : InFrame {
  R4GRID_TYPE& check;
  I1GRID_TYPE& marks;
  const R4GRID_TYPE& aspect;
  const std::uint8_t* links;      // `inflow_links` of `aspect`
  const std::uint8_t* traceBits;  // the trace bits of each angle of `aspect`
  float* thresholds = check.cells.data();
  std::int8_t* visits = marks.cells.data();
  const float* angles = aspect.cells.data();
  bool thresholdsSet = false;
  bool marksSet = false;

  static bool fits(const R4GRID_TYPE& k, const I1GRID_TYPE& m, const R4GRID_TYPE& g) {
    return !k.onDisk && !m.onDisk && !g.onDisk && m.ncols == k.ncols && m.nrows == k.nrows &&
           g.ncols == k.ncols && g.nrows == k.nrows;
  }
  float threshold(int c, int r) const {
    return inside(c, r) ? thresholds[at(c, r)] : ExtractR4ValueColRow(check, c, r);
  }
  void set_threshold(int c, int r, float v) {
    if (!inside(c, r)) return SetR4CellColRow(check, c, r, v);
    thresholds[at(c, r)] = v;
    thresholdsSet = true;
  }
  std::int8_t mark(int c, int r) const {
    return inside(c, r) ? visits[at(c, r)] : ExtractI1ValueColRow(marks, c, r);
  }
  void set_mark(int c, int r, std::int8_t v) {
    if (!inside(c, r)) return SetI1Cell(marks, c, r, v);
    set_mark_at(at(c, r), v);
  }
  void set_mark_at(size_t i, std::int8_t v) {
    visits[i] = v;
    marksSet = true;
  }
  float angle(int c, int r) const {
    return inside(c, r) ? angles[at(c, r)] : ExtractR4ValueColRow(aspect, c, r);
  }
  void finish() {
    if (thresholdsSet) check.status = 0;
    if (marksSet) marks.status = 0;
  }

  static constexpr bool kStraight = true;
  // Whether all eight neighbours lie inside the frame.
  bool interior(int c, int r) const {
    return c >= 2 && r >= 2 && static_cast<unsigned>(c) < ncols && static_cast<unsigned>(r) < nrows;
  }
  // Bit k set for each neighbour k of the interior cell at flat index i whose angle passes the
  // bounds test of the share for k: every neighbour a climb goes to is among them (the climb
  // tests the threshold, the mark and the share of each).
  unsigned climb_candidates(size_t i) const { return static_cast<unsigned>(links[i]) << 1; }
};

template <typename Cells>
class RunWalker {
 public:
  RunWalker(Cells& cells, float lCells) : cells_(cells), lCells_(lCells) {}

  // `VisitUpslopeCells`: climbs from (c0, r0) to every candidate that drains into the climb,
  // depth first in the south-first order, and traces down from each cell no candidate drains to.
  void visit(int c0, int r0) {
    if (cells_.mark(c0, r0) != 0) return;
    cells_.set_mark(c0, r0, -1);
    visits_.clear();
    visits_.push_back({c0, r0, 0, true});
    while (!visits_.empty()) {
      // The top cell's neighbours from the one after the last visited, until one is pushed.
      VisitFrame& f = visits_.back();
      const int fc = f.c;
      const int fr = f.r;
      int k = f.k;
      bool pushed = false;
      [[maybe_unused]] size_t fi = 0;
      if constexpr (Cells::kStraight) fi = cells_.at(fc, fr);
      // Neighbour k: climbed to when it is an unvisited candidate that drains into the cell (true).
      // `inner` (true_type) for a cell whose neighbours all lie inside a frame in memory: their
      // cells are then read and written at their flat index.
      auto climb = [&](int k, auto inner) {
        auto& cells = dependent_on<decltype(inner)>(cells_);
        const int yc = fc + kSouthFirstColStep[static_cast<size_t>(k)];
        const int yr = fr + kSouthFirstRowStep[static_cast<size_t>(k)];
        if constexpr (decltype(inner)::value) {
          const size_t yi = fi + static_cast<size_t>(step_[static_cast<size_t>(k)]);
          if (!(cells.thresholds[yi] > 0.0f) || cells.visits[yi] != 0) return false;
          if (!(inflow_share(k, cells.angles[yi]) > 0.0f)) return false;
          f.k = k;
          f.source = false;
          cells.set_mark_at(yi, -1);
        } else {
          // Outside the grid the marks read -9, so such neighbours are passed over.
          if (!(cells.threshold(yc, yr) > 0.0f) || cells.mark(yc, yr) != 0) return false;
          if (!(inflow_share(k, cells.angle(yc, yr)) > 0.0f)) return false;
          f.k = k;
          f.source = false;
          cells.set_mark(yc, yr, -1);
        }
        visits_.push_back({yc, yr, 0, true});  // `f` is not used after this
        return true;
      };
      if constexpr (Cells::kStraight) {
        if (cells_.interior(fc, fr)) {
          // Only the neighbours that can be climbed to are tried, in the same order; nothing
          // changes a mark, threshold or angle until a climb.
          for (unsigned m = cells_.climb_candidates(fi) & ~((2u << k) - 1u); m != 0; m &= m - 1u) {
            if (climb(std::countr_zero(m), std::true_type{})) {
              pushed = true;
              break;
            }
          }
          k = 9;
        }
      }
      while (++k <= 8) {
        if (climb(k, std::false_type{})) {
          pushed = true;
          break;
        }
      }
      if (pushed) continue;
      f.k = 9;
      if (f.source) trace(fc, fr);
      visits_.pop_back();
    }
  }

 private:
  // `TraceDownslope` from a source with one `longest` for the whole trace: every cell of the trace
  // that finishes once the longest path reached `lCells` (or met a kept run) is marked kept.
  void trace(int c0, int r0) {
    float longest = 0.0f;
    traces_.clear();
    cells_.set_mark(c0, r0, 1);
    traces_.push_back({c0, r0, 0.0f, cells_.angle(c0, r0), 0, bits_of(c0, r0)});
    while (!traces_.empty()) {
      // The top cell's neighbours from the one after the last visited, until one is pushed.
      TraceFrame& f = traces_.back();
      const int fc = f.c;
      const int fr = f.r;
      const float theta = f.theta;
      const float fLength = f.length;
      int i = f.i;
      bool pushed = false;
      [[maybe_unused]] size_t fi = 0;
      if constexpr (Cells::kStraight) fi = cells_.at(fc, fr);
      // Neighbour i: traced to when it is an untraced candidate the cell drains into (true); a kept
      // cell there makes the trace long enough. `inner` (true_type) for a cell whose neighbours all
      // lie inside a frame in memory: their cells are then read and written at their flat index.
      auto step = [&](int i, auto inner) {
        auto& cells = dependent_on<decltype(inner)>(cells_);
        constexpr bool kInner = decltype(inner)::value;
        const int yc = fc + kSouthFirstColStep[static_cast<size_t>(i)];
        const int yr = fr + kSouthFirstRowStep[static_cast<size_t>(i)];
        [[maybe_unused]] size_t yi = 0;
        float cy = 0.0f;
        if constexpr (kInner) {
          yi = fi + static_cast<size_t>(step_[static_cast<size_t>(i)]);
          if (cells.visits[yi] == 1) return false;
          cy = cells.thresholds[yi];
        } else {
          if (!cells.inside(yc, yr) || cells.mark(yc, yr) == 1) return false;
          cy = cells.threshold(yc, yr);
        }
        if (cy == 0.0f) return false;
        // The cell is neighbour i + 4 of Y.
        if (!(inflow_share(wrap8(i + 4), theta) > 0.0f)) return false;
        const float length = fLength + kSouthFirstDistance[static_cast<size_t>(i)];
        const float m = std::max(longest, length);
        if (cy > 0.0f) {
          longest = m;
          f.i = static_cast<std::int8_t>(i);
          float angle = 0.0f;
          if constexpr (kInner) {
            cells.set_mark_at(yi, 1);
            angle = cells.angles[yi];
          } else {
            cells.set_mark(yc, yr, 1);
            angle = cells.angle(yc, yr);
          }
          traces_.push_back({yc, yr, length, angle, 0, bits_of(yc, yr)});  // `f` not used after
          return true;
        }
        if (cy < 0.0f) longest = 2.0f * lCells_;
        return false;
      };
      if constexpr (Cells::kStraight) {
        // Only the neighbours the cell's angle can pass a share to are tried, in the same order;
        // the others would be passed over at the share test.
        const bool inner = cells_.interior(fc, fr);
        for (unsigned b = f.bits & ~((1u << i) - 1u); b != 0; b &= b - 1u) {
          const int n = std::countr_zero(b) + 1;
          if (inner ? step(n, std::true_type{}) : step(n, std::false_type{})) {
            pushed = true;
            break;
          }
        }
        i = 9;
      }
      while (++i <= 8) {
        if (step(i, std::false_type{})) {
          pushed = true;
          break;
        }
      }
      if (pushed) continue;
      f.i = 9;
      if (longest >= lCells_) {
        const float v = cells_.threshold(fc, fr);
        cells_.set_threshold(fc, fr, -std::fabs(v));
      }
      traces_.pop_back();
    }
  }

  // The trace bits of cell (c, r) inside the frame in memory (0 for other grids).
  std::uint8_t bits_of([[maybe_unused]] int c, [[maybe_unused]] int r) const {
    if constexpr (Cells::kStraight) return cells_.traceBits[cells_.at(c, r)];
    return 0;
  }

  Cells& cells_;
  float lCells_;
  std::array<std::ptrdiff_t, 9> step_ = neighbour_steps(cells_);
  std::vector<VisitFrame> visits_;
  std::vector<TraceFrame> traces_;
};

// The climbs from every candidate above `start`, in row order.
template <typename Cells>
void channel_runs_over(Cells& cells, float lCells, float start) {
  RunWalker<Cells> walker(cells, lCells);
  const int ncols = cells.check.ncols;
  const int nrows = cells.check.nrows;
  if constexpr (Cells::kStraight) {
    const float* t = cells.thresholds;
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c, ++t)
        if (*t > start) walker.visit(c, r);
  } else {
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c)
        if (cells.threshold(c, r) > start) walker.visit(c, r);
  }
  cells.finish();
}

}  // namespace

void channel_runs(R4GRID_TYPE& checkGrid, I1GRID_TYPE& marks, const R4GRID_TYPE& aspect, float lCells,
                  bool keepSmall, FlowLinks& links) {
  const float start = keepSmall ? 1.0f : 0.0f;
  // Without room for the links, the grids are walked through the cell services.
  if (MemoryRunCells::fits(checkGrid, marks, aspect) &&
      ((links.in.made() && links.trace.made()) || inflow_links(aspect, links.in, &links.trace))) {
    MemoryRunCells cells{{static_cast<unsigned>(checkGrid.ncols), static_cast<unsigned>(checkGrid.nrows)},
                         checkGrid,
                         marks,
                         aspect,
                         links.in.data(),
                         links.trace.data()};
    channel_runs_over(cells, lCells, start);
  } else {
    GridRunCells cells{checkGrid, marks, aspect};
    channel_runs_over(cells, lCells, start);
  }
  std::vector<float> line;
  // Kept candidates get their threshold back; every other cell above `start` becomes 0.
  const float dropAbove = start;
  auto finish = [dropAbove](float& v) { v = v > dropAbove ? 0.0f : std::fabs(v); };
  if (!checkGrid.onDisk) {
    for (float& v : checkGrid.cells) finish(v);
  } else {
    if (!checkGrid.rowAccess) checkGrid.setRowAccess();
    for (int r = 1; r <= checkGrid.nrows; ++r) {
      ExtractR4Row(checkGrid, r, line);
      for (float& v : line) finish(v);
      SetR4row(checkGrid, r, line);
    }
    checkGrid.setCellAccess();
  }
}

}  // namespace flow_accumulation

void channel_run_stage(R4GRID_TYPE& checkGrid, I1GRID_TYPE& marks, const R4GRID_TYPE& aspect, float lCells,
                       bool keepSmall) {
  flow_accumulation::FlowLinks links;
  flow_accumulation::channel_runs(checkGrid, marks, aspect, lCells, keepSmall, links);
}

}  // namespace kestrand
