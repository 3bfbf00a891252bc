// The one loader of rasters: `ReadGrid` fills a typed grid from a ".flt" or ".int" data file and
// its ".hdr" header, whole or clipped to another grid's frame (cells the raster does not cover
// hold -9999), in memory or in a scratch file. Columns and rows are 1-based, row 1 the northern
// row. Failures: the grid's `status` -1 and a printed report under "ReadGrid in Grid_Module".
// Cells holding NaN or an infinity are read as missing, with one WARNING line naming the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "grid/grid_header.h"

namespace kestrand {

// `grid` is any of the six typed grids (its dynamic type picks the data file and conversions).
// `clipGrid`: only its header is used; a raster whose own cell size spreads that frame over more
// than kOtherFrameCellFactor times the cells of both the raster and the frame is refused first,
// naming its data file and both cell sizes. `units` is accepted and not used. `useCellAccess`: a
// scratch-file grid ends in cell access.
void ReadGrid(GRID_HEADER& grid, std::string_view fileName, const GRID_HEADER* clipGrid = nullptr,
              std::optional<bool> useDisk = std::nullopt, std::optional<char> units = std::nullopt,
              std::optional<bool> useCellAccess = std::nullopt);

// The files `ReadGrid` reads for `fileName` (".flt" or ".int" optional): the base name, and the data
// file by the grid's cell type (real grids ".flt" beside its ".hdr"; integer grids ".int", else
// ".flt"), empty when there is none; `flt` tells which.
struct RasterFiles {
  std::string base;
  std::string dataName;
  bool flt = true;
};
RasterFiles raster_files(std::string_view fileName, bool realGrid);

// The WARNING line of a raster read whose `cells` cells held no finite number (NaN, an infinity)
// and are missing in the grid: "WARNING: " and `non_finite_cells_text`, the text the programs' own
// readers give too.
std::string no_number_warning(std::int64_t cells, std::string_view dataName);

}  // namespace kestrand
