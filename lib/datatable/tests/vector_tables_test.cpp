/*
 * Exercises the point, line and polygon tables and checks three kinds of result: the status a call
 * leaves (0 on success, -1 on refusal), the sentinel a getter returns, and the exact console lines
 * of a refused call. Record, vertex and list positions passed to the methods count from 1, while
 * direct looks into `point`, `segment` and `polygon` count from 0, so record 2 is element [1].
 * Line geometry can be stored only after initializeSegments, so the line tests call it first or
 * check the refusal. Where one ConsoleCapture serves several steps, it is cleared between them so
 * that each comparison sees a single report.
 */
#include "datatable/vector_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// Builds the three lines expected for one refused call: a blank line, the routine line and the
// message indented by one space. Callers pass the bare routine name; the module suffix is added
// here.
Lines report(const std::string& routine, const std::string& message) {
  return {"", " ERROR: " + routine + " in DataTableModule", " " + message};
}

// Leaves the segment list unmade, so each test decides when initializeSegments runs. `n` becomes
// the record count that later bounds `iseg`.
LINEVECTORTYPE line_table(std::int64_t n) {
  LINEVECTORTYPE t;
  NewDataTable(t, std::nullopt, std::nullopt, n);
  return t;
}

// ---- Point tables --------------------------------------------------------------------------------

TEST(PointTable, NewObjectHoldsDefaultPointsAndListFields) {
  POINTVECTORTYPE t = newPointVectorObject(3);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.FieldCount(), 0);
  ASSERT_EQ(t.point.size(), 3u);
  for (std::int64_t i = 1; i <= 3; ++i) EXPECT_EQ(t.PointID(i), -9999);

  std::vector<ATTRIBUTETYPE> list(2);
  list[0].name = "ELEV";
  list[1].name = "AREA";
  POINTVECTORTYPE u = newPointVectorObject(3, list);
  EXPECT_EQ(u.status, 0);
  EXPECT_EQ(u.FieldCount(), 2);
  float v = 0.0f;
  u.ReadR4Value(2, 3, v);
  EXPECT_EQ(v, -9999.0f);

  // A negative count is accepted: make_points raises it to 0 before sizing the list, so the result
  // is an empty table with status 0.
  POINTVECTORTYPE w = newPointVectorObject(-4);
  EXPECT_EQ(w.status, 0);
  EXPECT_TRUE(w.point.empty());
}

// NewDataTable alone makes no points; the first setter does. When setPointID makes them, the IDs
// not set are 0; when setPointXY makes them, they keep the -9999 default.
TEST(PointTable, FirstSetterDecidesTheDefaultIDs) {
  POINTVECTORTYPE byId;
  NewDataTable(byId, std::nullopt, std::nullopt, 3);
  byId.setPointID(2, 42);
  EXPECT_EQ(byId.status, 0);
  EXPECT_EQ(byId.PointID(1), 0);
  EXPECT_EQ(byId.PointID(2), 42);

  POINTVECTORTYPE byXY;
  NewDataTable(byXY, std::nullopt, std::nullopt, 3);
  byXY.setPointXY(2, 5.0, 6.0);
  EXPECT_EQ(byXY.status, 0);
  EXPECT_EQ(byXY.PointID(1), -9999);

  // Record 4 of a three-record table is refused through status, and an ID asked for record 0 comes
  // back as the sentinel.
  byXY.setPointXY(4, 1.0, 1.0);
  EXPECT_EQ(byXY.status, -1);
  EXPECT_EQ(byXY.PointID(0), -9999);
}

TEST(PointTable, CoordinatesWithAndWithoutOffsets) {
  POINTVECTORTYPE t = newPointVectorObject(2);
  t.setPointXY(1, 100.0, 200.0);
  // 0.5 and 0.25 are exact in binary, so the sums 100.5 and 199.75 can be compared without a
  // tolerance.
  t.setPointOffset(1, 0.5, -0.25);
  double x = 0, y = 0;
  t.PointXY(1, x, y);
  EXPECT_EQ(x, 100.0);
  EXPECT_EQ(y, 200.0);
  t.PointXY(1, x, y, true);
  EXPECT_EQ(x, 100.5);
  EXPECT_EQ(y, 199.75);
  t.PointXY(3, x, y);
  EXPECT_EQ(x, -9999.0);
  EXPECT_EQ(y, -9999.0);
}

TEST(PointTable, UpstreamAndDownstreamListsKeepInsertionOrder) {
  POINTVECTORTYPE t = newPointVectorObject(4);
  EXPECT_EQ(t.UpstreamPoint(1), -1);
  EXPECT_EQ(t.UpstreamPointCount(1), 0);
  // An existing point without neighbours counts 0, while a record number out of range counts -1.
  EXPECT_EQ(t.UpstreamPointCount(0), -1);
  t.addUpstreamPoint(1, 3);
  t.addUpstreamPoint(1, 2);
  // Repeats are kept, so the list is now 3, 2, 3: position 2 holds 2 and position 4 is past the
  // end.
  t.addUpstreamPoint(1, 3);
  EXPECT_EQ(t.UpstreamPointCount(1), 3);
  EXPECT_EQ(t.UpstreamPoint(1), 3);
  EXPECT_EQ(t.UpstreamPoint(1, 2), 2);
  EXPECT_EQ(t.UpstreamPoint(1, 4), -1);
  t.addDownstreamPoint(2, 4);
  EXPECT_EQ(t.DownstreamPoint(2), 4);
  t.addDownstreamPoint(2, 5);  // beyond the table
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(t.DownstreamPoint(2, 2), -1);
}

// ---- Line tables ---------------------------------------------------------------------------------

TEST(LineTable, SegmentsCannotBeMadeTwice) {
  // With zero records the segment list is empty but still marked as allocated, which is why the
  // second call is refused.
  LINEVECTORTYPE t = line_table(0);
  t.initializeSegments();
  EXPECT_EQ(t.status, 0);
  EXPECT_TRUE(t.segment.empty());
  ConsoleCapture cap;
  t.initializeSegments();
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(), report("initializeSegments", "Segment already allocated"));
}

TEST(LineTable, SetSegmentXYRefusesASecondSet) {
  LINEVECTORTYPE t = line_table(2);
  ConsoleCapture cap;
  t.setSegmentXY(1, {0, 1}, {0, 1});
  EXPECT_EQ(cap.lines(), report("setSegmentXY", "Segments not allocated"));
  t.initializeSegments();
  cap.clear();
  t.setSegmentXY(1, {0, 1}, {0, 1});
  EXPECT_EQ(t.status, 0);
  t.setSegmentXY(1, {5}, {5});
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(), report("setSegmentXY", "Segment x-y already allocated"));
  // The refused call must leave the first vertex pair untouched.
  EXPECT_EQ(t.segment[0].x, (std::vector<double>{0, 1}));
}

TEST(LineTable, SetColRowMakesListsForEveryVertex) {
  LINEVECTORTYPE t = line_table(1);
  t.initializeSegments();
  ConsoleCapture cap;
  // Without stored x-y there is no vertex count from which to size col and row, so the call is
  // refused.
  t.setColRow(1, 1, 1, 1);
  EXPECT_EQ(cap.lines(), report("setColRow", "col and row arrays have not been allocated"));
  t.setSegmentXY(1, {0, 1, 2}, {0, 1, 2});
  cap.clear();
  t.setColRow(1, 2, 7, 8);
  EXPECT_EQ(t.status, 0);
  // Setting vertex 2 made both lists for all three vertices; the two not set hold 0.
  EXPECT_EQ(t.segment[0].col, (std::vector<std::int32_t>{0, 7, 0}));
  EXPECT_EQ(t.segment[0].row, (std::vector<std::int32_t>{0, 8, 0}));
  t.setColRow(1, 4, 1, 1);
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(), report("setColRow", "array index out of range"));
  cap.clear();
  t.setColRow(2, 1, 1, 1);
  EXPECT_EQ(cap.lines(), report("setColRow", "iseg out of range"));
}

TEST(LineTable, LengthsAcrossVerticesAndSentinels) {
  LINEVECTORTYPE t = line_table(2);
  t.initializeSegments();
  // The two steps are (3, 4) and (0, 6), so the length is 5 + 6 = 11.
  t.setSegmentXY(1, {0, 3, 3}, {0, 4, 10});
  EXPECT_EQ(t.SegmentLength(1), 11.0);
  EXPECT_EQ(t.segment[0].Length(), 11.0f);
  EXPECT_EQ(t.SegmentLength(0), -9999.0);
  EXPECT_EQ(t.SegmentLength(2), 0.0);  // no vertex
  // The first height makes the z list for every vertex, filled with 0, and the next calls
  // overwrite single entries.
  t.setVertexZ(1, 1, 0.0);
  t.setVertexZ(1, 2, 12.0);
  t.setVertexZ(1, 3, 12.0);
  EXPECT_EQ(t.status, 0);
  // The first step (3, 4, 12) has length 13; the second moves 6 in y at constant height.
  EXPECT_EQ(t.SegmentLength3D(1), 13.0 + 6.0);
  EXPECT_EQ(t.SegmentPointCount(1), 3);
  // A segment without vertices has a point count of -9999, not 0, whereas an existing segment
  // without parts has a part count of 0.
  EXPECT_EQ(t.SegmentPointCount(2), -9999);
  EXPECT_EQ(t.PartCount(1), 0);
  EXPECT_EQ(t.PartCount(3), -9999);
  EXPECT_EQ(t.SegmentPart(1, 1), -9999);
}

TEST(LineTable, ConvertLinesToMetersConvertsOnce) {
  LINEVECTORTYPE t = line_table(1);
  t.initializeSegments();
  t.setSegmentXY(1, {1000.0}, {-1000.0});
  t.xmax = 1000.0;
  t.ConvertLinesToMeters();
  // The second call must change nothing, or the values below would be scaled twice.
  t.ConvertLinesToMeters();
  EXPECT_TRUE(t.convertedToMeters);
  // The expected figure is 1000 times 0.3048 rounded to single precision; a double factor would
  // give 304.8 and fail here.
  EXPECT_EQ(t.xmax, 304.80000376701355);
  EXPECT_EQ(t.segment[0].x[0], 304.80000376701355);
  EXPECT_EQ(t.segment[0].y[0], -304.80000376701355);
}

TEST(LineTable, NodeListsGrowToThePositionGiven) {
  LINEVECTORTYPE t = line_table(2);
  // Before the segments are made, even a valid record number yields the sentinel.
  EXPECT_EQ(t.LineStartNode(1), -9999);
  t.initializeSegments();
  t.SetLineStartNode(1, 11);
  t.SetLineEndNode(1, 12);
  // Writing position 3 grows the list from {12} to {12, -9999, 14}.
  t.SetLineEndNode(1, 14, 3);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.LineStartNode(1), 11);
  EXPECT_EQ(t.LineEndNode(1), 12);
  EXPECT_EQ(t.segment[0].endNode.size(), 3u);
  EXPECT_EQ(t.segment[0].endNode[2], 14);
  EXPECT_EQ(t.LineEndNode(2), -9999);
}

TEST(LineTable, CopyOutGettersGiveFreshLists) {
  LINEVECTORTYPE t = line_table(1);
  t.initializeSegments();
  t.setSegmentXY(1, {1, 2}, {3, 4});
  // The outputs start with stale values of another length, so the test shows that they are
  // replaced, not appended to.
  std::vector<double> xs{9, 9, 9}, ys;
  t.Vertices(1, xs, ys);
  EXPECT_EQ(xs, (std::vector<double>{1, 2}));
  EXPECT_EQ(ys, (std::vector<double>{3, 4}));
  std::vector<std::int32_t> cols{5}, rows{5};
  t.ColsRows(1, cols, rows);
  EXPECT_TRUE(cols.empty());
  EXPECT_TRUE(rows.empty());
  t.SetVertexIDs(1, {7, 8}, {9, 10});
  EXPECT_EQ(t.segment[0].vertexID2, (std::vector<std::int64_t>{9, 10}));
}

// ---- Polygons and record flags -------------------------------------------------------------------

TEST(PolygonTable, PartsFromOneAndInvertedBoxOutOfRange) {
  // Ring positions are stored from 0 and handed out from 1.
  POLYGONTYPE g;
  g.ring = {0, 5};
  std::vector<std::int32_t> parts;
  g.PolyParts(parts);
  EXPECT_EQ(parts, (std::vector<std::int32_t>{1, 6}));

  POLYVECTORTYPE t;
  NewDataTable(t, std::nullopt, std::nullopt, 1);
  double xmin, xmax, ymin, ymax;
  // Record 2 lies beyond this one-record table, so the box comes back inverted: minima at the
  // largest double, maxima at 0.
  t.PolyExtent(2, xmin, xmax, ymin, ymax);
  EXPECT_EQ(xmin, 1.7976931348623157e308);
  EXPECT_EQ(ymin, 1.7976931348623157e308);
  EXPECT_EQ(xmax, 0.0);
  EXPECT_EQ(ymax, 0.0);
}

// Calls go through base pointers, so each must reach the override of the table's own type; the
// direct looks at the end confirm where the flag was stored.
TEST(RecordFlags, StoredInTheGeometryOfEachTableType) {
  POINTVECTORTYPE p = newPointVectorObject(2);
  LINEVECTORTYPE l = line_table(2);
  l.initializeSegments();
  POLYVECTORTYPE g;
  NewDataTable(g, std::nullopt, std::nullopt, 2);
  // The polygon list is sized by hand because a flag for a record without a polygon entry is
  // dropped.
  g.polygon.resize(2);
  g.polygon_allocated = true;
  std::vector<DATATABLETYPE*> tables{&p, &l, &g};
  ConsoleCapture cap;
  for (DATATABLETYPE* t : tables) {
    // Records 0 and 3 lie outside these two-record tables; they are ignored without a report, as
    // the empty capture confirms.
    t->setRecordFlag(0, true);
    t->setRecordFlag(3, true);
    t->setRecordFlag(2, true);
    EXPECT_FALSE(t->record_flag(1));
    EXPECT_TRUE(t->record_flag(2));
    EXPECT_TRUE(t->has_record_flags());
  }
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_TRUE(l.segment[1].flag);
  EXPECT_TRUE(g.polygon[1].flag);
  EXPECT_TRUE(p.point[1].flag);
}

// Destroying a table must release geometry, fields and the allocated mark together; a mark left
// set would make the second initializeSegments fail.
TEST(Destroyers, LeaveAnEmptyTableThatCanBeFilledAgain) {
  std::vector<ATTRIBUTETYPE> list(1);
  list[0].name = "ID";
  POINTVECTORTYPE p = newPointVectorObject(3, list);
  p.DestroyPointVector();
  EXPECT_EQ(p.RecordCount(), 0);
  EXPECT_EQ(p.FieldCount(), 0);
  EXPECT_TRUE(p.point.empty());

  LINEVECTORTYPE l = line_table(2);
  l.initializeSegments();
  l.DestroyLineVector();
  EXPECT_EQ(l.RecordCount(), 0);
  l.initializeSegments();  // may be made again
  EXPECT_EQ(l.status, 0);

  POLYVECTORTYPE g;
  NewDataTable(g, std::nullopt, list, 2);
  // Set by hand to show that the destroyer returns it to 0 along with the fields.
  g.IDfield = 1;
  g.DestroyPolyVector();
  EXPECT_EQ(g.FieldCount(), 0);
  EXPECT_EQ(g.IDfield, 0);
}

}  // namespace
}  // namespace kestrand
