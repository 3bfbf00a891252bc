// `ReadI8GridFile` of the sediment build: a raster read into a shared I8 grid, in its own frame or
// onto a template's frame, each cell taking the file cell that holds the cell's lower-left corner
// (-9999 where that corner lies beyond the file's corners). Reports written at once under
// "ReadI8GridFile in Grid_Module"; the grid's status is 0 when read, -1 otherwise.
#pragma once

#include <optional>
#include <string_view>

#include "grid/grid.h"

namespace kestrand::sediment {

// `outGrid` must have no size yet. `onDisk`: the output cells live in a scratch file.
void ReadI8GridFile(I8GRID_TYPE& outGrid, std::string_view fileName,
                    const GRID_HEADER* templateHeader = nullptr, std::optional<bool> onDisk = std::nullopt);

}  // namespace kestrand::sediment
