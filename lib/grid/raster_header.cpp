// The ".hdr" text header beside every ".flt" and ".int" raster: the writer of a grid's header and
// the tolerant reader that accepts the label spellings other tools use.
#include "grid/raster_header.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "grid/grid.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kWriteRoutine = "WriteGridHeader in Grid_Module";
constexpr const char* kReadRoutine = "ReadHeader in Grid_Module";

// An integer nodata from the real32 header value, truncated toward zero; values beyond the
// target range store its minimum (no undefined conversion).
template <typename I>
I truncate_to(float v) {
  double t = std::trunc(static_cast<double>(v));
  if (!(t >= static_cast<double>(std::numeric_limits<I>::min()) &&
        t <= static_cast<double>(std::numeric_limits<I>::max())))
    return std::numeric_limits<I>::min();
  return static_cast<I>(t);
}

// Line 6's value field, by the grid's dynamic type. `unknown` is set for any other type. A value
// the field cannot hold exactly is written whole (see frame_field).
std::string nodata_field(GRID_HEADER& grid, bool& unknown) {
  unknown = false;
  if (auto* g = dynamic_cast<I1GRID_TYPE*>(&grid)) return format_i_whole(g->typedNodata(), 4);
  if (auto* g = dynamic_cast<I2GRID_TYPE*>(&grid)) {
    // The grid's nodata as a 2-byte integer: truncated toward zero, then its low 16 bits.
    std::int32_t v = truncate_to<std::int32_t>(g->nodata);
    return format_i(
        static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu)), 6);
  }
  if (auto* g = dynamic_cast<I4GRID_TYPE*>(&grid)) return format_i_whole(g->typedNodata(), 8);
  if (auto* g = dynamic_cast<I8GRID_TYPE*>(&grid)) return format_i_whole(g->typedNodata(), 6);
  if (auto* g = dynamic_cast<R4GRID_TYPE*>(&grid)) return format_f_exact(g->typedNodata(), 8, 1);
  if (auto* g = dynamic_cast<R8GRID_TYPE*>(&grid)) return format_f_exact(g->typedNodata(), 8, 1);
  unknown = true;
  return format_f_exact(grid.nodata, 8, 1);
}

// The stamp lines: from the header's own stamps when its createdBy is not blank, else from the
// record when one is given, else none. The created-by line is always written when stamps are.
void append_stamps(std::string& out, const GridStamps& s) {
  auto line = [&out](const char* label, const std::string& stamp) {
    out += ' ';
    out += label;
    out += trim_right(stamp);
    out += '\n';
  };
  if (!is_blank(s.createdOn)) line("#  Created on: ", s.createdOn);
  line("#  Created by: ", s.createdBy);
  if (!is_blank(s.version)) line("#     Version: ", s.version);
  if (!is_blank(s.compiledOn)) line("# Compiled on: ", s.compiledOn);
}

// The header file's lines, split at LF with CR removed.
bool read_lines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lines.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == text.size()) break;
    start = end + 1;
  }
  return true;
}

// The words of one line as a two-item free-format read sees them. A word is kept whole: a number
// longer than 25 characters (the lowest real32 written in fixed point takes 46) cut to its first
// 25 would read as another number, and a nodata value read so would make the missing cells data.
std::vector<std::string> line_words(std::string_view line) {
  std::vector<std::string> words;
  size_t pos = 0;
  std::string item;
  while (words.size() < 2 && next_list_item(line, pos, item)) words.emplace_back(trim_left(item));
  return words;
}

bool label_in(std::string_view label, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (label == n) return true;
  return false;
}

}  // namespace

std::string frame_field(double value, bool convertedToMeters) {
  if (convertedToMeters) return format_f(value * kMetresToFeet, 15, 5);
  return format_f_exact(value, 15, 5);
}

std::string grid_header_text(GRID_HEADER& grid, const GridStamps* stamps,
                             std::optional<CellType> nodataForm) {
  std::string text;
  text.reserve(512);
  text += " NCOLS " + format_i(grid.ncols, 8) + '\n';
  text += " NROWS " + format_i(grid.nrows, 8) + '\n';
  text += " XLLCORNER " + frame_field(grid.xmin, grid.convertedToMeters) + '\n';
  text += " YLLCORNER " + frame_field(grid.ymin, grid.convertedToMeters) + '\n';
  text += " CELLSIZE " + frame_field(grid.cellsize, grid.convertedToMeters) + '\n';
  bool unknown = false;
  // An 8-byte integer grid's field for a grid of narrower integers written in that form.
  std::string nodata = nodataForm == CellType::I8 ? format_i_whole(real_to_int<std::int64_t>(grid.nodata), 6)
                                                  : nodata_field(grid, unknown);
  if (unknown) report_now(1000, {.routine = kWriteRoutine, .message = "Unknown grid type"});
  text += " NODATA_VALUE " + nodata + '\n';
  text += " BYTEORDER     LSBFIRST\n";
  text += " \n";
  text += " # FILE TYPE R4\n";
  text += " # BIT DEPTH 32\n";
  text += " \n";
  if (!is_blank(grid.createdBy)) {
    append_stamps(text, grid.stamps());
  } else if (stamps != nullptr) {
    append_stamps(text, *stamps);
  }
  return text;
}

void WriteGridHeader(GRID_HEADER& grid, std::string_view fileName, const GridStamps* stamps) {
  grid.status = -1;
  const std::string name = std::string(trim_right(fileName)) + ".hdr";

  UnitHold unit(name);
  OutputSet set;
  OutputFile& out = set.add(name, /*header=*/true);
  if (!out.is_open()) {
    report_now(2, {.routine = kWriteRoutine, .fileName = name});
    set.abandon();
    return;
  }
  if (!out.write(grid_header_text(grid, stamps)) || !set.commit()) {
    report_now(4, {.routine = kWriteRoutine, .fileName = name});
    set.abandon();
    return;
  }
  grid.status = 0;
}

void report_header_open_failure(std::string_view hdrName) {
  report_now(2, {.routine = kWriteRoutine, .fileName = std::string(hdrName)});
}

void report_header_write_failure(std::string_view hdrName) {
  report_now(4, {.routine = kWriteRoutine, .fileName = std::string(hdrName)});
}

void GRID_HEADER::writeHeader(std::string_view fileName, const GridStamps* stamps) {
  WriteGridHeader(*this, fileName, stamps);
}

std::string raster_frame_fault(std::int64_t ncols, std::int64_t nrows, double cellsize) {
  if (ncols < 1) return "NCOLS must be positive";
  if (nrows < 1) return "NROWS must be positive";
  if (!(cellsize > 0.0) || !std::isfinite(cellsize)) return "CELLSIZE must be positive";
  return {};
}

std::string raster_data_fault(std::string_view dataName, std::int64_t ncols, std::int64_t nrows,
                              int bytesPerCell) {
  const std::int64_t cells = ncols > 0 && nrows > 0 && ncols <= INT64_MAX / nrows ? ncols * nrows : INT64_MAX;
  const std::int64_t size = file_exists(dataName) ? file_size(dataName) : -1;
  const std::int64_t need = saturated_bytes(cells, std::max(bytesPerCell, 1));
  if (size >= 0 && size < need)
    return std::string(dataName) + " is too short: " + std::to_string(size) + " of " + std::to_string(need) +
           " bytes";
  return {};
}

std::string non_finite_cells_text(std::int64_t count, std::string_view dataName) {
  return std::to_string(count) + (count == 1 ? " cell of " : " cells of ") + std::string(dataName) +
         (count == 1 ? " holds" : " hold") + " no finite number (NaN or infinity); read as missing";
}

std::string raster_size_fault(std::int64_t ncols, std::int64_t nrows) {
  const std::int64_t cells = ncols > 0 && nrows > 0 && ncols <= INT64_MAX / nrows ? ncols * nrows : INT64_MAX;
  // Four bytes a cell, the least any grid the suite makes from a frame takes.
  if (!cells_fit_in_memory(cells, 4) && !scratch_can_hold(saturated_bytes(cells, 4)))
    return too_large_text(cells, false);
  return {};
}

OtherFrameFault other_frame_fault(double cellsize, double cells, std::int64_t ownCells, double targetCellsize,
                                  std::int64_t targetCells) {
  const double bound = kOtherFrameCellFactor * static_cast<double>(std::max(ownCells, targetCells));
  if (!(cells > bound)) return {};
  const std::string count = cells < 9.2e18 ? free_int(static_cast<std::int64_t>(cells)) : free_real(cells);
  return {"Cell size " + free_real(cellsize) + " does not lie on the frame of cell size " +
              free_real(targetCellsize),
          count + " cells, over " + free_int(static_cast<std::int64_t>(kOtherFrameCellFactor)) +
              " times its " + free_int(ownCells) + " and the frame's " + free_int(targetCells)};
}

OtherFrameFault other_ground_fault(const GRID_HEADER& raster, const GRID_HEADER& frame) {
  // The tolerance of the frame arithmetic of the raster reader.
  constexpr double kTolerance = 1e-5;
  const double spanCells = (std::trunc((frame.xmax - frame.xmin + kTolerance) / raster.cellsize) + 1.0) *
                           (std::trunc((frame.ymax - frame.ymin + kTolerance) / raster.cellsize) + 1.0);
  return other_frame_fault(raster.cellsize, spanCells, static_cast<std::int64_t>(raster.ncols) * raster.nrows,
                           frame.cellsize, static_cast<std::int64_t>(frame.ncols) * frame.nrows);
}

std::string ehdr_cell_fault(std::optional<double> xdim, std::optional<double> ydim) {
  if (xdim && ydim && !(std::fabs(*xdim - *ydim) <= kFrameCellsizeTolerance * std::fabs(*xdim)))
    return "XDIM " + free_real(*xdim) + " and YDIM " + free_real(*ydim) + " differ: cells must be square";
  return {};
}

double ehdr_xll(double ulxmap, double cellsize) {
  return ulxmap - 0.5 * cellsize;
}

double ehdr_yll(double ulymap, double cellsize, std::int64_t nrows) {
  return ulymap - (static_cast<double>(nrows) - 0.5) * cellsize;
}

std::string frame_mismatch(const RasterFrame& frame, std::string_view hdr, const RasterFrame& reference,
                           std::string_view referenceHdr) {
  const double cs = reference.cellsize;
  auto differ = [&](const char* key, double theirs, double mine) {
    return std::string(key) + " " + free_real(theirs) + " in " + std::string(hdr) + ", " + free_real(mine) +
           " in " + std::string(referenceHdr);
  };
  if (!(std::fabs(frame.cellsize - cs) <= kFrameCellsizeTolerance * std::fabs(cs)))
    return differ("cellsize", frame.cellsize, cs);
  if (!(std::fabs(frame.xll - reference.xll) <= kFrameCornerTolerance * std::fabs(cs)))
    return differ("xllcorner", frame.xll, reference.xll);
  if (!(std::fabs(frame.yll - reference.yll) <= kFrameCornerTolerance * std::fabs(cs)))
    return differ("yllcorner", frame.yll, reference.yll);
  return {};
}

std::string header_fault_line(std::string_view headerName, std::string_view reason) {
  return "ReadHeader failed for " + std::string(headerName) + ": " + std::string(reason);
}

std::string header_file_name(std::string_view fileName) {
  std::string base(fileName);
  const size_t hdr = base.find(".hdr");
  if (hdr != std::string::npos) base.resize(hdr);
  return std::string(trim_right(base)) + ".hdr";
}

std::string raster_header_fault(const GRID_HEADER& header, std::string_view fileName, HeaderChecks checks) {
  std::string fault = raster_frame_fault(header.ncols, header.nrows, header.cellsize);
  if (fault.empty() && checks == HeaderChecks::FrameAndData) {
    // Both data files a header may frame (an integer raster may sit beside a float one).
    const std::string name = header_file_name(fileName);
    const std::string stem = name.substr(0, name.size() - 4);
    const int depth = header.bitDepth >= 8 ? header.bitDepth / 8 : 0;
    fault = raster_data_fault(stem + ".flt", header.ncols, header.nrows, depth > 0 ? depth : 4);
    if (fault.empty())
      fault = raster_data_fault(stem + ".int", header.ncols, header.nrows, depth > 0 ? depth : 1);
    if (fault.empty()) fault = raster_size_fault(header.ncols, header.nrows);
  }
  return fault;
}

void report_header_fault(const char* routine, std::string_view fileName, std::string_view reason) {
  // The reason on a line of its own: error-list lines are cut at 80 characters, and a long folder
  // name must not hide it.
  ErrorReport r{.message = "ReadHeader failed for " + header_file_name(fileName),
                .message2 = std::string(reason)};
  if (routine != nullptr) r.routine = std::string(routine);
  report_now(1000, r);
}

bool read_checked_header(GRID_HEADER& header, std::string_view fileName, const char* routine,
                         float* fileNodata) {
  header.ReadHeader(fileName);
  if (header.status != 0) return false;
  const std::string fault = raster_header_fault(header, fileName, HeaderChecks::FrameAndData);
  if (fault.empty()) {
    if (fileNodata != nullptr) *fileNodata = header.nodata;
    header.nodata = kNewGridNodata;
    return true;
  }
  header.status = -1;
  report_header_fault(routine, fileName, fault);
  return false;
}

void GRID_HEADER::ReadHeader(std::string_view fileName) {
  status = -1;
  std::string base(fileName);
  size_t hdr = base.find(".hdr");
  if (hdr != std::string::npos) base.resize(hdr);
  const std::string name = std::string(trim_right(base)) + ".hdr";
  // No raster is named: a "FILE: .hdr" line would name no file at all.
  if (is_blank(base)) {
    report_now(1000, {.routine = kReadRoutine, .message = "No file name provided"});
    return;
  }

  UnitHold unit(name);
  std::vector<std::string> lines;
  // Noted before it is read: a header changed from here on is found changed before any output.
  if (file_exists(name)) note_input_file(name);
  if (!file_exists(name) || !read_lines(resolve_path(name), lines)) {
    report_now(1, {.routine = kReadRoutine, .fileName = name});
    return;
  }

  ncols = -9999;
  nrows = -9999;
  xmin = ymin = xmax = ymax = cellsize = -9999.0;
  nodata = -9999.0f;
  sized = true;

  auto fail = [&](const char* what) {
    report_now(1000,
               {.routine = kReadRoutine, .message = std::string("Error reading ") + what + " in " + name});
  };
  // Which line gave each corner: none, the corner of the lower-left cell, or its centre. The last
  // line of either kind wins.
  enum class Corner { None, Edge, Centre };
  Corner xKind = Corner::None, yKind = Corner::None;
  double xCentre = 0.0, yCentre = 0.0;
  bool cellsizeGiven = false;
  // GDAL's EHdr frame: the centre of the upper-left cell and the cell's width and height.
  std::optional<double> ulxmap, ulymap, xdim, ydim;
  auto take = [&](const std::string& value, std::optional<double>& into) {
    double v = 0.0;
    if (!parse_list_real(value, v)) return false;
    into = v;
    return true;
  };

  size_t i = 0;
  while (i < lines.size()) {
    // One read of two words: from this line, the value word from the next line with words when
    // this one holds only the label.
    std::vector<std::string> words = line_words(lines[i++]);
    if (words.empty()) continue;
    if (words.size() == 1) {
      while (i < lines.size() && line_words(lines[i]).empty()) ++i;
      if (i >= lines.size()) break;
      words.push_back(line_words(lines[i++]).front());
    }
    const std::string_view label = trim_right(words[0]);
    const std::string& value = words[1];

    if (label_in(label, {"NCOLS", "ncols"})) {
      if (!parse_list_int(value, ncols)) return fail("NCOLS");
    } else if (label_in(label, {"NROWS", "nrows"})) {
      if (!parse_list_int(value, nrows)) return fail("NROWS");
    } else if (label_in(label, {"XLLCORNER", "xllcorner", "XMIN", "xmin"})) {
      if (!parse_list_real(value, xmin)) return fail("XLLCORNER");
      xKind = Corner::Edge;
    } else if (label_in(label, {"YLLCORNER", "yllcorner", "YMIN", "ymin"})) {
      if (!parse_list_real(value, ymin)) return fail("YLLCORNER");
      yKind = Corner::Edge;
    } else if (label_in(label, {"XLLCENTER", "xllcenter"})) {
      if (!parse_list_real(value, xCentre)) return fail("XLLCENTER");
      xKind = Corner::Centre;
    } else if (label_in(label, {"YLLCENTER", "yllcenter"})) {
      if (!parse_list_real(value, yCentre)) return fail("YLLCENTER");
      yKind = Corner::Centre;
    } else if (label_in(label, {"CELLSIZE", "cellsize"})) {
      if (!parse_list_real(value, cellsize)) return fail("CELLSIZE");
      cellsizeGiven = true;
    } else if (label_in(label, {"ULXMAP", "ulxmap"})) {
      if (!take(value, ulxmap)) return fail("ULXMAP");
    } else if (label_in(label, {"ULYMAP", "ulymap"})) {
      if (!take(value, ulymap)) return fail("ULYMAP");
    } else if (label_in(label, {"XDIM", "xdim"})) {
      if (!take(value, xdim)) return fail("XDIM");
    } else if (label_in(label, {"YDIM", "ydim"})) {
      if (!take(value, ydim)) return fail("YDIM");
    } else if (label_in(label, {"NODATA", "nodata", "NO_DATA", "NoData", "NODATA_VALUE", "NO DATA", "no data",
                                "NODATA VALUE", "nodata value", "NODATA_value", "nodata_value"})) {
      // "NODATA_value" is how ESRI's own float-grid and ASCII-grid headers spell it; passing it over
      // would turn the missing cells of such a DEM into elevations.
      if (!parse_list_real(value, nodata)) return fail("NODATA");
    } else if (label_in(label, {"# FILETYPE", "# filetype", "# FILE TYPE"})) {
      fileType = value.substr(0, 2);
    } else if (label_in(label, {"# BITDEPTH", "# BIT DEPTH", "# bitdepth"})) {
      if (!parse_list_int(value, bitDepth)) return fail("BITDEPTH");
    }
  }

  // GDAL's EHdr keys where the ESRI keys are absent: cells that are not square are refused, since
  // every grid of the suite has one cell size.
  if (xdim || ydim) {
    if (const std::string fault = ehdr_cell_fault(xdim, ydim); !fault.empty())
      return report_header_fault(kReadRoutine, name, fault);
    if (!cellsizeGiven) cellsize = xdim ? *xdim : *ydim;
  }
  if (xKind == Corner::None && ulxmap) {
    xmin = ehdr_xll(*ulxmap, cellsize);
    xKind = Corner::Edge;
  }
  if (yKind == Corner::None && ulymap) {
    ymin = ehdr_yll(*ulymap, cellsize, nrows);
    yKind = Corner::Edge;
  }
  // A header without a corner would place the raster at -9999 and pass for a frame: it is refused
  // with the key it lacks, as a frame without its counts or cell size is.
  if (xKind == Corner::None) return report_header_fault(kReadRoutine, name, kMissingXCorner);
  if (yKind == Corner::None) return report_header_fault(kReadRoutine, name, kMissingYCorner);
  // A centre line gives the middle of the lower-left cell: its corner lies half a cell to the
  // south-west.
  if (xKind == Corner::Centre) xmin = xCentre - 0.5 * cellsize;
  if (yKind == Corner::Centre) ymin = yCentre - 0.5 * cellsize;

  xmax = (static_cast<double>(ncols) - 1.0) * cellsize + xmin;
  ymax = (static_cast<double>(nrows) - 1.0) * cellsize + ymin;
  status = 0;
}

std::string nine_line_header_text(std::int64_t ncols, std::int64_t nrows, double xll, double yll,
                                  double cellsize, double nodata) {
  std::string text;
  text += "NCOLS " + format_i_whole(ncols, 8) + "\r\n";
  text += "NROWS " + format_i_whole(nrows, 8) + "\r\n";
  text += "XLLCORNER " + format_f_exact(xll, 15, 3) + "\r\n";
  text += "YLLCORNER " + format_f_exact(yll, 15, 3) + "\r\n";
  text += "CELLSIZE " + format_f_exact(cellsize, 10, 3) + "\r\n";
  text += "NODATA_VALUE " + format_f_exact(nodata, 10, 3) + "\r\n";
  text += "BYTEORDER     LSBFIRST\r\n";
  text += "\r\n\r\n";
  return text;
}

bool write_nine_line_header(std::string_view path, std::int64_t ncols, std::int64_t nrows, double xll,
                            double yll, double cellsize) {
  return write_output_text(path, nine_line_header_text(ncols, nrows, xll, yll, cellsize));
}

}  // namespace kestrand
