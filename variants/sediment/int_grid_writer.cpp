// WriteGridInt. A grid in memory goes to the file whole (its cells are already the file's
// little-endian integers on this host); a scratch-file grid row by row through one row buffer.
#include "variants/sediment/int_grid_writer.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "grid/raster_header.h"
#include "platform/endian.h"
#include "platform/error_code_text.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wrap.h"
#include "variants/build2013/i2_grid.h"

namespace kestrand::sediment {

namespace {

// The nodata value of the header line: the argument without its fraction, else the width's getter
// (8-byte grids write it as a 4-byte integer).
template <typename T>
std::int64_t header_nodata(GridT<T>& g, std::optional<float> nodata) {
  if (nodata) return real_to_int<std::int32_t>(*nodata);
  if constexpr (std::is_same_v<T, std::int16_t>) {
    return build2013::nodataI2(g);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return wrap_narrow<std::int32_t>(g.typedNodata());
  } else {
    return g.typedNodata();
  }
}

// Writes the cells, row 1 first; false after a report.
template <typename T>
bool write_cells(GridT<T>& g, BinaryFile& file, const std::string& intName, ErrorList& errors) {
  const size_t ncols = static_cast<size_t>(std::max(g.ncols, 0));
  const size_t nrows = static_cast<size_t>(std::max(g.nrows, 0));
  if (!g.onDisk) {
    if constexpr (std::endian::native == std::endian::little) {
      if (ncols * nrows == 0 || file.write(g.cells.data(), ncols * nrows * sizeof(T))) return true;
    } else {
      std::vector<unsigned char> bytes(ncols * sizeof(T));
      bool ok = true;
      for (size_t r = 1; r <= nrows && ok; ++r) {
        put_le_array(bytes.data(), g.rowData(static_cast<int>(r)), ncols);
        ok = file.write(bytes.data(), bytes.size());
      }
      if (ok) return true;
    }
    sediment::ReportError(errors, 4, {.fileName = intName});
    return false;
  }
  std::vector<T> row;
  std::vector<unsigned char> bytes;
  try {
    row.resize(ncols);
    bytes.resize(ncols * sizeof(T));
  } catch (const std::bad_alloc&) {
    sediment::ReportError(errors, 200, {.objectName = "row"});
    return false;
  }
  for (size_t r = 1; r <= nrows; ++r) {
    if (!g.readRowRecord(static_cast<int>(r), row.data())) {
      sediment::ReportError(errors, 3, {.fileName = g.scratchFile});
      return false;
    }
    put_le_array(bytes.data(), row.data(), ncols);
    if (!file.write(bytes.data(), bytes.size())) {
      sediment::ReportError(errors, 4, {.fileName = intName});
      return false;
    }
  }
  return true;
}

template <typename T>
void write_grid_int(GridT<T>& g, std::string_view name, ErrorList& errors, std::optional<float> nodata) {
  const std::string base(trim_right(name));
  const std::string intName = base + ".int";
  std::int64_t nodataValue = 0;
  // The cells and the header are one output, renamed into place together (header last) when both
  // are whole; an uncommitted set is abandoned as this routine returns.
  OutputSet set(intName);
  set.covers(base + ".hdr");
  {
    UnitHold unit(intName);
    OutputFile& out = set.add(intName);
    if (!out.is_open()) {
      const int err = errno;
      sediment::ReportError(errors, 2, {.fileName = intName});
      AddErrorLine(error_code_line(err, intName), errors);
      PrintErrors(errors);
      return;
    }
    BinaryFile& file = out.file();
    if (!write_cells(g, file, intName, errors)) return;
    nodataValue = header_nodata(g, nodata);
    if (!file.close()) {
      sediment::ReportError(errors, 6, {.fileName = intName});
      return;
    }
  }

  // The header: positions as the grid holds them, in its own units (a value the 5 decimals do not
  // reproduce is written whole, never rounded); no "BIT DEPTH" line. NBITS and PIXELTYPE tell GIS
  // readers the width and sign of the cells (without them GDAL reads one unsigned byte per cell);
  // ReadHeader passes over both.
  std::string text;
  text += "NCOLS " + format_i(g.ncols, 8) + '\n';
  text += "NROWS " + format_i(g.nrows, 8) + '\n';
  text += "XLLCORNER " + frame_field(g.xmin, false) + '\n';
  text += "YLLCORNER " + frame_field(g.ymin, false) + '\n';
  text += "CELLSIZE " + frame_field(g.cellsize, false) + '\n';
  text += "NODATA_VALUE " + format_i_whole(nodataValue, 12) + '\n';
  text += "BYTEORDER     LSBFIRST\n";
  text += "FILETYPE  INT\n";
  text += "NBITS " + free_int(8 * static_cast<std::int64_t>(sizeof(T))) + "\n";
  text += "PIXELTYPE SIGNEDINT\n";
  text += "\n\n";
  const std::string hdrName = base + ".hdr";
  UnitHold unit(hdrName);
  OutputFile& hdr = set.add(hdrName, /*header=*/true);
  if (!hdr.is_open()) {
    sediment::ReportError(errors, 2, {.fileName = hdrName});
    return;
  }
  const bool written = hdr.write(text);
  if (!hdr.close() || !written) {
    sediment::ReportError(errors, written ? 6 : 4, {.fileName = hdrName});
    return;
  }
  if (!set.commit()) sediment::ReportError(errors, 4, {.fileName = intName});
}

}  // namespace

void WriteGridInt(GRID_HEADER& grid, std::string_view name, ErrorList& errors, std::optional<float> nodata) {
  if (auto* g = dynamic_cast<I1GRID_TYPE*>(&grid)) return write_grid_int(*g, name, errors, nodata);
  if (auto* g = dynamic_cast<I2GRID_TYPE*>(&grid)) return write_grid_int(*g, name, errors, nodata);
  if (auto* g = dynamic_cast<I4GRID_TYPE*>(&grid)) return write_grid_int(*g, name, errors, nodata);
  if (auto* g = dynamic_cast<I8GRID_TYPE*>(&grid)) return write_grid_int(*g, name, errors, nodata);
  if (dynamic_cast<R4GRID_TYPE*>(&grid) != nullptr) {
    sediment::ReportError(errors, 1000, {.message1 = "WriteGridInt requires integer grid type"});
    return;
  }
  sediment::ReportError(errors, 1000, {.message1 = "Grid type not defined"});
}

}  // namespace kestrand::sediment
