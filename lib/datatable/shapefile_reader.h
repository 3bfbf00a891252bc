// Shapefile readers (DataTableModule): `ReadPointShapefile`, `ReadPolylineShapefile` and
// `ReadPolygonShapefile` fill a point, line or polygon table from name.dbf (through NewDataTable)
// and name.shp (read whole, records walked by their content lengths, every count and offset
// checked against the file). Geometry element i belongs to record i (1-based). Each sets the
// table's `status` -1 on entry and 0 on success and prints its reports at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datatable/vector_tables.h"
#include "grid/grid_header.h"

namespace kestrand {

// The factor from feet to metres of the shapefile readers.
inline constexpr double kFeetToMetres = 0.3048;

// Run-wide settings of the readers: the polyline reader's kept offsets (added to every x and y
// it reads) and feet flag, and the point reader's own feet flag. A feet flag, once set, stays set
// for the run; `reset()` returns to the start of a run (offsets 0.0, no feet).
struct ShapefileReaderState {
  double xOffset = 0.0;
  double yOffset = 0.0;
  bool polylineFeet = false;
  bool pointFeet = false;
  void reset() { *this = ShapefileReaderState(); }
};
ShapefileReaderState& shapefile_reader_state();

// Reads name.dbf and name.shp (PolyLine, PolyLineZ, PolyLineM) into `table`. With `grid`, the table
// takes the grid's frame and units, vertices outside the grid are dropped (their parts' starts
// recomputed, emptied parts removed) and each kept vertex gets its column and row; a feet grid
// turns on conversion to metres. Given offsets replace the kept ones.
void ReadPolylineShapefile(LINEVECTORTYPE& table, std::string_view name, const GRID_HEADER* grid = nullptr,
                           std::optional<double> xOffset = std::nullopt,
                           std::optional<double> yOffset = std::nullopt);

// Reads name.dbf and name.shp (Point, PointZ, PointM, MultiPoint: its last point) into `table`;
// units 'f' turns on conversion to metres.
void ReadPointShapefile(POINTVECTORTYPE& table, std::string_view name,
                        std::optional<char> units = std::nullopt);

// Reads name.dbf and name.shp (Polygon, PolygonZ, PolygonM) into `table`; a non-blank
// `idFieldName` selects the table's ID field (checked before the .shp is opened).
void ReadPolygonShapefile(POLYVECTORTYPE& table, std::string_view name,
                          std::optional<std::string> idFieldName = std::nullopt);

}  // namespace kestrand
