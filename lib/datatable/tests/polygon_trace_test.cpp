/*
 * Feeds edges to a PolygonTracer on a 6 x 6 grid of unit cells and checks the two results of a
 * scan: the ordered cells in cols and rows, and the values burnt into the grid. One tracer takes
 * the edges of a case in turn, so its list carries on from edge to edge. The second test sets
 * frame and starts west of the grid.
 */
#include "datatable/polygon_trace.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "tests/support/rasterize_test_support.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::zero_grid;
using Cells = std::vector<std::pair<int, int>>;
struct Edge {
  double x1, y1, x2, y2;
};

// Burns 4 along the edges and pairs the tracer's parallel cols and rows into (column, row). The
// burnt cells stay in the caller's grid, to be checked after the tracer is gone.
Cells trace(const std::vector<Edge>& edges, bool withTemplate, I4GRID_TYPE& g) {
  const GRID_HEADER templ = testing::frame(6, 6, 0.0, 0.0, 1.0);
  PolygonTracer tracer(g, withTemplate ? &templ : nullptr);
  for (const Edge& e : edges) tracer.ScanFillPolygon(e.x1, e.y1, e.x2, e.y2, 4);
  Cells out;
  for (size_t i = 0; i < tracer.cols.size(); ++i) out.emplace_back(tracer.cols[i], tracer.rows[i]);
  return out;
}

struct TraceCase {
  const char* name;
  bool withTemplate;
  std::vector<Edge> edges;
  Cells boundary;  // (column, row) in order
};

TEST(ScanFillPolygon, WalksTheCellsOfEachEdgeInRingOrder) {
  const std::vector<Edge> square = {{1, 1, 1, 4}, {1, 4, 4, 4}, {4, 4, 4, 1}, {4, 1, 1, 1}};
  // Rows count from the north: y 2.2 lies in row 6 - 2 = 4, x 2.2 in column 3. In the last case
  // the edge climbs 0.5 per column and passes y = 1 at x = 2.1, so column 3 is listed in row 6,
  // then in row 5.
  const std::vector<TraceCase> cases = {
      {"clockwise square on cell corners, template: the ring just inside",
       true,
       square,
       {{2, 5}, {2, 4}, {2, 3}, {3, 3}, {4, 3}, {4, 4}, {4, 5}, {3, 5}, {2, 5}}},
      {"the same square without a template: north side a row higher, east side a column further",
       false,
       square,
       {{2, 5},
        {2, 4},
        {2, 3},
        {2, 2},
        {3, 2},
        {4, 2},
        {5, 2},
        {5, 3},
        {5, 4},
        {5, 5},
        {4, 5},
        {3, 5},
        {2, 5}}},
      {"an edge inside one cell", false, {{2.2, 2.2, 2.7, 2.9}}, {{3, 4}}},
      {"an edge of zero length", false, {{2.5, 2.5, 2.5, 2.5}}, {}},
      {"45 degrees north-east through corners: east first, then north (exactly 1 does not cross)",
       false,
       {{0, 0, 3, 3}},
       {{1, 6}, {2, 6}, {2, 5}, {3, 5}, {3, 4}, {4, 4}}},
      {"an edge running west is listed from its start",
       false,
       {{4.5, 2.5, 0.5, 2.5}},
       {{5, 4}, {4, 4}, {3, 4}, {2, 4}, {1, 4}}},
      {"south along a column border with a template: the column to its west",
       true,
       {{3, 5, 3, 1}},
       {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
      {"north along a column border with a template: the column to its east",
       true,
       {{3, 1, 3, 5}},
       {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
      {"from inside to far outside: cut at the last column's lower-left x",
       false,
       {{2.5, 2.5, 100.0, 2.5}},
       {{3, 4}, {4, 4}, {5, 4}, {6, 4}}},
      {"wholly in the last column: not cut",
       false,
       {{5.2, 0.5, 5.8, 4.5}},
       {{6, 6}, {6, 5}, {6, 4}, {6, 3}, {6, 2}}},
      {"wholly outside the grid", false, {{7.5, 0.5, 9.5, 4.5}}, {}},
      {"two edges meeting in a cell list it once",
       false,
       {{0.5, 0.5, 2.5, 0.5}, {2.5, 0.5, 2.5, 2.5}},
       {{1, 6}, {2, 6}, {3, 6}, {3, 5}, {3, 4}}},
      {"a slanting edge steps once per span, the cell before the crossing first",
       false,
       {{0.5, 0.2, 3.5, 1.7}},
       {{1, 6}, {2, 6}, {3, 6}, {3, 5}, {4, 5}}},
  };
  for (const TraceCase& k : cases) {
    // A fresh grid for each case, since the count below would take in cells burnt by an earlier
    // one.
    I4GRID_TYPE g = zero_grid(6, 6);
    ConsoleCapture cap;
    const Cells got = trace(k.edges, k.withTemplate, g);
    EXPECT_EQ(got, k.boundary) << k.name;
    EXPECT_TRUE(cap.lines().empty()) << k.name;
    // Exactly the listed cells are burnt.
    int burnt = 0;
    for (int r = 1; r <= 6; ++r)
      for (int c = 1; c <= 6; ++c) burnt += ExtractI4ValueColRow(g, c, r) == 4;
    // A closed ring lists its first cell again at the end: the template square has 9 entries but 8
    // cells.
    std::set<std::pair<int, int>> distinct(k.boundary.begin(), k.boundary.end());
    EXPECT_EQ(burnt, static_cast<int>(distinct.size())) << k.name;
    // With the counts equal, a 4 in each listed cell also rules out burnt cells that are not
    // listed.
    for (const auto& [c, r] : k.boundary) EXPECT_EQ(ExtractI4ValueColRow(g, c, r), 4) << k.name;
  }
}

TEST(ScanFillPolygon, FrameModeListsTheBandCellsWithoutWritingThem) {
  I4GRID_TYPE g = zero_grid(6, 6);
  PolygonTracer tracer(g, nullptr);
  tracer.frame = true;
  // Along the middle of the band west of the grid, then into the grid along row 4.
  tracer.ScanFillPolygon(-0.5, 4.5, -0.5, 2.5, 9);
  tracer.ScanFillPolygon(-0.5, 2.5, 1.5, 2.5, 9);
  // Column 0 is the band. Cell (0, 4) ends the first edge and starts the second, yet is listed
  // once.
  const Cells expected = {{0, 2}, {0, 3}, {0, 4}, {1, 4}, {2, 4}};
  Cells got;
  for (size_t i = 0; i < tracer.cols.size(); ++i) got.emplace_back(tracer.cols[i], tracer.rows[i]);
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(tracer.writeFailed);
  EXPECT_EQ(ExtractI4ValueColRow(g, 1, 4), 9);
  EXPECT_EQ(ExtractI4ValueColRow(g, 2, 4), 9);
  // The band cell (0, 3) must not be shifted onto its neighbour in column 1.
  EXPECT_EQ(ExtractI4ValueColRow(g, 1, 3), 0);
}

}  // namespace
}  // namespace kestrand
