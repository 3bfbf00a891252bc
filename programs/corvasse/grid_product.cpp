/*
 * Folds the raster list into one grid, from first entry to last. Each entry is read onto the
 * reference frame, goes through its threshold test if it has an operator, and is then multiplied
 * into the running product, so a reset value enters the product like any other cell. The operator
 * text is turned into a predicate once per grid, and one shared routine applies that predicate to
 * cells in memory or on disk.
 */
#include "corvasse/grid_product.h"

#include <string>
#include <vector>

#include "grid/grid_access.h"
#include "grid/grid_arithmetic.h"
#include "grid/raster_resample.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "variants/sediment/error_report.h"

namespace kestrand::corvasse {

namespace {

template <typename Test>
void reset_cells(R4GRID_TYPE& grid, float reset, Test test) {
  const float nodata = nodataR4(grid);
  auto pass = [&](float* cells, size_t n) {
    // The nodata check matters because a missing cell can pass the test: -9999 is below 0.05, so
    // "< 0.05" alone would turn it into data.
    for (size_t i = 0; i < n; ++i)
      if (test(cells[i]) && cells[i] != nodata) cells[i] = reset;
  };
  if (!grid.onDisk) {
    pass(grid.cells.data(), grid.cells.size());
    return;
  }
  if (!grid.rowAccess) grid.setRowAccess();
  std::vector<float> row;
  for (int r = 1; r <= grid.nrows; ++r) {
    ExtractR4Row(grid, r, row);
    pass(row.data(), row.size());
    SetR4row(grid, r, row);
  }
}

// Reads entry `e` onto the reference frame and applies its threshold test.
void read_factor(const RASTERENTRY_TYPE& e, const GRID_HEADER& reference, R4GRID_TYPE& grid,
                 ErrorList& errors, const std::string& failure) {
  ReadR4GridFile(grid, e.fileName, &reference);
  if (grid.status != 0) stop_run(errors, failure);
  if (!is_blank(e.op)) Threshold(e.threshold, e.reset, e.op, grid);
}

}  // namespace

void Threshold(float threshold, float reset, std::string_view op, R4GRID_TYPE& grid) {
  // Only trailing blanks are dropped, so a blank-padded operator still matches.
  const std::string_view test = trim_right(op);
  if (test == "=") {
    reset_cells(grid, reset, [threshold](float v) { return v == threshold; });
  } else if (test == ">") {
    reset_cells(grid, reset, [threshold](float v) { return v > threshold; });
  } else if (test == "<") {
    reset_cells(grid, reset, [threshold](float v) { return v < threshold; });
  } else if (test == ">=") {
    reset_cells(grid, reset, [threshold](float v) { return v >= threshold; });
  } else if (test == "<=") {
    reset_cells(grid, reset, [threshold](float v) { return v <= threshold; });
  } else {
    sediment::report_now(1000, {.routine = "Threshold", .message1 = "Unknown operation " + std::string(op)});
  }
}

void MultiplyRasters(const CorvasseSettings& s, const GRID_HEADER& reference, R4GRID_TYPE& product,
                     ErrorList& errors) {
  DestroyGrid(product);
  // The list must not be empty, as front() needs an element. run() stops earlier on an empty list,
  // whose blank reference name yields no header.
  read_factor(s.rasters.front(), reference, product, errors, "readGridFile failed for thisGrid");
  for (size_t k = 1; k < s.rasters.size(); ++k) {
    const RASTERENTRY_TYPE& e = s.rasters[k];
    R4GRID_TYPE factor;
    read_factor(e, reference, factor, errors, "readGridFile failed for " + e.fileName);
    // The product so far is multiplied straight into the new product (no copy of it is kept).
    R4GRID_TYPE next = MultiplyR4Grids(product, factor);
    if (next.status != 0 || !next.exists()) stop_run(errors, "MultiplyR4Grids failed for " + e.fileName);
    DestroyGrid(factor);
    DestroyGrid(product);
    product = std::move(next);
  }
}

}  // namespace kestrand::corvasse
