#include "variants/oldclass/polygon_edge_scan.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/support/console_capture.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using CellList = std::vector<std::pair<int, int>>;

// The rasterising state on a 6 x 6 grid of 10 m cells at (0, 0).
struct Scan {
  I4GRID_TYPE igrid;
  R4GRID_TYPE inGrid;
  std::vector<std::int32_t> cols;
  std::vector<std::int32_t> rows;
  std::int32_t capacity = 100;
  int status = -1;
  bool useTemplate;

  explicit Scan(bool withTemplate) : useTemplate(withTemplate) {
    CreateGridOptions o;
    o.ncols = 6;
    o.nrows = 6;
    o.cellsize = 10.0;
    o.initialValue = 0.0f;
    CreateGrid(igrid, o);
    CreateGrid(inGrid, o);
  }
  void edge(double x0, double y0, double x1, double y1, std::int32_t value = 7) {
    PolygonScanHost host{igrid, useTemplate ? &igrid : nullptr, inGrid, cols, rows, capacity, status};
    ScanFillPolygon(host, x0, y0, x1, y1, value);
  }
  CellList list() const {
    CellList out;
    for (size_t k = 0; k < cols.size(); ++k) out.emplace_back(cols[k], rows[k]);
    return out;
  }
};

TEST(OlderScanFillPolygon, EdgeAreasOnTheRightHandSide) {
  struct Case {
    double x0, y0, x1, y1;
    CellList cells;
    std::vector<float> shares;
  };
  const std::vector<Case> cases = {
      // Eastward along y = 23: the part of each cell south of the line, within the edge.
      {12, 23, 38, 23, {{2, 4}, {3, 4}, {4, 4}}, {0.24f, 0.3f, 0.24f}},
      // Westward: the part north of it, in the edge's own order.
      {38, 23, 12, 23, {{4, 4}, {3, 4}, {2, 4}}, {0.56f, 0.7f, 0.56f}},
      // Rising eastward across a row line: the cell above gets the corner the line cuts off.
      {12, 12, 38, 24, {{2, 5}, {3, 5}, {3, 4}, {4, 4}}, {0.3076923f, 0.7989744f, 0.0010256f, 0.1723077f}},
      // Both ends in one cell: one visit, the strip reaching the column's far side.
      {12, 22, 17, 26, {{2, 4}}, {0.32f}},
      // Zero length: (1 - u) x v of the point's offsets.
      {15, 23, 15, 23, {{2, 4}}, {0.15f}},
  };
  for (const Case& k : cases) {
    Scan s(false);
    s.edge(k.x0, k.y0, k.x1, k.y1);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.list(), k.cells) << k.x0 << "," << k.y0 << " to " << k.x1 << "," << k.y1;
    for (size_t n = 0; n < k.cells.size() && n < s.cols.size(); ++n) {
      const auto [c, r] = k.cells[n];
      EXPECT_NEAR(s.inGrid.val(c, r), k.shares[n], 2e-6) << c << "," << r;
      EXPECT_EQ(s.igrid.val(c, r), k.shares[n] >= 0.5f ? 7 : -7);
    }
    float total = 0.0f;
    for (float v : s.inGrid.cells) total += v;
    float expected = 0.0f;
    for (float v : k.shares) expected += v;
    EXPECT_NEAR(total, expected, 1e-5);  // nothing outside the listed cells
  }
}

TEST(OlderScanFillPolygon, AClockwiseRectangleOnCellLinesVisitsOnlyItsInsideCells) {
  const std::vector<std::pair<double, double>> ring = {{10, 40}, {40, 40}, {40, 10}, {10, 10}, {10, 40}};
  Scan s(true);
  for (size_t k = 0; k + 1 < ring.size(); ++k)
    s.edge(ring[k].first, ring[k].second, ring[k + 1].first, ring[k + 1].second);
  EXPECT_EQ(s.list(), (CellList{{2, 3}, {3, 3}, {4, 3}, {4, 4}, {4, 5}, {3, 5}, {2, 5}, {2, 4}, {2, 3}}));
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 6; ++c) {
      const bool ringCell = c >= 2 && c <= 4 && r >= 3 && r <= 5 && !(c == 3 && r == 4);
      EXPECT_EQ(s.igrid.val(c, r), ringCell ? 7 : 0) << c << "," << r;
      if (!ringCell) {
        EXPECT_EQ(s.inGrid.val(c, r), 0.0f);
      }
    }
  }
  // Without the template the top edge lies on the line and is taken into the row above it, and
  // its east end into the column east of the rectangle.
  Scan plain(false);
  plain.edge(10, 40, 40, 40);
  EXPECT_EQ(plain.list(), (CellList{{2, 2}, {3, 2}, {4, 2}, {5, 2}}));
}

TEST(OlderScanFillPolygon, EndsOffTheGridAndTheListsCapacity) {
  // Ends are pressed onto the rectangle of the cells' lower-left corners: north of the grid the
  // edge runs along the top row's southern edge.
  Scan s(false);
  s.edge(15, 100, 35, 100);
  EXPECT_EQ(s.list(), (CellList{{2, 1}, {3, 1}, {4, 1}}));
  // With the template, an eastward edge along the grid's bottom border moves off the grid.
  Scan t(true);
  t.edge(10, 0, 40, 0);
  EXPECT_EQ(t.igrid.status, -1);
  EXPECT_TRUE(t.list().empty());

  // The polygon's list grows by 100 as soon as its count plus the edge's cells exceed the capacity,
  // even when the edge's first cell repeats the list's last.
  Scan g(false);
  g.cols.assign(98, 2);
  g.rows.assign(98, 4);
  g.edge(12, 23, 38, 23);
  EXPECT_EQ(g.capacity, 200);
  EXPECT_EQ(g.cols.size(), 100u);
}

}  // namespace
}  // namespace kestrand::oldclass
