#include "grid/grid_access.h"

#include <algorithm>
#include <string>

#include "inputfile/error_list.h"

namespace kestrand {
namespace access_detail {

// Messages that belong to no file share code 1000; failures of the scratch file go through
// `report_file` instead.
void report(const char* routine, const char* message) {
  ErrorReport r{.message = message};
  if (routine != nullptr) r.routine = routine;  // some reports have no routine line
  report_now(1000, r);
}

// The calls below pass code 3 for a failed read and 4 for a failed write. A null `message` leaves
// the report's own message unset.
void report_file(const char* routine, int code, const std::string& file, const char* message) {
  ErrorReport r{.routine = routine, .fileName = file};
  if (message) r.message = message;
  report_now(code, r);
}

template <typename T>
T read_cell_disk(const GridT<T>& g, int col, int row, T outside, const CellGetterText& text) {
  // The grid is const, so the mode is only checked; the caller has to have put the grid into cell
  // access.
  if (!g.cellAccess) {
    report(text.routine, "cellAccess not set");
    return outside;
  }
  T v{};
  // A position outside the grid also fails here and would be reported as a failed read, so
  // `get_window` clips its range before calling.
  if (!g.readCellRecord(col, row, v)) {
    if (text.reportReadFailure) report_file(text.routine, 3, g.scratchFile);
    return outside;
  }
  return v;
}

// Puts a scratch-file grid into cell access when it is not; false (nothing to be written) when
// the switch failed.
template <typename T>
static bool ensure_cell_access(GridT<T>& g, const char* routine, const char* failure) {
  // When the mode is already right `status` is left alone, so an earlier -1 is not cleared by this
  // call.
  if (g.cellAccess) return true;
  g.setCellAccess();
  // Both the flag and the status must agree before a write may follow. A null `failure` text makes
  // the failed switch silent, but `status` still becomes -1.
  if (g.cellAccess && g.status == 0) return true;
  if (failure) report(routine, failure);
  g.status = -1;
  return false;
}

template <typename T>
static bool ensure_row_access(GridT<T>& g, const char* routine, const char* failure) {
  // The same contract as `ensure_cell_access`, for the row mode that `set_row` needs.
  if (g.rowAccess) return true;
  g.setRowAccess();
  if (g.rowAccess && g.status == 0) return true;
  if (failure) report(routine, failure);
  g.status = -1;
  return false;
}

template <typename T>
bool write_cell_disk(GridT<T>& g, int col, int row, T value, const CellSetterText& text) {
  // The switch lasts: after a cell is written the grid stays in cell access, and a later `get_row`
  // on it reports that rowAccess is not set.
  if (!ensure_cell_access(g, text.routine, text.switchFailure)) return false;
  if (!g.writeCellRecord(col, row, value)) {
    report_file(text.routine, 4, g.scratchFile, kWriteFailed);
    g.status = -1;
    return false;
  }
  // The text decides only whether success resets the status; a failure sets -1 in either case.
  if (text.setsStatus) g.status = 0;
  return true;
}

template <typename T>
void get_row(const GridT<T>& g, int row, std::vector<T>& out, T fill, const RowGetterText& text) {
  // Sized and filled before any check, so the caller gets one value per column whatever happens. A
  // row outside the grid simply yields the fill values, without a report.
  out.assign(static_cast<size_t>(std::max(g.ncols, 0)), fill);
  if (row < 1 || row > g.nrows) return;
  if (!g.onDisk) {
    std::copy_n(g.rowData(row), out.size(), out.begin());
    return;
  }
  if (!g.rowAccess) {
    report(text.routine, "rowAccess not set");
    return;
  }
  if (!g.readRowRecord(row, out.data())) {
    report_file(text.readRoutine, 3, g.scratchFile);
    // A failed read may have overwritten part of the row, so the fill is put back rather than
    // handing out a mix.
    std::fill(out.begin(), out.end(), fill);
  }
}

template <typename T>
bool set_row(GridT<T>& g, int row, std::span<const T> values, const RowSetterText& text) {
  // Where the type's setter does not manage the status, a refused row leaves it as it was, and
  // only a failed switch or disk write changes it.
  if (text.setsStatus) g.status = -1;
  const bool outside = row < 1 || row > g.nrows;
  // `rangeFirst` settles which mistake is reported when both are present: row 0 with 3 values for
  // a 5-column grid gives the outside message if set, otherwise the length mismatch.
  if (text.rangeFirst && outside) {
    if (text.outsideMessage) report(text.routine, text.outsideMessage);
    return false;
  }
  // The length must match exactly, because the copy and the record write below both take a full
  // row from `values`.
  if (values.size() != static_cast<size_t>(std::max(g.ncols, 0))) {
    report(text.routine, "Input row does not match grid number of columns");
    return false;
  }
  if (outside) {
    if (text.outsideMessage) report(text.routine, text.outsideMessage);
    return false;
  }
  if (!g.onDisk) {
    std::copy(values.begin(), values.end(), g.rowData(row));
  } else {
    // Checked only now, so a refused row does not change the grid's access mode.
    if (!ensure_row_access(g, text.routine, text.switchFailure)) return false;
    if (!g.writeRowRecord(row, values.data())) {
      report(text.routine, kWriteFailed);
      g.status = -1;
      return false;
    }
  }
  if (text.setsStatus) g.status = 0;
  return true;
}

template <typename T>
GridWindow<T> get_window(const GridT<T>& g, int col1, int col2, int row1, int row2, T outside, T fill,
                         const CellGetterText& cellText, const char* routine) {
  // A reversed range is an empty window, not an error, and nothing is reported.
  if (col2 < col1 || row2 < row1) return GridWindow<T>();
  const std::int64_t nc = static_cast<std::int64_t>(col2) - col1 + 1;
  const std::int64_t nr = static_cast<std::int64_t>(row2) - row1 + 1;
  // Tested once for the whole window; left to `read_cell_disk` it would be reported for each cell.
  // The window keeps its full shape but holds `fill`, not `outside`.
  if (g.onDisk && !g.cellAccess) {
    report(routine, "cellAccess not set");
    return GridWindow<T>(static_cast<int>(nc), static_cast<int>(nr), fill);
  }
  // Starting from `outside` means that only cells within the grid need to be visited.
  GridWindow<T> w(static_cast<int>(nc), static_cast<int>(nr), outside);
  // The columns of the window that lie inside the grid.
  const int c0 = std::max(col1, 1);
  // For a 10-column grid and window columns -1 to 3, c0 is 1 and c1 is 3: three cells are copied,
  // starting 2 places into the window row.
  const int c1 = std::min(col2, g.ncols);
  for (int j = 1; j <= w.nrows; ++j) {
    const int row = row1 + j - 1;
    // `c0 > c1` means the window lies wholly to one side of the grid; skipping it keeps the copy
    // count from going to zero or below.
    if (row < 1 || row > g.nrows || c0 > c1) continue;
    T* dst = w.row(j) + (c0 - col1);
    if (!g.onDisk) {
      // Columns of a row are contiguous in memory, so the clipped part is one copy.
      std::copy_n(&g.val(c0, row), c1 - c0 + 1, dst);
    } else {
      // The grid is in cell access here, so the row is read one record at a time; a cell that
      // fails holds `outside` and the rest are still read.
      for (int col = c0; col <= c1; ++col) *dst++ = read_cell_disk(g, col, row, outside, cellText);
    }
  }
  return w;
}

template <typename T>
void set_window(GridT<T>& g, int col1, int col2, int row1, int row2, const GridWindow<T>& window,
                const CellSetterText& cellText, const char* routine) {
  // As in `get_window`, a reversed range is empty: nothing is written or reported, whatever the
  // window's shape.
  if (col2 < col1 || row2 < row1) return;
  if (static_cast<std::int64_t>(window.ncols) != static_cast<std::int64_t>(col2) - col1 + 1 ||
      static_cast<std::int64_t>(window.nrows) != static_cast<std::int64_t>(row2) - row1 + 1) {
    // A window of another shape would be read past its end: refuse it, write nothing.
    report(routine, "Window size does not match its column and row range");
    return;
  }
  if (g.onDisk) {
    // Switched once before the loop, so a failure gives a single report under the window routine
    // and no cell is written.
    if (!ensure_cell_access(g, routine, "setCellAccess failed")) return;
    // The range is not clipped on this path: each position, inside or outside the grid, goes to
    // `set_cell` with the same texts.
    for (int row = row1; row <= row2; ++row)
      for (int col = col1; col <= col2; ++col)
        set_cell(g, col, row, window(col - col1 + 1, row - row1 + 1), cellText);
    return;
  }
  // For a 10-column grid and window columns 8 to 12, columns 8 to 10 of each row inside the grid
  // are copied, and 11 and 12 are reported one by one.
  const int c0 = std::max(col1, 1);
  const int c1 = std::min(col2, g.ncols);
  for (int row = row1; row <= row2; ++row) {
    const bool rowInside = row >= 1 && row <= g.nrows;
    if (rowInside && c0 <= c1)
      std::copy_n(window.row(row - row1 + 1) + (c0 - col1), c1 - c0 + 1, &g.val(c0, row));
    // Cells of the window outside the grid are not written; each is answered as the cell setter
    // answers it.
    for (int col = col1; col <= col2; ++col)
      if (!rowInside || col < c0 || col > c1) report(cellText.routine, cellText.outsideMessage);
  }
}

#define KESTRAND_ACCESS_INSTANTIATE(T)                                                                 \
  template T read_cell_disk(const GridT<T>&, int, int, T, const CellGetterText&);                      \
  template bool write_cell_disk(GridT<T>&, int, int, T, const CellSetterText&);                        \
  template void get_row(const GridT<T>&, int, std::vector<T>&, T, const RowGetterText&);               \
  template bool set_row(GridT<T>&, int, std::span<const T>, const RowSetterText&);                     \
  template GridWindow<T> get_window(const GridT<T>&, int, int, int, int, T, T, const CellGetterText&,  \
                                    const char*);                                                      \
  template void set_window(GridT<T>&, int, int, int, int, const GridWindow<T>&, const CellSetterText&, \
                           const char*);

// The bodies are visible only in this file, so these lines provide the code for each cell type.
KESTRAND_ACCESS_INSTANTIATE(float)
KESTRAND_ACCESS_INSTANTIATE(double)
KESTRAND_ACCESS_INSTANTIATE(std::int32_t)
KESTRAND_ACCESS_INSTANTIATE(std::int64_t)
KESTRAND_ACCESS_INSTANTIATE(std::int8_t)
KESTRAND_ACCESS_INSTANTIATE(std::int16_t)
#undef KESTRAND_ACCESS_INSTANTIATE

}  // namespace access_detail

using access_detail::get_row;
using access_detail::get_window;
using access_detail::set_row;
using access_detail::set_window;

// ---- R4 -------------------------------------------------------------------------------------
void ExtractR4Row(const R4GRID_TYPE& g, int row, std::vector<float>& out) {
  // This form reuses the caller's vector, so a loop over many rows need not allocate for each; the
  // returning form below makes a new one per call.
  get_row(g, row, out, AccessTraits<float>::rowFill, AccessTraits<float>::rowGetter);
}
std::vector<float> ExtractR4Row(const R4GRID_TYPE& g, int row) {
  std::vector<float> out;
  ExtractR4Row(g, row, out);
  return out;
}
void SetR4row(R4GRID_TYPE& g, int row, std::span<const float> values) {
  // The result of `set_row` is dropped: a caller learns of a refused row from the report, and from
  // `status` where the setter manages it.
  set_row(g, row, values, AccessTraits<float>::rowSetter);
}
GridWindow<float> ExtractR4Window(const R4GRID_TYPE& g, int col1, int col2, int row1, int row2) {
  using Tr = AccessTraits<float>;
  // Two texts are passed because a missing cell access is reported under the window routine, while
  // a single failed cell read goes under the cell getter's.
  return get_window(g, col1, col2, row1, row2, Tr::colRowOutside(g), Tr::windowFill, Tr::colRowGetter,
                    Tr::windowGetter);
}
void setWindowR4(R4GRID_TYPE& g, int col1, int col2, int row1, int row2, const GridWindow<float>& window) {
  using Tr = AccessTraits<float>;
  // Cells outside the grid are reported with the cell setter's texts, a wrong window shape with
  // the window routine.
  set_window(g, col1, col2, row1, row2, window, Tr::colRowSetter, Tr::windowSetter);
}

// ---- R8 -------------------------------------------------------------------------------------
void ExtractR8row(const R8GRID_TYPE& g, int row, std::vector<double>& out) {
  get_row(g, row, out, AccessTraits<double>::rowFill, AccessTraits<double>::rowGetter);
}
std::vector<double> ExtractR8row(const R8GRID_TYPE& g, int row) {
  std::vector<double> out;
  ExtractR8row(g, row, out);
  return out;
}
void SetR8Row(R8GRID_TYPE& g, int row, std::span<const double> values) {
  // The span must hold exactly `ncols` doubles; there is no conversion from other cell types.
  set_row(g, row, values, AccessTraits<double>::rowSetter);
}
GridWindow<double> ExtractR8Window(const R8GRID_TYPE& g, int col1, int col2, int row1, int row2) {
  using Tr = AccessTraits<double>;
  // The value for cells outside is worked out from the grid passed in, so it is asked for at each
  // call.
  return get_window(g, col1, col2, row1, row2, Tr::colRowOutside(g), Tr::windowFill, Tr::colRowGetter,
                    Tr::windowGetter);
}

// ---- I4 -------------------------------------------------------------------------------------
void ExtractI4Row(const I4GRID_TYPE& g, int row, std::vector<std::int32_t>& out) {
  get_row(g, row, out, AccessTraits<std::int32_t>::rowFill, AccessTraits<std::int32_t>::rowGetter);
}
std::vector<std::int32_t> ExtractI4Row(const I4GRID_TYPE& g, int row) {
  std::vector<std::int32_t> out;
  ExtractI4Row(g, row, out);
  return out;
}
void SetI4row(I4GRID_TYPE& g, int row, std::span<const std::int32_t> values) {
  set_row(g, row, values, AccessTraits<std::int32_t>::rowSetter);
}
GridWindow<std::int32_t> ExtractWindowI4(const I4GRID_TYPE& g, int col1, int col2, int row1, int row2) {
  using Tr = AccessTraits<std::int32_t>;
  // `outside` marks positions beyond the grid or cells that could not be read; `windowFill` is
  // used only when the grid is not in cell access.
  return get_window(g, col1, col2, row1, row2, Tr::colRowOutside(g), Tr::windowFill, Tr::colRowGetter,
                    Tr::windowGetter);
}
void setWindowI4(I4GRID_TYPE& g, int col1, int col2, int row1, int row2,
                 const GridWindow<std::int32_t>& window) {
  using Tr = AccessTraits<std::int32_t>;
  // On a disk grid this leaves cell access switched on, so `ExtractI4Row` needs row access to be
  // set again first.
  set_window(g, col1, col2, row1, row2, window, Tr::colRowSetter, Tr::windowSetter);
}

// ---- I8 -------------------------------------------------------------------------------------
void ExtractI8Row(const I8GRID_TYPE& g, int row, std::vector<std::int64_t>& out) {
  get_row(g, row, out, AccessTraits<std::int64_t>::rowFill, AccessTraits<std::int64_t>::rowGetter);
}
std::vector<std::int64_t> ExtractI8Row(const I8GRID_TYPE& g, int row) {
  std::vector<std::int64_t> out;
  ExtractI8Row(g, row, out);
  return out;
}
void SetI8row(I8GRID_TYPE& g, int row, std::span<const std::int64_t> values) {
  set_row(g, row, values, AccessTraits<std::int64_t>::rowSetter);
}
GridWindow<std::int64_t> ExtractWindowI8(const I8GRID_TYPE& g, int col1, int col2, int row1, int row2) {
  using Tr = AccessTraits<std::int64_t>;
  // For I8 the outside value is a plain member and not computed from the grid, hence no call here.
  return get_window(g, col1, col2, row1, row2, Tr::colRowOutside, Tr::windowFill, Tr::colRowGetter,
                    Tr::windowGetter);
}
void setWindowI8(I8GRID_TYPE& g, int col1, int col2, int row1, int row2,
                 const GridWindow<std::int64_t>& window) {
  using Tr = AccessTraits<std::int64_t>;
  set_window(g, col1, col2, row1, row2, window, Tr::colRowSetter, Tr::windowSetter);
}

// ---- I1 -------------------------------------------------------------------------------------
void ExtractI1Row(const I1GRID_TYPE& g, int row, std::vector<std::int8_t>& out) {
  get_row(g, row, out, AccessTraits<std::int8_t>::rowFill, AccessTraits<std::int8_t>::rowGetter);
}
std::vector<std::int8_t> ExtractI1Row(const I1GRID_TYPE& g, int row) {
  std::vector<std::int8_t> out;
  ExtractI1Row(g, row, out);
  return out;
}
void SetI1Row(I1GRID_TYPE& g, int row, std::span<const std::int8_t> values) {
  // As with the other row setters, a disk grid is moved into row access when needed and stays
  // there.
  set_row(g, row, values, AccessTraits<std::int8_t>::rowSetter);
}

}  // namespace kestrand
