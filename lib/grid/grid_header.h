// GRID_HEADER: the frame and storage of every raster (size, lower-left corner, cell size, nodata,
// units, scratch-file storage, stamps) and the rules tying map coordinates to cells. Columns and
// rows are 1-based, row 1 the northern row; a cell's point is its lower-left corner. The header's
// queries never fail and never touch `status`; storage switches report through the error list.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_units.h"

namespace kestrand {

enum class CellType { None, I1, I2, I4, I8, R4, R8 };

struct GridStamps {
  std::string createdBy;
  std::string version;
  std::string compiledOn;
  std::string createdOn;
};

// A segment for `clipLine`; index 0 is end 1, index 1 is end 2.
struct LINESEGMENT_TYPE {
  double x[2] = {0.0, 0.0};
  double y[2] = {0.0, 0.0};
  int col[2] = {0, 0};
  int row[2] = {0, 0};
};

class GRID_HEADER {
 public:
  GRID_HEADER() = default;
  virtual ~GRID_HEADER() = default;
  GRID_HEADER(GRID_HEADER&&) = default;
  GRID_HEADER& operator=(GRID_HEADER&&) = default;

  int status = 0;
  int scratchUnit = 0;
  int bitDepth = 0;
  // `sized` is false while ncols and nrows are absent (a declared grid, or after DestroyGrid).
  bool sized = false;
  int ncols = 0;
  int nrows = 0;
  float nodata = -9999.0f;
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;
  double cellsize = 0.0;
  bool convertedToMeters = false;
  bool onDisk = false;
  bool cellAccess = false;
  bool rowAccess = false;
  char units = 'm';
  std::string fileType;  // "" (blank) unless read from a .hdr file
  std::string scratchFile;
  std::string createdBy;
  std::string version;
  std::string compiledOn;
  std::string createdOn;
  // The open scratch file of a grid kept on disk (cells row after row, little-endian).
  BinaryFile scratch;

  // The dynamic cell type (None for a bare header or a DEM).
  virtual CellType cellType() const { return CellType::None; }
  // Bytes per cell of the dynamic type (0 for None).
  int cellBytes() const;

  void SetHeader(int ncols, int nrows, double xmin, double ymin, double cellsize);
  void ReadHeader(std::string_view fileName);
  void GetColRow(double x, double y, int& col, int& row) const;
  // GetColRow's cell, with the cells west and north of the grid numbered on without a gap (0, -1,
  // ... where GetColRow gives -1, -2, ...), so that a point off the grid keeps its true distance
  // from the grid in cells. Equal to GetColRow on the grid, east and south of it. For drawing
  // straight lines between cells, which must not depend on the side a line enters from.
  void cell_position(double x, double y, int& col, int& row) const;
  void clipLine(LINESEGMENT_TYPE& segment) const;
  void GetXY(int col, int row, double& x, double& y) const;
  float CellArea() const;
  virtual void ConvertHeaderToFeet();
  void setRowAccess();
  void setCellAccess();
  void writeHeader(std::string_view fileName, const GridStamps* stamps = nullptr);
  void AssignNodata(float value) { nodata = value; }
  float GetNodata() const { return nodata; }
  void GetGridExtent(double& xmin_out, double& xmax_out, double& ymin_out, double& ymax_out) const;

  GridStamps stamps() const { return {createdBy, version, compiledOn, createdOn}; }
  void setStamps(const GridStamps& s);
  // The frame a grid made on `like` takes from it: counts, corners, cell size, units, the feet
  // flag and the stamps (not `sized`, the nodata value or the storage).
  void takeFrame(const GRID_HEADER& like);
  // Number of cells (0 unless sized).
  std::int64_t cellCount() const { return sized ? static_cast<std::int64_t>(ncols) * nrows : 0; }
  bool inside(int col, int row) const { return col >= 1 && col <= ncols && row >= 1 && row <= nrows; }
};

// Takes a frame read in feet into metres: the corner, the last corners and the cell size times
// 0.3048, and `convertedToMeters` set. The readers use it for a raster read for a grid that was
// converted from feet, which is taken to be in feet too.
void frame_feet_to_metres(GRID_HEADER& h);

// The tolerance of GetColRow: a point this close below or west of a cell boundary already
// belongs to the cell beyond it.
inline constexpr double kColRowTolerance = 1e-5;

// Where a coordinate inside the extent falls along one axis: the cell (column or row) that
// GetColRow gives, the offset from that cell's lower-left corner as GetXY gives it, and that offset
// in cells. Both helpers compute exactly what GetColRow and GetXY compute for such points, inline,
// for per-point lookups; `inverse` is 1 / cellsize, taken once by the caller. They return false
// (nothing set) for a coordinate outside [xmin, xmax] or [ymin, ymax], a NaN, or a degenerate
// frame, where the caller takes the general path.
// (No member initialisers: the lookups keep arrays of these on the stack per point.)
struct AxisPosition {
  int cell;
  double offset;
  double fraction;
};

// trunc(d / cellsize) for d > 0, as a whole number below `limit`; false where it is not, or the
// cell size is not positive. The quotient is first taken with `inverse` = 1 / cellsize: it lies
// within 3 units in the last place of the divided one, so wherever it is farther than 8 units from
// a whole number both truncate alike. Nearer to a cell boundary the division decides.
inline bool cells_below(double d, double cellsize, double inverse, int limit, int& t) {
  if (!(cellsize > 0.0)) return false;
  const double q = d * inverse;
  if (q >= 0.0 && q < static_cast<double>(limit)) {
    const int k = static_cast<int>(q);
    const double frac = q - static_cast<double>(k);
    const double margin = q * 0x1p-50;
    if (frac > margin && 1.0 - frac > margin) {
      t = k;
      return true;
    }
  }
  const double exact = std::trunc(d / cellsize);
  if (!(exact >= 0.0 && exact < static_cast<double>(limit))) return false;
  t = static_cast<int>(exact);
  return true;
}

inline bool column_in_extent(const GRID_HEADER& h, double inverse, double x, AxisPosition& p) {
  if (!(x >= h.xmin && x <= h.xmax)) return false;
  int t = 0;
  if (!cells_below(x - h.xmin + kColRowTolerance, h.cellsize, inverse, h.ncols, t)) return false;
  p.cell = 1 + t;
  const double xc = h.xmin + (static_cast<double>(p.cell) - 1.0) * h.cellsize;
  p.offset = x - xc;
  p.fraction = p.offset / h.cellsize;
  return true;
}

inline bool row_in_extent(const GRID_HEADER& h, double inverse, double y, AxisPosition& p) {
  if (!(y >= h.ymin && y <= h.ymax)) return false;
  const double d = y - h.ymin + kColRowTolerance;
  if (!(d >= 0.0 && d < static_cast<double>(h.nrows) * h.cellsize)) return false;
  int t = 0;
  if (!cells_below(d, h.cellsize, inverse, h.nrows, t)) return false;
  p.cell = h.nrows - t;
  const double yc = h.ymin + (static_cast<double>(h.nrows) - static_cast<double>(p.cell)) * h.cellsize;
  p.offset = y - yc;
  p.fraction = p.offset / h.cellsize;
  return true;
}

// The two conversions between (col, row) and the flat, 0-based index of a cell (columns fastest,
// row 1 first). No other file computes them.
inline std::int64_t flat_index(const GRID_HEADER& h, int col, int row) {
  return static_cast<std::int64_t>(row - 1) * h.ncols + (col - 1);
}
inline void col_row_of(const GRID_HEADER& h, std::int64_t index, int& col, int& row) {
  row = static_cast<int>(index / h.ncols) + 1;
  col = static_cast<int>(index % h.ncols) + 1;
}

}  // namespace kestrand
