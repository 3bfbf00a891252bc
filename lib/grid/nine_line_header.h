// The nine-line header of a float raster written by the programs that read and write their rasters
// with code of their own (Mirrabel, Tavrenne): NCOLS, NROWS, XLLCORNER, YLLCORNER, CELLSIZE,
// NODATA_VALUE -9999.000, the byte-order line and two empty lines, each ending in CR LF. Its own
// small library target (kestrand_nine_line_header), so those programs link nothing else of the grid
// library. Writing reports failure as a false result; nothing throws or prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrand {

// The frame a nine-line header shows. A program that holds its cell size in single precision gives
// it as `cellsize_single`, which then replaces `cellsize`.
struct NineLineFrame {
  std::int32_t ncols = 0;
  std::int32_t nrows = 0;
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 0.0;
  std::optional<float> cellsize_single;
};

// The header's text. Counts take 8 characters right-aligned, the corners 15 and the cell size 10,
// with 3 decimals. A corner or cell size that 3 decimals do not give back (a 1/3600-degree cell, a
// value too wide for its field) is written with as many significant digits as give it back exactly,
// in the same layout and never as asterisks; a single-precision cell size counts as given back when
// its text reads as the same 4-byte value.
std::string nine_line_header_text(const NineLineFrame& frame);

// Writes the header file `user_path` (created anew, replacing a file of that name); false when it
// could not be created, written or closed.
bool write_nine_line_header(std::string_view user_path, const NineLineFrame& frame);

}  // namespace kestrand
