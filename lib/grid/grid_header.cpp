#include "grid/grid_header.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr double kTolerance = kColRowTolerance;
constexpr const char* kClipLineRoutine = "clipLine in Grid_Module";
constexpr const char* kSetCellAccessRoutine = "SetCellAccess in Grid_Module";
constexpr const char* kSetRowAccessRoutine = "SetRowAccess in Grid_Module";

// A truncated cell number; points absurdly far from the grid (or NaN) must not overflow int.
int to_cell_number(double t) {
  if (std::isnan(t)) return -9999;
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int>::max() - 1);
  if (t > kLimit) return std::numeric_limits<int>::max() - 1;
  if (t < -kLimit) return -(std::numeric_limits<int>::max() - 1);
  return static_cast<int>(t);
}

}  // namespace

int GRID_HEADER::cellBytes() const {
  switch (cellType()) {
    case CellType::I1:
      return 1;
    case CellType::I2:
      return 2;
    case CellType::I4:
      return 4;
    case CellType::I8:
      return 8;
    case CellType::R4:
      return 4;
    case CellType::R8:
      return 8;
    case CellType::None:
      return 0;
  }
  return 0;
}

void GRID_HEADER::SetHeader(int ncols_in, int nrows_in, double xmin_in, double ymin_in, double cellsize_in) {
  sized = true;
  ncols = ncols_in;
  nrows = nrows_in;
  xmin = xmin_in;
  ymin = ymin_in;
  cellsize = cellsize_in;
  xmax = xmin + (static_cast<double>(ncols) - 1.0) * cellsize;
  ymax = ymin + (static_cast<double>(nrows) - 1.0) * cellsize;
}

// Points on a boundary belong to the cell east and north of it: the 1e-5 tolerance moves them
// there. Outside cells are numbered on from the grid (-1, -2 west and north; ncols + 1, nrows + 1
// east and south); 0 never occurs and no bound is applied.
void GRID_HEADER::GetColRow(double x, double y, int& col, int& row) const {
  double d = x - xmin + kTolerance;
  if (d >= 0.0) {
    col = to_cell_number(1.0 + std::trunc(d / cellsize));
  } else {
    col = to_cell_number(-1.0 + std::trunc(d / cellsize));
  }

  const double height = static_cast<double>(nrows) * cellsize;
  d = y - ymin + kTolerance;
  if (d >= 0.0 && d < height) {
    row = to_cell_number(static_cast<double>(nrows) - std::trunc(d / cellsize));
  } else if (d >= height) {
    row = to_cell_number(-1.0 - std::trunc((d - height) / cellsize));
  } else {
    const double below = ymin - y;
    double r = static_cast<double>(nrows) + std::trunc(below / cellsize);
    if (std::fmod(below, cellsize) > kTolerance) r += 1.0;
    row = to_cell_number(r);
  }
}

void GRID_HEADER::cell_position(double x, double y, int& col, int& row) const {
  GetColRow(x, y, col, row);
  const double dx = x - xmin + kTolerance;
  if (dx < 0.0) col = to_cell_number(1.0 + std::floor(dx / cellsize));
  const double dy = y - ymin + kTolerance;
  if (dy >= static_cast<double>(nrows) * cellsize) {
    row = to_cell_number(static_cast<double>(nrows) - std::floor(dy / cellsize));
  }
}

void GRID_HEADER::GetXY(int col, int row, double& x, double& y) const {
  const double c = static_cast<double>(col);
  const double r = static_cast<double>(row);
  x = col >= 1 ? xmin + (c - 1.0) * cellsize : xmin + c * cellsize;
  y = row >= 1 ? ymin + (static_cast<double>(nrows) - r) * cellsize : ymax + std::fabs(r) * cellsize;
}

float GRID_HEADER::CellArea() const {
  return static_cast<float>(cellsize * cellsize);
}

void GRID_HEADER::ConvertHeaderToFeet() {
  constexpr double kMetresPerFoot = 0.3048;
  xmin /= kMetresPerFoot;
  ymin /= kMetresPerFoot;
  xmax /= kMetresPerFoot;
  ymax /= kMetresPerFoot;
  cellsize /= kMetresPerFoot;
}

void frame_feet_to_metres(GRID_HEADER& h) {
  constexpr double kMetresPerFoot = 0.3048;
  h.xmin *= kMetresPerFoot;
  h.ymin *= kMetresPerFoot;
  h.xmax *= kMetresPerFoot;
  h.ymax *= kMetresPerFoot;
  h.cellsize *= kMetresPerFoot;
  h.convertedToMeters = true;
}

void GRID_HEADER::GetGridExtent(double& xmin_out, double& xmax_out, double& ymin_out,
                                double& ymax_out) const {
  xmin_out = xmin;
  xmax_out = xmax;
  ymin_out = ymin;
  ymax_out = ymax;
}

void GRID_HEADER::setStamps(const GridStamps& s) {
  createdBy = s.createdBy;
  version = s.version;
  compiledOn = s.compiledOn;
  createdOn = s.createdOn;
}

void GRID_HEADER::takeFrame(const GRID_HEADER& like) {
  ncols = like.ncols;
  nrows = like.nrows;
  xmin = like.xmin;
  ymin = like.ymin;
  xmax = like.xmax;
  ymax = like.ymax;
  cellsize = like.cellsize;
  units = like.units;
  convertedToMeters = like.convertedToMeters;
  setStamps(like.stamps());
}

// Clips a segment to the extent [xmin, xmax] x [ymin, ymax] (lower-left corners of the outer
// cells). An end inside keeps its place; an end outside is moved to where the segment crosses the
// extent's boundary. Crossings are only taken on the segment itself, so a segment that lies wholly
// outside the extent is left as it was even when its prolonged line crosses the grid. A vertical
// segment (equal x at both ends) crosses the south and north edges at its own x.
void GRID_HEADER::clipLine(LINESEGMENT_TYPE& s) const {
  s.col[0] = s.col[1] = s.row[0] = s.row[1] = -9999;

  auto inside = [this](double x, double y) { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; };
  const bool in1 = inside(s.x[0], s.y[0]);
  const bool in2 = inside(s.x[1], s.y[1]);
  if (in1) GetColRow(s.x[0], s.y[0], s.col[0], s.row[0]);
  if (in2) GetColRow(s.x[1], s.y[1], s.col[1], s.row[1]);
  if (in1 && in2) return;

  const bool vertical = s.x[0] == s.x[1];
  const double m = vertical ? 0.0 : (s.y[1] - s.y[0]) / (s.x[1] - s.x[0]);
  const double b = vertical ? 0.0 : s.y[0] - m * s.x[0];
  // The crossing with a vertical edge x = e, or with a horizontal edge y = e; false when the
  // segment's line has none there.
  auto at_x = [&](double e, double& y) {
    if (vertical) return false;
    y = m * e + b;
    return y >= ymin && y <= ymax;
  };
  auto at_y = [&](double e, double& x) {
    if (vertical) {
      x = s.x[0];
    } else {
      if (m == 0.0) return false;
      x = (e - b) / m;
    }
    return x >= xmin && x <= xmax;
  };

  if (in1 != in2) {
    const int e = in1 ? 1 : 0;
    double nx = 0.0, ny = 0.0;
    bool moved = false;
    const double ex = s.x[e], ey = s.y[e];
    if (ex < xmin && at_x(xmin, ny)) {
      nx = xmin;
      moved = true;
    } else if (ex > xmax && at_x(xmax, ny)) {
      nx = xmax;
      moved = true;
    }
    if (!moved && ey < ymin && at_y(ymin, nx)) {
      ny = ymin;
      moved = true;
    }
    if (!moved && at_y(ymax, nx)) {
      ny = ymax;
      moved = true;
    }
    if (moved) {
      s.x[e] = nx;
      s.y[e] = ny;
      GetColRow(nx, ny, s.col[e], s.row[e]);
      return;
    }
    report_now(1000,
               {.routine = kClipLineRoutine,
                .message = e == 0 ? "Cannot find intersection for P1" : "Cannot find intersection for P2"});
    return;
  }

  // Both ends outside: the first two crossings on the segment, edges tried west, east, south, north.
  const double lox = std::fmin(s.x[0], s.x[1]), hix = std::fmax(s.x[0], s.x[1]);
  const double loy = std::fmin(s.y[0], s.y[1]), hiy = std::fmax(s.y[0], s.y[1]);
  auto on_segment = [&](double x, double y) {
    return x >= lox - kTolerance && x <= hix + kTolerance && y >= loy - kTolerance && y <= hiy + kTolerance;
  };
  int replaced = 0;
  auto take = [&](double x, double y) {
    if (!on_segment(x, y)) return;
    s.x[replaced] = x;
    s.y[replaced] = y;
    GetColRow(x, y, s.col[replaced], s.row[replaced]);
    ++replaced;
  };
  double c = 0.0;
  if (at_x(xmin, c)) take(xmin, c);
  if (replaced < 2 && at_x(xmax, c)) take(xmax, c);
  if (replaced < 2 && at_y(ymin, c)) take(c, ymin);
  if (replaced < 2 && at_y(ymax, c)) take(c, ymax);
}

// Cell and row access of a scratch file: both layouts address the same bytes, so a switch reopens
// the file on the same unit. A grid in memory has nothing to switch.
static void switch_access(GRID_HEADER& g, bool toCells) {
  const char* routine = toCells ? kSetCellAccessRoutine : kSetRowAccessRoutine;
  if (!g.onDisk || (!toCells && g.rowAccess)) {
    g.status = 0;
    return;
  }
  g.status = -1;
  const int s = g.cellBytes();
  if (s == 0) {
    report_now(1000, {.routine = routine, .message = "Unknown grid type"});
    return;
  }
  if (toCells && g.cellAccess) {
    g.status = 0;
    return;
  }
  if (g.scratchUnit < 1) {
    const std::int64_t length = toCells ? s : static_cast<std::int64_t>(std::max(g.ncols, 0)) * s;
    int unit = -1;
    int st = -1;
    OpenBinaryScratchFile(st, &unit, &g.scratchFile,
                          static_cast<int>(std::min<std::int64_t>(length, std::numeric_limits<int>::max())),
                          std::nullopt, &g.scratch);
    g.scratchUnit = unit;
    if (st != 0 || unit < 1) {
      report_now(1000, {.routine = routine, .message = "OpenBinaryScratchFile failed"});
      return;
    }
  } else {
    const bool closed = g.scratch.close();
    if (!closed || !g.scratch.open_existing(trim_right(g.scratchFile), true)) {
      report_now(2, {.routine = routine, .fileName = g.scratchFile});
      return;
    }
  }
  g.cellAccess = toCells;
  g.rowAccess = !toCells;
  g.status = 0;
}

void GRID_HEADER::setCellAccess() {
  switch_access(*this, true);
}
void GRID_HEADER::setRowAccess() {
  switch_access(*this, false);
}

}  // namespace kestrand
