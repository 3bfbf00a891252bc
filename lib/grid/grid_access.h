// Cell, row and window access of the typed grids: getters and setters by (col, row), by map
// coordinates (with the bilinear lookup of the real types), whole rows and rectangular windows,
// in memory and in scratch files. Columns and rows are 1-based, row 1 the northern row; a cell's
// point is its lower-left corner. Getters answer outside cells with the type's fixed outside value
// and never touch `status`; setters report at once through a fresh error list and leave `status`.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "grid/grid.h"
#include "platform/wrap.h"

namespace kestrand {

// A rectangular block of cells cut out of a grid: element (i, j), 1-based, is cell
// (col1 + i - 1, row1 + j - 1); columns vary fastest in `cells`.
template <typename T>
struct GridWindow {
  int ncols = 0;
  int nrows = 0;
  std::vector<T> cells;

  GridWindow() = default;
  GridWindow(int nc, int nr, T fill)
      : ncols(nc), nrows(nr), cells(static_cast<size_t>(nc) * static_cast<size_t>(nr), fill) {}
  bool empty() const { return cells.empty(); }
  T& operator()(int i, int j) { return cells[index(i, j)]; }
  const T& operator()(int i, int j) const { return cells[index(i, j)]; }
  T* row(int j) { return cells.data() + static_cast<size_t>(j - 1) * static_cast<size_t>(ncols); }
  const T* row(int j) const { return cells.data() + static_cast<size_t>(j - 1) * static_cast<size_t>(ncols); }

 private:
  size_t index(int i, int j) const {
    assert(i >= 1 && i <= ncols && j >= 1 && j <= nrows);
    return static_cast<size_t>(j - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(i - 1);
  }
};

namespace access_detail {

// The texts and small behaviours by which the members of one family differ.
struct CellGetterText {
  const char* routine;     // routine line of "cellAccess not set" and read failures
  bool reportReadFailure;  // false: a failed record read gives the outside value silently
};
struct CellSetterText {
  const char* routine;
  const char* outsideMessage;
  bool setsStatus;            // -1 on entry, 0 when written
  const char* switchFailure;  // reported when the switch to cell access fails (nullptr: no own line)
};
struct RowGetterText {
  const char* routine;      // routine line of "rowAccess not set"
  const char* readRoutine;  // routine line of a failed row read
};
struct RowSetterText {
  const char* routine;
  bool rangeFirst;             // tests the row's range before the length of the values
  const char* outsideMessage;  // nullptr: a row outside the grid is ignored silently
  bool setsStatus;
  const char* switchFailure;
};

// Reports one message line under `routine` (code 1000; no routine line for nullptr) at once,
// through a fresh error list.
[[gnu::cold]] void report(const char* routine, const char* message);
// Reports a code with its text, the "FILE: " line and an optional message.
[[gnu::cold]] void report_file(const char* routine, int code, const std::string& file,
                               const char* message = nullptr);

inline constexpr const char* kWriteFailed = "Error writing to scratch file";

// Scratch-file paths of the cell getter and setter (one record per call).
template <typename T>
T read_cell_disk(const GridT<T>& g, int col, int row, T outside, const CellGetterText& text);
template <typename T>
bool write_cell_disk(GridT<T>& g, int col, int row, T value, const CellSetterText& text);

// Cell getter by column and row: the outside value outside the grid, the cell otherwise.
template <typename T>
inline T get_cell(const GridT<T>& g, int col, int row, T outside, const CellGetterText& text) {
  if (!g.inside(col, row)) return outside;
  if (!g.onDisk) [[likely]]
    return g.val(col, row);
  return read_cell_disk(g, col, row, outside, text);
}

// Cell setter by column and row; true when the cell was written.
template <typename T>
inline bool set_cell(GridT<T>& g, int col, int row, T value, const CellSetterText& text) {
  if (text.setsStatus) g.status = -1;
  if (!g.inside(col, row)) [[unlikely]] {
    report(text.routine, text.outsideMessage);
    return false;
  }
  if (!g.onDisk) [[likely]] {
    g.val(col, row) = value;
    if (text.setsStatus) g.status = 0;
    return true;
  }
  return write_cell_disk(g, col, row, value, text);
}

// The extent test of the getters by map coordinates: the box of lower-left corners.
inline bool in_extent(const GRID_HEADER& g, double x, double y) {
  return !(x < g.xmin || x > g.xmax || y < g.ymin || y > g.ymax);
}

// Cell getter by map coordinates without interpolation.
template <typename T>
inline T get_cell_xy(const GridT<T>& g, double x, double y, T outside, const CellGetterText& text) {
  if (!in_extent(g, x, y)) return outside;
  if (g.onDisk && !g.cellAccess) {
    report(text.routine, "cellAccess not set");
    return outside;
  }
  int col = 0, row = 0;
  g.GetColRow(x, y, col, row);
  return get_cell(g, col, row, outside, text);
}

// The bilinear rule of the interpolating getter on an in-memory grid, for a point whose column and
// row positions come from column_in_extent and row_in_extent: the same values, corner, edge and
// nodata rules and the same arithmetic as the general path below, with the four cells read
// straight from `cells`. `edgeRule`: an edge cell returns its own value (R4); without it a
// neighbour outside the grid counts as nodata (R8).
template <typename T>
inline T interpolate_in_memory(const GridT<T>& g, const AxisPosition& c, const AxisPosition& r,
                               bool edgeRule) {
  const T nodata = static_cast<T>(g.nodata);
  const int col = c.cell;
  const int row = r.cell;
  const T* cell = g.cells.data() + flat_index(g, col, row);
  const T p = cell[0];
  constexpr double kTiny = 2.2250738585072014e-307;
  if (std::fabs(c.offset) < kTiny && std::fabs(r.offset) < kTiny) return p;
  const bool lastCol = col == g.ncols;
  const bool firstRow = row == 1;
  if (edgeRule && (col == 1 || lastCol || firstRow || row == g.nrows)) return p;
  const T* north = cell - g.ncols;
  const T e = lastCol ? nodata : cell[1];
  const T n = firstRow ? nodata : north[0];
  const T ne = (lastCol || firstRow) ? nodata : north[1];
  if (nodata >= std::min(std::min(p, e), std::min(n, ne))) return p > nodata ? p : nodata;
  const double fx = c.fraction;
  const double fy = r.fraction;
  const double v = static_cast<double>(p) * (1.0 - fx) * (1.0 - fy) +
                   static_cast<double>(e) * fx * (1.0 - fy) + static_cast<double>(n) * (1.0 - fx) * fy +
                   static_cast<double>(ne) * fx * fy;
  return static_cast<T>(v);
}

// The extent test of the getters that take whole cells: the grid's outer edges, so that points in
// the last column and the top row (east and north of their cells' lower-left corners) are inside.
inline bool in_outer_edges(const GRID_HEADER& g, double x, double y) {
  return !(x < g.xmin || x > g.xmax + g.cellsize || y < g.ymin || y > g.ymax + g.cellsize);
}

// Interpolating getter of the real types. `edgeRule`: an edge cell returns its own value (R4);
// without it a neighbour outside the grid counts as nodata (R8). `wholeCells`: the extent is the
// grid's outer edges instead of the box of lower-left corners. An in-memory grid takes the
// inline column, row and bilinear form above; scratch-file grids, and points that form does not
// take, go through GetColRow, GetXY and the checked cell getter.
template <typename T>
inline T get_cell_xy_interpolated(const GridT<T>& g, double x, double y, std::optional<bool> interpolate,
                                  std::optional<bool> nearest, bool edgeRule, const CellGetterText& text,
                                  bool wholeCells = false) {
  const T nodata = static_cast<T>(g.nodata);
  if (!g.onDisk && interpolate.value_or(true) && !nearest.value_or(false)) [[likely]] {
    AxisPosition c, r;
    const double inverse = 1.0 / g.cellsize;
    if (column_in_extent(g, inverse, x, c) && row_in_extent(g, inverse, y, r))
      return interpolate_in_memory(g, c, r, edgeRule);
  }
  if (!(wholeCells ? in_outer_edges(g, x, y) : in_extent(g, x, y))) return nodata;
  if (g.onDisk && !g.cellAccess) {
    report(text.routine, "cellAccess not set");
    return nodata;
  }
  if (interpolate.value_or(false) && nearest.value_or(false)) return nodata;
  const bool interp = interpolate.value_or(true) && !nearest.value_or(false);
  int col = 0, row = 0;
  g.GetColRow(x, y, col, row);
  if (!g.inside(col, row)) return nodata;  // only with a degenerate cell size
  const T p = get_cell(g, col, row, nodata, text);
  if (!interp) return p;
  double xc = 0.0, yc = 0.0;
  g.GetXY(col, row, xc, yc);
  const double dx = x - xc;
  const double dy = y - yc;
  constexpr double kTiny = 2.2250738585072014e-307;
  if (std::fabs(dx) < kTiny && std::fabs(dy) < kTiny) return p;
  if (edgeRule && (col == 1 || col == g.ncols || row == 1 || row == g.nrows)) return p;
  const T e = get_cell(g, col + 1, row, nodata, text);
  const T n = get_cell(g, col, row - 1, nodata, text);
  const T ne = get_cell(g, col + 1, row - 1, nodata, text);
  if (nodata >= std::min(std::min(p, e), std::min(n, ne))) return p > nodata ? p : nodata;
  const double fx = dx / g.cellsize;
  const double fy = dy / g.cellsize;
  const double v = static_cast<double>(p) * (1.0 - fx) * (1.0 - fy) +
                   static_cast<double>(e) * fx * (1.0 - fy) + static_cast<double>(n) * (1.0 - fx) * fy +
                   static_cast<double>(ne) * fx * fy;
  return static_cast<T>(v);
}

// Cell setter by map coordinates: the cell of the point, then that cell's column and row test.
template <typename T>
inline bool set_cell_xy(GridT<T>& g, double x, double y, T value, const CellSetterText& text) {
  int col = 0, row = 0;
  g.GetColRow(x, y, col, row);
  return set_cell(g, col, row, value, text);
}

template <typename T>
void get_row(const GridT<T>& g, int row, std::vector<T>& out, T fill, const RowGetterText& text);
template <typename T>
bool set_row(GridT<T>& g, int row, std::span<const T> values, const RowSetterText& text);
template <typename T>
GridWindow<T> get_window(const GridT<T>& g, int col1, int col2, int row1, int row2, T outside, T fill,
                         const CellGetterText& cellText, const char* routine);
template <typename T>
void set_window(GridT<T>& g, int col1, int col2, int row1, int row2, const GridWindow<T>& window,
                const CellSetterText& cellText, const char* routine);

}  // namespace access_detail

// Per-type outside values, fill values and message texts of the access family.
template <typename T>
struct AccessTraits;

template <>
struct AccessTraits<float> {
  static float colRowOutside(const GRID_HEADER& g) { return g.nodata; }
  static constexpr float rowFill = -9999.0f;
  static constexpr float windowFill = -9999.0f;
  static constexpr access_detail::CellGetterText colRowGetter{"ExtractR4ValueColRow in Grid_Module", false};
  static constexpr access_detail::CellGetterText xyGetter{"ExtractR4ValueXY in Grid_Module", false};
  static constexpr access_detail::CellSetterText colRowSetter{
      "SetR4CellColRow in Grid_Module", "Location outside of grid extent", true, nullptr};
  static constexpr access_detail::CellSetterText xySetter{"SetR4CellXY in Grid_Module",
                                                          "Location outside of grid extent", true, nullptr};
  static constexpr access_detail::RowGetterText rowGetter{"ExtractR4Row in Grid_Module",
                                                          "ExtractR4row in Grid_Module"};
  static constexpr access_detail::RowSetterText rowSetter{"SetR4row in Grid_Module", true, nullptr, true,
                                                          nullptr};
  static constexpr const char* windowGetter = "ExtractR4Window in Grid_Module";
  static constexpr const char* windowSetter = "setWindowR4 in Grid_Module ";
};

template <>
struct AccessTraits<double> {
  static double colRowOutside(const GRID_HEADER& g) { return static_cast<double>(g.nodata); }
  static constexpr double rowFill = -9999.0;
  static constexpr double windowFill = -9999.0;
  static constexpr access_detail::CellGetterText colRowGetter{"ExtractR8ValueColRow in Grid_Module", true};
  static constexpr access_detail::CellGetterText xyGetter{"ExtractR8ValueXY in Grid_Module", true};
  static constexpr access_detail::CellSetterText colRowSetter{"SetR8Cell in Grid_Module",
                                                              "Location outside grid extent", false, nullptr};
  static constexpr access_detail::RowGetterText rowGetter{"ExtractR8row in Grid_Module",
                                                          "ExtractR8row in Grid_Module"};
  static constexpr access_detail::RowSetterText rowSetter{
      "SetR8Row in Grid_Module", false, "Input row outside of grid range", false, "SetRowAccess failed"};
  static constexpr const char* windowGetter = "ExtractR8Window in Grid_Module";
};

template <>
struct AccessTraits<std::int32_t> {
  // The grid's nodata truncated toward zero (NaN or out of range: the type's minimum).
  static std::int32_t colRowOutside(const GRID_HEADER& g) { return real_to_int<std::int32_t>(g.nodata); }
  static constexpr std::int32_t xyOutside = -9999;
  static constexpr std::int32_t rowFill = -9999;
  static constexpr std::int32_t windowFill = -9999;
  static constexpr access_detail::CellGetterText colRowGetter{"ExtractI4ValueColRow in Grid_Module", true};
  static constexpr access_detail::CellGetterText xyGetter{"ExtractI4ValueXY in Grid_Module", true};
  static constexpr access_detail::CellSetterText colRowSetter{
      "SetI4Cell in Grid_Module", "Location out of range", true, "SetCellAccess failed"};
  static constexpr access_detail::RowGetterText rowGetter{"ExtractI4Row in Grid_Module",
                                                          "ExtractI4row in Grid_Module"};
  static constexpr access_detail::RowSetterText rowSetter{"SetI4row in Grid_Module", false, nullptr, false,
                                                          "SetRowAccess failed"};
  static constexpr const char* windowGetter = "ExtractWindowI4 in Grid_Module";
  static constexpr const char* windowSetter = "setWindowI4 in Grid_Module ";
};

template <>
struct AccessTraits<std::int64_t> {
  static constexpr std::int64_t colRowOutside =
      -9999;  // default of `outsideValue`; the header's nodata is not used
  static constexpr std::int64_t xyOutside = -9999;
  static constexpr std::int64_t rowFill = -9999;
  static constexpr std::int64_t windowFill = -9999;
  static constexpr access_detail::CellGetterText colRowGetter{"ExtractI8ValueColRow in Grid_Module", true};
  static constexpr access_detail::CellGetterText xyGetter{"ExtractI8ValueXY in Grid_Module", true};
  static constexpr access_detail::CellSetterText colRowSetter{"SetI8CellColRow in Grid_Module",
                                                              "Location outside grid extent", true, nullptr};
  static constexpr access_detail::CellSetterText xySetter{"SetI8CellXY in Grid_Module",
                                                          "Location outside grid extent", true, nullptr};
  static constexpr access_detail::RowGetterText rowGetter{"ExtractI8Row in Grid_Module",
                                                          "ExtractI8row in Grid_Module"};
  static constexpr access_detail::RowSetterText rowSetter{"SetI8row in Grid_Module", false, nullptr, false,
                                                          nullptr};
  static constexpr const char* windowGetter = "ExtractWindowI8 in Grid_Module";
  static constexpr const char* windowSetter = "setWindowI8 in Grid_Module ";
};

template <>
struct AccessTraits<std::int8_t> {
  static constexpr std::int8_t colRowOutside = -9;
  static constexpr std::int8_t rowFill = -1;
  static constexpr access_detail::CellGetterText colRowGetter{"ExtractI1ValueColRow in Grid_Module", true};
  static constexpr access_detail::CellSetterText colRowSetter{
      "SetI1Cell in Grid_Module", "Location out of range", true, "SetCellAccess failed"};
  static constexpr access_detail::RowGetterText rowGetter{"ExtractI1Row in Grid_Module",
                                                          "ExtractI1Row in Grid_Module"};
  static constexpr access_detail::RowSetterText rowSetter{"SetI1Row in Grid_Module", false, nullptr, false,
                                                          "SetRowAccess failed"};
};

// ---- R4 -------------------------------------------------------------------------------------
inline float ExtractR4ValueColRow(const R4GRID_TYPE& g, int col, int row) {
  using Tr = AccessTraits<float>;
  return access_detail::get_cell(g, col, row, Tr::colRowOutside(g), Tr::colRowGetter);
}
// Bilinear between the cell of the point and its eastern, northern and north-eastern neighbours
// unless `interpolate` is false or `nearest` true (both true: nodata). With `wholeCells` true a
// point anywhere in the grid's cells is inside (the last column and the top row up to the outer
// edges too: the sediment-yield form); by default only points up to the last cells' lower-left
// corners are.
inline float ExtractR4ValueXY(const R4GRID_TYPE& g, double x, double y,
                              std::optional<bool> interpolate = std::nullopt,
                              std::optional<bool> nearest = std::nullopt,
                              std::optional<bool> wholeCells = std::nullopt) {
  return access_detail::get_cell_xy_interpolated(g, x, y, interpolate, nearest, true,
                                                 AccessTraits<float>::xyGetter, wholeCells.value_or(false));
}
inline void SetR4CellColRow(R4GRID_TYPE& g, int col, int row, float value) {
  access_detail::set_cell(g, col, row, value, AccessTraits<float>::colRowSetter);
}
inline void SetR4CellXY(R4GRID_TYPE& g, double x, double y, float value) {
  access_detail::set_cell_xy(g, x, y, value, AccessTraits<float>::xySetter);
}
void ExtractR4Row(const R4GRID_TYPE& g, int row, std::vector<float>& out);
std::vector<float> ExtractR4Row(const R4GRID_TYPE& g, int row);
void SetR4row(R4GRID_TYPE& g, int row, std::span<const float> values);
GridWindow<float> ExtractR4Window(const R4GRID_TYPE& g, int col1, int col2, int row1, int row2);
void setWindowR4(R4GRID_TYPE& g, int col1, int col2, int row1, int row2, const GridWindow<float>& window);

// ---- R8 -------------------------------------------------------------------------------------
inline double ExtractR8ValueColRow(const R8GRID_TYPE& g, int col, int row) {
  using Tr = AccessTraits<double>;
  return access_detail::get_cell(g, col, row, Tr::colRowOutside(g), Tr::colRowGetter);
}
// As ExtractR4ValueXY without the edge-cell rule: a neighbour outside the grid counts as nodata.
inline double ExtractR8ValueXY(const R8GRID_TYPE& g, double x, double y,
                               std::optional<bool> interpolate = std::nullopt,
                               std::optional<bool> nearest = std::nullopt) {
  return access_detail::get_cell_xy_interpolated(g, x, y, interpolate, nearest, false,
                                                 AccessTraits<double>::xyGetter);
}
inline void SetR8Cell(R8GRID_TYPE& g, int col, int row, double value) {
  access_detail::set_cell(g, col, row, value, AccessTraits<double>::colRowSetter);
}
void ExtractR8row(const R8GRID_TYPE& g, int row, std::vector<double>& out);
std::vector<double> ExtractR8row(const R8GRID_TYPE& g, int row);
void SetR8Row(R8GRID_TYPE& g, int row, std::span<const double> values);
GridWindow<double> ExtractR8Window(const R8GRID_TYPE& g, int col1, int col2, int row1, int row2);

// ---- I4 -------------------------------------------------------------------------------------
// `outsideValue` replaces the grid's nodata as the answer outside the grid (the 2013 build's form
// answers -9999 whatever the grid's nodata).
inline std::int32_t ExtractI4ValueColRow(const I4GRID_TYPE& g, int col, int row,
                                         std::optional<std::int32_t> outsideValue = std::nullopt) {
  using Tr = AccessTraits<std::int32_t>;
  return access_detail::get_cell(g, col, row, outsideValue ? *outsideValue : Tr::colRowOutside(g),
                                 Tr::colRowGetter);
}
inline std::int32_t ExtractI4ValueXY(const I4GRID_TYPE& g, double x, double y) {
  using Tr = AccessTraits<std::int32_t>;
  return access_detail::get_cell_xy(g, x, y, Tr::xyOutside, Tr::xyGetter);
}
inline void SetI4Cell(I4GRID_TYPE& g, int col, int row, std::int32_t value) {
  access_detail::set_cell(g, col, row, value, AccessTraits<std::int32_t>::colRowSetter);
}
void ExtractI4Row(const I4GRID_TYPE& g, int row, std::vector<std::int32_t>& out);
std::vector<std::int32_t> ExtractI4Row(const I4GRID_TYPE& g, int row);
void SetI4row(I4GRID_TYPE& g, int row, std::span<const std::int32_t> values);
GridWindow<std::int32_t> ExtractWindowI4(const I4GRID_TYPE& g, int col1, int col2, int row1, int row2);
void setWindowI4(I4GRID_TYPE& g, int col1, int col2, int row1, int row2,
                 const GridWindow<std::int32_t>& window);

// ---- I8 -------------------------------------------------------------------------------------
inline std::int64_t ExtractI8ValueColRow(const I8GRID_TYPE& g, int col, int row,
                                         std::optional<std::int64_t> outsideValue = std::nullopt) {
  using Tr = AccessTraits<std::int64_t>;
  return access_detail::get_cell(g, col, row, outsideValue.value_or(Tr::colRowOutside), Tr::colRowGetter);
}
inline std::int64_t ExtractI8ValueXY(const I8GRID_TYPE& g, double x, double y) {
  using Tr = AccessTraits<std::int64_t>;
  return access_detail::get_cell_xy(g, x, y, Tr::xyOutside, Tr::xyGetter);
}
inline void SetI8CellColRow(I8GRID_TYPE& g, int col, int row, std::int64_t value) {
  access_detail::set_cell(g, col, row, value, AccessTraits<std::int64_t>::colRowSetter);
}
inline void SetI8CellXY(I8GRID_TYPE& g, double x, double y, std::int64_t value) {
  access_detail::set_cell_xy(g, x, y, value, AccessTraits<std::int64_t>::xySetter);
}
void ExtractI8Row(const I8GRID_TYPE& g, int row, std::vector<std::int64_t>& out);
std::vector<std::int64_t> ExtractI8Row(const I8GRID_TYPE& g, int row);
void SetI8row(I8GRID_TYPE& g, int row, std::span<const std::int64_t> values);
GridWindow<std::int64_t> ExtractWindowI8(const I8GRID_TYPE& g, int col1, int col2, int row1, int row2);
void setWindowI8(I8GRID_TYPE& g, int col1, int col2, int row1, int row2,
                 const GridWindow<std::int64_t>& window);

// ---- I1 -------------------------------------------------------------------------------------
inline std::int8_t ExtractI1ValueColRow(const I1GRID_TYPE& g, int col, int row) {
  using Tr = AccessTraits<std::int8_t>;
  return access_detail::get_cell(g, col, row, Tr::colRowOutside, Tr::colRowGetter);
}
inline void SetI1Cell(I1GRID_TYPE& g, int col, int row, std::int8_t value) {
  access_detail::set_cell(g, col, row, value, AccessTraits<std::int8_t>::colRowSetter);
}
void ExtractI1Row(const I1GRID_TYPE& g, int row, std::vector<std::int8_t>& out);
std::vector<std::int8_t> ExtractI1Row(const I1GRID_TYPE& g, int row);
void SetI1Row(I1GRID_TYPE& g, int row, std::span<const std::int8_t> values);

namespace access_detail {
extern template float read_cell_disk(const GridT<float>&, int, int, float, const CellGetterText&);
extern template double read_cell_disk(const GridT<double>&, int, int, double, const CellGetterText&);
extern template std::int32_t read_cell_disk(const GridT<std::int32_t>&, int, int, std::int32_t,
                                            const CellGetterText&);
extern template std::int64_t read_cell_disk(const GridT<std::int64_t>&, int, int, std::int64_t,
                                            const CellGetterText&);
extern template std::int8_t read_cell_disk(const GridT<std::int8_t>&, int, int, std::int8_t,
                                           const CellGetterText&);
extern template std::int16_t read_cell_disk(const GridT<std::int16_t>&, int, int, std::int16_t,
                                            const CellGetterText&);
extern template bool write_cell_disk(GridT<float>&, int, int, float, const CellSetterText&);
extern template bool write_cell_disk(GridT<double>&, int, int, double, const CellSetterText&);
extern template bool write_cell_disk(GridT<std::int32_t>&, int, int, std::int32_t, const CellSetterText&);
extern template bool write_cell_disk(GridT<std::int64_t>&, int, int, std::int64_t, const CellSetterText&);
extern template bool write_cell_disk(GridT<std::int8_t>&, int, int, std::int8_t, const CellSetterText&);
extern template bool write_cell_disk(GridT<std::int16_t>&, int, int, std::int16_t, const CellSetterText&);
extern template bool set_row(GridT<float>&, int, std::span<const float>, const RowSetterText&);
extern template bool set_row(GridT<double>&, int, std::span<const double>, const RowSetterText&);
extern template bool set_row(GridT<std::int32_t>&, int, std::span<const std::int32_t>, const RowSetterText&);
extern template bool set_row(GridT<std::int64_t>&, int, std::span<const std::int64_t>, const RowSetterText&);
extern template bool set_row(GridT<std::int8_t>&, int, std::span<const std::int8_t>, const RowSetterText&);
extern template bool set_row(GridT<std::int16_t>&, int, std::span<const std::int16_t>, const RowSetterText&);
extern template void get_row(const GridT<float>&, int, std::vector<float>&, float, const RowGetterText&);
extern template void get_row(const GridT<double>&, int, std::vector<double>&, double, const RowGetterText&);
extern template void get_row(const GridT<std::int32_t>&, int, std::vector<std::int32_t>&, std::int32_t,
                             const RowGetterText&);
extern template void get_row(const GridT<std::int64_t>&, int, std::vector<std::int64_t>&, std::int64_t,
                             const RowGetterText&);
extern template void get_row(const GridT<std::int8_t>&, int, std::vector<std::int8_t>&, std::int8_t,
                             const RowGetterText&);
extern template void get_row(const GridT<std::int16_t>&, int, std::vector<std::int16_t>&, std::int16_t,
                             const RowGetterText&);
}  // namespace access_detail

}  // namespace kestrand
