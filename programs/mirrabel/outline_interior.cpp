#include "mirrabel/outline_interior.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "mirrabel/edge_shapefile.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::mirrabel {

namespace {

[[noreturn]] void stop_unreadable(const std::string& name) {
  const std::string line = " Unable to read " + name;
  console().write_line(line);
  console().write_line(" Return to stop");
  console().read_line();
  throw RunStopped(line);
}

// Where the rings of one record cross the rows of cell centres: (row, x) pairs.
using RowCrossings = std::vector<std::pair<std::int32_t, double>>;

// The crossings of the edge (x1, y1)-(x2, y2) with the centre lines of the rows. An edge counts at a
// centre line y when exactly one of its ends lies at or below y (half open, so a vertex on the line
// is counted once and a horizontal edge never).
void edge_crossings(const EdgeMapFrame& f, double x1, double y1, double x2, double y2, RowCrossings& out) {
  // Equal ends cross no line; an end that is not a finite number (which the mapper refuses before)
  // is passed over.
  if (y1 == y2 || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return;
  const double cs = static_cast<double>(f.CELLSIZE);
  const double lo = std::min(y1, y2), hi = std::max(y1, y2);
  // Centre of the row k cells above the southern edge: YLL + (k + 0.5) cs, k = NROWS - row.
  const double kfirst = std::floor((lo - f.YLL) / cs - 0.5);
  const double klast = std::ceil((hi - f.YLL) / cs - 0.5);
  const auto k0 = static_cast<std::int32_t>(std::clamp(kfirst, 0.0, static_cast<double>(f.NROWS)));
  const auto k1 = static_cast<std::int32_t>(std::clamp(klast, -1.0, static_cast<double>(f.NROWS - 1)));
  for (std::int32_t k = k0; k <= k1; ++k) {
    const double yc = f.YLL + (static_cast<double>(k) + 0.5) * cs;
    if ((y1 <= yc) == (y2 <= yc)) continue;
    out.emplace_back(f.NROWS - k, x1 + (yc - y1) * (x2 - x1) / (y2 - y1));
  }
}

// Marks the cells of `row` whose centre x lies in [xa, xb).
void mark_span(const EdgeMapFrame& f, std::int32_t row, double xa, double xb,
               FramedGrid<std::uint8_t>& inside) {
  const double cs = static_cast<double>(f.CELLSIZE);
  auto centre = [&](std::int32_t c) { return f.XLL + (static_cast<double>(c) - 0.5) * cs; };
  const double first = std::floor((xa - f.XLL) / cs + 0.5);
  std::int32_t c = static_cast<std::int32_t>(std::clamp(first, 1.0, static_cast<double>(f.NCOLS) + 1.0));
  while (c > 1 && centre(c - 1) >= xa) --c;
  while (c <= f.NCOLS && centre(c) < xa) ++c;
  for (; c <= f.NCOLS && centre(c) < xb; ++c) inside.val(c, row) = 1;
}

}  // namespace

FramedGrid<std::uint8_t> outline_interior(const EdgeMapFrame& frame) {
  FramedGrid<std::uint8_t> inside(frame.NCOLS, frame.NROWS, 0);
  const std::string dbf_name = channel_edge_file(frame, ".dbf");
  const std::string shp_name = channel_edge_file(frame, ".shp");
  std::int32_t NPOLY = 0;
  if (read_dbf_record_count(dbf_name, NPOLY) != DbfCount::ok) stop_unreadable(dbf_name);
  EdgeShapeReader shp;
  if (!shp.open(shp_name)) stop_unreadable(shp_name);
  EdgeShape shape;
  RowCrossings crossings;
  for (std::int32_t k = 1; k <= NPOLY; ++k) {
    if (!shp.next(shape)) stop_unreadable(shp_name);
    crossings.clear();
    for (std::int32_t part = 1; part <= shape.NUMPARTS; ++part) {
      const std::int32_t first = shape.part_start(part), last = shape.part_start(part + 1) - 1;
      double x0 = 0.0, y0 = 0.0;
      shape.vertex(first, x0, y0);
      double xp = x0, yp = y0;
      for (std::int32_t i = first + 1; i <= last; ++i) {
        double x = 0.0, y = 0.0;
        shape.vertex(i, x, y);
        edge_crossings(frame, xp, yp, x, y, crossings);
        xp = x;
        yp = y;
      }
      edge_crossings(frame, xp, yp, x0, y0, crossings);  // nothing when the part is closed
    }
    // Row by row, west to east: the centres between the first and second crossing, the third and
    // fourth, ... lie inside the record's polygon.
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i < crossings.size();) {
      std::size_t j = i;
      while (j < crossings.size() && crossings[j].first == crossings[i].first) ++j;
      for (std::size_t p = i; p + 1 < j; p += 2)
        mark_span(frame, crossings[p].first, crossings[p].second, crossings[p + 1].second, inside);
      i = j;
    }
  }
  return inside;
}

}  // namespace kestrand::mirrabel
