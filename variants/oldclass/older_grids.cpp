// The older grid class's own operations: its header operations, its cell, row and window access (a
// scratch file is switched between cell and row records by the accessor that needs the other layout)
// and its whole-grid and window operations. Windows and rows are clipped to the grid: nothing outside
// the cell array is ever read or written. Whole-grid passes walk one row span at a time; peak extra
// memory is one row (ValueMinus: none).
#include "variants/oldclass/older_grids.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand::oldclass {

namespace {

constexpr double kEdge = 0.00001;

void report(int code, const char* routine, const std::string* file = nullptr, const char* message = nullptr) {
  ErrorReport r{.routine = routine};
  if (file != nullptr) r.fileName = *file;
  if (message != nullptr) r.message = message;
  report_now(code, r);
}

// The cells of the window c1..c2 x r1..r2 that lie in the grid; false when none do.
bool clip_window(const kestrand::GRID_HEADER& g, int& c1, int& c2, int& r1, int& r2) {
  c1 = std::max(c1, 1);
  c2 = std::min(c2, g.ncols);
  r1 = std::max(r1, 1);
  r2 = std::min(r2, g.nrows);
  return c1 <= c2 && r1 <= r2;
}

// One cell of a scratch-file grid through cell records; false when the file cannot be had or read
// (a read that fails after the open is reported with the file).
template <typename T>
bool read_disk_cell(GridT<T>& g, int col, int row, T& out, const char* routine) {
  if (!switch_records(g, true, false)) return false;
  if (g.readCellRecord(col, row, out)) return true;
  report(3, routine, &g.scratchFile);
  return false;
}

// Writes one cell through cell records (the file made when missing); false after a report.
template <typename T>
bool write_disk_cell(GridT<T>& g, int col, int row, T value, const char* routine) {
  if (!switch_records(g, true, true)) {
    report(2, routine, &g.scratchFile);
    return false;
  }
  if (g.writeCellRecord(col, row, value)) return true;
  report(4, routine, &g.scratchFile);
  return false;
}

// One cell as the older class's getters read it: status -1 and `missing` outside the grid or after
// a reported scratch-file failure, else the cell and status 0.
template <typename Grid, typename T>
T get_cell(Grid& g, int col, int row, T missing, const char* routine) {
  g.status = -1;
  if (!g.inside(col, row)) return missing;
  T v = missing;
  if (!g.onDisk) {
    v = g.val(col, row);
  } else if (!read_disk_cell(g, col, row, v, routine)) {
    return missing;
  }
  g.status = 0;
  return v;
}

// One cell as the older class's setters store it: status -1 with a report (`outside`, the routine's
// own words) outside the grid or after a failed scratch-file write, else status 0.
template <typename Grid, typename T>
void set_cell(Grid& g, int col, int row, T value, const char* routine, const char* outside) {
  g.status = -1;
  if (!g.inside(col, row)) {
    report(1000, routine, nullptr, outside);
    return;
  }
  if (!g.onDisk) {
    g.val(col, row) = value;
  } else if (!write_disk_cell(g, col, row, value, routine)) {
    return;
  }
  g.status = 0;
}

// A row setter of the older class: never changes status, stores nothing for a row outside the grid;
// on disk the values must number ncols; in memory at most ncols values are taken.
template <typename T>
void set_row(GridT<T>& g, int row, std::span<const T> values) {
  if (row < 1 || row > g.nrows || g.ncols < 1) return;
  if (!g.onDisk) {
    std::copy_n(values.begin(), std::min(values.size(), static_cast<size_t>(g.ncols)), g.rowData(row));
    return;
  }
  if (values.size() != static_cast<size_t>(g.ncols)) return;
  if (!switch_records(g, false, true)) return;
  if (!g.writeRowRecord(row, values.data())) report(4, nullptr, &g.scratchFile);
}

// The console line of an operation that has no scratch-file form; true when the grid is on disk.
bool refuse_disk(const kestrand::GRID_HEADER& g, const char* name) {
  if (!g.onDisk) return false;
  console().free_line(std::string(name) + " not implemented for ondisk storage");
  return true;
}

// A window of a grid in memory, cells outside the grid holding `outside`.
template <typename T>
GridWindow<T> memory_window(const GridT<T>& g, int c1, int c2, int r1, int r2, T outside, const char* name) {
  if (c2 < c1 || r2 < r1) return GridWindow<T>();
  GridWindow<T> w(c2 - c1 + 1, r2 - r1 + 1, outside);
  if (refuse_disk(g, name)) return w;
  int k1 = c1, k2 = c2, q1 = r1, q2 = r2;
  if (!clip_window(g, k1, k2, q1, q2)) return w;
  for (int r = q1; r <= q2; ++r) std::copy_n(&g.val(k1, r), k2 - k1 + 1, w.row(r - r1 + 1) + (k1 - c1));
  return w;
}

}  // namespace

bool switch_records(kestrand::GRID_HEADER& g, bool toCells, bool create) {
  if (toCells ? g.cellAccess : g.rowAccess) return true;
  if (g.scratchUnit < 1) {
    if (!create) return false;
    const std::int64_t length =
        toCells ? g.cellBytes() : static_cast<std::int64_t>(std::max(g.ncols, 0)) * g.cellBytes();
    int st = -1, unit = -1;
    OpenBinaryScratchFile(st, &unit, &g.scratchFile,
                          static_cast<int>(std::min<std::int64_t>(length, std::numeric_limits<int>::max())),
                          std::nullopt, &g.scratch);
    if (st != 0 || unit < 1) return false;
    g.scratchUnit = unit;
  } else {
    g.scratch.close();
    const std::string name(trim_right(g.scratchFile));
    if (!g.scratch.open_existing(name, true) && !(create && g.scratch.create(name))) {
      g.cellAccess = g.rowAccess = false;
      return false;
    }
  }
  g.cellAccess = toCells;
  g.rowAccess = !toCells;
  return true;
}

// ---- Header operations ---------------------------------------------------------------------------

template <typename Base>
void OlderHeader<Base>::GetColRow(double x, double y, int& col, int& row) {
  this->status = -1;
  col = row = -9999;
  if (!(x >= this->xmin - kEdge && x <= this->xmax + this->cellsize && y >= this->ymin - kEdge &&
        y <= this->ymax + this->cellsize))
    return;
  col = static_cast<int>(std::trunc((x - this->xmin + kEdge) / this->cellsize)) + 1;
  row = this->nrows - static_cast<int>(std::trunc((y - this->ymin + kEdge) / this->cellsize));
  this->status = 0;
}

template <typename Base>
void OlderHeader<Base>::GetXY(int col, int row, double& x, double& y) {
  if (col < 1 || col > this->ncols || row < 1 || row > this->nrows) {
    x = y = -1.0;
    this->status = -1;
    return;
  }
  x = this->xmin + (col - 1.0) * this->cellsize;
  y = this->ymin + (static_cast<double>(this->nrows) - row) * this->cellsize;
  this->status = 0;
}

template class OlderHeader<kestrand::GRID_HEADER>;
template class OlderHeader<kestrand::R4GRID_TYPE>;
template class OlderHeader<kestrand::R8GRID_TYPE>;
template class OlderHeader<kestrand::I1GRID_TYPE>;
template class OlderHeader<kestrand::I2GRID_TYPE>;
template class OlderHeader<kestrand::I4GRID_TYPE>;
template class OlderHeader<kestrand::I8GRID_TYPE>;

// ---- R4 ------------------------------------------------------------------------------------------

float R4GRID_TYPE::ExtractR4ValueColRow(int col, int row) {
  status = -1;
  if (!inside(col, row)) return nodata;
  if (!onDisk) {
    status = 0;
    return val(col, row);
  }
  if (!switch_records(*this, true, false)) {
    report(1, "ExtractR4ValueColRow in Grid_Module", &scratchFile);
    return nodata;
  }
  float v = nodata;
  if (!readCellRecord(col, row, v)) {
    report(3, "ExtractR4ValueColRow in Grid_Module", &scratchFile);
    return nodata;
  }
  status = 0;
  return v;
}

float R4GRID_TYPE::ExtractR4Value(double x, double y, std::optional<bool> interpolate) {
  status = -1;
  if (x < xmin || x > xmax || y < ymin || y > ymax) return nodata;
  int col = 0, row = 0;
  GetColRow(x, y, col, row);
  if (status != 0 || !inside(col, row)) {
    status = -1;
    return nodata;
  }
  status = -1;
  if (onDisk) {
    // No interpolation on disk: the cell that holds the point.
    float v = nodata;
    if (!read_disk_cell(*this, col, row, v, "ExtractR4Value in Grid_Module")) return nodata;
    status = 0;
    return v;
  }
  if (!interpolate.value_or(true)) {
    status = 0;
    return val(col, row);
  }
  double xc = 0.0, yc = 0.0;
  GetXY(col, row, xc, yc);
  if (x == xc && y == yc) {
    status = 0;
    return val(col, row);
  }
  const float own = ExtractR4ValueColRow(col, row);
  const float east = ExtractR4ValueColRow(col + 1, row);
  const float north = ExtractR4ValueColRow(col, row - 1);
  const float northEast = ExtractR4ValueColRow(col + 1, row - 1);
  float result;
  if (std::min({own, east, north, northEast}) <= nodata) {
    result = own > nodata ? own : nodata;
  } else {
    const double dx = (x - xc) / cellsize;
    const double dy = (y - yc) / cellsize;
    const auto wOwn = static_cast<float>((1.0 - dx) * (1.0 - dy));
    const auto wEast = static_cast<float>(dx * (1.0 - dy));
    const auto wNorth = static_cast<float>((1.0 - dx) * dy);
    const auto wNorthEast = static_cast<float>(dx * dy);
    result = east * wEast + own * wOwn;
    result += north * wNorth;
    result += northEast * wNorthEast;
  }
  status = 0;
  return result;
}

void R4GRID_TYPE::SetR4Cell(int col, int row, float value) {
  set_cell(*this, col, row, value, "SetR4Cell in Grid_Module", "Location outside of grid extent");
}

void R4GRID_TYPE::scalarAddR4(float value) {
  if (refuse_disk(*this, "scalarAddR4")) return;
  const float nd = nodata;
  for (float& v : cells)
    if (v != nd) v += value;
}

void R4GRID_TYPE::ValueMinusR4Grid(float value) {
  if (refuse_disk(*this, "ValueMinusR4Grid")) return;
  const float nd = nodata;
  for (float& v : cells)
    if (v != nd) v = value - v;  // a NaN cell differs from nodata and is changed too
}

void R4GRID_TYPE::SetNegativeR4Window(int c1, int c2, int r1, int r2) {
  if (c2 < c1 || r2 < r1 || refuse_disk(*this, "SetNegativeR4Window")) return;
  if (!clip_window(*this, c1, c2, r1, r2)) return;
  for (int r = r1; r <= r2; ++r)
    for (float* p = &val(c1, r); p <= &val(c2, r); ++p) *p = std::copysign(*p, -1.0f);
}

void R4GRID_TYPE::SetPositiveR4Window(int c1, int c2, int r1, int r2) {
  if (c2 < c1 || r2 < r1 || refuse_disk(*this, "SetPositiveR4Window")) return;
  if (!clip_window(*this, c1, c2, r1, r2)) return;
  for (int r = r1; r <= r2; ++r)
    for (float* p = &val(c1, r); p <= &val(c2, r); ++p) *p = std::copysign(*p, 1.0f);
}

void R4GRID_TYPE::AbsR4() {
  constexpr const char* routine = "AbsR4 in Grid_Module";
  const float nd = nodata;
  if (!onDisk) {
    for (float& v : cells)
      if (v != nd) v = std::fabs(v);
    return;
  }
  if (!switch_records(*this, false, true)) {
    report(2, routine, &scratchFile);
    return;
  }
  std::vector<float> buffer;
  try {
    buffer.resize(static_cast<size_t>(std::max(ncols, 0)));
  } catch (const std::bad_alloc&) {
    report(200, routine, nullptr, "r4array");
    return;
  }
  for (int r = 1; r <= nrows && ncols > 0; ++r) {
    if (!readRowRecord(r, buffer.data())) return report(3, routine, &scratchFile);
    for (float& v : buffer)
      if (v != nd) v = std::fabs(v);
    if (!writeRowRecord(r, buffer.data())) return report(4, routine, &scratchFile);
  }
}

void R4GRID_TYPE::AddR4(int col, int row, float value) {
  status = -1;
  if (!inside(col, row)) return;
  const float v = ExtractR4ValueColRow(col, row);
  if (status != 0) return;  // the getter's failure is reported there; the cell is left as it was
  SetR4Cell(col, row, v + value);
}

// ---- I4 ------------------------------------------------------------------------------------------

std::int32_t I4GRID_TYPE::ExtractI4Value(int col, int row) {
  return get_cell<I4GRID_TYPE, std::int32_t>(*this, col, row, -9999, "ExtractI4Value in Grid_Module");
}

std::int32_t I4GRID_TYPE::ExtractI4ValueXY(double x, double y) {
  int col = 0, row = 0;
  GetColRow(x, y, col, row);
  if (status != 0) return -9999;
  return ExtractI4Value(col, row);  // the far east and north edges lie outside: -9999, status -1
}

GridWindow<std::int32_t> I4GRID_TYPE::extractI4Window(int c1, int c2, int r1, int r2) const {
  return memory_window<std::int32_t>(*this, c1, c2, r1, r2, -9999, "extractI4Window");
}

std::int32_t I4GRID_TYPE::CountPositiveI4() {
  if (nrows <= 0) return 0;
  if (onDisk && !switch_records(*this, false, false)) return 0;
  std::int32_t count = 0;
  std::vector<std::int32_t> row;
  for (int r = 1; r <= nrows; ++r) {
    kestrand::ExtractI4Row(*this, r, row);
    for (std::int32_t v : row) count += v > 0 ? 1 : 0;
  }
  return count;
}

std::int32_t I4GRID_TYPE::MaxI4Window(int c1, int c2, int r1, int r2) {
  const bool any = clip_window(*this, c1, c2, r1, r2);
  if (!onDisk) {
    std::int32_t m = std::numeric_limits<std::int32_t>::min();
    for (int r = r1; any && r <= r2; ++r) m = std::max(m, *std::max_element(&val(c1, r), &val(c2, r) + 1));
    return m;
  }
  std::int32_t m = -9999;
  for (int r = r1; any && r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) m = std::max(m, ExtractI4Value(c, r));
  return m;
}

std::int32_t I4GRID_TYPE::MinI4Window(int c1, int c2, int r1, int r2) {
  const std::int32_t nd = typedNodata();
  std::int32_t m = std::numeric_limits<std::int32_t>::max();
  if (!clip_window(*this, c1, c2, r1, r2)) return m;
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) {
      const std::int32_t v = onDisk ? ExtractI4Value(c, r) : val(c, r);
      if (v != nd) m = std::min(m, v);
    }
  return m;
}

// ---- I8 ------------------------------------------------------------------------------------------

void I8GRID_TYPE::SetI8Cell(int col, int row, std::int64_t value) {
  set_cell(*this, col, row, value, "SetI8Cell in Grid_Module", "Location outside grid extent");
}

std::int64_t I8GRID_TYPE::ExtractI8ValueXY(double x, double y) {
  int col = 0, row = 0;
  GetColRow(x, y, col, row);
  if (status != 0) return -9999;
  // The far east and north edges lie outside: -9999, status -1.
  return get_cell<I8GRID_TYPE, std::int64_t>(*this, col, row, -9999, "ExtractI8ValueXY in Grid_Module");
}

GridWindow<std::int64_t> I8GRID_TYPE::extractI8Window(int c1, int c2, int r1, int r2) const {
  return memory_window<std::int64_t>(*this, c1, c2, r1, r2, -9999, "extractI8Window");
}

// ---- R8 ------------------------------------------------------------------------------------------

double R8GRID_TYPE::ExtractR8ValueColRow(int col, int row) {
  return get_cell(*this, col, row, -9999.0, "ExtractR8ValueColRow in Grid_Module");
}

double R8GRID_TYPE::ExtractR8ValueXY(double x, double y) {
  status = -1;
  const double c = std::trunc((x - xmin) / cellsize);
  const double r = std::trunc((ymax - y) / cellsize);
  if (!(c >= 0.0 && c < ncols && r >= 0.0 && r < nrows)) return -9999.0;
  return ExtractR8ValueColRow(static_cast<int>(c) + 1, static_cast<int>(r) + 1);
}

void R8GRID_TYPE::SetR8Row(int row, std::span<const double> values) {
  set_row<double>(*this, row, values);
}

void R8GRID_TYPE::ValueMinusR8Grid(double value) {
  if (refuse_disk(*this, "ValueMinusR8Grid")) return;
  const double nd = nodata;
  for (double& v : cells)
    if (v != nd) v = value - v;
}

// ---- I1 and I2 -----------------------------------------------------------------------------------

std::int8_t I1GRID_TYPE::ExtractI1Value(int col, int row) {
  return get_cell<I1GRID_TYPE, std::int8_t>(*this, col, row, -9, "ExtractI1Value in Grid_Module");
}

void I1GRID_TYPE::AddColRowI1(int col, int row, std::int8_t value) {
  status = -1;
  if (!inside(col, row)) return;
  const std::int8_t v = ExtractI1Value(col, row);
  if (status != 0) return;
  kestrand::SetI1Cell(*this, col, row, wrap_add<std::int8_t>(v, value));
}

void I2GRID_TYPE::SetI2Row(int row, std::span<const std::int16_t> values) {
  set_row<std::int16_t>(*this, row, values);
}

}  // namespace kestrand::oldclass
