// The 2013 water-mask flattening. Whole-grid passes over the mask (recoding, shore marking, the
// scan for regions) walk the grid once each; everything per water body stays inside the body's
// bounding box: the walk and fill of water_regions.h, the flow-distance wavefronts (repeated only
// over cells whose distance dropped), the minimum pass and the optional centre-line carving with
// one distance kernel applied by whole windows.
#include "variants/build2013/flatten_watermask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand::build2013 {

namespace {

constexpr const char* kFlattenRoutine = "FlattenWatermask in DEM_Module";
constexpr std::string_view kFlattenedPrefix = "flattened_";
// Radius of the centre-line search in metres.
constexpr float kEdgeRadius = 250.0f;
// The step to each D8 neighbour in cells (E, NE, N, NW, W, SW, S, SE).
constexpr float kStepLength[9] = {0.0f, 1.0f,       1.4142135f, 1.0f,      1.4142135f,
                                  1.0f, 1.4142135f, 1.0f,       1.4142135f};
constexpr float kLargest = 3.4028235e38f;
// Fewest shore cells of a water body that is conditioned.
constexpr std::int32_t kMinimumShore = 6;

void report(int code, const std::string& message, std::optional<std::string> message2 = std::nullopt) {
  report_now(code, {.routine = kFlattenRoutine, .message = message, .message2 = std::move(message2)});
}

// Cells of the mask and of the elevation layer: in memory straight, else through the grid's cell
// services (the scratch file in cell access). Positions in the grid only.
struct MaskCells {
  I4GRID_TYPE& g;
  std::int32_t get(int c, int r) const {
    return g.onDisk ? ExtractI4ValueColRow(g, c, r) : g.cells[static_cast<size_t>(flat_index(g, c, r))];
  }
  void set(int c, int r, std::int32_t v) {
    if (g.onDisk) {
      SetI4Cell(g, c, r, v);
    } else {
      g.cells[static_cast<size_t>(flat_index(g, c, r))] = v;
    }
  }
};

struct ElevCells {
  R4GRID_TYPE& g;
  float operator()(int c, int r) const {
    return g.onDisk ? ExtractR4ValueColRow(g, c, r) : g.cells[static_cast<size_t>(flat_index(g, c, r))];
  }
  void set(int c, int r, float v) {
    if (g.onDisk) {
      SetR4CellColRow(g, c, r, v);
    } else {
      g.cells[static_cast<size_t>(flat_index(g, c, r))] = v;
    }
  }
};

// A grid released however the region's work ends.
struct GridGuard {
  R4GRID_TYPE& grid;
  ~GridGuard() {
    if (grid.sized) DestroyGrid(grid);
  }
};

// Creates a window grid on the region's box (every cell `initial`, nodata -9999), in cell access
// when it lives in a scratch file; false after "CreateGrid failed for <name>".
bool create_window(R4GRID_TYPE& grid, const GRID_HEADER& box, float initial, const char* name) {
  CreateGridOptions o;
  o.ncols = box.ncols;
  o.nrows = box.nrows;
  o.xmin = box.xmin;
  o.ymin = box.ymin;
  o.cellsize = box.cellsize;
  o.nodata = -9999.0f;
  o.initialValue = initial;
  CreateGrid(grid, o);
  if (grid.status == 0 && grid.onDisk) grid.setCellAccess();
  if (grid.status == 0) return true;
  report(1000, std::string("CreateGrid failed for ") + name);
  return false;
}

// The distance kernel of the centre-line carving: dist(i, j) = 1 + sqrt(i^2 + j^2) within the
// radius Rc (in cells), 1e30 beyond it, for -n <= i, j <= n.
struct Kernel {
  int n = 0;
  float radius = 0.0f;
  std::vector<float> dist;
  float at(int di, int dj) const {
    return dist[static_cast<size_t>(dj + n) * static_cast<size_t>(2 * n + 1) + static_cast<size_t>(di + n)];
  }
};

// The state of one call, shared by its regions.
struct Flattening {
  Flattening(DEM_TYPE& d, I4GRID_TYPE& m) : dem(d), mask{m}, elev{d.elev} {}
  DEM_TYPE& dem;
  MaskCells mask;
  ElevCells elev;
  bool carve = false;
  Kernel kernel;
  std::vector<CellPos> edgeAll;
  std::vector<CellPos> front;
  std::vector<CellPos> next;
  std::vector<WaterTraceFrame> stack;
  PaintQueue queue;

  bool region(std::int32_t regionID, const WaterRegion& region, int scanCol, int scanRow);
  void flow_distance(WindowCells& fd, int oc, int orow, int bc, int br);
  void minimum_pass(WindowCells& me);
  bool carve_centre_line(std::int32_t regionID, const WaterRegion& region, R4GRID_TYPE& maskElev);
};

// Steps 8 to 13 for one region: false on a failure that ends the call (reported).
bool Flattening::region(std::int32_t regionID, const WaterRegion& reg, int scanCol, int scanRow) {
  const I4GRID_TYPE& m = mask.g;
  GRID_HEADER box;
  box.ncols = reg.boxCols();
  box.nrows = reg.boxRows();
  box.cellsize = m.cellsize;
  box.xmin = m.xmin + (reg.minCol - 1.0) * m.cellsize;
  box.ymin = m.ymax - (reg.maxRow - 1.0) * m.cellsize;

  R4GRID_TYPE maskElev;
  R4GRID_TYPE flowDist;
  GridGuard g1{maskElev};
  GridGuard g2{flowDist};
  if (!create_window(maskElev, box, 0.0f, "maskElev")) return false;
  if (!create_window(flowDist, box, 0.0f, "flowDist")) return false;
  if (!fill_water_region(mask, elev, m.ncols, m.nrows, reg, maskElev, flowDist, scanCol, scanRow, regionID,
                         queue))
    report(200, "holdEdge in fillpoly");

  // A body whose walk met no neighbour with an elevation has no outlet: it is left as it is.
  const int oc = reg.outletCol - reg.minCol + 1;
  const int orow = reg.outletRow - reg.minRow + 1;
  if (!maskElev.inside(oc, orow)) return true;

  WindowCells fd{flowDist};
  flow_distance(fd, oc, orow, box.ncols, box.nrows);
  DestroyGrid(flowDist);

  WindowCells me{maskElev};
  minimum_pass(me);
  if (carve && !carve_centre_line(regionID, reg, maskElev)) return false;

  // Write back every painted cell of the box.
  for (int j = 1; j <= box.nrows; ++j) {
    for (int i = 1; i <= box.ncols; ++i) {
      const float v = me.get(i, j);
      if (v > 0.0f) elev.set(i + reg.minCol - 1, j + reg.minRow - 1, v);
    }
  }
  return true;
}

// Flow distance: wavefronts from the outlet; a cell whose distance drops joins the next front and the list
// of lowered cells. Neighbours are clamped to the box.
void Flattening::flow_distance(WindowCells& fd, int oc, int orow, int bc, int br) {
  fd.set(oc, orow, 1.0f);
  edgeAll.clear();
  front.assign(1, CellPos{oc, orow});
  while (true) {
    next.clear();
    for (const CellPos& p : front) {
      const float here = std::fabs(fd.get(p.col, p.row));
      for (int k = 1; k <= 8; ++k) {
        const int c = std::clamp(p.col + kD8ColStep[static_cast<size_t>(k)], 1, bc);
        const int r = std::clamp(p.row + kD8RowStep[static_cast<size_t>(k)], 1, br);
        const float v = fd.get(c, r);
        const float sum = here + kStepLength[k];
        if (std::fabs(v) > 0.0f && v > sum) {
          fd.set(c, r, sum);
          next.push_back({c, r});
        }
      }
    }
    if (next.empty()) break;
    edgeAll.insert(edgeAll.end(), next.begin(), next.end());
    front.swap(next);
  }
}

// Minimum pass: from the last lowered cell to the first, each takes the smallest positive value of its
// 3 x 3 window (cells outside the box read as nodata).
void Flattening::minimum_pass(WindowCells& me) {
  for (auto it = edgeAll.rbegin(); it != edgeAll.rend(); ++it) {
    float low = kLargest;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        const float v = me.get(it->col + dc, it->row + dr);
        if (v > 0.0f && v < low) low = v;
      }
    }
    me.set(it->col, it->row, low);
  }
}

// Centre-line carving: the distance of each region cell to the region's shore within the radius, the
// crest of that distance (the centre line), the distance to the nearest centre-line cell, and the
// lowering of the cells within reach.
bool Flattening::carve_centre_line(std::int32_t regionID, const WaterRegion& reg, R4GRID_TYPE& maskElev) {
  const int bc = maskElev.ncols;
  const int br = maskElev.nrows;
  const int n = kernel.n;
  WindowCells me{maskElev};

  R4GRID_TYPE distToEdge;
  GridGuard g1{distToEdge};
  if (!create_window(distToEdge, maskElev, 0.0f, "distToEdge")) return false;
  WindowCells dte{distToEdge};
  for (int r = 1; r <= br; ++r)
    for (int c = 1; c <= bc; ++c) dte.set(c, r, me.get(c, r) > 0.0f ? kFarValue : 0.0f);

  // b: one window of the kernel around every shore cell of this region.
  const std::int32_t shore = -std::abs(regionID);
  for (int r = 1; r <= br; ++r) {
    for (int c = 1; c <= bc; ++c) {
      if (mask.get(c + reg.minCol - 1, r + reg.minRow - 1) != shore) continue;
      for (int wr = std::max(r - n, 1); wr <= std::min(r + n, br); ++wr) {
        for (int wc = std::max(c - n, 1); wc <= std::min(c + n, bc); ++wc) {
          if (!(me.get(wc, wr) > 0.0f)) continue;
          const float d = kernel.at(wc - c, wr - r);
          if (d < dte.get(wc, wr)) dte.set(wc, wr, d);
        }
      }
    }
  }

  // c: a cell is on the centre line when, in some direction, the next cell and the cell two steps
  // the other way are both nearer the shore.
  R4GRID_TYPE centerLine;
  GridGuard g2{centerLine};
  if (!create_window(centerLine, maskElev, 0.0f, "centerLine")) return false;
  WindowCells cl{centerLine};
  for (int r = 1; r <= br; ++r) {
    for (int c = 1; c <= bc; ++c) {
      const float p = dte.get(c, r);
      if (!(p > 0.0f && p <= kernel.radius)) continue;
      for (int k = 1; k <= 8; ++k) {
        const int dc = kD8ColStep[static_cast<size_t>(k)];
        const int dr = kD8RowStep[static_cast<size_t>(k)];
        const int ac = c + dc, ar = r + dr, bcol = c - 2 * dc, brow = r - 2 * dr;
        if (!maskElev.inside(ac, ar) || !maskElev.inside(bcol, brow)) continue;
        if (dte.get(ac, ar) < p && dte.get(bcol, brow) < p) {
          cl.set(c, r, p);
          break;
        }
      }
    }
  }
  DestroyGrid(distToEdge);

  // d, e: the distance to the nearest centre-line cell within the window, and that cell's value;
  // centre-line cells in row-major order, so ties keep the first.
  R4GRID_TYPE distToCenter;
  R4GRID_TYPE center;
  GridGuard g3{distToCenter};
  GridGuard g4{center};
  if (!create_window(distToCenter, maskElev, 0.0f, "distToCenter")) return false;
  if (!create_window(center, maskElev, 0.0f, "center")) return false;
  WindowCells dtc{distToCenter};
  WindowCells ctr{center};
  for (int r = 1; r <= br; ++r)
    for (int c = 1; c <= bc; ++c) dtc.set(c, r, me.get(c, r) > 0.0f ? kFarValue : 0.0f);
  for (int r = 1; r <= br; ++r) {
    for (int c = 1; c <= bc; ++c) {
      const float q = cl.get(c, r);
      if (!(q > 0.0f)) continue;
      for (int wr = std::max(r - n, 1); wr <= std::min(r + n, br); ++wr) {
        for (int wc = std::max(c - n, 1); wc <= std::min(c + n, bc); ++wc) {
          const float now = dtc.get(wc, wr);
          const float d = kernel.at(wc - c, wr - r);
          if (now > 0.0f && d < now) {
            dtc.set(wc, wr, d);
            ctr.set(wc, wr, q);
          }
        }
      }
    }
  }
  DestroyGrid(centerLine);

  // f: lowering by 1 + 2 x max(0, 1 - distance / centre value).
  for (int r = 1; r <= br; ++r) {
    for (int c = 1; c <= bc; ++c) {
      const float v = ctr.get(c, r);
      if (!(v > 0.0f)) continue;
      const float closeness = std::max(0.0f, 1.0f - dtc.get(c, r) / v);
      ctr.set(c, r, closeness);
      me.set(c, r, me.get(c, r) - 1.0f - 2.0f * closeness);
    }
  }
  return true;
}

}  // namespace

void TraceWaterRegion(I4GRID_TYPE& mask, R4GRID_TYPE& elev, WaterRegion& region, int col, int row,
                      std::int32_t regionID) {
  MaskCells m{mask};
  ElevCells e{elev};
  std::vector<WaterTraceFrame> stack;
  trace_water_region(m, e, mask.ncols, mask.nrows, elev.nodata, col, row, regionID, region, stack);
}

bool fillpoly(I4GRID_TYPE& mask, R4GRID_TYPE& elev, const WaterRegion& region, R4GRID_TYPE& maskElev,
              R4GRID_TYPE& flowDist, int col, int row, std::int32_t regionID) {
  MaskCells m{mask};
  ElevCells e{elev};
  PaintQueue queue;
  return fill_water_region(m, e, mask.ncols, mask.nrows, region, maskElev, flowDist, col, row, regionID,
                           queue);
}

void FlattenWatermask(DEM_TYPE& dem, std::string_view maskFile, std::optional<bool> carveChannel) {
  dem.status = -1;
  console().free_line("FlattenWatermask: Reading water mask");

  I4GRID_TYPE maskGrid;
  struct MaskGuard {
    I4GRID_TYPE& grid;
    ~MaskGuard() {
      if (grid.sized) DestroyGrid(grid);
    }
  } guard{maskGrid};
  const std::string maskName(trim_right(maskFile));
  ReadGrid(maskGrid, maskName);
  if (maskGrid.status != 0) {
    report(1000, "ReadGrid failed for " + maskName);
    return;
  }
  if (maskGrid.onDisk) {
    maskGrid.setRowAccess();
    if (maskGrid.status != 0) {
      report(1000, "mask%setRowAccess failed");
      return;
    }
  }
  // Land 0 (values of 0 or below, nodata among them), water -1.
  {
    std::vector<std::int32_t> row;
    for (int r = 1; r <= maskGrid.nrows; ++r) {
      ExtractI4Row(maskGrid, r, row);
      for (std::int32_t& v : row) v = v >= 1 ? kInnerWater : kLand;
      SetI4row(maskGrid, r, row);
    }
  }
  if (maskGrid.onDisk) {
    maskGrid.setCellAccess();
    if (maskGrid.status != 0) {
      report(1000, "mask%setCellAccess failed");
      return;
    }
  }
  if (!dem.elev.sized) {
    dem.GetElev();
    if (dem.elev.status != 0) {
      report(1000, "GetElev failed", "file: " + std::string(trim_right(dem.DEMfile)));
      return;
    }
  }
  dem.status = -1;
  if (dem.elev.onDisk) {
    dem.elev.setCellAccess();
    if (dem.elev.status != 0) {
      report(1000, "elev%setCellAccess failed");
      return;
    }
  }
  // The mask is matched to the elevation layer cell for cell.
  if (maskGrid.ncols != dem.elev.ncols || maskGrid.nrows != dem.elev.nrows) {
    report(1000, "mask size differs from DEM");
    return;
  }

  Flattening f(dem, maskGrid);
  const int ncols = maskGrid.ncols;
  const int nrows = maskGrid.nrows;
  // Shore cells: water with land in its 3 x 3 window (clipped to the grid). A cell marked shore
  // still counts as water for the windows after it, so the marks do not depend on the scan order.
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      if (f.mask.get(c, r) != kInnerWater) continue;
      bool land = false;
      for (int wr = std::max(r - 1, 1); wr <= std::min(r + 1, nrows) && !land; ++wr)
        for (int wc = std::max(c - 1, 1); wc <= std::min(c + 1, ncols) && !land; ++wc)
          land = f.mask.get(wc, wr) == kLand;
      if (land) f.mask.set(c, r, kShoreWater);
    }
  }

  f.carve = carveChannel.value_or(false);
  try {
    if (f.carve) {
      // The kernel is needed by the carving only.
      f.kernel.radius = kEdgeRadius / static_cast<float>(maskGrid.cellsize);
      f.kernel.n = std::max(1, static_cast<int>(std::lround(std::min(f.kernel.radius, 1.0e6f))));
      const int n = f.kernel.n;
      f.kernel.dist.resize(static_cast<size_t>(2 * n + 1) * static_cast<size_t>(2 * n + 1));
      for (int j = -n; j <= n; ++j) {
        for (int i = -n; i <= n; ++i) {
          const float d = std::sqrt(static_cast<float>(i * i + j * j));
          f.kernel.dist[static_cast<size_t>(j + n) * static_cast<size_t>(2 * n + 1) +
                        static_cast<size_t>(i + n)] = d <= f.kernel.radius ? 1.0f + d : kFarValue;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    report(200, "dist");
    return;
  }
  try {
    f.edgeAll.reserve(5000);
  } catch (const std::bad_alloc&) {
    report(200, "edgeAll");
    return;
  }

  std::int32_t regionID = 2;
  WaterRegion region;
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      if (f.mask.get(c, r) != kShoreWater) continue;
      ++regionID;
      region.reset();
      try {
        trace_water_region(f.mask, f.elev, ncols, nrows, dem.elev.nodata, c, r, regionID, region, f.stack);
      } catch (const std::bad_alloc&) {
        report(200, "TraceWaterRegion");
        return;
      }
      if (region.edgeCount < kMinimumShore) continue;
      try {
        if (!f.region(regionID, region, c, r)) return;
      } catch (const std::bad_alloc&) {
        report(200, "edgeAll");
        return;
      }
    }
  }
  f.stack = {};
  f.edgeAll = {};

  const std::string name =
      std::string(trim_right(dem.path)) + std::string(kFlattenedPrefix) + std::string(trim_right(dem.DEMID));
  WritefltR4(dem.elev, name);
  if (dem.elev.status != 0) {
    report(1000, "elev%writeflt failed");
    return;
  }
  dem.status = 0;
}

}  // namespace kestrand::build2013
