/*
 * Checks the point and line vector constructors, and the two routines that change a line vector
 * afterwards, by the status they leave (0 or -1) and by the text they print. Expected reports are
 * compared as whole line lists, so a changed word or an extra blank line fails a test. In the line
 * vector test the same objects pass from step to step, so the order of its calls matters.
 */
#include "variants/sediment/table_constructors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;

ATTRIBUTETYPE field(const char* name) {
  ATTRIBUTETYPE a;
  a.name = name;
  a.type = "R4";
  return a;
}

TEST(SedimentNewPointVectorObject, CountsCoordinatesAndSources) {
  ConsoleCapture cap;
  POINTVECTORTYPE empty = newPointVectorObject();
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.nrecords, 0);
  EXPECT_EQ(empty.nfields, 0);

  const std::vector<double> x3 = {1, 2, 3}, y3 = {4, 5, 6}, x4 = {1, 2, 3, 4}, y4 = {4, 5, 6, 7};
  POINTVECTORTYPE p = newPointVectorObject(3, x3, y3, std::vector<ATTRIBUTETYPE>{field("A")});
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.nfields, 1);
  ASSERT_EQ(p.point.size(), 3u);
  EXPECT_EQ(p.point[2].x, 3.0);
  EXPECT_EQ(p.point[2].y, 6.0);
  EXPECT_TRUE(cap.lines().empty()) << cap.text();

  // With a source vector and a count of 2, the first two of its three points are taken; the call
  // below gives no count and gets all 3.
  POINTVECTORTYPE copy = newPointVectorObject(2, std::nullopt, std::nullopt, std::nullopt, &p);
  ASSERT_EQ(copy.point.size(), 2u);
  EXPECT_EQ(copy.point[1].x, 2.0);
  POINTVECTORTYPE all = newPointVectorObject(std::nullopt, std::nullopt, std::nullopt, std::nullopt, &p);
  EXPECT_EQ(all.nrecords, 3);

  ConsoleCapture each;
  for (const std::vector<double>* xs : {&x4}) {
    POINTVECTORTYPE bad = newPointVectorObject(3, *xs, y4);
    EXPECT_EQ(bad.status, -1);
    // Reading point[0] after the failure relies on the points being allocated before the size of x
    // is checked.
    EXPECT_EQ(bad.point[0].x, 0.0);  // no point set
  }
}

TEST(SedimentNewPointVectorObject, FailureReports) {
  const std::vector<double> x3 = {1, 2, 3}, x4 = {1, 2, 3, 4}, y4 = {4, 5, 6, 7};
  const Lines head = {"", " ERROR: newPointVectorObject in DataTableModule"};
  // Builds a full report from the shared heading; the blank put before each line matches the one
  // that starts a printed line.
  auto with = [&](Lines body) {
    Lines l = head;
    for (auto& b : body) l.push_back(" " + b);
    return l;
  };
  {
    ConsoleCapture cap;
    EXPECT_EQ(newPointVectorObject(3, x4, y4).status, -1);
    EXPECT_EQ(cap.lines(), with({"X array size differs from specified number of records"}));
  }
  {
    ConsoleCapture cap;
    EXPECT_EQ(newPointVectorObject(3, x3).status, -1);
    EXPECT_EQ(cap.lines(), with({"If x array is provided, also need y array"}));
  }
  {
    ConsoleCapture cap;
    EXPECT_EQ(newPointVectorObject(3, x3, y4).status, -1);
    // Here x fits and y has 4 values for 3 records: the heading stands alone, with no message line
    // after it.
    EXPECT_EQ(cap.lines(), head);
  }
  {
    ConsoleCapture cap;
    // The empty attribute list fails in the inner table constructor, which reports first; the
    // point vector constructor then adds its own report.
    EXPECT_EQ(newPointVectorObject(3, std::nullopt, std::nullopt, std::vector<ATTRIBUTETYPE>{}).status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: NewDataTable in TabularDataModule", " Attribute list has zero entries", "",
                     " ERROR: newPointVectorObject in DataTableModule", " newDataTable failed"}));
  }
}

TEST(SedimentNewLineVectorObject, SegmentsColumnsAndElevations) {
  // Four vertices for the first segment and none for the second, which leaves segment 2 free to be
  // initialized further down.
  const std::vector<std::int32_t> counts = {4, 0};
  LINEVECTORTYPE t = newLineVectorObject(2, std::nullopt, counts);
  ASSERT_EQ(t.status, 0);
  ASSERT_EQ(t.segment.size(), 2u);
  EXPECT_EQ(t.segment[0].x.size(), 4u);
  EXPECT_EQ(t.segment[0].y.size(), 4u);
  EXPECT_TRUE(t.segment[0].z.empty());
  EXPECT_TRUE(t.segment[1].x.empty());
  LINEVECTORTYPE z = newLineVectorObject(2, std::vector<ATTRIBUTETYPE>{field("A")}, counts, true);
  EXPECT_EQ(z.segment[0].z.size(), 4u);
  EXPECT_EQ(z.nfields, 1);
  EXPECT_EQ(newLineVectorObject(-3).segment.size(), 0u);

  // Segment and vertex numbers start at 1, so segment 1, vertex 4 lands in segment[0].z[3].
  storeVertexZ(z, 1, 4, 12.5);
  EXPECT_EQ(z.status, 0);
  EXPECT_EQ(z.segment[0].z[3], 12.5);
  // Vertices 0 and 5 lie just outside 1 to 4, segment 3 is past the last one, and segment 2 has no
  // vertices.
  for (auto [seg, vtx] : {std::pair{1, 0}, std::pair{1, 5}, std::pair{3, 1}, std::pair{2, 1}}) {
    storeVertexZ(z, seg, vtx, 1.0);
    EXPECT_EQ(z.status, -1) << seg << " " << vtx;
  }
  storeVertexZ(t, 1, 1, 1.0);  // no z array
  EXPECT_EQ(t.status, -1);

  const Lines head = {"", " ERROR: initializeSegment in DataTableModule"};
  for (int seg : {0, 3}) {
    ConsoleCapture cap;
    initializeSegment(t, seg, 5);
    EXPECT_EQ(t.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: initializeSegment in DataTableModule", " Segment number outside range"}));
  }
  ConsoleCapture cap;
  initializeSegment(t, 2, 5);
  // The calls before this left the status at -1, so a successful call must set it back to 0.
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.segment[1].col.size(), 5u);
  EXPECT_EQ(t.segment[1].row.size(), 5u);
  // Segment 2 now has its 5 vertices, and initializing it again is refused at the col array
  // instead of replacing the data.
  initializeSegment(t, 2, 5);
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: initializeSegment in DataTableModule",
                                " Unable to allocate memory for object", " segment(iseg)%col"}));
}

}  // namespace
}  // namespace kestrand::sediment
