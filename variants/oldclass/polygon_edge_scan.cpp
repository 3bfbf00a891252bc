#include "variants/oldclass/polygon_edge_scan.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "inputfile/error_list.h"

namespace kestrand::oldclass {

namespace {

constexpr const char* kRasterizePolyRoutine = "RasterizePoly in DataTableModule";
constexpr double kOffLine = 0.00002;
constexpr std::int32_t kListStep = 100;

// The cells of one edge and how they are visited.
class EdgeScan {
 public:
  EdgeScan(PolygonScanHost& host, bool steep, bool flip, std::int32_t value)
      : host_(host), steep_(steep), flip_(flip), value_(value) {}

  // Visits the cell at primary index i and secondary index j with area `a` in a strip of width
  // `w`: the share on the edge's right-hand side goes into InGrid, the mark into igrid.
  void visit(int i, int j, double a, double w) {
    const double share = flip_ ? w - a : a;
    const int col = steep_ ? j : i;
    const int row = steep_ ? i : j;
    // A cell off the grid (possible only for ends moved off its west or south border) is passed over.
    if (!host_.igrid.inside(col, row)) return;
    host_.InGrid.AddR4(col, row, static_cast<float>(share));
    const float f = host_.InGrid.ExtractR4ValueColRow(col, row);
    host_.igrid.SetI4Cell(col, row, f >= 0.5f ? value_ : -value_);
    if (colhold.empty() || colhold.back() != col || rowhold.back() != row) {
      colhold.push_back(col);
      rowhold.push_back(row);
    }
  }

  std::vector<std::int32_t> colhold;
  std::vector<std::int32_t> rowhold;

 private:
  PolygonScanHost& host_;
  bool steep_;
  bool flip_;
  std::int32_t value_;
};

bool on_line(double v, double origin, double cellsize) {
  return std::fmod(v - origin, cellsize) == 0.0;
}

void report(const char* message) {
  report_now(200, {.routine = kRasterizePolyRoutine, .message = message});
}

// Ends on the template's cell lines move off them: the tests are on the raw ends (x0 .. y1), the
// moves on the clamped ends (X0 .. Y1).
void move_ends_off_lines(const PolygonScanHost& host, double x0, double y0, double x1, double y1, double& X0,
                         double& Y0, double& X1, double& Y1) {
  const kestrand::GRID_HEADER* t = host.templateHeader;
  if (t == nullptr || !(t->cellsize > 0.0)) return;
  auto onX = [&](double x) { return on_line(x, t->xmin, t->cellsize); };
  auto onY = [&](double y) { return on_line(y, t->ymin, t->cellsize); };
  if (x0 < x1) {
    if (onX(x1)) X1 -= kOffLine;
    if (y0 == y1 && onY(y0)) {
      Y0 -= kOffLine;
      Y1 = Y0;
    }
  } else if (x0 > x1) {
    if (onX(x0)) X0 -= kOffLine;
  }
  if (y0 < y1) {
    if (onY(y1)) Y1 -= kOffLine;
  } else if (y0 > y1) {
    if (onY(y0)) Y0 -= kOffLine;
    if (x0 == x1 && onX(x0)) {
      X0 -= kOffLine;
      X1 = X0;
    }
  }
}

// The edge's frame: primary axis x (index column), or y (index row) for a steep edge, the primary
// coordinate growing; the ends' coordinates and cells in that order, the steps, the slope and the
// lower-left corners of the start and end cells.
struct ScanFrame {
  bool steep = false;
  bool reversed = false;
  bool flip = false;
  double p0 = 0.0, s0 = 0.0, p1 = 0.0, s1 = 0.0;
  int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
  int sstep = 0, pstep = 0;
  bool zeroLength = false;
  double m = 0.0;
  double pStart = 0.0, sStart = 0.0, pEnd = 0.0;
};

// The end cells and the frame of the edge from (X0, Y0) to (X1, Y1). False when an end lies off
// the grid (the grid's status then tells it).
bool frame_edge(I4GRID_TYPE& g, double X0, double Y0, double X1, double Y1, ScanFrame& f) {
  int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
  g.GetColRow(X0, Y0, col0, row0);
  if (g.status != 0) return false;
  g.GetColRow(X1, Y1, col1, row1);
  if (g.status != 0) return false;

  const bool steep = std::fabs(Y1 - Y0) > std::fabs(X1 - X0);
  double p0 = steep ? Y0 : X0, s0 = steep ? X0 : Y0, p1 = steep ? Y1 : X1, s1 = steep ? X1 : Y1;
  int i0 = steep ? row0 : col0, j0 = steep ? col0 : row0, i1 = steep ? row1 : col1, j1 = steep ? col1 : row1;
  const bool reversed = p1 < p0;
  if (reversed) {
    std::swap(p0, p1);
    std::swap(s0, s1);
    std::swap(i0, i1);
    std::swap(j0, j1);
  }
  f.steep = steep;
  f.reversed = reversed;
  f.flip = steep != reversed;
  f.p0 = p0, f.s0 = s0, f.p1 = p1, f.s1 = s1;
  f.i0 = i0, f.j0 = j0, f.i1 = i1, f.j1 = j1;
  f.sstep = steep ? 1 : -1;
  f.pstep = i1 >= i0 ? 1 : -1;
  f.zeroLength = p1 == p0;
  f.m = f.zeroLength ? 0.0 : (s1 - s0) / (p1 - p0);

  // Lower-left corners of the start and end cells.
  double xs = 0.0, ys = 0.0, xe = 0.0, ye = 0.0;
  g.GetXY(steep ? j0 : i0, steep ? i0 : j0, xs, ys);
  g.GetXY(steep ? j1 : i1, steep ? i1 : j1, xe, ye);
  f.pStart = steep ? ys : xs;
  f.sStart = steep ? xs : ys;
  f.pEnd = steep ? ye : xe;
  return true;
}

// Visits the edge's cells column by column along the primary axis, each with its share of area:
// the start column, the interior columns and the end column. `c` is the cell size.
void scan_columns(EdgeScan& scan, const ScanFrame& f, double c) {
  const double p0 = f.p0, s0 = f.s0, p1 = f.p1, s1 = f.s1, m = f.m;
  const int i0 = f.i0, j0 = f.j0, i1 = f.i1, j1 = f.j1, sstep = f.sstep, pstep = f.pstep;

  // Offsets in cells.
  const double us = (p0 - f.pStart) / c;
  const double vs = (s0 - f.sStart) / c;
  const double ue = (p1 - f.pEnd) / c;
  const bool sameCell = i0 == i1 && j0 == j1;

  // Start column: e is the edge's height where it leaves the column (or ends).
  const double eEnd = vs + (s1 - s0) / c;
  double e = eEnd;
  if (!f.zeroLength) {
    const double eFar = vs + m * (1.0 - us);
    e = s1 >= s0 ? std::min(eFar, eEnd) : std::max(eFar, eEnd);
  }
  int j = j0;
  double b = 0.0;
  double a = 0.0;
  if (e > 1.0) {
    const double uc = 1.0 - std::fabs((e - 1.0) / m);
    scan.visit(i0, j0, 1.0 - uc + (1.0 + vs) * (uc - us) / 2.0, 1.0 - us);
    j = j0 + sstep;
    if (!(i1 == i0 && j == j1)) {
      scan.visit(i0, j, (e - 1.0) * (1.0 - uc) / 2.0, 1.0);
      b = e - 1.0;
    } else {
      a = uc;
    }
  } else if (e < 0.0) {
    const double t = std::fabs(vs / m);
    scan.visit(i0, j0, vs * t / 2.0, 1.0 - us);
    const double ud = us + t;
    j = j0 - sstep;
    if (!(i1 == i0 && j == j1)) {
      scan.visit(i0, j, ud + (1.0 - ud) * (2.0 + e) / 2.0, 1.0);
      b = 1.0 + e;
    } else {
      b = 1.0;
      a = ud;
    }
  } else {
    scan.visit(i0, j0, (1.0 - us) * (vs + e) / 2.0, 1.0 - us);
    b = e;
  }

  // Interior columns.
  if (std::abs(i1 - i0) > 1) {
    for (int i = i0 + pstep; i != i1; i += pstep) {
      const double q = b + m;
      if (q > 1.0) {
        const double xc = 1.0 - std::fabs((q - 1.0) / m);
        scan.visit(i, j, (1.0 - xc) + (1.0 + b) * xc / 2.0, 1.0);
        scan.visit(i, j + sstep, (q - 1.0) * (1.0 - xc) / 2.0, 1.0);
        j += sstep;
        b = q - 1.0;
      } else if (q < 0.0) {
        const double xd = std::fabs(b / m);
        scan.visit(i, j, b * xd / 2.0, 1.0);
        scan.visit(i, j - sstep, xd + (1.0 - xd) * (2.0 + q) / 2.0, 1.0);
        j -= sstep;
        b = q + 1.0;
      } else {
        scan.visit(i, j, (b + q) / 2.0, 1.0);
        b = q;
      }
      a = 0.0;
    }
  }

  // End column.
  if (!sameCell) {
    const double q = b + m * (ue - a);
    if (q > 1.0) {
      const double xsx = (1.0 - b) / m;
      scan.visit(i1, j, 1.0 - xsx + (1.0 + b) * xsx / 2.0, 1.0);
      scan.visit(i1, j + sstep, (ue - xsx) * (q - 1.0) / 2.0, ue);
    } else if (q < 0.0) {
      const double xsx = std::fabs(b / m);
      scan.visit(i1, j, b * xsx / 2.0, 1.0);
      scan.visit(i1, j - sstep, xsx + (ue - xsx) * (2.0 + q) / 2.0, ue);
    } else {
      scan.visit(i1, j, a * b + (ue - a) * (q + b) / 2.0, ue);
    }
  }
}

// The edge's cells go to the polygon's list in the edge's own direction; the list grows in steps
// of 100 as needed.
void hand_over(PolygonScanHost& host, const EdgeScan& scan, bool reversed) {
  const auto n = static_cast<std::int32_t>(scan.colhold.size());
  try {
    const auto count = static_cast<std::int32_t>(host.cols.size());
    while (host.capacity < count + n) {
      host.cols.reserve(static_cast<size_t>(host.capacity) + kListStep);
      host.rows.reserve(static_cast<size_t>(host.capacity) + kListStep);
      host.capacity += kListStep;
    }
    host.status = 0;
  } catch (const std::bad_alloc&) {
    host.status = 1;
    report("ihold");
    return;
  }
  for (std::int32_t k = 0; k < n; ++k) {
    const size_t at = static_cast<size_t>(reversed ? n - 1 - k : k);
    const std::int32_t cc = scan.colhold[at];
    const std::int32_t rr = scan.rowhold[at];
    if (!host.cols.empty() && host.cols.back() == cc && host.rows.back() == rr) continue;
    host.cols.push_back(cc);
    host.rows.push_back(rr);
  }
}

}  // namespace

void ScanFillPolygon(PolygonScanHost& host, double x0, double y0, double x1, double y1, std::int32_t value) {
  I4GRID_TYPE& g = host.igrid;

  // Clamp each coordinate to the lower-left corners of the grid's cells.
  double X0 = std::clamp(x0, g.xmin, g.xmax);
  double X1 = std::clamp(x1, g.xmin, g.xmax);
  double Y0 = std::clamp(y0, g.ymin, g.ymax);
  double Y1 = std::clamp(y1, g.ymin, g.ymax);
  move_ends_off_lines(host, x0, y0, x1, y1, X0, Y0, X1, Y1);

  ScanFrame f;
  if (!frame_edge(g, X0, Y0, X1, Y1, f)) return;

  // The edge's cell lists.
  EdgeScan scan(host, f.steep, f.flip, value);
  try {
    scan.colhold.reserve(kListStep);
    scan.rowhold.reserve(kListStep);
    host.status = 0;
  } catch (const std::bad_alloc&) {
    host.status = 1;
    report("colhold and rowhold arrays");
    return;
  }
  scan_columns(scan, f, g.cellsize);
  hand_over(host, scan, f.reversed);
}

}  // namespace kestrand::oldclass
