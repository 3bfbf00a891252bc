/*
 * Builds point and line tables and fills in single segments of a line table, with the outcome
 * carried in the table's status. Both constructors let `make_table` set up the attribute part,
 * test the status, and only then allocate the geometry. Status goes to -1 ahead of the steps that
 * can fail and to 0 as the last act, so an early return leaves the failure visible.
 * `initializeSegment` and `storeVertexZ` follow the same pattern on an existing table, so status
 * reflects the latest call and should be tested after each one.
 */
#include "variants/sediment/table_constructors.h"

#include <algorithm>
#include <new>

#include "datatable/table_open.h"
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kPointRoutine = "newPointVectorObject in DataTableModule";
constexpr const char* kSegmentRoutine = "initializeSegment in DataTableModule";

// The outcome comes back in `t.status`, which both callers test before they go on.
void make_table(DATATABLETYPE& t, std::optional<std::vector<ATTRIBUTETYPE>> attributeList, std::int64_t n) {
  if (attributeList) {
    NewDataTable(t, std::nullopt, std::move(attributeList), n);
  } else {
    NewDataTable(t, std::nullopt, std::nullopt, n);
  }
}

}  // namespace

POINTVECTORTYPE newPointVectorObject(std::optional<std::int64_t> nrecords,
                                     std::optional<std::span<const double>> x,
                                     std::optional<std::span<const double>> y,
                                     std::optional<std::vector<ATTRIBUTETYPE>> attributeList,
                                     const POINTVECTORTYPE* source) {
  POINTVECTORTYPE t;
  t.status = -1;
  // An explicit count wins over the source's, and with neither the table has 0 records.
  const std::int64_t n = nrecords ? *nrecords : source != nullptr ? source->nrecords : 0;
  make_table(t, std::move(attributeList), n);
  if (t.status != 0) {
    report_now(1000, {.routine = kPointRoutine, .message1 = "newDataTable failed"});
    return t;
  }
  // The status was 0 after the table was made; it is put back to -1 so that the returns below do
  // not pass for success.
  t.status = -1;
  if (!t.make_points()) {
    report_now(200, {.routine = kPointRoutine, .objectName = "point array"});
    return t;
  }
  // Given coordinates take precedence over `source`, which may then still have supplied the record
  // count. A `y` without `x` is not looked at.
  if (x) {
    if (!y) {
      report_now(1000, {.routine = kPointRoutine, .message1 = "If x array is provided, also need y array"});
      return t;
    }
    // Both lengths must equal n before the copy, because the loop indexes the spans without a
    // bounds check.
    if (static_cast<std::int64_t>(x->size()) != n) {
      report_now(1000, {.routine = kPointRoutine,
                        .message1 = "X array size differs from specified number of records"});
      return t;
    }
    if (static_cast<std::int64_t>(y->size()) != n) {
      report_now(1000, {.routine = kPointRoutine});
      return t;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      t.point[static_cast<size_t>(i)].x = (*x)[static_cast<size_t>(i)];
      t.point[static_cast<size_t>(i)].y = (*y)[static_cast<size_t>(i)];
    }
  } else if (source != nullptr) {
    // The shortest of the three lengths limits the copy. With a count of 10 and a source of 25 the
    // first 10 points are taken; with a count of 30 only 25 are, and the other 5 stay as
    // `make_points` left them.
    const std::int64_t m =
        std::min<std::int64_t>({source->nrecords, static_cast<std::int64_t>(source->point.size()),
                                static_cast<std::int64_t>(t.point.size())});
    for (std::int64_t i = 0; i < m; ++i) {
      t.point[static_cast<size_t>(i)].x = source->point[static_cast<size_t>(i)].x;
      t.point[static_cast<size_t>(i)].y = source->point[static_cast<size_t>(i)].y;
    }
  }
  t.status = 0;
  return t;
}

LINEVECTORTYPE newLineVectorObject(std::int32_t nrecords,
                                   std::optional<std::vector<ATTRIBUTETYPE>> attributeList,
                                   std::optional<std::span<const std::int32_t>> vertexCounts,
                                   std::optional<bool> withZ) {
  LINEVECTORTYPE t;
  const std::int32_t n = std::max(nrecords, 0);
  make_table(t, std::move(attributeList), n);
  // This constructor writes no report of its own, here or when memory runs out below; the caller
  // learns of a failure from the status.
  if (t.status != 0) return t;
  t.status = -1;
  try {
    t.segment.assign(static_cast<size_t>(n), SEGMENTTYPE());
    t.segment_allocated = true;
    if (vertexCounts && n >= 1) {
      for (std::int32_t i = 0; i < n; ++i) {
        // A missing or negative count means no vertices: 3 records with the counts 4 and -1 get 4,
        // 0 and 0.
        const std::int32_t m = static_cast<size_t>(i) < vertexCounts->size()
                                   ? std::max((*vertexCounts)[static_cast<size_t>(i)], 0)
                                   : 0;
        SEGMENTTYPE& s = t.segment[static_cast<size_t>(i)];
        s.x.assign(static_cast<size_t>(m), 0.0);
        s.y.assign(static_cast<size_t>(m), 0.0);
        // Without `withZ` the z array stays empty, and `storeVertexZ` then refuses every vertex of
        // the segment.
        if (withZ.value_or(false)) s.z.assign(static_cast<size_t>(m), 0.0);
      }
    }
  } catch (const std::bad_alloc&) {
    return t;
  }
  t.status = 0;
  return t;
}

void initializeSegment(LINEVECTORTYPE& table, std::int32_t iseg, std::int32_t n) {
  table.status = -1;
  // The record count and the length of the segment array are separate values, so the number has to
  // lie within both before it is used as an index.
  if (iseg < 1 || iseg > table.nrecords || static_cast<size_t>(iseg) > table.segment.size()) {
    report_now(1000, {.routine = kSegmentRoutine, .message1 = "Segment number outside range"});
    return;
  }
  SEGMENTTYPE& s = table.segment[static_cast<size_t>(iseg - 1)];
  // With n of 0 or less the arrays stay empty, so a later call for the same segment is still
  // accepted.
  const size_t m = static_cast<size_t>(std::max(n, 0));
  // Arrays that exist already cannot be made again.
  if (!s.col.empty()) {
    report_now(200, {.routine = kSegmentRoutine, .objectName = "segment(iseg)%col"});
    return;
  }
  if (!s.row.empty()) {
    report_now(200, {.routine = kSegmentRoutine, .objectName = "segment(iseg)%row"});
    return;
  }
  try {
    s.col.assign(m, 0);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kSegmentRoutine, .objectName = "segment(iseg)%col"});
    return;
  }
  // If this allocation fails, `col` keeps its new size, and for n above 0 a repeated call then
  // stops at the `col` test above.
  try {
    s.row.assign(m, 0);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kSegmentRoutine, .objectName = "segment(iseg)%row"});
    return;
  }
  table.status = 0;
}

void storeVertexZ(LINEVECTORTYPE& table, std::int32_t iseg, std::int32_t ivertex, double z) {
  table.status = -1;
  if (iseg < 1 || iseg > table.nrecords || static_cast<size_t>(iseg) > table.segment.size()) return;
  SEGMENTTYPE& s = table.segment[static_cast<size_t>(iseg - 1)];
  // Tested against x and z separately, since z may be empty while x has vertices: with 4 vertices
  // and no z, even vertex 1 is turned away with status -1 and no report.
  if (ivertex < 1 || static_cast<size_t>(ivertex) > s.x.size() || static_cast<size_t>(ivertex) > s.z.size())
    return;
  s.z[static_cast<size_t>(ivertex - 1)] = z;
  table.status = 0;
}

}  // namespace kestrand::sediment
