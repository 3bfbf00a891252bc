// The sediment build's point and line table constructors: a point table of a record count with
// coordinates from x and y arrays or from another point table, a line table whose segments get
// coordinate arrays for given vertex counts, a segment's column and row arrays, and one vertex's
// elevation. Record, segment and vertex numbers are 1-based. Failures: the table's status -1 and
// reports written at once (routine "... in DataTableModule").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "datatable/vector_tables.h"

namespace kestrand::sediment {

// Without a record count the source table's count, else 0. x and y must both be given with one
// value per record; with no coordinates given, the source's points are copied as far as they fit.
POINTVECTORTYPE newPointVectorObject(std::optional<std::int64_t> nrecords = std::nullopt,
                                     std::optional<std::span<const double>> x = std::nullopt,
                                     std::optional<std::span<const double>> y = std::nullopt,
                                     std::optional<std::vector<ATTRIBUTETYPE>> attributeList = std::nullopt,
                                     const POINTVECTORTYPE* source = nullptr);

// Segment i gets x and y arrays of vertexCounts(i) elements (negative counts as 0; a record beyond
// the given counts gets none), and a z array too with `withZ` true; no values are stored.
LINEVECTORTYPE newLineVectorObject(std::int32_t nrecords,
                                   std::optional<std::vector<ATTRIBUTETYPE>> attributeList = std::nullopt,
                                   std::optional<std::span<const std::int32_t>> vertexCounts = std::nullopt,
                                   std::optional<bool> withZ = std::nullopt);

// Gives segment `iseg` column and row arrays of n elements (negative counts as 0). A segment that
// already has them is refused.
void initializeSegment(LINEVECTORTYPE& table, std::int32_t iseg, std::int32_t n);

// Stores the elevation of vertex `ivertex` of segment `iseg`; status -1 (no report) when either
// number is out of range or the segment has no z array.
void storeVertexZ(LINEVECTORTYPE& table, std::int32_t iseg, std::int32_t ivertex, double z);

}  // namespace kestrand::sediment
