#include "datatable/rasterize_lines.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "datatable/data_table.h"
#include "grid/grid_access.h"
#include "grid/grid_buffers.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kRasterizeRoutine = "Rasterize in DataTableModule";

// The first and last vertex (1-based, inclusive) of each part of a line of `n` vertices. Part
// starts that are out of order or out of range are passed over; no part list means one part.
std::vector<std::pair<std::int32_t, std::int32_t>> part_ranges(const std::vector<std::int32_t>& parts,
                                                               std::int32_t n) {
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
  std::vector<std::int32_t> starts;
  for (std::int32_t s : parts) {
    if (s < 1 || s > n) continue;
    if (!starts.empty() && s <= starts.back()) continue;
    starts.push_back(s);
  }
  if (starts.empty() || starts.front() != 1) starts.insert(starts.begin(), 1);
  for (size_t k = 0; k < starts.size(); ++k) {
    const std::int32_t last = k + 1 < starts.size() ? starts[k + 1] - 1 : n;
    ranges.emplace_back(starts[k], last);
  }
  return ranges;
}

}  // namespace

// The integer line rule: stepped along the axis of the larger extent (ties: columns), the error
// term starting at half the major extent, the minor coordinate moving when the error drops below
// 0 (at exactly 0 it stays). Only the stretch of the major axis that lies on the grid is walked:
// the state at its first cell is found in closed form, so a piece reaching far off the grid costs
// no more than its cells on the grid, with the same cells as the plain walk.
bool rasterize_cells(int c0, int r0, int c1, int r1, std::int32_t value, I4GRID_TYPE& igrid) {
  const bool steep = std::llabs(static_cast<long long>(r1) - r0) > std::llabs(static_cast<long long>(c1) - c0);
  std::int64_t a0 = steep ? r0 : c0;
  std::int64_t b0 = steep ? c0 : r0;
  std::int64_t a1 = steep ? r1 : c1;
  std::int64_t b1 = steep ? c1 : r1;
  if (a0 > a1) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  const std::int64_t dx = a1 - a0;
  const std::int64_t dy = b1 > b0 ? b1 - b0 : b0 - b1;
  const std::int64_t step = b0 < b1 ? 1 : -1;
  const std::int64_t majorCount = steep ? igrid.nrows : igrid.ncols;
  const std::int64_t minorCount = steep ? igrid.ncols : igrid.nrows;

  const std::int64_t first = std::max<std::int64_t>(a0, 1);
  const std::int64_t last = std::min<std::int64_t>(a1, majorCount);
  if (first > last) return true;

  // After k steps the error is dx/2 - k*dy + s*dx with s minor moves, kept in [0, dx).
  std::int64_t error = dx / 2;
  std::int64_t b = b0;
  if (first > a0 && dx > 0) {
    const __int128 k = first - a0;
    const __int128 need = k * dy - error;  // s = ceil(need / dx) when need > 0
    __int128 s = 0;
    if (need > 0) s = (need + dx - 1) / dx;
    b = static_cast<std::int64_t>(b0 + s * step);
    error = static_cast<std::int64_t>(error - k * dy + s * dx);
  }

  for (std::int64_t a = first; a <= last; ++a) {
    if (b >= 1 && b <= minorCount) {
      const int col = static_cast<int>(steep ? b : a);
      const int row = static_cast<int>(steep ? a : b);
      if (ExtractI4ValueColRow(igrid, col, row) == 0) {
        SetI4Cell(igrid, col, row, value);
        if (igrid.status != 0) return false;
      }
    } else if ((step > 0 && b > minorCount) || (step < 0 && b < 1) || dy == 0) {
      break;  // the minor coordinate only moves further off the grid
    }
    error -= dy;
    if (error < 0) {
      b += step;
      error += dx;
    }
  }
  return true;
}

// The ends are placed by their continuous cell positions (cell_position): GetColRow's numbering
// skips 0 west and north of the grid, which would move such an end one cell further out and tilt
// the piece, so the cells burnt on the grid would depend on the side the line enters from.
bool RasterizeSegment(double x0, double y0, double x1, double y1, std::int32_t value, I4GRID_TYPE& igrid) {
  int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  igrid.cell_position(x0, y0, c0, r0);
  igrid.cell_position(x1, y1, c1, r1);
  return rasterize_cells(c0, r0, c1, r1, value, igrid);
}

void Rasterize(LINEVECTORTYPE& table, I4GRID_TYPE& igrid, std::optional<std::int32_t> value, const GRID_HEADER* grid,
               std::optional<float> bufferRadius, std::optional<std::string> flagField,
               std::optional<std::int32_t> flagValue) {
  table.status = -1;
  if (igrid.sized) DestroyGrid(igrid);

  CreateGridOptions options;
  options.initialValue = 0.0f;
  options.cellAccess = true;
  if (grid != nullptr) {
    options.templateHeader = grid;
  } else {
    // A table read without a grid has no frame; a grid of no cells would burn nothing silently.
    if (table.ncols < 1 || table.nrows < 1 || !(table.cellsize > 0.0)) {
      report_message(kRasterizeRoutine, "CreateGrid failed for igrid", "The line table holds no grid frame");
      return;
    }
    options.ncols = table.ncols;
    options.nrows = table.nrows;
    options.xmin = table.xmin;
    options.ymin = table.ymin;
    options.cellsize = table.cellsize;
  }
  CreateGrid(igrid, options);
  if (igrid.status != 0) {
    report_message(kRasterizeRoutine, "CreateGrid failed for igrid");
    return;
  }

  const bool hasID = table.IDfield > 0;
  // A value of 0 or less means "no fixed value": the identifiers, or 1 without an ID field.
  std::int32_t fixed = value.value_or(0);
  if (fixed <= 0 && !hasID) fixed = 1;

  std::int32_t ifield = 0;
  if (flagField) {
    ifield = table.fieldNumber(*flagField);
    if (ifield < 1) {
      report_message(kRasterizeRoutine, std::string("Cannot locate flag field ").append(trim_right(*flagField)));
      return;
    }
    if (!flagValue) {
      report_message(kRasterizeRoutine, std::string("Flag value required with flag field ").append(trim_right(*flagField)));
      return;
    }
  }

  bool writeFailed = false;
  std::vector<double> xs, ys;
  static const std::vector<std::int32_t> kNoParts;
  for (std::int64_t r = 1; r <= table.nrecords && !writeFailed; ++r) {
    if (ifield > 0) {
      std::int32_t fv = 0;
      table.ReadI4Value(ifield, r, fv);
      if (fv != *flagValue) continue;
    }
    std::int32_t burn = fixed;
    if (burn <= 0) burn = table.GetRecordID(r);
    table.Vertices(r, xs, ys);
    const auto n = static_cast<std::int32_t>(std::min(xs.size(), ys.size()));
    if (n < 2) continue;
    const std::vector<std::int32_t>& parts = table.has_segment(r) ? table.segment[static_cast<size_t>(r - 1)].parts
                                                                  : kNoParts;
    for (const auto& [p0, p1] : part_ranges(parts, n)) {
      for (std::int32_t k = p0 + 1; k <= p1; ++k) {
        const size_t i = static_cast<size_t>(k - 1);
        if (!RasterizeSegment(xs[i - 1], ys[i - 1], xs[i], ys[i], burn, igrid)) {
          writeFailed = true;
          break;
        }
      }
      if (writeFailed) break;
    }
  }
  if (writeFailed) {
    // SetI4Cell has reported the failed write; the cells burnt so far stay.
    igrid.status = -1;
    return;
  }

  if (bufferRadius) buffer(igrid, static_cast<double>(*bufferRadius), -1);
  igrid.status = 0;
  table.status = 0;
}

}  // namespace kestrand
