// Shapefile writers (DataTableModule): the point, line and polygon tables' `WritePointShapefile`,
// `WriteShapefile` and `WritePolygonShapefile` (declared with the tables in vector_tables.h) build
// name.shp and name.shx whole in memory, write each in one checked write, then write name.dbf of
// exactly the same records in the same order. Failures are printed reports and `status` -1.
// This header holds what the three share: the record selection rule and the units factor.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrand {

// The factor from metres back to feet of the line and polygon writers: 3.28084 held as a 4-byte
// real and widened (3.2808399200439453).
inline constexpr double kMetresToFeetR4 = static_cast<double>(3.28084f);

// The 0-based part starts a writer puts in the file for a shape of `vertexCount` vertices, from
// 0-based `starts` (first vertex of each part): the first part always starts at 0, later starts
// are kept only while strictly increasing and inside the shape, so every written part is
// non-empty. No starts at all give one part.
std::vector<std::int32_t> written_part_starts(const std::vector<std::int32_t>& starts,
                                              std::int32_t vertexCount);

}  // namespace kestrand
