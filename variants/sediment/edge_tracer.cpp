// The edge tracer of the sediment build's polygon rasteriser: one pass over the columns an edge
// crosses, at most two cells per column, each cell's share of area a closed formula of the entry
// height, the slope and the offsets.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "inputfile/utilities.h"
#include "variants/sediment/error_report.h"
#include "variants/sediment/polygon_rasterizer.h"

namespace kestrand::sediment {

namespace {

constexpr double kOffLine = 2e-5;  // map units an end is moved off a cell border

}  // namespace

void SwapR8(double& a, double& b) {
  std::swap(a, b);
}
void SwapI4(std::int32_t& a, std::int32_t& b) {
  std::swap(a, b);
}

EdgeTracer::EdgeTracer(I4GRID_TYPE& igrid, const GRID_HEADER* templateGrid) : grid_(igrid) {
  if (templateGrid != nullptr) {
    hasTemplate_ = true;
    tx0_ = templateGrid->xmin;
    ty0_ = templateGrid->ymin;
    tc_ = templateGrid->cellsize;
  }
  try {
    inGrid_.assign(static_cast<size_t>(igrid.cellCount()), 0.0f);
    ok_ = true;
  } catch (const std::bad_alloc&) {
    ok_ = false;
  }
}

std::int32_t EdgeTracer::get(int col, int row) const {
  if (!grid_.onDisk) return grid_.cells[index(col, row)];
  std::int32_t v = 0;
  grid_.readCellRecord(col, row, v);
  return v;
}

void EdgeTracer::set(int col, int row, std::int32_t value) {
  if (!grid_.onDisk) {
    grid_.cells[index(col, row)] = value;
  } else {
    grid_.writeCellRecord(col, row, value);
  }
}

void EdgeTracer::visit(int col, int row, double area, double width, bool lowerExit) {
  if (!grid_.inside(col, row)) return;
  const double amount = flipped_ ? width - area : area;
  float& sum = inGrid_[index(col, row)];
  sum += static_cast<float>(amount);
  const bool below = sum < 0.5f || (lowerExit && sum == 0.5f);
  set(col, row, below ? -value_ : value_);
  if (colhold_.empty() || colhold_.back() != col || rowhold_.back() != row) {
    colhold_.push_back(col);
    rowhold_.push_back(row);
  }
}

// The working frame of one edge: the major axis x, or y for a steep edge, with the major
// coordinate growing; the end cells in that order, the minor coordinates of the ends, the slope,
// the offsets of the ends within their cells (in cells) and the count of columns past the first.
struct EdgeTracer::Frame {
  bool steep = false;
  bool swapped = false;
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  double v1 = 0.0, v2 = 0.0;
  double m = 0.0;
  bool flat = false;
  double a = 0.0, b = 0.0, e = 0.0;
  int K = 0;
};

namespace {

// Cuts the edge to the grid's extent along the edge (Liang-Barsky); the direction stays. False
// when no part of the edge lies in the extent.
bool cut_to_extent(double& x1, double& y1, double& x2, double& y2, double X0, double X1, double Y0,
                   double Y1) {
  if (std::min(x1, x2) > X1 || std::max(x1, x2) < X0 || std::min(y1, y2) > Y1 || std::max(y1, y2) < Y0)
    return false;
  const double dx = x2 - x1, dy = y2 - y1;
  double t0 = 0.0, t1 = 1.0;
  auto clip = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    if (p < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!clip(-dx, x1 - X0) || !clip(dx, X1 - x1) || !clip(-dy, y1 - Y0) || !clip(dy, Y1 - y1)) return false;
  const double ox1 = x1, oy1 = y1;
  if (t1 < 1.0) {
    x2 = std::clamp(ox1 + t1 * dx, X0, X1);
    y2 = std::clamp(oy1 + t1 * dy, Y0, Y1);
  }
  if (t0 > 0.0) {
    x1 = std::clamp(ox1 + t0 * dx, X0, X1);
    y1 = std::clamp(oy1 + t0 * dy, Y0, Y1);
  }
  return true;
}

}  // namespace

// Moves the ends off the borders they lie on: a template cell border, and the grid's top or right
// outer edge (X1, Y1).
void EdgeTracer::move_ends_off_borders(double& x1, double& y1, double& x2, double& y2, double X1,
                                       double Y1) const {
  // Ends on a template cell border move off it into the cell the edge arrives through.
  if (hasTemplate_ && tc_ > 0.0) {
    auto onX = [&](double x) { return std::fmod(x - tx0_, tc_) == 0.0; };
    auto onY = [&](double y) { return std::fmod(y - ty0_, tc_) == 0.0; };
    if (x2 > x1) {
      if (onX(x2)) x2 -= kOffLine;
      if (y1 == y2 && onY(y1)) y1 = y2 = y1 - kOffLine;
    } else if (x2 < x1) {
      if (onX(x1)) x1 -= kOffLine;
    }
    if (y2 > y1) {
      if (onY(y2)) y2 -= kOffLine;
    } else if (y2 < y1) {
      if (onY(y1)) y1 -= kOffLine;
      if (x1 == x2 && onX(x1)) x1 = x2 = x1 - kOffLine;
    }
  }
  // Ends on the top or right outer edge belong to no cell: they move into the top row or the last
  // column, so that an outline cut there runs along the grid's border like one cut at the left or
  // bottom edge, and no flood leaks out through it.
  for (double* v : {&x1, &x2})
    if (*v >= X1) *v = X1 - kOffLine;
  for (double* v : {&y1, &y2})
    if (*v >= Y1) *v = Y1 - kOffLine;
}

// The end cells and the working frame of the edge. False when an end lies off the grid or the
// edge has no length along its major axis.
bool EdgeTracer::frame_edge(double x1, double y1, double x2, double y2, Frame& f) const {
  const GRID_HEADER& g = grid_;
  const double s = g.cellsize;
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  g.GetColRow(x1, y1, c1, r1);
  g.GetColRow(x2, y2, c2, r2);
  if (!g.inside(c1, r1) || !g.inside(c2, r2)) return false;

  const bool steep = std::fabs(y2 - y1) > std::fabs(x2 - x1);
  double u1 = x1, v1 = y1, u2 = x2, v2 = y2;
  if (steep) {
    SwapR8(u1, v1);
    SwapR8(u2, v2);
  }
  bool swapped = false;
  if (u2 < u1) {
    SwapR8(u1, u2);
    SwapR8(v1, v2);
    SwapI4(c1, c2);
    SwapI4(r1, r2);
    swapped = true;
  }
  if (u2 == u1) return false;
  f.steep = steep;
  f.swapped = swapped;
  f.c1 = c1, f.r1 = r1, f.c2 = c2, f.r2 = r2;
  f.v1 = v1, f.v2 = v2;
  f.m = (v2 - v1) / (u2 - u1);
  f.flat = RealsEqual(f.m, 0.0);
  double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  g.GetXY(c1, r1, cx1, cy1);
  g.GetXY(c2, r2, cx2, cy2);
  const double cu1 = steep ? cy1 : cx1, cv1 = steep ? cx1 : cy1, cu2 = steep ? cy2 : cx2;
  f.a = (u1 - cu1) / s, f.b = (v1 - cv1) / s, f.e = (u2 - cu2) / s;
  f.K = std::max(steep ? r1 - r2 : c2 - c1, 0);
  return true;
}

// Walks the edge column by column in its frame, visiting each cell it crosses with its share of
// area: the first column, the columns strictly between, and the last column.
void EdgeTracer::walk_columns(const Frame& f) {
  const double s = grid_.cellsize;
  const bool steep = f.steep;
  const double m = f.m;
  const bool flat = f.flat;
  const double a = f.a, b = f.b, e = f.e, v1 = f.v1, v2 = f.v2;
  const int c2 = f.c2, r2 = f.r2, K = f.K;
  // Steps in cells: the next column along the major axis, the cells below and above on the minor.
  auto next = [&](int& c, int& r) { steep ? --r : ++c; };
  auto below = [&](int c, int r) { return steep ? std::pair{c - 1, r} : std::pair{c, r + 1}; };
  auto above = [&](int c, int r) { return steep ? std::pair{c + 1, r} : std::pair{c, r - 1}; };

  int c = f.c1, r = f.r1;
  double y = 0.0, p = 0.0;
  bool toLast = K > 0;
  // First column.
  const double hFar = b + m * (1.0 - a);
  const double hEnd = b + (v2 - v1) / s;
  const double h = m >= 0.0 ? std::min(hFar, hEnd) : std::max(hFar, hEnd);
  if (flat || (h >= 0.0 && h <= 1.0)) {
    visit(c, r, (1.0 - a) * (b + h) / 2.0, 1.0 - a);
    y = h;
  } else if (h < 0.0) {
    const double w = std::fabs(b / m);
    visit(c, r, b * w / 2.0, 1.0 - a);
    const double cross = a + w;
    const auto [bc, br] = below(c, r);
    if (K == 0 && bc == c2 && br == r2) {
      c = bc, r = br, p = cross, y = 1.0;
      toLast = true;
    } else {
      visit(bc, br, cross + (2.0 + h) * (1.0 - cross) / 2.0, 1.0);
      c = bc, r = br, y = h + 1.0;
    }
  } else {
    const double d = std::fabs((h - 1.0) / m);
    const double cross = 1.0 - d;
    visit(c, r, (b + 1.0) * (cross - a) / 2.0 + (1.0 - cross), 1.0 - a);
    const auto [ac, ar] = above(c, r);
    if (K == 0 && ac == c2 && ar == r2) {
      c = ac, r = ar, p = cross, y = 0.0;
      toLast = true;
    } else {
      visit(ac, ar, (h - 1.0) * (1.0 - cross) / 2.0, 1.0);
      c = ac, r = ar, y = h - 1.0;
    }
  }
  // Columns strictly between the first and the last.
  for (int k = 1; k < K; ++k) {
    next(c, r);
    const double yn = y + m;
    if (flat || (yn >= 0.0 && yn <= 1.0)) {
      visit(c, r, (y + yn) / 2.0, 1.0);
      y = yn;
    } else if (yn < 0.0) {
      const double w = std::fabs(y / m);
      visit(c, r, y * w / 2.0, 1.0, /*lowerExit=*/true);
      const auto [bc, br] = below(c, r);
      visit(bc, br, w + (2.0 + yn) * (1.0 - w) / 2.0, 1.0);
      c = bc, r = br, y = yn + 1.0;
    } else {
      const double d = std::fabs((yn - 1.0) / m);
      const double cross = 1.0 - d;
      visit(c, r, (y + 1.0) * cross / 2.0 + d, 1.0);
      const auto [ac, ar] = above(c, r);
      visit(ac, ar, (yn - 1.0) * d / 2.0, 1.0);
      c = ac, r = ar, y = yn - 1.0;
    }
  }
  // Last column.
  if (toLast) {
    if (K > 0) next(c, r);
    const double ye = y + m * (e - p);
    if (flat || (ye >= 0.0 && ye <= 1.0)) {
      visit(c, r, p * y + (e - p) * (y + ye) / 2.0, e);
    } else if (ye < 0.0) {
      const double w = std::fabs(y / m);
      visit(c, r, y * w / 2.0, 1.0);
      const auto [bc, br] = below(c, r);
      visit(bc, br, w + (2.0 + ye) * (e - w) / 2.0, e);
    } else {
      const double cross = (1.0 - y) / m;
      visit(c, r, (y + 1.0) * cross / 2.0 + 1.0 - cross, 1.0);
      const auto [ac, ar] = above(c, r);
      visit(ac, ar, (ye - 1.0) * (e - cross) / 2.0, e);
    }
  }
}

// Hands the edge's cells over to the cell list in the edge's own direction.
void EdgeTracer::hand_over(bool swapped) {
  const size_t n = colhold_.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t i = swapped ? n - 1 - k : k;
    if (!cols.empty() && cols.back() == colhold_[i] && rows.back() == rowhold_[i]) continue;
    try {
      cols.push_back(colhold_[i]);
      rows.push_back(rowhold_[i]);
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = "RasterizePoly in DataTableModule", .objectName = "ihold"});
      return;
    }
  }
}

void EdgeTracer::TraceEdgeCells(double x1, double y1, double x2, double y2, std::int32_t value) {
  const GRID_HEADER& g = grid_;
  const double s = g.cellsize;
  // The grid's outer edges (the far sides of the last column and the top row).
  const double X0 = g.xmin, X1 = g.xmin + g.ncols * s, Y0 = g.ymin, Y1 = g.ymin + g.nrows * s;
  if (!cut_to_extent(x1, y1, x2, y2, X0, X1, Y0, Y1)) return;
  move_ends_off_borders(x1, y1, x2, y2, X1, Y1);
  Frame f;
  if (!frame_edge(x1, y1, x2, y2, f)) return;
  flipped_ = f.steep != f.swapped;
  value_ = value;
  colhold_.clear();
  rowhold_.clear();
  walk_columns(f);
  hand_over(f.swapped);
}

}  // namespace kestrand::sediment
