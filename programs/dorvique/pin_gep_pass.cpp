// Dorvique's PIN and GEP pass.
#include "dorvique/pin_gep_pass.h"

#include <algorithm>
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
constexpr std::array<double, 11> kSectorBound = {0.0, 7.0 * kPi / 4.0, 3.0 * kPi / 2.0, 5.0 * kPi / 4.0,
                                                 kPi, 3.0 * kPi / 4.0, kPi / 2.0,       kPi / 4.0,
                                                 0.0, -kPi / 4.0,      -kPi / 2.0};

// The PIN value of one cell from its eight neighbours' angles (index k - 1), summed in single
// precision in the order east to south-east.
inline float pin_of(const std::array<float, 8>& angles) {
  float sum = 0.0f;
  for (int k = 1; k <= 8; ++k) sum += neighbour_inflow_share(k, angles[static_cast<size_t>(k - 1)]);
  return sum;
}

// The GEP of a cell off the channel-node mask.
inline float gep_of(float pin, float gradient, float bcon, const DorviqueSettings& settings) {
  float gep = 0.0f;
  if (gradient > settings.minSlope) {
    float b = bcon;
    if (b <= 0.0f) b = 1.0f;
    gep = pin * gradient / b;
    if (gep > settings.maxValue) gep = settings.maxValue;
  }
  return gep;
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

PinGepRows::PinGepRows(const DorviqueSettings& settings, int ncols, float nodata, float outside,
                       RowStreamR4* pin, RowStreamR4* gep)
    : settings_(settings),
      ncols_(ncols),
      nodata_(nodata),
      outside_(outside),
      pinStream_(pin),
      gepStream_(gep) {
  const size_t n = static_cast<size_t>(ncols);
  for (std::vector<float>* v : {&above_, &centre_, &below_}) v->assign(n, outside);
  for (std::vector<float>* v : {&grad_, &bcon_, &pin_, &gep_}) v->assign(n, nodata);
  valid_.assign(n, 0);
}

void PinGepRows::push(const float* angles, const float* grad, const float* bcon, const std::uint8_t* valid) {
  const size_t n = static_cast<size_t>(ncols_);
  if (pushed_ > 0) {
    below_.assign(angles, angles + n);
    complete(&below_);
    above_.swap(centre_);
    centre_.swap(below_);
  } else {
    centre_.assign(angles, angles + n);
  }
  ++pushed_;
  valid_.assign(valid, valid + n);
  if (settings_.gep) {
    grad_.assign(grad, grad + n);
    bcon_.assign(bcon, bcon + n);
  }
}

void PinGepRows::finish() {
  if (pushed_ < 1) return;
  complete(nullptr);
  pushed_ = 0;
}

void PinGepRows::complete(const std::vector<float>* below) {
  // The row completed is row `pushed_`; its neighbours lie in the rows above and below (none
  // outside the grid).
  const int row = pushed_;
  const std::vector<float>* rows[3] = {row > 1 ? &above_ : nullptr, &centre_, below};
  std::array<float, 8> angles{};
  for (int col = 1; col <= ncols_; ++col) {
    const size_t c = static_cast<size_t>(col - 1);
    if (!valid_[c]) continue;
    for (size_t k = 1; k <= 8; ++k) {
      const int nc = col + kD8ColStep[k];
      const std::vector<float>* r = rows[1 + kD8RowStep[k]];
      angles[k - 1] = (nc < 1 || nc > ncols_ || r == nullptr) ? outside_ : (*r)[static_cast<size_t>(nc - 1)];
    }
    const float pin = pin_of(angles);
    pin_[c] = pin;
    if (settings_.gep) gep_[c] = gep_of(pin, grad_[c], bcon_[c], settings_);
  }
  if (pinStream_ != nullptr) pinStream_->put_row(pin_.data());
  if (settings_.gep && gepStream_ != nullptr) gepStream_->put_row(gep_.data());
  std::fill(pin_.begin(), pin_.end(), nodata_);
  std::fill(gep_.begin(), gep_.end(), nodata_);
}

void PinPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
              DorviqueStreams* streams) {
  console().free_line("Calculating PIN grid");
  if (streams != nullptr && !grids.Ainf.exists()) {
    // The surface-metric pass computed PIN and GEP already; the channel-node cells remain.
    RowStreamR4* const bconStream = settings.bcontour ? streams->bcon.get() : nullptr;
    if (settings.gep && settings.channelNodeMask && grids.mask.exists() && !grids.valid.empty()) {
      const I4GRID_TYPE& mask = grids.mask;
      use_cell_access(grids.mask);
      std::int64_t index = 0;
      for (int row = 1; row <= mask.nrows; ++row)
        for (int col = 1; col <= mask.ncols; ++col, ++index) {
          if (!grids.valid.test(index) || fetch(mask, col, row, index) != settings.maskValue) continue;
          if (streams->gep != nullptr) streams->gep->patch(index, 0.0f);
          if (bconStream != nullptr) bconStream->patch(index, 1.0f);
        }
    }
    for (RowStreamR4* s : {streams->pin.get(), settings.gep ? streams->gep.get() : nullptr, bconStream})
      if (s != nullptr) s->finish();
    return;
  }
  const R4GRID_TYPE& elev = dem.elev;
  const R4GRID_TYPE& ainf = grids.Ainf;
  for (R4GRID_TYPE* g : {&dem.elev, &grids.Ainf, &dem.grad, &dem.bcon, &grids.PIN, &grids.GEP})
    use_cell_access(*g);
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
  RowTarget pinOut(&grids.PIN, nullptr, ncols, dem.nodata);
  RowTarget gepOut(&grids.GEP, nullptr, ncols, dem.nodata);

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
        gep = gradient > settings.minSlope ? gep_of(pin, gradient, fetch(dem.bcon, col, row, index), settings)
                                           : 0.0f;
      }
      gepOut.put(col, row, index, gep);
    }
  }
}

}  // namespace kestrand::dorvique
