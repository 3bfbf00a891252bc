// Reading a raster onto a reference frame: `ReadR4GridFile` samples the raster at each cell point
// (lower-left corner) of `refGrid` by bilinear lookup, `ReadI4GridFile` takes the raster cell
// holding the point; points beyond the raster give -9999. Without `refGrid` both are a plain
// `ReadGrid`. Failures: the output grid's `status` -1 and a printed report.
#pragma once

#include <optional>
#include <string_view>

#include "grid/grid.h"

namespace kestrand {

// `unused` stands for the fourth argument, accepted and not used.
void ReadR4GridFile(R4GRID_TYPE& outGrid, std::string_view fileName, const GRID_HEADER* refGrid = nullptr,
                    std::optional<char> unused = std::nullopt, std::optional<bool> useDisk = std::nullopt);
// `unused4` and `unused5` are accepted and not used; the output grid is always in memory.
void ReadI4GridFile(I4GRID_TYPE& outGrid, std::string_view fileName, const GRID_HEADER* refGrid = nullptr,
                    std::optional<char> unused4 = std::nullopt, std::optional<bool> unused5 = std::nullopt);

}  // namespace kestrand
