// The ".hdr" raster header: `GRID_HEADER::writeHeader` / `ReadHeader` (declared in grid_header.h),
// the free form `WriteGridHeader` and the nine-line float header of the small tools. Failures: the header's
// `status` -1 and a printed report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "grid/grid_header.h"

namespace kestrand {

// The nodata value of a new grid. Grids made on a frame read from a file take it too, whatever the
// file declares, so that a nodata value lying above the data (32767, 3.4028235e38) never passes a
// "greater than nodata" test and the grids written declare the value their missing cells hold.
inline constexpr float kNewGridNodata = -9999.0f;

// The nodata value of a grid of IDs (node IDs, wing IDs): no ID takes it, and a real32 holds it
// exactly, so an ID of 9999 is never read as missing.
inline constexpr float kIdGridNodata = -2147483648.0f;

// What is checked of a header before a grid is made from its frame. `Frame`: a usable frame (NCOLS
// and NROWS of 1 or more, a positive finite CELLSIZE). `FrameAndData` adds the raster behind it: each
// data file (".flt", ".int") beside the header holds at least one cell's bytes per cell (four for
// ".flt", one for ".int", or the header's own bit depth), and the frame's cells fit in memory or in
// the scratch folder.
enum class HeaderChecks { Frame, FrameAndData };

// The name of the header file read for `fileName` (".hdr" optional), as `ReadHeader` forms it.
std::string header_file_name(std::string_view fileName);

// The reason a header read from `fileName` cannot frame a grid ("NCOLS must be positive", ...);
// empty when it passes `checks`.
std::string raster_header_fault(const GRID_HEADER& header, std::string_view fileName, HeaderChecks checks);

// Reports a refused header under `routine` (none when null), code 1000: the line "ReadHeader
// failed for " with the header's file name, then the reason on a line of its own.
void report_header_fault(const char* routine, std::string_view fileName, std::string_view reason);

// `ReadHeader` followed by the `FrameAndData` check: a refused header is reported (above) and
// leaves `status` -1. True when the header can frame a grid. The header read becomes the frame of
// new grids, so it takes a new grid's nodata (`kNewGridNodata`) whatever the file declares; the
// file's own NODATA_VALUE is stored in `fileNodata` when given (for the lines that print it).
bool read_checked_header(GRID_HEADER& header, std::string_view fileName, const char* routine,
                         float* fileNodata = nullptr);

// The reason a header's frame cannot hold cells ("NCOLS must be positive", ...); empty when it can.
// For the programs that read headers of their own.
std::string raster_frame_fault(std::int64_t ncols, std::int64_t nrows, double cellsize);
// The reason a data file `dataName` cannot hold the cells of a usable frame: it is shorter than
// `bytesPerCell` bytes a cell ("<file> is too short: <size> of <needed> bytes"); empty when it is long
// enough. A data file that is not there is left to the read that opens it.
std::string raster_data_fault(std::string_view dataName, std::int64_t ncols, std::int64_t nrows,
                              int bytesPerCell);
// The reason no grid of a usable frame can be made: its cells (four bytes each at least) fit neither
// in memory nor in the scratch folder, named with the cell count; empty when they fit.
std::string raster_size_fault(std::int64_t ncols, std::int64_t nrows);
// How many times more cells than both its own data file holds and the frame it is read onto need a
// raster read onto another raster's frame may take. Beyond that its header's cell size does not
// describe the same ground (a cell size of 0.9 written for 90, millimetre cells over a DEM's extent).
inline constexpr double kOtherFrameCellFactor = 64.0;
// Why a raster is not read onto another frame: at its own cell size `cellsize` that frame takes
// `cells` cells, more than kOtherFrameCellFactor times both the raster's own `ownCells` and the
// `targetCells` of the frame (cell size `targetCellsize`). Two lines, each short enough for an
// error report: the two cell sizes, then the counts. Empty when the read is plausible.
struct OtherFrameFault {
  std::string cellSizes;
  std::string counts;
  bool empty() const { return cellSizes.empty(); }
  // Both lines as one, for the programs' own console lines.
  std::string line() const { return cellSizes + ": " + counts; }
};
OtherFrameFault other_frame_fault(double cellsize, double cells, std::int64_t ownCells, double targetCellsize,
                                  std::int64_t targetCells);
// The WARNING text (without "WARNING: ") for the `count` cells of the data file `dataName` that held
// no finite number (NaN, an infinity) and were read as missing cells.
std::string non_finite_cells_text(std::int64_t count, std::string_view dataName);
// The same test for a raster (`raster`, its own frame) read or sampled onto the frame of `frame`:
// the cells of that frame's extent at the raster's cell size against the cells of both.
OtherFrameFault other_ground_fault(const GRID_HEADER& raster, const GRID_HEADER& frame);
// The reasons a header lacks a corner, naming the keys that give one and the tool that writes a
// header the suite reads.
inline constexpr const char* kMissingXCorner =
    "XLLCORNER, XLLCENTER or ULXMAP not given (convert with tools/import-dem)";
inline constexpr const char* kMissingYCorner =
    "YLLCORNER, YLLCENTER or ULYMAP not given (convert with tools/import-dem)";

// GDAL's EHdr frame (ULXMAP, ULYMAP: the centre of the upper-left cell; XDIM, YDIM: a cell's width
// and height), read where a header lacks the corner and cell size keys. The reason XDIM and YDIM
// cannot give one cell size ("XDIM 30 and YDIM 20 differ: cells must be square"); empty when they
// can (within kFrameCellsizeTolerance) or when either is absent.
std::string ehdr_cell_fault(std::optional<double> xdim, std::optional<double> ydim);
// The lower-left corner: the upper-left cell's centre moved half a cell west, and down by the rows
// to the south edge.
double ehdr_xll(double ulxmap, double cellsize);
double ehdr_yll(double ulymap, double cellsize, std::int64_t nrows);

// The suite's frame tolerance for a raster that must lie on another's frame: corners within a
// thousandth of a cell, the cell size within a millionth of itself (what a header's decimals lose).
inline constexpr double kFrameCornerTolerance = 1e-3;
inline constexpr double kFrameCellsizeTolerance = 1e-6;
// A raster's corner and cell size as its header gives them.
struct RasterFrame {
  double xll = 0.0;
  double yll = 0.0;
  double cellsize = 0.0;
};
// Why `frame` (of the header `hdr`) does not lie on `reference` (of `referenceHdr`), the counts
// being equal: "<key> <value> in <hdr>, <value> in <referenceHdr>", the key "cellsize",
// "xllcorner" or "yllcorner", the cell size tested first; empty when it does.
std::string frame_mismatch(const RasterFrame& frame, std::string_view hdr, const RasterFrame& reference,
                           std::string_view referenceHdr);

// The one-line form of a refusal for the programs' own console lines:
// "ReadHeader failed for <headerName>: <reason>".
std::string header_fault_line(std::string_view headerName, std::string_view reason);

// Writes trim(fileName) + ".hdr" for `grid` (nodata field by its dynamic cell type).
// The header is a new output file: written whole under a temporary name, then renamed (output_file.h).
void WriteGridHeader(GRID_HEADER& grid, std::string_view fileName, const GridStamps* stamps = nullptr);

// The text `WriteGridHeader` writes ("Unknown grid type" is reported for a grid of no known type).
// `nodataForm` CellType::I8 writes the nodata field as an 8-byte integer grid's (for an integer grid
// written in that form); otherwise the field follows the grid's dynamic type.
std::string grid_header_text(GRID_HEADER& grid, const GridStamps* stamps = nullptr,
                             std::optional<CellType> nodataForm = std::nullopt);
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
// 10, "NODATA_VALUE  -9999.000" (or the nodata given, for a grid of IDs that -9999 could be),
// "BYTEORDER     LSBFIRST" and two empty lines. A value those fields cannot hold exactly (a cell of
// 1/3600 degree, a count of 9 digits, a nodata of -2147483648) is written whole, wider, never
// rounded or as asterisks.
std::string nine_line_header_text(std::int64_t ncols, std::int64_t nrows, double xll, double yll,
                                  double cellsize, double nodata = -9999.0);
// Writes that header as the new file `path` (the whole name; output_file.h); false when it cannot
// be written.
bool write_nine_line_header(std::string_view path, std::int64_t ncols, std::int64_t nrows, double xll,
                            double yll, double cellsize);

}  // namespace kestrand
