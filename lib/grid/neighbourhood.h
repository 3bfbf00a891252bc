// 3x3 neighbourhoods of a cell (R4, I4, I8), their minimum and mean (R4), and the surface metrics
// of a real32 surface at a point (slope, plan and profile curvature, contour-length factor).
// Blocks are in storage order 1 NW, 2 N, 3 NE, 4 W, 5 centre, 6 E, 7 SW, 8 S, 9 SE (index 0..8);
// columns and rows 1-based, row 1 northern. Failures: reports through a fresh error list, -9999
// blocks; `surfaceMetricsZTC` leaves `status` -1 and -9999.0 outputs.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "grid/grid_access.h"

namespace kestrand {

// b[(i - 1) + 3 (j - 1)] = cell (col + i - 2, row + j - 2), i west to east, j north to south.
template <typename T>
using Block3x3 = std::array<T, 9>;

namespace neighbourhood_detail {

struct BlockText {
  const char* routine;
  const char* noCellAccess;
};

template <typename T>
Block3x3<T> extract_disk(const GridT<T>& g, int col, int row, T nodata, T failure, const BlockText& text);

// The one body of the three block extractions. Positions outside the grid keep `nodata`.
template <typename T>
inline Block3x3<T> extract_3x3(const GridT<T>& g, int col, int row, T nodata, T failure,
                               const BlockText& text) {
  if (g.onDisk) [[unlikely]]
    return extract_disk(g, col, row, nodata, failure, text);
  Block3x3<T> b;
  if (col > 1 && col < g.ncols && row > 1 && row < g.nrows) [[likely]] {
    for (int j = 0; j < 3; ++j) {
      const T* src = &g.val(col - 1, row - 1 + j);
      b[3 * j] = src[0];
      b[3 * j + 1] = src[1];
      b[3 * j + 2] = src[2];
    }
    return b;
  }
  b.fill(nodata);
  for (int j = 0; j < 3; ++j) {
    const int r = row - 1 + j;
    if (r < 1 || r > g.nrows) continue;
    for (int i = 0; i < 3; ++i) {
      const int c = col - 1 + i;
      if (c >= 1 && c <= g.ncols) b[i + 3 * j] = g.val(c, r);
    }
  }
  return b;
}

extern template Block3x3<float> extract_disk(const GridT<float>&, int, int, float, float, const BlockText&);
extern template Block3x3<std::int32_t> extract_disk(const GridT<std::int32_t>&, int, int, std::int32_t,
                                                    std::int32_t, const BlockText&);
extern template Block3x3<std::int64_t> extract_disk(const GridT<std::int64_t>&, int, int, std::int64_t,
                                                    std::int64_t, const BlockText&);

}  // namespace neighbourhood_detail

// A disk grid must be in cell access (not switched here): otherwise "Cell access not set" and nine
// -9999.0 values.
inline Block3x3<float> extractR4_3x3(const R4GRID_TYPE& g, int col, int row) {
  static constexpr neighbourhood_detail::BlockText text{"extractR4_3x3 in Grid_Module",
                                                        "Cell access not set"};
  return neighbourhood_detail::extract_3x3(g, col, row, g.nodata, -9999.0f, text);
}
// The spelling of this routine's name is the one its callers know.
inline Block3x3<std::int32_t> extraceI4_3x3(const I4GRID_TYPE& g, int col, int row) {
  static constexpr neighbourhood_detail::BlockText text{"extraceI4_3x3 in Grid_Module",
                                                        "cell access not set"};
  return neighbourhood_detail::extract_3x3(g, col, row, real_to_int<std::int32_t>(g.nodata),
                                           std::int32_t{-9999}, text);
}
inline Block3x3<std::int64_t> extractI8_3x3(const I8GRID_TYPE& g, int col, int row) {
  static constexpr neighbourhood_detail::BlockText text{"extractI8_3x3 in Grid_Module",
                                                        "cell Access not set"};
  return neighbourhood_detail::extract_3x3(g, col, row, real_to_int<std::int64_t>(g.nodata),
                                           std::int64_t{-9999}, text);
}

// The smallest value of the block above 0 (positiveOnly) or differing from nodata; 3.4028235e+38
// when none qualifies.
float Min3x3R4(const R4GRID_TYPE& g, int col, int row, std::optional<bool> positiveOnly = std::nullopt);

// Sum of the nine (optionally weighted: 0.70710677 on the diagonals) values divided by 9, nodata
// included; with positiveOnly, the weighted mean of the positive values (-9999.0 when none).
float Mean3x3R4(const R4GRID_TYPE& g, int col, int row, std::optional<bool> positiveOnly = std::nullopt,
                std::optional<bool> weighted = std::nullopt);

// The surface fitted through the nine samples of `surfaceMetricsZTC`: the slopes along the axes
// (`G` towards east, `H` towards north) and along the diagonals (`d1` towards south-east, `d2`
// towards north-east), all rise over run, and the four metrics derived from them.
struct SurfaceFit {
  double G = 0.0, H = 0.0, d1 = 0.0, d2 = 0.0;
  float slope = -9999.0f, plan = -9999.0f, profile = -9999.0f, bcon = -9999.0f;
};

// The outputs of a surface fit, as bits: slope, plan and profile curvature, Bcontour, and the
// gradient components (G, H, d1, d2) from which a caller derives a flow direction.
enum SurfaceOutput : unsigned {
  kSurfaceSlope = 1u,
  kSurfacePlan = 2u,
  kSurfaceProfile = 4u,
  kSurfaceBcon = 8u,
  kSurfaceGradient = 16u,
};
inline constexpr unsigned kAllSurfaceOutputs = 31u;

// Fits the surface of `surfaceMetricsZTC` (same arguments and rules); false, with `status` -1 and
// `fit` untouched, where that routine gives -9999.0 outputs. Program forms that derive further
// values from the same fit (a flow direction) call this.
bool fitSurface(R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                std::optional<int> col, std::optional<int> row, SurfaceFit& fit);
// The same fit with its status given to `status` instead of the grid's (which is left alone), so
// that threads may fit cells of one grid at once; a scratch-file grid must be in cell access.
bool fitSurface(const R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                std::optional<int> col, std::optional<int> row, SurfaceFit& fit, int& status);

namespace surface_detail {

inline constexpr double kCos22 = 0.9238795325112867;  // cos 22.5 degrees
inline constexpr double kSin22 = 0.3826834323650898;  // sin 22.5 degrees

// Bcontour from the eight outer samples of a fit (z: rise over r from the centre), clockwise from
// north: each sector between two neighbouring samples where the ground falls away adds its term.
inline float bcon_of_ring(const double ring[8]) {
  double sum = 0.0;
  int counted = 0;
  for (int k = 0; k < 8; ++k) {
    const double a = ring[k];
    const double b = ring[(k + 1) % 8];
    const double h = -(a + b) / 2.0;
    if (!(h > 0.0)) continue;
    const double u = h / kCos22;
    const double v = ((b - a) / 2.0) / kSin22;
    sum += u / std::sqrt(u * u + v * v);
    ++counted;
  }
  return static_cast<float>(counted > 0 ? kSin22 * sum : 1.0);
}

// The fit of the nine samples Z (storage order, 1 NW ... 9 SE) taken at radius r: the outputs
// `wanted` asks for (SurfaceOutput bits), each by the same arithmetic whichever others are asked
// for. The one body of fitSurface and of the whole-grid pass.
inline void fit_samples(const double Z[9], double r, unsigned wanted, SurfaceFit& fit) {
  double z[9];
  for (int k = 0; k < 9; ++k) z[k] = (Z[k] - Z[4]) / r;
  const double G = (z[5] - z[3]) / 2.0;
  const double H = (z[1] - z[7]) / 2.0;
  const double P = G * G + H * H;
  if (wanted & (kSurfacePlan | kSurfaceProfile)) {
    const double D = (z[3] + z[5]) / 2.0;
    const double E = (z[1] + z[7]) / 2.0;
    const double F = ((z[2] - z[0]) - z[8] + z[6]) / 2.0;
    if (wanted & kSurfacePlan)
      fit.plan = static_cast<float>(P > 0.0 ? 2.0 * (D * H * H + E * G * G - F * G * H) / P : 0.0);
    if (wanted & kSurfaceProfile)
      fit.profile = static_cast<float>(P > 0.0 ? -2.0 * (D * G * G + E * H * H + F * G * H) / P : 0.0);
  }
  if (wanted & (kSurfaceSlope | kSurfaceGradient)) {
    fit.G = G;
    fit.H = H;
    // Slopes along the two diagonals (towards south-east and towards north-east).
    fit.d1 = (z[8] - z[0]) / 2.0;
    fit.d2 = (z[2] - z[6]) / 2.0;
    if (wanted & kSurfaceSlope)
      fit.slope = static_cast<float>((std::sqrt(P) + std::sqrt(fit.d1 * fit.d1 + fit.d2 * fit.d2)) / 2.0);
  }
  if (wanted & kSurfaceBcon) {
    // The outer samples clockwise from north.
    const double ring[8] = {z[1], z[2], z[5], z[8], z[7], z[6], z[3], z[0]};
    fit.bcon = bcon_of_ring(ring);
  }
}

// One of the five sample coordinates of a column (x) or a row (y), placed inside the extent, with
// what the bilinear rule of the interpolating getter needs: the offset of its cell in the flat
// cells (columns: cell - 1; rows: (cell - 1) ncols), the fraction into the cell,
// whether the cell is on the grid's edge (whose value is taken as it is) and whether the point
// lies on the cell's corner coordinate.
struct AxisSample {
  std::int64_t offset = 0;
  double fraction = 0.0;
  bool edge = true;
  bool corner = false;
};

// The column samples of a grid by sample position: entry i * ncols + column - 1 of each array
// holds the AxisSample fields of sample i of that column (offset 0 and edge set where the sample
// lies off the grid).
struct ColumnSamples {
  std::vector<std::int64_t> offset;
  std::vector<double> fraction;
  std::vector<unsigned char> edge;
  std::vector<unsigned char> corner;
  // Of the four columns from this one: bit 0 when their samples lie in four neighbouring cells
  // (offsets rising by one, all on the grid); bits 4..7 the columns that take their own cell's
  // value whatever the row (edge), bits 8..11 those that do so on a row sample at a corner
  // (edge or corner).
  std::vector<std::uint16_t> run;
};

// The interpolating getter's value (ExtractR4ValueXY, in memory) at a point placed by `c` and `r`:
// the same rules and arithmetic as access_detail::interpolate_in_memory with the edge-cell rule.
inline float sample_at(const float* cells, std::int64_t ncols, float nodata, const AxisSample& c,
                       const AxisSample& r) {
  const float* cell = cells + r.offset + c.offset;
  const float p = cell[0];
  if ((c.corner && r.corner) || c.edge || r.edge) return p;
  const float* north = cell - ncols;
  const float e = cell[1];
  const float n = north[0];
  const float ne = north[1];
  if (nodata >= std::min(std::min(p, e), std::min(n, ne))) return p > nodata ? p : nodata;
  const double fx = c.fraction;
  const double fy = r.fraction;
  const double v = static_cast<double>(p) * (1.0 - fx) * (1.0 - fy) +
                   static_cast<double>(e) * fx * (1.0 - fy) + static_cast<double>(n) * (1.0 - fx) * fy +
                   static_cast<double>(ne) * fx * fy;
  return static_cast<float>(v);
}

// The number of cells the whole-grid pass fits at once (SurfaceFitPass::fit4).
inline constexpr int kFitLanes = 4;

// The relative distance from its Bcontour sum within which the four-cell fit settles a cell's
// Bcontour without the one-cell arithmetic (see fit_lanes); tests widen it to take the other
// route often.
inline constexpr double kBconMargin = 0x1p-44;

// fit_samples over kFitLanes cells at once in the lanes of the SIMD target in use
// (platform/simd_targets.h; every target gives the same values): Z[k][l] is sample k of cell l;
// the outputs `wanted` asks for land in fit[l], bit for bit those fit_samples gives each cell.
void fit_lanes(const double (&Z)[9][kFitLanes], double r, unsigned wanted, SurfaceFit* fit,
               double margin = kBconMargin);

}  // namespace surface_detail

// `fitSurface` for every cell of a grid, at the speed of a whole-grid pass: the sample positions,
// which depend on the column alone (x) or the row alone (y), are placed once per column and per
// row; a cell whose nine samples lie inside the grid and are all present is fitted from those
// positions over the flat cells, computing only the outputs asked for (`wanted`, SurfaceOutput
// bits). A cell near the grid's edge, whose circle leaves the grid, is fitted the same way at the
// radius fitSurface shrinks it to, from positions placed for that radius; every other cell
// (a sample on nodata, a radius below two cells, a scratch-file grid) takes fitSurface itself.
// The outputs asked for are bit for bit those of fitSurface; the others are left as they were in
// `fit`. Memory: 10 sample positions (24 bytes each) per column, and
// 5 more (21 bytes each) for the rows near the top and bottom.
class SurfaceFitPass {
 public:
  // With `ownStatus` the pass keeps the status of its last fit to itself (status()) and leaves
  // the grid's alone, so that several passes, one a thread, may fit cells of one grid at once.
  SurfaceFitPass(R4GRID_TYPE& g, float radius, unsigned wanted, bool ownStatus = false);
  SurfaceFitPass(const SurfaceFitPass&) = delete;
  SurfaceFitPass& operator=(const SurfaceFitPass&) = delete;
  // The status the last fit left (that of the grid without `ownStatus`).
  int status() const { return *status_; }
  void set_status(int status) { *status_ = status; }
  // The number of cells fit4 takes at once.
  static constexpr int kLanes = surface_detail::kFitLanes;

  // The fits of cells col .. col + 3 of `row` (all inside the grid), as four calls of fit() in
  // that order would give them (`status` that of the last); bit l of the result is set when cell
  // col + l was fitted. Four cells at a time keep the processor busy on independent arithmetic.
  unsigned fit4(int col, int row, SurfaceFit fits[kLanes]);
  // fit4 of cells col .. col + 3 and then of col + 4 .. col + 7 (all inside the grid): the same
  // fits, bits and status, eight cells gathered together where their samples allow it.
  unsigned fit8(int col, int row, SurfaceFit fits[2 * kLanes]);

  // The fit of cell (col, row), 1-based and inside the grid; the result and `status` of fitSurface.
  bool fit(int col, int row, SurfaceFit& fit) {
    if (!fast_ || !columnInside_[static_cast<size_t>(col - 1)] || !row_inside(row))
      return fit_other(col, row, fit);
    const float nodata = g_.nodata;
    const float* cells = g_.cells.data();
    if (cells[static_cast<size_t>(flat_index(g_, col, row))] == nodata) {
      *status_ = -1;
      return false;
    }
    const surface_detail::AxisSample* cx = &columns_[static_cast<size_t>(col - 1) * 5];
    const surface_detail::AxisSample* ry = rowSamples_;
    const std::int64_t nc = g_.ncols;
    // Samples 1 NW, 2 N, 3 NE, 4 W, 5 centre, 6 E, 7 SW, 8 S, 9 SE at the positions -r, -q r, 0,
    // q r, r (columns west to east, rows south to north).
    double Z[9];
    Z[0] = surface_detail::sample_at(cells, nc, nodata, cx[1], ry[3]);
    Z[1] = surface_detail::sample_at(cells, nc, nodata, cx[2], ry[4]);
    Z[2] = surface_detail::sample_at(cells, nc, nodata, cx[3], ry[3]);
    Z[3] = surface_detail::sample_at(cells, nc, nodata, cx[0], ry[2]);
    Z[4] = surface_detail::sample_at(cells, nc, nodata, cx[2], ry[2]);
    Z[5] = surface_detail::sample_at(cells, nc, nodata, cx[4], ry[2]);
    Z[6] = surface_detail::sample_at(cells, nc, nodata, cx[1], ry[1]);
    Z[7] = surface_detail::sample_at(cells, nc, nodata, cx[2], ry[0]);
    Z[8] = surface_detail::sample_at(cells, nc, nodata, cx[3], ry[1]);
    const double n = nodata;
    bool complete = true;
    for (double v : Z) complete &= v > n;
    // A missing sample: the radius shrinks or the samples are completed, as fitSurface does it.
    if (!complete) return fit_by_fit_surface(col, row, fit);
    surface_detail::fit_samples(Z, r_, wanted_, fit);
    *status_ = 0;
    return true;
  }

 private:
  bool fit_by_fit_surface(int col, int row, SurfaceFit& fit);
  // A cell the pass's own radius does not fit: near the grid's edge, the fit at the radius the
  // circle shrinks to, from sample positions placed for that radius, where its nine samples are
  // present; fitSurface otherwise (and for every cell the pass does not take).
  bool fit_near_edge(int col, int row, SurfaceFit& fit);
  // The radius fit_near_edge fits cell (col, row) at; false where the cell takes fitSurface by
  // its radius alone (the pass's own radius fits it, or the radius drops below two cells).
  bool edge_radius(int col, int row, double& r) const;
  // fit8 of eight cells of a row the pass's radius leaves out (near the top or bottom of the grid)
  // sharing one shrunk radius; false, with nothing fitted, where they do not.
  bool fit8_near_edge(int col, int row, SurfaceFit fits[2 * kLanes], unsigned& fitted);
  // The lane fit of eight cells of a row at radius r from the sample positions `columns` (laid out
  // as byPosition_) and `rows`: lanes whose column is not `inside` or whose centre is nodata get
  // zero samples; `fast` gets the lanes with all nine samples, fitted (with `reset`, each inside
  // cell's fit is blanked first). False, with nothing fitted, where the gather cannot take them.
  bool fit8_lanes(int col, int row, const surface_detail::ColumnSamples& columns,
                  const surface_detail::AxisSample* rows, const std::vector<unsigned char>& inside, double r,
                  bool reset, SurfaceFit fits[2 * kLanes], unsigned& fast);
  // Each of the first `lanes` cells from `col` not in `fast` fitted on its own; returns the lanes
  // fitted, and leaves the status as one call a cell in order would.
  unsigned fit_the_rest(int col, int row, int lanes, unsigned fast, SurfaceFit fits[]);
  bool fit_other(int col, int row, SurfaceFit& fit) {
    if (fast_ && (!columnInside_[static_cast<size_t>(col - 1)] || !row_inside(row)))
      return fit_near_edge(col, row, fit);
    return fit_by_fit_surface(col, row, fit);
  }
  // The five sample positions (columns: x - r ... x + r; rows: y - r ... y + r) around `origin`;
  // false where one leaves the extent or is not placed inline.
  bool place_axis(double origin, double r, double inverse, bool columns,
                  surface_detail::AxisSample (&samples)[5]) const;

  R4GRID_TYPE& g_;
  int ownStatus_ = -1;
  int* status_;  // the grid's status or ownStatus_
  float radius_;
  double r_;
  unsigned wanted_;
  bool fast_ = false;
  std::vector<surface_detail::AxisSample> columns_;  // 5 per column: x - r, x - q r, x, x + q r, x + r
  std::vector<unsigned char> columnInside_;
  // The same column samples laid out by sample position (index i * ncols + column - 1), so that
  // fit4 loads those of its four columns together.
  surface_detail::ColumnSamples byPosition_;
  // The samples of one row at a time (the row last asked for): y - r, ..., y + r.
  int row_ = 0;
  bool rowInside_ = false;
  surface_detail::AxisSample rowSamples_[5];
  void place_row(int row);
  // Sample positions at a shrunk radius near the edge: per column those of the radius last used
  // there, and those of every radius met in the row last asked for.
  struct EdgeAxis {
    double radius = 0.0;
    bool inside = false;
    surface_detail::AxisSample samples[5];
  };
  std::vector<EdgeAxis> edgeColumns_;
  int edgeRow_ = 0;
  std::vector<EdgeAxis> edgeRows_;
  // The row positions of `row` at radius r, from those kept for the row last asked for.
  const EdgeAxis& edge_row(int row, double r);
  // The column samples of every column at the radius of the rows near the top or bottom last
  // fitted eight at a time (one radius for each such row), laid out as byPosition_.
  surface_detail::ColumnSamples edgeByPosition_;
  std::vector<unsigned char> edgeInside_;
  int edgeTableRow_ = 0;
  double edgeTableRadius_ = 0.0;
  // Places the column samples of every column at radius r into `table` (`inside` per column: all
  // five samples on the extent).
  void place_columns(double r, surface_detail::ColumnSamples& table,
                     std::vector<unsigned char>& inside) const;
  bool row_inside(int row) {
    if (row != row_) place_row(row);
    return rowInside_;
  }
};

// How a whole-grid surface fit shares its rows among threads (fit_surface_rows): the threads it
// takes (platform/threads.h: one for a small grid or a scratch-file grid, one for every 2^14
// cells at most), the rows of a band and the row slots a caller keeps results in before they are
// handed on: row r in slot (r - 1) % slots (one slot on one thread, two bands on more).
struct SurfaceFitRows {
  int threads = 1;
  int bandRows = 1;
  int slots() const { return threads > 1 ? 2 * bandRows : 1; }
  int slot(int row) const { return (row - 1) % slots(); }
};
SurfaceFitRows surface_fit_rows(const R4GRID_TYPE& g);

// Rows 1 .. g.nrows of a whole-grid surface fit of `g`: `fitRow(pass, row)` fits the cells of
// row `row` (each row whole on one thread, with a SurfaceFitPass(g, radius, wanted) of that
// thread's own) and `emitRow(row, part)` then hands the row on in `parts` independent parts (a
// caller's output files, say), each part on one thread at a time and in row order. On one thread
// each row is fitted and then handed on part by part, as a plain loop over the rows; on more the
// rows go out in bands of `plan.bandRows`, the parts of a band handed on together (a thread a part)
// while the threads fit the next band, so that a row's results must stay in its slot until it is
// handed on. Every cell is fitted as on one thread (a fit depends on its row's own positions
// alone), and the grid's status is left as one pass in row order leaves it. `fitRow` may write
// only the cells of its own row and its row's slot, and print nothing; `emitRow` may write what its
// part owns and must print nothing. The first exception thrown by either ends the pass and is
// thrown again once every thread has stopped. Memory: each thread's pass (about 460 bytes a
// column).
void fit_surface_rows(R4GRID_TYPE& g, float radius, unsigned wanted, const SurfaceFitRows& plan,
                      const std::function<void(SurfaceFitPass&, int)>& fitRow, int parts,
                      const std::function<void(int, int)>& emitRow);

// Slope (rise over run), plan and profile curvature and the contour-length factor Bcontour of the
// surface at cell (col, row) (its lower-left corner) or at the point (x, y), from nine samples on a
// circle of `radius` map units. Outputs passed as null are not computed. `status` 0 when computed;
// -1 with -9999.0 outputs for a nodata centre, a radius that is not a positive finite number, or a
// missing point. A disk grid is put into cell access first.
void surfaceMetricsZTC(R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                       std::optional<int> col, std::optional<int> row, float* slope = nullptr,
                       float* plan = nullptr, float* profile = nullptr, float* bcon = nullptr);

}  // namespace kestrand
