// D8 basin delineation: upstream painting from a pour point with the shared upslope painter (no
// recursion, so a flow path as long as the grid cannot overflow the call stack).
#include "dem/basins.h"

#include <climits>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/upslope_paint.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "delineateBasinD8 in DEM_module";

void widen(BasinExtent* extent, int c, int r) {
  if (extent == nullptr) return;
  if (c > extent->colMax) extent->colMax = c;
  if (c < extent->colMin) extent->colMin = c;
  if (r > extent->rowMax) extent->rowMax = r;
  if (r < extent->rowMin) extent->rowMin = r;
}

// True when the D8 path leaving the pour point comes back to it. The walk stops where a path
// leaves the grid or meets an undefined code, and after as many steps as the grid has cells, so a
// cycle elsewhere on the path cannot hold it. Painting can meet a cycle only through the pour
// point: every other cell is reached once, from the one cell it drains to.
template <typename Cells>
bool path_cycles_through(const GRID_HEADER& frame, const Cells& cells, int pc, int pr) {
  if (!frame.inside(pc, pr)) return false;
  int c = pc;
  int r = pr;
  const std::int64_t steps = frame.cellCount();
  for (std::int64_t s = 0; s < steps; ++s) {
    const std::int32_t k = cells.code(flat_index(frame, c, r), c, r);
    if (k < 1 || k > 8) return false;
    c += kD8ColStep[static_cast<size_t>(k)];
    r += kD8RowStep[static_cast<size_t>(k)];
    if (!frame.inside(c, r)) return false;
    if (c == pc && r == pr) return true;
  }
  return false;
}

}  // namespace

void delineateBasinD8(DEM_TYPE& dem, I4GRID_TYPE& basin, std::int32_t value, std::optional<double> x,
                      std::optional<double> y, std::optional<int> col, std::optional<int> row,
                      BasinExtent* extent) {
  dem.status = -1;
  int pc = 0;
  int pr = 0;
  if (x) {
    if (!y) {
      report_now(1000, {.routine = kRoutine, .message = "Need both x and y arguments"});
      return;
    }
    dem.GetColRow(*x, *y, pc, pr);
  } else {
    if (!col) {
      report_now(1000, {.routine = kRoutine, .message = "Pour point not specified"});
      return;
    }
    if (!row) {
      report_now(1000, {.routine = kRoutine, .message = "Need both column and row arguments"});
      return;
    }
    pc = *col;
    pr = *row;
  }

  // The extent starts empty once the pour point is known, before the D8 layer is obtained: a caller
  // whose GetD8 fails gets it back empty too.
  if (extent != nullptr) {
    extent->colMax = 0;
    extent->rowMax = 0;
    extent->colMin = INT_MAX;
    extent->rowMin = INT_MAX;
  }
  if (!dem.D8.exists()) {
    GetD8(dem);
    if (dem.D8.status != 0) {
      dem.status = -1;
      report_now(1000, {.routine = kRoutine, .message = "GetD8 failed"});
      return;
    }
  }
  I4GRID_TYPE& d8 = dem.D8;
  // The basin grid must share the D8 layer's frame: anything else would paint outside it.
  if (!basin.exists() || basin.ncols != d8.ncols || basin.nrows != d8.nrows) {
    report_now(1000, {.routine = kRoutine, .message = "Basin grid does not match the DEM frame"});
    return;
  }

  const bool inMemory = !d8.onDisk && !basin.onDisk;
  if (d8.onDisk && !d8.cellAccess) {
    d8.setCellAccess();
    if (d8.status != 0) {
      report_now(1000, {.routine = kRoutine, .message = "D8 setCellAccess failed"});
      return;
    }
  }
  UpslopeMemoryCells memory{inMemory ? d8.cells.data() : nullptr, inMemory ? basin.cells.data() : nullptr};
  UpslopeServiceCells service{d8, basin};

  const bool cycle =
      inMemory ? path_cycles_through(d8, memory, pc, pr) : path_cycles_through(d8, service, pc, pr);
  if (cycle) {
    report_now(1000, {.routine = kRoutine, .message = "D8 directions form a cycle through the pour point"});
    return;
  }

  // The pour point's own cell, whatever its code; outside the grid the setter refuses it and the
  // cells draining towards that position are still painted.
  SetI4Cell(basin, pc, pr, value);
  UpslopePainter painter(d8);
  auto visited = [extent](int c, int r) { widen(extent, c, r); };
  if (inMemory) {
    painter.paint(memory, pc, pr, value, visited);
  } else {
    painter.paint(service, pc, pr, value, visited);
    if (!service.ok()) {
      report_now(1000, {.routine = kRoutine, .message = "Painting the basin grid failed"});
      return;
    }
  }
  dem.status = 0;
}

}  // namespace kestrand
