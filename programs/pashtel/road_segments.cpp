// Road segments at DEM-cell edges and the road-segment table.
#include "pashtel/road_segments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "channel/inflow/wings.h"
#include "datatable/table_open.h"
#include "grid/grid_access.h"
#include "grid/grid_statistics.h"
#include "inputfile/field_entry.h"
#include "pashtel/road_ids.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand::pashtel {

namespace {

// The cutting tolerance and the "never" crossing distance, single-precision constants used in
// double precision.
constexpr double kEps = static_cast<double>(1.0e-7f);
// Stands in for the edge that a horizontal or vertical piece cannot reach. Its square, about 1e60,
// is still finite in double precision and far above any squared piece length, so that crossing is
// not taken.
constexpr double kFar = static_cast<double>(1.0e30f);

// Follows one straight piece at a time, keeping the current cell (c, r) and the next vertical and
// horizontal edge ahead. `out` refers to the caller's vector, so kept segments appear there
// directly.
struct Cutter {
  const R4GRID_TYPE& elev;
  float zmin;
  std::vector<ROADSEGMENT_TYPE>& out;
  double xll, yll, cs;
  int nrows;

  float z(double x, double y) const { return ExtractR4ValueXY(elev, x, y, false); }
  // Compares with the grid's smallest valid elevation, so a no-data value must lie below it to be
  // rejected. A NaN also fails the test.
  bool valid(double x, double y) const { return z(x, y) >= zmin; }

  // Cuts the piece P->Q of road record `record`. The next vertical and horizontal edges advance one
  // cell size per crossing; the nearer crossing (the vertical one on a tie) ends the open segment.
  void cut(std::int64_t record, double px, double py, double qx, double qy) {
    const double dx = qx - px;
    const double dy = qy - py;
    // Squared length; crossings are compared by squared distance, which avoids square roots.
    const double L2 = dx * dx + dy * dy;
    const double sx = dx < 0.0 ? -1.0 : 1.0;
    const double sy = dy < 0.0 ? -1.0 : 1.0;
    // The line is held in two forms: y = m * x + b, and x = w * y + x0. Both are set just for
    // slanting pieces, where neither division is by zero.
    double m = 0.0, b = 0.0, x0 = 0.0, w = 0.0;
    if (dx != 0.0) {
      m = dy / dx;
      b = py - m * px;
      if (dy != 0.0) {
        x0 = -(b / m);
        w = 1.0 / m;
      }
    }
    int c = 0, r = 0;
    elev.GetColRow(px, py, c, r);
    const int isx = dx < 0.0 ? -1 : 1;
    const int isy = dy < 0.0 ? -1 : 1;
    // The edge ahead in the direction of travel. With xll 0, cell size 10 and column 3, going east
    // gives 30 and going west gives 20.
    auto xedge = [&] { return xll + cs * (c - 0.5 + 0.5 * sx); };
    // Rows count from the north, so the height is taken from nrows - r. With yll 0, cell size 10,
    // 100 rows and row 98, going north gives 30 and going south gives 20.
    auto yedge = [&] { return yll + cs * (nrows - r + 0.5 + 0.5 * sy); };
    double xe = kFar, ye = kFar;
    if (dx != 0.0) {
      xe = xedge();
      // A piece that starts on the edge ahead already belongs to the next cell. Starting at x = 30
      // eastward with column 3, the column becomes 4 and the next edge 40; otherwise the first
      // crossing would have no length.
      if (std::fabs(xe - px) < kEps) {
        c += isx;
        xe = xedge();
      }
    }
    if (dy != 0.0) {
      ye = yedge();
      if (std::fabs(ye - py) < kEps) {
        r -= isy;
        ye = yedge();
      }
    }
    ROADSEGMENT_TYPE open;
    // Captures c and r by reference, so it must run after they have been moved to the new cell.
    auto start = [&](double x, double y) {
      open = ROADSEGMENT_TYPE{};
      open.column = c;
      open.row = r;
      open.roadRecord = record;
      open.x[0] = x;
      open.y[0] = y;
    };
    start(px, py);
    // These starting values stay in force for horizontal and vertical pieces, where the crossing's
    // other coordinate is constant.
    double xh = px, yv = py;
    for (;;) {
      if (dx != 0.0 && dy != 0.0) {
        xh = (ye - b) / m;
        yv = (xe - x0) / w;
      }
      // Distances are measured from P, not from the open segment's start, so they can be compared
      // directly with L2. With cell size 10, P (5, 5) and Q (25, 5), the crossings at x = 10 and
      // 20 are taken (25 and 225 against 400) and the one at 30 (625) ends the loop, leaving 20 to
      // 25 as the last segment.
      const double Dh = (xh - px) * (xh - px) + (ye - py) * (ye - py);
      const double Dv = (xe - px) * (xe - px) + (yv - py) * (yv - py);
      double cx = 0.0, cy = 0.0;
      // `!(D < L2)` also ends the piece on a NaN distance, where D >= L2 alone would loop forever.
      if (Dh < Dv) {
        if (!(Dh < L2) || std::fabs(Dh - L2) < kEps) break;
        r -= isy;
        cx = xh;
        cy = ye;
        ye += sy * cs;
      } else {
        if (!(Dv < L2) || std::fabs(Dv - L2) < kEps) break;
        c += isx;
        cx = xe;
        cy = yv;
        xe += sx * cs;
      }
      // A line through a cell corner crosses its two edges at one point (to within the tolerance):
      // the piece between the two crossings has no length and carries no road. It is not kept,
      // and the next piece starts at the same point, now in the cell beyond the corner, so the
      // road stays joined at the corner.
      if (std::fabs(open.x[0] - cx) < kEps && std::fabs(open.y[0] - cy) < kEps) {
        open.column = c;
        open.row = r;
        continue;
      }
      open.x[1] = cx;
      open.y[1] = cy;
      // A piece with an invalid end is dropped, but the next one still starts at this crossing, so
      // the road has a gap there rather than a shortcut.
      if (valid(open.x[0], open.y[0]) && valid(cx, cy)) out.push_back(open);
      start(cx, cy);
    }
    // Nothing is left to close when the last crossing falls on Q. A repeated vertex, where P
    // equals Q, also leaves here.
    if (std::fabs(open.x[0] - qx) < kEps && std::fabs(open.y[0] - qy) < kEps) return;
    if (!valid(open.x[0], open.y[0]) || !valid(qx, qy)) return;
    open.x[1] = qx;
    open.y[1] = qy;
    out.push_back(open);
  }
};

}  // namespace

std::int64_t cut_road_segments(const LINEVECTORTYPE& roads, R4GRID_TYPE& elev,
                               std::vector<ROADSEGMENT_TYPE>& segments) {
  const size_t before = segments.size();
  // The values fill Cutter's members in the order they are declared, so the two orders must stay
  // the same.
  Cutter cutter{elev, MinR4(elev), segments, elev.xmin, elev.ymin, elev.cellsize, elev.nrows};
  std::vector<double> vx, vy;
  for (std::int64_t i = 1; i <= roads.RecordCount(); ++i) {
    roads.Vertices(i, vx, vy);
    // A line made in memory without part starts is one part.
    const std::int32_t n = std::max<std::int32_t>(roads.PartCount(i), vx.empty() ? 0 : 1);
    for (std::int32_t j = 1; j <= n; ++j) {
      // Part starts are 1-based, and a part ends just before the next one starts: starts 1 and 5
      // with 9 vertices give 1 to 4 and 5 to 9. No segment joins two parts, because px and py are
      // reset for each.
      const std::int64_t first = roads.PartCount(i) == 0 ? 1 : roads.SegmentPart(i, j);
      const std::int64_t last =
          j < n ? roads.SegmentPart(i, j + 1) - 1 : static_cast<std::int64_t>(vx.size());
      if (first < 1 || last > static_cast<std::int64_t>(vx.size())) continue;
      double px = vx[static_cast<size_t>(first - 1)];
      double py = vy[static_cast<size_t>(first - 1)];
      for (std::int64_t k = first + 1; k <= last; ++k) {
        const double qx = vx[static_cast<size_t>(k - 1)];
        const double qy = vy[static_cast<size_t>(k - 1)];
        cutter.cut(i, px, py, qx, qy);
        px = qx;
        py = qy;
      }
    }
  }
  return static_cast<std::int64_t>(segments.size() - before);
}

void ChopRoadSegments(RoadRun& run) {
  console().free_line("Chopping road DEM-cell segments");
  // Segment numbers are places in this vector, so it starts empty. The reserve is a first
  // capacity, not a limit.
  run.cellSegments.clear();
  run.cellSegments.reserve(50000);
  if (cut_road_segments(run.roads, run.dem.elev, run.cellSegments) == 0) {
    stop_run(run.errors, "No DEM-cell-edge crossings delineated");
  }
}

std::int64_t reach_of_wing(const RoadRun& run, std::int64_t wingValue) {
  if (wingValue == -9999) return -1;  // outside the grid
  // The sign marks the bank and not the node: 42 and -42 give the same reach.
  return run.nodeList.GetNodeReach(std::llabs(wingValue));
}

// Needs the cut segments and the wing grid. It also stores elevations, reach and length in the
// segments themselves, so it has work to do even when no output file is named.
void BuildRoadSegmentTable(RoadRun& run) {
  console().free_line("Building Road Segment shapefile");
  const RoadRunoffSettings& s = run.settings;
  std::vector<ATTRIBUTETYPE>& fields = run.segmentFields;
  fields = {field_entry("SegmentID", "I4", 12, 0), field_entry("Column", "I4", 6, 0),
            field_entry("Row", "I4", 6, 0),        field_entry("Elev1", "R4", 12, 3),
            field_entry("Elev2", "R4", 12, 3),     field_entry("ReachID", "I4", 12, 0),
            field_entry("NodeID", "I8", 12, 0),    field_entry("Length_m", "R4", 8, 2)};
  run.idTextLengths.clear();
  std::vector<std::int32_t> roadFieldNumbers;
  if (s.roadIdFieldGiven) {
    for (const std::string& name : s.roadIdFields) {
      const std::string type = run.roads.FieldType(std::nullopt, name);
      const std::int32_t length = run.roads.FieldLength(name);
      fields.push_back(field_entry(name, type, length, run.roads.FieldDecCnt(name)));
      // Text is copied with at most 120 characters, though the field keeps its full length: 200
      // gives 120, and 30 stays 30. This list runs parallel to roadIdFields.
      run.idTextLengths.push_back(std::min<std::int32_t>(length, 120));
      roadFieldNumbers.push_back(run.roads.fieldNumber(name));
    }
  } else {
    fields.push_back(field_entry("RoadID", "I4", 9, 0));
  }

  const std::int64_t n = run.segmentCount();
  NewDataTable(run.roadSeg, std::nullopt, fields, n);
  if (run.roadSeg.status != 0) stop_run(run.errors, "NewDataTable failed for roadSeg");
  run.roadSeg.initializeSegments();

  for (std::int64_t k = 1; k <= n; ++k) {
    ROADSEGMENT_TYPE& seg = run.seg(k);
    run.roadSeg.setSegmentXY(k, {seg.x[0], seg.x[1]}, {seg.y[0], seg.y[1]});
    run.roadSeg.WriteI8Value(1, k, k);
    run.roadSeg.WriteI4Value(2, k, seg.column);
    run.roadSeg.WriteI4Value(3, k, seg.row);
    seg.elev1 = ExtractR4ValueXY(run.dem.elev, seg.x[0], seg.y[0], false);
    seg.elev2 = ExtractR4ValueXY(run.dem.elev, seg.x[1], seg.y[1], false);
    run.roadSeg.WriteR4Value(4, k, seg.elev1);
    run.roadSeg.WriteR4Value(5, k, seg.elev2);
    const std::int64_t wv = wing_cell(run.wingGrid, seg.column, seg.row);
    seg.reachId = reach_of_wing(run, wv);
    run.roadSeg.WriteI8Value(6, k, seg.reachId);
    // The signed wing value is stored, so the bank can still be told from the NodeID column.
    run.roadSeg.WriteI8Value(7, k, wv);
    const double dx = seg.x[1] - seg.x[0];
    const double dy = seg.y[1] - seg.y[0];
    seg.length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    run.roadSeg.WriteR4Value(8, k, seg.length);
    if (s.roadIdFieldGiven) {
      for (size_t j = 0; j < roadFieldNumbers.size(); ++j) {
        // Road ID field j is at index 8 + j in `fields` but is column 9 + j in the table, where
        // numbering starts at 1.
        const std::string& code = fields[8 + j].type;
        RoadIdValue value;
        if (!read_road_id(run.roads, roadFieldNumbers[j], seg.roadRecord, code, run.idTextLengths[j],
                          value)) {
          stop_run(run.errors, unknown_id_type_message(code));
        }
        write_road_id(run.roadSeg, static_cast<std::int32_t>(9 + j), k, value, run.idTextLengths[j]);
      }
    } else {
      // Without ID fields the polyline's record number serves as the road ID, shared by the
      // segments cut from it.
      run.roadSeg.WriteI8Value(9, k, seg.roadRecord);
    }
  }

  const std::string name(trim(s.segmentOutput));
  if (name.empty()) return;
  run.roadSeg.WriteShapefile(name);
  if (run.roadSeg.status != 0) stop_run(run.errors, "writeShapefile failed for " + name);
  console().free_line("Created output road-DEM-cell-segment shapefile: ");
  console().free_line("  " + name);
}

}  // namespace kestrand::pashtel
