// The 2013 build's shapefile writers (DataTableModule): line, point and polygon tables written as
// name.shp, name.shx and name.dbf, each file built whole in memory at its exact size and written in
// one checked write, the dBASE part built by the writer itself. The three files hold the same
// records in the same order; records are numbered from 1 in the order written. Coordinates are
// metres in the tables; tables converted from feet are written in feet again. Failures are printed
// at once under the writer's routine line and leave the table's `status` -1 (0 when all three
// files were written); format limits and bad IDs are refused before any file is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "datatable/vector_tables.h"

namespace kestrand::build2013 {

// How the line and polygon writers read and check the record IDs that order the records.
enum class IdRule {
  Checked,  // 8-byte IDs; a written record whose ID is below 1 stops the call (the line writer)
  I8,       // 8-byte IDs, not checked (the polygon writer; watershed's line writer)
  I4,       // 4-byte IDs, not checked (the writers Jessamor and Quenfall link)
};

// PolyLine records of the records that have vertices, by ascending ID when the table has an ID
// field (equal IDs in record order), else in record order. `nodata` replaces negative all-nines
// values (-9, -99, -9999, ...) in the .dbf.
void WriteShapefile(LINEVECTORTYPE& table, std::string_view name,
                    std::optional<std::int32_t> nodata = std::nullopt, IdRule ids = IdRule::Checked);

// One Point record per record, in record order, at x, y (plus the stored offsets when `addOffsets`
// is true); no unit conversion and no nodata replacement.
void WritePointShapefile(POINTVECTORTYPE& table, std::string_view name,
                         std::optional<bool> addOffsets = std::nullopt);

// Polygon records as the line writer writes lines, with the rings as stored.
void WritePolygonShapefile(POLYVECTORTYPE& table, std::string_view name,
                           std::optional<std::int32_t> nodata = std::nullopt, IdRule ids = IdRule::I8);

}  // namespace kestrand::build2013
