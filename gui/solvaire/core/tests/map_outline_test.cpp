/*
 * Checks how an outline turns a list of coordinates into a closed clockwise ring, projects it
 * through the view, and uses the projected points for bounds, drawing and hit tests. The degrees
 * stay as given, so Reproject can rebuild the points after the scale changes. A point is contained
 * if it is near a vertex, on an edge or inside the ring by the nonzero rule. Draw consults
 * IsVisible, except while the view draws into its back buffer.
 */
#include "solvaire/core/map_outline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "solvaire/core/map_view.h"
#include "solvaire/core/recording_canvas.h"
#include "test_outlines.h"

namespace kestrand::solvaire {
namespace {

using maptest::outline_at;

std::vector<CoordinateRecord> geo_list(const CMapPolygon& poly) {
  std::vector<CoordinateRecord> r;
  for (const CGeoPoint& v : poly.vertices()) r.push_back(CoordinateRecord{v.m_lon, v.m_lat});
  return r;
}

std::vector<CoordinateRecord> build(const std::vector<CoordinateRecord>& in,
                                    const CSolvaireView* view = nullptr) {
  // The stored degrees do not depend on the projection, so these cases can do without a view.
  CMapOutline o(in.data(), static_cast<int>(in.size()), 0, view);
  return geo_list(o);
}

TEST(OutlineBuild, StoresEveryRingClockwiseStartingAndEndingAtTheFirstCoordinate) {
  const CoordinateRecord A{0, 0}, B{0, 1}, C{1, 1}, D{1, 0}, P{-100, 40}, Q{-99, 41};
  struct Case {
    const char* what;
    std::vector<CoordinateRecord> in, out;
  };
  // A closing vertex is added only where the last coordinate differs from the first, so P alone
  // and P, P both end as P, P. The counter-clockwise ring is closed and then turned around, A D C
  // B A to A B C D A, which leaves A in front. Rings without area, such as P, Q, keep their order.
  const Case cases[] = {
      {"counter-clockwise square is reversed", {A, D, C, B}, {A, B, C, D, A}},
      {"clockwise square is kept", {A, B, C, D}, {A, B, C, D, A}},
      {"closed clockwise ring keeps 5 vertices", {A, B, C, D, A}, {A, B, C, D, A}},
      {"closed counter-clockwise ring", {A, D, C, B, A}, {A, B, C, D, A}},
      {"one coordinate", {P}, {P, P}},
      {"two equal coordinates", {P, P}, {P, P}},
      {"two coordinates", {P, Q}, {P, Q, P}},
      {"an inner repeat of the first is an ordinary vertex", {A, B, A, D}, {A, B, A, D, A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(build(c.in), c.out);
  }
}

TEST(OutlineBuild, FromArraysEqualsFromRecords) {
  // These corners run counter-clockwise, so both constructors have to reverse the ring, not just
  // copy it, to agree. The values are exact in binary, so equality is fair to ask.
  const std::vector<float> lons = {-91.5f, -89.25f, -89.25f, -91.5f};
  const std::vector<float> lats = {36.5f, 36.5f, 42.75f, 42.75f};
  std::vector<CoordinateRecord> recs;
  for (size_t i = 0; i < lons.size(); ++i) recs.push_back({lons[i], lats[i]});
  CSolvaireView view;
  CMapOutline a(lons.data(), lats.data(), 4, 1, &view);
  CMapOutline b(recs.data(), 4, 1, &view);
  EXPECT_EQ(geo_list(a), geo_list(b));
  EXPECT_EQ(a.GetPointArray(), b.GetPointArray());
  EXPECT_EQ(a.map_bounds(), b.map_bounds());
}

TEST(OutlineBounds, MapBoundsWidenByFiveAndGeoBoundsComeWestNorthEastSouth) {
  CSolvaireView view;
  auto o = outline_at({{100, -300}, {100, -250}, {200, -250}, {200, -300}}, 0, &view);
  // The order is left, top, right, bottom, with the smaller y as top: 100 - 5, -300 - 5, 200 + 5
  // and -250 + 5.
  EXPECT_EQ(o->map_bounds(), (RECT{95, -305, 205, -245}));

  const std::vector<CoordinateRecord> r = {{-91.5f, 36.5f}, {-90.0f, 42.75f}, {-89.25f, 40.0f}};
  CMapOutline g(r.data(), 3, 0, &view);
  float w, n, e, s;
  // The bounds in degrees are not widened. North and east come from different vertices, so all of
  // them have to be looked at.
  g.GetGeoBounds(&w, &n, &e, &s);
  EXPECT_EQ(w, -91.5f);
  EXPECT_EQ(n, 42.75f);
  EXPECT_EQ(e, -89.25f);
  EXPECT_EQ(s, 36.5f);
}

TEST(OutlineBounds, ReprojectFollowsTheScaleAndKeepsDegrees) {
  CSolvaireView view;
  const std::vector<CoordinateRecord> r = {{-100.0f, 40.0f}, {-100.0f, 41.0f}, {-99.0f, 41.0f}};
  CMapOutline o(r.data(), 3, 0, &view);
  // At scale 1 a degree is 10 units of x and 15 units of y here: -100 to -99 goes from 300 to 310,
  // and 40 to 41 from -150 to -135.
  EXPECT_EQ(o.GetPointArray(), (std::vector<POINT>{{300, -150}, {300, -135}, {310, -135}, {300, -150}}));
  view.m_scale = 2.0f;
  EXPECT_EQ(o.Reproject(), 1);
  EXPECT_EQ(o.GetPointArray(), (std::vector<POINT>{{600, -300}, {600, -270}, {620, -270}, {600, -300}}));
  // The margin of 5 is in map units and does not grow with the scale: 600 - 5 and 620 + 5.
  EXPECT_EQ(o.map_bounds(), (RECT{595, -305, 625, -265}));
  EXPECT_EQ(geo_list(o), (std::vector<CoordinateRecord>{r[0], r[1], r[2], r[0]}));

  CMapOutline unviewed(r.data(), 3, 0, nullptr);
  // Without a view there is nothing to project with, so the three vertices and the closing one get
  // (-1, -1), and the bounds are that point widened by 5.
  EXPECT_EQ(unviewed.GetPointArray(), (std::vector<POINT>(4, POINT{-1, -1})));
  EXPECT_EQ(unviewed.map_bounds(), (RECT{-6, -6, 4, 4}));
}

TEST(OutlineHitTest, EdgeOfADiagonalRing) {
  CSolvaireView view;
  auto o = outline_at({{0, 0}, {10, 10}}, 0, &view);
  ASSERT_EQ(o->GetPointArray(), (std::vector<POINT>{{0, 0}, {10, 10}, {0, 0}}));
  ASSERT_EQ(o->vertex_tolerance_factor(), 1.0f);
  struct Case {
    int x, y, on;
  };
  // (5, 1) is not on it: the step carries it exactly onto the line.
  const Case cases[] = {{5, 4, 1}, {5, 3, 1}, {5, 2, 1}, {5, 1, 0},
                        {5, 0, 0}, {2, 5, 1}, {1, 5, 0}, {5, 5, 1}};
  // On this edge at 45 degrees a point up to 3 units off in x or y counts as on it: (5, 2) and (2,
  // 5) do, while (5, 1) and (1, 5), 4 units off, do not.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(o->OnEdge(c.x, c.y), c.on);
    // The ring has no area and no point of the table is within two units of a vertex, so
    // containment comes down to the edge test.
    EXPECT_EQ(o->ContainsPoint(POINT{c.x, c.y}), c.on);
  }
}

TEST(OutlineHitTest, HorizontalEdgeHasNoHeight) {
  CSolvaireView view;
  auto o = outline_at({{0, 0}, {10, 0}}, 0, &view);
  // One unit off is already too far here, whereas the diagonal edge allows three: the reach
  // depends on the slope of the edge.
  EXPECT_EQ(o->OnEdge(5, 1), 0);
  EXPECT_EQ(o->OnEdge(5, -1), 0);
  EXPECT_EQ(o->OnEdge(5, 0), 1);
  EXPECT_EQ(o->OnEdge(1, 0), 0);                // near the vertex (0, 0): not an edge point...
  EXPECT_EQ(o->ContainsPoint(POINT{1, 0}), 1);  // ...but contained all the same
}

TEST(OutlineHitTest, VertexToleranceIsASquareOfTwoUnits) {
  CSolvaireView view;
  auto o = outline_at({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 0, &view);
  // The offsets in x and y are checked apart, so (-2, -2) is near although it is 2.8 units away,
  // and (-3, 0) is not.
  EXPECT_EQ(o->NearVertex(-2, -2), 1);
  EXPECT_EQ(o->ContainsPoint(POINT{-2, -2}), 1);  // outside the ring, near its vertex
  EXPECT_EQ(o->NearVertex(-3, 0), 0);
  EXPECT_EQ(o->ContainsPoint(POINT{-3, 0}), 0);
  EXPECT_EQ(o->ContainsPoint(POINT{102, 102}), 1);
  // This point is within the widened bounds, which reach to 105, but off the ring and far from a
  // vertex. The bounds only rule points out; they never make a hit.
  EXPECT_EQ(o->ContainsPoint(POINT{103, 50}), 0);
}

TEST(OutlineHitTest, RegionTestDecidesAwayFromTheBoundary) {
  CSolvaireView view;
  // A U with a notch from above between x 30 and 70.
  auto u = outline_at({{0, 0}, {0, 100}, {30, 100}, {30, 30}, {70, 30}, {70, 100}, {100, 100}, {100, 0}}, 0,
                      &view);
  EXPECT_EQ(u->ContainsPoint(POINT{50, 60}), 0);  // in the notch: inside the bounds, outside the ring
  EXPECT_EQ(u->ContainsPoint(POINT{15, 60}), 1);
  EXPECT_EQ(u->ContainsPoint(POINT{50, 15}), 1);
  EXPECT_EQ(u->ContainsPoint(POINT{-50, 15}), 0);  // outside the bounds

  // A ring that winds twice around one square is inside by the nonzero rule.
  auto twice =
      outline_at({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}, {0, 100}, {100, 100}, {100, 0}}, 0, &view);
  EXPECT_EQ(twice->ContainsPoint(POINT{50, 50}), 1);

  // A pentagram: its centre is covered twice, inside by the nonzero rule (even-odd would say outside).
  std::vector<POINT> star;
  // Steps of 144 degrees go to every second of five points on a circle, so the edges cross and
  // form the star. Its centre is (200, -200), its radius 100 and its first point (200, -100).
  for (int k = 0; k < 5; ++k) {
    const double a = (90.0 + 144.0 * k) * std::acos(-1.0) / 180.0;
    star.push_back(POINT{static_cast<int>(std::lround(200 + 100 * std::cos(a))),
                         static_cast<int>(std::lround(-200 + 100 * std::sin(a)))});
  }
  auto pentagram = outline_at(star, 0, &view);
  EXPECT_EQ(pentagram->ContainsPoint(POINT{200, -200}), 1);
  EXPECT_EQ(pentagram->ContainsPoint(POINT{200, -120}), 1);  // inside a point of the star
  // (130, -130) is about 99 units from the centre and so within the circle, but the edges between
  // two neighbouring points dip to about 38 units.
  EXPECT_EQ(pentagram->ContainsPoint(POINT{130, -130}), 0);  // between two points of the star
}

TEST(OutlineDraw, PenByStyleAndSkippedOutsideTheView) {
  CSolvaireView view;
  auto state = outline_at({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 0, &view);
  auto county = outline_at({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 1, &view);
  RecordingCanvas dc(RECT{-50, -50, 50, 50});
  EXPECT_NE(state->Draw(dc, 0), 0);
  EXPECT_NE(county->Draw(dc, 0), 0);
  ASSERT_EQ(dc.calls().size(), 2u) << dc.describe();
  EXPECT_EQ(dc.calls()[0].pen, (Pen{Rgb{255, 0, 0}, 2}));
  EXPECT_EQ(dc.calls()[0].points, state->GetPointArray());
  EXPECT_EQ(dc.calls()[0].points.size(), 5u);  // drawn closed through the closing vertex
  EXPECT_EQ(dc.calls()[1].pen, (Pen{Rgb{0, 0, 255}, 0}));

  // Map bounds -5..105: a visible area that only touches them along a side does not show them;
  // the canvas's rectangle may come reversed.
  dc.clear();
  // The widened bounds end at 105, so this area shares just a side with them, and 104 below
  // overlaps by one unit. Top and bottom are given in reverse, so IsVisible has to put them in
  // order first.
  dc.set_visible_area(RECT{105, 200, 300, -200});
  EXPECT_EQ(state->IsVisible(dc), 0);
  EXPECT_EQ(state->Draw(dc, 0), 0);
  dc.set_visible_area(RECT{104, 200, 300, -200});
  EXPECT_NE(state->IsVisible(dc), 0);
  // Stays in force for the back buffer draw below, which could not succeed if the visible area
  // were still consulted.
  dc.set_visible_area(RECT{500, 500, 600, 600});
  EXPECT_EQ(state->Draw(dc, 0), 0);
  EXPECT_TRUE(dc.calls().empty());
  // Drawing the whole map into the back buffer skips the test.
  view.m_backBufferDrawing = 1;
  EXPECT_NE(state->Draw(dc, 0), 0);
  EXPECT_EQ(dc.calls().size(), 1u);
}

TEST(OutlineBuild, NoCoordinatesGiveAnOutlineThatIsNeverDrawnOrHit) {
  CSolvaireView view;
  // Set so that the visibility test is skipped; what keeps the outline from being drawn must then
  // be its lack of vertices.
  view.m_backBufferDrawing = 1;
  CMapOutline o(static_cast<const CoordinateRecord*>(nullptr), 0, 0, &view);
  EXPECT_TRUE(o.vertices().empty());
  EXPECT_EQ(o.BuildFromRecords(nullptr, 0), 0);
  // A negative count is treated like zero, and the null pointer is not read in either case.
  EXPECT_EQ(o.BuildFromRecords(nullptr, -3), 0);
  RecordingCanvas dc;
  EXPECT_EQ(o.Draw(dc, 0), 0);
  EXPECT_TRUE(dc.calls().empty());
  EXPECT_EQ(o.IsVisible(dc), 0);
  EXPECT_EQ(o.ContainsPoint(POINT{0, 0}), 0);
  // (-1, -1) is where vertices land without a view, so an empty outline is asked there as well as
  // at the origin.
  EXPECT_EQ(o.ContainsPoint(POINT{-1, -1}), 0);
}

TEST(NearLine, StepRuleOnBothSidesOfALine) {
  // Along the edge from (0, 0) to (10, 10): a = x, b = y, c = 10 - x, d = 10 - y.
  auto at = [](int x, int y) { return NearLine(x, y, 10 - x, 10 - y); };
  // The arguments are the offsets from the edge's start to the point and from the point to the
  // edge's end: (5, 4) passes 5, 4, 5, 6 and (5, 1) passes 5, 1, 5, 9.
  EXPECT_EQ(at(5, 5), 1);  // on the line
  EXPECT_EQ(at(5, 4), 1);
  EXPECT_EQ(at(4, 5), 1);
  EXPECT_EQ(at(5, 1), 0);
  EXPECT_EQ(at(1, 5), 0);
  // Far coordinates do not overflow.
  EXPECT_EQ(NearLine(2000000000, 2000000000, 2000000000, 2000000000), 1);
  // One unit off the line from (0, 0) to (4000000000, 4000000000). The sums of the offsets already
  // exceed a 32-bit int, whose limit is 2147483647, so the calculation needs a wider type.
  EXPECT_EQ(NearLine(2000000000, 1999999999, 2000000000, 2000000001), 1);
}

}  // namespace
}  // namespace kestrand::solvaire
