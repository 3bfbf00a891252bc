#include "grid/grid_masks.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "grid/grid_access.h"
#include "grid/grid_op_support.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kR4Mask = "R4Mask in Grid_Module";
constexpr const char* kMaskR4 = "MaskR4 in Grid_Module";
constexpr const char* kR4MaskWithBuffer = "R4MaskWithBuffer in Grid_Module";
constexpr const char* kR8MaskByRow = "R8MaskByRow in Grid_Module";
constexpr const char* kI4Mask = "I4Mask in Grid_Module";
constexpr const char* kI4MaskByRow = "I4MaskByRow in Grid_Module";
constexpr const char* kI4MaskWithBuffer = "I4MaskWithBuffer in Grid_Module";

// Which mask types a member handles.
struct MaskTypes {
  bool r8, r4, i8, i4, i2, i1;
  bool accepts(CellType t) const {
    switch (t) {
      case CellType::R8:
        return r8;
      case CellType::R4:
        return r4;
      case CellType::I8:
        return i8;
      case CellType::I4:
        return i4;
      case CellType::I2:
        return i2;
      case CellType::I1:
        return i1;
      default:
        return false;
    }
  }
};
constexpr MaskTypes kByRowTypes{true, true, false, true, true, true};
constexpr MaskTypes kR8ByRowTypes{true, true, true, true, true, true};
constexpr MaskTypes kIntegerTypes{false, false, true, true, false, false};
constexpr MaskTypes kI8Only{false, false, true, false, false, false};

// Calls `f` with the mask grid as its exact typed grid (the caller has checked the type).
template <typename F>
void visit_mask(GRID_HEADER& m, F&& f) {
  switch (m.cellType()) {
    case CellType::R8:
      f(static_cast<R8GRID_TYPE&>(m));
      break;
    case CellType::R4:
      f(static_cast<R4GRID_TYPE&>(m));
      break;
    case CellType::I8:
      f(static_cast<I8GRID_TYPE&>(m));
      break;
    case CellType::I4:
      f(static_cast<I4GRID_TYPE&>(m));
      break;
    case CellType::I2:
      f(static_cast<I2GRID_TYPE&>(m));
      break;
    case CellType::I1:
      f(static_cast<I1GRID_TYPE&>(m));
      break;
    default:
      break;
  }
}

const char* mask_row_name(CellType t) {
  switch (t) {
    case CellType::R8:
      return "maskR8 array";
    case CellType::R4:
      return "maskR4 array";
    case CellType::I8:
      return "maskI8 array";
    case CellType::I4:
      return "maskI4 array";
    case CellType::I2:
      return "maskI2 array";
    default:
      return "maskI1 array";
  }
}

// ---- By-row masks ----

// The common start of the by-row masks: status, dimensions, row access of both grids, the self row
// buffer. False after a report (status -1).
template <typename S>
bool by_row_prepare(GridT<S>& self, GRID_HEADER& mask, const char* routine, std::vector<S>& selfRow) {
  self.status = -1;
  if (self.ncols != mask.ncols || self.nrows != mask.nrows) {
    grid_ops::report(routine, 1000, "Mask grid does not match dimensions of input grid");
    return false;
  }
  if (self.onDisk) {
    self.setRowAccess();
    const bool ok = self.status == 0;
    self.status = -1;
    if (!ok) {
      grid_ops::report(routine, 1000, "self%setRowAccess failed");
      return false;
    }
  }
  if (mask.onDisk) {
    mask.setRowAccess();
    if (mask.status != 0) {
      grid_ops::report(routine, 1000, "maskGrid%setRowAccess failed");
      return false;
    }
  }
  if (self.onDisk) {
    try {
      selfRow.resize(static_cast<size_t>(self.ncols));
    } catch (const std::bad_alloc&) {
      grid_ops::report(routine, 200, std::nullopt, "selfRow");
      return false;
    }
  }
  return true;
}

// The row loop: self(c) becomes `nd` where `masked(mask(c))`. Status 0 when done.
template <typename S, typename M, typename Pred>
void by_row_pass(GridT<S>& self, GridT<M>& mask, std::vector<S>& selfRow, S nd, const char* routine,
                 Pred masked) {
  std::vector<M> maskRow;
  if (mask.onDisk) {
    try {
      maskRow.resize(static_cast<size_t>(mask.ncols));
    } catch (const std::bad_alloc&) {
      grid_ops::report(routine, 200, std::nullopt, mask_row_name(mask.cellType()));
      return;
    }
  }
  for (int row = 1; row <= self.nrows; ++row) {
    S* ps = grid_ops::edit_row(self, row, selfRow);
    const M* pm = grid_ops::read_row(mask, row, maskRow);
    if (!ps || !pm) {
      grid_ops::report(routine, 3, std::nullopt, std::nullopt,
                       grid_ops::scratch_name(!ps ? static_cast<GRID_HEADER&>(self) : mask));
      return;
    }
    for (int c = 0; c < self.ncols; ++c)
      if (masked(pm[c])) ps[c] = nd;
    if (!grid_ops::store_row(self, row, selfRow)) {
      grid_ops::report(routine, 4, std::nullopt, std::nullopt, grid_ops::scratch_name(self));
      return;
    }
  }
  self.status = 0;
}

// ---- Masks by coordinates and buffered masks ----

// The mask value at a point as the integer XY getters give it: -9999 outside the box of lower-left
// corners, else the cell of the point (read in whatever access mode the mask is).
template <typename M>
M mask_value_at(const GridT<M>& mask, double x, double y, int& col, int& row, bool& ok) {
  col = row = 0;
  if (!access_detail::in_extent(mask, x, y)) return static_cast<M>(-9999);
  mask.GetColRow(x, y, col, row);
  if (!mask.inside(col, row)) return static_cast<M>(-9999);
  return grid_ops::read_cell(mask, col, row, ok);
}

// The scan of masking by coordinates and of the buffered masks: every cell of self, rows
// outermost, with the mask value at the cell's point; `decide(x, y, v, mc, mr, ok)` tells whether
// the cell takes self's nodata (`ok` turns false when a mask record cannot be read). The cell
// store switches a scratch-file self to cell access and reports its own failures. Status 0 when
// done; a failed read or store ends the scan with status -1.
template <typename S, typename M, typename Decide>
void mask_scan(GridT<S>& self, const GridT<M>& mask, const char* routine, Decide decide) {
  const S nd = self.typedNodata();
  for (int row = 1; row <= self.nrows; ++row) {
    for (int col = 1; col <= self.ncols; ++col) {
      double x = 0.0, y = 0.0;
      self.GetXY(col, row, x, y);
      int mc = 0, mr = 0;
      bool ok = true;
      const M v = mask_value_at(mask, x, y, mc, mr, ok);
      const bool masked = ok && decide(x, y, v, mc, mr, ok);
      if (!ok) {
        self.status = -1;
        grid_ops::report(routine, 3, std::nullopt, std::nullopt, grid_ops::scratch_name(mask));
        return;
      }
      if (masked && !grid_ops::store_cell(self, col, row, nd)) return;
    }
  }
  self.status = 0;
}

template <typename S, typename M>
void by_coordinates(GridT<S>& self, GridT<M>& mask, const char* routine) {
  const M maskNodata = mask.typedNodata();
  mask_scan(self, mask, routine,
            [maskNodata](double, double, M v, int, int, bool&) { return v == maskNodata; });
}

// Peak memory: the disc table, at most (4m + 5)^2 bytes for a mask of larger side m.
template <typename S, typename M>
void buffered(GridT<S>& self, GridT<M>& mask, double radius, const char* routine) {
  const int d = grid_ops::nint(radius / mask.cellsize);
  const long long n = static_cast<long long>(d) + 1;
  // The disc is tabled for offsets up to twice the mask's larger side, which covers every window
  // of a cell on or near the mask; the few windows of cells far outside it test the circle itself.
  const long long t = std::min<long long>(n, 2LL * std::max(mask.ncols, mask.nrows) + 2LL);
  const long long side = t >= 0 ? 2 * t + 1 : 0;
  std::vector<std::uint8_t> disc;
  try {
    disc.assign(static_cast<size_t>(side * side), 0);
  } catch (const std::bad_alloc&) {
    grid_ops::report(routine, 200, std::nullopt, "bufMask");
    return;
  }
  for (long long j = -t; j <= t; ++j)
    for (long long i = -t; i <= t; ++i)
      if (i * i + j * j <= n * n) disc[static_cast<size_t>((j + t) * side + (i + t))] = 1;
  auto in_disc = [&](long long i, long long j) {
    if (i >= -t && i <= t && j >= -t && j <= t)
      return disc[static_cast<size_t>((j + t) * side + (i + t))] != 0;
    const __int128 i2 = static_cast<__int128>(i) * i;
    const __int128 j2 = static_cast<__int128>(j) * j;
    return i2 + j2 <= static_cast<__int128>(n) * n;
  };
  const M maskNodata = mask.typedNodata();
  mask_scan(self, mask, routine, [&](double x, double y, M v, int mc, int mr, bool& ok) {
    if (v != maskNodata) return false;
    if (!(mc >= 1 && mc <= mask.ncols && mr >= 1 && mr <= mask.nrows)) mask.GetColRow(x, y, mc, mr);
    const long long c1 = std::max<long long>(1, mc - n), c2 = std::min<long long>(mask.ncols, mc + n);
    const long long r1 = std::max<long long>(1, mr - n), r2 = std::min<long long>(mask.nrows, mr + n);
    if (c2 < c1 || r2 < r1) return false;  // an empty block keeps the cell
    // Masked when every product (the mask value inside the disc, 0 outside) equals the nodata.
    for (long long r = r1; r <= r2; ++r) {
      for (long long c = c1; c <= c2; ++c) {
        const bool in = in_disc(c - mc, r - mr);
        const M product = in ? grid_ops::read_cell(mask, static_cast<int>(c), static_cast<int>(r), ok) : M(0);
        if (!ok || product != maskNodata) return false;
      }
    }
    return true;
  });
}

template <typename S>
void buffered_member(GridT<S>& self, GRID_HEADER& mask, double radius, const char* routine) {
  self.status = -1;
  if (!kIntegerTypes.accepts(mask.cellType())) {
    grid_ops::report(routine, 1000, "Mask type not supported");
    return;
  }
  visit_mask(mask, [&](auto& m) {
    if constexpr (std::is_integral_v<typename std::decay_t<decltype(m)>::cell_type>)
      buffered(self, m, radius, routine);
  });
}

// The dispatcher of both masked types.
template <typename S, typename ByRow, typename Buffered>
void dispatch(GridT<S>& self, GRID_HEADER& mask, std::optional<double> radius, const char* routine,
              const MaskTypes& coordinateTypes, const char* byRowFailed, const char* bufferedFailed,
              ByRow byRow, Buffered buffered_mask) {
  const int d = radius ? grid_ops::nint(*radius / self.cellsize) : 0;
  if (self.ncols == mask.ncols && self.nrows == mask.nrows && d == 0) {
    byRow();
    if (self.status != 0) grid_ops::report(routine, 1000, byRowFailed);
    return;
  }
  if (d > 0) {
    buffered_mask(*radius);
    if (self.status != 0) grid_ops::report(routine, 1000, bufferedFailed);
    return;
  }
  self.status = -1;
  if (!coordinateTypes.accepts(mask.cellType())) {
    grid_ops::report(routine, 1000, "Mask type not supported");
    return;
  }
  visit_mask(mask, [&](auto& m) {
    if constexpr (std::is_integral_v<typename std::decay_t<decltype(m)>::cell_type>)
      by_coordinates(self, m, routine);
  });
}

}  // namespace

void MaskR4(R4GRID_TYPE& self, GRID_HEADER& maskGrid) {
  std::vector<float> selfRow;
  if (!by_row_prepare(self, maskGrid, kMaskR4, selfRow)) return;
  const float nd = self.nodata;
  if (!kByRowTypes.accepts(maskGrid.cellType())) {
    grid_ops::report(kMaskR4, 1000, "Unrecognized grid type");
    return;
  }
  visit_mask(maskGrid, [&](auto& m) {
    using M = typename std::decay_t<decltype(m)>::cell_type;
    const M cmp = m.typedNodata();
    by_row_pass(self, m, selfRow, nd, kMaskR4, [cmp](M v) { return v == cmp; });
  });
}

void R8MaskByRow(R8GRID_TYPE& self, GRID_HEADER& maskGrid, std::optional<float> maskValue) {
  std::vector<double> selfRow;
  if (!by_row_prepare(self, maskGrid, kR8MaskByRow, selfRow)) return;
  const double nd = self.typedNodata();
  if (!kR8ByRowTypes.accepts(maskGrid.cellType())) {
    grid_ops::report(kR8MaskByRow, 1000, "Unrecognized grid type");
    return;
  }
  visit_mask(maskGrid, [&](auto& m) {
    using M = typename std::decay_t<decltype(m)>::cell_type;
    M cmp;
    if (!maskValue) {
      cmp = m.typedNodata();
    } else if constexpr (std::is_floating_point_v<M>) {
      cmp = static_cast<M>(*maskValue);
    } else if constexpr (sizeof(M) == 8) {
      cmp = real_to_int<std::int64_t>(*maskValue);
    } else {
      // Truncated to a 32-bit integer; a 2- or 1-byte mask compares its low bytes.
      cmp = wrap_narrow<M>(real_to_int<std::int32_t>(*maskValue));
    }
    by_row_pass(self, m, selfRow, nd, kR8MaskByRow, [cmp](M v) { return v == cmp; });
  });
}

void I4MaskByRow(I4GRID_TYPE& self, GRID_HEADER& maskGrid) {
  std::vector<std::int32_t> selfRow;
  if (!by_row_prepare(self, maskGrid, kI4MaskByRow, selfRow)) return;
  const std::int32_t nd = self.typedNodata();
  if (!kByRowTypes.accepts(maskGrid.cellType())) {
    grid_ops::report(kI4MaskByRow, 1000, "Unrecognized grid type");
    return;
  }
  visit_mask(maskGrid, [&](auto& m) {
    using M = typename std::decay_t<decltype(m)>::cell_type;
    by_row_pass(self, m, selfRow, nd, kI4MaskByRow, [](M v) { return v < M(0); });
  });
}

void R4MaskWithBuffer(R4GRID_TYPE& self, GRID_HEADER& maskGrid, double radius) {
  buffered_member(self, maskGrid, radius, kR4MaskWithBuffer);
}

void I4MaskWithBuffer(I4GRID_TYPE& self, GRID_HEADER& maskGrid, double radius) {
  buffered_member(self, maskGrid, radius, kI4MaskWithBuffer);
}

void R4Mask(R4GRID_TYPE& self, GRID_HEADER& maskGrid, std::optional<double> radius) {
  dispatch(
      self, maskGrid, radius, kR4Mask, kIntegerTypes, "MaskByRow failed", "MaskWithBuffer failed",
      [&] { MaskR4(self, maskGrid); }, [&](double r) { R4MaskWithBuffer(self, maskGrid, r); });
}

void I4Mask(I4GRID_TYPE& self, GRID_HEADER& maskGrid, std::optional<double> radius) {
  dispatch(
      self, maskGrid, radius, kI4Mask, kI8Only, "I4MaskByRow failed", "I4MaskWithBuffer failed",
      [&] { I4MaskByRow(self, maskGrid); }, [&](double r) { I4MaskWithBuffer(self, maskGrid, r); });
}

}  // namespace kestrand
