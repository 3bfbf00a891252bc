// The road-node table: exact end points make nodes, junctions and loops, repeated segments are
// skipped, zero-length segments make a node its own neighbour, and road changes are marked by road
// record or by road ID values.
#include "pashtel/road_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "inputfile/field_entry.h"
#include "pashtel/tests/pashtel_fixture.h"
#include "tests/support/console_capture.h"

namespace kestrand::pashtel {
namespace {

using kestrand::testing::ConsoleCapture;

ROADSEGMENT_TYPE segment(double x1, double y1, double x2, double y2, std::int64_t record = 1) {
  ROADSEGMENT_TYPE s;
  s.x[0] = x1;
  s.y[0] = y1;
  s.x[1] = x2;
  s.y[1] = y2;
  s.roadRecord = record;
  s.elev1 = static_cast<float>(x1);
  s.elev2 = static_cast<float>(x2);
  return s;
}

// Builds the nodes and neighbours of `segs` on a 10 x 10 frame of 10 m cells.
void build(RoadRun& run, std::vector<ROADSEGMENT_TYPE> segs) {
  run.dem.SetHeader(10, 10, 0.0, 0.0, 10.0);
  run.cellSegments = std::move(segs);
  ConsoleCapture quiet;
  BuildRoadNodes(run);
  IdentifyNeighbors(run);
}

std::vector<std::int64_t> sorted(std::vector<std::int64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(RoadNodes, JunctionLoopAndNearlyEqualEnds) {
  RoadRun run;
  // A T: two segments of one road meet at (20, 20), a third road ends there.
  build(run, {segment(10, 20, 20, 20, 1), segment(20, 20, 30, 20, 1), segment(20, 10, 20, 20, 2)});
  ASSERT_EQ(run.nodeCount(), 4);
  const ROADNODE_TYPE& t = run.nd(2);
  EXPECT_EQ(t.x, 20.0);
  EXPECT_EQ(t.y, 20.0);
  EXPECT_EQ(t.segments, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(sorted(t.neighbor), (std::vector<std::int64_t>{1, 3, 4}));
  EXPECT_EQ(t.column, 3);
  EXPECT_EQ(t.row, 8);
  EXPECT_EQ(t.elev, 20.0f);
  EXPECT_EQ(run.seg(3).node1, 4);
  EXPECT_EQ(run.seg(3).node2, 2);

  // End points that differ in the last place give two nodes.
  RoadRun apart;
  build(apart, {segment(10, 10, 15, 15), segment(std::nextafter(15.0, 16.0), 15, 18, 18)});
  EXPECT_EQ(apart.nodeCount(), 4);

  // A polyline that closes on itself: the closing point holds the first and the last segment.
  RoadRun loop;
  build(loop, {segment(5, 5, 15, 5), segment(15, 5, 15, 15), segment(15, 15, 5, 5)});
  ASSERT_EQ(loop.nodeCount(), 3);
  EXPECT_EQ(loop.nd(1).segments, (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(loop.nd(1).neighbor, (std::vector<std::int64_t>{2, 3}));
}

TEST(RoadNodes, RepeatedSegmentIsSkippedAndZeroLengthSegmentIsItsOwnNeighbour) {
  RoadRun run;
  build(run, {segment(5, 5, 15, 5, 1), segment(15, 5, 25, 5, 1), segment(15, 5, 25, 5, 2),
              segment(25, 5, 35, 5, 2)});
  ASSERT_EQ(run.nodeCount(), 4);
  EXPECT_EQ(run.seg(3).node1, 0);
  EXPECT_EQ(run.seg(3).node2, 0);
  // The segment after the skipped one registers its first end anew, at the node already there.
  EXPECT_EQ(run.seg(4).node1, 3);
  EXPECT_EQ(run.nd(3).segments, (std::vector<std::int64_t>{2, 4}));
  EXPECT_EQ(run.nd(3).neighbor, (std::vector<std::int64_t>{2, 4}));

  // A zero-length segment that makes its point lists itself twice; one at a point that already has a
  // node repeats that node's segments at both ends and is skipped like a repeat.
  RoadRun zero;
  build(zero, {segment(25, 5, 25, 5, 1), segment(25, 5, 35, 5, 1), segment(35, 5, 35, 5, 1)});
  ASSERT_EQ(zero.nodeCount(), 2);
  EXPECT_EQ(zero.nd(1).segments, (std::vector<std::int64_t>{1, 1, 2}));
  EXPECT_EQ(zero.nd(1).neighbor, (std::vector<std::int64_t>{1, 1, 2}));
  EXPECT_EQ(zero.seg(3).node1, 0);
  EXPECT_EQ(zero.seg(3).node2, 0);
}

TEST(RoadNodes, RoadChangesByRecordAndByIdValues) {
  // Road 1 then road 2 end to end at (20, 5); road 1 bends at (10, 5); road 3 ends alone.
  const std::vector<ROADSEGMENT_TYPE> segs = {segment(5, 5, 10, 5, 1), segment(10, 5, 20, 5, 1),
                                              segment(20, 5, 30, 5, 2), segment(50, 50, 60, 60, 3)};
  RoadRun byRecord;
  build(byRecord, segs);
  MarkRoadChanges(byRecord);
  std::vector<std::int32_t> types;
  for (const ROADNODE_TYPE& n : byRecord.node) types.push_back(n.type);
  EXPECT_EQ(types, (std::vector<std::int32_t>{0, 0, 7, 0, 0, 0}));

  // With ID fields: roads 1 and 2 carry the same NAME and CODE, so no change there; a third field
  // that differs makes one.
  struct Case {
    std::vector<std::string> fields;
    std::int32_t type;
  };
  for (const Case& c :
       std::vector<Case>{{{"NAME", "CODE"}, 0}, {{"NAME", "CODE", "SURF"}, 7}, {{"SURF"}, 7}}) {
    RoadRun run;
    build(run, segs);
    std::vector<ATTRIBUTETYPE> fields = {field_entry("NAME", "C ", 10, 0), field_entry("CODE", "I4", 6, 0),
                                         field_entry("SURF", "R8", 10, 2)};
    NewDataTable(run.roads, std::nullopt, fields, 3);
    for (std::int64_t rec = 1; rec <= 3; ++rec) {
      run.roads.WriteCharValue(1, rec, rec == 3 ? "Other" : "Forest 12");
      run.roads.WriteI4Value(2, rec, 12);
      run.roads.WriteR8Value(3, rec, static_cast<double>(rec));
    }
    run.settings.roadIdFieldGiven = true;
    run.settings.roadIdFields = c.fields;
    MarkRoadChanges(run);
    EXPECT_EQ(run.nd(3).type, c.type) << c.fields.size();
    EXPECT_EQ(run.nd(2).type, 0);
  }
}

}  // namespace
}  // namespace kestrand::pashtel
