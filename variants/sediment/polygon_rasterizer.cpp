#include "variants/sediment/polygon_rasterizer.h"

#include <algorithm>
#include <new>
#include <string>

#include "dem/d8.h"
#include "grid/flood_fill.h"
#include "grid/grid_buffers.h"
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kRoutine = "RasterizePoly in DataTableModule";

// The D8 code 1..8 of a step (dc, dr) to a neighbour; 0 for none.
int code_of(int dc, int dr) {
  for (int d = 1; d <= 8; ++d)
    if (kD8ColStep[static_cast<size_t>(d)] == dc && kD8RowStep[static_cast<size_t>(d)] == dr) return d;
  return 0;
}

// Code d + k folded back into 1..8.
int wrap_code(int d) {
  return (d - 1) % 8 + 1;
}

void fail(I4GRID_TYPE& igrid, const std::string& message, const std::string& message2 = {}) {
  ErrorReport r{.routine = kRoutine, .message1 = message};
  if (!message2.empty()) r.message2 = message2;
  report_now(1000, r);
  igrid.status = -1;
}

// The per-polygon counters over the polygon's box (one signed byte per cell, saturating).
struct Box {
  int colStart = 1, colEnd = 0, rowStart = 1, rowEnd = 0;
  std::vector<std::int8_t> cnt;
  bool inside(int c, int r) const { return c >= colStart && c <= colEnd && r >= rowStart && r <= rowEnd; }
  std::int8_t& at(int c, int r) {
    return cnt[static_cast<size_t>(r - rowStart) * static_cast<size_t>(colEnd - colStart + 1) +
               static_cast<size_t>(c - colStart)];
  }
  void add(int c, int r, int delta) {
    std::int8_t& v = at(c, r);
    v = static_cast<std::int8_t>(std::clamp(v + delta, -128, 127));
  }
};

// Makes the output grid afresh from the template, or takes the grid given, and readies it for
// cell access. False after a report.
bool prepare_output_grid(I4GRID_TYPE& igrid, const GRID_HEADER* templateGrid) {
  auto refuse = [&](const std::string& message) {
    fail(igrid, message);
    return false;
  };
  if (templateGrid != nullptr) {
    if (igrid.sized) DestroyGrid(igrid);
    CreateGridOptions o;
    o.templateHeader = templateGrid;
    o.initialValue = 0.0f;
    CreateGrid(igrid, o);
    if (igrid.status != 0 || !igrid.exists()) return refuse("CreateGrid failed for igrid");
  } else if (!igrid.exists()) {
    return refuse("No template or grid to rasterize to");
  }
  if (igrid.onDisk && !igrid.cellAccess) {
    igrid.setCellAccess();
    if (igrid.status != 0) return refuse("igrid%setCellAccess failed");
  }
  return true;
}

// The rules on which values may be asked for together, checked in this order. False after a report.
bool arguments_valid(const POLYVECTORTYPE& table, I4GRID_TYPE& igrid, std::optional<std::int32_t> ival,
                     std::optional<bool> useID, std::optional<std::int32_t> singleValue,
                     std::optional<double> buffer) {
  const bool byId = useID.value_or(false);
  const bool valueGiven = ival.has_value() || useID.has_value();
  auto refuse = [&](const std::string& message, const std::string& message2 = {}) {
    fail(igrid, message, message2);
    return false;
  };
  if (ival && byId) return refuse("Cannot specify both single value and polygon ID as outputs");
  if (!ival && byId && table.IDfield < 1) return refuse("Polygon ID field is not recognized");
  if (valueGiven && singleValue) return refuse("If ival argument is valid, cannot specify a SingleValue");
  if (valueGiven && buffer && *buffer != 0.0) return refuse("Can only specify a buffer for SingleValue");
  if (ival && *ival <= 0) return refuse("ival must be positive");
  if (!valueGiven && singleValue && *singleValue == 0)
    return refuse("Cannot use zero as singleValue argument",
                  "This rasterization algorithm uses zero to flag cells outside the polygon");
  if (!valueGiven && singleValue && table.IDfield < 1)
    return refuse("SingleValue argument requires polygon ID", "Polygon ID field is not recognized");
  return true;
}

// What became of a polygon's box.
enum class BoxMade { Made, Empty, Failed };

// The box: the polygon's cells widened by one on each side, cut to the grid, its counters 0.
BoxMade make_box(const I4GRID_TYPE& igrid, double pxmin, double pxmax, double pymin, double pymax, Box& box) {
  int cmax = 0, rtop = 0, cmin = 0, rbottom = 0;
  igrid.GetColRow(pxmax, pymax, cmax, rtop);
  igrid.GetColRow(pxmin, pymin, cmin, rbottom);
  box.colStart = cmin <= 1 ? 1 : cmin - 1;
  box.colEnd = std::min(cmax + 1, igrid.ncols);
  box.rowStart = rtop <= 1 ? 1 : rtop - 1;
  box.rowEnd = std::min(rbottom + 1, igrid.nrows);
  if (box.colEnd < box.colStart || box.rowEnd < box.rowStart) return BoxMade::Empty;
  try {
    box.cnt.assign(static_cast<size_t>(box.colEnd - box.colStart + 1) *
                       static_cast<size_t>(box.rowEnd - box.rowStart + 1),
                   0);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kRoutine, .objectName = "cntGrid"});
    return BoxMade::Failed;
  }
  return BoxMade::Made;
}

// Traces every ring as stored (a ring closes when its last vertex repeats its first); the end of
// each ring's run in the tracer's cell list.
std::vector<size_t> trace_rings(EdgeTracer& tracer, const POLYGONTYPE& poly,
                                const std::vector<std::int32_t>& ring, int nv, std::int32_t value) {
  const std::vector<double>& x = poly.x;
  const std::vector<double>& y = poly.y;
  tracer.cols.clear();
  tracer.rows.clear();
  std::vector<size_t> ringIndex;
  const size_t nrings = ring.size();
  for (size_t k = 0; k < nrings; ++k) {
    const int first = std::clamp(ring[k], 1, nv + 1);
    const int last = k + 1 < nrings ? std::clamp(ring[k + 1] - 1, 0, nv) : nv;
    for (int v = first; v < last; ++v)
      tracer.TraceEdgeCells(x[static_cast<size_t>(v - 1)], y[static_cast<size_t>(v - 1)],
                            x[static_cast<size_t>(v)], y[static_cast<size_t>(v)], value);
    ringIndex.push_back(tracer.cols.size());
  }
  return ringIndex;
}

// Votes and floods, ring by ring: each outline cell counts once per occurrence; each cell between
// its neighbours on the chain takes a vote from the empty cells on its left and, unless it occurs
// twice or more, gives one to the empty edge neighbours on its right; two votes start a flood.
void vote_and_flood(I4GRID_TYPE& igrid, EdgeTracer& tracer, Box& box, const std::vector<size_t>& ringIndex,
                    std::int32_t value) {
  const std::vector<std::int32_t>& cols = tracer.cols;
  const std::vector<std::int32_t>& rows = tracer.rows;
  size_t s = 0;
  for (const size_t e : ringIndex) {
    for (size_t n = s; n < e; ++n)
      if (box.inside(cols[n], rows[n])) box.add(cols[n], rows[n], 1);
    for (size_t n = s + 1; n + 1 < e; ++n) {
      const int c = cols[n], r = rows[n];
      const int bdc = cols[n - 1] - c, bdr = rows[n - 1] - r, fdc = cols[n + 1] - c, fdr = rows[n + 1] - r;
      if (std::abs(bdc) > 1 || std::abs(bdr) > 1 || std::abs(fdc) > 1 || std::abs(fdr) > 1) continue;
      const int B = code_of(bdc, bdr), F = code_of(fdc, fdr);
      if (B == 0 || F == 0 || B == F) continue;
      // Left of the walk: anticlockwise from F to B.
      for (int d = wrap_code(F + 1); d != B; d = wrap_code(d + 1)) {
        const int nc = c + kD8ColStep[static_cast<size_t>(d)], nr = r + kD8RowStep[static_cast<size_t>(d)];
        if (box.inside(nc, nr) && tracer.get(nc, nr) == 0) box.add(nc, nr, -1);
      }
      // Right of the walk: anticlockwise from B to F, edge neighbours only; two votes start a flood.
      if (!box.inside(c, r) || box.at(c, r) >= 2) continue;
      for (int d = wrap_code(B + 1); d != F; d = wrap_code(d + 1)) {
        if (d % 2 == 0) continue;
        const int nc = c + kD8ColStep[static_cast<size_t>(d)], nr = r + kD8RowStep[static_cast<size_t>(d)];
        if (!box.inside(nc, nr) || tracer.get(nc, nr) != 0) continue;
        box.add(nc, nr, 1);
        if (box.at(nc, nr) >= 2) Flood_I4queue(igrid, nc, nr, value);
      }
    }
    s = e;
  }
}

// Boundary cells the polygon covers less than half go back to 0.
void settle_boundary(EdgeTracer& tracer) {
  const std::vector<std::int32_t>& cols = tracer.cols;
  const std::vector<std::int32_t>& rows = tracer.rows;
  for (size_t n = 0; n < cols.size(); ++n)
    if (tracer.get(cols[n], rows[n]) < 0) tracer.set(cols[n], rows[n], 0);
}

}  // namespace

void RasterizePoly(const POLYVECTORTYPE& table, I4GRID_TYPE& igrid, std::optional<std::int32_t> ival,
                   std::optional<bool> useID, std::optional<std::int32_t> singleValue,
                   const GRID_HEADER* templateGrid, std::optional<double> buffer,
                   std::optional<bool> skipZeroID) {
  igrid.status = -1;
  if (!prepare_output_grid(igrid, templateGrid)) return;
  igrid.status = -1;
  EdgeTracer tracer(igrid, templateGrid);
  if (!tracer.ok()) return fail(igrid, "CreateGrid failed for InGrid");
  if (!arguments_valid(table, igrid, ival, useID, singleValue, buffer)) return;
  const bool byId = useID.value_or(false);

  double gxmin = 0, gxmax = 0, gymin = 0, gymax = 0;
  igrid.GetGridExtent(gxmin, gxmax, gymin, gymax);
  // The grid's outer edges: shapes in the last column or the top row overlap it.
  gxmax += igrid.cellsize;
  gymax += igrid.cellsize;

  // Each polygon in record order: its value, then its box, outline, interior and settled outline.
  const std::int64_t nrec =
      std::min<std::int64_t>(table.nrecords, static_cast<std::int64_t>(table.polygon.size()));
  for (std::int64_t i = 1; i <= nrec; ++i) {
    if (skipZeroID.value_or(false)) {
      std::int32_t id = 0;
      table.ReadI4Value(table.IDfield, i, id);
      if (id == 0) continue;
    }
    double pxmin = 0, pxmax = 0, pymin = 0, pymax = 0;
    table.PolyExtent(i, pxmin, pxmax, pymin, pymax);
    if (pxmin >= gxmax || gxmin >= pxmax || pymin >= gymax || gymin >= pymax) continue;

    std::int32_t value = static_cast<std::int32_t>(i);
    if (ival) {
      value = *ival;
    } else if (byId || singleValue) {
      std::int32_t id = 0;
      table.ReadI4Value(table.IDfield, i, id);
      if (id == 0) return fail(igrid, "ID value of zero encountered");
      // The single-value mode burns the polygons of that ID alone, with that value.
      if (!byId && id != *singleValue) continue;
      value = id;
    }

    const POLYGONTYPE& poly = table.polygon[static_cast<size_t>(i - 1)];
    std::vector<std::int32_t> ring;
    try {
      poly.PolyParts(ring);
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = "PolyParts in DataTableModule", .objectName = "ring"});
      continue;  // its rings cannot be traced; the next polygon is burnt
    }
    const int nv = static_cast<int>(std::min(poly.x.size(), poly.y.size()));
    if (nv == 0) continue;
    if (ring.empty()) ring.push_back(1);

    Box box;
    const BoxMade made = make_box(igrid, pxmin, pxmax, pymin, pymax, box);
    if (made == BoxMade::Empty) continue;
    if (made == BoxMade::Failed) return;
    const std::vector<size_t> ringIndex = trace_rings(tracer, poly, ring, nv, value);
    vote_and_flood(igrid, tracer, box, ringIndex, value);
    settle_boundary(tracer);
  }

  if (buffer && *buffer > 0.0 && singleValue) {
    kestrand::buffer(igrid, *buffer, *singleValue);
    if (igrid.status != 0) {
      report_now(1000, {.routine = kRoutine, .message1 = "buffer failed"});
      return;
    }
  }
  igrid.status = 0;
}

}  // namespace kestrand::sediment
