// Flow accumulation: the threshold stage, the channel-run stage (climbs and traces over explicit
// stacks), the contributing-area stage (one explicit stack per start cell) and the node pass that
// writes the base-node file, with the accum_ grid.
#include "dem/flow_accumulation.h"

#include <sys/mman.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "datatable/rasterize_polygons.h"
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/base_node_file.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/cell_vector.h"
#include "grid/grid_access.h"
#include "grid/grid_masks.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/memory_hint.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// `value`, as an expression that depends on `Tag`. The walks' lambdas take a tag telling whether
// a cell's neighbours all lie in a frame in memory, and only their tagged branches use the
// in-memory members; reaching the cells through this keeps those branches unchecked until a
// cell type that has the members calls them (some compilers check a generic lambda's
// non-dependent branches when the enclosing walk is made).
template <typename Tag, typename T>
T& dependent_on(T& value) {
  return value;
}

constexpr const char* kAccumulateRoutine = "AccumulateFlow in DEM_Modul";
constexpr const char* kDpareaRoutine = "dparea1_con in DEM_module";

// The index of a south-first neighbour given as k + 3, k + 4 or k + 5 (1..13): the same neighbour
// as k - 8 when above 8.
inline int wrap8(int k) {
  return k > 8 ? k - 8 : k;
}

inline bool on_grid(const GRID_HEADER& g, int c, int r) {
  return g.inside(c, r);
}

// ---- Flow links ----

// The bounds test of the inflow shares (`inflow_share`, `inflow_share_r8`) for neighbour index j
// on an angle, in double as the shares take it: A(j) < t < A(j + 2), t the angle after the wrap of
// index 1 above 3.1415927.
bool share_bounds_test(size_t j, float angle) {
  const double a = static_cast<double>(angle);
  const double t = j == 1 && angle > 3.1415927f ? a - 2.0 * kPi : a;
  return kSouthFirstAngle[j] < t && t < kSouthFirstAngle[j + 2];
}

// The same tests on single-precision angles as open intervals of floats: index j (2..8) holds for
// the floats strictly between lo[j] and hi[j], index 1 for those between lo[1] and hi[1] (no wrap)
// and between wrapLo and wrapHi (wrapped). Each bound is found from the double test itself, from a
// float next to it one float at a time, so the float tests give the double test's answer for
// every float (the wrapped angle rises with the angle, so each set is one interval).
struct ShareBounds {
  std::array<float, 9> lo{}, hi{};
  float wrapLo = 0.0f, wrapHi = 0.0f;
};
ShareBounds make_share_bounds() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The float at which the test turns from false there to true one float further (up or down).
  auto edge = [](size_t j, float from, float outwards) {
    const float inwards = -outwards;
    float f = from;
    while (share_bounds_test(j, f)) f = std::nextafter(f, outwards);
    while (!share_bounds_test(j, std::nextafter(f, inwards))) f = std::nextafter(f, inwards);
    return f;
  };
  ShareBounds b;
  for (size_t j = 1; j <= 8; ++j) {
    b.lo[j] = edge(j, static_cast<float>(kSouthFirstAngle[j]), -kInf);
    b.hi[j] = edge(j, static_cast<float>(kSouthFirstAngle[j + 2]), kInf);
  }
  b.wrapLo = edge(1, static_cast<float>(kSouthFirstAngle[1] + 2.0 * kPi), -kInf);
  b.wrapHi = edge(1, static_cast<float>(kSouthFirstAngle[3] + 2.0 * kPi), kInf);
  return b;
}
const ShareBounds kShareBounds = make_share_bounds();

// Bit j - 1 set when index j passes the bounds test on `angle`. A cell that is neighbour j of a
// centre can pass that centre a share above 0 only when bit j - 1 is set (some set bits give a
// share that rounds to 0). Without a branch, so that a row of cells is taken in vector lanes.
inline unsigned share_bits(float angle, const ShareBounds& b = kShareBounds) {
  unsigned m = static_cast<unsigned>(((angle > b.lo[1]) & (angle < b.hi[1])) |
                                     ((angle > b.wrapLo) & (angle < b.wrapHi)));
  for (size_t j = 2; j <= 8; ++j)
    m |= static_cast<unsigned>((angle > b.lo[j]) & (angle < b.hi[j])) << (j - 1);
  return m;
}

// `share_bits` of a row of `n` angles.
void share_bits_row(const float* __restrict angles, std::uint8_t* __restrict bits, size_t n) {
  const ShareBounds b = kShareBounds;
  for (size_t c = 0; c < n; ++c) bits[c] = static_cast<std::uint8_t>(share_bits(angles[c], b));
}

// The trace bits of a cell: its share bits in the order of a trace from the cell, bit i - 1 for the
// neighbour i (south-first order from the cell) of which the cell is neighbour i + 4 (wrapped),
// that is the share bits with their nibbles swapped: those of a row of `n` cells.
void swap_nibbles_row(const std::uint8_t* __restrict bits, std::uint8_t* __restrict trace, size_t n) {
  for (size_t c = 0; c < n; ++c) trace[c] = static_cast<std::uint8_t>((bits[c] >> 4) | (bits[c] << 4));
}

// The bytes of the walks' links, one a cell, mapped from the system (zeros) and returned to it when
// released. They live beside grids of the same frame and are released before the next stage;
// buffers of a few megabytes from the heap would stay resident after them below later grids.
class LinkBytes {
 public:
  LinkBytes() = default;
  LinkBytes(const LinkBytes&) = delete;
  LinkBytes& operator=(const LinkBytes&) = delete;
  ~LinkBytes() { release(); }
  // `n` bytes of zeros; false (and none held) when the system refuses them.
  bool map(size_t n) {
    release();
    made_ = true;
    if (n == 0) return true;
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      made_ = false;
      return false;
    }
    data_ = static_cast<std::uint8_t*>(p);
    size_ = n;
    return true;
  }
  void release() {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    made_ = false;
  }
  // Whether `map` succeeded and nothing was released since.
  bool made() const { return made_; }
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool made_ = false;
};

// The inflow links of a grid of angles in memory, one byte a cell in row order: for a cell whose
// eight neighbours lie inside the frame, bit k - 1 set when neighbour k's angle passes the bounds
// test for k, so every neighbour that passes the cell a share has its bit; 0 for the cells of the
// border (which the walks test one neighbour at a time). With `traceBits`, also the trace bits of
// every cell's angle. The angles are read once, in row order, and the walks then read one byte
// where they tested eight angles at every visit of a cell.
bool inflow_links(const R4GRID_TYPE& aspect, LinkBytes& links, LinkBytes* traceBits = nullptr) {
  const size_t nc = static_cast<size_t>(aspect.ncols);
  const size_t nr = static_cast<size_t>(aspect.nrows);
  if (!links.map(nc * nr) || (traceBits != nullptr && !traceBits->map(nc * nr))) {
    links.release();
    return false;
  }
  // The share bits of rows r - 1, r and r + 1 (north, centre, south).
  std::array<std::vector<std::uint8_t>, 3> bits;
  for (auto& b : bits) b.resize(nc);
  std::uint8_t* trace = traceBits != nullptr ? traceBits->data() : nullptr;
  auto fill = [&](std::vector<std::uint8_t>& row, size_t r) {
    share_bits_row(aspect.cells.data() + r * nc, row.data(), nc);
    if (trace != nullptr) swap_nibbles_row(row.data(), trace + r * nc, nc);
  };
  if (nc < 3 || nr < 3) {
    for (size_t r = 0; r < nr; ++r) fill(bits[0], r);
    return true;
  }
  fill(bits[0], 0);
  fill(bits[1], 1);
  for (size_t r = 1; r + 1 < nr; ++r) {
    std::vector<std::uint8_t>& n = bits[(r - 1) % 3];
    std::vector<std::uint8_t>& m = bits[r % 3];
    std::vector<std::uint8_t>& s = bits[(r + 1) % 3];
    fill(s, r + 1);
    std::uint8_t* out = links.data() + r * nc;
    // Neighbour k at (kSouthFirstColStep[k], kSouthFirstRowStep[k]): S, SW, W, NW, N, NE, E, SE.
    for (size_t c = 1; c + 1 < nc; ++c)
      out[c] = static_cast<std::uint8_t>((s[c] & 0x01u) | (s[c - 1] & 0x02u) | (m[c - 1] & 0x04u) |
                                         (n[c - 1] & 0x08u) | (n[c] & 0x10u) | (n[c + 1] & 0x20u) |
                                         (m[c + 1] & 0x40u) | (s[c + 1] & 0x80u));
  }
  return true;
}

// The links of the channel runs and the area walks: the inflow links and the trace bits.
struct FlowLinks {
  LinkBytes in;
  LinkBytes trace;
};

// ---- Channel-run stage ----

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

// The place of cell (c, r) of a frame held in memory: whether it lies inside, and its flat index.
struct InFrame {
  unsigned ncols;
  unsigned nrows;
  bool inside(int c, int r) const {
    return static_cast<unsigned>(c - 1) < ncols && static_cast<unsigned>(r - 1) < nrows;
  }
  size_t at(int c, int r) const { return static_cast<size_t>(r - 1) * ncols + static_cast<size_t>(c - 1); }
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

// The flat offset of neighbour k (south first) in a frame in memory; none for the other cells.
template <typename Cells>
std::array<std::ptrdiff_t, 9> neighbour_steps(const Cells& cells) {
  std::array<std::ptrdiff_t, 9> s{};
  if constexpr (Cells::kStraight) {
    for (size_t k = 1; k <= 8; ++k)
      s[k] = kSouthFirstRowStep[k] * static_cast<std::ptrdiff_t>(cells.ncols) + kSouthFirstColStep[k];
  }
  return s;
}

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

// `channel_run_stage` with the links of the angles (`links`, made here when empty and the grids
// are in memory on one frame).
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

// ---- Contributing-area stage ----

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

// The plan curvature of the contributing-area stage, which reads it only where a channel cell's
// flow is split between two receivers (a few cells of each channel): the loaded layer, or, when
// the layer's raster file holds its cells bit for bit, that file read a row at a time through a
// small cache, so that the layer need not stay loaded beside the area grid.
class PlanSource {
 public:
  explicit PlanSource(const R4GRID_TYPE& grid) : grid_(&grid) {}

  // Switches to the data file of `storedName` when it holds exactly the cells of the in-memory
  // layer `grid` (compared bit for bit, row by row). True when switched; the caller may then
  // release the layer.
  bool use_file_if_equal(const std::string& storedName, const R4GRID_TYPE& grid) {
    if (grid.onDisk || !grid.exists() || is_blank(storedName)) return false;
    std::string base(trim(storedName));
    if (base.size() >= 4 &&
        (base.compare(base.size() - 4, 4, ".flt") == 0 || base.compare(base.size() - 4, 4, ".FLT") == 0))
      base.resize(base.size() - 4);
    name_ = base + ".flt";
    if (!file_.open_existing(name_)) return false;
    ncols_ = grid.ncols;
    nrows_ = grid.nrows;
    const size_t n = static_cast<size_t>(ncols_);
    if (file_.size() != static_cast<std::int64_t>(n) * nrows_ * 4) return close();
    std::vector<unsigned char> bytes(n * 4);
    std::vector<float> row(n);
    for (int r = 1; r <= nrows_; ++r) {
      if (!file_.read_at(static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(n) * 4, bytes.data(),
                         bytes.size()))
        return close();
      get_le_array(bytes.data(), row.data(), n);
      if (std::memcmp(row.data(), grid.rowData(r), n * sizeof(float)) != 0) return close();
    }
    for (Cached& c : cache_) c.values.resize(n);
    grid_ = nullptr;
    return true;
  }

  float get(int c, int r) {
    if (grid_ != nullptr) return ExtractR4ValueColRow(*grid_, c, r);
    Cached& slot = cache_[static_cast<size_t>(r) % cache_.size()];
    if (slot.row != r) {
      const size_t n = static_cast<size_t>(ncols_);
      bytes_.resize(n * 4);
      if (!file_.read_at(static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(n) * 4, bytes_.data(),
                         bytes_.size())) {
        if (!failed_) report_now(3, {.routine = kAccumulateRoutine, .fileName = name_});
        failed_ = true;
        return 0.0f;
      }
      get_le_array(bytes_.data(), slot.values.data(), n);
      slot.row = r;
    }
    return slot.values[static_cast<size_t>(c - 1)];
  }
  // True when a row of the file could not be read again (reported).
  bool failed() const { return failed_; }

 private:
  bool close() {
    file_.close();
    return false;
  }
  struct Cached {
    int row = 0;
    std::vector<float> values;
  };
  const R4GRID_TYPE* grid_;
  BinaryFile file_;
  std::string name_;
  int ncols_ = 0;
  int nrows_ = 0;
  std::array<Cached, 8> cache_;
  std::vector<unsigned char> bytes_;
  bool failed_ = false;
};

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

// The contributing-area walks from every cell not yet reached, in row order; straight in memory
// where the three grids are there on one frame, with the inflow links of the angles (`links`, made
// here when empty; when given, of the angles as they are now).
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

// ---- AccumulateFlow's own helpers ----

[[gnu::cold]] void report(const std::string& message) {
  report_now(1000, {.routine = kAccumulateRoutine, .message = message});
}

// Row or cell access for a grid kept in a scratch file; false after a report.
bool row_access(GRID_HEADER& g, const char* failure) {
  if (!g.onDisk || g.rowAccess) return true;
  g.setRowAccess();
  if (g.status == 0) return true;
  report(failure);
  return false;
}
bool cell_access(GRID_HEADER& g, const char* failure) {
  if (!g.onDisk || g.cellAccess) return true;
  g.setCellAccess();
  if (g.status == 0) return true;
  report(failure);
  return false;
}

// A raw threshold-coefficient file: rows of ncols little-endian real32, checked for its size.
struct CoefficientFile {
  BinaryFile file;
  std::string name;
  std::vector<unsigned char> bytes;
  bool open(const std::string& fileName, const GRID_HEADER& frame) {
    name = fileName;
    if (!file.open_existing(name)) {
      report_now(1, {.routine = kAccumulateRoutine, .fileName = name});
      return false;
    }
    const std::int64_t want = std::int64_t{4} * frame.ncols * frame.nrows;
    if (file.size() != want) {
      report_now(3, {.routine = kAccumulateRoutine, .fileName = name});
      return false;
    }
    bytes.resize(static_cast<size_t>(frame.ncols) * 4);
    return true;
  }
  bool read_row(int r, std::vector<float>& out) {
    const size_t n = bytes.size() / 4;
    if (!file.read_at(static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(bytes.size()),
                      bytes.data(), bytes.size())) {
      report_now(3, {.routine = kAccumulateRoutine, .fileName = name});
      return false;
    }
    out.resize(n);
    get_le_array(bytes.data(), out.data(), n);
    return true;
  }
};

// The work grids of one call, released however it ends.
struct WorkGrids {
  R4GRID_TYPE checkGrid;
  R8GRID_TYPE accum;
  ~WorkGrids() {
    if (checkGrid.sized) DestroyGrid(checkGrid);
    if (accum.sized) DestroyGrid(accum);
  }
};

// The area grid, written before the node pass: until the call completes it stays `pending`, and a
// call that fails after writing it removes it (header first), as it leaves no base-node file, so
// no later run reads an area grid whose node file is missing as a result.
struct WrittenAccum {
  std::string name;  // "" until written
  bool pending = true;
  ~WrittenAccum() {
    if (name.empty() || !pending) return;
    remove_file(name + ".hdr");
    remove_file(name + ".flt");
  }
};

// The base-node file being written, under a temporary name until the call completes it; a call
// that ends early leaves no base-node file of that name (the output set's own clean-up).
struct NodeFile {
  OutputSet output;
  BinaryFile* file = nullptr;
  std::string name;
};

// The threshold stage: `checkGrid` row by row. False after a report.
bool threshold_stage(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, CoefficientFile* rhoLow, CoefficientFile* rhoHigh,
                     DEM_ModuleState& st, const AccumulationDialect& dialect) {
  const DEM_SetupSettings& s = st.settings;
  ThresholdParams p;
  p.n = s.slopeExponent;
  p.sLow = s.lowGradLimit;
  p.sHigh = s.highGradLimit;
  p.pLow = s.planCurvLow;
  p.pHigh = s.planCurvHigh;
  p.dS = s.gradRange;
  p.g = s.planCurvSlope;
  p.sMin = std::pow(s.areaSlopeHigh / 3.4028235e38f, 1.0f / p.n);
  const bool useMask = st.useInitMask;
  const bool specific = s.useSpecificArea;
  const float cellsize = static_cast<float>(dem.cellsize);
  const float cellArea = static_cast<float>(dem.cellsize * dem.cellsize);
  const size_t ncols = static_cast<size_t>(dem.ncols);
  std::vector<float> slope, plan, low(ncols, s.areaSlopeLow), high(ncols, s.areaSlopeHigh), bcon, line(ncols);
  for (int r = 1; r <= dem.nrows; ++r) {
    ExtractR4Row(dem.plan, r, plan);
    if (dem.plan.status != 0) {
      report("getRow failed for plan");
      return false;
    }
    ExtractR4Row(dem.grad, r, slope);
    if (dem.grad.status != 0) {
      report("getRow failed for slope");
      return false;
    }
    if (rhoLow != nullptr && (!rhoLow->read_row(r, low) || !rhoHigh->read_row(r, high))) return false;
    if (specific) ExtractR4Row(dem.bcon, r, bcon);
    for (size_t c = 0; c < ncols; ++c) {
      const int m = useMask ? ExtractI1ValueColRow(st.initMask, static_cast<int>(c) + 1, r) : 0;
      float T = channel_threshold(p, slope[c], plan[c], low[c], high[c], m, useMask, dialect.markRule);
      if (dialect.keepSmallThresholds && !(T > 1.0f)) {
        // Forced initiation (1.0) and thresholds of at most one cell stay as they are.
      } else if (specific) {
        const float b = bcon[c] <= 0.0f ? 1.0f : bcon[c];
        T = b * T / cellsize;
      } else {
        T = T / cellArea;
      }
      line[c] = T;
    }
    SetR4row(checkGrid, r, line);
  }
  return true;
}

// The no-initiation polygons: `checkGrid` becomes 0 in the cells of each file's polygons, one file
// at a time (read, burnt on the DEM frame, applied row by row). False after a report.
bool no_initiation_stage(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, const std::vector<std::string>& files) {
  std::vector<std::int32_t> mask;
  std::vector<float> line;
  for (const std::string& file : files) {
    const std::string name(trim_right(file));
    POLYVECTORTYPE poly;
    ReadPolygonShapefile(poly, name);
    if (poly.status != 0) {
      poly.DestroyPolyVector();
      report("Error reading noinit shapefile " + name);
      return false;
    }
    I4GRID_TYPE raster;
    RasterizePoly(poly, raster, 1, std::nullopt, std::nullopt, &dem);
    poly.DestroyPolyVector();
    if (raster.status != 0) {
      if (raster.sized) DestroyGrid(raster);
      report("Error rasterizing noinit poly");
      return false;
    }
    for (int r = 1; r <= checkGrid.nrows; ++r) {
      ExtractI4Row(raster, r, mask);
      ExtractR4Row(checkGrid, r, line);
      for (size_t c = 0; c < line.size(); ++c)
        if (mask[c] >= 1) line[c] = 0.0f;
      SetR4row(checkGrid, r, line);
    }
    DestroyGrid(raster);
  }
  return true;
}

// Writes one check grid as path + `prefix` + DEM ID with its console line; the call goes on either way.
void write_check_grid(R4GRID_TYPE& checkGrid, const std::string& name, const char* created,
                      const char* failed) {
  WritefltR4(checkGrid, name);
  if (checkGrid.status == 0) {
    console().free_line(created + name);
  } else {
    console().free_line(failed + name);
    checkGrid.status = 0;
  }
}

// The cells that become node records: the channel cells of `checkGrid`, in row order.
inline bool is_node_cell(float v) {
  return v > -0.3f && v < 0.0f;
}

// Reports a node cell without a flow direction (the node pass then fails).
void report_node_without_direction(const DEM_TYPE& dem, int c, int r) {
  report("Nodata aspect encountered");
  console().free_line("X, Y: " + free_real(dem.xmin + dem.cellsize * static_cast<double>(c - 1)) + "," +
                      free_real(dem.ymin + dem.cellsize * static_cast<double>(dem.nrows - r)));
  console().free_line("Col, row: " + free_int(c) + "," + free_int(r));
}

// The contributing area of every node cell, in row order, taken before the area grid is written
// and released (so the node pass never holds it beside DEM0's elevations). False after the report
// of a node cell without a flow direction; nothing is written then.
bool node_areas(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, R8GRID_TYPE& accum, std::vector<float>& areas) {
  areas.clear();
  std::vector<float> line;
  for (int r = 1; r <= dem.nrows; ++r) {
    ExtractR4Row(checkGrid, r, line);
    for (int c = 1; c <= dem.ncols; ++c) {
      if (!is_node_cell(line[static_cast<size_t>(c - 1)])) continue;
      if (ExtractR4ValueColRow(dem.aspect, c, r) < 0.0f) {
        report_node_without_direction(dem, c, r);
        return false;
      }
      areas.push_back(static_cast<float>(ExtractR8ValueColRow(accum, c, r)));
    }
  }
  return true;
}

// The node pass: one record per channel cell, in row order, with the areas `node_areas` took.
// False after a report.
bool node_pass(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, const std::vector<float>& areas, NodeFile& out,
               std::int64_t& count, DEM_ModuleState& st) {
  DEM_TYPE& dem0 = st.DEM0;
  if (!dem0.elev.sized) {
    if (is_blank(dem0.DEMfile)) {
      copy_grid_header(dem0, dem);
      dem0.DEMfile = dem.DEMfile;
      dem0.refFile = dem.DEMfile;
    }
    // DEM0's elevations live in memory like any grid (a scratch file only when memory runs short).
    dem0.onDisk = false;
    dem0.GetElev();
    if (dem0.status != 0) {
      report("GetElev failed for DEM0");
      return false;
    }
  }
  if (!cell_access(dem0.elev, "DEM0%elev%setCellAccess failed")) return false;

  count = 0;
  std::vector<BaseNodeRecord> block;
  constexpr size_t kBlock = 65536;
  block.reserve(kBlock);
  auto flush = [&]() {
    if (block.empty()) return true;
    const std::int64_t first = count - static_cast<std::int64_t>(block.size()) + 1;
    const bool ok =
        write_base_node_records(*out.file, first, block.data(), static_cast<std::int64_t>(block.size()));
    block.clear();
    if (!ok) report_now(4, {.routine = kAccumulateRoutine, .fileName = out.name});
    return ok;
  };
  std::vector<float> line;
  for (int r = 1; r <= dem.nrows; ++r) {
    ExtractR4Row(checkGrid, r, line);
    for (int c = 1; c <= dem.ncols; ++c) {
      if (!is_node_cell(line[static_cast<size_t>(c - 1)])) continue;
      BaseNodeRecord rec;
      rec.x = dem.xmin + dem.cellsize * static_cast<double>(c - 1);
      rec.y = dem.ymin + dem.cellsize * static_cast<double>(dem.nrows - r);
      const float theta = ExtractR4ValueColRow(dem.aspect, c, r);
      if (theta < 0.0f) {
        report_node_without_direction(dem, c, r);
        return false;
      }
      if (static_cast<size_t>(count) >= areas.size()) {
        report("node cells changed after their areas were taken");
        return false;
      }
      rec.d8 = node_d8_code(theta);
      rec.elevation = ExtractR4ValueColRow(dem0.elev, c, r);
      rec.area = areas[static_cast<size_t>(count)];
      ++count;
      block.push_back(rec);
      if (block.size() == kBlock && !flush()) return false;
    }
  }
  return flush();
}

// Begins the base-node file `name` under its temporary name, with room for its frame and counts
// (written last). False after the report (code 2), with nothing left.
bool begin_base_node_file(NodeFile& nodes, const std::string& name) {
  const std::vector<unsigned char> zeros(static_cast<size_t>(base_node_frame_offset(kBaseNodeRecordLength)),
                                         0);
  OutputFile& out = nodes.output.add(name);
  nodes.file = &out.file();
  nodes.name = name;
  if (!out.is_open() || !nodes.file->write_at(0, zeros.data(), zeros.size())) {
    nodes.output.abandon();
    report_now(2, {.routine = kAccumulateRoutine, .fileName = name});
    return false;
  }
  return true;
}

// The channel runs' visit marks: the initiation mask cleared for reuse, or a fresh grid of zeros,
// ready for cell access. False after the report.
bool clear_visit_marks(I1GRID_TYPE& marks, const DEM_TYPE& dem) {
  if (marks.exists()) {
    if (marks.onDisk) {
      const std::vector<std::int8_t> zero(static_cast<size_t>(marks.ncols), 0);
      if (!row_access(marks, "initMask%setRowAccess failed")) return false;
      for (int r = 1; r <= marks.nrows; ++r) SetI1Row(marks, r, zero);
    } else {
      std::fill(marks.cells.begin(), marks.cells.end(), std::int8_t{0});
    }
  } else {
    CreateGrid(marks, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
    if (marks.status != 0) {
      report("CreateGrid failed for initMask");
      return false;
    }
  }
  return cell_access(marks, "initMask%setCellAccess failed");
}

void accumulate_flow(DEM_TYPE& dem, const AccumulationDialect& dialect) {
  DEM_ModuleState& st = dialect.state != nullptr ? *dialect.state : dem_module_state();
  const DEM_SetupSettings& s = st.settings;
  console().free_line(" Accumulating");

  // Layers.
  if (!dem.grad.sized) {
    dem.GetGrad();
    if (dem.status != 0) return report("GetGrad failed");
  }
  if (!dem.plan.sized) {
    dem.GetPlan();
    if (dem.status != 0) return report("GetPlan failed");
  }
  if (s.useSpecificArea && !dem.bcon.sized) {
    dem.GetBcon();
    if (dem.status != 0) return report("GetBcon failed");
  }
  dem.status = -1;

  // The threshold-coefficient files.
  const std::string path(trim_right(dem.path));
  const std::string id(trim_right(dem.DEMID));
  CoefficientFile rhoLow, rhoHigh;
  const std::string lowName = path + std::string(kRhoLowPrefix) + id + ".flt";
  const bool rho = file_exists(lowName);
  if (rho &&
      (!rhoLow.open(lowName, dem) || !rhoHigh.open(path + std::string(kRhoHighPrefix) + id + ".flt", dem)))
    return;

  // The thresholds, marked in the check grid.
  WorkGrids work;
  R4GRID_TYPE& checkGrid = work.checkGrid;
  CreateGrid(checkGrid, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
  if (checkGrid.status != 0) return report("CreateGrid failed for checkGrid");
  if (!row_access(dem.plan, "DEM%plan%rowAccess failed") ||
      !row_access(dem.grad, "DEM%grad%rowAccess failed") ||
      !row_access(checkGrid, "checkGrid%setRowAccess failed") ||
      (st.useInitMask && st.initMask.sized && !cell_access(st.initMask, "initMask%setCellAccess failed")) ||
      (s.useSpecificArea && !row_access(dem.bcon, "DEM%bcon%setRowAccess failed")))
    return;
  if (!threshold_stage(dem, checkGrid, rho ? &rhoLow : nullptr, rho ? &rhoHigh : nullptr, st, dialect))
    return;
  if (dialect.noInitPolygonFiles != nullptr &&
      !no_initiation_stage(dem, checkGrid, *dialect.noInitPolygonFiles))
    return;

  // Release what the thresholds needed; then the flow angles.
  dem.DestroyLayer("grad");
  if (s.useSpecificArea) dem.DestroyLayer("bcon");
  if (dialect.writeCheckGrids && row_access(checkGrid, "checkGrid%setRowAccess failed"))
    write_check_grid(checkGrid, path + std::string(kCheck0Prefix) + id, "Created file ",
                     "Writeflt failed for ");
  rhoLow.file.close();
  rhoHigh.file.close();
  if (!(dem.aspect.sized && dem.aspect.ncols > 0)) {
    dem.GetAspect();
    if (dem.status != 0) return report("GetAspect failed");
    dem.status = -1;
  }

  // The base-node file, begun before the walks.
  NodeFile nodes;
  if (!begin_base_node_file(nodes, path + std::string(kBaseNodeWritePrefix) + id + ".dat")) return;

  // Channel runs, with the initiation mask reused as the visit marks.
  if (!cell_access(dem.aspect, "DEM%aspect%setCellAccess failed") ||
      !cell_access(dem.plan, "DEM%plan%setCellAccess failed") ||
      !cell_access(checkGrid, "checkGrid%setCellAccess failed"))
    return;
  const float lCells = static_cast<float>(static_cast<double>(s.minFlowLength) / dem.cellsize);
  I1GRID_TYPE& marks = st.initMask;
  if (!clear_visit_marks(marks, dem)) return;
  // The inflow links of the angles serve both the runs and the area walks (the runs turn no angle).
  FlowLinks links;
  channel_runs(checkGrid, marks, dem.aspect, lCells, dialect.keepSmallThresholds, links);
  links.trace.release();
  DestroyGrid(marks);
  release_freed_memory();  // the marks, before the area grid is made
  st.useInitMask = false;
  if (dialect.writeCheckGrids && row_access(checkGrid, "checkGrid%setRowAccess failed"))
    write_check_grid(checkGrid, path + std::string(kCheck1Prefix) + id, "Created file ",
                     "Writeflt failed for ");

  // Contributing area. The plan curvature is read from its file there when the file holds
  // the loaded layer's cells, and the layer released first: the stage then holds the area grid,
  // the check grid and the angles (16 bytes a cell), not the plan curvature too.
  PlanSource plan(dem.plan);
  if (plan.use_file_if_equal(dem.planFile, dem.plan)) dem.DestroyLayer("plan");
  R8GRID_TYPE& accum = work.accum;
  CreateGrid(accum, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
  if (accum.status != 0) return report("CreateGrid failed for accum");
  R8MaskByRow(accum, dem.aspect);
  if (accum.status != 0) return report("Mask failed for accum");
  if (!cell_access(accum, "accum%setCellAccess failed") ||
      !cell_access(checkGrid, "checkGrid%setCellAccess failed") ||
      !cell_access(dem.aspect, "DEM%aspect%setCellAccess failed"))
    return;
  area_walks(accum, checkGrid, dem.aspect, plan, links.in);
  links.in.release();
  release_freed_memory();  // the walks' stack
  dem.DestroyLayer("plan");
  if (plan.failed()) return report("getRow failed for plan");

  // The area grid, the nodes, the file's frame and counts. The nodes' areas are taken and
  // the area grid written and released before the node pass loads DEM0's elevations: the pass
  // then holds the check grid, the angles and DEM0 (12 bytes a cell), never the area grid too.
  std::int64_t count = 0;
  if (!row_access(checkGrid, "checkGrid%setRowAccess failed")) return;
  std::vector<float> areas;
  if (!node_areas(dem, checkGrid, accum, areas)) return;
  WrittenAccum written;
  WritefltR8(accum, path + std::string(kAccumPrefix) + id);
  if (accum.status != 0) return report("WriteFlt failed for accum grid");
  written.name = path + std::string(kAccumPrefix) + id;
  DestroyGrid(accum);
  if (!node_pass(dem, checkGrid, areas, nodes, count, st)) return;
  if (dialect.writeCheckGrids)
    write_check_grid(checkGrid, path + std::string(kCheckPrefix) + id, "Created flt raster ",
                     "WriteFlt failed for ");
  DestroyGrid(checkGrid);
  const BaseNodeFrame frame{dem.xmin, dem.xmax, dem.ncols, dem.ymin, dem.ymax, dem.nrows};
  if (!write_base_node_frame(*nodes.file, frame) || !write_base_node_counts(*nodes.file, count))
    nodes.output.abandon();
  if (!nodes.output.commit()) {
    report_now(2, {.routine = kAccumulateRoutine,
                   .fileName = nodes.name,
                   .message = "Attempt to reopen to fill in file header"});
    return;
  }
  written.pending = false;
  DestroyDEM(st.DEM0);
  console().free_line("NumNodes: " + free_int(count));
  console().free_line("Noderec: " + free_int(count));
  dem.status = 0;
}

}  // namespace

float channel_threshold(const ThresholdParams& p, float S, float P, float a, float b, int m, bool useMask,
                        const InitMarkRule& rule) {
  if (S < 0.0f) return 0.0f;
  float least = 0.0f;
  if (S <= p.sLow) {
    least = p.pLow;
  } else if (S < p.sHigh) {
    least = p.pLow + (S - p.sLow) * p.g;
  } else {
    least = p.pHigh;
  }
  if (P < least) S = 0.0f;
  // The coefficient interpolated between a at sLow and b at sHigh, over S^n.
  auto between = [&](float s) {
    return ((p.sHigh * a - p.sLow * b + s * (b - a)) / p.dS) / std::pow(s, p.n);
  };
  float T = 0.0f;
  if (S >= p.sHigh) {
    T = b / std::pow(S, p.n);
  } else if (S > p.sLow) {
    T = between(S);
  } else if (S > p.sMin) {
    T = a / std::pow(S, p.n);
  }
  if (useMask) {
    if (m == rule.forced) {
      T = rule.forcedValue;
    } else if (m >= 1 && T == 0.0f) {
      float t = 0.0f;
      if (S >= p.sHigh) {
        t = b / std::pow(S, p.n);
      } else if (S > p.sLow) {
        t = between(S);
      } else {
        t = a / std::pow(std::max(p.sMin, S), p.n);
      }
      T = std::min(rule.cap, t);
    }
  }
  return T;
}

void channel_run_stage(R4GRID_TYPE& checkGrid, I1GRID_TYPE& marks, const R4GRID_TYPE& aspect, float lCells,
                       bool keepSmall) {
  FlowLinks links;
  channel_runs(checkGrid, marks, aspect, lCells, keepSmall, links);
}

void contributing_area_stage(R8GRID_TYPE& accum, R4GRID_TYPE& checkGrid, R4GRID_TYPE& aspect,
                             const R4GRID_TYPE& plan) {
  PlanSource source(plan);
  LinkBytes links;
  area_walks(accum, checkGrid, aspect, source, links);
}

std::int32_t node_d8_code(float angle) {
  static constexpr std::array<std::int32_t, 17> kCode = {3, 2, 2, 1, 1, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3};
  if (!(angle >= 0.0f)) return kD8Undefined;
  const float q = angle / 0.3926991f;
  if (!(q < 17.0f)) return kD8Undefined;
  return kCode[static_cast<size_t>(static_cast<int>(q))];
}

void AccumulateFlow(DEM_TYPE& dem) {
  AccumulateFlow(dem, AccumulationDialect{});
}

void AccumulateFlow(DEM_TYPE& dem, const AccumulationDialect& dialect) {
  dem.status = -1;
  accumulate_flow(dem, dialect);
}

}  // namespace kestrand
