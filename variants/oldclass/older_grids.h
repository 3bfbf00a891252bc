// The older grid class of the road-sampling build (`Grid_Class`): its `GRID_HEADER` and six typed
// grids, with the bound operations of each type as member functions. They are the shared grid types
// (storage in memory or in a scratch file, and every operation the tables take from the shared module)
// with the older forms of the header operations, of cell, row and window access and of the whole-grid
// operations on top. Columns and rows are 1-based, row 1 the northern row. Older operations report
// through error lists of their own, printed at once; callers see `status` and the failure values.
//
// Field names: the older header's `xllcorner` and `yllcorner` are the shared header's `xmin` and
// `ymin`; `xmax`, `ymax`, `cellsize`, `ncols`, `nrows`, `status`, `scratchUnit`, `scratchFile`,
// `onDisk`, `cellAccess`, `rowAccess` and `units` keep their names; a typed grid's `nodata` of its cell
// type is the shared header's `nodata` (a real, exact for every value the header readers set) and
// `typedNodata()` gives it in the cell type; the column and row counts are present once `sized`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "grid/cell_ops.h"
#include "grid/flood_fill.h"
#include "grid/grid.h"
#include "grid/grid_access.h"
#include "grid/grid_buffers.h"
#include "grid/grid_scalar_ops.h"
#include "grid/grid_statistics.h"
#include "grid/neighbourhood.h"
#include "grid/raster_writer.h"
#include "variants/build2013/i2_grid.h"

namespace kestrand::oldclass {

// The older header operations, over any shared header type.
template <typename Base>
class OlderHeader : public Base {
 public:
  // Status -1 and -9999 for both outside x in [xllcorner - 1e-5, xmax + cellsize] and y in
  // [yllcorner - 1e-5, ymax + cellsize]; otherwise column int((x - xllcorner + 1e-5) / cellsize) + 1
  // and row nrows - int((y - yllcorner + 1e-5) / cellsize), status 0 (the far east edge gives column
  // ncols + 1, the far north edge row 0).
  void GetColRow(double x, double y, int& col, int& row);
  // The lower-left corner of cell (col, row), status 0; outside the grid -1.0 for both, status -1.
  void GetXY(int col, int row, double& x, double& y);
  // CellArea and ConvertHeaderToFeet are the shared header's.
};

class GRID_HEADER : public OlderHeader<kestrand::GRID_HEADER> {};

// The switch of a scratch file between cell and row records (both address the same bytes): the unit
// is closed and the file reopened, or a new scratch file made when the grid has none and `create` is
// true. False (nothing reported) when the file cannot be had.
bool switch_records(kestrand::GRID_HEADER& g, bool toCells, bool create);

class R4GRID_TYPE : public OlderHeader<kestrand::R4GRID_TYPE> {
 public:
  void SetR4Cell(int col, int row, float value);
  void SetR4row(int row, std::span<const float> values) { kestrand::SetR4row(*this, row, values); }
  // Bilinear between the lower-left corners of the cell holding the point and its eastern, northern
  // and north-eastern neighbours (in memory, unless `interpolate` is false); nodata outside the box of
  // the corners.
  float ExtractR4Value(double x, double y, std::optional<bool> interpolate = std::nullopt);
  float ExtractR4ValueColRow(int col, int row);
  std::vector<float> ExtractR4Row(int row) const { return kestrand::ExtractR4Row(*this, row); }
  GridWindow<float> ExtractR4Window(int c1, int c2, int r1, int r2) const {
    return kestrand::ExtractR4Window(*this, c1, c2, r1, r2);
  }
  Block3x3<float> extractR4_3x3(int col, int row) const { return kestrand::extractR4_3x3(*this, col, row); }
  void WritefltR4(std::string_view name) { kestrand::WritefltR4(*this, name); }
  void scalarMultiplyR4(float value) { kestrand::scalarMultiplyR4(*this, value); }
  void scalarAddR4(float value);
  void ValueMinusR4Grid(float value);
  void cloneR4(kestrand::R4GRID_TYPE& out) { clone(out); }
  float MinR4(std::optional<CellRange> range = std::nullopt) { return kestrand::MinR4(*this, range); }
  float MaxR4(std::optional<CellRange> range = std::nullopt) { return kestrand::MaxR4(*this, range); }
  void SetNegativeR4Window(int c1, int c2, int r1, int r2);
  void SetPositiveR4Window(int c1, int c2, int r1, int r2);
  void setWindowR4(int c1, int c2, int r1, int r2, const GridWindow<float>& w) {
    kestrand::setWindowR4(*this, c1, c2, r1, r2, w);
  }
  void AbsR4();
  void AddR4(int col, int row, float value);
  bool existsR4() const { return exists(); }
};

class I4GRID_TYPE : public OlderHeader<kestrand::I4GRID_TYPE> {
 public:
  void SetI4Cell(int col, int row, std::int32_t value) { kestrand::SetI4Cell(*this, col, row, value); }
  void SetI4row(int row, std::span<const std::int32_t> values) { kestrand::SetI4row(*this, row, values); }
  // -9999 outside the grid (also on the far east and north edges) and when the scratch file cannot be read.
  std::int32_t ExtractI4ValueXY(double x, double y);
  std::int32_t ExtractI4Value(int col, int row);
  std::vector<std::int32_t> ExtractI4Row(int row) const { return kestrand::ExtractI4Row(*this, row); }
  void buffer(double radius, std::int32_t value) { kestrand::buffer(*this, radius, value); }
  void WritefltI4(std::string_view name) { kestrand::WritefltI4(*this, name); }
  void cloneI4(kestrand::I4GRID_TYPE& out) { clone(out); }
  std::int32_t MinI4(std::optional<CellRange> range = std::nullopt) { return kestrand::MinI4(*this, range); }
  std::int32_t maxI4(std::optional<CellRange> range = std::nullopt) { return kestrand::maxI4(*this, range); }
  std::int32_t CountPositiveI4();
  Block3x3<std::int32_t> extraceI4_3x3(int col, int row) const {
    return kestrand::extraceI4_3x3(*this, col, row);
  }
  // The cells of columns c1..c2 and rows r1..r2; cells outside the grid hold -9999. A scratch-file
  // grid gets a console line and a window of -9999.
  GridWindow<std::int32_t> extractI4Window(int c1, int c2, int r1, int r2) const;
  std::int32_t MinI4Window(int c1, int c2, int r1, int r2);
  std::int32_t MaxI4Window(int c1, int c2, int r1, int r2);
  void Flood_I4recursive(int col, int row, std::int32_t value) {
    kestrand::Flood_I4recursive(*this, col, row, value);
  }
  void Flood_I4queue(int col, int row, std::int32_t value) {
    kestrand::Flood_I4queue(*this, col, row, value);
  }
  void SetI4Negative(int col, int row) { kestrand::SetI4Negative(*this, col, row); }
  bool existsI4() const { return exists(); }
};

class I8GRID_TYPE : public OlderHeader<kestrand::I8GRID_TYPE> {
 public:
  void SetI8Cell(int col, int row, std::int64_t value);
  void SetI8row(int row, std::span<const std::int64_t> values) { kestrand::SetI8row(*this, row, values); }
  std::int64_t ExtractI8ValueXY(double x, double y);
  std::int64_t ExtractI8ValueColRow(int col, int row) const {
    return kestrand::ExtractI8ValueColRow(*this, col, row);
  }
  std::vector<std::int64_t> ExtractI8Row(int row) const { return kestrand::ExtractI8Row(*this, row); }
  void SetI8Negative(int col, int row) { kestrand::SetI8Negative(*this, col, row); }
  void WritefltI8(std::string_view name) { kestrand::WritefltI8(*this, name); }
  void WriteIntI8(std::string_view name) { kestrand::WriteIntI8(*this, name); }
  GridWindow<std::int64_t> extractI8Window(int c1, int c2, int r1, int r2) const;
  void setWindowI8(int c1, int c2, int r1, int r2, const GridWindow<std::int64_t>& w) {
    kestrand::setWindowI8(*this, c1, c2, r1, r2, w);
  }
  void setCellsI8(int c1, int c2, int r1, int r2, std::int64_t value) {
    kestrand::setCellsI8(*this, c1, c2, r1, r2, value);
  }
  Block3x3<std::int64_t> extractI8_3x3(int col, int row) const {
    return kestrand::extractI8_3x3(*this, col, row);
  }
  bool existsI8() const { return exists(); }
};

class R8GRID_TYPE : public OlderHeader<kestrand::R8GRID_TYPE> {
 public:
  void SetR8Cell(int col, int row, double value) { kestrand::SetR8Cell(*this, col, row, value); }
  // Stores one row; never changes `status`; a row outside the grid or values of another count
  // (on disk) store nothing, in memory at most `ncols` values are taken.
  void SetR8Row(int row, std::span<const double> values);
  // The cell by its own rule: column int((x - xllcorner) / cellsize) + 1, row int((ymax - y) / cellsize) + 1.
  double ExtractR8ValueXY(double x, double y);
  double ExtractR8ValueColRow(int col, int row);
  std::vector<double> ExtractR8row(int row) const { return kestrand::ExtractR8row(*this, row); }
  void WritefltR8(std::string_view name) { kestrand::WritefltR8(*this, name); }
  void ValueMinusR8Grid(double value);
};

class I1GRID_TYPE : public OlderHeader<kestrand::I1GRID_TYPE> {
 public:
  std::int8_t ExtractI1Value(int col, int row);
  void SetI1Cell(int col, int row, std::int8_t value) { kestrand::SetI1Cell(*this, col, row, value); }
  void SetI1Row(int row, std::span<const std::int8_t> values) { kestrand::SetI1Row(*this, row, values); }
  std::vector<std::int8_t> ExtractI1Row(int row) const { return kestrand::ExtractI1Row(*this, row); }
  std::int32_t MaxI1(std::optional<CellRange> range = std::nullopt) { return kestrand::MaxI1(*this, range); }
  // Adds `value` to the cell, wrapping as one byte does (127 + 1 gives -128).
  void AddColRowI1(int col, int row, std::int8_t value);
  void WritefltI1(std::string_view name) { kestrand::WritefltI1(*this, name); }
};

class I2GRID_TYPE : public OlderHeader<kestrand::I2GRID_TYPE> {
 public:
  std::vector<std::int16_t> ExtractI2Row(int row) const { return build2013::ExtractI2Row(*this, row); }
  void SetI2Row(int row, std::span<const std::int16_t> values);
  void WritefltI2(std::string_view name) { build2013::WritefltI2(*this, name); }
  void WriterstI2(std::string_view name) { build2013::WriterstI2(*this, name); }
};

extern template class OlderHeader<kestrand::GRID_HEADER>;
extern template class OlderHeader<kestrand::R4GRID_TYPE>;
extern template class OlderHeader<kestrand::R8GRID_TYPE>;
extern template class OlderHeader<kestrand::I1GRID_TYPE>;
extern template class OlderHeader<kestrand::I2GRID_TYPE>;
extern template class OlderHeader<kestrand::I4GRID_TYPE>;
extern template class OlderHeader<kestrand::I8GRID_TYPE>;

}  // namespace kestrand::oldclass
