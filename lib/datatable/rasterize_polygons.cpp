#include "datatable/rasterize_polygons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/polygon_trace.h"
#include "grid/flood_fill.h"
#include "grid/grid_access.h"
#include "grid/grid_buffers.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "RasterizePoly in DataTableModule";

// D8 offsets of the codes 1..8 (east, north-east, north, north-west, west, south-west, south,
// south-east; north is row - 1), held twice so that codes 9..16 equal codes 1..8. They are
// dem/d8.h's steps, written out here because lib/datatable comes before lib/dem and may not
// include it; the codes are this file's own, made by kStepCode below and never stored.
constexpr int kColOffset[17] = {0, 1, 1, 0, -1, -1, -1, 0, 1, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kRowOffset[17] = {0, 0, -1, -1, -1, 0, 1, 1, 1, 0, -1, -1, -1, 0, 1, 1, 1};
// The code of a step by (column difference + 1, row difference + 1); 0 for no step.
constexpr int kStepCode[3][3] = {{4, 5, 6}, {3, 0, 7}, {2, 1, 8}};

struct Rect {
  double x0, x1, y0, y1;
};

// Clips a closed ring (the closing vertex may be repeated or not) to a rectangle, one side at a
// time; the result keeps the ring's direction and is closed again. Where the ring leaves and
// re-enters the rectangle the result runs along the rectangle's side.
void clip_ring(const std::vector<double>& xs, const std::vector<double>& ys, const Rect& r,
               std::vector<double>& ox, std::vector<double>& oy) {
  std::vector<double> ax(xs), ay(ys);
  if (ax.size() > 1 && ax.front() == ax.back() && ay.front() == ay.back()) {
    ax.pop_back();
    ay.pop_back();
  }
  std::vector<double> bx, by;
  for (int side = 0; side < 4 && !ax.empty(); ++side) {
    auto inside = [&](double x, double y) {
      switch (side) {
        case 0:
          return x >= r.x0;
        case 1:
          return x <= r.x1;
        case 2:
          return y >= r.y0;
        default:
          return y <= r.y1;
      }
    };
    auto crossing = [&](double xa, double ya, double xb, double yb, double& x, double& y) {
      if (side < 2) {
        const double e = side == 0 ? r.x0 : r.x1;
        x = e;
        y = ya + (yb - ya) * (e - xa) / (xb - xa);
      } else {
        const double e = side == 2 ? r.y0 : r.y1;
        y = e;
        x = xa + (xb - xa) * (e - ya) / (yb - ya);
      }
    };
    bx.clear();
    by.clear();
    const size_t n = ax.size();
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      const bool inI = inside(ax[i], ay[i]);
      const bool inJ = inside(ax[j], ay[j]);
      if (inI) {
        bx.push_back(ax[i]);
        by.push_back(ay[i]);
      }
      if (inI != inJ) {
        double x = 0.0, y = 0.0;
        crossing(ax[i], ay[i], ax[j], ay[j], x, y);
        bx.push_back(x);
        by.push_back(y);
      }
    }
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  ox = std::move(ax);
  oy = std::move(ay);
  if (!ox.empty()) {
    ox.push_back(ox.front());
    oy.push_back(oy.front());
  }
}

// The occurrence and vote counts of one polygon's window, one signed byte per cell, saturating.
class Window {
 public:
  bool make(int c0, int c1, int r0, int r1) {
    c0_ = c0;
    r0_ = r0;
    nc_ = std::max(c1 - c0 + 1, 0);
    nr_ = std::max(r1 - r0 + 1, 0);
    try {
      counts_.assign(static_cast<size_t>(nc_) * static_cast<size_t>(nr_), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  bool holds(int col, int row) const {
    return col >= c0_ && col < c0_ + nc_ && row >= r0_ && row < r0_ + nr_;
  }
  int count(int col, int row) const { return counts_[index(col, row)]; }
  int add(int col, int row, int delta) {
    std::int8_t& v = counts_[index(col, row)];
    v = static_cast<std::int8_t>(std::clamp(v + delta, -128, 127));
    return v;
  }
  void release() {
    counts_.clear();
    counts_.shrink_to_fit();
  }

 private:
  size_t index(int col, int row) const {
    return static_cast<size_t>(row - r0_) * static_cast<size_t>(nc_) + static_cast<size_t>(col - c0_);
  }
  int c0_ = 0, r0_ = 0, nc_ = 0, nr_ = 0;
  std::vector<std::int8_t> counts_;
};

// The interior of one ring from its outline cells (positions p0 .. p1 - 1 of the boundary list):
// every cell is counted once per occurrence; then each cell C between its neighbours P and N on
// the chain votes: the empty cells on its left lose one, and, unless C occurs twice or more, the
// empty edge neighbours on its right gain one. An empty cell reaching 2 seeds a flood fill. The
// inside of a ring lies to the right of its direction. Votes and fills take effect at once, in
// chain order. False when a cell write failed.
bool fill_ring(I4GRID_TYPE& igrid, Window& window, const std::vector<std::int32_t>& cols,
               const std::vector<std::int32_t>& rows, size_t p0, size_t p1, std::int32_t value) {
  for (size_t p = p0; p < p1; ++p) {
    if (window.holds(cols[p], rows[p])) window.add(cols[p], rows[p], 1);
  }
  auto empty = [&](int col, int row) {
    return window.holds(col, row) && igrid.inside(col, row) && ExtractI4ValueColRow(igrid, col, row) == 0;
  };
  for (size_t j = p0 + 1; j + 1 < p1; ++j) {
    const int c = cols[j];
    const int r = rows[j];
    const int dcp = cols[j - 1] - c, drp = rows[j - 1] - r;
    const int dcn = cols[j + 1] - c, drn = rows[j + 1] - r;
    if (std::abs(dcp) > 1 || std::abs(drp) > 1 || std::abs(dcn) > 1 || std::abs(drn) > 1) continue;
    const int p = kStepCode[dcp + 1][drp + 1];
    const int n = kStepCode[dcn + 1][drn + 1];
    if (p == 0 || n == 0) continue;
    const int pEnd = p < n ? p + 8 : p;
    for (int k = n + 1; k < pEnd; ++k) {
      const int qc = c + kColOffset[k], qr = r + kRowOffset[k];
      if (empty(qc, qr)) window.add(qc, qr, -1);
    }
    if (window.holds(c, r) && window.count(c, r) >= 2) continue;
    const int nEnd = n < p ? n + 8 : n;
    for (int k = p + 1; k < nEnd; ++k) {
      if (k % 2 == 0) continue;  // east, north, west, south only
      const int qc = c + kColOffset[k], qr = r + kRowOffset[k];
      if (!empty(qc, qr)) continue;
      if (window.add(qc, qr, 1) >= 2) {
        Flood_I4queue(igrid, qc, qr, value);
        if (value != 0 && igrid.status != 0) return false;
      }
    }
  }
  return true;
}

// Makes the output grid afresh from the template, or takes the grid given, and readies it for
// cell access. False after a report.
bool prepare_output_grid(I4GRID_TYPE& igrid, const GRID_HEADER* templateGrid) {
  if (templateGrid != nullptr) {
    if (igrid.sized) DestroyGrid(igrid);
    CreateGridOptions options;
    options.templateHeader = templateGrid;
    options.initialValue = 0.0f;
    options.cellAccess = true;
    CreateGrid(igrid, options);
    if (igrid.status != 0 || igrid.ncols < 1 || igrid.nrows < 1 || !(igrid.cellsize > 0.0)) {
      igrid.status = -1;
      report_message(kRoutine, "CreateGrid failed for igrid");
      return false;
    }
  } else if (!igrid.exists()) {
    report_message(kRoutine, "No template or grid to rasterize to");
    return false;
  }
  if (igrid.onDisk && !igrid.cellAccess) {
    igrid.setCellAccess();
    if (igrid.status != 0) {
      igrid.status = -1;
      report_message(kRoutine, "igrid%setCellAccess failed");
      return false;
    }
  }
  return true;
}

// The rules on which values may be asked for together, checked in this order. False after a report.
bool arguments_valid(bool hasID, std::optional<std::int32_t> ival, std::optional<bool> usePolygonID,
                     std::optional<std::int32_t> SingleValue, std::optional<double> bufferDistance) {
  const bool byID = usePolygonID.value_or(false);
  if (ival && byID) {
    report_message(kRoutine, "Cannot specify both single value and polygon ID as outputs");
    return false;
  }
  if (byID && !hasID) {
    report_message(kRoutine, "Polygon ID field is not recognized");
    return false;
  }
  if ((ival || usePolygonID) && SingleValue) {
    report_message(kRoutine, "If ival argument is valid, cannot specify a SingleValue");
    return false;
  }
  if ((ival || usePolygonID) && bufferDistance && *bufferDistance != 0.0) {
    report_message(kRoutine, "Can only specify a buffer for SingleValue");
    return false;
  }
  if (SingleValue) {
    if (*SingleValue == 0) {
      report_message(kRoutine, "Cannot use zero as singleValue argument",
                     "This rasterization algorithm uses zero to flag cells outside the polygon");
      return false;
    }
    if (!hasID) {
      report_message(kRoutine, "SingleValue argument requires polygon ID",
                     "Polygon ID field is not recognized");
      return false;
    }
  }
  return true;
}

// Burns one polygon after another into one grid: the grid's outer edges, and the tracer, window
// and lists that every polygon reuses.
class PolygonBurner {
 public:
  PolygonBurner(I4GRID_TYPE& igrid, const GRID_HEADER* templateGrid)
      : igrid_(igrid),
        x0_(igrid.xmin),
        y0_(igrid.ymin),
        xEast_(igrid.xmax + igrid.cellsize),
        yNorth_(igrid.ymax + igrid.cellsize),
        // The outer border of the band of cells around the grid: rings reaching beyond the grid
        // are clipped to it, so that their outline stays one closed chain (running through the
        // band where the ring is cut) and their fill stays inside. The border lies on cell
        // borders, so that edges along cell borders keep their ends on borders.
        frameRect_{x0_ - igrid.cellsize, xEast_ + igrid.cellsize, y0_ - igrid.cellsize,
                   yNorth_ + igrid.cellsize},
        tracer_(igrid, templateGrid) {}

  // Polygons wholly off the grid burn nothing; one lying in the last column or the top row is on
  // the grid (its outer edges count).
  bool on_grid(double bx0, double bx1, double by0, double by1) const {
    return !(bx0 >= xEast_ || bx1 <= x0_ || by0 >= yNorth_ || by1 <= y0_);
  }

  // Burns the polygon with stored box (bx0, bx1, by0, by1): its outline, then its interior ring by
  // ring, then the outline cells it covers less than half settled. False after a failure, with
  // the grid's status left non-zero.
  bool burn(const POLYGONTYPE& poly, double bx0, double bx1, double by0, double by1, std::int32_t value) {
    poly.PolyParts(parts_);
    poly.PolyVertices(xs_, ys_);
    const auto nv = static_cast<std::int32_t>(std::min(xs_.size(), ys_.size()));
    if (nv == 0) return true;
    bool beyond = false;
    if (!make_window(bx0, bx1, by0, by1, nv, beyond)) return false;
    if (!trace_outline(ring_ranges(nv), beyond, value)) return false;
    if (!fill_interior(value)) return false;
    return settle_outline();
  }

  void release() { window_.release(); }

 private:
  // The window covers the stored box and the vertices themselves; `beyond` tells whether the
  // vertices reach past the grid's outer edges.
  bool make_window(double bx0, double bx1, double by0, double by1, std::int32_t nv, bool& beyond) {
    double vx0 = bx0, vx1 = bx1, vy0 = by0, vy1 = by1;
    for (std::int32_t k = 0; k < nv; ++k) {
      vx0 = std::min(vx0, xs_[static_cast<size_t>(k)]);
      vx1 = std::max(vx1, xs_[static_cast<size_t>(k)]);
      vy0 = std::min(vy0, ys_[static_cast<size_t>(k)]);
      vy1 = std::max(vy1, ys_[static_cast<size_t>(k)]);
    }
    beyond = vx0 < x0_ || vx1 > xEast_ || vy0 < y0_ || vy1 > yNorth_;
    int cMin = 0, rMax = 0, cMax = 0, rMin = 0;
    igrid_.GetColRow(vx0, vy0, cMin, rMax);
    igrid_.GetColRow(vx1, vy1, cMax, rMin);
    const int wc0 = std::clamp(cMin - 1, 0, igrid_.ncols + 1);
    const int wc1 = std::clamp(cMax + 1, 0, igrid_.ncols + 1);
    const int wr0 = std::clamp(rMin - 1, 0, igrid_.nrows + 1);
    const int wr1 = std::clamp(rMax + 1, 0, igrid_.nrows + 1);
    if (!window_.make(wc0, wc1, wr0, wr1)) {
      igrid_.status = -1;
      report_allocation(kRoutine, "cntGrid");
      return false;
    }
    return true;
  }

  // Ring ranges (1-based, inclusive); part starts out of order or out of range are passed over.
  std::vector<std::pair<std::int32_t, std::int32_t>> ring_ranges(std::int32_t nv) const {
    std::vector<std::pair<std::int32_t, std::int32_t>> rings;
    for (size_t k = 0; k < parts_.size(); ++k) {
      const std::int32_t first = parts_[k];
      const std::int32_t last = k + 1 < parts_.size() ? parts_[k + 1] - 1 : nv;
      if (first < 1 || first > nv || last < first || last > nv) continue;
      rings.emplace_back(first, last);
    }
    if (parts_.empty()) rings.emplace_back(1, nv);
    return rings;
  }

  // The outline, ring by ring; a ring reaching beyond the grid is clipped to the band's border
  // first. `ringIndex_` ends each ring's run in the boundary list.
  bool trace_outline(const std::vector<std::pair<std::int32_t, std::int32_t>>& rings, bool beyond,
                     std::int32_t value) {
    tracer_.clear_boundary();
    tracer_.frame = beyond;
    ringIndex_.clear();
    for (const auto& [first, last] : rings) {
      const auto f = static_cast<size_t>(first - 1);
      const auto l = static_cast<size_t>(last - 1);
      if (beyond) {
        rx_.assign(xs_.begin() + static_cast<std::ptrdiff_t>(f),
                   xs_.begin() + static_cast<std::ptrdiff_t>(l) + 1);
        ry_.assign(ys_.begin() + static_cast<std::ptrdiff_t>(f),
                   ys_.begin() + static_cast<std::ptrdiff_t>(l) + 1);
        clip_ring(rx_, ry_, frameRect_, cx_, cy_);
        for (size_t j = 0; j + 1 < cx_.size(); ++j)
          tracer_.ScanFillPolygon(cx_[j], cy_[j], cx_[j + 1], cy_[j + 1], value);
      } else {
        for (size_t j = f; j < l; ++j) tracer_.ScanFillPolygon(xs_[j], ys_[j], xs_[j + 1], ys_[j + 1], value);
        // A ring stored without its closing vertex is closed here, so its fill cannot leak.
        if (l > f && (xs_[l] != xs_[f] || ys_[l] != ys_[f]))
          tracer_.ScanFillPolygon(xs_[l], ys_[l], xs_[f], ys_[f], value);
      }
      ringIndex_.push_back(tracer_.cols.size());
    }
    if (tracer_.writeFailed) {
      igrid_.status = -1;
      return false;
    }
    return true;
  }

  // The interior, ring by ring.
  bool fill_interior(std::int32_t value) {
    size_t p0 = 0;
    for (size_t p1 : ringIndex_) {
      if (!fill_ring(igrid_, window_, tracer_.cols, tracer_.rows, p0, p1, value)) {
        igrid_.status = -1;
        return false;
      }
      p0 = p1;
    }
    return true;
  }

  // Outline cells of a negative value end with its magnitude.
  bool settle_outline() {
    for (size_t p = 0; p < tracer_.cols.size(); ++p) {
      const int col = tracer_.cols[p];
      const int row = tracer_.rows[p];
      if (!igrid_.inside(col, row)) continue;
      const std::int32_t v = ExtractI4ValueColRow(igrid_, col, row);
      if (v < 0) {
        SetI4Cell(igrid_, col, row, wrap_neg(v));
        if (igrid_.status != 0) return false;  // SetI4Cell reported it and left the status -1
      }
    }
    return true;
  }

  I4GRID_TYPE& igrid_;
  double x0_, y0_, xEast_, yNorth_;  // the grid's outer edges
  Rect frameRect_;
  PolygonTracer tracer_;
  Window window_;
  std::vector<double> xs_, ys_, rx_, ry_, cx_, cy_;
  std::vector<std::int32_t> parts_;
  std::vector<size_t> ringIndex_;
};

}  // namespace

void RasterizePoly(const POLYVECTORTYPE& table, I4GRID_TYPE& igrid, std::optional<std::int32_t> ival,
                   std::optional<bool> usePolygonID, std::optional<std::int32_t> SingleValue,
                   const GRID_HEADER* templateGrid, std::optional<double> bufferDistance,
                   std::optional<bool> skipZeroID) {
  igrid.status = -1;
  if (!prepare_output_grid(igrid, templateGrid)) return;
  igrid.status = -1;
  const bool byID = usePolygonID.value_or(false);
  const bool hasID = table.IDfield > 0;
  if (!arguments_valid(hasID, ival, usePolygonID, SingleValue, bufferDistance)) return;

  // Each polygon in record order: its value, then its cells.
  PolygonBurner burner(igrid, templateGrid);
  for (std::int64_t i = 1; i <= table.nrecords; ++i) {
    const bool readsID = hasID && (byID || SingleValue || skipZeroID.value_or(false));
    std::int32_t id = 0;
    if (readsID) table.ReadI4Value(table.IDfield, i, id);
    if (skipZeroID.value_or(false) && hasID && id == 0) continue;

    double bx0 = 0.0, bx1 = 0.0, by0 = 0.0, by1 = 0.0;
    table.PolyExtent(i, bx0, bx1, by0, by1);
    if (!burner.on_grid(bx0, bx1, by0, by1)) continue;

    std::int32_t value = static_cast<std::int32_t>(i);
    if (ival) {
      value = *ival;
    } else if (byID || SingleValue) {
      if (id == 0) {
        igrid.status = -1;
        report_message(kRoutine, "ID value of zero encountered");
        return;
      }
      if (SingleValue && id != *SingleValue) continue;
      value = byID ? id : *SingleValue;
    }

    if (!table.has_polygon(i)) continue;
    if (!burner.burn(table.polygon[static_cast<size_t>(i - 1)], bx0, bx1, by0, by1, value)) return;
  }
  burner.release();

  igrid.status = 0;
  if (bufferDistance && *bufferDistance > 0.0) {
    buffer(igrid, *bufferDistance, SingleValue.value_or(-1));
    if (igrid.status != 0) {
      report_message(kRoutine, "buffer failed");
      return;
    }
  }
  igrid.status = 0;
}

}  // namespace kestrand
