/*
 * Checks how degrees become map pixels: x is (longitude + 130) * 10 * scale and y is (latitude -
 * 50) * 15 * scale, both cut to an integer. The free projection functions come first, then the
 * points that store a projected position beside their degrees. A station takes the scale from its
 * view, once when it is built and again when ProjectPoint runs.
 */
#include "solvaire/core/map_point.h"

#include <gtest/gtest.h>

#include "solvaire/core/map_station.h"
#include "solvaire/core/map_view.h"

namespace kestrand::solvaire {
namespace {

TEST(MapProjection, TruncatesTowardZeroInDoublePrecision) {
  struct Case {
    float lon, lat, scale;
    int x, y;
  };
  // At scale 1.25, longitude -122.5 gives 7.5 * 12.5 = 93.75, which is cut to 93.
  const Case cases[] = {
      {-130.0f, 50.0f, 1.0f, 0, 0},
      {-120.0f, 35.0f, 1.0f, 100, -225},
      {-90.5f, 45.25f, 2.0f, 790, -142},    // -142.5 truncated toward zero
      {-100.05f, 40.05f, 1.0f, 299, -149},  // 299.49997 and -149.25 from the 4-byte values
      {-100.0f, 40.0f, 1.0f, 300, -150},
      {-122.5f, 37.75f, 1.25f, 93, -229},  // -229.69 gives -229, not -230
      {-90.3f, 40.0f, 1.0f, 396, -150},    // the float nearest -90.3 lies just below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lon << ", " << c.lat << " at " << c.scale);
    EXPECT_EQ(project_x(c.lon, c.scale), c.x);
    EXPECT_EQ(project_y(c.lat, c.scale), c.y);
  }
}

// A huge positive longitude also gives the minimum, so the result does not saturate by sign.
TEST(MapProjection, OutOfRangeCoordinatesGiveTheMinimumInsteadOfOverflowing) {
  EXPECT_EQ(project_x(3.0e38f, 1000.0f), INT32_MIN);
  EXPECT_EQ(project_y(-3.0e38f, 1000.0f), INT32_MIN);
}

TEST(MapPoint, NewPointsAreUnprojectedAndSetPositionKeepsDegrees) {
  CMapPoint m;
  EXPECT_EQ(m.GetPosition(), (POINT{-1, -1}));
  CGeoPoint g;
  EXPECT_EQ(g.GetPosition(), (POINT{-1, -1}));
  EXPECT_EQ(g.m_lon, 0.0f);
  EXPECT_EQ(g.m_lat, 0.0f);
  g.m_lon = -100.0f;
  g.m_lat = 40.0f;
  g.SetPosition(7, -3);
  EXPECT_EQ(g.GetPosition(), (POINT{7, -3}));
  EXPECT_EQ(g.m_lon, -100.0f);
  EXPECT_EQ(g.m_lat, 40.0f);
}

TEST(MapStation, ProjectsAtConstructionAndFollowsTheViewScale) {
  CSolvaireView view;
  CMapObject s(40.0f, -100.0f, 123, "SOME PLACE CO", &view);
  EXPECT_EQ(s.m_lat, 40.0f);
  EXPECT_EQ(s.m_lon, -100.0f);
  EXPECT_EQ(s.m_number, 123);
  EXPECT_EQ(s.GetName(), "SOME PLACE CO");
  EXPECT_EQ(s.m_bListed, 0);
  EXPECT_EQ(s.m_bSelected, 0);
  EXPECT_EQ(s.GetPosition(), (POINT{300, -150}));
  view.m_scale = 2.0f;
  s.ProjectPoint();
  EXPECT_EQ(s.GetPosition(), (POINT{600, -300}));

  // Without a view there is no scale to project with, so the pixels stay at a new point's (-1,
  // -1).
  CMapObject unviewed(40.0f, -100.0f, 1, "X CO", nullptr);
  EXPECT_EQ(unviewed.GetPosition(), (POINT{-1, -1}));
}

}  // namespace
}  // namespace kestrand::solvaire
