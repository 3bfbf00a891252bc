// GRID_HEADER: the frame and storage of every raster (size, lower-left corner, cell size, nodata,
// units, scratch-file storage, stamps) and the rules tying map coordinates to cells. Columns and
// rows are 1-based, row 1 the northern row; a cell's point is its lower-left corner. The header's
// queries never fail and never touch `status`; storage switches report through the error list.
#pragma once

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
  // Number of cells (0 unless sized).
  std::int64_t cellCount() const { return sized ? static_cast<std::int64_t>(ncols) * nrows : 0; }
  bool inside(int col, int row) const { return col >= 1 && col <= ncols && row >= 1 && row <= nrows; }
};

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
