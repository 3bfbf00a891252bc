/*
 * Creates, destroys and clones the typed grids, and moves whole rows or single cells between a
 * grid and its scratch file. CreateGrid settles the frame first, then tries memory and falls back
 * to a scratch file; `status` is -1 while it works and turns 0 only at a successful end. Row and
 * cell records share one byte layout, little-endian at offsets taken from `flat_index`, so either
 * kind of call can read what the other wrote. A clone is built through DestroyGrid and CreateGrid
 * and then filled from the source.
 */
#include "grid/grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/memory_hint.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kCreateGridRoutine = "CreateGrid in Grid_Module";
constexpr const char* kCreateGridArgsRoutine = "SUBROUTINE CreateGrid in MODULE Grid_Module";
constexpr const char* kNodataI1Routine = "nodataI1 in Grid_module";

// Per-type texts of the creation and clone reports.
struct TypeTexts {
  const char* allocName;     // in "WARNING: CreateGrid unable to allocate memory for ..."
  const char* openFailed;    // the report of a failed scratch-file open
  const char* rowBuffer;     // the row buffer named in an allocation failure
  const char* cloneRoutine;  // routine line of the clone's reports
  const char* cloneBuffer;   // the clone's row buffer
};

// A cell type without texts of its own drops out of the switch to the general set at the end, so
// callers always get printable strings.
constexpr TypeTexts texts_of(CellType t) {
  switch (t) {
    case CellType::I1:
      return {"I1Grid", "OpenBinaryScratchFile failed for I1Grid_type", "I1Row array",
              "cloneI1 in Grid_Modul", "i1Array"};
    case CellType::I2:
      return {"I2Grid", "OpenBinaryScratchFile failed for I2Grid_type", "I2Row array",
              "cloneI2 in Grid_Modul", "i2Array"};
    case CellType::I4:
      return {"I4Grid", "OpenBinaryScratchFile failed", "IntRow", "cloneI4 in Grid_Modul", "i4Array"};
    case CellType::I8:
      return {"I8Grid", "OpenBinaryScratchFile failed", "Int8Row", "cloneI8 in Grid_Modul", "i8Array"};
    case CellType::R4:
      return {"r4Grid", "OpenBinaryScratchFile failed", "Real_Row", "cloneR4 in Grid_Modul", "r4Array"};
    case CellType::R8:
      return {"r8Grid", "OpenBinaryScratchFile failed", "Real8_Row", "cloneR8 in Grid_Modul", "r8Array"};
    case CellType::None:
      break;
  }
  return {"Grid", "OpenBinaryScratchFile failed", "Row", "clone in Grid_Modul", "Array"};
}

// Rows written or copied per positioned call: whole rows, about 1 MiB at a time.
int rows_per_chunk(int ncols, int bytes) {
  // The lower bound of 1 keeps the division below valid for a grid without columns. With 1000
  // columns of 4 bytes a row is 4000 bytes and a chunk 262 rows; a row wider than 1 MiB divides to
  // 0 and is raised to one row.
  const std::int64_t row = std::max<std::int64_t>(1, static_cast<std::int64_t>(ncols) * bytes);
  return static_cast<int>(std::clamp<std::int64_t>((std::int64_t{1} << 20) / row, 1, 1024));
}

// An initial value given as a real, stored in a cell of type T (reals widened; I4 and I8 truncated
// toward zero; I2 and I1 truncated to int32 and then cut to their low bits).
template <typename T>
T initial_to_cell(float v) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else if constexpr (sizeof(T) >= 4) {
    return real_to_int<T>(v);
  } else {
    // Going through int32 first makes large values wrap instead of saturating at the narrow type:
    // 300.0 for an I1 cell becomes 300 and then 44.
    return wrap_narrow<T>(real_to_int<std::int32_t>(v));
  }
}

// Byte position of a cell in the scratch file. With 10 columns of 4-byte cells, column 3 of row 2
// is cell 12, at byte 48.
std::int64_t record_offset(const GRID_HEADER& g, int col, int row, int bytes) {
  return flat_index(g, col, row) * bytes;
}

}  // namespace

std::int64_t saturated_bytes(std::int64_t cells, std::int64_t bytesPerCell) {
  // Besides answering 0 for an empty grid, this keeps the divisor of the next line above zero.
  // Dividing the limit instead of multiplying first means the overflow is found without ever
  // happening.
  if (cells <= 0 || bytesPerCell <= 0) return 0;
  return cells > INT64_MAX / bytesPerCell ? INT64_MAX : cells * bytesPerCell;
}

std::string too_large_text(std::int64_t cells, bool diskOnly) {
  return "Grid of " + std::to_string(cells) +
         (diskOnly ? " cells does not fit in the scratch space"
                   : " cells fits neither in memory nor in scratch space");
}

template <typename T>
bool reserve_cells(CellVector<T>& cells, std::int64_t count, int imageOf, std::string_view imageName) {
  // Swapping with an empty vector really frees the old buffer, so old and new cells are not held
  // together and `cells` is already empty if a later step fails.
  CellVector<T>().swap(cells);
  if (!cells_fit_in_memory(count, static_cast<std::int64_t>(sizeof(T)))) return false;
  const size_t bytes = static_cast<size_t>(count) * sizeof(T);
  try {
    CellVector<T> reserved;
    // The image request is set only around the one `reserve` it is meant for and withdrawn with -1
    // afterwards, on the failure path too, so that it is not left standing for another allocation.
    if (imageOf >= 0) cell_storage::ask_image(imageOf, bytes, imageName);
    reserved.reserve(static_cast<size_t>(count));
    cell_storage::ask_image(-1, 0);
    if (!cell_storage::is_image(reserved.data())) advise_huge_pages(reserved.data(), bytes);
    // The vector is handed over with capacity but size 0. The caller still has to size it, as
    // CreateGrid does with `assign`, before cells may be indexed.
    cells = std::move(reserved);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Both exceptions end here: bad_alloc when the memory is refused, length_error when `count` is
  // beyond what a vector can hold.
  cell_storage::ask_image(-1, 0);
  return false;
}

// ---- Raw records of a scratch file ----

template <typename T>
bool read_row_record(const GRID_HEADER& grid, int row, T* out) {
  // All preconditions are answered with a plain false and no report; the callers know the routine
  // name and print it. The access flags are not looked at here.
  if (!grid.onDisk || !grid.scratch.is_open() || row < 1 || row > grid.nrows || grid.ncols < 1) return false;
  const size_t n = static_cast<size_t>(grid.ncols);
  const std::int64_t offset = record_offset(grid, 1, row, sizeof(T));
  // On a little-endian machine the file bytes are already the cells and go straight into `out`. A
  // read that fails may therefore leave `out` partly changed, which is why get_row fills its row
  // again after a failure.
  if constexpr (std::endian::native == std::endian::little) {
    return grid.scratch.read_at(offset, out, n * sizeof(T));
  } else {
    std::vector<unsigned char> bytes(n * sizeof(T));
    if (!grid.scratch.read_at(offset, bytes.data(), bytes.size())) return false;
    get_le_array(bytes.data(), out, n);
    return true;
  }
}

template <typename T>
bool write_row_record(GRID_HEADER& grid, int row, const T* in) {
  // Same conditions as the read, so a row outside 1..nrows can never extend the file or land on
  // another row's bytes.
  if (!grid.onDisk || !grid.scratch.is_open() || row < 1 || row > grid.nrows || grid.ncols < 1) return false;
  const size_t n = static_cast<size_t>(grid.ncols);
  const std::int64_t offset = record_offset(grid, 1, row, sizeof(T));
  if constexpr (std::endian::native == std::endian::little) {
    return grid.scratch.write_at(offset, in, n * sizeof(T));
  } else {
    // The caller's row is const, so the byte order is changed in a copy.
    std::vector<unsigned char> bytes(n * sizeof(T));
    put_le_array(bytes.data(), in, n);
    return grid.scratch.write_at(offset, bytes.data(), bytes.size());
  }
}

template <typename T>
bool GridT<T>::readRowRecord(int row, T* out) const {
  return read_row_record(*this, row, out);
}

template <typename T>
bool GridT<T>::writeRowRecord(int row, const T* in) {
  return write_row_record(*this, row, in);
}

template <typename T>
bool GridT<T>::readCellRecord(int col, int row, T& out) const {
  // Unlike the row records, both the column and the row must lie inside the grid: a column past
  // the end would otherwise address a cell of the next row.
  if (!onDisk || !scratch.is_open() || !inside(col, row)) return false;
  unsigned char bytes[sizeof(T)];
  if (!scratch.read_at(record_offset(*this, col, row, sizeof(T)), bytes, sizeof(T))) return false;
  // Decoding from a byte array works for either byte order of the machine, and `out` is changed
  // only once the read has succeeded.
  out = get_le<T>(bytes);
  return true;
}

template <typename T>
bool GridT<T>::writeCellRecord(int col, int row, T in) {
  if (!onDisk || !scratch.is_open() || !inside(col, row)) return false;
  unsigned char bytes[sizeof(T)];
  put_le(bytes, in);
  return scratch.write_at(record_offset(*this, col, row, sizeof(T)), bytes, sizeof(T));
}

// ---- Nodata of each type ----

template <typename T>
T GridT<T>::typedNodata() {
  // Widening the float marker to double keeps the float's value, not the decimal it was typed as:
  // 0.1 is held as about 0.100000001 in an R8 grid, while -9999 is exact.
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(nodata);
  } else if constexpr (sizeof(T) == 1) {
    // One byte holds -127..127 as a marker; anything else is refused and 0 stands in for it.
    const double t = std::trunc(static_cast<double>(nodata));
    // Written as a negated test so that NaN, for which every comparison is false, is refused as
    // well. The fraction is already gone: -127.9 passes as -127, 128 is refused.
    if (!(std::fabs(t) <= 127.0)) {
      report_now(1000, {.routine = kNodataI1Routine, .message = "nodata value exceeds 1-byte integer range"});
      return 0;
    }
    return static_cast<T>(t);
  } else {
    // I2 is converted straight to its own width here, whereas `initial_to_cell` goes through int32
    // and wraps.
    return real_to_int<T>(nodata);
  }
}

// ---- Creation and destruction ----

namespace {

// Writes `nrows` rows of `fill` to a fresh scratch file, about 1 MiB per positioned write.
template <typename T>
bool fill_scratch(GridT<T>& g, T fill) {
  const int chunk = rows_per_chunk(g.ncols, sizeof(T));
  const size_t rowBytes = static_cast<size_t>(g.ncols) * sizeof(T);
  // One chunk of encoded rows is prepared once and written again and again. This allocation may
  // throw; CreateGrid catches it and reports the row buffer.
  std::vector<unsigned char> bytes(rowBytes * static_cast<size_t>(chunk));
  {
    std::vector<T> row(static_cast<size_t>(g.ncols), fill);
    for (int i = 0; i < chunk; ++i) put_le_array(bytes.data() + rowBytes * i, row.data(), row.size());
  }
  for (int r = 1; r <= g.nrows; r += chunk) {
    // The last write is cut to the rows left: with 1000 rows and chunks of 262 the writes start at
    // rows 1, 263, 525 and 787, and the last holds 214 rows.
    const int n = std::min(chunk, g.nrows - r + 1);
    if (!g.scratch.write_at(record_offset(g, 1, r, sizeof(T)), bytes.data(),
                            rowBytes * static_cast<size_t>(n)))
      return false;
  }
  return true;
}

}  // namespace

template <typename T>
void CreateGrid(GridT<T>& grid, const CreateGridOptions& o) {
  const TypeTexts tx = texts_of(CellTraits<T>::type);
  // Set first, so that each early return below leaves the grid marked as failed.
  grid.status = -1;
  // Either a template or both dimensions are needed; one dimension alone is refused before an
  // existing grid is touched.
  if (o.templateHeader == nullptr && (!o.ncols || !o.nrows)) {
    report_now(1000, {.routine = kCreateGridArgsRoutine, .message = "Missing required arguments"});
    return;
  }
  if (grid.sized) {
    console().empty_line();
    console().free_line("CreateGrid in Grid_Module: Grid-to-be-created already exists");
    console().free_line("  Existing grid will be destroyed");
    console().empty_line();
    DestroyGrid(grid);
  }
  // An option left out keeps what the grid holds. DestroyGrid clears the frame but neither
  // `onDisk` nor `nodata`, so a reused grid that once moved to disk stays there unless told
  // otherwise.
  if (o.onDisk) grid.onDisk = *o.onDisk;
  if (o.nodata) grid.nodata = *o.nodata;

  // With a template, the dimensions, corner, cell size and units among the options are not read;
  // only an explicit nodata goes before the template's.
  if (const GRID_HEADER* t = o.templateHeader) {
    grid.sized = true;
    grid.takeFrame(*t);
    if (!o.nodata) grid.nodata = t->nodata;
  } else {
    grid.SetHeader(*o.ncols, *o.nrows, o.xmin.value_or(grid.xmin), o.ymin.value_or(grid.ymin),
                   o.cellsize.value_or(grid.cellsize));
    if (o.units) grid.units = *o.units;
  }

  // Widened before multiplying, since 50000 x 50000 cells already exceed int32. A negative
  // dimension counts as 0.
  const std::int64_t count =
      static_cast<std::int64_t>(std::max(grid.ncols, 0)) * static_cast<std::int64_t>(std::max(grid.nrows, 0));

  const std::int64_t bytes = saturated_bytes(count, sizeof(T));
  // A scratch file larger than the free space of its folder is refused before it is begun (and
  // before the frame's cells are asked of memory): writing it would fill the disk and then fail.
  auto refuse_scratch = [&](bool diskOnly) {
    // False means carry on. Without a scratch path set there is no folder to measure, so the check
    // is skipped and the file open decides.
    if (!utilities_state().scratchPathSet || scratch_can_hold(bytes)) return false;
    CellVector<T>().swap(grid.cells);
    report_now(1000, {.routine = kCreateGridRoutine, .message = too_large_text(count, diskOnly)});
    return true;
  };

  // Memory first; a grid whose cells cannot be had (or exceed the set budget) moves to a scratch file.
  if (grid.onDisk) {
    if (refuse_scratch(true)) return;
  } else {
    // Free scratch space is looked at only after memory has failed, so a grid that fits in memory
    // is never refused for a full disk.
    if (!reserve_cells(grid.cells, count)) {
      if (refuse_scratch(false)) return;
      console().empty_line();
      console().free_line(std::string("WARNING: CreateGrid unable to allocate memory for ") + tx.allocName);
      console().free_line("  Using on-disk scratch space");
      grid.onDisk = true;
    }
  }

  // Worked out after nodata is settled. If an I1 grid cannot hold its nodata value, `typedNodata`
  // reports it and gives 0, and creation goes on with cells of 0.
  const T fill = o.initialValue ? initial_to_cell<T>(*o.initialValue) : grid.typedNodata();

  if (!grid.onDisk) {
    grid.cells.assign(static_cast<size_t>(count), fill);  // within the reserved capacity
    grid.status = 0;
    return;
  }

  const int s = static_cast<int>(sizeof(T));
  int unit = -1;
  int st = -1;
  // The record length is capped because the call takes an int; the row and cell records use 64-bit
  // byte offsets of their own and do not depend on it.
  const std::int64_t recordLength = static_cast<std::int64_t>(std::max(grid.ncols, 0)) * s;
  OpenBinaryScratchFile(
      st, &unit, &grid.scratchFile,
      static_cast<int>(std::min<std::int64_t>(recordLength, std::numeric_limits<int>::max())), std::nullopt,
      &grid.scratch);
  grid.scratchUnit = unit;
  // Success is judged by the unit number, matching `release_grid_storage`, which acts only on
  // units above 0.
  if (grid.scratchUnit < 1) {
    report_now(1000, {.routine = kCreateGridRoutine, .message = tx.openFailed});
    return;
  }
  // A new scratch file starts in row access; the options are applied once the cells are written.
  grid.rowAccess = true;
  grid.cellAccess = false;
  if (count > 0) {
    bool written = false;
    try {
      written = fill_scratch(grid, fill);
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = kCreateGridRoutine, .message = tx.rowBuffer});
      // From here on a failed grid still owns its scratch file and unit; DestroyGrid is what
      // closes and deletes them.
      return;
    }
    if (!written) {
      report_now(4, {.routine = kCreateGridRoutine, .fileName = grid.scratchFile});
      return;
    }
  }
  if (o.cellAccess.value_or(false) && o.rowAccess.value_or(false)) {
    report_now(1000,
               {.routine = kCreateGridRoutine, .message = "Cannot have cellAccess and rowAccess both true"});
    return;
  }
  // Cell access is chosen when asked for, or when the only option given is a rowAccess of false.
  // With neither option, or both false, the grid stays in row access.
  if (o.cellAccess.value_or(false) || (!o.cellAccess && o.rowAccess && !*o.rowAccess)) {
    grid.setCellAccess();
    if (grid.status != 0) {
      grid.status = -1;
      report_now(1000, {.routine = kCreateGridRoutine, .message = "setCellAccess failed"});
      return;
    }
  }
  grid.status = 0;
}

void release_grid_storage(GRID_HEADER& grid) {
  if (grid.scratchUnit > 0) {
    // The file counts as open if either the grid's own handle or the unit table says so. It is
    // closed before it is deleted, because some systems refuse to delete an open file.
    const bool open = grid.scratch.is_open() || file_units().is_open(grid.scratchUnit);
    if (open) {
      grid.scratch.close();
      file_units().release(grid.scratchUnit);
      if (!remove_file(trim_right(grid.scratchFile)))
        console().free_line("WARNING: DestroyGrid unable to delete scratch file");
    }
    // With the unit at 0 a second call skips the file work, so destroying a grid twice does no
    // harm.
    grid.scratchUnit = 0;
    grid.scratchFile.clear();
  }
  grid.sized = false;
  grid.ncols = 0;
  grid.nrows = 0;
  grid.xmin = grid.xmax = grid.ymin = grid.ymax = grid.cellsize = 0.0;
}

template <typename T>
void DestroyGrid(GridT<T>& grid) {
  // The file and frame go first, then the memory; the swap gives the buffer back, where `clear`
  // would keep its capacity.
  release_grid_storage(grid);
  CellVector<T>().swap(grid.cells);
}

// ---- Clones ----

template <typename T>
void GridT<T>::clone(GridT& out, std::optional<bool> onDiskArg) {
  const TypeTexts tx = texts_of(CellTraits<T>::type);
  if (&out == this) {  // a grid is already its own copy; destroying the target would lose it
    status = 0;
    return;
  }
  // The order matters: the target's scratch file must be deleted while its name and unit are still
  // known. The assignment then resets what DestroyGrid leaves, such as nodata and `onDisk`.
  DestroyGrid(out);
  out = GridT<T>();
  CreateGridOptions o;
  o.templateHeader = this;
  // This is only a request: CreateGrid may still move the clone to disk, so the copying below asks
  // `out.onDisk` and not this option.
  o.onDisk = onDiskArg.value_or(onDisk);
  CreateGrid(out, o);
  if (out.status != 0) {
    report_now(1000, {.routine = tx.cloneRoutine, .message = "CreateGrid failed for clone"});
    return;
  }
  // CreateGrid has set 0; the clone goes back to -1 until its cells are copied too.
  out.status = -1;
  const size_t n = static_cast<size_t>(std::max(ncols, 0));

  if (onDisk) {
    // The source is read a row at a time; it is left in row access.
    if (!rowAccess) {
      setRowAccess();
      if (status != 0) {
        report_now(1000, {.routine = tx.cloneRoutine, .message = "setRowAccess failed"});
        return;
      }
    }
    std::vector<T> buffer;
    try {
      buffer.resize(n);
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = tx.cloneRoutine, .message = tx.cloneBuffer});
      return;
    }
    for (int r = 1; r <= nrows && n > 0; ++r) {
      // A target in memory receives the row directly in its place; the buffer is used only between
      // two files.
      T* dst = out.onDisk ? buffer.data() : out.rowData(r);
      if (!readRowRecord(r, dst)) {
        report_now(3, {.routine = tx.cloneRoutine, .fileName = scratchFile});
        return;
      }
      if (out.onDisk && !out.writeRowRecord(r, dst)) {
        report_now(4, {.routine = tx.cloneRoutine, .fileName = out.scratchFile});
        return;
      }
    }
    out.status = 0;
    return;
  }

  if (out.onDisk) {
    for (int r = 1; r <= nrows && n > 0; ++r) {
      if (!out.writeRowRecord(r, rowData(r))) {
        report_now(4, {.routine = tx.cloneRoutine, .fileName = out.scratchFile});
        return;
      }
    }
  } else {
    // Both vectors have the same length, since the target was sized from this grid's frame.
    std::copy(cells.begin(), cells.end(), out.cells.begin());
  }
  out.status = 0;
}

// The template bodies are visible only in this file, so each cell type used elsewhere must be
// instantiated here or it will not link.
#define KESTRAND_INSTANTIATE_GRID(T)                                                   \
  template class GridT<T>;                                                             \
  template void CreateGrid<T>(GridT<T>&, const CreateGridOptions&);                    \
  template void DestroyGrid<T>(GridT<T>&);                                             \
  template bool reserve_cells<T>(CellVector<T>&, std::int64_t, int, std::string_view); \
  template bool read_row_record<T>(const GRID_HEADER&, int, T*);                       \
  template bool write_row_record<T>(GRID_HEADER&, int, const T*);

KESTRAND_INSTANTIATE_GRID(std::int8_t)
KESTRAND_INSTANTIATE_GRID(std::int16_t)
KESTRAND_INSTANTIATE_GRID(std::int32_t)
KESTRAND_INSTANTIATE_GRID(std::int64_t)
KESTRAND_INSTANTIATE_GRID(float)
KESTRAND_INSTANTIATE_GRID(double)

#undef KESTRAND_INSTANTIATE_GRID

}  // namespace kestrand
