#include "mirrabel/grid_files.h"

#include <cmath>
#include <limits>

#include "grid/map_units.h"
#include "grid/raster_header.h"
#include "mirrabel/control_file.h"
#include "mirrabel/stop_sequence.h"
#include "platform/endian.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand::mirrabel {

namespace {

enum class Key { none, ncols, nrows, xll, yll, cellsize, ulxmap, ulymap, xdim, ydim };

// Only the all-lower-case and the all-upper-case spellings count. GDAL's EHdr keys give the frame
// where the corner and cell size keys are absent.
Key key_of(std::string_view word) {
  if (word == "ncols" || word == "NCOLS") return Key::ncols;
  if (word == "nrows" || word == "NROWS") return Key::nrows;
  if (word == "xllcorner" || word == "XLLCORNER") return Key::xll;
  if (word == "yllcorner" || word == "YLLCORNER") return Key::yll;
  if (word == "cellsize" || word == "CELLSIZE") return Key::cellsize;
  if (word == "ulxmap" || word == "ULXMAP") return Key::ulxmap;
  if (word == "ulymap" || word == "ULYMAP") return Key::ulymap;
  if (word == "xdim" || word == "XDIM") return Key::xdim;
  if (word == "ydim" || word == "YDIM") return Key::ydim;
  return Key::none;
}

const char* key_name(Key k) {
  switch (k) {
    case Key::ncols:
      return "ncols";
    case Key::nrows:
      return "nrows";
    case Key::xll:
      return "xllcorner";
    case Key::yll:
      return "yllcorner";
    case Key::cellsize:
      return "cellsize";
    case Key::ulxmap:
      return "ulxmap";
    case Key::ulymap:
      return "ulymap";
    case Key::xdim:
      return "xdim";
    case Key::ydim:
      return "ydim";
    case Key::none:
      break;
  }
  return "";
}

// The key of a header line and the text of its value (empty when the line has none).
Key line_key(const std::string& line, std::string& value) {
  std::size_t pos = 0;
  std::string word;
  value.clear();
  if (!next_list_item(line, pos, word)) return Key::none;
  const Key k = key_of(trim_right(word));
  if (k != Key::none) next_list_item(line, pos, value);
  return k;
}

// The frame lines of a header as read, a key's last line winning. The cell size is kept both as the
// 4-byte value the run computes with and as the header's own double.
struct HeaderFrame {
  std::optional<std::int32_t> ncols, nrows;
  std::optional<double> xll, yll, cellsize, ulxmap, ulymap, xdim, ydim;
  float cellsize4 = 0.0f;
  float xdim4 = 0.0f, ydim4 = 0.0f;
};

// Reads the value of a frame line into `f`; a value that is no number of its kind stops the run
// with " Error reading <key> in <name>".
void take_frame_line(Console& console, const std::string& name, Key k, const std::string& value,
                     HeaderFrame& f) {
  bool ok = true;
  auto real = [&](std::optional<double>& into, float* into4) {
    double v = 0.0;
    float v4 = 0.0f;
    ok = parse_list_real(value, v) && (into4 == nullptr || parse_list_real(value, v4));
    if (!ok) return;
    into = v;
    if (into4 != nullptr) *into4 = v4;
  };
  auto count = [&](std::optional<std::int32_t>& into) {
    std::int32_t n = 0;
    ok = parse_list_int(value, n);
    if (ok) into = n;
  };
  switch (k) {
    case Key::none:
      return;
    case Key::ncols:
      count(f.ncols);
      break;
    case Key::nrows:
      count(f.nrows);
      break;
    case Key::xll:
      real(f.xll, nullptr);
      break;
    case Key::yll:
      real(f.yll, nullptr);
      break;
    case Key::cellsize:
      real(f.cellsize, &f.cellsize4);
      break;
    case Key::ulxmap:
      real(f.ulxmap, nullptr);
      break;
    case Key::ulymap:
      real(f.ulymap, nullptr);
      break;
    case Key::xdim:
      real(f.xdim, &f.xdim4);
      break;
    case Key::ydim:
      real(f.ydim, &f.ydim4);
      break;
  }
  if (!ok)
    stop_run(console, std::string(" Error reading ") + key_name(k) + " in " + name, kReturnToStopBlank);
}

// Completes the frame from GDAL's EHdr keys where the corner or cell size lines are absent (cells
// that are not square stop the run, naming the header), then stops with " Missing <key> in <name>"
// for the first of the five keys the header still lacks.
void complete_frame(Console& console, const std::string& name, HeaderFrame& f) {
  if (f.xdim || f.ydim) {
    if (const std::string fault = ehdr_cell_fault(f.xdim, f.ydim); !fault.empty())
      stop_run(console, " " + header_fault_line(name, fault), kReturnToStopBlank);
    if (!f.cellsize) {
      f.cellsize = f.xdim ? f.xdim : f.ydim;
      f.cellsize4 = f.xdim ? f.xdim4 : f.ydim4;
    }
  }
  if (!f.xll && f.ulxmap && f.cellsize) f.xll = ehdr_xll(*f.ulxmap, *f.cellsize);
  if (!f.yll && f.ulymap && f.cellsize && f.nrows) f.yll = ehdr_yll(*f.ulymap, *f.cellsize, *f.nrows);
  const std::pair<Key, bool> given[] = {{Key::ncols, f.ncols.has_value()},
                                        {Key::nrows, f.nrows.has_value()},
                                        {Key::xll, f.xll.has_value()},
                                        {Key::yll, f.yll.has_value()},
                                        {Key::cellsize, f.cellsize.has_value()}};
  for (const auto& [k, seen] : given)
    if (!seen) stop_run(console, std::string(" Missing ") + key_name(k) + " in " + name, kReturnToStopBlank);
}

// A count of columns or rows that a framed grid of this program can hold.
bool usable_count(std::int32_t n) {
  return n >= 1 && n <= std::numeric_limits<std::int32_t>::max() - 2;
}

// The cell size the written headers show: the reference header's own value (read in double
// precision, so "0.1" is written 0.100 and not as the digits of its 4-byte value), or CELLSIZE when
// the run holds no such value.
double output_cellsize(const MirrabelData& d) {
  if (d.header_cellsize > 0.0 && static_cast<float>(d.header_cellsize) == d.CELLSIZE)
    return d.header_cellsize;
  return static_cast<double>(d.CELLSIZE);
}

// Writes the data file row by row (`row_of(r)` gives row r's NCOLS cells), then the header.
template <typename RowOf>
void write_rows(const MirrabelData& d, std::string_view prefix, const RowOf& row_of,
                double nodata = -9999.0) {
  const std::string flt = data_file(d, prefix, ".flt");
  const std::string hdr = data_file(d, prefix, ".hdr");
  // The data file and its header are one output, renamed into place together (the header last)
  // only when both are whole; a run that stops leaves neither.
  OutputSet set(flt);
  set.covers(hdr);
  OutputFile& file = set.add(flt);
  bool ok = file.is_open();
  const auto ncols = static_cast<std::size_t>(d.NCOLS);
  std::vector<float> values(ncols);
  std::vector<unsigned char> bytes(4 * ncols);
  for (std::int32_t row = 1; ok && row <= d.NROWS; ++row) {
    const auto cells = row_of(row);
    for (std::size_t c = 0; c < ncols; ++c) values[c] = static_cast<float>(cells[c]);
    put_le_array<float>(bytes.data(), values.data(), ncols);
    ok = file.write(bytes.data(), bytes.size());
  }
  if (file.is_open() && !file.close()) ok = false;
  if (!ok) stop_run(*d.console, " Unable to write " + flt, kReturnToStop);
  OutputFile& header = set.add(hdr, /*header=*/true);
  if (!header.is_open() ||
      !header.write(nine_line_header_text(d.NCOLS, d.NROWS, d.XLL, d.YLL, output_cellsize(d), nodata)) ||
      !set.commit())
    stop_run(*d.console, " Unable to write " + hdr, kReturnToStop);
}

// The inner cells of row `row` of a framed grid.
template <typename T>
std::span<const T> inner_row(const FramedGrid<T>& grid, std::int32_t row) {
  return std::span<const T>(grid.cells())
      .subspan(grid.frame_index(1, row), static_cast<std::size_t>(grid.ncols()));
}

}  // namespace

std::string data_file(const MirrabelData& d, std::string_view prefix, std::string_view extension) {
  return std::string(trim_right(d.DATAPATH)) + std::string(prefix) + std::string(trim_right(d.GRIDID)) +
         std::string(extension);
}

void read_reference_header(MirrabelData& d) {
  Console& console = *d.console;
  const std::string name = data_file(d, "elev_", ".hdr");
  std::vector<std::string> lines;
  if (!read_text_lines(name, lines)) stop_run(console, " Error opening " + name, kReturnToStopBlank);
  HeaderFrame f;
  for (const std::string& line : lines) {
    std::string value;
    const Key k = line_key(line, value);
    take_frame_line(console, name, k, value, f);
  }
  complete_frame(console, name, f);
  const std::int32_t ncols = *f.ncols, nrows = *f.nrows;
  const double xll = *f.xll, yll = *f.yll;
  const float cellsize = f.cellsize4;
  const double header_cellsize = *f.cellsize;
  auto bad = [&](Key k) {
    stop_run(console, std::string(" Bad ") + key_name(k) + " in " + name, kReturnToStopBlank);
  };
  // A frame without cells is refused with the reason, as every raster read of the suite refuses it.
  if (const std::string fault = raster_frame_fault(ncols, nrows, cellsize); !fault.empty())
    stop_run(console, " " + header_fault_line(name, fault), kReturnToStopBlank);
  if (!usable_count(ncols)) bad(Key::ncols);
  if (!usable_count(nrows)) bad(Key::nrows);
  if (!std::isfinite(xll)) bad(Key::xll);
  if (!std::isfinite(yll)) bad(Key::yll);
  if (!(std::isfinite(cellsize) && cellsize > 0.0f)) bad(Key::cellsize);
  // The run's grids are made from this frame: one whose cells fit neither in memory nor in the
  // scratch folder is refused with its cell count before any of them is made.
  if (const std::string fault = raster_size_fault(ncols, nrows); !fault.empty())
    stop_run(console, " " + header_fault_line(name, fault), kReturnToStopBlank);
  check_dem_map_units(
      data_file(d, "elev_", ""),
      {.ncols = ncols, .nrows = nrows, .xmin = xll, .ymin = yll, .cellsize = header_cellsize});
  d.NCOLS = ncols;
  d.NROWS = nrows;
  d.XLL = xll;
  d.YLL = yll;
  d.CELLSIZE = cellsize;
  d.header_cellsize = header_cellsize;
  d.XMAX = d.XLL + static_cast<double>(d.NCOLS) * static_cast<double>(d.CELLSIZE);
  d.YMAX = d.YLL + static_cast<double>(d.NROWS) * static_cast<double>(d.CELLSIZE);
}

std::optional<float> declared_nodata(const MirrabelData& d, const std::string& user_path) {
  std::vector<std::string> lines;
  if (!file_exists(user_path) || !read_text_lines(user_path, lines)) return std::nullopt;
  std::optional<float> nodata;
  for (const std::string& line : lines) {
    std::size_t pos = 0;
    std::string word, value;
    // GDAL's EHdr header says NODATA.
    if (!next_list_item(line, pos, word) ||
        !(iequals(trim_right(word), "NODATA_VALUE") || iequals(trim_right(word), "NODATA")))
      continue;
    float v = 0.0f;
    if (!next_list_item(line, pos, value) || !parse_list_real(value, v))
      stop_run(*d.console, " Error reading NODATA_VALUE in " + user_path, kReturnToStopBlank);
    nodata = v;
  }
  return nodata;
}

void check_grid_frame(const MirrabelData& d, const std::string& base) {
  Console& console = *d.console;
  const std::string path = std::string(trim_right(d.DATAPATH)) + std::string(trim_right(base));
  const std::string name = path + ".hdr";
  std::vector<std::string> lines;
  if (!read_text_lines(name, lines)) stop_run(console, " Error opening " + name, kReturnToStopBlank);
  const std::string elev = "elev_" + std::string(trim_right(d.GRIDID));
  HeaderFrame f;
  for (const std::string& line : lines) {
    std::string value;
    const Key k = line_key(line, value);
    take_frame_line(console, name, k, value, f);
    // The counts are compared as each line is read; a cell size that frames no cells is refused as
    // every raster read of the suite refuses it.
    if (k == Key::cellsize) {
      if (const std::string fault = raster_frame_fault(1, 1, *f.cellsize); !fault.empty())
        stop_run(console, " " + header_fault_line(name, fault), kReturnToStopBlank);
      continue;
    }
    if (k != Key::ncols && k != Key::nrows) continue;
    const std::int32_t n = k == Key::ncols ? *f.ncols : *f.nrows;
    if (const std::string fault = raster_frame_fault(k == Key::ncols ? n : 1, k == Key::nrows ? n : 1, 1.0);
        !fault.empty())
      stop_run(console, " " + header_fault_line(name, fault), kReturnToStopBlank);
    if (k == Key::ncols && n != d.NCOLS)
      stop_run(console, "Number of columns in " + path + " does not match " + elev, kReturnToStop);
    if (k == Key::nrows && n != d.NROWS)
      stop_run(console, "Number of rows in " + path + " does not match " + elev, kReturnToStop);
  }
  // Equal counts are not the same ground: the corners and the cell size must be the reference's,
  // within the suite's frame tolerance.
  complete_frame(console, name, f);
  const std::string mismatch = frame_mismatch({.xll = *f.xll, .yll = *f.yll, .cellsize = *f.cellsize}, name,
                                              {.xll = d.XLL, .yll = d.YLL, .cellsize = output_cellsize(d)},
                                              data_file(d, "elev_", ".hdr"));
  if (!mismatch.empty()) stop_run(console, " Grid frames do not match: " + mismatch, kReturnToStopBlank);
}

bool FloatRows::open(const std::string& user_path, std::int32_t ncols, std::optional<float> nodata) {
  name_ = user_path;
  ncols_ = ncols;
  nodata_ = nodata;
  nonFinite_ = 0;
  bytes_.assign(4 * static_cast<std::size_t>(ncols), 0);
  return file_.open_existing(user_path);
}

bool FloatRows::read_row(std::int32_t row, std::span<float> values) {
  const auto record = static_cast<std::int64_t>(bytes_.size());
  if (row < 1 || values.size() != static_cast<std::size_t>(ncols_)) return false;
  if (!file_.read_at(static_cast<std::int64_t>(row - 1) * record, bytes_.data(), bytes_.size())) return false;
  get_le_array<float>(bytes_.data(), values.data(), values.size());
  // A missing cell is one of the declared nodata value, whatever it is (a byte raster's 255, an
  // Int16 raster's 32767, 3.4028235e38), or one holding no finite number.
  const bool declared = nodata_.has_value();
  const float nodata = nodata_.value_or(0.0f);
  for (float& v : values) {
    if (declared && v == nodata) {
      v = kMissingCell;
    } else if (!std::isfinite(v)) {
      v = kMissingCell;
      ++nonFinite_;
    }
  }
  return true;
}

void open_float_rows(const MirrabelData& d, FloatRows& file, const std::string& user_path, bool blank_lines) {
  const std::string stem =
      user_path.size() >= 4 && iequals(std::string_view(user_path).substr(user_path.size() - 4), ".flt")
          ? user_path.substr(0, user_path.size() - 4)
          : user_path;
  const std::optional<float> nodata = declared_nodata(d, stem + ".hdr");
  if (!file.open(user_path, d.NCOLS, nodata)) {
    if (blank_lines) stop_run(*d.console, " Error opening " + user_path, kReturnToStopBlank);
    stop_run(*d.console, "Error opening " + user_path, kReturnToStop);
  }
  stop_if_short(d, user_path, 4);
}

void stop_if_short(const MirrabelData& d, const std::string& user_path, int bytesPerCell) {
  // The grids of the run are made from the frame once its files are open: a file shorter than the
  // frame (a header that does not describe it) is refused before any of them is made.
  if (const std::string fault = raster_data_fault(user_path, d.NCOLS, d.NROWS, bytesPerCell); !fault.empty())
    stop_run(*d.console, " " + fault, kReturnToStopBlank);
}

void report_non_finite(const MirrabelData& d, const FloatRows& file) {
  if (file.non_finite() > 0)
    d.console->free_line("WARNING: " + non_finite_cells_text(file.non_finite(), file.name()));
}

void read_row_or_stop(const MirrabelData& d, FloatRows& file, std::int32_t row, std::span<float> values) {
  if (!file.read_row(row, values)) stop_run(*d.console, " Unable to read " + file.name(), kReturnToStopBlank);
}

void write_float_grid(const MirrabelData& d, std::string_view prefix, const FullGrid<std::int32_t>& grid) {
  write_rows(d, prefix, [&](std::int32_t r) { return grid.row_span(r); });
}

void write_float_grid(const MirrabelData& d, std::string_view prefix, const FullGrid<float>& grid) {
  write_rows(d, prefix, [&](std::int32_t r) { return grid.row_span(r); });
}

void write_float_grid(const MirrabelData& d, std::string_view prefix, const CodeGrid& grid) {
  std::vector<std::int32_t> row(static_cast<std::size_t>(d.NCOLS));
  write_rows(d, prefix, [&](std::int32_t r) {
    grid.get_row(r, row);
    return std::span<const std::int32_t>(row);
  });
}

void write_float_grid(const MirrabelData& d, std::string_view prefix,
                      const std::function<void(std::int32_t, std::span<float>)>& row_values, double nodata) {
  std::vector<float> row(static_cast<std::size_t>(d.NCOLS));
  write_rows(
      d, prefix,
      [&](std::int32_t r) {
        row_values(r, row);
        return std::span<const float>(row);
      },
      nodata);
}

void write_float_grid(const MirrabelData& d, std::string_view prefix, const FramedGrid<std::int32_t>& grid,
                      double nodata) {
  write_rows(
      d, prefix, [&](std::int32_t r) { return inner_row(grid, r); }, nodata);
}

}  // namespace kestrand::mirrabel
