// The PIN and GEP layers: PIN sums the inflow shares of the eight neighbours' flow angles into a
// cell; GEP = PIN x slope / Bcontour, from files or derived from the DEM.
#include "dem/pin_gep.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/surface_metrics.h"
#include "grid/grid_access.h"
#include "grid/grid_arithmetic.h"
#include "grid/grid_op_support.h"
#include "grid/grid_scalar_ops.h"
#include "grid/neighbourhood.h"
#include "grid/raster_reader.h"
#include "grid/raster_resample.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trimmed.h"

namespace kestrand {

namespace {

constexpr const char* kGetPinRoutine = "GetPin in DEM_Modul";
constexpr const char* kGetGEPRoutine = "GetGEP in DEM_Module";
constexpr const char* kGetSlopeRoutine = "GetSlope in DEM_Modul";
constexpr float kNoValue = -9999.0f;

// The base name the PIN file is written under: the "PIN_" spelling, unless a file of that name in
// another letter case exists already. That file is then replaced, as on a file system that ignores
// case, so the next look-up (exact name first) finds the new file and not a stale one.
std::string pin_write_name(const std::string& base) {
  const std::string flt = base + ".flt";
  std::error_code ec;
  if (std::filesystem::exists(native_path(flt), ec) || !file_exists(flt)) return base;
  const std::string existing = file_part(resolve_path(flt));
  if (existing.size() <= 4) return base;
  return directory_part(base) + existing.substr(0, existing.size() - 4);
}

// The PIN value of column index i (0-based) from the flow angles of the rows above, at and below
// it (null beyond the grid). `Checked` tests the columns; the interior runs without tests.
template <bool Checked>
inline float pin_of_cell(const float* above, const float* cur, const float* below, int i, int ncols) {
  if (cur[i] < 0.0f) return kNoValue;
  float sum = 0.0f;
  for (int j = 1; j <= 8; ++j) {
    const int dr = kSouthFirstRowStep[static_cast<size_t>(j)];
    const float* row = dr < 0 ? above : (dr > 0 ? below : cur);
    const int k = i + kSouthFirstColStep[static_cast<size_t>(j)];
    if constexpr (Checked) {
      if (row == nullptr || k < 0 || k >= ncols) continue;
    }
    const float a = row[k];
    if (!(a >= 0.0f)) continue;
    sum += inflow_share(j, static_cast<double>(a));
  }
  return sum;
}

// Stores one computed cell: directly in memory, through the cell setter in a scratch file.
inline void store_cell(R4GRID_TYPE& g, int c, int r, float v) {
  if (!g.onDisk) {
    g.val(c, r) = v;
  } else {
    SetR4CellColRow(g, c, r, v);
  }
}

// Work grids of `GetGEP`, freed on every way out.
struct GepWorkGrids {
  R4GRID_TYPE bcon;
  R4GRID_TYPE pin;
  R4GRID_TYPE slope;
  ~GepWorkGrids() {
    for (R4GRID_TYPE* g : {&bcon, &pin, &slope})
      if (g->sized) DestroyGrid(*g);
  }
};

}  // namespace

// Peak memory: the PIN grid (4 bytes per cell) and `aspect` as loaded; row buffers only for
// grids kept in scratch files.
void GetPin(DEM_TYPE& dem, R4GRID_TYPE& pin, std::optional<bool> writeFile) {
  pin.status = -1;
  const std::string readName = trimmed_right(dem.path) + std::string(kPinPrefix) + trimmed_right(dem.DEMID);
  if (file_exists(readName + ".flt")) {
    console().free_line("Readin PIN file");
    ReadGrid(pin, readName + ".flt");
    if (pin.status == 0) return;
    report_now(1000, {.routine = kGetPinRoutine, .message = "ReadGrid failed for " + readName + ".flt"});
    console().free_line("Rebuilding Pin file");
  }
  console().free_line("  Calculating Pin");

  bool loadedAspect = false;
  if (!dem.aspect.exists()) {
    dem.GetAspect();
    if (dem.aspect.status != 0 || !dem.aspect.exists()) {
      pin.status = -1;
      dem.status = -1;
      report_now(1000, {.routine = kGetPinRoutine, .message = "GetAspect Failed"});
      return;
    }
    loadedAspect = true;
  }
  auto release_aspect = [&]() {
    if (loadedAspect) dem.DestroyLayer("aspect");
  };
  R4GRID_TYPE& aspect = dem.aspect;
  // The PIN grid lives on the DEM frame; an angle layer read on a frame of its own cannot fill it.
  if (aspect.ncols != dem.ncols || aspect.nrows != dem.nrows) {
    dem.status = -1;
    report_now(1000, {.routine = kGetPinRoutine, .message = "aspect grid does not match the DEM frame"});
    release_aspect();
    return;
  }

  // Nodata -9999.0, the value of cells without a flow angle, whatever the DEM's own nodata value:
  // the PIN file written below must mark those cells as missing.
  CreateGrid(pin, {.templateHeader = &dem,
                   .nodata = kNoValue,
                   .initialValue = 0.0f,
                   .onDisk = dem.layersOnDisk(),
                   .cellAccess = true});
  if (pin.status != 0) {
    pin.status = -1;
    dem.status = -1;
    report_now(1000, {.routine = kGetPinRoutine, .message = "CreateGrid failed for Pin"});
    release_aspect();
    return;
  }
  pin.status = -1;

  const int ncols = dem.ncols;
  const int nrows = dem.nrows;
  const size_t n = static_cast<size_t>(ncols);
  std::vector<float> bufAbove, bufCur, bufBelow, bufOut;
  if (aspect.onDisk) {
    bufAbove.resize(n);
    bufCur.resize(n);
    bufBelow.resize(n);
  }
  if (pin.onDisk) bufOut.resize(n);
  for (int r = 1; r <= nrows; ++r) {
    const float* above = r > 1 ? grid_ops::read_row(aspect, r - 1, bufAbove) : nullptr;
    const float* cur = grid_ops::read_row(aspect, r, bufCur);
    const float* below = r < nrows ? grid_ops::read_row(aspect, r + 1, bufBelow) : nullptr;
    if (cur == nullptr || (r > 1 && above == nullptr) || (r < nrows && below == nullptr)) {
      report_now(3, {.routine = kGetPinRoutine, .fileName = aspect.scratchFile});
      dem.status = -1;
      release_aspect();
      return;
    }
    float* out = pin.onDisk ? bufOut.data() : pin.rowData(r);
    const bool interiorRow = above != nullptr && below != nullptr;
    for (int i = 0; i < ncols; ++i) {
      if (interiorRow && i > 0 && i < ncols - 1) {
        out[i] = pin_of_cell<false>(above, cur, below, i, ncols);
      } else {
        out[i] = pin_of_cell<true>(above, cur, below, i, ncols);
      }
    }
    if (pin.onDisk && !grid_ops::store_row(pin, r, bufOut)) {
      report_now(4, {.routine = kGetPinRoutine, .fileName = pin.scratchFile});
      dem.status = -1;
      release_aspect();
      return;
    }
  }
  release_aspect();

  if (writeFile.value_or(false)) {
    const std::string writeName =
        pin_write_name(trimmed_right(dem.path) + std::string(kPinWritePrefix) + trimmed_right(dem.DEMID));
    WritefltR4(pin, writeName);
    if (pin.status != 0) {
      report_now(1000, {.routine = kGetPinRoutine, .message = "writeFlt failed for " + writeName});
    } else {
      console().free_line("Created flt raster " + writeName);
    }
  }
  pin.status = 0;
}

// Peak memory: the slope grid (4 bytes per cell) besides `elev`.
void GetSlope(DEM_TYPE& dem, R4GRID_TYPE& slope, std::optional<std::string_view> slopeFile) {
  slope.status = -1;
  if (slopeFile && !is_blank(*slopeFile)) {
    console().free_line("Reading slope file");
    ReadGrid(slope, *slopeFile, &dem);
    if (slope.status == 0) return;
    DestroyGrid(slope);
    report_now(1000,
               {.routine = kGetSlopeRoutine, .message = "ReadGrid failed for " + trimmed_right(*slopeFile)});
    slope.status = -1;
  }
  console().free_line("  Calculating slope");
  R4GRID_TYPE& elev = dem.elev;
  if (!elev.exists()) {
    // A Bcontour grid read from its file leaves `elev` unread; the slope still needs it.
    dem.GetElev();
    if (dem.status != 0 || !elev.exists()) {
      report_now(1000, {.routine = kGetSlopeRoutine, .message = "GetElev failed"});
      return;
    }
  }
  if (elev.ncols != dem.ncols || elev.nrows != dem.nrows) {
    report_now(1000, {.routine = kGetSlopeRoutine, .message = "elev grid does not match the DEM frame"});
    return;
  }
  const float R = elev.nodata;
  const double cs = dem.cellsize;
  long k = 0;
  if (cs > 0.0 && std::isfinite(dem.lengthScale)) {
    const double cells = std::max(dem.lengthScale, cs) * 0.5 / cs;
    if (cells < 2147483647.0) k = std::lround(cells);
  }
  if (k < 1) {
    report_now(1000, {.routine = kGetSlopeRoutine, .message = "Radius is less than cellsize"});
    return;
  }
  CreateGrid(slope, {.templateHeader = &dem, .nodata = kNoValue, .initialValue = kNoValue});
  if (slope.status != 0) {
    slope.status = -1;
    report_now(1000, {.routine = kGetSlopeRoutine, .message = "CreateGrid failed for slope"});
    return;
  }
  slope.status = -1;
  if (elev.onDisk) elev.setCellAccess();
  if (slope.onDisk) slope.setCellAccess();

  const int ncols = dem.ncols;
  const int nrows = dem.nrows;
  auto z = [&elev](int c, int r) { return ExtractR4ValueColRow(elev, c, r); };

  // Radius pass: central differences over the largest radius up to k cells whose four samples
  // are all above nodata. The cell's own elevation is not tested here.
  for (int r = 2; r <= nrows - 1; ++r) {
    for (int c = 2; c <= ncols - 1; ++c) {
      long n = std::min<long>({k, c - 1, ncols - c, r - 1, nrows - r});
      while (n >= 1) {
        const int m = static_cast<int>(n);
        const float N = z(c, r - m);
        const float S = z(c, r + m);
        const float W = z(c - m, r);
        const float E = z(c + m, r);
        if (N > R && S > R && W > R && E > R) {
          const double span = 2.0 * static_cast<double>(m) * cs;
          const double gx = static_cast<double>(E - W) / span;
          const double gy = static_cast<double>(N - S) / span;
          const double sum = gx * gx + gy * gy;
          store_cell(slope, c, r, sum == 0.0 ? 0.0f : static_cast<float>(std::sqrt(sum)));
          break;
        }
        --n;
      }
    }
  }

  // Neighbour pass: the steepest drop to a valid neighbour where no radius served (the border
  // ring among them).
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      if (!(ExtractR4ValueColRow(slope, c, r) < 0.0f)) continue;
      const float zc = z(c, r);
      if (zc == R) continue;
      double best = kNoValue;
      for (int j = 1; j <= 8; ++j) {
        const int cc = c + kSouthFirstColStep[static_cast<size_t>(j)];
        const int rr = r + kSouthFirstRowStep[static_cast<size_t>(j)];
        if (!elev.inside(cc, rr)) continue;
        const float zj = z(cc, rr);
        if (zj == R) continue;
        const double drop = static_cast<double>(std::fabs(zj - zc)) / cs /
                            static_cast<double>(kSouthFirstDistance[static_cast<size_t>(j)]);
        if (drop > best) best = drop;
      }
      store_cell(slope, c, r, static_cast<float>(best));
    }
  }
  slope.status = 0;
}

// Peak memory: the three work grids, the product and the result (4 bytes per cell each).
void bcontour_layer(DEM_TYPE& dem, R4GRID_TYPE& bcon) {
  R4GRID_TYPE& elev = dem.elev;
  if (elev.onDisk && !elev.cellAccess) elev.setCellAccess();
  // The fits of `contour` (fitSurface at half the length scale) from sample positions placed once
  // per column and row: the same values and the same status of the elevations after each fit.
  const float radius = static_cast<float>(dem.lengthScale) * 0.5f;
  // Each row whole on one thread (rows of a grid in memory on the thread count, a scratch-file
  // layer on one): every cell and the elevations' status as the one-thread loop leaves them.
  SurfaceFitRows plan = surface_fit_rows(elev);
  if (bcon.onDisk) plan.threads = 1;
  auto fit_row = [&](SurfaceFitPass& pass, int r) {
    for (int c = 1; c <= dem.ncols; ++c) {
      float b = -1.0f;
      if (ExtractR4ValueColRow(elev, c, r) > elev.nodata) {
        SurfaceFit fit;  // -9999.0 unless fitted
        pass.fit(c, r, fit);
        b = fit.bcon;
      }
      store_cell(bcon, c, r, b);
    }
  };
  fit_surface_rows(elev, radius, kSurfaceBcon, plan, fit_row, 1, [](int, int) {});
}

void GetGEP(DEM_TYPE& dem, R4GRID_TYPE& gep, std::optional<std::string_view> bcontourFile,
            std::optional<std::string_view> slopeFile, std::optional<std::string_view> pinFile,
            std::optional<float> maxGEP, std::optional<float> minSlope) {
  if (gep.sized) DestroyGrid(gep);
  gep = R4GRID_TYPE();
  gep.status = -1;
  GepWorkGrids work;
  auto named = [](const std::optional<std::string_view>& name) { return name && !is_blank(*name); };

  // Bcontour grid.
  if (named(bcontourFile)) {
    const std::string name(trim(*bcontourFile));
    console().free_line("  Reading Bcontour file");
    ReadGrid(work.bcon, name);
    if (work.bcon.status != 0) {
      report_now(1000, {.routine = kGetGEPRoutine, .message = "ReadGrid failed for " + name});
      return;
    }
  } else {
    console().free_line("  Calculating Bcontour");
    if (!dem.elev.exists()) {
      dem.GetElev();
      if (dem.status != 0 || !dem.elev.exists()) {
        report_now(1000, {.routine = kGetGEPRoutine, .message = "GetElev failed"});
        return;
      }
    }
    // Bcontour values are -1.0 at nodata elevations and -9999.0 where the surface could not be
    // measured; the latter is the grid's nodata value.
    CreateGrid(work.bcon, {.templateHeader = &dem, .nodata = kNoValue, .initialValue = 0.0f});
    if (work.bcon.status != 0) {
      report_now(1000, {.routine = kGetGEPRoutine, .message = "createGrid failed for Bcontour"});
      return;
    }
    if (work.bcon.onDisk) work.bcon.setCellAccess();
    bcontour_layer(dem, work.bcon);
  }

  // PIN grid.
  if (named(pinFile)) {
    const std::string name(trim(*pinFile));
    console().free_line("  Reading PIN file");
    ReadR4GridFile(work.pin, name, &dem);
    if (work.pin.status != 0) {
      report_now(1000, {.routine = kGetGEPRoutine, .message = "ReadGrid failed for " + name});
      return;
    }
  } else {
    GetPin(dem, work.pin, true);
    if (work.pin.status != 0) {
      report_now(1000, {.routine = kGetGEPRoutine, .message = "GetPin failed"});
      return;
    }
  }

  // Slope grid.
  if (named(slopeFile)) {
    const std::string name(trim(*slopeFile));
    console().free_line("  Reading slope file");
    ReadGrid(work.slope, name);
    if (work.slope.status != 0) {
      report_now(1000, {.routine = kGetGEPRoutine, .message = "ReadGrid failed for " + name});
      return;
    }
  } else {
    GetSlope(dem, work.slope);
    if (work.slope.status != 0) {
      report_now(1000, {.routine = kGetGEPRoutine, .message = "GetSlope failed"});
      return;
    }
  }

  console().free_line("  Calculating GEP");
  gep_from_layers(gep, work.pin, work.slope, work.bcon, maxGEP, minSlope);
}

// Peak memory: the three layers (4 bytes per cell each) in memory on one frame; else the product
// and the result besides them.
void gep_from_layers(R4GRID_TYPE& gep, R4GRID_TYPE& pin, R4GRID_TYPE& slope, R4GRID_TYPE& bcon,
                     std::optional<float> maxGEP, std::optional<float> minSlope) {
  if (gep.sized) DestroyGrid(gep);
  gep.status = -1;
  if (!gep.onDisk && !pin.onDisk && !slope.onDisk && !bcon.onDisk && pin.exists() && slope.exists() &&
      bcon.exists() && pin.ncols == slope.ncols && pin.nrows == slope.nrows && pin.ncols == bcon.ncols &&
      pin.nrows == bcon.nrows) {
    // Layers of one frame in memory: the quotient in one pass, cell by cell as the product grid
    // (PIN x slope, -9999 where either is missing) divided by Bcontour (-9999 where the product
    // is -9999 or Bcontour missing or 0) gives it. Each cell of Bcontour is read only for its own
    // quotient, so the quotient takes Bcontour's cells, and the GEP grid takes them over with the
    // header CreateGrid gives a grid made on PIN's frame with nodata -9999: no product or quotient
    // grid is made beside the layers.
    const float ndPin = pin.nodata, ndSlope = slope.nodata, ndBcon = bcon.nodata;
    float* q = bcon.cells.data();
    const size_t cells = bcon.cells.size();
    for (size_t i = 0; i < cells; ++i) {
      const float a = pin.cells[i], b = slope.cells[i], d = q[i];
      const float product = a != ndPin && b != ndSlope ? a * b : kNoValue;
      q[i] = product != kNoValue && d != ndBcon && d != 0.0f ? product / d : kNoValue;
    }
    gep = R4GRID_TYPE();
    gep.nodata = kNoValue;
    gep.sized = true;
    gep.takeFrame(pin);
    gep.cells.swap(bcon.cells);
    gep.status = 0;
  } else {
    // Layers of other frames or in scratch files.
    R4GRID_TYPE product = MultiplyR4Grids(pin, slope);
    if (!product.exists() || product.status != 0) {
      if (product.sized) DestroyGrid(product);
      gep.status = -1;
      return;  // the product has reported (frames that differ, no memory)
    }
    gep = DivideR4Grids(product, bcon);
    DestroyGrid(product);
  }
  if (!gep.exists() || gep.status != 0) {
    if (gep.sized) DestroyGrid(gep);
    gep.status = -1;
    return;
  }
  gep.status = -1;
  DestroyGrid(pin);
  DestroyGrid(bcon);

  if (maxGEP && *maxGEP > 0.0f) SetToMinR4(gep, *maxGEP);

  if (minSlope && *minSlope > 0.0f) {
    // The product succeeded, so the slope grid has the GEP grid's dimensions.
    const float lowest = *minSlope;
    const size_t n = static_cast<size_t>(gep.ncols);
    std::vector<float> gepBuf(gep.onDisk ? n : 0), slopeBuf(slope.onDisk ? n : 0);
    for (int r = 1; r <= gep.nrows; ++r) {
      const float* s = grid_ops::read_row(slope, r, slopeBuf);
      float* g = grid_ops::edit_row(gep, r, gepBuf);
      if (s == nullptr || g == nullptr) {
        report_now(
            3, {.routine = kGetGEPRoutine, .fileName = s == nullptr ? slope.scratchFile : gep.scratchFile});
        return;
      }
      for (size_t i = 0; i < n; ++i)
        if (s[i] < lowest) g[i] = 0.0f;
      if (!grid_ops::store_row(gep, r, gepBuf)) {
        report_now(4, {.routine = kGetGEPRoutine, .fileName = gep.scratchFile});
        return;
      }
    }
  }
  gep.status = 0;
}

}  // namespace kestrand
