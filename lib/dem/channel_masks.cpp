// Channel-mask digging: the mask stage (reading each mask, its channel flags and initiation marks,
// the depth pass), and the digging and undigging passes over `elev`.
#include "dem/channel_masks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "datatable/rasterize_lines.h"
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "grid/raster_resample.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kFlowDirectionRoutine = "FlowDirection in DEM_Module";

void report(const std::string& message) {
  report_now(1000, {.routine = kFlowDirectionRoutine, .message = message});
}

// The disc of one window radius n: for each row offset |di| <= h the largest |dj| with
// dj^2 + di^2 < n^2 (compared in real32), or -1; and the weights by (|di|, |dj|) when the table is
// small enough, else computed as they are needed (same expression).
class Disc {
 public:
  // `h` is the row range the caller needs and may be smaller than `n`; the limit and the weights
  // still follow from `n`. For n = 3 and h = 3 the limit is 9, so `reach_` becomes 2, 2, 2, -1:
  // offset (2, 2) gives 8 and is inside, while row 3 gives 9 already at dj = 0 and stays empty.
  Disc(int n, int h) : n_(n), h_(h), reach_(static_cast<size_t>(h) + 1, -1) {
    // The square is taken in 64 bits, since `n` can reach 1000000000 and its square would overflow
    // an int.
    const float nn = static_cast<float>(static_cast<std::int64_t>(n) * n);
    for (int di = 0; di <= h; ++di) {
      int best = -1;
      for (int dj = 0; dj <= h; ++dj) {
        // The distance grows with dj, so the first failure ends the row.
        if (static_cast<float>(d2(di, dj)) < nn)
          best = dj;
        else
          break;
      }
      reach_[static_cast<size_t>(di)] = best;
    }
    // At h = 1024 the table has 1025 * 2049 entries, about 8.4 MB of floats; larger discs leave it
    // empty, which is what `tabled` tests.
    if (h <= 1024) {
      // Row |di| holds the weights of dj = -h..h, so that a row span reads them in order.
      table_.resize(static_cast<size_t>(h + 1) * static_cast<size_t>(2 * h + 1));
      for (int di = 0; di <= h; ++di)
        for (int dj = -h; dj <= h; ++dj) table_[index(di, dj)] = compute(di, std::abs(dj));
    }
  }
  int reach(int adi) const { return reach_[static_cast<size_t>(adi)]; }
  bool tabled() const { return !table_.empty(); }
  float weight(int adi, int dj) const {
    return table_.empty() ? compute(adi, std::abs(dj)) : table_[index(adi, dj)];
  }
  // The weights of row |di| from offset dj on (tabled discs only).
  const float* row(int adi, int dj) const { return table_.data() + index(adi, dj); }

 private:
  static std::int64_t d2(int di, int dj) {
    return static_cast<std::int64_t>(di) * di + static_cast<std::int64_t>(dj) * dj;
  }
  float compute(int di, int dj) const {
    // For n = 3 and offset (1, 2) the weight is 1 - 2.236 / 3 = 0.255. The lower bound of 0 keeps
    // rounding at the rim from giving a negative weight.
    return std::max(0.0f, 1.0f - std::sqrt(static_cast<float>(d2(di, dj))) / static_cast<float>(n_));
  }
  // `di` must be an absolute row offset, 0..h, while `dj` keeps its sign: adding `h_` moves -h..h
  // to 0..2h.
  size_t index(int di, int dj) const {
    return static_cast<size_t>(di) * static_cast<size_t>(2 * h_ + 1) + static_cast<size_t>(dj + h_);
  }
  int n_;
  int h_;
  std::vector<int> reach_;
  std::vector<float> table_;
};

// The three grids of the depth pass, straight in memory.
struct MemoryGrids {
  // Borrowed pointers into the grids' own cells: the grids must outlive this struct and must not
  // be resized while it is in use.
  const std::int8_t* ich;
  const float* grd;
  float* chn;
  int ncols;
  // Turns 1-based column and row into a flat row-major index, with no bounds check. The widening
  // comes before the product, so large grids do not overflow an int.
  size_t at(int c, int r) const {
    return static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(c - 1);
  }
  std::int8_t ichan(int c, int r) const { return ich[at(c, r)]; }
  float grad(int c, int r) const { return grd[at(c, r)]; }
  float chan(int c, int r) const { return chn[at(c, r)]; }
  void set_chan(int c, int r, float v) { chn[at(c, r)] = v; }
};

// The same through the cell services, for grids kept in scratch files.
struct CellGrids {
  // Offers the same four cell methods as `MemoryGrids`, so that `scatter_depths` compiles against
  // either one.
  const I1GRID_TYPE* ich;
  const R4GRID_TYPE* grd;
  R4GRID_TYPE* chn;
  std::int8_t ichan(int c, int r) const { return ExtractI1ValueColRow(*ich, c, r); }
  float grad(int c, int r) const { return ExtractR4ValueColRow(*grd, c, r); }
  float chan(int c, int r) const { return ExtractR4ValueColRow(*chn, c, r); }
  void set_chan(int c, int r, float v) { SetR4CellColRow(*chn, c, r, v); }
};

// Because a cell keeps its largest depth, neither the order of the channel cells nor that of the
// masks changes the result. `chan` must hold its starting values beforehand, since they take part
// in the comparison.
template <typename Grids>
void scatter_depths(Grids& g, int ncols, int nrows, int n, float cellsize, float dig, float maxSlope) {
  // An offset beyond the longer side of the grid cannot land on it. Clamping here bounds the size
  // of the disc's arrays and keeps r + h and c + span within an int even for a huge `n`.
  const int h = std::min(n, std::max(ncols, nrows));
  const Disc disc(n, h);
  const float quarter = 0.25f * dig;
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c) {
      if (g.ichan(c, r) <= 0) continue;
      const float grad = g.grad(c, r);
      // Written as a negated range so that a NaN gradient is skipped too, along with negative and
      // too steep ones.
      if (!(grad >= 0.0f && grad <= maxSlope)) continue;
      // With cellsize 10, gradient 0.02 and dig 5 the base is 5.2. The channel cell itself has
      // weight 1 and gets 5.2 + 1.25 = 6.45; a non-channel cell at offset (1, 2) with n = 3 gets
      // 0.2546 * 5.2 = 1.32.
      const float base = cellsize * grad + dig;
      const int r0 = std::max(1, r - h), r1 = std::min(nrows, r + h);
      for (int rr = r0; rr <= r1; ++rr) {
        const int adi = std::abs(rr - r);
        const int span = disc.reach(adi);
        if (span < 0) continue;
        const int c0 = std::max(1, c - span), c1 = std::min(ncols, c + span);
        // Chosen at compile time, because `CellGrids` has no raw pointers for this branch to use.
        if constexpr (std::is_same_v<Grids, MemoryGrids>) {
          if (disc.tabled()) {
            // The same expressions over contiguous spans, free of branches.
            const float* __restrict w = disc.row(adi, c0 - c);
            const std::int8_t* __restrict ich = g.ich + g.at(c0, rr);
            float* __restrict chn = g.chn + g.at(c0, rr);
            const int m = c1 - c0 + 1;
            for (int i = 0; i < m; ++i) {
              const float d = w[i] * base;
              const float depth = ich[i] > 0 ? d + quarter : d;
              // Stores on every pass, writing the old value back when it is not exceeded, which
              // keeps the loop free of branches.
              chn[i] = depth > chn[i] ? depth : chn[i];
            }
            continue;
          }
        }
        // Taken for grids behind the cell services and for discs too large for a table. Here a
        // cell is written only when its depth grows.
        for (int cc = c0; cc <= c1; ++cc) {
          float depth = disc.weight(adi, cc - c) * base;
          if (g.ichan(cc, rr) > 0) depth = depth + quarter;
          if (depth > g.chan(cc, rr)) g.set_chan(cc, rr, depth);
        }
      }
    }
  }
}

// The mask name of an entry: the text after the first "=", without a three-letter extension.
std::string mask_name(const std::string& file) {
  // An entry "a=creeks.shp" yields "creeks"; without "=" the whole trimmed text is used.
  std::string name(trim_right(file));
  const size_t eq = name.find('=');
  if (eq != std::string::npos) name = name.substr(eq + 1);
  StripExtension(name);
  return name;
}

// Reads one mask onto the DEM frame into `ichanI4`; false after a report.
bool read_mask(DEM_TYPE& dem, const std::string& name, I4GRID_TYPE& ichanI4) {
  // A shapefile wins over a .flt file of the same name.
  if (ShapefileExists(name)) {
    console().free_line("Reading channel mask shapefile " + name);
    LINEVECTORTYPE maskLines;
    ReadPolylineShapefile(maskLines, name, &dem);
    if (maskLines.status != 0) {
      maskLines.DestroyLineVector();
      report("ReadPolylineShapefile failed for " + name);
      return false;
    }
    Rasterize(maskLines, ichanI4, std::nullopt, &dem);
    // Both statuses are taken before the lines are destroyed, so the outcome does not depend on
    // what destruction does to them.
    const bool ok = maskLines.status == 0 && ichanI4.status == 0;
    maskLines.DestroyLineVector();
    if (!ok) {
      report("Rasterize failed for channel mask");
      return false;
    }
    return true;
  }
  if (FltFileExists(name)) {
    console().free_line("Reading channel mask .flt file");
    const bool feet = dem.units == 'f';
    ReadI4GridFile(ichanI4, name,
                   feet ? &dem_module_state().feetHeader : static_cast<const GRID_HEADER*>(&dem));
    if (ichanI4.status != 0) {
      report("ReadGrid failed for " + name);
      return false;
    }
    if (feet) frame_feet_to_metres(ichanI4);
    return true;
  }
  report_now(1, {.routine = kFlowDirectionRoutine, .fileName = "ChannelMask file " + name});
  return false;
}

// Switches a scratch-file grid to cell access; false after a report.
bool cell_access(GRID_HEADER& g, const char* failure) {
  // Grids in memory need no access mode, so just those in scratch files are switched, and not
  // again when already in the right mode.
  if (!g.onDisk || g.cellAccess) return true;
  g.setCellAccess();
  if (g.status != 0) {
    report(failure);
    return false;
  }
  return true;
}

// The row counterpart of `cell_access`; it takes the routine name because the digging passes
// report under their own names.
bool row_access(GRID_HEADER& g, const char* routine, const char* failure) {
  if (!g.onDisk || g.rowAccess) return true;
  g.setRowAccess();
  if (g.status != 0) {
    report_now(1000, {.routine = routine, .message = failure});
    return false;
  }
  return true;
}

// One mask: its channel flags, its initiation marks and its depths.
bool process_mask(DEM_TYPE& dem, const CHANNELMASK_TYPE& entry, R4GRID_TYPE& chan) {
  DEM_ModuleState& st = dem_module_state();
  const std::string name = mask_name(entry.file);
  I4GRID_TYPE ichanI4;
  if (!read_mask(dem, name, ichanI4)) {
    DestroyGrid(ichanI4);
    return false;
  }
  I1GRID_TYPE ichan;
  CreateGrid(ichan,
             {.templateHeader = &dem, .nodata = 0.0f, .onDisk = dem.layersOnDisk(), .rowAccess = true});
  if (ichan.status != 0) {
    DestroyGrid(ichanI4);
    DestroyGrid(ichan);
    report("CreateGrid failed for ichan");
    return false;
  }
  // The `||` chain stops at the first failure, so one report is printed, and `initMask` is touched
  // just for an `init` mask.
  if (!row_access(ichanI4, kFlowDirectionRoutine, "ichanI4%setRowAccess failed") ||
      !row_access(ichan, kFlowDirectionRoutine, "ichan%setRowAccess failed") ||
      (entry.init && !row_access(st.initMask, kFlowDirectionRoutine, "initMask%setRowAccess failed"))) {
    DestroyGrid(ichanI4);
    DestroyGrid(ichan);
    return false;
  }
  // Row pass: channel flags, and the initiation marks of an `init` mask (earlier marks kept).
  const int nrows = std::min(ichanI4.nrows, ichan.nrows);
  const size_t ncols = static_cast<size_t>(ichan.ncols);
  std::vector<std::int32_t> i4;
  std::vector<std::int8_t> i1(ncols);
  for (int r = 1; r <= nrows; ++r) {
    ExtractI4Row(ichanI4, r, i4);
    const size_t m = std::min(ncols, i4.size());
    // Needed for every row: the buffer still holds the previous row, and for an `init` mask that
    // is the merged `initMask` row, whose older marks would otherwise pass into this mask's
    // channel flags.
    std::fill(i1.begin(), i1.end(), std::int8_t{0});
    for (size_t c = 0; c < m; ++c)
      if (i4[c] > 0) i1[c] = 1;
    SetI1Row(ichan, r, i1);
    if (entry.init) {
      ExtractI1Row(st.initMask, r, i1);
      for (size_t c = 0; c < m && c < i1.size(); ++c)
        if (i4[c] > 0) i1[c] = 1;
      SetI1Row(st.initMask, r, i1);
    }
  }
  // Released before the depth pass, which needs just the one-byte flags; this frees 4 bytes per
  // cell.
  DestroyGrid(ichanI4);

  // A radius under half a cell gives 0: the mask then digs nothing, but its initiation marks stand
  // and it counts as success.
  const int n = channel_mask_window(entry.radius, dem.cellsize);
  if (n > 0) {
    // The row pass is over, so `ichan` may leave row access; the depth pass jumps between rows and
    // needs single cells.
    if (!cell_access(ichan, "ichan%setCellAccess failed") ||
        !cell_access(chan, "chan%setCellAccess failed") ||
        !cell_access(dem.grad, "DEM%grad%setCellAccess failed")) {
      DestroyGrid(ichan);
      return false;
    }
    add_channel_mask_depths(ichan, dem.grad, chan, n, static_cast<float>(dem.cellsize), entry.dig,
                            entry.maxSlope);
  }
  DestroyGrid(ichan);
  return true;
}

// The shared body of the two passes: `combine(e, h)` gives the new elevation of a dug cell.
template <typename Combine>
void dig_pass(DEM_TYPE& dem, R4GRID_TYPE& chan, const char* routine, Combine combine) {
  // Set first, so that either early return leaves the failure status.
  dem.status = -1;
  R4GRID_TYPE& elev = dem.elev;
  if (!row_access(elev, routine, "DEM%elev%setRowAccess failed") ||
      !row_access(chan, routine, "chan%setRowAccess failed"))
    return;
  // The test is "greater than", so cells at or below the nodata value are left alone.
  const float nodata = elev.nodata;
  auto pass_row = [&](float* e, const float* h, size_t n) {
    for (size_t c = 0; c < n; ++c)
      if (h[c] > 0.0f && e[c] > nodata) e[c] = combine(e[c], h[c]);
  };
  // With equal cell counts in memory the row structure does not matter, and the whole grid goes
  // through as one long row.
  if (!elev.onDisk && !chan.onDisk && elev.cells.size() == chan.cells.size()) {
    pass_row(elev.cells.data(), chan.cells.data(), elev.cells.size());
  } else {
    std::vector<float> e, h;
    for (int r = 1; r <= dem.nrows; ++r) {
      ExtractR4Row(elev, r, e);
      ExtractR4Row(chan, r, h);
      pass_row(e.data(), h.data(), std::min(e.size(), h.size()));
      SetR4row(elev, r, e);
    }
  }
  dem.status = 0;
}

}  // namespace

int channel_mask_window(float radius, double cellsize) {
  const double q = static_cast<double>(radius) / cellsize;
  // The negated test also catches NaN and infinity, which `lround` cannot convert: a positive
  // radius over a cellsize of 0 gives 1000000000, NaN gives 0. For ordinary input, 25 / 10 = 2.5
  // rounds to 3 and 12 / 30 = 0.4 to 0.
  if (!(std::fabs(q) < 1.0e9)) return q > 0.0 ? 1000000000 : 0;
  return static_cast<int>(std::lround(q));
}

void add_channel_mask_depths(const I1GRID_TYPE& ichan, const R4GRID_TYPE& grad, R4GRID_TYPE& chan, int n,
                             float cellsize, float dig, float maxSlope) {
  if (n <= 0) return;
  const int ncols = chan.ncols, nrows = chan.nrows;
  // One grid in a scratch file is enough to send all three through the cell services. The direct
  // path indexes every grid with the column count of `chan`, hence the need for a shared frame.
  if (!ichan.onDisk && !grad.onDisk && !chan.onDisk) {
    MemoryGrids g{ichan.cells.data(), grad.cells.data(), chan.cells.data(), ncols};
    scatter_depths(g, ncols, nrows, n, cellsize, dig, maxSlope);
  } else {
    CellGrids g{&ichan, &grad, &chan};
    scatter_depths(g, ncols, nrows, n, cellsize, dig, maxSlope);
  }
}

void channel_mask_stage(DEM_TYPE& dem, R4GRID_TYPE& chan) {
  dem.status = -1;
  DEM_ModuleState& st = dem_module_state();
  CreateGrid(chan, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
  if (chan.status != 0) {
    report("CreateGrid failed for chan");
    return;
  }
  const bool anyInit = std::any_of(st.channelMasks.begin(), st.channelMasks.end(),
                                   [](const CHANNELMASK_TYPE& m) { return m.init; });
  if (anyInit) {
    // An existing `initMask` is kept with its marks, and new ones are added to it.
    if (!st.initMask.exists()) {
      CreateGrid(st.initMask, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
      if (st.initMask.status != 0) {
        report("CreateGrid failed for initMask");
        return;
      }
    }
    st.useInitMask = true;
  }
  for (const CHANNELMASK_TYPE& entry : st.channelMasks)
    if (!process_mask(dem, entry, chan)) return;
  console().empty_line();
  console().free_line(" Using channel mask to guide channel locations");
  console().empty_line();
  dem.status = 0;
}

// The floor limits the cut: with baseElev 100, elevation 102 and depth 6.45 the result is 100, not
// 95.55.
void dig_it(DEM_TYPE& dem, R4GRID_TYPE& chan) {
  const float base = dem.baseElev;
  dig_pass(dem, chan, "dig_it", [base](float e, float h) { return std::max(e - h, base); });
}

// `chan` must still hold the depths that `dig_it` used, as they are added back from there.
void unDig_it(DEM_TYPE& dem, R4GRID_TYPE& chan) {
  dig_pass(dem, chan, "unDig_it", [](float e, float h) { return e + h; });
}

}  // namespace kestrand
