// The ".hdr" raster header: `GRID_HEADER::writeHeader` / `ReadHeader` (declared in grid_header.h),
// the free form `WriteGridHeader` and the nine-line float header of the small tools. Failures: the header's `status` -1 and a printed report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grid/grid_header.h"

namespace kestrand {

// Writes trim(fileName) + ".hdr" for `grid` (nodata field by its dynamic cell type).
// The header is a new output file: written whole under a temporary name, then renamed (output_file.h).
void WriteGridHeader(GRID_HEADER& grid, std::string_view fileName, const GridStamps* stamps = nullptr);

// The text `WriteGridHeader` writes ("Unknown grid type" is reported for a grid of no known type).
std::string grid_header_text(GRID_HEADER& grid, const GridStamps* stamps = nullptr);
// The reports of `WriteGridHeader` for a header that could not be created or written, for the
// raster writers that write the header in one output with its data file.
void report_header_open_failure(std::string_view hdrName);
void report_header_write_failure(std::string_view hdrName);

// The single-precision value of 3.28084 that turns metres held in memory back into the feet a
// converted grid's file gave.
inline constexpr double kMetresToFeet = 3.2808399200439453;

// The value field of a header's corner or cell size line: fixed point with 5 decimals in 15
// characters. A value those 5 decimals do not reproduce (the corner of 1/3600-degree cells) is
// written with as many significant digits as give it back exactly, never rounded or as asterisks.
// A grid converted from feet is written in feet through kMetresToFeet, which is not the inverse of
// the 0.3048 the reader applied, so no number of digits gives back its file's feet: it keeps the
// 5-decimal form.
std::string frame_field(double value, bool convertedToMeters);

// The nine-line float header that the small tools write beside their ".flt" rasters (Tavrenne's
// product, Mirrabel's grids), each line ending CR LF: "NCOLS " and "NROWS " with the counts in 8
// characters, "XLLCORNER " and "YLLCORNER " with 3 decimals in 15, "CELLSIZE " with 3 decimals in
// 10, "NODATA_VALUE  -9999.000", "BYTEORDER     LSBFIRST" and two empty lines. A value those fields
// cannot hold exactly (a cell of 1/3600 degree, a count of 9 digits) is written whole, wider, never
// rounded or as asterisks.
std::string nine_line_header_text(std::int64_t ncols, std::int64_t nrows, double xll, double yll, double cellsize);
// Writes that header as the new file `path` (the whole name; output_file.h); false when it cannot
// be written.
bool write_nine_line_header(std::string_view path, std::int64_t ncols, std::int64_t nrows, double xll, double yll,
                            double cellsize);

}  // namespace kestrand
