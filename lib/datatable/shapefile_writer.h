// Shapefile writers (DataTableModule): the point, line and polygon tables' `WritePointShapefile`,
// `WriteShapefile` and `WritePolygonShapefile` (declared with the tables in vector_tables.h) build
// name.shp and name.shx whole in memory, write each in one checked write, then write name.dbf of
// exactly the same records in the same order. Failures are printed reports and `status` -1.
// This header holds what they share with the 2013 build's writers: the part-start rule, the units
// factor, the record layout writers and the checked whole-file write. Record numbers `k` here are
// 0-based positions in writing order (the file numbers them k + 1); byte positions are 0-based.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datatable/shapefile_format.h"

namespace kestrand {

class OutputSet;

// The factor from metres back to feet of the line and polygon writers: 3.28084 held as a 4-byte
// real and widened (3.2808399200439453).
inline constexpr double kMetresToFeetR4 = static_cast<double>(3.28084f);

// The 0-based part starts a writer puts in the file for a shape of `vertexCount` vertices, from
// 0-based `starts` (first vertex of each part): the first part always starts at 0, later starts
// are kept only while strictly increasing and inside the shape, so every written part is
// non-empty. No starts at all give one part.
std::vector<std::int32_t> written_part_starts(const std::vector<std::int32_t>& starts,
                                              std::int32_t vertexCount);

// Bytes of a line or polygon record of `parts` parts and `vertices` vertices, its record header
// included.
inline std::int64_t poly_record_bytes(std::int64_t parts, std::int64_t vertices) {
  return kPolyFixedBytes + 4 * parts + 16 * vertices;
}

// Writes the `k`-th line or polygon record at byte `pos` of the .shp image `shp` and its entry in
// the .shx image `shx` (both already sized and zeroed): number k + 1, `shapeType`, the 0-based
// part `starts` and the first `vertices` of `x`, `y`, each times `factor`. Returns the record's box
// (that of the written coordinates); the record takes poly_record_bytes(starts.size(), vertices).
ShapeBox put_poly_record(unsigned char* shp, unsigned char* shx, std::int64_t k, std::int64_t pos,
                         std::int32_t shapeType, std::span<const std::int32_t> starts,
                         const std::vector<double>& x, const std::vector<double>& y, std::int32_t vertices,
                         double factor);

// Writes the `k`-th Point record at `x`, `y` into the .shp and .shx images (records of equal size,
// the first right after the file header).
void put_point_record(unsigned char* shp, unsigned char* shx, std::int64_t k, double x, double y);

// The outcome of writing one component file whole.
enum class FileResult { Ok, OpenFailed, WriteFailed, CloseFailed };

// Adds `fileName` to the shapefile's output set (`header`: the file renamed last) and writes
// `bytes` into it in one write, then closes it; every step is checked. `err` holds the system's
// error number of a failed open. Reports nothing: each writer reports in its own words.
FileResult write_whole(OutputSet& set, const std::string& fileName, bool header,
                       const std::vector<unsigned char>& bytes, int& err);

// Renames the shapefile's complete files into place; false after a report (code 4 naming the
// set) under `routine`, with none of the files left.
bool commit_shapefile(OutputSet& set, const char* routine);

}  // namespace kestrand
