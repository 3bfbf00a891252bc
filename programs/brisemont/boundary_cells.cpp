// The boundary cells of one basin polygon: points snapped onto cell lines, each segment walked
// across the cell lines it crosses, and the crossings and vertices recorded in the cells' records.
// The walk keeps its exact arithmetic and tie rule (a crossing through a cell corner is taken as
// the vertical line first), since which cells are met, and in what order, follows from them.
#include "brisemont/boundary_cells.h"

#include <cmath>
#include <limits>

#include "platform/endian.h"

namespace kestrand::brisemont {

void AppendCellPoint(BOUNDARYCELL_TYPE& record, double x, double y, std::int32_t side) {
  if (record.n >= record.nmax) record.nmax += 2;
  record.x.push_back(x);
  record.y.push_back(y);
  record.side.push_back(side);
  ++record.n;
}

namespace {

// floor of a cell quotient, held within +-2^40 cells (NaN at the low bound): such a cell lies off
// every window.
std::int64_t cell_floor(double q) {
  constexpr double kLimit = 1099511627776.0;
  if (!(q > -kLimit)) return -static_cast<std::int64_t>(kLimit);
  if (q > kLimit) return static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(std::floor(q));
}

}  // namespace

double snap_coordinate(double v, double origin, double cellsize, bool& onLine) {
  onLine = false;
  const double offset = v - origin;
  double r = 0.0;
  double k = 0.0;
  if (offset >= 0.0) {
    // Inside the grid: the remainder with the quotient truncated toward zero.
    r = std::fmod(offset, cellsize);
    k = std::trunc(offset / cellsize);
  } else {
    // West or south of the grid: the remainder above the cell line below (floor).
    r = std::fmod(offset, cellsize);
    if (r < 0.0) r += cellsize;
    k = std::floor(offset / cellsize);
  }
  if (r < kSnapTolerance) {
    onLine = true;
    return k * cellsize + origin;
  }
  if (cellsize - r < kSnapTolerance) {
    onLine = true;
    return (k + 1.0) * cellsize + origin;
  }
  return v;
}

bool read_polygon_points(const BasinRecord& basin, ByteFile& shp, PolygonPoints& points, std::int64_t& end) {
  points = PolygonPoints();
  const std::int64_t nParts = basin.N_PARTS;
  const std::int64_t nPoints = basin.N_POINTS;
  std::int64_t pos = basin.SHP_POS;
  end = pos;
  if (nParts <= 0) return nParts == 0;
  if (nPoints < 0 || !shp.holds(pos, 4 * nParts + 16 * nPoints)) return false;
  points.PART_START.resize(static_cast<std::size_t>(nParts + 1));
  for (std::int64_t p = 0; p < nParts; ++p) {
    std::int32_t start = 0;
    if (!shp.le_i32(pos, start)) return false;
    pos += 4;
    // Parts follow one another from the first point: the first starts at 0, none goes back.
    if (start < 0 || start > nPoints || (p == 0 && start != 0) ||
        (p > 0 && start + 1 < points.PART_START[static_cast<std::size_t>(p - 1)]))
      return false;
    points.PART_START[static_cast<std::size_t>(p)] = start + 1;
  }
  points.PART_START[static_cast<std::size_t>(nParts)] = static_cast<std::int32_t>(nPoints + 1);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(16 * nPoints));
  if (nPoints > 0 && !shp.read(pos, bytes.data(), bytes.size())) return false;
  points.x.resize(static_cast<std::size_t>(nPoints));
  points.y.resize(static_cast<std::size_t>(nPoints));
  for (std::int64_t i = 0; i < nPoints; ++i) {
    points.x[static_cast<std::size_t>(i)] = get_le<double>(&bytes[static_cast<std::size_t>(16 * i)]);
    points.y[static_cast<std::size_t>(i)] = get_le<double>(&bytes[static_cast<std::size_t>(16 * i + 8)]);
  }
  end = pos + 16 * nPoints;
  return true;
}

BasinCells::BasinCells(const GridGeometry& grid, const BasinWindow& window)
    : grid_(grid), window_(window), width_(window.MAX_COL - window.MIN_COL + 1) {
  const std::int64_t height = window.MAX_ROW - window.MIN_ROW + 1;
  const std::size_t cells = width_ > 0 && height > 0 ? static_cast<std::size_t>(width_ * height) : 0;
  index_.assign(cells, 0);
  fraction_.assign(cells, 0.0f);
}

BOUNDARYCELL_TYPE& BasinCells::NewBoundaryCell(std::int64_t col, std::int64_t row) {
  BASIN_COL.push_back(col);
  BASIN_ROW.push_back(row);
  BOUNDARY_CELL.emplace_back();
  CELL_INDEX(col, row) = N_CELLS();
  BOUNDARY_CELL.back().x.reserve(2);
  BOUNDARY_CELL.back().y.reserve(2);
  BOUNDARY_CELL.back().side.reserve(2);
  return BOUNDARY_CELL.back();
}

BOUNDARYCELL_TYPE& BasinCells::record_of(std::int64_t col, std::int64_t row) {
  const std::int32_t k = CELL_INDEX(col, row);
  if (k < 1) return NewBoundaryCell(col, row);
  return BOUNDARY_CELL[static_cast<std::size_t>(k - 1)];
}

namespace {

struct Point {
  double x = 0.0;
  double y = 0.0;
  bool X_ON_LINE = false;
  bool Y_ON_LINE = false;
};

// One segment's quantities and the recording of its cells.
class SegmentTracer {
 public:
  explicit SegmentTracer(BasinCells& cells) : cells_(cells), g_(cells.grid()) {}

  // Records one segment; false when a cell it touches lies outside the window's inner ring.
  bool trace(const Point& p0, const Point& p1, bool firstOfPart);

 private:
  // The base cell of a point: east of a vertical line, north of a horizontal one.
  std::int64_t base_col(double x) const { return cell_floor((x - g_.xllcorner) / g_.cellsize) + 1; }
  std::int64_t base_row(double y) const { return g_.nrows - cell_floor((y - g_.yllcorner) / g_.cellsize); }
  // Cells the boundary may touch: one cell inside the window all round, so that every corner mark
  // and every seed of a corner lies in the window.
  bool usable(std::int64_t col, std::int64_t row) const {
    const BasinWindow& w = cells_.window();
    return col > w.MIN_COL && col < w.MAX_COL && row > w.MIN_ROW && row < w.MAX_ROW;
  }
  // The corner rule: the cell on the left of the direction of travel at a grid-corner vertex.
  void mark_corner(const Point& p, double dx, double dy) {
    std::int64_t col = base_col(p.x), row = base_row(p.y);
    if (dy >= 0.0) {
      col -= 1;
      if (dx <= 0.0) row += 1;
    } else if (dx < 0.0) {
      row += 1;
    }
    std::int32_t& k = cells_.CELL_INDEX(col, row);
    if (k == 0) k = -1;
  }
  double fraction_x(double x, std::int64_t col) const {
    return (x - g_.xllcorner) / g_.cellsize - static_cast<double>(col - 1);
  }
  double fraction_y(double y, std::int64_t row) const {
    return (y - g_.yllcorner) / g_.cellsize - static_cast<double>(g_.nrows - row);
  }

  BasinCells& cells_;
  const GridGeometry& g_;
};

bool SegmentTracer::trace(const Point& p0, const Point& p1, bool firstOfPart) {
  const double x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
  const double dx = x1 - x0, dy = y1 - y0;
  const double L2 = dx * dx + dy * dy;
  const int sx = dx >= 0.0 ? 1 : -1;
  const int sy = dy >= 0.0 ? 1 : -1;
  // The segment's line: y = m x + b, and x = (y - b) / m; y at a vertical line is (x - u) / w.
  const bool sloped = dx != 0.0 && dy != 0.0;
  double m = 0.0, b = 0.0, u = 0.0, w = 0.0;
  if (dx != 0.0) {
    m = dy / dx;
    b = y0 - x0 * m;
    if (dy != 0.0 && m != 0.0) {
      u = 0.0 - b / m;
      w = 1.0 / m;
    }
  }
  const double cs = g_.cellsize;

  // A segment whose end cell lies outside the window fails whatever the walk meets; it is refused
  // before the walk, whose steps could not advance on a point far off the grid (its quantities
  // overflow there).
  {
    std::int64_t endCol = base_col(x1), endRow = base_row(y1);
    if (p1.X_ON_LINE && dx > 0.0) endCol -= 1;
    if (p1.Y_ON_LINE && dy > 0.0) endRow += 1;
    if (!usable(endCol, endRow) || !std::isfinite(L2)) return false;
  }

  // Start cell: a start point on a line belongs to the cell the segment enters.
  if (p0.X_ON_LINE && p0.Y_ON_LINE) {
    if (!usable(base_col(x0), base_row(y0))) return false;
    mark_corner(p0, dx, dy);
  }
  std::int64_t col = base_col(x0), row = base_row(y0);
  if (p0.X_ON_LINE && dx < 0.0) col -= 1;
  if (p0.Y_ON_LINE && dy < 0.0) row += 1;
  if (!usable(col, row)) return false;
  {
    BOUNDARYCELL_TYPE& start = cells_.record_of(col, row);
    if (firstOfPart || p0.X_ON_LINE || p0.Y_ON_LINE) {
      std::int32_t side = 0;
      if (p0.X_ON_LINE) {
        side = dx < 0.0 ? 1 : 3;
      } else if (p0.Y_ON_LINE) {
        side = dy < 0.0 ? 2 : 4;
      }
      AppendCellPoint(start, fraction_x(x0, col), fraction_y(y0, row), side);
    }
  }

  // WalkSegment: the next vertical line xv and horizontal line yh ahead of the start point.
  double xv = dx == 0.0 ? 1e10
                        : (sx > 0 ? g_.xllcorner + static_cast<double>(col) * cs
                                  : g_.xllcorner + static_cast<double>(col - 1) * cs);
  double yh = dy == 0.0 ? 1e10
                        : (sy > 0 ? g_.yllcorner + static_cast<double>(g_.nrows - row + 1) * cs
                                  : g_.yllcorner + static_cast<double>(g_.nrows - row) * cs);
  double xh = x0, yv = y0;
  // Every step moves one line a cell farther, so a finite segment needs at most this many steps.
  const double steps = std::fabs(dx) / cs + std::fabs(dy) / cs + 8.0;
  for (double step = 0.0; step < steps; step += 1.0) {
    if (sloped) {
      xh = (yh - b) / m;
      yv = (xv - u) / w;
    }
    const double dH = (xh - x0) * (xh - x0) + (yh - y0) * (yh - y0);
    const double dV = (yv - y0) * (yv - y0) + (xv - x0) * (xv - x0);
    const bool horizontal = dH < dV;
    const double d = horizontal ? dH : dV;
    if (d > L2 - kSquaredTolerance) break;
    if (horizontal) {
      const double f = fraction_x(xh, col);
      if (d > kSquaredTolerance)
        AppendCellPoint(cells_.record_of(col, row), f, sy > 0 ? 1.0 : 0.0, sy > 0 ? -2 : -4);
      if (std::fabs(L2 - d) > kSquaredTolerance) {
        row -= sy;
        if (!usable(col, row)) return false;
        AppendCellPoint(cells_.record_of(col, row), f, sy > 0 ? 0.0 : 1.0, sy > 0 ? 4 : 2);
      }
      yh += static_cast<double>(sy) * cs;
    } else {
      const double f = fraction_y(yv, row);
      if (d > kSquaredTolerance)
        AppendCellPoint(cells_.record_of(col, row), sx > 0 ? 1.0 : 0.0, f, sx > 0 ? -1 : -3);
      if (std::fabs(L2 - d) > kSquaredTolerance) {
        col += sx;
        if (!usable(col, row)) return false;
        AppendCellPoint(cells_.record_of(col, row), sx > 0 ? 0.0 : 1.0, f, sx > 0 ? 3 : 1);
      }
      xv += static_cast<double>(sx) * cs;
    }
  }

  // End cell: an end point on a line belongs to the cell the segment comes from.
  if (p1.X_ON_LINE && p1.Y_ON_LINE) {
    if (!usable(base_col(x1), base_row(y1))) return false;
    mark_corner(p1, dx, dy);
  }
  col = base_col(x1);
  row = base_row(y1);
  if (p1.X_ON_LINE && dx > 0.0) col -= 1;
  if (p1.Y_ON_LINE && dy > 0.0) row += 1;
  if (!usable(col, row)) return false;
  std::int32_t side = 0;
  if (p1.X_ON_LINE) {
    side = dx > 0.0 ? -1 : -3;
  } else if (p1.Y_ON_LINE) {
    side = dy > 0.0 ? -2 : -4;
  }
  AppendCellPoint(cells_.record_of(col, row), fraction_x(x1, col), fraction_y(y1, row), side);
  return true;
}

}  // namespace

bool trace_boundary(const PolygonPoints& points, BasinCells& cells) {
  const GridGeometry& g = cells.grid();
  SegmentTracer tracer(cells);
  auto read = [&](std::size_t i) {
    Point p;
    p.x = snap_coordinate(points.x[i], g.xllcorner, g.cellsize, p.X_ON_LINE);
    p.y = snap_coordinate(points.y[i], g.yllcorner, g.cellsize, p.Y_ON_LINE);
    return p;
  };
  const std::size_t nParts = points.PART_START.empty() ? 0 : points.PART_START.size() - 1;
  for (std::size_t part = 0; part < nParts; ++part) {
    const std::size_t first = static_cast<std::size_t>(points.PART_START[part] - 1);
    const std::size_t next = static_cast<std::size_t>(points.PART_START[part + 1] - 1);
    if (first >= next) continue;  // a part without points
    Point kept = read(first);
    if (!std::isfinite(kept.x) || !std::isfinite(kept.y)) return false;
    bool firstSegment = true;
    for (std::size_t i = first + 1; i < next; ++i) {
      const Point p = read(i);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
      const double ddx = p.x - kept.x, ddy = p.y - kept.y;
      if (ddx * ddx + ddy * ddy <= kSquaredTolerance) continue;  // too close: no segment
      if (!tracer.trace(kept, p, firstSegment)) return false;
      firstSegment = false;
      kept = p;
    }
  }
  return true;
}

}  // namespace kestrand::brisemont
