// The six typed grids: one template over the cell type (I1 int8, I2 int16, I4 int32, I8 int64,
// R4 float, R8 double) with the suite's type names as aliases, instantiated in grid.cpp. Cells live in
// memory (one vector, columns fastest, row 1 first) or in a scratch file of whole rows; creation,
// destruction, cloning and the raw row and cell records are here. Failures: `status` -1 and a report.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grid/cell_vector.h"
#include "grid/grid_header.h"

namespace kestrand {

template <typename T>
struct CellTraits;
template <>
struct CellTraits<std::int8_t> {
  static constexpr CellType type = CellType::I1;
  static constexpr const char* name = "I1";
};
template <>
struct CellTraits<std::int16_t> {
  static constexpr CellType type = CellType::I2;
  static constexpr const char* name = "I2";
};
template <>
struct CellTraits<std::int32_t> {
  static constexpr CellType type = CellType::I4;
  static constexpr const char* name = "I4";
};
template <>
struct CellTraits<std::int64_t> {
  static constexpr CellType type = CellType::I8;
  static constexpr const char* name = "I8";
};
template <>
struct CellTraits<float> {
  static constexpr CellType type = CellType::R4;
  static constexpr const char* name = "R4";
};
template <>
struct CellTraits<double> {
  static constexpr CellType type = CellType::R8;
  static constexpr const char* name = "R8";
};

template <typename T>
class GridT : public GRID_HEADER {
 public:
  using cell_type = T;

  // In-memory cells; empty for a grid kept on disk.
  CellVector<T> cells;

  CellType cellType() const override { return CellTraits<T>::type; }

  // The one 1-based cell accessor of an in-memory grid (row 1 the northern row).
  T& val(int col, int row) {
    assert(!onDisk && inside(col, row));
    return cells[static_cast<size_t>(flat_index(*this, col, row))];
  }
  const T& val(int col, int row) const {
    assert(!onDisk && inside(col, row));
    return cells[static_cast<size_t>(flat_index(*this, col, row))];
  }
  // Row `row` of an in-memory grid: `ncols` contiguous cells.
  T* rowData(int row) { return cells.data() + static_cast<size_t>(row - 1) * static_cast<size_t>(ncols); }
  const T* rowData(int row) const {
    return cells.data() + static_cast<size_t>(row - 1) * static_cast<size_t>(ncols);
  }

  // Raw records of a scratch-file grid (either layout addresses the same bytes). False on failure.
  bool readRowRecord(int row, T* out) const;
  bool writeRowRecord(int row, const T* in);
  bool readCellRecord(int col, int row, T& out) const;
  bool writeCellRecord(int col, int row, T in);

  // The type's nodata operation (nodataR4, nodataI4, ...).
  T typedNodata();
  // existsR4, existsI4, ...: false while unsized, else ncols > 0.
  bool exists() const { return sized && ncols > 0; }
  // cloneR4 / cloneR8 / cloneI4 (and the same for the other types).
  void clone(GridT& out, std::optional<bool> onDisk = std::nullopt);
};

using I1GRID_TYPE = GridT<std::int8_t>;
using I2GRID_TYPE = GridT<std::int16_t>;
using I4GRID_TYPE = GridT<std::int32_t>;
using I8GRID_TYPE = GridT<std::int64_t>;
using R4GRID_TYPE = GridT<float>;
using R8GRID_TYPE = GridT<double>;

extern template class GridT<std::int8_t>;
extern template class GridT<std::int16_t>;
extern template class GridT<std::int32_t>;
extern template class GridT<std::int64_t>;
extern template class GridT<float>;
extern template class GridT<double>;

// The optional arguments of CreateGrid, in the order the routine takes them.
struct CreateGridOptions {
  const GRID_HEADER* templateHeader = nullptr;
  std::optional<int> ncols = std::nullopt;
  std::optional<int> nrows = std::nullopt;
  std::optional<double> xmin = std::nullopt;
  std::optional<double> ymin = std::nullopt;
  std::optional<double> cellsize = std::nullopt;
  std::optional<int> padCells = std::nullopt;
  std::optional<double> padDistance = std::nullopt;
  std::optional<float> nodata = std::nullopt;
  std::optional<float> initialValue = std::nullopt;
  std::optional<bool> onDisk = std::nullopt;
  std::optional<char> units = std::nullopt;
  const GridStamps* stamps = nullptr;
  std::optional<bool> cellAccess = std::nullopt;
  std::optional<bool> rowAccess = std::nullopt;
};

// Reserves room for `count` cells of a grid about to be filled in memory, with a huge-page hint so
// that the first fill of a large grid costs a few hundred page faults instead of one per 4 KiB page.
// False (and `cells` left empty) when the cells exceed the set budget or cannot be allocated: the
// caller then moves the grid to a scratch file. With `imageOf`, the open data file of a raster whose
// first count x sizeof(T) bytes are the cells as they stand, the room is that file's private image
// where the system maps it (cell_storage::is_image tells which): the cells then need no read.
template <typename T>
bool reserve_cells(CellVector<T>& cells, std::int64_t count, int imageOf = -1,
                   std::string_view imageName = {});

// cells x bytesPerCell, or the largest int64 where that overflows.
std::int64_t saturated_bytes(std::int64_t cells, std::int64_t bytesPerCell);

// The message of a grid refused for its size: "Grid of <cells> cells fits neither in memory nor in
// scratch space", or, for a grid asked for on disk, "... cells does not fit in the scratch space".
std::string too_large_text(std::int64_t cells, bool diskOnly);

// A grid whose cells fit neither in memory nor in the free space of the scratch folder is refused
// before anything is allocated or written.
template <typename T>
void CreateGrid(GridT<T>& grid, const CreateGridOptions& options);
template <typename T>
void DestroyGrid(GridT<T>& grid);
// The header part of DestroyGrid, for grid types of other layouts: closes and deletes the scratch
// file ("WARNING: DestroyGrid unable to delete scratch file" when that fails) and clears the frame.
void release_grid_storage(GRID_HEADER& grid);

// Row `row` (1..nrows) of the scratch file of a grid kept on disk, `ncols` cells of type T, read
// into `out` or written from `in`; for every grid type whose scratch file holds whole rows of
// `ncols` cells. False when the grid is not on disk, the row is out of range or the file fails.
template <typename T>
bool read_row_record(const GRID_HEADER& grid, int row, T* out);
template <typename T>
bool write_row_record(GRID_HEADER& grid, int row, const T* in);

// Named forms of the per-type operations.
inline float nodataR4(R4GRID_TYPE& g) {
  return g.typedNodata();
}
inline double nodataR8(R8GRID_TYPE& g) {
  return g.typedNodata();
}
inline std::int32_t nodataI4(I4GRID_TYPE& g) {
  return g.typedNodata();
}
inline std::int64_t nodataI8(I8GRID_TYPE& g) {
  return g.typedNodata();
}
inline std::int8_t nodataI1(I1GRID_TYPE& g) {
  return g.typedNodata();
}
inline void cloneR4(R4GRID_TYPE& self, R4GRID_TYPE& out, std::optional<bool> onDisk = std::nullopt) {
  self.clone(out, onDisk);
}
inline void cloneR8(R8GRID_TYPE& self, R8GRID_TYPE& out, std::optional<bool> onDisk = std::nullopt) {
  self.clone(out, onDisk);
}
inline void cloneI4(I4GRID_TYPE& self, I4GRID_TYPE& out, std::optional<bool> onDisk = std::nullopt) {
  self.clone(out, onDisk);
}

}  // namespace kestrand
