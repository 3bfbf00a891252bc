// The sediment build's generic grid reader: `ReadGrid` fills a padded grid of any of the six cell
// types from name.hdr and name.flt, name.dpflt or name.int (by the cell type), whole or on the frame
// of a clip grid (a window of the file when the cell sizes agree, nearest-cell resampling at cell
// centres when they differ), with a band of nodata padding cells, a header in feet taken to metres,
// in memory or in a scratch file of whole rows. Columns and rows are 1-based, row 1 the northern row.
// Failures: the grid's status -1 and reports written at once ("ReadGrid in Grid_Module"); the raster
// file is closed on every path.
#pragma once

#include <optional>
#include <string_view>

#include "variants/sediment/padded_grid.h"

namespace kestrand::sediment {

// `clipGrid`: only its header is used. `minPadCells`: at least this many padding cells;
// `padDistance`: padding of this width in map units (rounded to whole cells, halves away from zero).
// `useDisk`: keep the cells in a scratch file (refused for 1- and 2-byte cells, and with padding).
// `units` 'f': the file's frame is in feet. `switchToCellAccess`: a scratch-file grid ends in cell access.
template <typename T>
void ReadGrid(PaddedGrid<T>& grid, std::string_view rasterName, const GRID_HEADER* clipGrid = nullptr,
              std::optional<int> minPadCells = std::nullopt, std::optional<double> padDistance = std::nullopt,
              std::optional<bool> useDisk = std::nullopt, std::optional<char> units = std::nullopt,
              std::optional<bool> switchToCellAccess = std::nullopt);

extern template void ReadGrid(PaddedGrid<std::int8_t>&, std::string_view, const GRID_HEADER*,
                              std::optional<int>, std::optional<double>, std::optional<bool>,
                              std::optional<char>, std::optional<bool>);
extern template void ReadGrid(PaddedGrid<std::int16_t>&, std::string_view, const GRID_HEADER*,
                              std::optional<int>, std::optional<double>, std::optional<bool>,
                              std::optional<char>, std::optional<bool>);
extern template void ReadGrid(PaddedGrid<std::int32_t>&, std::string_view, const GRID_HEADER*,
                              std::optional<int>, std::optional<double>, std::optional<bool>,
                              std::optional<char>, std::optional<bool>);
extern template void ReadGrid(PaddedGrid<std::int64_t>&, std::string_view, const GRID_HEADER*,
                              std::optional<int>, std::optional<double>, std::optional<bool>,
                              std::optional<char>, std::optional<bool>);
extern template void ReadGrid(PaddedGrid<float>&, std::string_view, const GRID_HEADER*, std::optional<int>,
                              std::optional<double>, std::optional<bool>, std::optional<char>,
                              std::optional<bool>);
extern template void ReadGrid(PaddedGrid<double>&, std::string_view, const GRID_HEADER*, std::optional<int>,
                              std::optional<double>, std::optional<bool>, std::optional<char>,
                              std::optional<bool>);

}  // namespace kestrand::sediment
