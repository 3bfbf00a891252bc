#include "datatable/polygon_trace.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "datatable/data_table.h"
#include "grid/grid_access.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "RasterizePoly in DataTableModule";
// Slopes below this magnitude count as flat: the walk then never leaves its minor cell.
constexpr double kTinySlope = 2.2250738585072014e-307;
// How far an end lying on a cell border is moved off it.
constexpr double kBorderMove = 0.00002;

// Cuts the edge to the rectangle [xa, xb] x [ya, yb], each end staying the start or the end.
// False when no part of the edge lies in the rectangle.
bool cut_edge(double& x1, double& y1, double& x2, double& y2, double xa, double xb, double ya, double yb) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  double t0 = 0.0;
  double t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - xa, xb - x1, y1 - ya, yb - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
  }
  if (t0 > t1) return false;
  const double sx = x1, sy = y1;
  if (t0 > 0.0) {
    x1 = std::clamp(sx + t0 * dx, xa, xb);
    y1 = std::clamp(sy + t0 * dy, ya, yb);
  }
  if (t1 < 1.0) {
    x2 = std::clamp(sx + t1 * dx, xa, xb);
    y2 = std::clamp(sy + t1 * dy, ya, yb);
  }
  return true;
}

}  // namespace

PolygonTracer::PolygonTracer(I4GRID_TYPE& igrid, const GRID_HEADER* templateGrid) : grid_(igrid) {
  if (templateGrid != nullptr) {
    hasTemplate_ = true;
    tx0_ = templateGrid->xmin;
    ty0_ = templateGrid->ymin;
    tc_ = templateGrid->cellsize;
  }
}

bool PolygonTracer::visit(int col, int row, std::int32_t value) {
  if (col < 0 || col > grid_.ncols + 1 || row < 0 || row > grid_.nrows + 1) return true;
  if (grid_.inside(col, row)) {
    SetI4Cell(grid_, col, row, value);
    if (grid_.status != 0) return false;
  }
  if (!colhold_.empty() && colhold_.back() == col && rowhold_.back() == row) return true;
  colhold_.push_back(col);  // within the capacity reserved for the edge
  rowhold_.push_back(row);
  return true;
}

// Edges not in frame mode: one wholly outside the grid's cover (touching counts as inside) is
// dropped (false); one reaching beyond the cover is cut to the rectangle of the cells' lower-left
// corners.
bool PolygonTracer::fit_to_cover(double& x1, double& y1, double& x2, double& y2) const {
  const double x0 = grid_.xmin;
  const double y0 = grid_.ymin;
  const double xEast = grid_.xmax + grid_.cellsize;
  const double yNorth = grid_.ymax + grid_.cellsize;
  if (std::min(x1, x2) > xEast || std::max(x1, x2) < x0 || std::min(y1, y2) > yNorth || std::max(y1, y2) < y0)
    return false;
  if (std::min(x1, x2) < x0 || std::max(x1, x2) > xEast || std::min(y1, y2) < y0 ||
      std::max(y1, y2) > yNorth) {
    if (!cut_edge(x1, y1, x2, y2, x0, grid_.xmax, y0, grid_.ymax)) return false;
  }
  return true;
}

// Ends lying on a border of the template's cells move off it.
void PolygonTracer::move_ends_off_borders(double& x1, double& y1, double& x2, double& y2) const {
  auto on_border = [this](double v, double origin) { return std::fmod(v - origin, tc_) == 0.0; };
  if (x2 > x1) {
    // An edge running east along a row border goes into the row below it whether or not its
    // end lies on a column border.
    if (on_border(x2, tx0_)) x2 -= kBorderMove;
    if (y1 == y2 && on_border(y1, ty0_)) {
      y1 -= kBorderMove;
      y2 = y1;
    }
  } else if (x1 > x2 && on_border(x1, tx0_)) {
    x1 -= kBorderMove;
  }
  if (y2 > y1 && on_border(y2, ty0_)) {
    y2 -= kBorderMove;
  } else if (y1 > y2) {
    if (on_border(y1, ty0_)) y1 -= kBorderMove;
    if (x1 == x2 && on_border(x1, tx0_)) {
      x1 -= kBorderMove;
      x2 = x1;
    }
  }
}

// The cells of the two ends. False when the edge is dropped.
bool PolygonTracer::end_cells(double x1, double y1, double x2, double y2, int& c1, int& r1, int& c2,
                              int& r2) const {
  grid_.GetColRow(x1, y1, c1, r1);
  grid_.GetColRow(x2, y2, c2, r2);
  // -1 (just west of the grid, or just above its top row) is the first column or row; anything
  // further out drops the edge. In frame mode the ends lie in the band of cells around the grid
  // or on its outer border, which counts as the band.
  auto settle = [&](int& v, int n) {
    if (frame) {
      v = std::clamp(v, 0, n + 1);
      return true;
    }
    if (v == -1) v = 1;
    return v >= 1 && v <= n;
  };
  return settle(c1, grid_.ncols) && settle(r1, grid_.nrows) && settle(c2, grid_.ncols) &&
         settle(r2, grid_.nrows);
}

// Walks the edge span by span along its major axis (the axis of the larger extent, ties x) and
// takes at most one minor step per span, so each cell is found without testing the cells around
// it; the visit order is the edge's own, which the interior votes depend on. The cells go to the
// edge's own list, which runs against the edge when `reversed`. False when there is nothing to
// hand over (no cell, or a failure).
bool PolygonTracer::walk_edge(double x1, double y1, double x2, double y2, int c1, int r1, int c2, int r2,
                              std::int32_t value, bool& reversed) {
  const double x0 = grid_.xmin;
  const double y0 = grid_.ymin;
  const double c = grid_.cellsize;
  const bool yMajor = std::fabs(y2 - y1) > std::fabs(x2 - x1);
  reversed = false;
  if (yMajor ? y2 < y1 : x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    std::swap(c1, c2);
    std::swap(r1, r2);
    reversed = true;
  }
  const double majorDiff = yMajor ? y2 - y1 : x2 - x1;
  if (majorDiff == 0.0) return false;  // zero length along the major axis: no cell
  const double minorDiff = yMajor ? x2 - x1 : y2 - y1;
  const double s = minorDiff / majorDiff;
  const bool flat = std::fabs(s) < kTinySlope;

  // Lower-left corners of cells (also of the band cells around the grid).
  auto llx = [&](int col) { return x0 + static_cast<double>(col - 1) * c; };
  auto lly = [&](int row) { return y0 + static_cast<double>(grid_.nrows - row) * c; };
  const double a = ((yMajor ? y1 : x1) - (yMajor ? lly(r1) : llx(c1))) / c;
  const double b = ((yMajor ? x1 : y1) - (yMajor ? llx(c1) : lly(r1))) / c;
  const double e = ((yMajor ? y2 : x2) - (yMajor ? lly(r2) : llx(c2))) / c;

  // Major index: the column (x major, rising) or the row (y major, falling as y rises); minor
  // step: rising y lowers the row, rising x raises the column.
  const int majorStep = yMajor ? -1 : 1;
  const int minorStep = yMajor ? 1 : -1;
  int col = c1;
  int row = r1;
  int& major = yMajor ? row : col;
  int& minor = yMajor ? col : row;

  colhold_.clear();
  rowhold_.clear();
  try {
    const size_t bound = static_cast<size_t>(std::abs(c2 - c1)) + static_cast<size_t>(std::abs(r2 - r1)) + 4;
    colhold_.reserve(bound);
    rowhold_.reserve(bound);
  } catch (const std::bad_alloc&) {
    report_allocation(kRoutine, "colhold and rowhold arrays");
    return false;
  }

  bool ok = true;
  // After a span: one minor step forward (position above 1) or backward (below 0).
  auto cross = [&](double& m) {
    if (flat || !ok) return;
    if (m > 1.0) {
      minor += minorStep;
      ok = visit(col, row, value);
      m -= 1.0;
    } else if (m < 0.0) {
      minor -= minorStep;
      ok = visit(col, row, value);
      m += 1.0;
    }
  };

  // Start span: the minor position where the edge leaves it, but not beyond the edge's end.
  double m = b + s * (1.0 - a);
  const double d = b + minorDiff / c;
  m = minorDiff >= 0.0 ? std::min(m, d) : std::max(m, d);
  ok = visit(col, row, value);
  cross(m);

  const int majorEnd = yMajor ? r2 : c2;
  const long long spans = static_cast<long long>(majorEnd - major) * majorStep;
  for (long long i = 1; i < spans && ok; ++i) {
    major += majorStep;
    m += s;
    ok = visit(col, row, value);
    cross(m);
  }
  if (ok && (c2 != c1 || r2 != r1)) {
    major = majorEnd;
    // The end's minor position in the current minor cell; in the start's own major span the
    // clipped leaving position already is the end's.
    double pos = spans >= 1 ? m + s * e : m;
    ok = visit(col, row, value);
    cross(pos);
  }
  if (!ok) {
    writeFailed = true;  // SetI4Cell has reported it
    return false;
  }
  return true;
}

// Appends the edge's cells to the boundary list in the edge's own direction.
void PolygonTracer::hand_over(bool reversed) {
  try {
    // Grown geometrically, so a ring of many short edges costs linear time.
    const size_t need = cols.size() + colhold_.size();
    if (cols.capacity() < need) {
      const size_t grow = std::max(need, 2 * cols.capacity());
      cols.reserve(grow);
      rows.reserve(grow);
    }
  } catch (const std::bad_alloc&) {
    report_allocation(kRoutine, "ihold");
    return;
  }
  const size_t n = colhold_.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t i = reversed ? n - 1 - k : k;
    if (!cols.empty() && cols.back() == colhold_[i] && rows.back() == rowhold_[i]) continue;
    cols.push_back(colhold_[i]);
    rows.push_back(rowhold_[i]);
  }
}

void PolygonTracer::ScanFillPolygon(double x1, double y1, double x2, double y2, std::int32_t value) {
  if (writeFailed) return;
  if (!frame && !fit_to_cover(x1, y1, x2, y2)) return;
  if (hasTemplate_) move_ends_off_borders(x1, y1, x2, y2);
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  if (!end_cells(x1, y1, x2, y2, c1, r1, c2, r2)) return;
  bool reversed = false;
  if (!walk_edge(x1, y1, x2, y2, c1, r1, c2, r2, value, reversed)) return;
  hand_over(reversed);
}

}  // namespace kestrand
