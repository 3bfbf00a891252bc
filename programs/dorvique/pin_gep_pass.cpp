// Dorvique's PIN and GEP pass.
#include "dorvique/pin_gep_pass.h"

#include <array>
#include <cstdint>

#include "dem/d8.h"
#include "grid/grid_access.h"
#include "platform/console.h"

namespace kestrand::dorvique {

namespace {

constexpr double kQuarterPi = kPi / 4.0;
// The bounds of the neighbours' sectors: neighbour k (D8 order) contributes for angles strictly
// between entry k + 2 (lower) and entry k (upper); entry k + 1 is the angle that points straight
// at the centre. Index 0 unused.
constexpr std::array<double, 11> kSectorBound = {0.0,
                                                 7.0 * kPi / 4.0,
                                                 3.0 * kPi / 2.0,
                                                 5.0 * kPi / 4.0,
                                                 kPi,
                                                 3.0 * kPi / 4.0,
                                                 kPi / 2.0,
                                                 kPi / 4.0,
                                                 0.0,
                                                 -kPi / 4.0,
                                                 -kPi / 2.0};

// The PIN value of one cell from its eight neighbours' angles (index k - 1), summed in single
// precision in the order east to south-east.
inline float pin_of(const std::array<float, 8>& angles) {
  float sum = 0.0f;
  for (int k = 1; k <= 8; ++k) sum += neighbour_inflow_share(k, angles[static_cast<size_t>(k - 1)]);
  return sum;
}

}  // namespace

float neighbour_inflow_share(int k, float angle) {
  if (!(angle >= 0.0f)) return 0.0f;  // no direction (negative) or not a number
  double a = angle;
  // The south and south-east sectors straddle north: angles past south are taken as negative.
  if ((k == 7 || k == 8) && a > kPi) a -= 2.0 * kPi;
  const double upper = kSectorBound[static_cast<size_t>(k)];
  const double centre = kSectorBound[static_cast<size_t>(k + 1)];
  const double lower = kSectorBound[static_cast<size_t>(k + 2)];
  if (a <= lower || a >= upper) return 0.0f;
  double w = a < centre ? (a - lower) / kQuarterPi : (upper - a) / kQuarterPi;
  w = w < 0.0 ? 0.0 : (w > 1.0 ? 1.0 : w);
  const float share = static_cast<float>(w);
  if (share < 1.0e-6f) return 0.0f;
  if (share > 0.999999f) return 1.0f;
  return share;
}

void PinPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
              DorviqueStreams* streams) {
  console().free_line("Calculating PIN grid");
  const R4GRID_TYPE& elev = dem.elev;
  const R4GRID_TYPE& ainf = grids.Ainf;
  for (R4GRID_TYPE* g : {&dem.elev, &grids.Ainf, &dem.grad, &dem.bcon, &grids.PIN, &grids.GEP}) use_cell_access(*g);
  use_cell_access(grids.mask);
  // The flow-angle grid lies on the DEM's frame (the elevations may be released already).
  const int ncols = ainf.ncols;
  const int nrows = ainf.nrows;
  const float elevNodata = elev.nodata;
  const D8Offsets offsets = d8_offsets(ainf);
  // The mask phase makes the mask grid whenever the flag is set (the run stops when it cannot).
  const bool masked = settings.gep && settings.channelNodeMask && grids.mask.exists();
  // Without the elevations the valid cells are those the surface-metric phase kept.
  const bool fromElevations = elev.exists();
  RowStreamR4* const pinStream = streams != nullptr ? streams->pin.get() : nullptr;
  RowStreamR4* const gepStream = streams != nullptr ? streams->gep.get() : nullptr;
  RowStreamR4* const bconStream =
      streams != nullptr && settings.gep && settings.channelNodeMask ? streams->bcon.get() : nullptr;
  RowTarget pinOut(&grids.PIN, pinStream, ncols, dem.nodata);
  RowTarget gepOut(&grids.GEP, gepStream, ncols, dem.nodata);
  RowTarget bconOut(&dem.bcon, bconStream, ncols, dem.nodata);

  std::array<float, 8> angles{};
  std::int64_t index = 0;  // the flat index of (col, row)
  for (int row = 1; row <= nrows; ++row) {
    for (int col = 1; col <= ncols; ++col, ++index) {
      if (fromElevations ? fetch(elev, col, row, index) == elevNodata : !grids.valid.test(index)) continue;
      if (!ainf.onDisk && d8_interior(ainf, col, row)) [[likely]] {
        const float* centre = ainf.cells.data() + index;
        for (size_t k = 1; k <= 8; ++k) angles[k - 1] = centre[offsets.offset[k]];
      } else {
        // The border ring (and a scratch-file grid): outside cells read the nodata value.
        for (size_t k = 1; k <= 8; ++k)
          angles[k - 1] = ExtractR4ValueColRow(ainf, col + kD8ColStep[k], row + kD8RowStep[k]);
      }
      const float pin = pin_of(angles);
      pinOut.put(col, row, index, pin);
      if (!settings.gep) continue;

      float gep = 0.0f;
      if (masked && fetch(grids.mask, col, row, index) == settings.maskValue) {
        store(dem.bcon, col, row, index, 1.0f);
      } else {
        const float gradient = fetch(dem.grad, col, row, index);
        if (gradient > settings.minSlope) {
          float b = fetch(dem.bcon, col, row, index);
          if (b <= 0.0f) b = 1.0f;
          gep = pin * gradient / b;
          if (gep > settings.maxValue) gep = settings.maxValue;
        }
      }
      gepOut.put(col, row, index, gep);
    }
    pinOut.end_row(row);
    if (settings.gep) gepOut.end_row(row);
    bconOut.end_row(row);
  }
  for (RowStreamR4* s : {pinStream, settings.gep ? gepStream : nullptr, bconStream})
    if (s != nullptr) s->finish();
}

}  // namespace kestrand::dorvique
