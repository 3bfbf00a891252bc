// Quenfall's polyline shapefile reader and file size: `ReadPolylineShapefile` fills a line table from
// name.dbf and name.shp (PolyLine, PolyLineZ, PolyLineM; null records give no vertices), keeping with a
// grid frame only the vertices on the frame and their cells (column 1 west, row 1 north); record k
// fills segment k. `fsize` gives a file's size in bytes or -1. Failures are printed at once; the
// reader leaves the table's status -1 and sets 0 when the whole file was read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datatable/vector_tables.h"
#include "grid/grid_header.h"

namespace kestrand::quenfall {

// With `frame` the table takes its geometry and units; a frame in feet ('f') converts every vertex
// read to metres (0.3048) and marks the table converted. A vertex is kept when column
// int((x + 1e-5 - xll) / cellsize) + 1 and row nrows - int((y + 1e-5 - yll) / cellsize) lie in the
// frame; parts emptied by the dropped vertices are removed. `idFieldName`: the table's ID field.
void ReadPolylineShapefile(LINEVECTORTYPE& table, std::string_view name, const GRID_HEADER* frame = nullptr,
                           std::optional<std::string> idFieldName = std::nullopt);

// The size of an existing file; -1 with a report (code 1, or code 3 for an empty file) otherwise.
std::int64_t fsize(std::string_view fileName);

}  // namespace kestrand::quenfall
