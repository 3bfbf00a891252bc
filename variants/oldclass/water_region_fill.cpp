/*
 * Runs the 2013 build's region walk and region fill on the older DEM by wrapping its mask and
 * elevations in small adapters. The adapters hold references, so codes written through them land
 * in the caller's mask. Running out of memory surfaces differently in the two: the walk throws and
 * the fill returns false, and each is turned into a report here.
 */
#include "variants/oldclass/water_region_fill.h"

#include <new>
#include <vector>

#include "inputfile/error_list.h"

namespace kestrand::oldclass {

namespace {

// The mask's cells (in memory straight, else through its older cell accessors) and the DEM's
// elevations through its accessor.
struct OlderMask {
  I4GRID_TYPE& g;
  std::int32_t get(int c, int r) const {
    return g.onDisk ? g.ExtractI4Value(c, r) : g.cells[static_cast<size_t>(flat_index(g, c, r))];
  }
  void set(int c, int r, std::int32_t v) {
    if (g.onDisk) {
      g.SetI4Cell(c, r, v);
    } else {
      g.cells[static_cast<size_t>(flat_index(g, c, r))] = v;
    }
  }
};

struct OlderElev {
  DEM_TYPE& dem;
  float operator()(int c, int r) const { return dem.elevationColRow(c, r); }
};

// An elevation grid that is not sized cannot supply its own nodata, so the DEM's value is used.
float elevation_nodata(const DEM_TYPE& dem) {
  return dem.elev.sized ? dem.elev.nodata : dem.nodata;
}

}  // namespace

void TraceWaterRegion(DEM_TYPE& dem, I4GRID_TYPE& mask, WaterRegion& region, int col, int row,
                      std::int32_t r) {
  OlderMask m{mask};
  OlderElev e{dem};
  std::vector<build2013::WaterTraceFrame> stack;
  // Nothing is rolled back here: mask codes and region changes made before the allocation failed
  // remain.
  try {
    build2013::trace_water_region(m, e, mask.ncols, mask.nrows, elevation_nodata(dem), col, row, r, region,
                                  stack);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = "FlattenWatermask in DEM_Module", .message = "TraceWaterRegion"});
  }
}

void fillpoly(DEM_TYPE& dem, I4GRID_TYPE& mask, const WaterRegion& region, R4GRID_TYPE& maskElev,
              R4GRID_TYPE& flowDist, int col, int row, std::int32_t r) {
  OlderMask m{mask};
  OlderElev e{dem};
  PaintQueue queue;
  if (!build2013::fill_water_region(m, e, mask.ncols, mask.nrows, region, maskElev, flowDist, col, row, r,
                                    queue))
    report_now(200, {.routine = "FlattenWatermask in DEM_Module", .message = "holdEdge in fillpoly"});
}

}  // namespace kestrand::oldclass
