// Mirrabel's raster files: the reference header "elev_" + ID + ".hdr" (the grid's frame), the
// frame check of the fuel-model and flame-length headers, float-grid data files (".flt":
// rows of little-endian 4-byte floats, the northern row first, no header) read one row at a time, and
// the grid writer of every output grid (".flt" and the nine-line ".hdr"). File names are
// TRIM(DATAPATH) + name parts. Failures write their message and stop line, read one console line and
// throw RunStopped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirrabel/program_data.h"
#include "platform/file_units.h"

namespace kestrand::mirrabel {

// TRIM(DATAPATH) + prefix + TRIM(GRIDID) + extension.
std::string data_file(const MirrabelData& d, std::string_view prefix, std::string_view extension);

// Reads NCOLS, NROWS, XLL, YLL and CELLSIZE from the reference header and sets XMAX and YMAX. A
// line counts when its first value is one of the keys in lower case or in upper case ("ncols",
// "NCOLS", ...); its second value is the key's value; a later line of a key wins. GDAL's EHdr keys
// ("ulxmap", "ulymap", "xdim", "ydim") give the corner and cell size where those lines are absent
// (the upper-left cell's centre moved half a cell west and down by the rows). Stops:
// " Error opening <file>" when it cannot be opened; " Error reading <key> in <file>" when a key's
// value is missing or no number of its kind; " Missing <key> in <file>" when a key has no line;
// " ReadHeader failed for <file>: XDIM 30.0 and YDIM 20.0 differ: cells must be square";
// " Bad <key> in <file>" when the frame is unusable (counts below 1, cell size not above 0, values
// not finite); each with " RETURN TO STOP".
void read_reference_header(MirrabelData& d);

// Checks the frame of TRIM(DATAPATH) + base + ".hdr" (the fuel-model and flame-length grids, read
// on the reference frame) against the reference header's: its "ncols"/"NCOLS" and "nrows"/"NROWS"
// lines against NCOLS and NROWS as each is read, then its corner and cell size (read as the
// reference header's are) within the suite's frame tolerance. Stops: " Error opening <file>";
// " ReadHeader failed for <file>: NCOLS must be positive" (NROWS, or CELLSIZE for a cell size line
// not above 0); "Number of columns in <path><base> does not match elev_<ID>" (or "rows") with
// "RETURN TO STOP"; " Error reading <key> in <file>"; " Missing <key> in <file>" for a header
// without one of the five keys (an empty header among them); " Grid frames do not match:
// xllcorner 100100.0 in <file>, 100.0 in <elev_ header>" (or yllcorner, cellsize); each but the
// count messages with " RETURN TO STOP".
void check_grid_frame(const MirrabelData& d, const std::string& base);

// The value a missing cell of an input grid is read as: below every class limit, fuel model and
// gradient the run tests.
inline constexpr float kMissingCell = -9999.0f;

// The NODATA_VALUE (or GDAL's EHdr NODATA; any letter case) of the header `user_path` when it
// exists and gives one. Stops
// with " Error reading NODATA_VALUE in <file>" and " RETURN TO STOP" when its value is no number.
std::optional<float> declared_nodata(const MirrabelData& d, const std::string& user_path);

// A float-grid data file of NCOLS x NROWS cells, read by row. A cell holding the grid's declared
// nodata value, or no finite number (counted), is read as kMissingCell.
class FloatRows {
 public:
  // Opens an existing file (letter-case rule); false when it cannot be opened.
  bool open(const std::string& user_path, std::int32_t ncols, std::optional<float> nodata = std::nullopt);
  // Reads row `row` (1 = north) into `values` (ncols floats); false when the file lacks it.
  bool read_row(std::int32_t row, std::span<float> values);
  const std::string& name() const { return name_; }
  // The cells read so far that held no finite number (NaN, an infinity).
  std::int64_t non_finite() const { return nonFinite_; }

 private:
  BinaryFile file_;
  std::string name_;
  std::int32_t ncols_ = 0;
  std::optional<float> nodata_;
  std::int64_t nonFinite_ = 0;
  std::vector<unsigned char> bytes_;
};

// Opens the float grid `user_path` (".flt") for `file`, its missing cells those of the nodata value
// its header (".hdr" beside it) declares; when it cannot be opened, stops with "Error opening
// <file>" and "RETURN TO STOP", or with both texts behind a blank of their own when `blank_lines`
// (the two forms the program's messages take). A file shorter than NCOLS x NROWS cells stops as
// `stop_if_short` does.
void open_float_rows(const MirrabelData& d, FloatRows& file, const std::string& user_path, bool blank_lines);

// After the last row of `file`: one WARNING line with the count of its cells that held no finite
// number, when there were any.
void report_non_finite(const MirrabelData& d, const FloatRows& file);

// Stops with " <file> is too short: <size> of <needed> bytes" and " RETURN TO STOP" when the data
// file `user_path` holds fewer than NCOLS x NROWS cells of `bytesPerCell` bytes.
void stop_if_short(const MirrabelData& d, const std::string& user_path, int bytesPerCell);

// Reads row `row` of `file`; a file without it stops with " Unable to read <file>" and
// " RETURN TO STOP".
void read_row_or_stop(const MirrabelData& d, FloatRows& file, std::int32_t row, std::span<float> values);

// The grid writer: TRIM(DATAPATH) + prefix + TRIM(GRIDID) + ".flt", each cell as a 4-byte float,
// the northern row first, then its nine-line ".hdr". A file that cannot be written stops with
// " Unable to write <file>" and "RETURN TO STOP".
void write_float_grid(const MirrabelData& d, std::string_view prefix, const FullGrid<std::int32_t>& grid);
void write_float_grid(const MirrabelData& d, std::string_view prefix, const FullGrid<float>& grid);
void write_float_grid(const MirrabelData& d, std::string_view prefix, const CodeGrid& grid);
// The same for a grid made row by row: `row_values(r, values)` fills row r's NCOLS cells.
void write_float_grid(const MirrabelData& d, std::string_view prefix,
                      const std::function<void(std::int32_t, std::span<float>)>& row_values,
                      double nodata = -9999.0);
// The same for the inner cells of a framed grid, its header declaring `nodata`.
void write_float_grid(const MirrabelData& d, std::string_view prefix, const FramedGrid<std::int32_t>& grid,
                      double nodata = -9999.0);

}  // namespace kestrand::mirrabel
