// 16-bit grid routines over the shared grid storage: the row access and the float writer are the
// shared ones (lib/grid) with this family's texts; the IDRISI writer and `nodataI2` are this build's
// own. Peak extra memory of the IDRISI writer: one block of about 1 MiB, or one row of a
// scratch-file grid.
#include "variants/build2013/i2_grid.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "grid/grid_access.h"
#include "grid/raster_header.h"
#include "grid/raster_writer.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand::build2013 {

namespace {

constexpr const char* kExtractRowRoutine = "ExtractI2Row in Grid_Module";
constexpr const char* kWriterstRoutine = "WriterstI2 in Grid_Modul";
constexpr const char* kNodataRoutine = "nodataI2 in Grid_Module";
constexpr const char* kWriteGridfltRoutine = "WriteGridflt in Grid_Modul";

// The value a row outside the grid is filled with (not the -9999 of the other integer types).
constexpr std::int16_t kRowFill = -9;

constexpr access_detail::RowGetterText kRowGetter{kExtractRowRoutine, kExtractRowRoutine};
// SetI2row reports without a routine line and ignores a row outside the grid.
constexpr access_detail::RowSetterText kRowSetter{nullptr, false, nullptr, false, "SetRowAccess failed"};

// Cells per write of an in-memory grid.
constexpr size_t kBlockCells = size_t{1} << 19;

// Writes the cells of `grid`, row 1 first, as 2-byte little-endian integers. False after a report.
bool write_rst_cells(I2GRID_TYPE& grid, BinaryFile& file, const std::string& rstName) {
  const size_t ncols = static_cast<size_t>(std::max(grid.ncols, 0));
  const size_t nrows = static_cast<size_t>(std::max(grid.nrows, 0));
  auto write_failed = [&] {
    report_now(4, {.routine = kWriterstRoutine, .fileName = rstName});
    return false;
  };
  std::vector<std::int16_t> row;
  std::vector<unsigned char> bytes;
  try {
    bytes.resize((grid.onDisk ? ncols : std::min(ncols * nrows, kBlockCells)) * sizeof(std::int16_t));
    if (grid.onDisk) row.resize(ncols);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kWriterstRoutine, .objectName = "i2Array"});
    return false;
  }
  if (!grid.onDisk) {
    const size_t total = ncols * nrows;
    for (size_t done = 0; done < total;) {
      const size_t n = std::min(kBlockCells, total - done);
      put_le_array(bytes.data(), grid.cells.data() + done, n);
      if (!file.write(bytes.data(), n * sizeof(std::int16_t))) return write_failed();
      done += n;
    }
    return true;
  }
  for (size_t r = 1; r <= nrows; ++r) {
    if (!grid.readRowRecord(static_cast<int>(r), row.data())) {
      report_now(3, {.routine = kWriterstRoutine, .fileName = grid.scratchFile});
      return false;
    }
    put_le_array(bytes.data(), row.data(), ncols);
    if (!file.write(bytes.data(), bytes.size())) return write_failed();
  }
  return true;
}

// The 24 lines of the .rdc file. Lines given as a bare text are free-format lines (one leading
// blank); a label and a number is the 15-character label and the number in its fixed field.
std::string rdc_text(const I2GRID_TYPE& g) {
  const double f = g.convertedToMeters ? kMetresToFeet : 1.0;
  std::string t;
  auto free_line = [&t](std::string_view s) {
    t += ' ';
    t += s;
    t += '\n';
  };
  auto number_line = [&t](std::string_view label, const std::string& field) {
    t += label;
    t += field;
    t += '\n';
  };
  free_line("file format : IDRISI Raster A.1");
  free_line("file title  : D8 flow directions");
  free_line("data type   : integer");
  free_line("file type   : binary");
  number_line(" columns     : ", format_i(g.ncols, 6));
  number_line(" rows        : ", format_i(g.nrows, 6));
  free_line("ref. system : plane");
  free_line(std::string("ref. units  : ") + g.units);
  free_line("unit dist.  : 1");
  number_line(" min. X      : ", format_f(g.xmin * f, 11, 3));
  number_line(" max. X      : ", format_f(g.xmax * f, 11, 3));
  number_line(" min. Y      : ", format_f(g.ymin * f, 11, 3));
  number_line(" max. Y      : ", format_f(g.ymax * f, 11, 3));
  free_line("posn error  : unknown");
  number_line("  resolution  :", format_f(g.cellsize * f, 7, 3));
  free_line("min. value  : 1");
  free_line("max. value  : 128");
  free_line("display min : 0.");
  free_line("display max : 128.");
  free_line(g.units == 'm' ? "value units : meters" : "value units : feet");
  free_line("value error : unknown");
  free_line("flag value  : -1");
  free_line("flag defn   : nodata");
  free_line("legend cats : 0");
  return t;
}

// Adds `name` to the raster's output set, writes through `body` and closes; false after a report.
template <typename Body>
bool write_new_file(OutputSet& set, const std::string& name, bool header, Body&& body) {
  UnitHold unit(name);
  OutputFile& out = set.add(name, header);
  if (!out.is_open()) {
    report_now(2, {.routine = kWriterstRoutine, .fileName = name});
    return false;
  }
  BinaryFile& file = out.file();
  const bool ok = body(file);
  if (!file.close() && ok) {
    report_now(6, {.routine = kWriterstRoutine, .fileName = name});
    return false;
  }
  return ok;
}

}  // namespace

void ExtractI2Row(const I2GRID_TYPE& grid, int row, std::vector<std::int16_t>& out) {
  access_detail::get_row(grid, row, out, kRowFill, kRowGetter);
}

std::vector<std::int16_t> ExtractI2Row(const I2GRID_TYPE& grid, int row) {
  std::vector<std::int16_t> out;
  ExtractI2Row(grid, row, out);
  return out;
}

void SetI2row(I2GRID_TYPE& grid, int row, std::span<const std::int16_t> values) {
  access_detail::set_row(grid, row, values, kRowSetter);
}

void WriterstI2(I2GRID_TYPE& grid, std::string_view fileName) {
  grid.status = -1;
  const std::string base(trim_right(fileName));
  // A scratch-file grid is read by rows; both layouts address the same bytes.
  if (grid.onDisk && !grid.rowAccess) {
    grid.setRowAccess();
    if (grid.status != 0) {
      grid.status = -1;
      report_now(1, {.routine = kWriterstRoutine, .fileName = grid.scratchFile});
      return;
    }
    grid.status = -1;
  }
  // The cells and their ".rdc" description are one output, renamed into place together (the
  // description last) only when both are whole.
  const std::string rstName = base + ".rst";
  OutputSet set(rstName);
  set.covers(base + ".rdc");
  if (!write_new_file(set, rstName, false,
                      [&](BinaryFile& file) { return write_rst_cells(grid, file, rstName); }))
    return;

  const std::string rdcName = base + ".rdc";
  const std::string text = rdc_text(grid);
  const bool written = write_new_file(set, rdcName, true, [&](BinaryFile& file) {
    if (file.write(text.data(), text.size())) return true;
    report_now(4, {.routine = kWriterstRoutine, .fileName = rdcName});
    return false;
  });
  if (!written) return;
  if (!set.commit()) {
    report_now(4, {.routine = kWriterstRoutine, .fileName = rstName});
    return;
  }
  grid.status = 0;
}

std::int16_t nodataI2(const I2GRID_TYPE& grid) {
  const double t = std::trunc(static_cast<double>(grid.nodata));
  if (!(std::fabs(t) <= 32767.0)) {
    report_now(1000, {.routine = kNodataRoutine, .message = "nodata value exceeds 2-byte integer range"});
    return -9999;
  }
  return static_cast<std::int16_t>(t);
}

void WriteGridflt(GRID_HEADER& grid, std::string_view fileName, ErrorList& errors) {
  grid.status = -1;
  // The six shared grid types, tested in this order; any other grid is refused.
  if (auto* g = dynamic_cast<I1GRID_TYPE*>(&grid)) {
    WritefltI1(*g, fileName);
  } else if (auto* g2 = dynamic_cast<I2GRID_TYPE*>(&grid)) {
    WritefltI2(*g2, fileName);
  } else if (auto* g4 = dynamic_cast<I4GRID_TYPE*>(&grid)) {
    WritefltI4(*g4, fileName);
  } else if (auto* g8 = dynamic_cast<I8GRID_TYPE*>(&grid)) {
    WritefltI8(*g8, fileName);
  } else if (auto* r4 = dynamic_cast<R4GRID_TYPE*>(&grid)) {
    WritefltR4(*r4, fileName);
  } else if (auto* r8 = dynamic_cast<R8GRID_TYPE*>(&grid)) {
    WritefltR8(*r8, fileName);
  } else {
    ReportError(errors, 1000,
                {.routine = kWriteGridfltRoutine, .message = "Unrecognized grid type", .print = false});
    grid.status = -1;
    return;
  }
  if (grid.status != 0) {
    grid.status = -1;
    ReportError(errors, 1000,
                {.routine = kWriteGridfltRoutine, .message = "Writeflt failed", .print = false});
  }
}

}  // namespace kestrand::build2013
