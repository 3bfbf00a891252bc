/*
 * Builds one probability grid per severity level and the grid of wing IDs. BuildSeverityGrids
 * starts each level at zero on the annual raster's frame, adds each flame-height raster to the
 * level its height falls in, then multiplies by the annual probability and the level's recovery
 * factor. GetWingGrid takes the wing IDs from a raster or draws them from polygons, and tells the
 * caller whether the polygon table was kept. A failed read stops the run, while a failed severity
 * output is only reported.
 */
#include "halbrune/severity_grids.h"

#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "grid/grid_access.h"
#include "grid/grid_arithmetic.h"
#include "grid/grid_scalar_ops.h"
#include "grid/raster_header.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/text.h"
#include "variants/sediment/polygon_rasterizer.h"

namespace kestrand::halbrune {

namespace {

// The level of a flame height: the first class whose bound equals or exceeds it, else the last.
size_t level_of(float flameHeight, const std::vector<float>& bounds) {
  // The bounds must ascend and not be empty. With bounds 2, 4 and 8, a height of 4 gives index 1,
  // 5 gives 2, and 9, above them all, gives 2 as well.
  for (size_t k = 0; k < bounds.size(); ++k)
    if (Reals4Equal(bounds[k], flameHeight) || bounds[k] > flameHeight) return k;
  return bounds.size() - 1;
}

// Where the annual probability is missing, the level's probability is missing too: the product
// leaves such cells unmultiplied, which would pass a flame-height probability off as a burn one.
void mask_missing_annual(R4GRID_TYPE& level, R4GRID_TYPE& annual) {
  const float annualNodata = nodataR4(annual);
  const float levelNodata = nodataR4(level);
  std::vector<float> annualRow, levelRow;
  for (int r = 1; r <= annual.nrows; ++r) {
    ExtractR4Row(annual, r, annualRow);
    bool any = false;
    for (float v : annualRow) any = any || v == annualNodata;
    // A row with no missing annual cell needs no change, so the level's row is neither read nor
    // written.
    if (!any) continue;
    ExtractR4Row(level, r, levelRow);
    for (size_t c = 0; c < annualRow.size() && c < levelRow.size(); ++c)
      if (annualRow[c] == annualNodata) levelRow[c] = levelNodata;
    SetR4row(level, r, levelRow);
  }
}

}  // namespace

void require_same_ground(const GRID_HEADER& grid, const std::string& name, const GRID_HEADER& frame,
                         const std::string& what, ErrorList& errors) {
  const OtherFrameFault fault = other_ground_fault(grid, frame);
  if (fault.empty()) return;
  report_now(1000, {.fileName = name, .message = fault.cellSizes, .message2 = fault.counts});
  // The two names on lines of their own: error lines are cut at 80 characters.
  stop_run(errors, name + " does not lie on the ground of", what);
}

void BuildSeverityGrids(YieldSettings& s, ErrorList& errors, Console& console) {
  // With this flag set, s.severityProb stays as it came and neither the annual raster nor a flame
  // raster is read.
  if (s.severityRasterListRead) return;
  const std::string annualName(trim_right(s.annualFireProbFile));
  console.free_line("Reading annual fire probability raster");
  R4GRID_TYPE annual;
  ReadGrid(annual, annualName);
  if (annual.status != 0) stop_run(errors, "readGridFile failed for " + annualName);

  console.free_line("Reading flame height rasters and creating severity probability grid");
  const int n = s.nSeverity;
  // Clearing first makes resize() build each grid anew instead of keeping those already there.
  s.severityProb.clear();
  s.severityProb.resize(static_cast<size_t>(n));
  s.severityProbFile.assign(static_cast<size_t>(n), annualName);
  for (R4GRID_TYPE& level : s.severityProb) {
    CreateGridOptions o;
    o.templateHeader = &annual;
    o.initialValue = 0.0f;
    CreateGrid(level, o);
    if (level.status != 0) stop_run(errors, "CreateGrid failed for severityProb grids");
  }
  for (const FLAMEHEIGHTRASTER_TYPE& entry : s.flameHeightGrid) {
    const std::string name(trim_right(entry.file));
    R4GRID_TYPE flame;
    ReadGrid(flame, name);
    if (flame.status != 0) stop_run(errors, "readgridFile failed for " + name);
    // Its cells are added to the annual raster's cell for cell: both must cover the same ground.
    require_same_ground(flame, name, annual, annualName, errors);
    // Several rasters can fall in one level and are summed there. The index must stay below
    // nSeverity, so there must not be more bounds than levels.
    AddGridToR4(s.severityProb[level_of(entry.flameHeight, s.flameHeightBound)], flame);
    DestroyGrid(flame);
  }
  for (int k = 0; k < n; ++k) {
    R4GRID_TYPE& level = s.severityProb[static_cast<size_t>(k)];
    // Flame cells of 0.2 and 0.3 in one level, an annual probability of 0.01 and a factor of 2
    // give 0.5 * 0.01 * 2 = 0.01.
    MultiplyByGridR4(level, annual);
    mask_missing_annual(level, annual);
    // An empty recoveryWindow stands for a factor of 1 throughout; otherwise it needs an entry for
    // each level.
    if (!s.recoveryWindow.empty() && s.recoveryWindow[static_cast<size_t>(k)] != 1.0f)
      scalarMultiplyR4(level, s.recoveryWindow[static_cast<size_t>(k)]);
  }
  DestroyGrid(annual);

  // Names and levels are matched by position, and a blank name leaves that level without a file.
  for (size_t k = 0; k < s.outSeverityProbFile.size() && k < s.severityProb.size(); ++k) {
    const std::string name(trim_right(s.outSeverityProbFile[k]));
    if (name.empty()) continue;
    WritefltR4(s.severityProb[k], name);
    if (s.severityProb[k].status == 0) {
      console.free_line("Created flt raster " + name);
    } else {
      sediment::ReportError(errors, 1000, {.message1 = "writeFlt failed for " + name, .print = true});
    }
  }
}

void GetWingGrid(const YieldSettings& s, I4GRID_TYPE& wingGrid, POLYVECTORTYPE& wingTable, bool& tableKept,
                 ErrorList& errors, Console& console) {
  const bool tableWanted = s.writeWingShapefile || s.appendFlag;
  const std::string polygonName(trim_right(s.wingPolygonFile));
  auto read_polygons = [&] {
    console.free_line("Reading drainage-wing polygon file");
    ReadPolygonShapefile(wingTable, polygonName, std::string(trim(s.wingIDField)));
    if (wingTable.status != 0) stop_run(errors, "readPolygonShapefile failed for " + polygonName);
  };
  tableKept = false;
  // A named ID raster takes precedence over the polygons as the source of the wings.
  if (!is_blank(s.wingIDRasterFile)) {
    const std::string name(trim_right(s.wingIDRasterFile));
    console.free_line("Reading drainage-wing ID raster");
    ReadGrid(wingGrid, name);
    if (wingGrid.status != 0) stop_run(errors, "readGrid failed for " + name);
    // The polygons still receive the outputs when the wings come from the raster.
    if (tableWanted && !polygonName.empty()) {
      read_polygons();
      tableKept = true;
    }
    return;
  }
  // Here the polygons are the source, so they are read even when no output wants the table, and
  // are drawn on the reference header's frame.
  read_polygons();
  sediment::RasterizePoly(wingTable, wingGrid, std::nullopt, true, std::nullopt, &s.referenceHeader,
                          std::nullopt, true);
  if (wingGrid.status != 0 || !wingGrid.exists()) stop_run(errors, "rasterize failed for drainge wings");
  // The table can be freed only now, after the rasterizing has read it.
  if (tableWanted) {
    tableKept = true;
  } else {
    wingTable.DestroyPolyVector();
  }
}

}  // namespace kestrand::halbrune
