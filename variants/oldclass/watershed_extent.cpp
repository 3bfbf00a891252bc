#include "variants/oldclass/watershed_extent.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "dem/d8.h"
#include "dem/region_paint.h"
#include "inputfile/error_list.h"
#include "variants/oldclass/inflow_window.h"

namespace kestrand::oldclass {

namespace {

constexpr const char* kWatershedRoutine = "watershed in DEM_module";

void report(const char* message) {
  report_now(1000, {.routine = kWatershedRoutine, .message = message});
}

}  // namespace

void watershed(DEM_TYPE& dem, std::optional<double> x, std::optional<double> y, std::optional<int> col,
               std::optional<int> row, int& minCol, int& maxCol, int& minRow, int& maxRow) {
  dem.status = -1;
  int pc = 0;
  int pr = 0;
  if (x) {
    if (!y) {
      report("Need both x and y arguments");
      return;
    }
    dem.GetColRow(*x, *y, pc, pr);
  } else if (col) {
    if (!row) {
      report("Need both column and row arguments");
      return;
    }
    pc = *col;
    pr = *row;
  } else {
    report("Pour point not specified");
    return;
  }
  dem.status = -1;

  const int ncols = std::max(dem.ncols, 0);
  const int nrows = std::max(dem.nrows, 0);
  // The marks of the cells reached (the scratch grid "DA", one byte per cell here).
  std::vector<std::uint8_t> marked;
  std::vector<CellPos> stack;
  try {
    marked.assign(static_cast<size_t>(ncols) * static_cast<size_t>(nrows), 0);
  } catch (const std::bad_alloc&) {
    report("CreateGrid failed for DA");
    return;
  }

  // Flow angles straight from a flow-angle grid in memory, else through the layer accessor.
  R4GRID_TYPE& aspect = dem.aspect;
  const bool direct = aspect.sized && !aspect.onDisk && aspect.ncols == ncols && aspect.nrows == nrows;
  const float* angles = direct ? aspect.cells.data() : nullptr;
  auto index = [ncols](int c, int r) {
    return static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(c - 1);
  };

  int mnC = INT_MAX;
  int mxC = 0;
  int mnR = INT_MAX;
  int mxR = 0;
  auto enter = [&](int c, int r) {
    mnC = std::min(mnC, c);
    mxC = std::max(mxC, c);
    mnR = std::min(mnR, r);
    mxR = std::max(mxR, r);
  };

  try {
    enter(pc, pr);
    if (dem.inside(pc, pr)) {
      marked[index(pc, pr)] = 1;
    } else {
      report_now(1000, {.routine = "SetR4Cell in Grid_Module", .message = "Location outside of grid extent"});
    }
    // Cells are marked when found, so each enters the stack once; the set marked is the set of
    // cells linked to the pour point by draining steps, whatever the order of the visits.
    stack.push_back({pc, pr});
    std::uint8_t* const mark = marked.data();
    while (!stack.empty()) {
      const CellPos p = stack.back();
      stack.pop_back();
      for (int k = 1; k <= 8; ++k) {
        const int c = p.col + kSouthFirstColStep[static_cast<size_t>(k)];
        const int r = p.row + kSouthFirstRowStep[static_cast<size_t>(k)];
        if (c < 1 || c > ncols || r < 1 || r > nrows) continue;
        const size_t i = index(c, r);
        if (mark[i] != 0) continue;
        const float a = direct ? angles[i] : dem.Aspect_(c, r);
        if (inflow_share_of(k, a) == 0.0f) continue;
        mark[i] = 1;
        enter(c, r);
        stack.push_back({c, r});
      }
    }
  } catch (const std::bad_alloc&) {
    report("CreateGrid failed for DA");
    return;
  }
  minCol = mnC;
  maxCol = mxC;
  minRow = mnR;
  maxRow = mxR;
  dem.status = 0;
}

}  // namespace kestrand::oldclass
