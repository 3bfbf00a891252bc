// `Flood` against a plain reference form of its depression scan: every outlet search walks the
// whole outer boundary of the region again. The reference runs after the library's own
// closed-depression flags, on cells in memory, and must leave the same cells and counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/flood.h"
#include "dem/region_paint.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using Rows = std::vector<std::vector<float>>;

// Directions run from 1 to 8 round a cell; kNext turns one on and kPrev one back. Index 9 means
// that no starting direction was found: kNext[9] is 1 and kPrev[9] is 8, so both walks then begin
// at direction 1.
constexpr int kNext[10] = {0, 2, 3, 4, 5, 6, 7, 8, 1, 1};
// Seen from the cell just stepped to in direction d, this is the direction of the old centre's
// neighbour one direction earlier. The walks apply kNext straight after it. A step west (3) gives
// 1, the cell that was south-west (2) of the old centre, and the scan resumes at 2.
constexpr int kBack[9] = {0, 7, 7, 1, 1, 3, 3, 5, 5};
constexpr int kPrev[10] = {0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
int dc(int d) {
  return kSouthFirstColStep[static_cast<size_t>(d)];
}
int dr(int d) {
  return kSouthFirstRowStep[static_cast<size_t>(d)];
}

// Cells of a grid, columns fastest, 1-based; outside reads as 0.
struct Cells {
  std::vector<float> v;
  int ncols = 0;
  int nrows = 0;
  // Walks may look past the edge, where the 0 makes the outside count as nodata. `set` has no such
  // check, so its caller must pass a cell inside the grid.
  float get(int c, int r) const {
    if (c < 1 || r < 1 || c > ncols || r > nrows) return 0.0f;
    return v[static_cast<size_t>(r - 1) * ncols + (c - 1)];
  }
  void set(int c, int r, float x) { v[static_cast<size_t>(r - 1) * ncols + (c - 1)] = x; }
};

// Paints uphill: a cell joins when it is at least as high as the front cell that reached it, and
// its sign turns negative to mark it as drained. The elevation stays readable as the magnitude.
struct Drain {
  Cells& cells;
  void start(int c, int r) { cells.set(c, r, -std::fabs(cells.get(c, r))); }
  float front(int c, int r) const { return std::fabs(cells.get(c, r)); }
  bool join(int c, int r, float f) {
    const float v = cells.get(c, r);
    // The sign test also keeps out -0.0, which compares as >= 0 and could otherwise join again.
    if (!(v >= f) || std::signbit(v)) return false;
    cells.set(c, r, -v);
    return true;
  }
};

// Raises the connected positive cells below `level` to it. The front value plays no part, so
// `front` returns a dummy. Raised cells stay positive, and a Drain paint must follow to mark them.
struct Fill {
  Cells& cells;
  float level;
  std::int64_t& raised;
  // The start cell is raised without being counted, so `raised` holds only the cells that joined.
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

struct ReferenceCounts {
  std::int64_t cutting = 0, filling = 0, lowered = 0, raised = 0;
  bool aberrent = false;
};

// The scan over cells already flagged, nodata 0, as the library ran it before its outlet search
// kept its walks.
class ReferenceFlood {
 public:
  ReferenceFlood(Cells& cells, double cellsize, float cutLength, float cutDepth)
      : cells_(cells),
        nc_(cells.ncols),
        nr_(cells.nrows),
        cellsize_(cellsize),
        cutLength_(cutLength),
        cutDepth_(cutDepth) {}

  ReferenceCounts run() {
    // Cells next to nodata have a way out, so they and whatever drains to them are painted before
    // the scan looks for depressions.
    for (int r = 2; r <= nr_ - 1; ++r)
      for (int c = 2; c <= nc_ - 1; ++c)
        if (cells_.get(c, r) == 0.0f)
          for (int k = 1; k <= 8; ++k)
            if (cells_.get(c + dc(k), r + dr(k)) > 0.0f) paint(c + dc(k), r + dr(k));
    for (int r = 2; r <= nr_ - 1; ++r)
      for (int c = 2; c <= nc_ - 1; ++c) {
        // The order of this scan decides which cell each walk starts from, and so which of several
        // equally low outlets is met first.
        if (!(cells_.get(c, r) > 0.0f)) continue;
        if (!at(c, r)) {
          counts_.aberrent = true;
          return counts_;
        }
      }
    return counts_;
  }

 private:
  void paint(int c, int r) {
    Drain m{cells_};
    paint_region(queue_, m, kSouthFirstOrder, PaintBounds::clamp, nc_, nr_, c, r);
  }

  // Repeats until (c, r) is no longer positive. Each pass opens or fills the region at its lowest
  // rim cell and paints uphill from the pit side; one pass may not reach (c, r), as the region can
  // hold several pits. False means that no outlet was found.
  bool at(int c, int r) {
    for (;;) {
      bool nd = false;
      for (int k = 1; k <= 8; ++k)
        if (cells_.get(c + dc(k), r + dr(k)) == 0.0f) nd = true;
      if (cells_.get(c, r) > 0.0f && nd) {
        paint(c, r);
        around_nodata(c, r);
      }
      if (!(cells_.get(c, r) > 0.0f)) return true;
      CellPos O, I;
      float best = 0.0f;
      if (!outlet(c, r, false, O, I, best)) {
        if (cells_.get(c, r + 1) > 0.0f) return false;
        // No neighbour is 0 here, since that case was painted above, so the south cell is negative
        // and this turns it positive. The forced second walk can then pass through it.
        cells_.set(c, r + 1, -cells_.get(c, r + 1));
        if (!outlet(c, r, true, O, I, best)) return false;
      }
      // Rim cells are negative, so the greatest value is the lowest elevation: of -12 and -15 the
      // walk keeps -12, and eO is 12.
      const float eO = std::fabs(best);
      const CellPos P = pit_side(I, O);
      const float eP = cells_.get(P.col, P.row);
      if (excavate(P, eP, O, eO)) {
        ++counts_.cutting;
      } else {
        ++counts_.filling;
        Fill m{cells_, eO, counts_.raised};
        paint_region(queue_, m, kSouthFirstOrder, PaintBounds::clamp, nc_, nr_, P.col, P.row);
      }
      // Needed after both branches: a cut lowers only the channel and a fill leaves its cells
      // positive, so without this paint the loop would find the same region again.
      paint(P.col, P.row);
    }
  }

  // Follows the edge of the nodata area from a cell beside it, painting each positive cell it
  // meets. Nonzero cells become the new centre whatever their sign, so stretches already painted
  // do not stop the walk.
  void around_nodata(int xc, int xr) {
    bool flag = cells_.get(xc + dc(8), xr + dr(8)) != 0.0f;
    int d = 9;
    for (int k = 1; k <= 8; ++k) {
      if (flag) {
        if (cells_.get(xc + dc(k), xr + dr(k)) == 0.0f) {
          d = k;
          break;
        }
      } else {
        flag = true;
      }
    }
    int qc = xc, qr = xr, k = 0;
    CellPos first{0, 0};
    // The limit allows eight looks for each cell of the grid plus a margin, so the walk ends even
    // if it never meets its first candidate again.
    for (std::int64_t limit = 8LL * (nc_ + 2) * (nr_ + 2) + 16; --limit > 0;) {
      d = kNext[d];
      const CellPos cand{qc + dc(d), qr + dr(d)};
      const float v = cells_.get(cand.col, cand.row);
      if (v != 0.0f) {
        if (v > 0.0f) paint(cand.col, cand.row);
        k = 0;
        d = kBack[d];
        qc = cand.col;
        qr = cand.row;
      }
      if (cand == first) break;
      if (first.col == 0) first = cand;
      if (++k == 9) break;
    }
  }

  // The whole walk around the region's outer boundary, every time.
  bool outlet(int xc, int xr, bool force, CellPos& O, CellPos& I, float& best) {
    // The walk should start where the region gives way to painted cells, so a positive neighbour
    // must come before the negative one; `force` drops that condition.
    bool flag = force || cells_.get(xc + dc(8), xr + dr(8)) > 0.0f;
    int d = 9;
    for (int k = 1; k <= 8; ++k) {
      const float v = cells_.get(xc + dc(k), xr + dr(k));
      if (flag) {
        if (v < 0.0f) {
          d = k;
          break;
        }
      } else if (v > 0.0f) {
        flag = true;
      }
    }
    // The loop turns before it looks, so one step back makes the rim cell just found the first one
    // examined.
    d = kPrev[d];
    int qc = xc, qr = xr, k = 0;
    best = -1.0e30f;
    bool visited[9] = {};
    for (std::int64_t steps = 0;;) {
      if (++steps > 8LL * (nc_ + 2) * (nr_ + 2) + 16) {
        // Hitting the limit discards any outlet already found, and the caller sees a failure.
        best = -1.0e30f;
        break;
      }
      d = kNext[d];
      const int cc = qc + dc(d), cr = qr + dr(d);
      if (qc == xc && qr == xr) {
        // Coming back to the start cell is not enough to stop, because a narrow region can pass
        // through it more than once. The walk is closed when it looks in the same direction from
        // there a second time.
        if (visited[d]) break;
        visited[d] = true;
      }
      const float v = cells_.get(cc, cr);
      if (v == 0.0f) {
      } else if (v > 0.0f) {
        qc = cc;
        qr = cr;
        d = kBack[d];
        // The strict comparison below keeps the first of equal rim cells, so ties depend on the
        // walk's start and direction.
        k = 0;
      } else if (v > best) {
        best = v;
        O = {cc, cr};
        I = {qc, qr};
      }
      if (++k > 8) break;
    }
    return best != -1.0e30f;
  }

  // Steps down from the region cell beside the outlet to ever lower positive cells, but only among
  // the neighbours of O, so that the channel can start with a single step. The first of equally
  // low cells wins.
  CellPos pit_side(CellPos cur, CellPos O) const {
    float cv = cells_.get(cur.col, cur.row);
    for (;;) {
      int bj = 0;
      float bv = 0.0f;
      for (int j = 1; j <= 8; ++j) {
        const int nc = cur.col + dc(j), nr = cur.row + dr(j);
        if (std::abs(nc - O.col) > 1 || std::abs(nr - O.row) > 1) continue;
        const float v = cells_.get(nc, nr);
        if (v > 0.0f && v < cv && (bj == 0 || v < bv)) {
          bj = j;
          bv = v;
        }
      }
      if (bj == 0) return cur;
      cur = {cur.col + dc(bj), cur.row + dr(bj)};
      cv = bv;
    }
  }

  // Tries a channel from O outwards along the lowest painted neighbours until it reaches the
  // grid's edge, nodata or a cell no higher than eP. On failure the elevations are left as they
  // were, and the caller fills instead.
  bool excavate(CellPos P, float eP, CellPos O, float eO) {
    if (eO - eP > cutDepth_) return false;
    const long nmax = std::max(1L, std::lround(static_cast<double>(cutLength_) / cellsize_));
    std::vector<CellPos> ch{O};
    // Channel cells are made positive while the search runs, so the test for negative neighbours
    // cannot pick them again.
    cells_.set(O.col, O.row, eO);
    double length = static_cast<double>((P.col != O.col && P.row != O.row) ? kSouthFirstDistance[2]
                                                                           : kSouthFirstDistance[1]) *
                    cellsize_;
    bool ok = false;
    CellPos W = O;
    for (;;) {
      if (W.col == 1 || W.col == nc_ || W.row == 1 || W.row == nr_) {
        ok = true;
        break;
      }
      int bj = 0;
      float bv = 0.0f;
      bool zero = false;
      for (int j = 1; j <= 8; ++j) {
        const int nc = W.col + dc(j), nr = W.row + dr(j);
        const float v = cells_.get(nc, nr);
        if (v == 0.0f) {
          zero = true;
          break;
        }
        if (nc == O.col && nr == O.row) continue;
        // Here the last of equal neighbours wins, unlike in `outlet` and `pit_side`; changing >=
        // to > would alter the cells on flat ground.
        if (v < 0.0f && (bj == 0 || v >= bv)) {
          bj = j;
          bv = v;
        }
      }
      if (zero) {
        ok = true;
        break;
      }
      if (bj == 0) break;
      const float e = std::fabs(bv);
      const double step = static_cast<double>(kSouthFirstDistance[static_cast<size_t>(bj)]) * cellsize_;
      // The length includes the step from P to O. With 10 m cells and six straight steps from the
      // pit to a low enough cell, a limit of 60 succeeds, while at 50 the last step would make 60
      // and the cut fails.
      if (e - eP > cutDepth_ || length + step > static_cast<double>(cutLength_)) break;
      if (static_cast<long>(ch.size()) >= nmax) break;
      length += step;
      W = {W.col + dc(bj), W.row + dr(bj)};
      ch.push_back(W);
      cells_.set(W.col, W.row, e);
      if (e <= eP || W.col == 1) {
        ok = true;
        break;
      }
    }
    for (const CellPos& p : ch) cells_.set(p.col, p.row, -std::fabs(cells_.get(p.col, p.row)));
    if (ok && eP > 0.0f) {
      // The values are negative, so max takes the smaller magnitude: with eP 10, a cell at -11
      // becomes -10 and one at -9 stays. The count below takes in the whole channel, unchanged
      // cells too.
      for (const CellPos& p : ch) cells_.set(p.col, p.row, std::max(cells_.get(p.col, p.row), -eP));
      counts_.lowered += static_cast<std::int64_t>(ch.size());
    }
    return ok;
  }

  Cells& cells_;
  int nc_, nr_;
  double cellsize_;
  float cutLength_, cutDepth_;
  PaintQueue queue_;
  ReferenceCounts counts_;
};

void load(DEM_TYPE& dem, const std::vector<float>& v, int ncols, int nrows) {
  dem.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = 0.0f});
  std::copy(v.begin(), v.end(), dem.elev.cells.begin());
}

// Floods `v` with the library and with the reference (after the library's flags) and compares
// every cell bit for bit and the four counts.
void expect_same_as_reference(const std::vector<float>& v, int ncols, int nrows, double cellsize,
                              float cutLength, float cutDepth, const std::string& what,
                              bool relabelAlways = false) {
  // Clears settings and counts left by an earlier case; the two settings below must come after it.
  dem_module_state().reset();
  // Every walk is kept, however short, so that small grids reach the mending of kept walks.
  dem_module_state().floodKeptWalkMin = 1;
  dem_module_state().floodRelabelAlways = relabelAlways;
  DEM_TYPE dem;
  load(dem, v, ncols, nrows);
  // `load` writes a cell size of 10 in the headers, so the case's own value has to replace it in
  // both places before `Flood` runs.
  dem.cellsize = cellsize;
  dem.elev.cellsize = cellsize;
  {
    testing::ConsoleCapture cap;
    Flood(dem, cutLength, cutDepth);
  }
  ASSERT_EQ(dem.status, 0) << what;
  const FloodCounts got = last_flood_counts();

  DEM_TYPE ref;
  load(ref, v, ncols, nrows);
  FlagClosedDepressions(ref);
  ASSERT_EQ(ref.status, 0) << what;
  // `cells` holds its own copy, which the reference changes in place and the loop below compares.
  Cells cells{ref.elev.cells, ncols, nrows};
  ReferenceFlood run(cells, cellsize, cutLength, cutDepth);
  const ReferenceCounts want = run.run();
  ASSERT_FALSE(want.aberrent) << what;
  EXPECT_EQ(got.cutting, want.cutting) << what;
  EXPECT_EQ(got.filling, want.filling) << what;
  EXPECT_EQ(got.lowered, want.lowered) << what;
  EXPECT_EQ(got.raised, want.raised) << what;
  std::int64_t differing = 0;
  // Comparing bits tells 0.0 from -0.0, which == would treat as equal.
  for (size_t i = 0; i < cells.v.size(); ++i)
    if (std::bit_cast<std::uint32_t>(cells.v[i]) != std::bit_cast<std::uint32_t>(dem.elev.cells[i]))
      ++differing;
  EXPECT_EQ(differing, 0) << what;
  dem_module_state().reset();
}

// Seeded rough surfaces: a tilted plane with uniform noise, continuous or rounded to a few levels
// (ties between rim cells), holes of nodata, several cut settings; every fourth seed gives its kept
// walk fresh order labels at every mend, and every twentieth is a grid of up to 240 cells a side
// (boundaries of thousands of steps, mended many times over).
TEST(FloodReference, KeptOutletWalksGiveTheCellsOfFullWalksOnRandomSurfaces) {
  for (unsigned seed = 1; seed <= 240; ++seed) {
    // Sizes, noise and holes come from this one generator in turn, so an added or moved draw
    // changes the surfaces of every seed.
    std::mt19937 rng(seed);
    const int side = seed % 20 == 0 ? 240 : 64;
    // Gives 3 to `side` columns; with fewer than 3 there would be no interior cell to scan.
    const int ncols = 3 + static_cast<int>(rng() % static_cast<unsigned>(side - 2));
    const int nrows = 3 + static_cast<int>(rng() % static_cast<unsigned>(side - 2));
    const float noise = seed % 3 == 0 ? 1.0f : (seed % 3 == 1 ? 8.0f : 40.0f);
    // Seeds divisible by 20 are divisible by 4 and 5 as well, so the large grids all have
    // whole-number levels and the shortest cut length.
    const float quantum = seed % 4 == 0 ? 1.0f : (seed % 4 == 1 ? 0.25f : 0.0f);
    std::uniform_real_distribution<float> u(0.0f, noise);
    std::vector<float> v(static_cast<size_t>(ncols * nrows));
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c) {
        // The lowest value is about 10.1, so rounding cannot produce a 0 that would read as
        // nodata.
        float z = 10.0f + 0.1f * static_cast<float>(nrows - r) + u(rng);
        if (quantum > 0.0f) z = std::round(z / quantum) * quantum;
        v[static_cast<size_t>(r * ncols + c)] = z;
      }
    const int holes = static_cast<int>(rng() % 4);
    for (int h = 0; h < holes; ++h) {
      const int c0 = static_cast<int>(rng() % static_cast<unsigned>(ncols));
      const int r0 = static_cast<int>(rng() % static_cast<unsigned>(nrows));
      const int w = 1 + static_cast<int>(rng() % 4);
      for (int r = r0; r < std::min(nrows, r0 + w); ++r)
        for (int c = c0; c < std::min(ncols, c0 + w); ++c) v[static_cast<size_t>(r * ncols + c)] = 0.0f;
    }
    // With 10 m cells a length of 10 is used up by the step to the outlet, so a cut works only if
    // the outlet lies on the edge or beside nodata.
    const float cutLength = seed % 5 == 0 ? 10.0f : (seed % 5 == 1 ? 40.0f : 500.0f);
    const float cutDepth = seed % 7 == 0 ? 0.1f : (seed % 7 == 1 ? 100.0f : 2.0f);
    expect_same_as_reference(v, ncols, nrows, 10.0, cutLength, cutDepth, "seed " + std::to_string(seed),
                             seed % 4 == 3);
    // A failed ASSERT in the helper leaves only the helper, so this check is what stops the loop
    // at the first failing seed.
    if (HasFailure()) return;
  }
}

// The example DEM as read from its file, with the demo's cut settings and tighter ones.
TEST(FloodReference, KeptOutletWalksGiveTheCellsOfFullWalksOnTheExampleDem) {
  DEM_TYPE dem;
  ReadGrid(dem.elev,
           std::filesystem::path(std::string(KESTRAND_TEST_DATA) + "/../../../../examples/jacksboro/elev_jb")
               .lexically_normal()
               .string());
  ASSERT_EQ(dem.elev.status, 0);
  std::vector<float> v(dem.elev.cells.begin(), dem.elev.cells.end());
  // `load` declares 0 as nodata and the reference tests for 0, so the file's own marker must be
  // replaced first.
  for (float& z : v)
    if (z == dem.elev.nodata) z = 0.0f;
  for (const auto& [length, depth] : {std::pair{500.0f, 5.0f}, std::pair{50.0f, 0.5f}})
    expect_same_as_reference(v, dem.elev.ncols, dem.elev.nrows, dem.elev.cellsize, length, depth, "jb");
}

}  // namespace
}  // namespace kestrand
