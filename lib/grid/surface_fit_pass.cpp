// SurfaceFitPass: fitSurface for every cell of a grid at the speed of a whole-grid pass. The sample
// positions are placed once per column and per row; cells whose nine samples are present are
// gathered and fitted four or eight at a time (surface_gather.cpp, surface_fit_lanes.cpp), cells
// near the grid's edge at the radius their circle shrinks to, and every other cell by fitSurface.
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>

#include "grid/neighbourhood.h"
#include "grid/surface_fit.h"
#include "grid/surface_fit_lanes.h"
#include "grid/surface_gather.h"
#include "platform/threads.h"

namespace kestrand {

using surface_detail::bcon_lanes8;
using surface_detail::fit_lanes;
using surface_detail::gather4;
using surface_detail::gather8;
using surface_detail::kStep;
using surface_detail::kXi;
using surface_detail::kYi;
using surface_detail::sample_outside;
using surface_detail::shrink_step;

SurfaceFitPass::SurfaceFitPass(R4GRID_TYPE& g, float radius, unsigned wanted, bool ownStatus)
    : g_(g), status_(ownStatus ? &ownStatus_ : &g.status), radius_(radius), r_(radius), wanted_(wanted) {
  const double cs = g.cellsize;
  // The fast form needs the cells in memory and a circle to sample; else every cell takes fitSurface.
  if (g.onDisk || !g.exists() || !(r_ > 0.0) || !std::isfinite(r_) || !(cs > 0.0)) return;
  const size_t nc = static_cast<size_t>(g.ncols);
  place_columns(r_, byPosition_, columnInside_);
  // The same positions column by column, for the one-cell fit.
  columns_.resize(nc * 5);
  for (size_t c = 0; c < nc; ++c)
    for (size_t i = 0; i < 5; ++i) {
      const size_t at = i * nc + c;
      columns_[c * 5 + i] = {byPosition_.offset[at], byPosition_.fraction[at], byPosition_.edge[at] != 0,
                             byPosition_.corner[at] != 0};
    }
  edgeColumns_.assign(nc, EdgeAxis());
  fast_ = true;
}

void SurfaceFitPass::place_columns(double r, surface_detail::ColumnSamples& table,
                                   std::vector<unsigned char>& inside) const {
  const R4GRID_TYPE& g = g_;
  const double inverse = 1.0 / g.cellsize;
  const size_t nc = static_cast<size_t>(g.ncols);
  // Every entry is written below (a table placed again keeps its storage).
  inside.resize(nc);
  table.offset.resize(nc * 5);
  table.fraction.resize(nc * 5);
  table.edge.resize(nc * 5);
  table.corner.resize(nc * 5);
  table.run.resize(nc * 5);
  // The sample coordinates of a cell depend on its column (x) or its row (y) alone: each is placed
  // once, with the sums and the column and row rule of sample_nine, and kept with what the bilinear
  // rule of the interpolating getter needs of it.
  constexpr double kTiny = 2.2250738585072014e-307;
  for (int c = 1; c <= g.ncols; ++c) {
    double x0 = 0.0, y0 = 0.0;
    g.GetXY(c, 1, x0, y0);
    inside[static_cast<size_t>(c - 1)] = 1;
    for (int i = 0; i < 5; ++i) {
      AxisPosition p;
      const size_t at = static_cast<size_t>(i) * nc + static_cast<size_t>(c - 1);
      if (!column_in_extent(g, inverse, x0 + kStep[i] * r, p)) {
        // Off the extent: offset 0, on an edge (the fields of a sample not placed).
        inside[static_cast<size_t>(c - 1)] = 0;
        table.offset[at] = 0;
        table.fraction[at] = 0.0;
        table.edge[at] = 1;
        table.corner[at] = 0;
        continue;
      }
      table.offset[at] = p.cell - 1;
      table.fraction[at] = p.fraction;
      table.edge[at] = (p.cell == 1 || p.cell == g.ncols) ? 1 : 0;
      table.corner[at] = std::fabs(p.offset) < kTiny ? 1 : 0;
    }
  }
  for (size_t i = 0; i < 5; ++i) {
    // The last three columns of each position start no run of four.
    for (size_t c = nc >= 3 ? nc - 3 : 0; c < nc; ++c) table.run[i * nc + c] = 0;
    for (size_t c = 0; c + 3 < nc; ++c) {
      const size_t at = i * nc + c;
      std::uint16_t run = 1;
      for (size_t l = 0; l < 4; ++l) {
        if (!inside[c + l] || table.offset[at + l] != table.offset[at] + static_cast<std::int64_t>(l))
          run = 0;
        if (table.edge[at + l]) run |= static_cast<std::uint16_t>(0x110u << l);
        if (table.corner[at + l]) run |= static_cast<std::uint16_t>(0x100u << l);
      }
      table.run[at] = run;
    }
  }
}

void SurfaceFitPass::place_row(int row) {
  row_ = row;
  rowInside_ = true;
  const R4GRID_TYPE& g = g_;
  double x0 = 0.0, y0 = 0.0;
  g.GetXY(1, row, x0, y0);
  constexpr double kTiny = 2.2250738585072014e-307;
  const double inverse = 1.0 / g.cellsize;
  for (int j = 0; j < 5; ++j) {
    AxisPosition p;
    if (!row_in_extent(g, inverse, y0 + kStep[j] * r_, p)) {
      rowInside_ = false;
      return;
    }
    rowSamples_[j] = {static_cast<std::int64_t>(p.cell - 1) * g.ncols, p.fraction,
                      p.cell == 1 || p.cell == g.nrows, std::fabs(p.offset) < kTiny};
  }
}

unsigned SurfaceFitPass::fit4(int col, int row, SurfaceFit fits[kLanes]) {
  // Lanes the fast form cannot take are fitted one by one afterwards, in order.
  unsigned fast = 0;
  double Z[9][kLanes];
  if (fast_ && row_inside(row)) {
    const float nodata = g_.nodata;
    const float* cells = g_.cells.data();
    const std::int64_t nc = g_.ncols;
    const surface_detail::AxisSample* ry = rowSamples_;
    const float* centre = cells + flat_index(g_, col, row);
    const unsigned complete =
        gather4({cells, nc, nodata, &byPosition_, ry, static_cast<std::int64_t>(col - 1)}, Z);
    for (int l = 0; l < kLanes; ++l) {
      const int c = col + l;
      if (!columnInside_[static_cast<size_t>(c - 1)] || centre[l] == nodata) {
        for (int k = 0; k < 9; ++k) Z[k][l] = 0.0;
        continue;
      }
      if (complete & (1u << l)) fast |= 1u << l;
    }
    if (fast != 0) fit_lanes(Z, r_, wanted_, fits, surface_detail::kBconMargin);
  }
  return fit_the_rest(col, row, kLanes, fast, fits);
}

unsigned SurfaceFitPass::fit_the_rest(int col, int row, int lanes, unsigned fast, SurfaceFit fits[]) {
  unsigned fitted = fast;
  for (int l = 0; l < lanes; ++l) {
    if (fast & (1u << l)) continue;
    fits[l] = SurfaceFit();
    if (fit_other(col + l, row, fits[l])) fitted |= 1u << l;
  }
  // The status of the last cell, as one call a cell in order leaves it.
  if (fast & (1u << (lanes - 1))) *status_ = 0;
  return fitted;
}

unsigned SurfaceFitPass::fit8(int col, int row, SurfaceFit fits[2 * kLanes]) {
  if (fast_ && row_inside(row)) {
    unsigned fast = 0;
    if (fit8_lanes(col, row, byPosition_, rowSamples_, columnInside_, r_, false, fits, fast))
      return fit_the_rest(col, row, 2 * kLanes, fast, fits);
  }
  unsigned fitted = 0;
  if (fast_ && !row_inside(row) && fit8_near_edge(col, row, fits, fitted)) return fitted;
  const unsigned first = fit4(col, row, fits);
  return first | (fit4(col + kLanes, row, fits + kLanes) << kLanes);
}

bool SurfaceFitPass::fit8_near_edge(int col, int row, SurfaceFit fits[2 * kLanes], unsigned& fitted) {
  // Eight cells of a row whose circles leave the grid's extent through its top or bottom alone
  // shrink to one radius; they are fitted together where it is the same for all eight, from the
  // positions of every column at that radius (placed once for the row), as fit_near_edge fits them
  // one by one.
  for (int l = 0; l < 2 * kLanes; ++l)
    if (!columnInside_[static_cast<size_t>(col + l - 1)]) return false;
  double r = 0.0;
  if (!edge_radius(col, row, r)) return false;
  for (int l = 1; l < 2 * kLanes; ++l) {
    double other = 0.0;
    if (!edge_radius(col + l, row, other) || !(other == r)) return false;
  }
  const EdgeAxis& rowAxis = edge_row(row, r);
  if (!rowAxis.inside) return false;
  if (edgeTableRow_ != row) {
    if (!(edgeTableRadius_ == r)) place_columns(r, edgeByPosition_, edgeInside_);
    edgeTableRow_ = row;
    edgeTableRadius_ = r;
  } else if (!(edgeTableRadius_ == r)) {
    return false;  // one table a row: a second radius in the row is left to the cells one by one
  }
  unsigned fast = 0;
  if (!fit8_lanes(col, row, edgeByPosition_, rowAxis.samples, edgeInside_, r, true, fits, fast)) return false;
  fitted = fit_the_rest(col, row, 2 * kLanes, fast, fits);
  return true;
}

bool SurfaceFitPass::fit8_lanes(int col, int row, const surface_detail::ColumnSamples& columns,
                                const surface_detail::AxisSample* rows,
                                const std::vector<unsigned char>& inside, double r, bool reset,
                                SurfaceFit fits[2 * kLanes], unsigned& fast) {
  const float nodata = g_.nodata;
  const float* cells = g_.cells.data();
  const float* centre = cells + flat_index(g_, col, row);
  double low[9][kLanes], high[9][kLanes];
  unsigned complete = 0;
  if (!gather8({cells, g_.ncols, nodata, &columns, rows, static_cast<std::int64_t>(col - 1)}, low, high,
               complete))
    return false;
  fast = 0;
  for (int l = 0; l < 2 * kLanes; ++l) {
    if (!inside[static_cast<size_t>(col + l - 1)] || centre[l] == nodata) {
      double(&Z)[9][kLanes] = l < kLanes ? low : high;
      for (int k = 0; k < 9; ++k) Z[k][l % kLanes] = 0.0;
      continue;
    }
    if (complete & (1u << l)) fast |= 1u << l;
    if (reset) fits[l] = SurfaceFit();
  }
  // Bcontour takes the eight lanes at once; the other outputs go four at a time.
  const unsigned rest = wanted_ & ~kSurfaceBcon;
  if (rest != 0) {
    if ((fast & 0xFu) != 0) fit_lanes(low, r, rest, fits, surface_detail::kBconMargin);
    if ((fast & 0xF0u) != 0) fit_lanes(high, r, rest, fits + kLanes, surface_detail::kBconMargin);
  }
  if ((wanted_ & kSurfaceBcon) != 0 && fast != 0)
    bcon_lanes8(low, high, r, surface_detail::kBconMargin, fits);
  return true;
}

bool SurfaceFitPass::edge_radius(int col, int row, double& r) const {
  // The radii fitSurface tries while its circle leaves the extent, where it only shrinks them.
  const R4GRID_TYPE& g = g_;
  const double cs = g.cellsize;
  double x0 = 0.0, y0 = 0.0;
  g.GetXY(col, row, x0, y0);
  r = r_;
  bool shrunk = false;
  while (r >= 2.0 * cs && sample_outside(g, x0, y0, r)) r = shrink_step(g, x0, y0, cs, r, shrunk);
  // Radii below two cells (samples completed by reflection) and circles the pass's own radius
  // already fits take fitSurface.
  return shrunk && r >= 2.0 * cs;
}

const SurfaceFitPass::EdgeAxis& SurfaceFitPass::edge_row(int row, double r) {
  if (edgeRow_ != row) {
    edgeRow_ = row;
    edgeRows_.clear();
  }
  for (const EdgeAxis& a : edgeRows_)
    if (a.radius == r) return a;
  double x0 = 0.0, y0 = 0.0;
  g_.GetXY(1, row, x0, y0);
  EdgeAxis a;
  a.radius = r;
  a.inside = place_axis(y0, r, 1.0 / g_.cellsize, false, a.samples);
  edgeRows_.push_back(a);
  return edgeRows_.back();
}

bool SurfaceFitPass::fit_near_edge(int col, int row, SurfaceFit& fit) {
  const R4GRID_TYPE& g = g_;
  double r = 0.0;
  if (!edge_radius(col, row, r)) return fit_by_fit_surface(col, row, fit);
  // The sample positions at that radius: those of the column kept for the radius last used there,
  // those of the row for each radius met in the row.
  EdgeAxis& column = edgeColumns_[static_cast<size_t>(col - 1)];
  if (!(column.radius == r)) {
    double x0 = 0.0, y0 = 0.0;
    g.GetXY(col, row, x0, y0);
    column.radius = r;
    column.inside = place_axis(x0, r, 1.0 / g.cellsize, true, column.samples);
  }
  const EdgeAxis* rowAxis = &edge_row(row, r);
  if (!column.inside || !rowAxis->inside) return fit_by_fit_surface(col, row, fit);
  // The nine samples as sample_nine takes them from these positions; any missing one (a nodata
  // cell near by) sends the cell to fitSurface, which goes on shrinking.
  const float nodata = g.nodata;
  const double n = nodata;
  double Z[9];
  bool complete = true;
  for (int k = 0; k < 9; ++k) {
    Z[k] = surface_detail::sample_at(g.cells.data(), g.ncols, nodata, column.samples[kXi[k]],
                                     rowAxis->samples[kYi[k]]);
    complete &= Z[k] > n;
  }
  if (!complete) return fit_by_fit_surface(col, row, fit);
  surface_detail::fit_samples(Z, r, wanted_, fit);
  *status_ = 0;
  return true;
}

bool SurfaceFitPass::place_axis(double origin, double r, double inverse, bool columns,
                                surface_detail::AxisSample (&samples)[5]) const {
  const R4GRID_TYPE& g = g_;
  constexpr double kTiny = 2.2250738585072014e-307;
  for (int i = 0; i < 5; ++i) {
    AxisPosition p;
    const double at = origin + kStep[i] * r;
    if (columns) {
      if (!column_in_extent(g, inverse, at, p)) return false;
      samples[i] = {p.cell - 1, p.fraction, p.cell == 1 || p.cell == g.ncols, std::fabs(p.offset) < kTiny};
    } else {
      if (!row_in_extent(g, inverse, at, p)) return false;
      samples[i] = {static_cast<std::int64_t>(p.cell - 1) * g.ncols, p.fraction,
                    p.cell == 1 || p.cell == g.nrows, std::fabs(p.offset) < kTiny};
    }
  }
  return true;
}

bool SurfaceFitPass::fit_by_fit_surface(int col, int row, SurfaceFit& fit) {
  if (status_ == &ownStatus_)
    return fitSurface(static_cast<const R4GRID_TYPE&>(g_), radius_, std::nullopt, std::nullopt, col, row, fit,
                      ownStatus_);
  return fitSurface(g_, radius_, std::nullopt, std::nullopt, col, row, fit);
}

namespace {

// Cells per thread below which a grid's rows stay on fewer threads (starting threads costs more).
constexpr std::int64_t kCellsPerThread = std::int64_t{1} << 14;

// A status no fit leaves: a row whose cells took no fit keeps it.
constexpr int kNoFit = 2;

}  // namespace

SurfaceFitRows surface_fit_rows(const R4GRID_TYPE& g) {
  SurfaceFitRows plan;
  if (g.onDisk || !g.exists() || g.nrows < 2) return plan;
  plan.threads = threads_for(static_cast<std::int64_t>(g.ncols) * g.nrows, kCellsPerThread);
  if (plan.threads > g.nrows) plan.threads = g.nrows;
  // Sixteen rows a thread in a band: the threads wait for each other once a band, which a thread
  // the machine takes away for a moment holds up (four rows a thread took half as long again on a
  // loaded machine, 32 no less), and the slots stay a small part of the grid (two bands of rows).
  plan.bandRows = plan.threads > 1 ? 16 * plan.threads : 1;
  return plan;
}

void fit_surface_rows(R4GRID_TYPE& g, float radius, unsigned wanted, const SurfaceFitRows& plan,
                      const std::function<void(SurfaceFitPass&, int)>& fitRow, int parts,
                      const std::function<void(int, int)>& emitRow) {
  if (parts < 1) parts = 1;
  const int nrows = g.nrows;
  if (plan.threads <= 1 || g.onDisk) {
    SurfaceFitPass pass(g, radius, wanted);
    for (int row = 1; row <= nrows; ++row) {
      fitRow(pass, row);
      for (int part = 0; part < parts; ++part) emitRow(row, part);
    }
    return;
  }
  const int band = plan.bandRows;
  const int bands = (nrows + band - 1) / band;
  // The status each row's last fit left (kNoFit: none), for the grid's status at the end.
  std::vector<signed char> rowStatus(static_cast<size_t>(nrows), static_cast<signed char>(kNoFit));
  std::exception_ptr failure;
  std::mutex failureLock;
  std::atomic<bool> failed{false};
  auto keep = [&](std::exception_ptr e) {
    const std::lock_guard<std::mutex> hold(failureLock);
    if (!failure) failure = e;
    failed.store(true, std::memory_order_relaxed);
  };
  auto emit_band = [&](int b, int part) {
    const int last = std::min(nrows, (b + 1) * band);
    for (int row = b * band + 1; row <= last && !failed.load(std::memory_order_relaxed); ++row) {
      try {
        emitRow(row, part);
      } catch (...) {
        keep(std::current_exception());
      }
    }
  };
#if defined(__SANITIZE_THREAD__)
  // The end of a band, shown to ThreadSanitizer (which does not see libgomp's barriers): each
  // thread counts itself after the loop's barrier and reads the count after a second one, so that
  // the rows fitted in a band come before their handing on in the next.
  std::atomic<int> bandsLeft{0};
#endif
#pragma omp parallel num_threads(plan.threads)
  {
    region_enter();
    SurfaceFitPass pass(g, radius, wanted, true);
    for (int b = 0; b < bands; ++b) {
      // Items 0 .. parts - 1 hand on the parts of the band before (a thread a part), the others fit
      // this band's rows; the loop's end waits for all of them, so a band's slots are free again
      // two bands on.
      const int first = b * band + 1;
      const int count = std::min(nrows, first + band - 1) - first + 1;
#pragma omp for schedule(dynamic, 1)
      for (int item = 0; item < parts + count; ++item) {
        if (failed.load(std::memory_order_relaxed)) continue;
        if (item < parts) {
          if (b > 0) emit_band(b - 1, item);
          continue;
        }
        const int row = first + item - parts;
        try {
          pass.set_status(kNoFit);
          fitRow(pass, row);
          rowStatus[static_cast<size_t>(row - 1)] = static_cast<signed char>(pass.status());
        } catch (...) {
          keep(std::current_exception());
        }
      }
#if defined(__SANITIZE_THREAD__)
      bandsLeft.fetch_add(1, std::memory_order_release);
#pragma omp barrier
      bandsLeft.load(std::memory_order_acquire);
#endif
    }
    region_leave();
  }
  region_join();
  for (int part = 0; part < parts && !failed.load(std::memory_order_relaxed); ++part)
    emit_band(bands - 1, part);
  if (failure) std::rethrow_exception(failure);
  for (int row = nrows; row >= 1; --row)
    if (rowStatus[static_cast<size_t>(row - 1)] != kNoFit) {
      g.status = rowStatus[static_cast<size_t>(row - 1)];
      break;
    }
}

}  // namespace kestrand
