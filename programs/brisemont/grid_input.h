// Brisemont's grid input: the frame from the grid's text header (".hdr": ncols, nrows, xllcorner,
// yllcorner, cellsize, each in all-lower or all-upper case) and the float grid (".flt": headerless
// rows of little-endian 4-byte reals, the northern row first), read one row at a time. Columns and
// rows count from 1 (row 1 in the north). Failures write one console line and throw RunStopped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brisemont/control_file.h"
#include "platform/console.h"
#include "platform/file_units.h"

namespace kestrand::brisemont {

// The grid's frame, in map units.
struct GridGeometry {
  std::int32_t ncols = 0;
  std::int32_t nrows = 0;
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 0.0;
  // The header's NODATA_VALUE (any letter case), when it gives one: cells holding it are missing.
  std::optional<float> nodata;
};

// The grid's file name: the prefix, "_", the grid ID and `extension`, behind DATA_PATH when
// `with_folder` (the console's "Error opening" line shows it without).
std::string grid_file_name(const ControlValues& control, std::string_view extension, bool with_folder);

// The frame of a header's lines. A line counts when its first item is one of the five keywords
// exactly as spelled (all lower or all upper case), or NODATA_VALUE in any letter case; its second
// item is the value, and a later line of the same keyword wins. False when a keyword's value is no number of
// its kind, when one of the five is missing, or when the frame is unusable (ncols or nrows below 1, cellsize
// not above 0, a value not finite).
bool parse_grid_header(const std::vector<std::string>& lines, GridGeometry& grid);

// Reads the header named by the control values; stops with " Error opening <prefix>_<ID>.hdr"
// when it cannot be opened, " Error reading <prefix>_<ID>.hdr" when a keyword is missing or its
// value unreadable, and " ReadHeader failed for <header with its folder>: <reason>" when the frame
// is unusable or the grid file beside it is shorter than the frame.
GridGeometry ReadGridHeader(const ControlValues& control, Console& console);

// The open float grid (`GRID_FILE`): one record of ncols values per row.
class GridFile {
 public:
  bool open(const std::string& name, const GridGeometry& grid);
  bool is_open() const { return file_.is_open(); }
  // Reads grid row `row` (1..nrows) into `values` (ncols elements); false outside the grid or
  // on a failed read.
  bool read_row(std::int32_t row, std::span<float> values);
  void close() { file_.close(); }
  const std::string& name() const { return name_; }

 private:
  BinaryFile file_;
  std::string name_;
  std::int32_t ncols_ = 0;
  std::int32_t nrows_ = 0;
  std::vector<unsigned char> bytes_;
};

// Opens the float grid named by the control values; stops with " Unable to open file <name>"
// when it cannot be opened and " Unable to read <name>" when it is shorter than the frame.
void OpenGridFile(const ControlValues& control, const GridGeometry& grid, GridFile& file, Console& console);

}  // namespace kestrand::brisemont
