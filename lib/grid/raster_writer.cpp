// Raster writers. A grid in memory goes to the data file in large blocks (the whole array at once
// when no conversion is needed); a scratch-file grid goes row by row through one row buffer.
// Peak extra memory: one block of 2^20 converted cells, or two rows for a scratch-file grid.
#include "grid/raster_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "grid/raster_header.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/error_code_text.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

// What distinguishes one writer from another.
struct WriterNames {
  const char* routine;    // the first line of its reports
  const char* rowBuffer;  // the row buffer named in an allocation report
};

constexpr size_t kBlockCells = size_t{1} << 20;

// The file's cell for a grid cell: a real32 rounded to nearest for the ".flt" writers, the cell
// itself for the ".int" writers.
template <typename Out, typename T>
inline Out file_cell(T v) {
  return static_cast<Out>(v);
}

// Writes the cells of `grid` to `file` as `Out` values, row 1 first. False after a report.
template <typename Out, typename T>
bool write_cells(GridT<T>& grid, BinaryFile& file, const WriterNames& names, const std::string& dataName) {
  const size_t ncols = static_cast<size_t>(std::max(grid.ncols, 0));
  const size_t nrows = static_cast<size_t>(std::max(grid.nrows, 0));
  auto write_failed = [&] {
    report_now(4, {.routine = names.routine, .fileName = dataName});
    return false;
  };

  if (!grid.onDisk) {
    const size_t total = ncols * nrows;
    if (total == 0) return true;
    if constexpr (std::is_same_v<Out, T> && std::endian::native == std::endian::little) {
      if (!file.write(grid.cells.data(), total * sizeof(T))) return write_failed();
      return true;
    } else {
      std::vector<unsigned char> block;
      try {
        block.resize(std::min(total, kBlockCells) * sizeof(Out));
      } catch (const std::bad_alloc&) {
        report_now(200, {.routine = names.routine, .objectName = names.rowBuffer});
        return false;
      }
      const T* src = grid.cells.data();
      for (size_t done = 0; done < total;) {
        const size_t n = std::min(kBlockCells, total - done);
        unsigned char* p = block.data();
        for (size_t i = 0; i < n; ++i) put_le<Out>(p + i * sizeof(Out), file_cell<Out>(src[done + i]));
        if (!file.write(block.data(), n * sizeof(Out))) return write_failed();
        done += n;
      }
      return true;
    }
  }

  // A scratch-file grid: row access, then one record at a time.
  if (!grid.rowAccess) {
    grid.setRowAccess();
    if (grid.status != 0) {
      report_now(1000, {.routine = names.routine, .message = "setRowAccess failed"});
      return false;
    }
  }
  std::vector<T> row;
  std::vector<unsigned char> out;
  try {
    row.resize(ncols);
    out.resize(ncols * sizeof(Out));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = names.routine, .objectName = names.rowBuffer});
    return false;
  }
  for (size_t r = 1; r <= nrows; ++r) {
    if (!grid.readRowRecord(static_cast<int>(r), row.data())) {
      report_now(3, {.routine = names.routine, .fileName = grid.scratchFile});
      return false;
    }
    for (size_t c = 0; c < ncols; ++c) put_le<Out>(out.data() + c * sizeof(Out), file_cell<Out>(row[c]));
    if (!file.write(out.data(), out.size())) return write_failed();
  }
  return true;
}

// Creates the temporary data file of `set`; on failure reports, writes the run-time status and
// returns false.
OutputFile* open_data_file(OutputSet& set, const std::string& dataName, const WriterNames& names,
                           bool errorCodeLine = true) {
  OutputFile& file = set.add(dataName);
  if (file.is_open()) return &file;
  const int err = errno;
  report_now(2, {.routine = names.routine, .fileName = dataName});
  if (errorCodeLine) console().free_line(error_code_line(err, dataName));
  return nullptr;
}

// A writer refuses a grid without a frame before it opens any file.
template <typename T>
bool grid_exists(GridT<T>& grid, const WriterNames& names) {
  if (grid.exists()) return true;
  report_now(1000, {.routine = names.routine, .message = "Grid does not exist"});
  return false;
}

// Writes the cells as `Out` values into the data file of `set`, then a checked close. False after
// a report.
template <typename Out, typename T>
bool write_data_file(GridT<T>& grid, OutputFile& file, const WriterNames& names) {
  const bool ok = write_cells<Out>(grid, file.file(), names, file.name());
  if (!file.close() && ok) {
    report_now(4, {.routine = names.routine, .fileName = file.name()});
    return false;
  }
  return ok;
}

// The data file and its header are one output: both are written under temporary names and renamed
// only when both are complete, the header last, so a failed write leaves neither file and never a
// new header beside an old data file or the reverse.
template <typename T, typename WriteData>
void write_flt_with(GridT<T>& grid, std::string_view fileName, const GridStamps* stamps,
                    const WriterNames& names, WriteData write_data,
                    std::optional<CellType> headerForm = std::nullopt) {
  grid.status = -1;
  if (!grid_exists(grid, names)) return;
  const std::string base(trim_right(fileName));
  const std::string dataName = base + ".flt";
  const std::string hdrName = base + ".hdr";
  OutputSet set(dataName);
  set.covers(hdrName);
  {
    UnitHold unit(dataName);
    OutputFile* data = open_data_file(set, dataName, names);
    if (data == nullptr || !write_data(*data)) {
      set.abandon();
      return;
    }
  }
  auto header_failed = [&] {
    set.abandon();
    grid.status = -1;
    report_now(1000, {.routine = names.routine, .message = "writeHeader failed"});
  };
  UnitHold unit(hdrName);
  OutputFile& hdr = set.add(hdrName, /*header=*/true);
  if (!hdr.is_open()) {
    report_header_open_failure(hdrName);
    return header_failed();
  }
  if (!hdr.write(grid_header_text(grid, stamps, headerForm))) {
    report_header_write_failure(hdrName);
    return header_failed();
  }
  if (!set.commit()) {
    if (set.failed_file() != hdrName) {
      report_now(4, {.routine = names.routine, .fileName = dataName});
      return;
    }
    report_header_write_failure(hdrName);
    return header_failed();
  }
  grid.status = 0;
}

// A grid's cells written as the ".flt" (see write_flt_with).
template <typename T>
void write_flt(GridT<T>& grid, std::string_view fileName, const GridStamps* stamps, const WriterNames& names,
               std::optional<CellType> headerForm = std::nullopt) {
  write_flt_with(
      grid, fileName, stamps, names,
      [&](OutputFile& data) { return write_data_file<float>(grid, data, names); }, headerForm);
}

// The nodata value an integer raster of `Out` cells declares: the value its missing cells hold,
// the grid's nodata in that type (a nodata no integer can take, -3.4028235e38, holds the type's
// minimum), as a grid of `Out` cells holds it.
template <typename Out>
double int_nodata_declared(const GRID_HEADER& grid) {
  const Out held = real_to_int<Out>(grid.nodata);
  if (static_cast<double>(held) == static_cast<double>(grid.nodata)) return grid.nodata;
  return static_cast<double>(held);
}

// An ".int" of `Out` cells (the grid's own type, or 8-byte integers for a 4-byte grid written in the
// 8-byte form).
template <typename Out, typename T>
void write_int(GridT<T>& grid, std::string_view fileName, const WriterNames& names, bool errorCodeLine) {
  static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>);
  static_assert(std::is_same_v<Out, T> || std::is_same_v<Out, std::int64_t>);
  grid.status = -1;
  if (!grid_exists(grid, names)) return;
  const std::string base(trim_right(fileName));
  const std::string dataName = base + ".int";
  OutputSet set(dataName);
  set.covers(base + ".hdr");
  UnitHold unit(dataName);
  OutputFile* data = open_data_file(set, dataName, names);
  if (data == nullptr || !write_data_file<Out>(grid, *data, names)) {
    set.abandon();
    return;
  }

  // The integer header: no leading blanks, the file type and bit depth as plain lines. NBITS and
  // PIXELTYPE tell GIS readers (GDAL's EHdr driver, ESRI's BIL form) that the cells are signed
  // integers of the grid's width; without them they guess an unsigned type from the file size.
  // ReadHeader passes over both lines. Corner, cell size and nodata as in the float header.
  constexpr bool wide = sizeof(Out) == 8;
  std::string text;
  text += "NCOLS " + format_i(grid.ncols, 8) + '\n';
  text += "NROWS " + format_i(grid.nrows, 8) + '\n';
  text += "XLLCORNER " + frame_field(grid.xmin, grid.convertedToMeters) + '\n';
  text += "YLLCORNER " + frame_field(grid.ymin, grid.convertedToMeters) + '\n';
  text += "CELLSIZE " + frame_field(grid.cellsize, grid.convertedToMeters) + '\n';
  text += "NODATA_VALUE " + format_f_exact(int_nodata_declared<Out>(grid), 8, 1) + '\n';
  text += "BYTEORDER     LSBFIRST\n";
  text += wide ? "FILETYPE I8\n" : "FILETYPE I4\n";
  text += wide ? "BIT DEPTH 64\n" : "BIT DEPTH 32\n";
  text += wide ? "NBITS 64\n" : "NBITS 32\n";
  text += "PIXELTYPE SIGNEDINT\n";
  text += "\n\n";

  const std::string hdrName = base + ".hdr";
  OutputFile& hdr = set.add(hdrName, /*header=*/true);
  if (!hdr.is_open()) {
    const int err = errno;
    report_now(2, {.routine = names.routine, .fileName = hdrName});
    if (errorCodeLine) console().free_line(error_code_line(err, hdrName));
    set.abandon();
    return;
  }
  if (!hdr.write(text) || !set.commit()) {
    report_now(4, {.routine = names.routine, .fileName = hdrName});
    set.abandon();
    return;
  }
  grid.status = 0;
}

// The ".flt" of rows given one at a time under a header copied from `like` (see WritefltR4Rows).
template <typename T>
bool write_flt_rows(const GRID_HEADER& like, float nodata, std::string_view fileName,
                    const std::function<bool(int, float*)>& row, const GridStamps* stamps,
                    const WriterNames& names) {
  // The header fields the written header shows, as CreateGrid copies them from a template.
  GridT<T> frame;
  frame.sized = like.sized;
  frame.takeFrame(like);
  frame.nodata = nodata;
  write_flt_with(frame, fileName, stamps, names, [&](OutputFile& data) {
    const size_t ncols = static_cast<size_t>(std::max(frame.ncols, 0));
    std::vector<float> cells;
    std::vector<unsigned char> out;
    try {
      cells.resize(ncols);
      out.resize(ncols * sizeof(float));
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = names.routine, .objectName = names.rowBuffer});
      return false;
    }
    bool ok = true;
    for (int r = 1; r <= frame.nrows && ok; ++r) {
      if (!row(r, cells.data())) {
        ok = false;
        break;
      }
      for (size_t c = 0; c < ncols; ++c) put_le<float>(out.data() + c * sizeof(float), cells[c]);
      if (!data.file().write(out.data(), out.size())) {
        report_now(4, {.routine = names.routine, .fileName = data.name()});
        ok = false;
      }
    }
    if (!data.close() && ok) {
      report_now(4, {.routine = names.routine, .fileName = data.name()});
      return false;
    }
    return ok;
  });
  return frame.status == 0;
}

}  // namespace

void WritefltR4(R4GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps) {
  write_flt(grid, fileName, stamps, {"WritefltR4 in Grid_Modul", "r4Array"});
}
bool WritefltR4Rows(const GRID_HEADER& like, float nodata, std::string_view fileName,
                    const std::function<bool(int, float*)>& row, const GridStamps* stamps) {
  return write_flt_rows<float>(like, nodata, fileName, row, stamps, {"WritefltR4 in Grid_Modul", "r4Array"});
}
bool WritefltR8Rows(const GRID_HEADER& like, float nodata, std::string_view fileName,
                    const std::function<bool(int, float*)>& row, const GridStamps* stamps) {
  return write_flt_rows<double>(like, nodata, fileName, row, stamps, {"WritefltR8 in Grid_Modul", "r8Array"});
}
void WritefltR8(R8GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps) {
  write_flt(grid, fileName, stamps, {"WritefltR8 in Grid_Modul", "r8Array"});
}
void WritefltI4(I4GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps) {
  write_flt(grid, fileName, stamps, {"WritefltI4 in Grid_Modul", "i4Array"});
}
void WritefltI8(I8GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps) {
  write_flt(grid, fileName, stamps, {"WritefltI8 in Grid_Modul", "I8Array"});
}
void WritefltI8(I4GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps) {
  write_flt(grid, fileName, stamps, {"WritefltI8 in Grid_Modul", "I8Array"}, CellType::I8);
}
void WritefltI1(I1GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps) {
  write_flt(grid, fileName, stamps, {"WritefltI1 in Grid_Modul", "i1Array"});
}
void WritefltI2(I2GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps) {
  write_flt(grid, fileName, stamps, {"WritefltI2 in Grid_Modul", "i2Array"});
}
void WriteIntI4(I4GRID_TYPE& grid, std::string_view fileName) {
  write_int<std::int32_t>(grid, fileName, {"WriteIntI4 in Grid_Modul", "I4Array"}, true);
}
void WriteIntI8(I8GRID_TYPE& grid, std::string_view fileName) {
  write_int<std::int64_t>(grid, fileName, {"WriteIntI8 in Grid_Modul", "I8Array"}, false);
}
void WriteIntI8(I4GRID_TYPE& grid, std::string_view fileName) {
  write_int<std::int64_t>(grid, fileName, {"WriteIntI8 in Grid_Modul", "I8Array"}, false);
}

}  // namespace kestrand
