// The closing of boundary cells and the interior flood: the worked cells of the rules, seeded
// random polygons against their exact clipped areas, a large flood and the bounded handling of
// records the rules cannot walk.
#include "brisemont/interior_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "brisemont_fixture.h"

namespace kestrand::brisemont::testing {
namespace {

using Lines = std::vector<std::string>;

GridGeometry grid_of(int n, double cs = 10.0) {
  GridGeometry g;
  g.ncols = n;
  g.nrows = n;
  g.cellsize = cs;
  return g;
}

BOUNDARYCELL_TYPE record_of(const std::vector<std::tuple<double, double, int>>& points) {
  BOUNDARYCELL_TYPE r;
  for (const auto& [x, y, s] : points) AppendCellPoint(r, x, y, s);
  return r;
}

// A 3 x 3 window around cell (2, 2), which is boundary cell 1; `boundary` lists further boundary cells.
BasinCells three_by_three(const std::vector<std::pair<int, int>>& boundary = {}) {
  BasinCells cells(grid_of(3), {1, 3, 1, 3});
  cells.NewBoundaryCell(2, 2);
  for (const auto& [c, r] : boundary) cells.NewBoundaryCell(c, r);
  return cells;
}

TEST(CellShare, StraightCrossingWestToEastFloodsTheSouthOnce) {
  BasinCells cells = three_by_three({{1, 2}, {3, 2}});
  BOUNDARYCELL_TYPE r = record_of({{0, 0.5, 3}, {1, 0.5, -1}});
  ConsoleCapture capture;
  const auto share = cell_share(cells, 2, 2, r, console());
  ASSERT_TRUE(share.has_value());
  EXPECT_DOUBLE_EQ(*share, 0.5);
  EXPECT_TRUE(capture.lines().empty());
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(cells.CELL_INDEX(c, 3), -1) << c;
    EXPECT_EQ(cells.CELL_FRACTION(c, 3), 1.0f) << c;  // flooded once
    EXPECT_EQ(cells.CELL_INDEX(c, 1), 0) << c;
    EXPECT_EQ(cells.CELL_FRACTION(c, 1), 0.0f) << c;
  }
}

TEST(CellShare, NotchRingAndWholeCell) {
  {
    // Entry and exit on the south edge, the entry before the exit's position: all four corners.
    BasinCells cells = three_by_three();
    BOUNDARYCELL_TYPE r = record_of({{0.6, 0, 4}, {0.5, 0.3, 0}, {0.4, 0, -4}});
    const auto share = cell_share(cells, 2, 2, r, console());
    ASSERT_TRUE(share.has_value());
    EXPECT_NEAR(*share, 0.97, 1e-12);
    for (int c = 1; c <= 3; ++c)
      for (int row = 1; row <= 3; ++row)
        if (c != 2 || row != 2) {
          EXPECT_EQ(cells.CELL_FRACTION(c, row), 1.0f) << c << "," << row;
        }
  }
  {
    // A ring inside one cell: its own area, no seed.
    BasinCells cells = three_by_three();
    BOUNDARYCELL_TYPE r =
        record_of({{0.25, 0.25, 0}, {0.25, 0.75, 0}, {0.75, 0.75, 0}, {0.75, 0.25, 0}, {0.25, 0.25, 0}});
    const auto share = cell_share(cells, 2, 2, r, console());
    ASSERT_TRUE(share.has_value());
    EXPECT_DOUBLE_EQ(*share, 0.25);
    EXPECT_EQ(cells.CELL_INDEX(1, 1), 0);
    EXPECT_EQ(cells.CELL_INDEX(3, 3), 0);
  }
}

TEST(OrderCellPoints, ARingStartingInsideTheCellIsJoinedToItsLastPass) {
  BOUNDARYCELL_TYPE r = record_of({{0.5, 0.5, 0}, {1.0, 0.6, -1}, {0.7, 0.0, 4}, {0.5, 0.5, 0}});
  std::int32_t entries = 0, exits = 0;
  ASSERT_TRUE(OrderCellPoints(r, entries, exits));
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(r.side, (std::vector<std::int32_t>{4, 0, 0, -1}));
  EXPECT_EQ(r.x, (std::vector<double>{0.7, 0.5, 0.5, 1.0}));
}

TEST(EdgePosition, ClockwiseAlongEachEdge) {
  EXPECT_DOUBLE_EQ(EdgePosition(1, 1.0, 0.25), 0.75);
  EXPECT_DOUBLE_EQ(EdgePosition(2, 0.25, 1.0), 0.25);
  EXPECT_DOUBLE_EQ(EdgePosition(3, 0.0, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(EdgePosition(4, 0.25, 0.0), 0.75);
  EXPECT_DOUBLE_EQ(EdgePosition(0, 0.25, 0.5), 0.75);
}

// Records the rules cannot walk: the line "error", one pause, and the share 0.
TEST(CellShare, RecordsThatCannotBeWalkedGetShareZero) {
  struct Case {
    std::vector<std::tuple<double, double, int>> points;
    Lines console;
  } cases[] = {
      // An exit with no entry before it and nothing after it.
      {{{1, 0.5, -1}}, {" error"}},
      // Three entries but two exits: the counts differ, the passes cannot be chained.
      {{{0, 0.2, 3}, {1, 0.2, -1}, {0, 0.5, 3}, {1, 0.5, -1}, {0, 0.8, 3}},
       {"  Strange segments?", " error"}},
      // Two entries without an exit between them, then two exits: an exit follows an exit.
      {{{0, 0.2, 3}, {0.5, 0, 4}, {1, 0.5, -1}, {1, 0.8, -1}}, {" error"}},
  };
  for (const Case& c : cases) {
    BasinCells cells = three_by_three();
    BOUNDARYCELL_TYPE r = record_of(c.points);
    ConsoleCapture capture("\n\n\n");
    EXPECT_FALSE(cell_share(cells, 2, 2, r, console()).has_value());
    EXPECT_EQ(capture.lines(), c.console);
  }
  // Through the closing pass the cell keeps the share 0.
  BasinCells cells = three_by_three();
  AppendCellPoint(cells.BOUNDARY_CELL[0], 1, 0.5, -1);
  ConsoleCapture capture;
  close_boundary_cells(cells, console());
  EXPECT_EQ(cells.CELL_FRACTION(2, 2), 0.0f);
  EXPECT_TRUE(cells.BOUNDARY_CELL[0].x.empty());
}

// ---- whole polygons ----

using Poly = std::vector<std::pair<double, double>>;

// The area of `poly` inside the square [x0, x0 + s] x [y0, y0 + s]: Sutherland-Hodgman clipping
// against the four half-planes, then the shoelace formula.
double clipped_area(const Poly& poly, double x0, double y0, double s) {
  Poly cur = poly;
  if (!cur.empty() && cur.front() == cur.back()) cur.pop_back();
  auto clip = [&](auto inside, auto cross) {
    Poly out;
    for (size_t i = 0; i < cur.size(); ++i) {
      const auto& a = cur[i];
      const auto& b = cur[(i + 1) % cur.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
    cur = out;
  };
  auto at_x = [](double X) {
    return [X](const std::pair<double, double>& a, const std::pair<double, double>& b) {
      const double t = (X - a.first) / (b.first - a.first);
      return std::make_pair(X, a.second + t * (b.second - a.second));
    };
  };
  auto at_y = [](double Y) {
    return [Y](const std::pair<double, double>& a, const std::pair<double, double>& b) {
      const double t = (Y - a.second) / (b.second - a.second);
      return std::make_pair(a.first + t * (b.first - a.first), Y);
    };
  };
  clip([&](const auto& p) { return p.first >= x0; }, at_x(x0));
  clip([&](const auto& p) { return p.first <= x0 + s; }, at_x(x0 + s));
  clip([&](const auto& p) { return p.second >= y0; }, at_y(y0));
  clip([&](const auto& p) { return p.second <= y0 + s; }, at_y(y0 + s));
  double a = 0.0;
  for (size_t i = 0; i < cur.size(); ++i) {
    const auto& p = cur[i];
    const auto& q = cur[(i + 1) % cur.size()];
    a += p.first * q.second - q.first * p.second;
  }
  return std::fabs(a) / 2.0;
}

// A polygon around (cx, cy) whose vertices lie one per angular sector (so it is simple and
// star-shaped about the centre), clockwise, closed; every vertex at least 0.05 from a cell line.
Poly star(std::mt19937& rng, double cx, double cy, double radius, bool convex, double cs) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = 5 + static_cast<int>(rng() % 26);
  std::vector<double> angle(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    angle[static_cast<size_t>(n - 1 - i)] = 2.0 * M_PI * (i + 0.1 + 0.8 * u(rng)) / n;
  Poly p;
  auto off_lines = [cs](double v) {
    double r = std::fmod(v, cs);
    if (r < 0.05) v += 0.1;
    if (cs - r < 0.05) v -= 0.1;
    return v;
  };
  for (double a : angle) {
    const double rr = convex ? radius : radius * (0.3 + 0.7 * u(rng));
    p.emplace_back(off_lines(cx + rr * std::cos(a)), off_lines(cy + rr * std::sin(a)));
  }
  p.push_back(p.front());
  return p;
}

// Rasterises one ring on `g` as the per-basin stages do; `entries` receives each boundary cell's
// count of entries before the cells are closed.
BasinCells rasterise(const GridGeometry& g, const Poly& ring, std::vector<std::int32_t>* entries = nullptr) {
  double xmin = ring[0].first, xmax = xmin, ymin = ring[0].second, ymax = ymin;
  for (const auto& [x, y] : ring) {
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }
  BasinCells cells(g, basin_window(g, xmin, ymin, xmax, ymax));
  PolygonPoints pts;
  pts.PART_START = {1, static_cast<std::int32_t>(ring.size() + 1)};
  for (const auto& [x, y] : ring) {
    pts.x.push_back(x);
    pts.y.push_back(y);
  }
  EXPECT_TRUE(trace_boundary(pts, cells));
  if (entries != nullptr) {
    entries->clear();
    for (const BOUNDARYCELL_TYPE& r : cells.BOUNDARY_CELL)
      entries->push_back(static_cast<std::int32_t>(
          std::count_if(r.side.begin(), r.side.end(), [](int s) { return s > 0; })));
  }
  ConsoleCapture quiet;
  close_boundary_cells(cells, console());
  return cells;
}

// Convex polygons: every cell of the window (boundary cells, flooded cells and the cells outside).
// Concave ones: their boundary cells of one or two entries; a cell with three or more entries
// chains its passes by the largest entry position beyond the exit, not the nearest, and its share
// and the seeds of its arcs are then those of that rule, so neither is compared.
TEST(ClosingPass, RandomPolygonsMatchTheirClippedAreas) {
  const GridGeometry g = grid_of(40);
  const std::uint32_t seed = 777;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int compared = 0;
  for (int rep = 0; rep < 120; ++rep) {
    const bool convex = rep % 2 == 0;
    const double cx = 120.0 + 160.0 * u(rng);
    const double cy = 120.0 + 160.0 * u(rng);
    const double radius = 15.0 + 90.0 * u(rng);
    const Poly ring = star(rng, cx, cy, radius, convex, g.cellsize);
    std::vector<std::int32_t> entries;
    BasinCells cells = rasterise(g, ring, &entries);
    const BasinWindow& w = cells.window();
    for (std::int64_t r = w.MIN_ROW; r <= w.MAX_ROW; ++r) {
      for (std::int64_t c = w.MIN_COL; c <= w.MAX_COL; ++c) {
        const std::int32_t k = cells.CELL_INDEX(c, r);
        if (!convex && (k < 1 || entries[static_cast<size_t>(k - 1)] >= 3)) continue;
        const double want = clipped_area(ring, static_cast<double>(c - 1) * g.cellsize,
                                         static_cast<double>(g.nrows - r) * g.cellsize, g.cellsize) /
                            (g.cellsize * g.cellsize);
        ASSERT_NEAR(cells.fraction_at(c, r), want, 1e-5)
            << "seed " << seed << " rep " << rep << (convex ? " convex" : " concave") << " cell " << c << ","
            << r << " index " << k;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

// A square on cell lines: the cells inside are whole, the corner rule's marks stay 0.
TEST(ClosingPass, SquareOnCellLines) {
  const GridGeometry g = grid_of(10);
  BasinCells cells = rasterise(g, box_ring(10, 10, 40, 40));
  const BasinWindow& w = cells.window();
  for (std::int64_t r = w.MIN_ROW; r <= w.MAX_ROW; ++r)
    for (std::int64_t c = w.MIN_COL; c <= w.MAX_COL; ++c) {
      const bool in = c >= 2 && c <= 4 && r >= 7 && r <= 9;
      EXPECT_EQ(cells.fraction_at(c, r), in ? 1.0f : 0.0f) << c << "," << r;
    }
  EXPECT_EQ(cells.CELL_INDEX(1, 10), -1);  // marked at the first corner, south-west of (10, 10)
}

TEST(ClosingPass, AMillionCellBasinFloodsWithoutDeepRecursion) {
  const GridGeometry g = grid_of(1002, 1.0);
  BasinCells cells = rasterise(g, box_ring(1.5, 1.5, 1000.5, 1000.5));
  double sum = 0.0;
  std::int64_t whole = 0;
  const BasinWindow& w = cells.window();
  for (std::int64_t r = w.MIN_ROW; r <= w.MAX_ROW; ++r)
    for (std::int64_t c = w.MIN_COL; c <= w.MAX_COL; ++c) {
      sum += cells.fraction_at(c, r);
      if (cells.fraction_at(c, r) == 1.0f) ++whole;
    }
  EXPECT_NEAR(sum, 999.0 * 999.0, 1e-3);
  EXPECT_EQ(whole, 998 * 998);
}

}  // namespace
}  // namespace kestrand::brisemont::testing
