// Water-body flattening. Three whole-grid passes over the mask (normalising, shore flagging, the
// scan for rings), each one linear walk; per body the ring tracing and the body's fill are members
// of the region-painting engine, and the distances to the shore come from an exact Euclidean
// distance transform over the ring's bounding box instead of a window search around every shore
// cell, so a body's work follows its bounding box, not the search radius times its shore. The
// mask and the elevation layer may each be in memory or in a scratch file.
#include "dem/flatten_watermask.h"

#include <climits>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "datatable/rasterize_polygons.h"
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/elev_cells.h"
#include "dem/region_paint.h"
#include "grid/distance_transform.h"
#include "grid/grid_access.h"
#include "grid/raster_resample.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kFlattenRoutine = "FlattenWatermask in DEM_Module";
constexpr std::string_view kFlattenedPrefix = "flattened_";
constexpr float kFar = 1.0e30f;

void report(const std::string& message, std::optional<std::string> message2 = std::nullopt) {
  report_now(1000, {.routine = kFlattenRoutine, .message = message, .message2 = std::move(message2)});
}

// Destroys the mask (and deletes its scratch file) however the call ends.
struct MaskGuard {
  I4GRID_TYPE& grid;
  ~MaskGuard() {
    if (grid.sized) DestroyGrid(grid);
  }
};

// Cells of the mask in memory (positions on the grid only).
struct MemoryMask {
  explicit MemoryMask(I4GRID_TYPE& g) : data(g.cells.data()), ncols(g.ncols) {}
  std::int32_t* data;
  int ncols;
  std::int32_t get(int c, int r) const { return data[index(c, r)]; }
  void set(int c, int r, std::int32_t v) { data[index(c, r)] = v; }
  bool ok() const { return true; }
  size_t index(int c, int r) const {
    return static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(c - 1);
  }
};

// Cells of a mask kept in a scratch file (in cell access), through the grid's cell services.
struct DiskMask {
  explicit DiskMask(I4GRID_TYPE& grid) : g(&grid) {}
  I4GRID_TYPE* g;
  bool failed = false;
  std::int32_t get(int c, int r) const { return ExtractI4ValueColRow(*g, c, r); }
  void set(int c, int r, std::int32_t v) {
    SetI4Cell(*g, c, r, v);
    if (g->status != 0) failed = true;
  }
  bool ok() const { return !failed; }
};

// `TraceEdgeRing`: the 8-connected set of shore cells (-2) holding the start cell takes the ring's
// label -n; its bounding box and count are collected. The set and box do not depend on the order
// of the walk.
template <typename Mask>
struct RingPaint {
  Mask& mask;
  int ncols;
  int nrows;
  std::int32_t label;
  std::int64_t count = 0;
  int cmin = INT_MAX;
  int rmin = INT_MAX;
  int cmax = 0;
  int rmax = 0;

  void add(int c, int r) {
    mask.set(c, r, label);
    ++count;
    if (c < cmin) cmin = c;
    if (r < rmin) rmin = r;
    if (c > cmax) cmax = c;
    if (r > rmax) rmax = r;
  }
  void start(int c, int r) { add(c, r); }
  int front(int, int) const { return 0; }
  bool join(int c, int r, int) {
    if (c < 1 || c > ncols || r < 1 || r > nrows || mask.get(c, r) != -2) return false;
    add(c, r);
    return true;
  }
};

// `fillpoly`: from the ring's first cell (not marked), every water cell of the mask inside the
// ring's bounding box that `thisMask` does not hold yet joins: former interior water (-1) takes n
// in both, any other water (shore, earlier labels) -n. The set joined is the box's water joined to
// the start cell, whatever the order.
template <typename Mask>
struct FillPolyPaint {
  Mask& mask;
  std::int32_t* thisMask;
  int c0;
  int r0;
  int w;
  int h;
  std::int32_t n;

  void start(int, int) {}
  int front(int, int) const { return 0; }
  bool join(int c, int r, int) {
    const int i = c - c0;
    const int j = r - r0;
    if (i < 0 || i >= w || j < 0 || j >= h) return false;  // outside the box: never joins
    std::int32_t& t = thisMask[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)];
    if (t != 0) return false;
    const std::int32_t m = mask.get(c, r);
    if (m == 0) return false;
    const std::int32_t label = m == -1 ? n : -n;
    mask.set(c, r, label);
    t = label;
    return true;
  }
};

// The mark in `initMask` of a lowered cell.
void mark_init(I1GRID_TYPE& initMask, int c, int r) {
  if (!initMask.onDisk) {
    initMask.val(c, r) = 2;
  } else {
    SetI1Cell(initMask, c, r, 2);
  }
}

// The per-body work arrays, kept across bodies so that their storage is allocated once per call.
struct BodyArrays {
  PaintQueue queue;
  std::vector<std::int32_t> thisMask;
  std::vector<std::int64_t> squared;
  std::vector<float> distToEdge;
};

template <typename Mask, typename Elev>
class Flattener {
 public:
  Flattener(Mask& mask, Elev& elev, I1GRID_TYPE& initMask, int ncols, int nrows, float elevNodata, float R)
      : mask_(mask),
        elev_(elev),
        initMask_(initMask),
        ncols_(ncols),
        nrows_(nrows),
        nodata_(elevNodata),
        R_(R) {}

  // The scan for rings and the treatment of each body. False on an allocation failure or a
  // failed write (reported).
  bool run(std::int64_t& rings, std::int64_t& bodies, std::int64_t& lowered) {
    std::int32_t n = 2;
    // A body's fill changes cells later in the scan, so each cell is read as it is reached.
    auto visit = [&](int c, int r, std::int32_t v) {
      if (v != -2) return true;
      ++n;
      ++rings;
      return treat_body(c, r, n, bodies, lowered);
    };
    for (int r = 1; r <= nrows_; ++r) {
      if constexpr (std::is_same_v<Mask, MemoryMask>) {
        const std::int32_t* row = mask_.data + mask_.index(1, r);
        for (int c = 1; c <= ncols_; ++c)
          if (!visit(c, r, row[c - 1])) return false;
      } else {
        for (int c = 1; c <= ncols_; ++c)
          if (!visit(c, r, mask_.get(c, r))) return false;
      }
      if (!mask_.ok() || !elev_.ok()) return false;
    }
    return mask_.ok() && elev_.ok();
  }

 private:
  bool treat_body(int c, int r, std::int32_t n, std::int64_t& bodies, std::int64_t& lowered) {
    RingPaint<Mask> ring{mask_, ncols_, nrows_, -n};
    if (!paint_region(a_.queue, ring, kD8Order, PaintBounds::none, ncols_, nrows_, c, r)) {
      report_now(200, {.routine = kFlattenRoutine, .message = "TraceEdgeRing"});
      return false;
    }
    if (ring.count < 6) return true;
    ++bodies;

    const int c0 = ring.cmin;
    const int r0 = ring.rmin;
    const int w = ring.cmax - ring.cmin + 1;
    const int h = ring.rmax - ring.rmin + 1;
    const auto cells = static_cast<size_t>(w) * static_cast<size_t>(h);
    try {
      a_.thisMask.assign(cells, 0);
    } catch (const std::bad_alloc&) {
      report("CreateGrid failed for thisMask");
      return false;
    }

    FillPolyPaint<Mask> fill{mask_, a_.thisMask.data(), c0, r0, w, h, n};
    if (!paint_region(a_.queue, fill, kD8Order, PaintBounds::clamp, ncols_, nrows_, c, r)) {
      // The body goes on with the cells painted so far.
      report_now(200, {.routine = kFlattenRoutine, .message = "holdEdge in fillpoly"});
    }

    // Distance to the body's edge: 0 outside the body; else 1 + the distance to the nearest edge
    // cell (-n) when that is at most R, 1.0e30 otherwise. Every offset within R of a cell lies
    // in the square window of half-width max(1, nint(R)) around it, and the template distance
    // rises with the squared offset, so the least squared distance gives the window search's
    // minimum exactly.
    try {
      a_.distToEdge.resize(cells);
      const std::int32_t* tm = a_.thisMask.data();
      squared_distance_transform(
          w, h, [tm, n](std::int64_t i) { return tm[i] == -n; }, a_.squared);
    } catch (const std::bad_alloc&) {
      report("CreateGrid failed for distToEdge");
      return false;
    }
    for (size_t i = 0; i < cells; ++i) {
      float d = 0.0f;
      if (a_.thisMask[i] != 0) {
        d = kFar;
        const std::int64_t q = a_.squared[i];
        if (q >= 0) {
          const float s = std::sqrt(static_cast<float>(q));
          if (s <= R_) d = 1.0f + s;
        }
      }
      a_.distToEdge[i] = d;
    }

    // Centre line: a cell above the near cell on one side and the cell two steps away on the
    // other, in the first D8 direction where both lie in the box; lowered and marked at once
    // (the test reads distances only, so the order does not show).
    const float* dist = a_.distToEdge.data();
    auto at = [dist, w](int i, int j) {
      return dist[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)];
    };
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const float d = at(i, j);
        if (!(d > 0.0f && d <= R_)) continue;
        for (int k = 1; k <= 8; ++k) {
          const int dc = kD8ColStep[static_cast<size_t>(k)];
          const int dr = kD8RowStep[static_cast<size_t>(k)];
          const int ai = i + dc, aj = j + dr;
          const int bi = i - 2 * dc, bj = j - 2 * dr;
          if (ai < 0 || ai >= w || aj < 0 || aj >= h || bi < 0 || bi >= w || bj < 0 || bj >= h) continue;
          if (d > at(ai, aj) && d > at(bi, bj)) {
            lower(c0 + i, r0 + j, lowered);
            break;
          }
        }
      }
    }
    return mask_.ok() && elev_.ok();
  }

  // Lowers one centre cell by 1.0 and marks it; a nodata cell is left as it is.
  void lower(int c, int r, std::int64_t& lowered) {
    const float v = elev_.get(c, r);
    if (v == nodata_) return;
    elev_.set(c, r, v - 1.0f);
    mark_init(initMask_, c, r);
    ++lowered;
  }

  Mask& mask_;
  Elev& elev_;
  I1GRID_TYPE& initMask_;
  int ncols_;
  int nrows_;
  float nodata_;
  float R_;
  BodyArrays a_;
};

// Water (a value above 0) becomes -1, everything else 0: one pass, by rows for a scratch file.
void normalise(I4GRID_TYPE& mask) {
  if (!mask.onDisk) {
    for (std::int32_t& v : mask.cells) v = v > 0 ? -1 : 0;
    return;
  }
  std::vector<std::int32_t> row;
  for (int r = 1; r <= mask.nrows; ++r) {
    ExtractI4Row(mask, r, row);
    for (std::int32_t& v : row) v = v > 0 ? -1 : 0;
    SetI4row(mask, r, row);
  }
}

// Water cells (-1) with a non-water cell (0) among their neighbours inside the grid become shore
// cells (-2). A shore cell stays below 0, so the order of the pass does not show.
void flag_shores(I4GRID_TYPE& mask) {
  const int ncols = mask.ncols;
  const int nrows = mask.nrows;
  if (mask.onDisk) {
    DiskMask m(mask);
    for (int r = 1; r <= nrows && m.ok(); ++r)
      for (int c = 1; c <= ncols && m.ok(); ++c) {
        if (m.get(c, r) != -1) continue;
        for (int k = 1; k <= 8; ++k) {
          const int nc = c + kD8ColStep[static_cast<size_t>(k)];
          const int nr = r + kD8RowStep[static_cast<size_t>(k)];
          if (mask.inside(nc, nr) && m.get(nc, nr) == 0) {
            m.set(c, r, -2);
            break;
          }
        }
      }
    return;
  }
  std::int32_t* cells = mask.cells.data();
  const D8Offsets off = d8_offsets(mask);
  // One rule for every cell: the interior reads its neighbours through flat offsets, the border
  // ring through checked positions.
  auto shore = [&](int c, int r, std::int64_t i) {
    if (d8_interior(mask, c, r)) {
      for (int k = 1; k <= 8; ++k)
        if (cells[i + off.offset[static_cast<size_t>(k)]] == 0) return true;
      return false;
    }
    for (int k = 1; k <= 8; ++k) {
      const int nc = c + kD8ColStep[static_cast<size_t>(k)];
      const int nr = r + kD8RowStep[static_cast<size_t>(k)];
      if (mask.inside(nc, nr) && cells[flat_index(mask, nc, nr)] == 0) return true;
    }
    return false;
  };
  std::int64_t i = 0;
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c, ++i) {
      if (cells[i] == -1 && shore(c, r, i)) cells[i] = -2;
    }
  }
}

template <typename Mask, typename Elev>
bool flatten_bodies(Mask& mask, Elev& elev, I1GRID_TYPE& initMask, const I4GRID_TYPE& grid, float elevNodata,
                    float R, DEM_ModuleState& state) {
  Flattener<Mask, Elev> f(mask, elev, initMask, grid.ncols, grid.nrows, elevNodata, R);
  return f.run(state.waterRings, state.waterBodies, state.waterLowered);
}

template <typename Mask>
bool flatten_with_mask(Mask& mask, R4GRID_TYPE& elev, I1GRID_TYPE& initMask, const I4GRID_TYPE& grid, float R,
                       DEM_ModuleState& state) {
  if (!elev.onDisk) {
    MemoryElev cells(elev);
    return flatten_bodies(mask, cells, initMask, grid, elev.nodata, R, state);
  }
  DiskElev cells(elev);
  return flatten_bodies(mask, cells, initMask, grid, elev.nodata, R, state);
}

// Reads the water mask onto the DEM frame; false after a report.
bool read_mask(DEM_TYPE& dem, std::string_view maskName, I4GRID_TYPE& mask) {
  const std::string name(trim(maskName));
  if (FltFileExists(name)) {
    std::string base = name;
    StripExtension(base);
    ReadI4GridFile(mask, base, &dem);
    if (mask.status != 0) {
      report("ReadGrid failed for " + name);
      return false;
    }
    return true;
  }
  if (ShapefileExists(name)) {
    std::string base = name;
    if (base.size() >= 4) {
      const std::string_view tail = std::string_view(base).substr(base.size() - 4);
      if (tail == ".shp" || tail == ".SHP") base.resize(base.size() - 4);
    }
    POLYVECTORTYPE waterMask;
    ReadPolygonShapefile(waterMask, base);
    if (waterMask.status != 0) {
      waterMask.DestroyPolyVector();
      report("ReadPolygonShapefile failed for " + name);
      return false;
    }
    RasterizePoly(waterMask, mask, 1, std::nullopt, std::nullopt, &dem);
    const bool burnt = mask.status == 0;
    waterMask.DestroyPolyVector();
    if (!burnt) {
      report("waterMask%rasterize failed");
      return false;
    }
    return true;
  }
  report("Water mask not found: " + name, "(neither a raster .flt/.hdr nor a polygon shapefile)");
  return false;
}

}  // namespace

float water_search_radius(double cellsize) {
  return 250.0f / static_cast<float>(cellsize);
}

WaterBodyCounts last_water_body_counts() {
  const DEM_ModuleState& s = dem_module_state();
  return {s.waterRings, s.waterBodies, s.waterLowered};
}

void FlattenWatermask(DEM_TYPE& dem, std::string_view maskName) {
  dem.status = -1;
  DEM_ModuleState& state = dem_module_state();
  state.waterRings = 0;
  state.waterBodies = 0;
  state.waterLowered = 0;
  console().free_line("FlattenWatermask2");
  console().free_line("Reading mask");
  if (dem.ncols < 1 || dem.nrows < 1 || !(dem.cellsize > 0.0)) {
    report("DEM header not loaded");
    return;
  }

  I4GRID_TYPE mask;
  MaskGuard guard{mask};
  if (!read_mask(dem, maskName, mask)) return;
  if (mask.ncols != dem.ncols || mask.nrows != dem.nrows) {
    report("Water mask does not match the DEM frame");
    return;
  }
  if (mask.onDisk) {
    mask.setRowAccess();
    if (mask.status != 0) {
      report("mask%setRowAccess failed");
      return;
    }
  }
  normalise(mask);
  if (mask.onDisk) {
    mask.setCellAccess();
    if (mask.status != 0) {
      report("mask%setCellAccess failed");
      return;
    }
  }

  if (!dem.elev.exists()) {
    dem.GetElev();
    if (dem.status != 0) {
      dem.status = -1;
      report("GetElev failed", "file: " + std::string(trim_right(dem.DEMfile)));
      return;
    }
    dem.status = -1;
  }
  R4GRID_TYPE& elev = dem.elev;
  if (elev.ncols != dem.ncols || elev.nrows != dem.nrows) {
    report("Elevation grid does not match the DEM frame");
    return;
  }
  if (elev.onDisk) {
    elev.setCellAccess();
    if (elev.status != 0) {
      report("elev%setCellAccess failed");
      return;
    }
  }

  console().free_line("Flagging edges");
  flag_shores(mask);

  const float R = water_search_radius(mask.cellsize);
  console().free_line("Iterating through polygons");
  if (!state.initMask.exists()) {
    CreateGrid(state.initMask, {.templateHeader = &dem, .initialValue = 0.0f});
    if (state.initMask.status != 0) {
      report("CreateGrid failed for initMask");
      return;
    }
  }

  bool done = false;
  if (!mask.onDisk) {
    MemoryMask m(mask);
    done = flatten_with_mask(m, elev, state.initMask, mask, R, state);
  } else {
    DiskMask m(mask);
    done = flatten_with_mask(m, elev, state.initMask, mask, R, state);
  }
  if (!done) return;
  DestroyGrid(mask);

  // A flattened grid that cannot be written ends the call with status -1; the lowering and the
  // marks stay.
  const std::string outName =
      std::string(trim_right(dem.path)) + std::string(kFlattenedPrefix) + std::string(trim_right(dem.DEMID));
  WritefltR4(elev, outName);
  const bool written = elev.status == 0;
  if (!written) report("elev%writeflt failed");
  state.useInitMask = true;
  console().free_line("FlattenWaterMask2 all done");
  if (written) dem.status = 0;
}

}  // namespace kestrand
