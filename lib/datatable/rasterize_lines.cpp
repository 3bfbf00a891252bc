#include "datatable/rasterize_lines.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

std::vector<std::pair<std::int32_t, std::int32_t>> line_part_ranges(const std::vector<std::int32_t>& parts,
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

// The first line to reach a cell keeps it: only cells still holding 0 are written.
bool rasterize_cells(std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1, std::int32_t value,
                     I4GRID_TYPE& igrid) {
  bool ok = true;
  for_each_burn_cell(c0, r0, c1, r1, igrid.ncols, igrid.nrows, [&](int col, int row) {
    if (ExtractI4ValueColRow(igrid, col, row) != 0) return true;
    SetI4Cell(igrid, col, row, value);
    ok = igrid.status == 0;
    return ok;
  });
  return ok;
}

namespace {

// The cell number (1-based) of a continuous position counted in cells from the grid's west or
// north edge: the cell whose interval [n-1, n) holds it. Positions beyond 2^50 cells (far beyond
// any grid) are held there, which keeps every later product within 128-bit integers.
std::int64_t burn_cell_number(double cells) {
  constexpr double kFar = 1125899906842624.0;  // 2^50
  return static_cast<std::int64_t>(std::floor(std::clamp(cells, -kFar, kFar))) + 1;
}

}  // namespace

// Each end goes to the cell where it lies, by its position in cells east of the west edge and
// south of the north edge, so that an end on a cell edge (a line through cell corners) takes the
// cell GDAL's burn takes and an end west or north of the grid keeps its true distance.
bool RasterizeSegment(double x0, double y0, double x1, double y1, std::int32_t value, I4GRID_TYPE& igrid) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return true;
  const double top = igrid.ymin + static_cast<double>(igrid.nrows) * igrid.cellsize;
  const std::int64_t c0 = burn_cell_number((x0 - igrid.xmin) / igrid.cellsize);
  const std::int64_t r0 = burn_cell_number((top - y0) / igrid.cellsize);
  const std::int64_t c1 = burn_cell_number((x1 - igrid.xmin) / igrid.cellsize);
  const std::int64_t r1 = burn_cell_number((top - y1) / igrid.cellsize);
  return rasterize_cells(c0, r0, c1, r1, value, igrid);
}

void Rasterize(LINEVECTORTYPE& table, I4GRID_TYPE& igrid, std::optional<std::int32_t> value,
               const GRID_HEADER* grid, std::optional<float> bufferRadius,
               std::optional<std::string> flagField, std::optional<std::int32_t> flagValue) {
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
      report_message(kRasterizeRoutine,
                     std::string("Cannot locate flag field ").append(trim_right(*flagField)));
      return;
    }
    if (!flagValue) {
      report_message(kRasterizeRoutine,
                     std::string("Flag value required with flag field ").append(trim_right(*flagField)));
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
    const std::vector<std::int32_t>& parts =
        table.has_segment(r) ? table.segment[static_cast<size_t>(r - 1)].parts : kNoParts;
    for (const auto& [p0, p1] : line_part_ranges(parts, n)) {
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
