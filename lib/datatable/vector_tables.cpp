/*
 * Keeps the geometry of point, line and polygon tables in vectors indexed by record, beside the
 * fields held by the base table. Positions from callers count from 1; has_point, has_segment and
 * has_polygon test a record number against both nrecords and the vector's size before at() turns
 * it into an index. Setters that report through status put -1 there on entry and 0 as their last
 * step, so any early return leaves a failure behind; the flag setters leave status alone. Points
 * are made on demand by setPointXY or setPointID, while line tables need initializeSegments and
 * then setSegmentXY before vertex data can be added.
 */
#include "datatable/vector_tables.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "datatable/table_open.h"

namespace kestrand {

namespace {

// These routine names are printed in the reports, and the tests compare the printed text exactly,
// so a change of wording here is a change of behaviour.
constexpr const char* kInitializeSegments = "initializeSegments in DataTableModule";
constexpr const char* kSetSegmentXY = "setSegmentXY in DataTableModule";
constexpr const char* kSetColRow = "setColRow in DataTableModule";
constexpr const char* kSetVertexZ = "setVertexZ in DataTableModule";
constexpr const char* kVertices = "Vertices in DataTableModule";
constexpr const char* kColsRows = "ColsRows in DataTableModule";
constexpr const char* kPolyVertices = "PolyVertices in DataTableModule";
constexpr const char* kPolyParts = "PolyParts in DataTableModule";
constexpr const char* kNewPointVectorObject = "newPointVectorObject in DataTableModule";

// Marks missing IDs, nodes, counts and parts. The upstream and downstream lookups answer with -1
// instead.
constexpr std::int32_t kMissing = -9999;
constexpr double kMissingReal = -9999.0;

// Checks nothing: 0 would wrap to the largest size_t, so callers must test the number first.
inline size_t at(std::int64_t i) {
  return static_cast<size_t>(i - 1);
}

// Copies two source lists into two output lists, the count taken from the first source; each
// output is emptied again when its own source is absent. False when the outputs cannot be made.
template <typename T>
bool copy_pair(const std::vector<T>& a, const std::vector<T>& b, std::vector<T>& outA, std::vector<T>& outB) {
  // The outputs must not be the source lists themselves, because they are emptied before the
  // sources are read.
  outA.clear();
  outB.clear();
  const size_t n = a.size();
  if (n == 0) return true;
  try {
    outA.assign(a.begin(), a.end());
    // `b` is cut to the length of `a` but not padded: lengths 2 and 5 give 2 and 2, lengths 3 and
    // 2 give 3 and 2.
    if (!b.empty()) outB.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
  } catch (const std::exception&) {
    // Both are emptied so that a failure on the second list does not leave half a pair.
    outA.clear();
    outB.clear();
    return false;
  }
  return true;
}

// 2-D (or, with z, 3-D) length of a polyline, vertex to vertex across part boundaries.
double polyline_length(const SEGMENTTYPE& s, bool withZ) {
  const size_t n = s.x.size();
  // A single vertex has no length, and a y list shorter than x would be read past its end in the
  // loop below.
  if (n < 2 || s.y.size() < n) return 0.0;
  // Heights count only if every vertex has one; otherwise the 3-D length falls back to the 2-D
  // one.
  const bool z = withZ && s.z.size() >= n;
  double sum = 0.0;
  for (size_t k = 1; k < n; ++k) {
    const double dx = s.x[k] - s.x[k - 1];
    const double dy = s.y[k] - s.y[k - 1];
    const double dz = z ? s.z[k] - s.z[k - 1] : 0.0;
    sum += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return sum;
}

// Stores `node` at position n (1-based) of a node list, growing it to n entries; positions a
// grow skips over hold -9999.
void set_node(std::vector<std::int64_t>& list, std::int64_t node, std::int32_t n) {
  // Needs n of at least 1, since a negative value would become a huge size. The list never
  // shrinks: position 4 of an empty list gives three -9999 entries and then the node.
  if (list.size() < static_cast<size_t>(n)) list.resize(static_cast<size_t>(n), kMissing);
  list[static_cast<size_t>(n - 1)] = node;
}

}  // namespace

// ---- SEGMENTTYPE and POLYGONTYPE ---------------------------------------------------------------

void SEGMENTTYPE::Vertices(std::vector<double>& xs, std::vector<double>& ys) const {
  if (!copy_pair(x, y, xs, ys)) report_allocation(kVertices, "x,y arrays");
}

// A segment without col entries yields two empty lists and no report, since copy_pair counts that
// as success.
void SEGMENTTYPE::ColsRows(std::vector<std::int32_t>& cols, std::vector<std::int32_t>& rows) const {
  if (!copy_pair(col, row, cols, rows)) report_allocation(kColsRows, "cols rows arrays");
}

// The sum is formed in double and narrowed once at the end; SegmentLength returns the same sum
// unnarrowed.
float SEGMENTTYPE::Length() const {
  return static_cast<float>(polyline_length(*this, false));
}

void POLYGONTYPE::PolyVertices(std::vector<double>& xs, std::vector<double>& ys) const {
  if (!copy_pair(x, y, xs, ys)) report_allocation(kPolyVertices, "x,y arrays");
}

// Shifts the stored ring positions to count from 1, so a stored 7 comes out as 8. A polygon
// without rings gives an empty list.
void POLYGONTYPE::PolyParts(std::vector<std::int32_t>& parts) const {
  parts.clear();
  if (ring.empty()) return;
  try {
    parts.resize(ring.size());
  } catch (const std::exception&) {
    parts.clear();
    report_allocation(kPolyParts, "ring");
    return;
  }
  for (size_t k = 0; k < ring.size(); ++k) parts[k] = ring[k] + 1;
}

// ---- POINTVECTORTYPE ---------------------------------------------------------------------------

bool POINTVECTORTYPE::make_points() {
  try {
    point.assign(static_cast<size_t>(std::max<std::int64_t>(nrecords, 0)), POINTTYPE{});
  } catch (const std::exception&) {
    point.clear();
    return false;
  }
  point_allocated = true;
  return true;
}

// The test against nrecords is not enough by itself, because the list stays empty until
// make_points has run.
bool POINTVECTORTYPE::has_point(std::int64_t i) const {
  return i >= 1 && i <= nrecords && static_cast<std::uint64_t>(i) <= point.size();
}

void POINTVECTORTYPE::setPointXY(std::int64_t i, double x, double y) {
  status = -1;
  // The range is tested before the points are made, so a bad record number does not cause an
  // allocation.
  if (i < 1 || i > nrecords) return;
  if (!point_allocated && !make_points()) return;
  if (!has_point(i)) return;
  point[at(i)].x = x;
  point[at(i)].y = y;
  status = 0;
}

void POINTVECTORTYPE::setPointID(std::int64_t i, std::int64_t id) {
  status = -1;
  if (i < 1 || i > nrecords) return;
  if (!point_allocated) {
    if (!make_points()) return;
    // Only the call that makes the list sets the IDs to 0. If setPointXY or newPointVectorObject
    // made it earlier, the other IDs stay at -9999.
    for (POINTTYPE& p : point) p.ID = 0;
  }
  if (!has_point(i)) return;
  point[at(i)].ID = id;
  status = 0;
}

// Unlike setPointXY, this does not make the points: an offset given before they exist is refused
// with status -1.
void POINTVECTORTYPE::setPointOffset(std::int64_t i, double xOffset, double yOffset) {
  status = -1;
  if (!has_point(i)) return;
  point[at(i)].xOffset = xOffset;
  point[at(i)].yOffset = yOffset;
  status = 0;
}

// A bad record number is ignored and status keeps its earlier value.
void POINTVECTORTYPE::setPointFlag(std::int64_t i, bool flag) {
  if (has_point(i)) point[at(i)].flag = flag;
}

// Offsets are added to the returned values only when `withOffsets` is given and true; the stored
// coordinates do not change.
void POINTVECTORTYPE::PointXY(std::int64_t i, double& x, double& y, std::optional<bool> withOffsets) const {
  if (!has_point(i)) {
    x = kMissingReal;
    y = kMissingReal;
    return;
  }
  const POINTTYPE& p = point[at(i)];
  x = p.x;
  y = p.y;
  if (withOffsets.value_or(false)) {
    x += p.xOffset;
    y += p.yOffset;
  }
}

std::int64_t POINTVECTORTYPE::PointID(std::int64_t i) const {
  return has_point(i) ? point[at(i)].ID : kMissing;
}

// `j` is checked only for range, so it may repeat an earlier entry or equal `i`. The link is
// one-sided: adding 3 upstream of 1 does not put 1 in the downstream list of 3.
void POINTVECTORTYPE::addUpstreamPoint(std::int64_t i, std::int64_t j) {
  status = -1;
  if (!has_point(i) || j < 1 || j > nrecords) return;
  point[at(i)].upstream.push_back(j);
  status = 0;
}

void POINTVECTORTYPE::addDownstreamPoint(std::int64_t i, std::int64_t j) {
  status = -1;
  if (!has_point(i) || j < 1 || j > nrecords) return;
  point[at(i)].downstream.push_back(j);
  status = 0;
}

std::int32_t POINTVECTORTYPE::UpstreamPointCount(std::int64_t i) const {
  if (!has_point(i)) return -1;
  return static_cast<std::int32_t>(point[at(i)].upstream.size());
}

// Without `n` the first neighbour is returned. -1 covers both a bad point and a position past the
// end; UpstreamPointCount tells them apart, giving -1 only for a bad point.
std::int64_t POINTVECTORTYPE::UpstreamPoint(std::int64_t i, std::optional<std::int32_t> n) const {
  if (!has_point(i)) return -1;
  const auto& list = point[at(i)].upstream;
  const std::int32_t k = n.value_or(1);
  if (k < 1 || static_cast<size_t>(k) > list.size()) return -1;
  return list[static_cast<size_t>(k - 1)];
}

std::int64_t POINTVECTORTYPE::DownstreamPoint(std::int64_t i, std::optional<std::int32_t> n) const {
  if (!has_point(i)) return -1;
  const auto& list = point[at(i)].downstream;
  const std::int32_t k = n.value_or(1);
  if (k < 1 || static_cast<size_t>(k) > list.size()) return -1;
  return list[static_cast<size_t>(k - 1)];
}

void POINTVECTORTYPE::setRecordFlag(std::int64_t irec, bool flag) {
  setPointFlag(irec, flag);
}

bool POINTVECTORTYPE::record_flag(std::int64_t irec) const {
  return has_point(irec) && point[at(irec)].flag;
}

void POINTVECTORTYPE::DestroyPointVector() {
  point.clear();
  point.shrink_to_fit();
  // If the mark stayed set, a later setPointXY on a refilled table would skip make_points and then
  // fail in has_point.
  point_allocated = false;
  ReleaseFields();
}

// The table is returned on failure too, so callers must read its status before using it.
POINTVECTORTYPE newPointVectorObject(std::optional<std::int64_t> n,
                                     std::optional<std::vector<ATTRIBUTETYPE>> attributeList) {
  POINTVECTORTYPE t;
  t.status = -1;
  const std::int64_t count = n.value_or(0);
  if (attributeList)
    NewDataTable(t, std::nullopt, std::move(attributeList), count);
  else
    NewDataTable(t, std::nullopt, std::nullopt, count);
  if (t.status != 0) {
    report_message(kNewPointVectorObject, "newDataTable failed");
    return t;
  }
  // Status is 0 at this point, so it goes back to -1 until the points exist as well.
  t.status = -1;
  if (!t.make_points()) {
    report_allocation(kNewPointVectorObject, "point array");
    return t;
  }
  t.status = 0;
  return t;
}

// ---- LINEVECTORTYPE ----------------------------------------------------------------------------

bool LINEVECTORTYPE::has_segment(std::int64_t iseg) const {
  return iseg >= 1 && iseg <= nrecords && static_cast<std::uint64_t>(iseg) <= segment.size();
}

// Works once per table until DestroyLineVector clears the mark. The mark, not the list size,
// decides, so a table with no records also refuses a second call.
void LINEVECTORTYPE::initializeSegments() {
  status = -1;
  if (segment_allocated) {
    report_message(kInitializeSegments, "Segment already allocated");
    return;
  }
  try {
    segment.assign(static_cast<size_t>(std::max<std::int64_t>(nrecords, 0)), SEGMENTTYPE{});
  } catch (const std::exception&) {
    segment.clear();
    report_allocation(kInitializeSegments, "Segment");
    return;
  }
  segment_allocated = true;
  status = 0;
}

void LINEVECTORTYPE::setSegmentXY(std::int64_t iseg, const std::vector<double>& xs,
                                  const std::vector<double>& ys) {
  status = -1;
  // A bad record number shows only in status, while the refusals after it also print a report.
  if (iseg < 1 || iseg > nrecords) return;
  if (!segment_allocated || !has_segment(iseg)) {
    report_message(kSetSegmentXY, "Segments not allocated");
    return;
  }
  SEGMENTTYPE& s = segment[at(iseg)];
  // The test looks at x alone, so storing an empty list leaves the segment open for another call.
  if (!s.x.empty()) {
    report_message(kSetSegmentXY, "Segment x-y already allocated");
    return;
  }
  try {
    s.x = xs;
    s.y = ys;
  } catch (const std::exception&) {
    // Clearing both lists lets a later call try again; a filled x would be refused as already
    // allocated.
    s.x.clear();
    s.y.clear();
    report_allocation(kSetSegmentXY, "segment%x-y arrays");
    return;
  }
  status = 0;
}

void LINEVECTORTYPE::setColRow(std::int64_t iseg, std::int32_t n, std::int32_t col, std::int32_t row) {
  status = -1;
  if (iseg < 1 || iseg > nrecords) {
    report_message(kSetColRow, "iseg out of range");
    return;
  }
  if (!segment_allocated || !has_segment(iseg)) {
    report_message(kSetColRow, "segment has not been allocated");
    return;
  }
  SEGMENTTYPE& s = segment[at(iseg)];
  // The first call for a segment sizes both lists from its vertex count and fills them with 0;
  // later calls reuse them.
  if (s.col.empty()) {
    if (s.x.empty()) {
      report_message(kSetColRow, "col and row arrays have not been allocated");
      return;
    }
    s.col.assign(s.x.size(), 0);
    s.row.assign(s.x.size(), 0);
  }
  // This comes after the lists are made, so a first call with a bad `n` fails but still leaves
  // them filled with 0.
  if (n < 1 || static_cast<size_t>(n) > s.col.size() || static_cast<size_t>(n) > s.row.size()) {
    report_message(kSetColRow, "array index out of range");
    return;
  }
  s.col[static_cast<size_t>(n - 1)] = col;
  s.row[static_cast<size_t>(n - 1)] = row;
  status = 0;
}

// Overwrites existing vertices only; it cannot lengthen a segment, and vertices must first be
// stored by other means such as setSegmentXY.
void LINEVECTORTYPE::setVertexXY(std::int64_t iseg, std::int32_t n, double x, double y) {
  status = -1;
  if (!has_segment(iseg)) return;
  SEGMENTTYPE& s = segment[at(iseg)];
  if (n < 1 || static_cast<size_t>(n) > s.x.size() || static_cast<size_t>(n) > s.y.size()) return;
  s.x[static_cast<size_t>(n - 1)] = x;
  s.y[static_cast<size_t>(n - 1)] = y;
  status = 0;
}

void LINEVECTORTYPE::setVertexZ(std::int32_t iseg, std::int32_t n, double z) {
  status = -1;
  if (!has_segment(iseg)) return;
  SEGMENTTYPE& s = segment[at(iseg)];
  if (n < 1 || static_cast<size_t>(n) > s.x.size()) return;
  // A z list whose length differs from x is remade with 0 at every vertex, which discards the
  // heights it held.
  if (s.z.size() != s.x.size()) {
    try {
      s.z.assign(s.x.size(), 0.0);
    } catch (const std::exception&) {
      s.z.clear();
      report_allocation(kSetVertexZ, "z array");
      return;
    }
  }
  s.z[static_cast<size_t>(n - 1)] = z;
  status = 0;
}

void LINEVECTORTYPE::SetVertexIDs(std::int64_t iseg, const std::vector<std::int64_t>& ids1,
                                  const std::vector<std::int64_t>& ids2) {
  status = -1;
  if (!has_segment(iseg)) return;
  SEGMENTTYPE& s = segment[at(iseg)];
  const size_t n = s.x.size();
  if (s.vertexID1.size() != n) s.vertexID1.assign(n, 0);
  if (s.vertexID2.size() != n) s.vertexID2.assign(n, 0);
  // Surplus ids are dropped, and vertices without a new id keep their earlier one, or 0 in a new
  // list: ids {7, 8} on three fresh vertices give {7, 8, 0}.
  std::copy_n(ids1.begin(), std::min(n, ids1.size()), s.vertexID1.begin());
  std::copy_n(ids2.begin(), std::min(n, ids2.size()), s.vertexID2.begin());
  status = 0;
}

void LINEVECTORTYPE::SetLineStartNode(std::int64_t iseg, std::int64_t node, std::optional<std::int32_t> n) {
  status = -1;
  const std::int32_t k = n.value_or(1);
  // The test on k protects set_node, which relies on a position of at least 1.
  if (!has_segment(iseg) || k < 1) return;
  set_node(segment[at(iseg)].startNode, node, k);
  status = 0;
}

void LINEVECTORTYPE::SetLineEndNode(std::int64_t iseg, std::int64_t node, std::optional<std::int32_t> n) {
  status = -1;
  const std::int32_t k = n.value_or(1);
  if (!has_segment(iseg) || k < 1) return;
  set_node(segment[at(iseg)].endNode, node, k);
  status = 0;
}

// Reads position 1 only. If only position 2 was ever set, the front entry is the filler, so the
// answer is still -9999.
std::int64_t LINEVECTORTYPE::LineStartNode(std::int64_t iseg) const {
  if (!has_segment(iseg) || segment[at(iseg)].startNode.empty()) return kMissing;
  return segment[at(iseg)].startNode.front();
}

std::int64_t LINEVECTORTYPE::LineEndNode(std::int64_t iseg) const {
  if (!has_segment(iseg) || segment[at(iseg)].endNode.empty()) return kMissing;
  return segment[at(iseg)].endNode.front();
}

void LINEVECTORTYPE::setSegmentFlag(std::int64_t i, bool flag) {
  if (has_segment(i)) segment[at(i)].flag = flag;
}

// -9999 means a bad record number, while 0 is a genuine result for a segment with fewer than two
// vertices.
double LINEVECTORTYPE::SegmentLength(std::int32_t iseg) const {
  if (!has_segment(iseg)) return kMissingReal;
  return polyline_length(segment[at(iseg)], false);
}

// Equals SegmentLength as long as the segment has no complete set of heights.
double LINEVECTORTYPE::SegmentLength3D(std::int32_t iseg) const {
  if (!has_segment(iseg)) return kMissingReal;
  return polyline_length(segment[at(iseg)], true);
}

// A segment without vertices also answers -9999, so test for the sentinel before adding counts up.
std::int32_t LINEVECTORTYPE::SegmentPointCount(std::int64_t iseg) const {
  if (!has_segment(iseg) || segment[at(iseg)].x.empty()) return kMissing;
  return static_cast<std::int32_t>(segment[at(iseg)].x.size());
}

std::int32_t LINEVECTORTYPE::PartCount(std::int64_t iseg) const {
  if (!segment_allocated || iseg < 1 || iseg > RecordCount() ||
      static_cast<std::uint64_t>(iseg) > segment.size())
    return kMissing;
  return static_cast<std::int32_t>(segment[at(iseg)].parts.size());
}

// -9999 stands for a bad record as well as a part number outside 1 to PartCount.
std::int32_t LINEVECTORTYPE::SegmentPart(std::int64_t iseg, std::int32_t n) const {
  if (!segment_allocated || iseg < 1 || iseg > RecordCount() ||
      static_cast<std::uint64_t>(iseg) > segment.size())
    return kMissing;
  const auto& parts = segment[at(iseg)].parts;
  if (n < 1 || static_cast<size_t>(n) > parts.size()) return kMissing;
  return parts[static_cast<size_t>(n - 1)];
}

void LINEVECTORTYPE::Vertices(std::int64_t iseg, std::vector<double>& xs, std::vector<double>& ys) const {
  // The outputs are emptied for a bad record number, so a caller reusing its lists does not read
  // the previous segment's vertices.
  if (!has_segment(iseg)) {
    xs.clear();
    ys.clear();
    return;
  }
  segment[at(iseg)].Vertices(xs, ys);
}

void LINEVECTORTYPE::ColsRows(std::int64_t iseg, std::vector<std::int32_t>& cols,
                              std::vector<std::int32_t>& rows) const {
  if (!has_segment(iseg)) {
    cols.clear();
    rows.clear();
    return;
  }
  segment[at(iseg)].ColsRows(cols, rows);
}

void LINEVECTORTYPE::ConvertLinesToMeters() {
  // Without this guard a second call would scale the coordinates again.
  if (convertedToMeters) return;
  xmin *= kFeetToMetresR4;
  xmax *= kFeetToMetresR4;
  ymin *= kFeetToMetresR4;
  ymax *= kFeetToMetresR4;
  // Taking the smaller of the two counts keeps the loop inside the list even when segments have
  // not been made.
  const std::int64_t n = std::min<std::int64_t>(RecordCount(), static_cast<std::int64_t>(segment.size()));
  for (std::int64_t i = 0; i < n; ++i) {
    SEGMENTTYPE& s = segment[static_cast<size_t>(i)];
    for (double& v : s.x) v *= kFeetToMetresR4;
    for (double& v : s.y) v *= kFeetToMetresR4;
  }
  convertedToMeters = true;
}

void LINEVECTORTYPE::setRecordFlag(std::int64_t irec, bool flag) {
  setSegmentFlag(irec, flag);
}

bool LINEVECTORTYPE::record_flag(std::int64_t irec) const {
  return has_segment(irec) && segment[at(irec)].flag;
}

void LINEVECTORTYPE::DestroyLineVector() {
  segment.clear();
  segment.shrink_to_fit();
  // Clearing the mark is what allows initializeSegments to run again on this table.
  segment_allocated = false;
  ReleaseFields();
}

// ---- POLYVECTORTYPE ----------------------------------------------------------------------------

bool POLYVECTORTYPE::has_polygon(std::int64_t i) const {
  return i >= 1 && i <= nrecords && static_cast<std::uint64_t>(i) <= polygon.size();
}

void POLYVECTORTYPE::PolyExtent(std::int64_t i, double& xmin_out, double& xmax_out, double& ymin_out,
                                double& ymax_out) const {
  // A polygon without vertices is answered like a bad record. The largest double as minimum leaves
  // a running minimum over several polygons unchanged.
  if (!has_polygon(i) || polygon[at(i)].x.empty()) {
    xmin_out = kLargestReal;
    ymin_out = kLargestReal;
    xmax_out = 0.0;
    ymax_out = 0.0;
    return;
  }
  // The box is the one stored with the polygon; it is not worked out from the vertices here.
  const POLYGONTYPE& p = polygon[at(i)];
  xmin_out = p.xmin;
  xmax_out = p.xmax;
  ymin_out = p.ymin;
  ymax_out = p.ymax;
}

// A flag for a record without a polygon entry is dropped, and status does not show it.
void POLYVECTORTYPE::setRecordFlag(std::int64_t irec, bool flag) {
  if (has_polygon(irec)) polygon[at(irec)].flag = flag;
}

bool POLYVECTORTYPE::record_flag(std::int64_t irec) const {
  return has_polygon(irec) && polygon[at(irec)].flag;
}

// With the list emptied, has_polygon refuses every record, so a later PolyExtent gives the
// inverted box until polygons are stored again.
void POLYVECTORTYPE::DestroyPolyVector() {
  polygon.clear();
  polygon.shrink_to_fit();
  polygon_allocated = false;
  ReleaseFields();
}

}  // namespace kestrand
