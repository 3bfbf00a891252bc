// Helpers of the rasterizer tests: line and polygon tables built in memory, grids as rows of
// values (northern row first), a cell-centre reference burn for polygons and the same burn made
// by gdal_rasterize on the same frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "grid/grid.h"
#include "grid/grid_access.h"
#include "inputfile/field_entry.h"
#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

using Rows = std::vector<std::vector<std::int32_t>>;

// The run's scratch directory set to a fresh temporary folder for a scope (grids that fall back
// to scratch files land there); reset afterwards.
class RasterScratchDir {
 public:
  RasterScratchDir() {
    utilities_state().reset();
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir_.path() + "/");
  }
  ~RasterScratchDir() { utilities_state().reset(); }
  int status = -1;

 private:
  TempDir dir_;
};
using Ring = std::vector<std::pair<double, double>>;

// A fresh grid of zeros with unit cells and its lower-left corner at (0, 0): column c covers x in
// [c-1, c), row r covers y in [nrows-r, nrows-r+1).
inline I4GRID_TYPE zero_grid(int ncols, int nrows) {
  I4GRID_TYPE g;
  CreateGridOptions o;
  o.ncols = ncols;
  o.nrows = nrows;
  o.xmin = 0.0;
  o.ymin = 0.0;
  o.cellsize = 1.0;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  return g;
}

// The cells of a grid, northern row first.
inline Rows grid_rows(const I4GRID_TYPE& g) {
  Rows out(static_cast<size_t>(g.nrows), std::vector<std::int32_t>(static_cast<size_t>(g.ncols), 0));
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c)
      out[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = ExtractI4ValueColRow(g, c, r);
  return out;
}

// Rows as text, one line per row, for readable failure messages.
inline std::string show(const Rows& rows) {
  std::ostringstream s;
  for (const auto& r : rows) {
    for (auto v : r) s << ' ' << v;
    s << '\n';
  }
  return s.str();
}

// A grid header of the given frame (a template for the rasterizers).
inline GRID_HEADER frame(int ncols, int nrows, double xll, double yll, double cs) {
  GRID_HEADER h;
  h.SetHeader(ncols, nrows, xll, yll, cs);
  return h;
}

// A fields table of `n` records; with `withID` an I4 field "ID" (the ID field) holding `ids` and
// an I4 field "FLAG" holding `flags` when given.
inline void add_fields(DATATABLETYPE& t, std::int64_t n, const std::vector<std::int32_t>& ids,
                       const std::vector<std::int32_t>& flags = {}) {
  ConsoleCapture quiet;
  std::vector<ATTRIBUTETYPE> list;
  if (!ids.empty()) list.push_back(field_entry("ID", "I4", 10, 0));
  if (!flags.empty()) list.push_back(field_entry("FLAG", "I4", 10, 0));
  if (list.empty()) {
    NewDataTable(t, std::nullopt, std::nullopt, n);
  } else {
    NewDataTable(t, std::nullopt, list, n);
  }
  std::int32_t f = 1;
  if (!ids.empty()) {
    t.IDfield = f;
    for (std::int64_t r = 1; r <= n; ++r) t.WriteI4Value(f, r, ids[static_cast<size_t>(r - 1)]);
    ++f;
  }
  if (!flags.empty())
    for (std::int64_t r = 1; r <= n; ++r) t.WriteI4Value(f, r, flags[static_cast<size_t>(r - 1)]);
}

// One line record: parts of vertices.
using LineParts = std::vector<Ring>;

inline LINEVECTORTYPE line_table(const std::vector<LineParts>& lines,
                                 const std::vector<std::int32_t>& ids = {},
                                 const std::vector<std::int32_t>& flags = {}) {
  LINEVECTORTYPE t;
  add_fields(t, static_cast<std::int64_t>(lines.size()), ids, flags);
  t.segment.resize(lines.size());
  t.segment_allocated = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    SEGMENTTYPE& s = t.segment[i];
    for (const Ring& part : lines[i]) {
      s.parts.push_back(static_cast<std::int32_t>(s.x.size()) + 1);
      for (const auto& [x, y] : part) {
        s.x.push_back(x);
        s.y.push_back(y);
      }
    }
  }
  return t;
}

// One polygon record: its rings in order (closed by repeating the first vertex).
using PolygonRings = std::vector<Ring>;

inline POLYVECTORTYPE polygon_table(const std::vector<PolygonRings>& polys,
                                    const std::vector<std::int32_t>& ids = {}) {
  POLYVECTORTYPE t;
  add_fields(t, static_cast<std::int64_t>(polys.size()), ids);
  t.polygon.resize(polys.size());
  t.polygon_allocated = true;
  for (size_t i = 0; i < polys.size(); ++i) {
    POLYGONTYPE& p = t.polygon[i];
    p.xmin = p.ymin = 1e300;
    p.xmax = p.ymax = -1e300;
    for (const Ring& ring : polys[i]) {
      p.ring.push_back(static_cast<std::int32_t>(p.x.size()));
      for (const auto& [x, y] : ring) {
        p.x.push_back(x);
        p.y.push_back(y);
        p.xmin = std::min(p.xmin, x);
        p.xmax = std::max(p.xmax, x);
        p.ymin = std::min(p.ymin, y);
        p.ymax = std::max(p.ymax, y);
      }
    }
  }
  return t;
}

// A rectangle ring, clockwise (outer) or counter-clockwise (hole), closed.
inline Ring box(double x0, double y0, double x1, double y1, bool clockwise = true) {
  if (clockwise) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Even-odd test of a point against all rings of a polygon.
inline bool inside_polygon(const PolygonRings& rings, double px, double py) {
  bool in = false;
  for (const Ring& r : rings) {
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      const auto [xi, yi] = r[i];
      const auto [xj, yj] = r[j];
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
  }
  return in;
}

// The reference burn: a cell takes `value` when its centre lies inside the polygon.
inline Rows centre_burn(const GRID_HEADER& h, const PolygonRings& rings, std::int32_t value) {
  Rows out(static_cast<size_t>(h.nrows), std::vector<std::int32_t>(static_cast<size_t>(h.ncols), 0));
  for (int r = 1; r <= h.nrows; ++r)
    for (int c = 1; c <= h.ncols; ++c) {
      const double x = h.xmin + (c - 0.5) * h.cellsize;
      const double y = h.ymin + (h.nrows - r + 0.5) * h.cellsize;
      if (inside_polygon(rings, x, y)) out[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = value;
    }
  return out;
}

// gdal_rasterize -burn `value` of one GeoJSON geometry on the frame of `h`, with GDAL's default
// burn (no -at); nullopt when the tools failed.
inline std::optional<Rows> gdal_burn_geometry(const TempDir& dir, const GRID_HEADER& h,
                                              const std::string& geometry, std::int32_t value) {
  return gdal_rasterize(dir.path(), geometry, h.ncols, h.nrows, h.xmin, h.ymin, h.cellsize, value);
}

// GeoJSON coordinate lists of rings or parts: [[x,y],...],[[x,y],...]
inline std::string json_rings(const std::vector<Ring>& rings) {
  std::ostringstream g;
  g.precision(17);
  for (size_t k = 0; k < rings.size(); ++k) {
    g << (k ? "," : "") << '[';
    for (size_t i = 0; i < rings[k].size(); ++i)
      g << (i ? "," : "") << '[' << rings[k][i].first << ',' << rings[k][i].second << ']';
    g << ']';
  }
  return g.str();
}

// gdal_rasterize -burn `value` of the polygon on the frame of `h`; nullopt when the tools failed.
inline std::optional<Rows> gdal_burn(const TempDir& dir, const GRID_HEADER& h, const PolygonRings& rings,
                                     std::int32_t value) {
  return gdal_burn_geometry(dir, h, "{\"type\":\"Polygon\",\"coordinates\":[" + json_rings(rings) + "]}",
                            value);
}

// The same for a line of one or more parts (a MultiLineString: each part burnt on its own).
inline std::optional<Rows> gdal_burn_line(const TempDir& dir, const GRID_HEADER& h, const LineParts& parts,
                                          std::int32_t value) {
  return gdal_burn_geometry(
      dir, h, "{\"type\":\"MultiLineString\",\"coordinates\":[" + json_rings(parts) + "]}", value);
}

}  // namespace kestrand::testing
