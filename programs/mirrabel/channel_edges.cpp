#include "mirrabel/channel_edges.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "mirrabel/covered_area.h"
#include "mirrabel/edge_shapefile.h"
#include "mirrabel/edge_walk.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::mirrabel {

namespace {

// Every failure of the mapper: its lines, " Return to stop", one console line read, the run ends.
[[noreturn]] void stop_mapping(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) console().write_line(line);
  console().write_line(" Return to stop");
  console().read_line();
  throw RunStopped(lines.front());
}
[[noreturn]] void stop_mapping(const std::string& line) {
  stop_mapping(std::vector<std::string>{line});
}

// The stop on a vertex off the grid: the line that says so, then the shapefile, the record (with its
// ID where the table has an ID field), the point as read, and the grid's extent.
[[noreturn]] void stop_off_grid(const EdgeGeometry& g, const std::string& shp_name,
                                const std::string& dbf_name, bool first, std::int32_t record,
                                std::int32_t part, std::int32_t point, double x, double y) {
  std::string feature = shp_name + ", record " + free_int(record);
  std::string field, value;
  if (read_dbf_feature_id(dbf_name, record, field, value)) feature += " (" + field + " " + value + ")";
  stop_mapping(
      {first ? " First shapefile point outside of grid domain" : " Shapefile point outside of grid domain",
       " " + feature + ", part " + free_int(part) + ", point " + free_int(point) + ": x = " + free_real(x) +
           ", y = " + free_real(y),
       " Channel outlines must lie inside the grid: x from " + free_real(g.XLL) + " to " + free_real(g.XMAX) +
           ", y from " + free_real(g.YLL) + " to " + free_real(g.YMAX)});
}

// The numbering pass's action: every cell the line meets gets the next number.
struct NumberCells {
  CrossingLists& lists;
  void start(std::int32_t col, std::int32_t row) { lists.number_cell(col, row); }
  void append(std::int32_t col, std::int32_t row, double, double, std::int32_t) {
    lists.number_cell(col, row);
  }
};

// The recording pass's action: start cells are set up, records appended.
struct RecordCrossings {
  CrossingLists& lists;
  void start(std::int32_t col, std::int32_t row) { lists.set_up(col, row); }
  void append(std::int32_t col, std::int32_t row, double x, double y, std::int32_t code) {
    lists.AddCellCrossing(col, row, x, y, code);
  }
};

// One pass over the ".shp" (both passes read it identically; only the numbering pass tests the
// domain). Vertices are snapped; a vertex not farther than ZERO from the last kept one is dropped
// unless it ends its part.
template <typename Action>
void shapefile_pass(const EdgeGeometry& g, const std::string& shp_name, const std::string& dbf_name,
                    EdgeShapeReader& shp, std::int32_t NPOLY, bool check_domain, Action& act) {
  shp.rewind();
  EdgeShape shape;
  EdgeSegment s;
  std::int32_t IPOLY = 0, PART = 0;
  // Reads vertex i, snapped, with its two flags; the numbering pass tests x, then y.
  auto read_vertex = [&](std::int32_t i, bool first, double& x, double& y, bool& px, bool& py) {
    shape.vertex(i, x, y);
    const double read_x = x, read_y = y;
    auto off_grid = [&] {
      stop_off_grid(g, shp_name, dbf_name, first, IPOLY, PART, i - shape.part_start(PART) + 1, read_x,
                    read_y);
    };
    px = snap_to_grid_line(x, g.XLL, g.CS);
    // Not (inside) rather than (outside), so a coordinate that is not a number is refused too.
    if (check_domain && !(x >= g.XLL && x <= g.XMAX)) off_grid();
    py = snap_to_grid_line(y, g.YLL, g.CS);
    if (check_domain && !(y >= g.YLL && y <= g.YMAX)) off_grid();
  };
  for (IPOLY = 1; IPOLY <= NPOLY; ++IPOLY) {
    if (!shp.next(shape)) stop_mapping(" Unable to read " + shp_name);
    for (PART = 1; PART <= shape.NUMPARTS; ++PART) {
      const std::int32_t first_vertex = shape.part_start(PART);
      const std::int32_t next_part = shape.part_start(PART + 1);
      std::int32_t I = first_vertex;
      read_vertex(I, true, s.X1, s.Y1, s.P1X, s.P1Y);
      while (next_part != I + 1) {
        do {
          ++I;
          read_vertex(I, false, s.X2, s.Y2, s.P2X, s.P2Y);
          s.measure();
        } while (next_part != I + 1 && s.S0 <= ZERO2);
        s.set_up();
        trace_segment(g, s, I == first_vertex + 1, act);
        s.X1 = s.X2;
        s.Y1 = s.Y2;
        s.P1X = s.P2X;
        s.P1Y = s.P2Y;
      }
    }
  }
}

EdgeGeometry geometry_of(const EdgeMapFrame& f) {
  EdgeGeometry g;
  g.NCOLS = f.NCOLS;
  g.NROWS = f.NROWS;
  g.XLL = f.XLL;
  g.YLL = f.YLL;
  g.CS = static_cast<double>(f.CELLSIZE);
  g.XMAX = f.XMAX;
  g.YMAX = f.YMAX;
  return g;
}

}  // namespace

void set_far_edges(EdgeMapFrame& frame) {
  frame.XMAX = frame.XLL + static_cast<double>(frame.NCOLS) * static_cast<double>(frame.CELLSIZE);
  frame.YMAX = frame.YLL + static_cast<double>(frame.NROWS) * static_cast<double>(frame.CELLSIZE);
}

std::string channel_edge_file(const EdgeMapFrame& frame, const std::string& extension) {
  return std::string(trim_right(frame.DATAPATH)) + "cw_" + std::string(trim_right(frame.GRIDID)) + extension;
}

CrossingLists record_channel_edges(const EdgeMapFrame& frame) {
  assert(frame.NCOLS >= 1 && frame.NROWS >= 1 && frame.CELLSIZE > 0.0f);
  const EdgeGeometry g = geometry_of(frame);
  CrossingLists lists(frame.NCOLS, frame.NROWS);

  const std::string dbf_name = channel_edge_file(frame, ".dbf");
  std::int32_t NPOLY = 0;
  std::string fault;
  switch (read_dbf_record_count(dbf_name, NPOLY, &fault)) {
    case DbfCount::cannot_open:
      stop_mapping(" Unable to open file " + dbf_name);
    case DbfCount::cannot_read:
      stop_mapping(" Unable to read " + dbf_name + (fault.empty() ? "" : ": " + fault));
    case DbfCount::ok:
      break;
  }
  const std::string shp_name = channel_edge_file(frame, ".shp");
  EdgeShapeReader shp;
  if (!shp.open(shp_name)) stop_mapping(" Unable to open file " + shp_name);

  NumberCells numbering{lists};
  shapefile_pass(g, shp_name, dbf_name, shp, NPOLY, true, numbering);
  lists.allocate_lists();
  RecordCrossings recording{lists};
  shapefile_pass(g, shp_name, dbf_name, shp, NPOLY, false, recording);
  return lists;
}

void uncovered_share(FramedGrid<float>& TA) {
  for (float& v : TA.cells()) v = 1.0f - std::min(v, 1.0f);
}

FramedGrid<float> MAP_EDGES(const EdgeMapFrame& frame) {
  CrossingLists lists = record_channel_edges(frame);
  // Memory: IGRID and TA, 8 bytes per framed cell, with the lists of the touched cells.
  FramedGrid<float> TA(frame.NCOLS, frame.NROWS, 0.0f);
  analyse_cells(lists, TA);
  uncovered_share(TA);
  lists.release();
  return TA;
}

}  // namespace kestrand::mirrabel
