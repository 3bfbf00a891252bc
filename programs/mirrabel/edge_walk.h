// The segment work of the channel-edge mapper, shared by its numbering and recording passes: the
// snapping of vertices onto grid lines, the cell of a vertex, and `trace_segment`, which follows one
// segment from its start cell across every grid line to its end cell and calls an action for each
// place the line meets a cell (start, every crossing, end). Both passes call it, so they meet the
// same cells in the same order. Map units throughout; columns count from 1 in the west, rows from 1
// in the north, the border ring being columns 0 and NCOLS + 1 and rows 0 and NROWS + 1.
#pragma once

#include <cmath>
#include <cstdint>

namespace kestrand::mirrabel {

// Closeness tolerance in map units, and its square for distance tests.
inline constexpr double ZERO = 0.01;
inline constexpr double ZERO2 = ZERO * ZERO;
// The "no grid line ahead" sentinel of a segment that does not move in x (or y).
inline constexpr double kFarLine = 1.0E30;

// The grid frame the segments are laid over; CS is the 4-byte cell size widened.
struct EdgeGeometry {
  std::int32_t NCOLS = 0;
  std::int32_t NROWS = 0;
  double XLL = 0.0;
  double YLL = 0.0;
  double CS = 0.0;
  double XMAX = 0.0;
  double YMAX = 0.0;
};

// Snaps v onto the nearest grid line of origin o when it lies within ZERO of one, on either side
// of the line and on either side of the origin alike (the remainder of flooring division, never
// negative); true when it was snapped. k of the line is held as a 4-byte real. A vertex farther
// than ZERO beyond the frame's edge stays where it is, on every side, so the domain test refuses it.
inline bool snap_to_grid_line(double& v, double o, double cs) {
  const double k = std::floor((v - o) / cs);
  const double d = (v - o) - k * cs;
  if (d < ZERO) {
    v = o + static_cast<double>(static_cast<float>(k)) * cs;
    return true;
  }
  if (cs - d < ZERO) {
    v = o + static_cast<double>(static_cast<float>(k + 1.0)) * cs;
    return true;
  }
  return false;
}

// Cell of a point before the direction rule: a point on a vertical line falls east of it, one on a
// horizontal line north of it. The point must lie within the grid's outer frame.
inline std::int32_t vertex_col(const EdgeGeometry& g, double x) {
  return static_cast<std::int32_t>((x - g.XLL) / g.CS) + 1;
}
inline std::int32_t vertex_row(const EdgeGeometry& g, double y) {
  return g.NROWS - static_cast<std::int32_t>((y - g.YLL) / g.CS);
}

// One segment after snapping, with its set-up values.
struct EdgeSegment {
  double X1 = 0.0, Y1 = 0.0, X2 = 0.0, Y2 = 0.0;
  bool P1X = false, P1Y = false, P2X = false, P2Y = false;
  double DX = 0.0, DY = 0.0, S0 = 0.0;
  std::int32_t DC = 1, DR = -1;
  // The line as y = A x + B and x = C y + D; set only when DX and DY are both non-zero.
  double A = 0.0, B = 0.0, C = 0.0, D = 0.0;

  // DX, DY and S0 from the two vertices.
  void measure() {
    DX = X2 - X1;
    DY = Y2 - Y1;
    S0 = DX * DX + DY * DY;
  }
  // Steps and line coefficients (after measure()).
  void set_up() {
    DC = DX >= 0.0 ? 1 : -1;
    DR = DY >= 0.0 ? -1 : 1;
    if (DX != 0.0 && DY != 0.0) {
      A = DY / DX;
      B = Y1 - A * X1;
      C = 1.0 / A;
      D = -B / A;
    }
  }
};

// Follows one segment. The action receives, in order: `start(col, row)` for the start cell (before
// anything is appended to it), then `append(col, row, x, y, code)` for the start record (a part's
// first segment, or a start on a grid line), each crossing's leave and enter records, and the end
// record, with cell-local x, y and the edge code. Every loop pass moves one grid line further away
// from the start, so the walk ends after one pass per grid line the segment crosses.
template <typename Action>
void trace_segment(const EdgeGeometry& g, const EdgeSegment& s, bool first_segment, Action& act) {
  const double cs = g.CS;
  // Start cell: on a grid line, the cell on the segment's own side.
  std::int32_t col = vertex_col(g, s.X1);
  std::int32_t row = vertex_row(g, s.Y1);
  if (s.P1X && s.DX < 0.0) col -= 1;
  if (s.P1Y && s.DY < 0.0) row += 1;
  act.start(col, row);
  if (first_segment || s.P1X || s.P1Y) {
    const double x = (s.X1 - g.XLL) / cs - (col - 1);
    const double y = (s.Y1 - g.YLL) / cs - (g.NROWS - row);
    const std::int32_t code = s.P1X ? s.DC + 2 : (s.P1Y ? 3 - s.DR : 0);
    act.append(col, row, x, y, code);
  }
  double xnext = s.DX != 0.0 ? (col - 0.5 + 0.5 * s.DC) * cs + g.XLL : kFarLine;
  double ynext = s.DY != 0.0 ? (g.NROWS - row + 0.5 - 0.5 * s.DR) * cs + g.YLL : kFarLine;
  double X = s.X1;
  double Y = s.Y1;
  const bool sloped = s.DX != 0.0 && s.DY != 0.0;

  // Cell walk: always across the nearer grid line; a tie goes to the vertical line.
  for (;;) {
    if (sloped) {
      X = (ynext - s.B) / s.A;
      Y = (xnext - s.D) / s.C;
    }
    const double sy = (X - s.X1) * (X - s.X1) + (ynext - s.Y1) * (ynext - s.Y1);
    const double sx = (xnext - s.X1) * (xnext - s.X1) + (Y - s.Y1) * (Y - s.Y1);
    if (sy < sx) {
      if (sy > s.S0 - ZERO2) break;
      const double this_x = (X - g.XLL) / cs - (col - 1);
      const bool north = s.DR == -1;
      if (sy > ZERO2) act.append(col, row, this_x, north ? 1.0 : 0.0, north ? -2 : -4);
      if (std::fabs(s.S0 - sy) > ZERO2) {
        row += s.DR;
        act.append(col, row, this_x, north ? 0.0 : 1.0, north ? 4 : 2);
      }
      ynext = s.DY >= 0.0 ? ynext + cs : ynext - cs;
    } else {
      if (sx > s.S0 - ZERO2) break;
      const double this_y = (Y - g.YLL) / cs - (g.NROWS - row);
      const bool east = s.DC == 1;
      if (sx > ZERO2) act.append(col, row, east ? 1.0 : 0.0, this_y, east ? -1 : -3);
      if (std::fabs(s.S0 - sx) > ZERO2) {
        col += s.DC;
        act.append(col, row, east ? 0.0 : 1.0, this_y, east ? 3 : 1);
      }
      xnext = s.DX >= 0.0 ? xnext + cs : xnext - cs;
    }
  }

  // Segment end: the end cell afresh from the end vertex, on a grid line the cell the segment
  // arrives in; a vertex on a line is recorded as leaving there, one inside a cell with code 0.
  std::int32_t c2 = vertex_col(g, s.X2);
  std::int32_t r2 = vertex_row(g, s.Y2);
  if (s.P2X && s.DX > 0.0) c2 -= 1;
  if (s.P2Y && s.DY > 0.0) r2 += 1;
  const double x = (s.X2 - g.XLL) / cs - (c2 - 1);
  const double y = (s.Y2 - g.YLL) / cs - (g.NROWS - r2);
  std::int32_t code = 0;
  if (s.P2X)
    code = s.DX != 0.0 ? s.DC - 2 : -3;
  else if (s.P2Y)
    code = s.DY != 0.0 ? -3 - s.DR : -4;
  act.append(c2, r2, x, y, code);
}

}  // namespace kestrand::mirrabel
