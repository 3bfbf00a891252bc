// The raster reader. Everything that can refuse the input (names, header, frame, file type, clip
// window, data-file size) is settled on local values first, so a refused raster leaves the grid
// as it was; then the grid is reset, its storage made and the rows read in blocks of whole
// records through one input buffer; a read that fails after the reset releases the grid. Peak
// extra memory: one block of about 8 MiB of records (at least one record) and, for windowed or
// scratch-file reading, one grid row.
#include "grid/raster_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "grid/grid.h"
#include "grid/raster_header.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "ReadGrid in Grid_Module";
constexpr double kTolerance = 1e-5;
constexpr size_t kBlockBytes = size_t{8} << 20;

enum class FileCell { R4, R8, I1, I2, I4, I8 };

// Everything one read needs, settled before the grid is touched.
struct ReadPlan {
  std::string dataName;
  FileCell fileCell = FileCell::R4;
  std::int64_t recordBytes = 0;
  GRID_HEADER hdr;  // the raster's own frame (scaled to metres for a converted clip grid)
  // The grid's frame.
  int ncols = 0, nrows = 0;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0, cellsize = 0;
  bool windowed = false;
  // Windows: raster columns and rows c1..c2, r1..r2; grid columns and rows gc1..gc2, gr1..gr2.
  int c1 = 1, c2 = 0, r1 = 1, r2 = 0, gc1 = 1, gc2 = 0, gr1 = 1, gr2 = 0;
};

// Reports one message line under the reader's routine line (code 1000), printed at once.
void report(const std::string& message) {
  report_now(1000, {.routine = kRoutine, .message = message});
}

// A file cell converted to a grid cell: reals to reals rounded to nearest; reals to integers
// truncated toward zero (NaN and out-of-range values give the type's minimum); integers to
// narrower integers keep their low bits, to wider ones are sign-extended.
template <typename T, typename F>
inline T convert_cell(F v) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else if constexpr (std::is_floating_point_v<F>) {
    return real_to_int<T>(static_cast<double>(v));
  } else {
    return wrap_narrow<T>(v);
  }
}

// True when a file cell holds the file's nodata value. A real64 file is matched at real32
// precision, the precision in which the header's value is held, over the whole real64 range: a
// header value beyond the real32 range (such as -1.7976931348623157e308) is held as an infinity,
// and the cells holding it round to that same infinity (IEEE rounding, as in convert_cell).
template <typename F>
inline bool is_file_nodata(F v, float nd) {
  if constexpr (std::is_same_v<F, float>) {
    return v == nd;
  } else if constexpr (std::is_same_v<F, double>) {
    return static_cast<float>(v) == nd;
  } else {
    return static_cast<double>(v) == static_cast<double>(nd);
  }
}

// Whether any of the n real32 cells needs the replacing rule of the whole-raster read: no finite
// number, or the file's nodata where that is replaced. Without a branch a cell, so that the
// compiler takes it in vector lanes and the spans of plain numbers (nearly all) pass at that speed.
inline bool any_to_replace(const float* v, size_t n, bool substitute, float nd) {
  unsigned hit = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v[i]);
    hit |= static_cast<unsigned>((b & 0x7f800000u) == 0x7f800000u) |
           static_cast<unsigned>(substitute & (v[i] == nd));
  }
  return hit != 0;
}

// True when a real file cell, or the real grid cell it became, holds no finite number (NaN, an
// infinity, a real64 beyond the real32 range). Integer cells always hold one.
template <typename T, typename F>
inline bool holds_no_number(F v, T cell) {
  if constexpr (std::is_floating_point_v<F>) {
    if (!std::isfinite(v)) return true;
    if constexpr (std::is_floating_point_v<T>) return !std::isfinite(cell);
  }
  (void)v;
  (void)cell;
  return false;
}

// Converts `n` little-endian file cells at `in` into `out`; cells equal to the file's nodata
// become the grid's nodata when `substitute` is set. Any other cell that holds no finite number is
// missing too (the grid's nodata), counted in `noNumber`.
template <typename T, typename F>
void convert_span(const unsigned char* in, T* out, size_t n, bool substitute, float fileNodata, T gridNodata,
                  std::int64_t& noNumber) {
  for (size_t i = 0; i < n; ++i) {
    const F v = get_le<F>(in + i * sizeof(F));
    if (substitute && is_file_nodata(v, fileNodata)) {
      out[i] = gridNodata;
      continue;
    }
    if constexpr (std::is_floating_point_v<F>) {
      // Before the conversion: NaN has no integer value.
      if (!std::isfinite(v)) {
        out[i] = gridNodata;
        ++noNumber;
        continue;
      }
    }
    const T cell = convert_cell<T>(v);
    if (holds_no_number(v, cell)) {
      out[i] = gridNodata;
      ++noNumber;
    } else {
      out[i] = cell;
    }
  }
}

// The grid's nodata in its own cell type.
template <typename T>
T grid_nodata(GridT<T>& g) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(g.nodata);
  } else {
    return real_to_int<T>(static_cast<double>(g.nodata));
  }
}

// Stores one grid row (memory or scratch file). False when the scratch write failed.
template <typename T>
bool store_row(GridT<T>& g, int row, const T* data) {
  if (!g.onDisk) {
    std::memcpy(g.rowData(row), data, static_cast<size_t>(g.ncols) * sizeof(T));
    return true;
  }
  return g.writeRowRecord(row, data);
}

// The names of the row buffers in an allocation report: the input row by the grid's and the file's
// cell types, the output row of a windowed read by the grid's type.
template <typename T, typename F>
constexpr const char* input_row_name() {
  if constexpr (std::is_same_v<T, float>) {
    return "r4InRow array";
  } else if constexpr (std::is_same_v<T, double>) {
    return std::is_same_v<F, float> ? "r4InRow" : "r8InRow";
  } else {
    return std::is_same_v<F, std::int64_t>   ? "I8InRow"
           : std::is_same_v<F, std::int32_t> ? "I4InRow"
           : std::is_same_v<F, double>       ? "R8InRow"
           : std::is_same_v<F, float>        ? "R4InRow"
                                             : "I2InRow";
  }
}
template <typename T>
constexpr const char* output_row_name() {
  if constexpr (std::is_same_v<T, float>) {
    return "r4OutRow array";
  } else if constexpr (std::is_same_v<T, double>) {
    return "R8OutRow";
  } else {
    return std::is_same_v<T, std::int64_t> ? "I8OutRow" : "I4OutRow";
  }
}

// Reads the raster rows of the plan into `grid`, counting in `noNumber` the cells that held no
// finite number (now missing). False after a report.
template <typename T, typename F>
bool read_rows(GridT<T>& grid, BinaryFile& file, const ReadPlan& p, std::int64_t& noNumber) {
  const bool substitute = p.hdr.nodata != grid.nodata;
  const float fileNodata = p.hdr.nodata;
  const T gridNodata = grid_nodata(grid);
  const size_t rec = static_cast<size_t>(p.recordBytes);
  auto read_failed = [&] {
    report_now(5, {.routine = kRoutine, .fileName = p.dataName});
    return false;
  };
  auto write_failed = [&] {
    report_now(4, {.routine = kRoutine, .fileName = grid.scratchFile});
    return false;
  };

  // Same cell type, little-endian host, whole raster into memory: one read into the cells.
  if constexpr (std::is_same_v<T, F> && std::endian::native == std::endian::little) {
    if (!p.windowed && !grid.onDisk) {
      const size_t bytes = rec * static_cast<size_t>(p.nrows);
      // Cells held as the file's image are its bytes already.
      if (bytes > 0 && !cell_storage::is_image(grid.cells.data()) &&
          !file.read_at(0, grid.cells.data(), bytes))
        return read_failed();
      if constexpr (std::is_floating_point_v<T>) {
        const auto replace = [&](T* v, size_t n) {
          for (size_t i = 0; i < n; ++i) {
            if (substitute && is_file_nodata(v[i], fileNodata)) {
              v[i] = gridNodata;
            } else if (!std::isfinite(v[i])) {
              v[i] = gridNodata;
              ++noNumber;
            }
          }
        };
        if constexpr (std::is_same_v<T, float>) {
          // Spans of 256 cells, looked at cell by cell only where one of them needs replacing.
          constexpr size_t kSpan = 256;
          const size_t count = grid.cells.size();
          for (size_t at = 0; at < count; at += kSpan) {
            const size_t n = std::min(kSpan, count - at);
            if (any_to_replace(grid.cells.data() + at, n, substitute, fileNodata))
              replace(grid.cells.data() + at, n);
          }
        } else {
          replace(grid.cells.data(), grid.cells.size());
        }
      } else if (substitute) {
        for (T& v : grid.cells)
          if (is_file_nodata(v, fileNodata)) v = gridNodata;
      }
      return true;
    }
  }

  const int first = p.windowed ? p.r1 : 1;
  const int count = p.windowed ? p.r2 - p.r1 + 1 : p.nrows;
  const size_t blockRows = std::max<size_t>(
      1, std::min<size_t>(kBlockBytes / std::max<size_t>(rec, 1), static_cast<size_t>(std::max(count, 1))));
  std::vector<unsigned char> block;
  std::vector<T> row;
  const char* failedBuffer = nullptr;
  try {
    failedBuffer = input_row_name<T, F>();
    block.resize(blockRows * rec);
    failedBuffer = p.windowed ? output_row_name<T>() : input_row_name<T, F>();
    if (p.windowed || grid.onDisk) row.assign(static_cast<size_t>(p.ncols), static_cast<T>(-9999));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kRoutine, .objectName = failedBuffer});
    return false;
  }

  if (p.windowed) {
    // Grid rows that the raster does not reach hold the fill value.
    for (int r = 1; r <= p.nrows; ++r) {
      if (r >= p.gr1 && r <= p.gr2) continue;
      if (!store_row(grid, r, row.data())) return write_failed();
    }
  }
  const size_t width = p.windowed ? static_cast<size_t>(p.gc2 - p.gc1 + 1) : static_cast<size_t>(p.ncols);
  const size_t inOffset = p.windowed ? static_cast<size_t>(p.c1 - 1) * sizeof(F) : 0;
  const size_t outOffset = p.windowed ? static_cast<size_t>(p.gc1 - 1) : 0;

  for (int k = 0; k < count;) {
    const int n = static_cast<int>(std::min<size_t>(blockRows, static_cast<size_t>(count - k)));
    const std::int64_t offset = static_cast<std::int64_t>(first - 1 + k) * p.recordBytes;
    if (!file.read_at(offset, block.data(), rec * static_cast<size_t>(n))) return read_failed();
    for (int j = 0; j < n; ++j) {
      const unsigned char* in = block.data() + static_cast<size_t>(j) * rec + inOffset;
      const int gridRow = (p.windowed ? p.gr1 : 1) + k + j;
      if (!p.windowed && !grid.onDisk) {
        convert_span<T, F>(in, grid.rowData(gridRow), width, substitute, fileNodata, gridNodata, noNumber);
      } else {
        convert_span<T, F>(in, row.data() + outOffset, width, substitute, fileNodata, gridNodata, noNumber);
        if (!store_row(grid, gridRow, row.data())) return write_failed();
      }
    }
    k += n;
  }
  return true;
}

// True when the plan reads the whole raster and its records, one after the other from the file's
// start, are the grid's cells as they stand (the same cell type, a little-endian host).
template <typename T>
bool cells_as_stored(const ReadPlan& p) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    if (p.windowed ||
        p.recordBytes != static_cast<std::int64_t>(p.ncols) * static_cast<std::int64_t>(sizeof(T)))
      return false;
    switch (p.fileCell) {
      case FileCell::R4:
        return std::is_same_v<T, float>;
      case FileCell::R8:
        return std::is_same_v<T, double>;
      case FileCell::I4:
        return std::is_same_v<T, std::int32_t>;
      case FileCell::I8:
        return std::is_same_v<T, std::int64_t>;
      default:
        return false;
    }
  }
}

template <typename T>
bool read_rows_by_file(GridT<T>& grid, BinaryFile& file, const ReadPlan& p, std::int64_t& noNumber) {
  switch (p.fileCell) {
    case FileCell::R4:
      return read_rows<T, float>(grid, file, p, noNumber);
    case FileCell::R8:
      return read_rows<T, double>(grid, file, p, noNumber);
    case FileCell::I4:
      return read_rows<T, std::int32_t>(grid, file, p, noNumber);
    case FileCell::I8:
      return read_rows<T, std::int64_t>(grid, file, p, noNumber);
    case FileCell::I2:
      return read_rows<T, std::int16_t>(grid, file, p, noNumber);
    case FileCell::I1:
      return read_rows<T, std::int8_t>(grid, file, p, noNumber);
  }
  return false;
}

// Bits per cell from the data file's size when the header gives none. Bytes per cell is the size
// over the cell count; a data file too short for whole cells of that width (a cut-off file) takes
// the width it falls short of, so the read reports the missing records instead of a bit depth.
int bit_depth_from_size(std::int64_t size, const GRID_HEADER& hdr, bool flt) {
  const std::int64_t cells = static_cast<std::int64_t>(hdr.ncols) * hdr.nrows;
  if (size < 0 || cells <= 0) return 0;
  const std::int64_t bpc = size / cells;
  if (bpc == 4 || bpc == 8) return static_cast<int>(bpc * 8);
  if (size % cells != 0) {
    const std::int64_t up = bpc + 1;
    if (up == 4 || up == 8) return static_cast<int>(up * 8);
  }
  if (flt && size < 4 * cells) return 32;
  return 0;
}

// Settles the file type of the data file (steps of the header check). False after a report.
bool settle_file_type(ReadPlan& p, bool flt) {
  GRID_HEADER& h = p.hdr;
  std::string ft = h.fileType;
  ft.resize(2, ' ');
  if (is_blank(ft)) {
    if (h.bitDepth == 0) {
      h.bitDepth = bit_depth_from_size(file_size(p.dataName), h, flt);
      if (h.bitDepth == 0) {
        report("Unknown bit depth");
        return false;
      }
    }
    if (flt) {
      ft = h.bitDepth == 32 ? "R4" : h.bitDepth == 64 ? "R8" : "";
    } else {
      ft = h.bitDepth == 32   ? "I4"
           : h.bitDepth == 64 ? "I8"
           : h.bitDepth == 16 ? "I2"
           : h.bitDepth == 8  ? "I1"
                              : "";
    }
    if (ft.empty()) {
      report("Unknown file type");
      return false;
    }
  } else if (h.bitDepth == 0) {
    // The width comes from the file's size first (4 or 8 bytes a cell), so that a named type lying
    // over cells of the other width is reported as a mismatch below instead of being read as the
    // wrong type. Where the size gives neither width, a named type takes its own: "I1" and "I2"
    // files read, and a cut-off file fails with code 5 when its records are read.
    const std::int64_t size = file_size(p.dataName);
    const std::int64_t cells = static_cast<std::int64_t>(h.ncols) * h.nrows;
    const std::int64_t bytes = size >= 0 && cells > 0 ? size / cells : 0;
    const int named = ft == "R4" || ft == "I4"   ? 32
                      : ft == "R8" || ft == "I8" ? 64
                      : ft == "I2"               ? 16
                      : ft == "I1"               ? 8
                                                 : 0;
    if (bytes == 4 || bytes == 8) {
      h.bitDepth = static_cast<int>(bytes * 8);
    } else if (named != 0) {
      h.bitDepth = named;
    } else {
      h.bitDepth = bit_depth_from_size(size, h, flt);
      if (h.bitDepth == 0) {
        report("Unknown bit depth");
        return false;
      }
    }
  }

  const int bpc = h.bitDepth > 0 ? h.bitDepth / 8 : 4;
  p.recordBytes = static_cast<std::int64_t>(bpc) * h.ncols;
  struct Named {
    const char* name;
    int bytes;
    FileCell cell;
  };
  static constexpr Named kNamed[] = {{"R4", 4, FileCell::R4}, {"R8", 8, FileCell::R8},
                                     {"I8", 8, FileCell::I8}, {"I4", 4, FileCell::I4},
                                     {"I2", 2, FileCell::I2}, {"I1", 1, FileCell::I1}};
  for (const Named& n : kNamed) {
    if (ft == n.name) {
      if (bpc != n.bytes) {
        report("grid header file type and bit depth do not match");
        return false;
      }
      p.fileCell = n.cell;
      return true;
    }
  }
  if (ft == "I " || ft == "IN") {
    switch (bpc) {
      case 8:
        p.fileCell = FileCell::I8;
        return true;
      case 4:
        p.fileCell = FileCell::I4;
        return true;
      case 2:
        p.fileCell = FileCell::I2;
        return true;
      case 1:
        p.fileCell = FileCell::I1;
        return true;
      default:
        report("Unrecognized raster file type");
        return false;
    }
  }
  report("Unrecognized raster file type: " + std::string(trim(ft)));
  return false;
}

// The grid's frame and the two windows of a clipped read. False after a report.
bool settle_clip(ReadPlan& p, const GRID_HEADER& clip) {
  GRID_HEADER& h = p.hdr;
  if (!clip.sized || clip.ncols < 1 || clip.nrows < 1 || !(clip.cellsize > 0.0)) {
    report("Clipgrid not assigned");
    return false;
  }
  if (clip.convertedToMeters && !h.convertedToMeters) frame_feet_to_metres(h);

  // A raster whose own cell size spreads the clip frame over far more cells than both the raster and
  // the clip frame hold does not lie on the clip grid's ground (a cell size of 0.9 written for 90):
  // refused first, with both cell sizes, before the frame is counted in the raster's cells (where
  // the counts could pass what a grid holds) and whatever memory could hold it.
  const OtherFrameFault ground = other_ground_fault(h, clip);
  if (!ground.empty()) {
    report_now(1000, {.routine = kRoutine,
                      .fileName = p.dataName,
                      .message = ground.cellSizes,
                      .message2 = ground.counts});
    return false;
  }

  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  h.GetColRow(clip.xmin, clip.ymax, col1, row1);
  h.GetColRow(clip.xmax, clip.ymin, col2, row2);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  h.GetXY(col1, row1, x1, y1);
  h.GetXY(col2, row2, x2, y2);
  const double cs = h.cellsize;
  const double nc = std::trunc((x2 + kTolerance - x1) / cs) + 1.0;
  const double nr = std::trunc((y1 + kTolerance - y2) / cs) + 1.0;
  p.c1 = std::max(col1, 1);
  p.c2 = std::min(col2, h.ncols);
  p.r1 = std::max(row1, 1);
  p.r2 = std::min(row2, h.nrows);
  if (p.c2 < p.c1 || p.r2 < p.r1 || !(nc >= 1.0) || !(nr >= 1.0)) {
    report("Clipgrid does not overlap");
    return false;
  }
  if (nc > std::numeric_limits<int>::max() || nr > std::numeric_limits<int>::max()) {
    report_now(200, {.routine = kRoutine, .message = "Grid%ncols, Grid%nrows"});
    return false;
  }
  p.ncols = static_cast<int>(nc);
  p.nrows = static_cast<int>(nr);
  p.xmin = x1;
  p.ymin = y2;
  p.xmax = x2;
  p.ymax = y1;
  p.cellsize = cs;

  GRID_HEADER g;
  g.SetHeader(p.ncols, p.nrows, p.xmin, p.ymin, p.cellsize);
  int gcol1 = 0, grow1 = 0, gcol2 = 0, grow2 = 0;
  g.GetColRow(h.xmin, h.ymax, gcol1, grow1);
  g.GetColRow(h.xmax, h.ymin, gcol2, grow2);
  p.gc1 = std::max(gcol1, 1);
  p.gc2 = std::min(gcol2, p.ncols);
  p.gr1 = std::max(grow1, 1);
  p.gr2 = std::min(grow2, p.nrows);
  // Both windows span the same cells; a rounding difference at an edge never reaches past either.
  const int w = std::min(p.c2 - p.c1, p.gc2 - p.gc1);
  const int hgt = std::min(p.r2 - p.r1, p.gr2 - p.gr1);
  if (w < 0 || hgt < 0) {
    report("Clipgrid does not overlap");
    return false;
  }
  p.c2 = p.c1 + w;
  p.gc2 = p.gc1 + w;
  p.r2 = p.r1 + hgt;
  p.gr2 = p.gr1 + hgt;
  p.windowed = !(p.ncols == h.ncols && p.nrows == h.nrows && p.c1 == 1 && p.r1 == 1 && p.gc1 == 1 &&
                 p.gr1 == 1 && p.c2 == h.ncols && p.r2 == h.nrows && p.gc2 == p.ncols && p.gr2 == p.nrows);
  return true;
}

template <typename T>
void read_typed(GridT<T>& grid, std::string_view fileName, const GRID_HEADER* clipGrid,
                std::optional<bool> useDisk, std::optional<bool> useCellAccess) {
  grid.status = -1;
  const std::string name(trim(fileName));
  if (name.empty()) return report("No file name provided");

  constexpr bool real = std::is_floating_point_v<T>;
  ReadPlan p;
  const RasterFiles files = raster_files(name, real);
  const std::string& base = files.base;
  const bool flt = files.flt;
  p.dataName = files.dataName;
  if (p.dataName.empty()) return report("Cannot find raster file " + base);

  // Header: a frame that cannot hold cells is refused before anything is allocated, with the
  // header's name and the reason. The data file's length and the grid's size are settled below,
  // where the cell type is known.
  p.hdr.ReadHeader(base);
  if (p.hdr.status != 0) return report("ReadHeader failed for " + std::string(trim_right(fileName)));
  if (const std::string fault = raster_header_fault(p.hdr, base, HeaderChecks::Frame); !fault.empty())
    return report_header_fault(kRoutine, base, fault);

  if (!settle_file_type(p, flt)) return;
  if constexpr (!real) {
    if (p.fileCell == FileCell::I1) return report("Unsupported grid type for this operation");
  }

  if (clipGrid != nullptr) {
    if (!settle_clip(p, *clipGrid)) return;
  } else {
    p.ncols = p.hdr.ncols;
    p.nrows = p.hdr.nrows;
    p.xmin = p.hdr.xmin;
    p.ymin = p.hdr.ymin;
    p.xmax = p.hdr.xmax;
    p.ymax = p.hdr.ymax;
    p.cellsize = p.hdr.cellsize;
  }

  // The data file must hold every record of the raster, also when a clipped read needs only some:
  // a cut-off file is damaged, whichever part of it is asked for.
  BinaryFile file;
  UnitHold unit(p.dataName);
  if (!file.open_existing(p.dataName)) {
    report_now(1, {.routine = kRoutine, .fileName = p.dataName});
    return;
  }
  if (file.size() < static_cast<std::int64_t>(p.hdr.nrows) * p.recordBytes) {
    report_now(5, {.routine = kRoutine, .fileName = p.dataName});
    return;
  }

  // Storage, settled before the grid is touched: a frame whose cells fit neither in memory nor in
  // the scratch folder's free space (a clip frame far larger than the raster, a header's cell
  // size far below its extent) is refused before anything is allocated or written.
  const std::int64_t count = static_cast<std::int64_t>(p.ncols) * p.nrows;
  const std::int64_t bytes = saturated_bytes(count, static_cast<std::int64_t>(sizeof(T)));
  const bool diskOnly = useDisk.value_or(false);
  if (diskOnly
          ? utilities_state().scratchPathSet && !scratch_can_hold(bytes)
          : !cells_fit_in_memory(count, static_cast<std::int64_t>(sizeof(T))) && !scratch_can_hold(bytes)) {
    report_now(1000,
               {.routine = kRoutine, .fileName = p.dataName, .message = too_large_text(count, diskOnly)});
    return;
  }

  // Reset and frame.
  if (grid.sized) DestroyGrid(grid);
  grid.sized = true;
  grid.ncols = p.ncols;
  grid.nrows = p.nrows;
  grid.xmin = p.xmin;
  grid.ymin = p.ymin;
  grid.xmax = p.xmax;
  grid.ymax = p.ymax;
  grid.cellsize = p.cellsize;
  grid.onDisk = useDisk.value_or(false);

  // From here on a failure leaves no grid behind: a grid whose read did not end holds no cell
  // that could be taken for the raster's (its frame, cells and scratch file are released).
  auto fail = [&grid](const char* message = nullptr) {
    if (message != nullptr) report(message);
    DestroyGrid(grid);
  };

  // Storage: memory when it can be had, else a scratch file of one row per record. A whole raster
  // whose records are the grid's cells as they stand may be held as the data file's private image.
  if (!grid.onDisk) {
    if (reserve_cells(grid.cells, count, cells_as_stored<T>(p) ? file.descriptor() : -1, p.dataName)) {
      // Within the reserved capacity and left unset: the read writes every cell, and a read that
      // fails releases the grid, so no cell is ever seen before the file's value is in it.
      grid.cells.resize(static_cast<size_t>(count));
    } else {
      console().free_line("Unable to allocate memory for grid; using scratch space");
      grid.onDisk = true;
    }
  }
  if (grid.onDisk) {
    int st = -1;
    int scratchUnit = -1;
    const std::int64_t rowBytes = static_cast<std::int64_t>(p.ncols) * static_cast<std::int64_t>(sizeof(T));
    OpenBinaryScratchFile(st, &scratchUnit, &grid.scratchFile,
                          static_cast<int>(std::min<std::int64_t>(rowBytes, std::numeric_limits<int>::max())),
                          std::nullopt, &grid.scratch);
    grid.scratchUnit = scratchUnit;
    if (grid.scratchUnit < 1) return fail("OpenBinaryScratchFile failed");
    grid.rowAccess = true;
    grid.cellAccess = false;
  }

  std::int64_t noNumber = 0;
  if (!read_rows_by_file(grid, file, p, noNumber)) return fail();
  file.close();
  // Cells holding NaN or an infinity are missing, never values: said once for the file.
  if (noNumber > 0) console().free_line(no_number_warning(noNumber, p.dataName));

  if (useCellAccess.value_or(false)) {
    grid.setCellAccess();
    if (grid.status != 0) {
      grid.status = -1;
      return fail("setCellAccess failed");
    }
  }
  grid.status = 0;
}

}  // namespace

RasterFiles raster_files(std::string_view fileName, bool realGrid) {
  // Data file by the grid's cell type: real grids read ".flt" only, integer grids ".int" or ".flt".
  RasterFiles f;
  std::string base(trim(fileName));
  auto ends_with = [&base](const char* ext) {
    return base.size() >= 4 && base.compare(base.size() - 4, 4, ext) == 0;
  };
  if (realGrid) {
    if (ends_with(".flt") || ends_with(".FLT")) base.resize(base.size() - 4);
    if (file_exists(base + ".flt") && file_exists(base + ".hdr")) f.dataName = base + ".flt";
  } else {
    if (ends_with(".int") || ends_with(".INT")) base.resize(base.size() - 4);
    if (file_exists(base + ".int")) {
      f.dataName = base + ".int";
      f.flt = false;
    } else if (file_exists(base + ".flt")) {
      f.dataName = base + ".flt";
    }
  }
  f.base = std::string(trim_right(base));
  return f;
}

std::string no_number_warning(std::int64_t cells, std::string_view dataName) {
  return "WARNING: " + non_finite_cells_text(cells, dataName);
}

void ReadGrid(GRID_HEADER& grid, std::string_view fileName, const GRID_HEADER* clipGrid,
              std::optional<bool> useDisk, std::optional<char> units, std::optional<bool> useCellAccess) {
  (void)units;  // accepted and not used
  if (auto* g = dynamic_cast<R4GRID_TYPE*>(&grid))
    return read_typed(*g, fileName, clipGrid, useDisk, useCellAccess);
  if (auto* g = dynamic_cast<R8GRID_TYPE*>(&grid))
    return read_typed(*g, fileName, clipGrid, useDisk, useCellAccess);
  if (auto* g = dynamic_cast<I4GRID_TYPE*>(&grid))
    return read_typed(*g, fileName, clipGrid, useDisk, useCellAccess);
  if (auto* g = dynamic_cast<I8GRID_TYPE*>(&grid))
    return read_typed(*g, fileName, clipGrid, useDisk, useCellAccess);
  // I1 and I2 grids (and bare headers) cannot be read; they are refused unchanged.
  grid.status = -1;
  if (trim(fileName).empty()) return report("No file name provided");
  report("Not implemented for this grid type");
}

}  // namespace kestrand
