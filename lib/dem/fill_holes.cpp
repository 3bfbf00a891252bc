// Filling nodata holes. One body runs over the elevation layer's cells, read and written straight
// in memory or through the grid's cell services for a layer kept in a scratch file. The hole search
// (`GetHoleSize`) and the fill (`PaintHole`) are both members of the region-painting engine, so no
// hole is limited by the call stack; one paint queue serves every hole of the call.
#include "dem/fill_holes.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "dem/dem.h"
#include "dem/elev_cells.h"
#include "dem/region_paint.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

constexpr const char* kFillHolesRoutine = "FillHoles in DEM_Module";
constexpr const char* kHoleSizeRoutine = "GetHoleSize contained in FillHoles in DEM_Module";

// `GetHoleSize`: the start cell and every cell joined to it whose value lies above the marker and
// at most at min_elev take the marker and are counted; a neighbour off the grid is not read but
// sets the edge flag; a neighbour above min_elev is a rim cell and lowers the rim minimum.
template <typename Cells>
struct HoleSizePaint {
  Cells& cells;
  int ncols;
  int nrows;
  float marker;
  float minElev;
  std::int64_t count = 0;
  bool edge = false;
  float rimMin = 1.0e30f;

  void start(int c, int r) {
    cells.set(c, r, marker);
    count = 1;
  }
  int front(int, int) const { return 0; }
  bool join(int c, int r, int) {
    if (c < 1 || c > ncols || r < 1 || r > nrows) {
      edge = true;
      return false;
    }
    const float v = cells.get(c, r);
    if (v <= minElev && v > marker) {
      cells.set(c, r, marker);
      ++count;
      return true;
    }
    if (v > minElev && v <= rimMin) rimMin = v;
    return false;
  }
};

// `PaintHole`: the start cell and every cell joined to it through cells holding the marker take
// the fill value. Every cell of the hole gets the same value, so the order of the paint does not
// show in the result.
template <typename Cells>
struct HoleFillPaint {
  Cells& cells;
  int ncols;
  int nrows;
  float marker;
  float value;

  void start(int c, int r) { cells.set(c, r, value); }
  int front(int, int) const { return 0; }
  bool join(int c, int r, int) {
    if (c < 1 || c > ncols || r < 1 || r > nrows) return false;
    if (cells.get(c, r) != marker) return false;
    cells.set(c, r, value);
    return true;
  }
};

struct HoleRun {
  bool fillFailed = false;  // a fill could not grow its queue (reported)
};

// The row scan that finds and paints holes, then the replacement of unfilled holes by nodata; false when a
// write to a scratch-file layer failed (reported by the cell services).
template <typename Cells>
bool fill_holes_layer(Cells& cells, int ncols, int nrows, float nodata, float minElev, std::int64_t maxCells,
                      HoleRun& run) {
  const float marker = hole_marker(nodata);
  PaintQueue queue;
  auto starts_hole = [&](float z) { return nodata <= z && z <= minElev; };

  auto treat_hole = [&](int c, int r) {
    HoleSizePaint<Cells> size{cells, ncols, nrows, marker, minElev};
    if (!paint_region(queue, size, kSouthFirstOrder, PaintBounds::none, ncols, nrows, c, r)) {
      // The hole is judged by what the paint found so far; its unmarked rest starts holes of its own.
      report_now(200, {.routine = kHoleSizeRoutine, .message = "holdEdge"});
    }
    if (size.edge || size.count >= maxCells || !(size.rimMin < 1.0e30f)) return;
    HoleFillPaint<Cells> fill{cells, ncols, nrows, marker, size.rimMin};
    if (!paint_region(queue, fill, kD8Order, PaintBounds::none, ncols, nrows, c, r)) {
      report_now(200, {.routine = kFillHolesRoutine, .message = "PaintHole"});
      run.fillFailed = true;
    }
  };

  for (int r = 1; r <= nrows && cells.ok(); ++r) {
    if constexpr (std::is_same_v<Cells, MemoryElev>) {
      // A hole's paint changes cells of this row and later rows, so each cell is read as it is
      // reached.
      const float* row = cells.data + static_cast<size_t>(r - 1) * static_cast<size_t>(ncols);
      for (int c = 1; c <= ncols; ++c) {
        if (starts_hole(row[c - 1])) treat_hole(c, r);
      }
    } else {
      for (int c = 1; c <= ncols && cells.ok(); ++c) {
        if (starts_hole(cells.get(c, r))) treat_hole(c, r);
      }
    }
  }
  if (!cells.ok()) return false;

  // Unfilled holes (and cells that held the marker before the call) become nodata.
  if constexpr (std::is_same_v<Cells, MemoryElev>) {
    float* p = cells.data;
    const std::int64_t n = static_cast<std::int64_t>(ncols) * nrows;
    for (std::int64_t i = 0; i < n; ++i) {
      if (p[i] == marker) p[i] = nodata;
    }
  } else {
    for (int r = 1; r <= nrows && cells.ok(); ++r)
      for (int c = 1; c <= ncols && cells.ok(); ++c)
        if (cells.get(c, r) == marker) cells.set(c, r, nodata);
  }
  return cells.ok();
}

}  // namespace

std::int64_t hole_max_cells(std::optional<float> max_size, double cellsize) {
  const float size = max_size && *max_size > 0.0f ? *max_size : kHoleMaxSizeDefault;
  const float cs = static_cast<float>(cellsize);
  const float q = size / (cs * cs);
  // A cell count beyond any grid counts as unlimited.
  constexpr float kUnlimited = 9.0e15f;
  if (!(q < kUnlimited)) return static_cast<std::int64_t>(kUnlimited);
  return static_cast<std::int64_t>(std::llround(q));
}

float hole_marker(float nodata) {
  const float m = nodata - 1.0f;
  if (m != nodata) return m;
  return std::nextafter(nodata, -std::numeric_limits<float>::infinity());
}

void FillHoles(DEM_TYPE& dem, std::optional<float> max_size, std::optional<float> nodata,
               std::optional<float> min_elev) {
  dem.status = -1;
  console().free_line("Filling data holes in the DEM");
  const float nd = nodata.value_or(kHoleNodataDefault);
  const float minElev = min_elev.value_or(kHoleMinElevDefault);
  const std::int64_t maxCells = hole_max_cells(max_size, dem.cellsize);
  const float cs = static_cast<float>(dem.cellsize);
  const double area = static_cast<double>(cs * cs) * static_cast<double>(maxCells);
  console().free_line("  nodata          = " + free_real(nd));
  console().free_line("  min_elev        = " + free_real(minElev));
  console().free_line("  max_size (sq m) = " + (area < 9.0e18
                                                    ? free_int(static_cast<std::int64_t>(std::llround(area)))
                                                    : free_real(area)));

  R4GRID_TYPE& elev = dem.elev;
  if (!elev.exists()) {
    report_now(1000, {.routine = kFillHolesRoutine, .message = "Elevation grid not loaded"});
    return;
  }
  if (elev.onDisk) {
    elev.setCellAccess();
    if (elev.status != 0) {
      report_now(1000, {.routine = kFillHolesRoutine, .message = "self%elev%setCellAccess failed"});
      return;
    }
  }

  // The DEM's missing cells hold the layer's own nodata once read, whatever its header declares:
  // a value equal to the declared one names those cells, as the default does.
  const float holeNodata = nd == dem.fileNodata ? elev.nodata : nd;
  HoleRun run;
  bool completed = false;
  if (!elev.onDisk) {
    MemoryElev cells(elev);
    completed = fill_holes_layer(cells, elev.ncols, elev.nrows, holeNodata, minElev, maxCells, run);
  } else {
    DiskElev cells(elev);
    completed = fill_holes_layer(cells, elev.ncols, elev.nrows, holeNodata, minElev, maxCells, run);
  }
  if (completed && !run.fillFailed) dem.status = 0;
}

}  // namespace kestrand
