// The sediment build's ReadGrid: existence test, header, frame (the file's or a clip grid's),
// padding, storage, then the rows of the raster read one record at a time, whole, as a window of the
// file or resampled at cell centres. A clip frame that reaches past the file gives nodata cells there;
// no read ever leaves the file. Peak memory: the cells (padding included) or, on disk, two rows.
#include "variants/sediment/grid_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "grid/raster_header.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wrap.h"
#include "variants/build2013/i2_grid.h"
#include "variants/sediment/error_report.h"
#include "variants/sediment/header_setup.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kShort = "ReadGrid in Grid_Module";
constexpr const char* kLong = "SUBROUTINE ReadGrid in MODULE Grid_Module";
// Corner and extent tolerance of the clip tests, map units.
constexpr double kInsideTolerance = 0.001;
constexpr double kEdge = 1e-5;

// What one raster file holds per value.
enum class FileValue { Real32, Real64, Own };

struct RasterFile {
  const char* ext;
  FileValue value;
};

// How the six cell types differ.
template <typename T>
struct ReaderTraits;
template <>
struct ReaderTraits<float> {
  static constexpr RasterFile files[] = {{".flt", FileValue::Real32}};
  static constexpr const char* memoryWarning =
      "WARNING: ReadGrid, unable to allocate in-memory storage for r4Grid_type";
  static constexpr bool disk = true, exactCellSize = false, snapCorners = false, longReports = false,
                        longMatch = false;
};
template <>
struct ReaderTraits<double> {
  static constexpr RasterFile files[] = {{".dpflt", FileValue::Real64}, {".flt", FileValue::Real32}};
  static constexpr const char* memoryWarning = nullptr;
  static constexpr bool disk = true, exactCellSize = false, snapCorners = true, longReports = false,
                        longMatch = false;
};
template <>
struct ReaderTraits<std::int64_t> {
  static constexpr RasterFile files[] = {{".int", FileValue::Own}};
  static constexpr const char* memoryWarning =
      "WARNING: ReadGrid, unable to allocate in-memory storage for i8Grid_type";
  static constexpr bool disk = true, exactCellSize = false, snapCorners = true, longReports = false,
                        longMatch = true;
};
template <>
struct ReaderTraits<std::int32_t> {
  static constexpr RasterFile files[] = {{".int", FileValue::Own}, {".flt", FileValue::Real32}};
  static constexpr const char* memoryWarning =
      "WARNING: ReadGrid, unable to allocate in-memory storage for i4Grid_type";
  static constexpr bool disk = true, exactCellSize = false, snapCorners = true, longReports = false,
                        longMatch = true;
};
template <>
struct ReaderTraits<std::int16_t> {
  // No memory warning: a grid that cannot be kept on disk never falls back to it.
  static constexpr RasterFile files[] = {{".int", FileValue::Own}, {".flt", FileValue::Real32}};
  static constexpr bool disk = false, exactCellSize = true, snapCorners = true, longReports = false,
                        longMatch = true;
};
template <>
struct ReaderTraits<std::int8_t> {
  // No memory warning: a grid that cannot be kept on disk never falls back to it.
  static constexpr RasterFile files[] = {{".int", FileValue::Own}, {".flt", FileValue::Real32}};
  static constexpr bool disk = false, exactCellSize = true, snapCorners = true, longReports = true,
                        longMatch = true;
};

int value_bytes(FileValue v, size_t own) {
  return v == FileValue::Real32 ? 4 : v == FileValue::Real64 ? 8 : static_cast<int>(own);
}

// The name of a row buffer in an allocation report, by what it holds ("" for one-byte values).
const char* buffer_name(FileValue v, size_t own) {
  switch (v) {
    case FileValue::Real32:
      return "r4array";
    case FileValue::Real64:
      return "r8array";
    case FileValue::Own:
      return own == 2 ? "i2array" : own == 4 ? "i4array" : own == 8 ? "i8array" : "";
  }
  return "";
}

void fail(const char* routine, const std::string& message) {
  report_now(1000, {.routine = routine, .message1 = message});
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// trunc(v) as a whole number, held within the int range (NaN gives 0).
std::int64_t trunc_whole(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int>::max());
  return static_cast<std::int64_t>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

// The cell type's nodata value as its getter gives it (1- and 2-byte getters report a value out of
// their range and give 0 and -9999).
template <typename T>
T type_nodata(float nodata) {
  if constexpr (std::is_same_v<T, std::int16_t>) {
    I2GRID_TYPE g;
    g.nodata = nodata;
    return build2013::nodataI2(g);
  } else {
    GridT<T> g;
    g.nodata = nodata;
    return g.typedNodata();
  }
}

// The nodata value of the cells, asked of the type's getter only when a cell needs it (the 1-byte
// getter reports a value out of its range).
template <typename T>
class LazyNodata {
 public:
  explicit LazyNodata(float source) : source_(source) {}
  T get() {
    if (!known_) {
      value_ = type_nodata<T>(source_);
      known_ = true;
    }
    return value_;
  }

 private:
  float source_;
  // A flag and a value rather than std::optional: GCC 12 takes the optional's payload for
  // uninitialised at -O3 once this is inlined into the readers.
  bool known_ = false;
  T value_{};
};

// A file value as a cell: reals widened or kept; integer cells from reals truncated toward zero
// through 32 bits, the 1- and 2-byte cells keeping the low bits of that result.
template <typename T>
inline T from_real32(float v) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else if constexpr (sizeof(T) >= 4) {
    return real_to_int<T>(v);
  } else {
    return wrap_narrow<T>(real_to_int<std::int32_t>(v));
  }
}

// File columns [first, first + count) of a row read as `kind` (0-based), converted into `out`.
template <typename T>
void convert(const unsigned char* row, FileValue kind, std::int64_t first, std::int64_t count, T* out) {
  switch (kind) {
    case FileValue::Real32:
      for (std::int64_t i = 0; i < count; ++i) out[i] = from_real32<T>(get_le<float>(row + 4 * (first + i)));
      break;
    case FileValue::Real64:
      if constexpr (std::is_floating_point_v<T>)
        for (std::int64_t i = 0; i < count; ++i)
          out[i] = static_cast<T>(get_le<double>(row + 8 * (first + i)));
      break;
    case FileValue::Own:
      get_le_array(row + static_cast<std::int64_t>(sizeof(T)) * first, out, static_cast<size_t>(count));
      break;
  }
}

// The open raster file and the rows read from it.
struct Raster {
  BinaryFile file;
  std::string name;
  FileValue kind = FileValue::Real32;
  int ncols = 0;
  int nrows = 0;
  std::vector<unsigned char> row;  // one file row
  int rowHeld = 0;                 // the file row in `row` (0: none)

  std::int64_t row_bytes(size_t own) const {
    return static_cast<std::int64_t>(ncols) * value_bytes(kind, own);
  }
  // Reads file row `r` (1..nrows) into `row`; false after a report (a short file).
  bool read(int r, size_t own) {
    if (r == rowHeld) return true;
    const std::int64_t n = row_bytes(own);
    if (!file.read_at((static_cast<std::int64_t>(r) - 1) * n, row.data(), static_cast<size_t>(n))) {
      report_now(5, {.routine = kShort, .fileName = name});
      return false;
    }
    rowHeld = r;
    return true;
  }
};

// Stores grid row `r` (the `ncols` data cells): into memory or as scratch record r.
template <typename T>
bool store_row(PaddedGrid<T>& g, int r, const T* values) {
  if (!g.onDisk) {
    std::copy_n(values, g.ncols, g.rowData(r));
    return true;
  }
  if (g.writeRowRecord(r, values)) return true;
  report_now(4, {.routine = kShort, .fileName = g.scratchFile});
  return false;
}

// The clip tests and the frame the grid takes from the clip grid. False after a report.
template <typename T>
bool clip_frame(PaddedGrid<T>& grid, GRID_HEADER& file, const GRID_HEADER& clip) {
  if (!clip.sized || clip.ncols < 1 || clip.nrows < 1 || !(clip.cellsize > 0.0)) {
    fail(kShort, "Clipgrid not assigned");
    return false;
  }
  if (clip.convertedToMeters && !file.convertedToMeters) ConvertHeaderToMeters(file);
  const bool inside = file.xmin - clip.xmin <= kInsideTolerance &&
                      clip.xmax - file.xmax <= kInsideTolerance &&
                      file.ymin - clip.ymin <= kInsideTolerance && clip.ymax - file.ymax <= kInsideTolerance;
  // The approximate test compares the lower-left corners (signed) and the counts; a clip frame that
  // shares no cell with the file (far to the north or east) is not taken by it.
  const bool approximate = !inside && file.xmin - clip.xmin < 0.1 * file.cellsize &&
                           file.ymin - clip.ymin < 0.1 * file.cellsize && file.ncols >= clip.ncols &&
                           file.nrows >= clip.nrows && clip.xmin < file.xmax + file.cellsize &&
                           clip.ymin < file.ymax + file.cellsize;
  if (!inside && !approximate) {
    Console& c = console();
    c.free_line("Error in ReadGrid. Input grid details follow (clipgrid, tmpgrid).");
    c.free_line("Xmin: " + free_real(clip.xmin) + ", " + free_real(file.xmin));
    c.free_line("Ymin: " + free_real(clip.ymin) + ", " + free_real(file.ymin));
    c.free_line("Xmax: " + free_real(clip.xmax) + ", " + free_real(file.xmax));
    c.free_line("Ymax: " + free_real(clip.ymax) + ", " + free_real(file.ymax));
    c.free_line("Cellsize: " + free_real(clip.cellsize) + ", " + free_real(file.cellsize));
    c.free_line("Ncols: " + free_int(clip.ncols) + ", " + free_int(file.ncols));
    c.free_line("Nrows: " + free_int(clip.nrows) + ", " + free_int(file.nrows));
    fail(kShort, "Clipgrid extent exceeds that of the grid to load");
    return false;
  }
  grid.sized = true;
  grid.ncols = clip.ncols;
  grid.nrows = clip.nrows;
  grid.cellsize = clip.cellsize;
  if (!approximate) {
    grid.xmin = clip.xmin;
    grid.ymin = clip.ymin;
    grid.xmax = clip.xmax;
    grid.ymax = clip.ymax;
  } else {
    // Moved onto the file's cells.
    const auto c0 = static_cast<double>(trunc_whole((clip.xmin + kEdge - file.xmin) / file.cellsize));
    const auto r0 = static_cast<double>(trunc_whole((clip.ymin + kEdge - file.ymin) / file.cellsize));
    grid.xmin = file.xmin + c0 * file.cellsize;
    grid.ymin = file.ymin + r0 * file.cellsize;
    grid.xmax = grid.xmin + (grid.ncols - 1.0) * clip.cellsize;
    grid.ymax = grid.ymin + (grid.nrows - 1.0) * clip.cellsize;
  }
  return true;
}

// The whole file, row r into row r.
template <typename T>
bool read_whole(PaddedGrid<T>& grid, Raster& raster, std::vector<T>& out) {
  for (int r = 1; r <= grid.nrows; ++r) {
    if (!raster.read(r, sizeof(T))) return false;
    convert(raster.row.data(), raster.kind, 0, grid.ncols, out.data());
    if (!store_row(grid, r, out.data())) return false;
  }
  return true;
}

// A window of the file on the clip frame, same cell size. Cells of the window that the file does not
// have (a clip frame accepted by the approximate test can reach past the east or north edge) hold
// nodata. False after a report.
template <typename T>
bool read_window(PaddedGrid<T>& grid, GRID_HEADER& file, const GRID_HEADER& clip, Raster& raster,
                 std::vector<T>& out, LazyNodata<T>& nodata) {
  using Tr = ReaderTraits<T>;
  const double cs = file.cellsize;
  if constexpr (Tr::snapCorners) {
    // File corners within 0.001 of a cell of the clip grid's are taken as the clip grid's.
    const double tol = 0.001 * cs;
    auto snap = [tol](double& f, double c) {
      if (std::fabs(f - c) <= tol) f = c;
    };
    snap(file.xmin, clip.xmin);
    snap(file.ymin, clip.ymin);
    snap(file.xmax, clip.xmax);
    snap(file.ymax, clip.ymax);
  }
  const std::int64_t first = trunc_whole((clip.xmin + kEdge - file.xmin) / cs) + 1;
  const std::int64_t last = trunc_whole((clip.xmax + kEdge - file.xmin) / cs) + 1;
  const std::int64_t top = file.nrows - trunc_whole((clip.ymax + kEdge - file.ymin) / cs);
  const std::int64_t bottom = file.nrows - trunc_whole((clip.ymin + kEdge - file.ymin) / cs);
  if (last - first + 1 != grid.ncols || bottom - top + 1 != grid.nrows) {
    raster.file.close();
    fail(Tr::longMatch ? kLong : kShort, "Cannot match to clipgrid");
    return false;
  }
  // The window's columns that the file has.
  const std::int64_t c0 = std::max<std::int64_t>(first, 1);
  const std::int64_t c1 = std::min<std::int64_t>(last, file.ncols);
  const bool oneByteFromReals = sizeof(T) == 1 && raster.kind == FileValue::Real32;
  bool clamped = false;
  for (int r = 1; r <= grid.nrows; ++r) {
    const std::int64_t fr = top + r - 1;
    const bool rowInside = fr >= 1 && fr <= file.nrows && c0 <= c1;
    if (!rowInside || c0 > first || c1 < last) std::fill(out.begin(), out.end(), nodata.get());
    if (rowInside) {
      if (!raster.read(static_cast<int>(fr), sizeof(T))) return false;
      if (oneByteFromReals) {
        // The whole file row is prepared: -9999.0 becomes 0, magnitudes above 127 become 1.0.
        unsigned char* p = raster.row.data();
        for (int k = 0; k < raster.ncols; ++k) {
          const float v = get_le<float>(p + 4 * k);
          if (v == -9999.0f) {
            put_le<float>(p + 4 * k, 0.0f);
          } else if (std::fabs(v) > 127.0f) {
            put_le<float>(p + 4 * k, 1.0f);
            clamped = true;
          }
        }
        raster.rowHeld = 0;  // the buffer no longer holds the file's row
      }
      convert(raster.row.data(), raster.kind, c0 - 1, c1 - c0 + 1, out.data() + (c0 - first));
    }
    if (!store_row(grid, r, out.data())) return false;
  }
  if (clamped) console().free_line("Grid values exceeding one-byte integer range set to value of one");
  return true;
}

// Nearest-cell resampling at cell centres, the file read once from north to south. Grid rows whose
// centres lie north or south of the file hold nodata. False after a report.
template <typename T>
bool read_resampled(PaddedGrid<T>& grid, const GRID_HEADER& file, Raster& raster, std::vector<T>& out,
                    LazyNodata<T>& nodata) {
  const double gcs = grid.cellsize;
  const double fcs = file.cellsize;
  std::vector<std::int64_t> fileCol(static_cast<size_t>(grid.ncols));
  for (int c = 1; c <= grid.ncols; ++c) {
    const std::int64_t fc = trunc_whole(((grid.xmin - file.xmin) + (c - 1 + 0.5) * gcs) / fcs) + 1;
    fileCol[static_cast<size_t>(c - 1)] = std::clamp<std::int64_t>(fc, 1, file.ncols);
  }
  std::vector<T> fileRow(static_cast<size_t>(file.ncols));
  for (int r = 1; r <= grid.nrows; ++r) {
    const std::int64_t fr =
        file.nrows - trunc_whole(((grid.ymin - file.ymin) + (grid.nrows - r + 0.5) * gcs) / fcs);
    if (fr < 1 || fr > file.nrows) {
      std::fill(out.begin(), out.end(), nodata.get());
    } else {
      if (fr != raster.rowHeld) {
        if (!raster.read(static_cast<int>(fr), sizeof(T))) return false;
        convert(raster.row.data(), raster.kind, 0, file.ncols, fileRow.data());
      }
      for (int c = 0; c < grid.ncols; ++c)
        out[static_cast<size_t>(c)] = fileRow[static_cast<size_t>(fileCol[c] - 1)];
    }
    if (!store_row(grid, r, out.data())) return false;
  }
  return true;
}

// The file's header, a usable frame before anything is allocated; a feet header is converted to
// metres. False after a report.
bool read_file_header(GRID_HEADER& file, const std::string& base, std::optional<char> units) {
  file.ReadHeader(base);
  if (file.status != 0) {
    fail(kShort, "ReadHeader failed for " + base);
    return false;
  }
  // The header's name and the reason, before the reader's own line.
  if (const std::string fault = raster_header_fault(file, base, HeaderChecks::Frame); !fault.empty()) {
    report_now(1000, {.routine = kShort,
                      .message1 = "ReadHeader failed for " + header_file_name(base),
                      .message2 = fault});
    fail(kShort, "ReadHeader failed for " + base);
    return false;
  }
  if (units && *units == 'f') {
    ConvertHeaderToMeters(file);
    file.units = 'f';
  }
  return true;
}

// The grid's storage for `p` cells of padding: `stored` cells in memory, or a scratch file of one
// record per row when memory runs short (types with scratch storage) or the caller asked for
// disk. False after a report.
template <typename T>
bool make_storage(PaddedGrid<T>& grid, int p, const std::string& base, std::int64_t& stored) {
  using Tr = ReaderTraits<T>;
  const char* const reportRoutine = Tr::longReports ? kLong : kShort;
  if (!grid.cells.empty()) {
    fail(reportRoutine, "Grid already exists");
    return false;
  }
  stored = (static_cast<std::int64_t>(grid.ncols) + 2 * p) * (grid.nrows + 2 * static_cast<std::int64_t>(p));
  if (!grid.onDisk) {
    if (!reserve_cells(grid.cells, stored)) {
      if constexpr (!Tr::disk) {
        report_now(200, {.routine = reportRoutine, .objectName = "Grid%val"});
        return false;
      } else {
        console().empty_line();
        if constexpr (Tr::memoryWarning != nullptr) console().free_line(Tr::memoryWarning);
        console().free_line("  Using disk storage for " + base);
        grid.onDisk = true;
      }
    }
  }
  if (grid.onDisk) {
    if (p > 0) {
      fail(kShort, "Cannot pad grid edge for on-disk storage");
      return false;
    }
    int st = -1, unit = -1;
    const std::int64_t recordLength =
        static_cast<std::int64_t>(grid.ncols) * static_cast<std::int64_t>(sizeof(T));
    OpenBinaryScratchFile(
        st, &unit, &grid.scratchFile,
        static_cast<int>(std::min<std::int64_t>(recordLength, std::numeric_limits<int>::max())), std::nullopt,
        &grid.scratch);
    grid.scratchUnit = unit;
    if (grid.scratchUnit < 1) {
      fail(kShort, "OpenBinaryScratchFile failed");
      return false;
    }
    grid.rowAccess = true;
    grid.cellAccess = false;
  }
  return true;
}

}  // namespace

template <typename T>
void ReadGrid(PaddedGrid<T>& grid, std::string_view rasterName, const GRID_HEADER* clipGrid,
              std::optional<int> minPadCells, std::optional<double> padDistance, std::optional<bool> useDisk,
              std::optional<char> units, std::optional<bool> switchToCellAccess) {
  using Tr = ReaderTraits<T>;
  const char* const reportRoutine = Tr::longReports ? kLong : kShort;
  grid.status = -1;

  // Existence: name.flt, else name.int. The header and data files are always the name and an extension.
  const std::string working(trim(rasterName));
  if (working.empty()) return fail(kShort, "No file name provided");
  const std::string base(trim_right(rasterName));
  const std::string fltName =
      ends_with(working, ".flt") || ends_with(working, ".FLT") ? working : working + ".flt";
  if (!file_exists(fltName)) {
    const std::string intName = ends_with(base, ".int") || ends_with(base, ".INT") ? base : base + ".int";
    if (!file_exists(intName)) return fail(kShort, "Cannot find " + base);
  }

  if (grid.sized) {
    console().empty_line();
    console().free_line("ReadGrid in Grid_Module: Existing grid will be destroyed");
    console().empty_line();
    DestroyGrid(grid);
  }
  grid.onDisk = useDisk.value_or(false);
  if (grid.onDisk && !Tr::disk) {
    // These cells have no scratch storage here; a flag without a file would mislead every accessor.
    grid.onDisk = false;
    return fail(kShort, "On-disk storage is not available for 1- and 2-byte grids");
  }

  GRID_HEADER file;
  if (!read_file_header(file, base, units)) return;

  // Frame.
  if (clipGrid == nullptr) {
    grid.sized = true;
    grid.ncols = file.ncols;
    grid.nrows = file.nrows;
    grid.xmin = file.xmin;
    grid.ymin = file.ymin;
    grid.xmax = file.xmax;
    grid.ymax = file.ymax;
    grid.cellsize = file.cellsize;
  } else if (!clip_frame(grid, file, *clipGrid)) {
    return;
  }

  // The raster file.
  Raster raster;
  raster.ncols = file.ncols;
  raster.nrows = file.nrows;
  std::optional<UnitHold> unit;
  for (const RasterFile& f : Tr::files) {
    raster.name = base + f.ext;
    raster.kind = f.value;
    unit.reset();
    unit.emplace(raster.name);
    if (raster.file.open_existing(raster.name)) break;
  }
  if (!raster.file.is_open()) {
    report_now(1, {.routine = reportRoutine, .fileName = raster.name});
    return;
  }
  // A data file shorter than its header's frame is refused before any cell is allocated.
  if (raster.file.size() < static_cast<std::int64_t>(raster.nrows) * raster.row_bytes(sizeof(T))) {
    report_now(5, {.routine = kShort, .fileName = raster.name});
    return;
  }

  // Padding.
  int p = 0;
  if (padDistance) {
    const double cells = std::round(*padDistance / grid.cellsize);
    p = static_cast<int>(std::clamp(std::isnan(cells) ? 0.0 : cells, 0.0, 1.0e6));
  }
  if (minPadCells && p < *minPadCells) p = std::max(*minPadCells, 0);

  std::int64_t stored = 0;
  if (!make_storage(grid, p, base, stored)) return;
  grid.pad = grid.onDisk ? 0 : p;

  // Cells.
  std::vector<T> out;
  LazyNodata<T> nodata(grid.nodata);
  try {
    raster.row.resize(static_cast<size_t>(raster.row_bytes(sizeof(T))));
    out.resize(static_cast<size_t>(grid.ncols));
    // The padding band holds the nodata value of the type.
    if (!grid.onDisk) grid.cells.assign(static_cast<size_t>(stored), p > 0 ? nodata.get() : T{});
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kShort, .objectName = buffer_name(raster.kind, sizeof(T))});
    return;
  }
  bool read = false;
  if (clipGrid == nullptr) {
    read = read_whole(grid, raster, out);
  } else {
    const double diff = std::fabs(grid.cellsize - file.cellsize);
    const bool window = Tr::exactCellSize ? grid.cellsize == file.cellsize : diff <= 0.001;
    if (window)
      read = read_window(grid, file, *clipGrid, raster, out, nodata);
    else
      read = read_resampled(grid, file, raster, out, nodata);
    // A scratch grid filled cell by cell in the resampling ends in cell access.
    if (read && !window && grid.onDisk) grid.setCellAccess();
  }
  raster.file.close();
  if (!read) return;

  if (switchToCellAccess.value_or(false)) {
    grid.setCellAccess();
    if (grid.status != 0) {
      grid.status = -1;
      return fail(kShort, "setCellAccess failed");
    }
  }
  grid.status = 0;
}

#define KESTRAND_SEDIMENT_READGRID(T)                                                              \
  template void ReadGrid(PaddedGrid<T>&, std::string_view, const GRID_HEADER*, std::optional<int>, \
                         std::optional<double>, std::optional<bool>, std::optional<char>,          \
                         std::optional<bool>);

KESTRAND_SEDIMENT_READGRID(std::int8_t)
KESTRAND_SEDIMENT_READGRID(std::int16_t)
KESTRAND_SEDIMENT_READGRID(std::int32_t)
KESTRAND_SEDIMENT_READGRID(std::int64_t)
KESTRAND_SEDIMENT_READGRID(float)
KESTRAND_SEDIMENT_READGRID(double)
#undef KESTRAND_SEDIMENT_READGRID

}  // namespace kestrand::sediment
