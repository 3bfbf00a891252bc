/*
 * Checks how a county cuts one flat list of records into closed rings, each of which becomes an
 * outline part of line style 1. Hit testing, drawing and reprojection are then asked of the county
 * as a whole and must reach its parts. The view is handed over by address and supplies the scale
 * for the projection.
 */
#include "solvaire/core/map_county.h"

#include <gtest/gtest.h>

#include "solvaire/core/map_view.h"
#include "solvaire/core/recording_canvas.h"
#include "test_outlines.h"

namespace kestrand::solvaire {
namespace {

// The vertices of each part without the closing vertex the outline adds.
std::vector<std::vector<CoordinateRecord>> rings_of(const CMapCounty& c) {
  std::vector<std::vector<CoordinateRecord>> out;
  for (const auto& part : c.parts()) {
    std::vector<CoordinateRecord> ring;
    const auto& v = part->vertices();
    // The bound is written as i + 1 < size() so that an empty part gives an empty ring; size() - 1
    // would wrap around at zero.
    for (size_t i = 0; i + 1 < v.size(); ++i) ring.push_back({v[i].m_lon, v[i].m_lat});
    out.push_back(ring);
  }
  return out;
}

TEST(CountyRings, SplitAtTheFirstRepeatOfEachRingsFirstRecord) {
  // Clockwise triangles (north up), so that the outlines keep their order.
  const CoordinateRecord A{0, 0}, B{0, 2}, C{2, 2}, D{5, 0}, E{5, 2}, F{7, 2};
  const CoordinateRecord P{0, 1};  // A's longitude, another latitude
  const CoordinateRecord B2{1, 1};
  struct Case {
    const char* what;
    std::vector<CoordinateRecord> in;
    std::vector<std::vector<CoordinateRecord>> rings;
  };
  // A ring ends at the next record that equals its first in both coordinates, and the record after
  // that opens a new ring. In A B C A D E F D the fourth record closes one ring and the eighth the
  // other, with nothing left to start a third.
  const Case cases[] = {
      {"one closed ring", {A, B, C, D, A}, {{A, B, C, D}}},
      {"two closed rings", {A, B, C, A, D, E, F, D}, {{A, B, C}, {D, E, F}}},
      {"an unclosed last ring", {A, B, C, A, D, E, F}, {{A, B, C}, {D, E, F}}},
      {"an unclosed only ring", {A, B, C}, {{A, B, C}}},
      {"a single vertex", {A, A}, {{A}}},
      {"a repeat in one coordinate does not close", {A, P, C, A}, {{A, P, C}}},
      {"a repeat of another vertex does not close", {A, B, C, B2, B, A}, {{A, B, C, B2, B}}},
      {"no records", {}, {}},
  };
  CSolvaireView view;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMapCounty county("Name", "01001", c.in.data(), static_cast<int>(c.in.size()), &view);
    EXPECT_EQ(rings_of(county), c.rings);
    for (const auto& part : county.parts()) EXPECT_EQ(part->county_line_style(), 1);
    // The result is 1 for the row without records too, so it does not tell whether a part was
    // made.
    EXPECT_EQ(county.BuildParts(c.in.data(), static_cast<int>(c.in.size()), &view), 1);
    EXPECT_EQ(rings_of(county), c.rings) << "a second build replaces the parts";
  }
}

TEST(CountyRings, ContainsDrawsAndReprojectsPartsInOrder) {
  CSolvaireView view;
  const auto west = maptest::records_at({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  const auto east = maptest::records_at({{200, 0}, {200, 100}, {300, 100}, {300, 0}});
  std::vector<CoordinateRecord> recs = west;
  // Repeating the first record closes the west ring and lets the next record open the east one.
  // The east ring stays open and ends with the list.
  recs.push_back(west.front());
  recs.insert(recs.end(), east.begin(), east.end());
  CMapCounty county("Two Rings", "01002", recs.data(), static_cast<int>(recs.size()), &view);
  ASSERT_EQ(county.parts().size(), 2u);
  EXPECT_EQ(county.GetName(), "Two Rings");
  EXPECT_EQ(county.code(), "01002");
  EXPECT_EQ(county.ContainsPoint(POINT{50, 50}), 1);
  EXPECT_EQ(county.ContainsPoint(POINT{250, 50}), 1);
  // x 150 lies in the gap between the squares, which span 0 to 100 and 200 to 300.
  EXPECT_EQ(county.ContainsPoint(POINT{150, 50}), 0);

  RecordingCanvas dc;
  county.Draw(dc, 0);
  ASSERT_EQ(dc.calls().size(), 2u);
  EXPECT_EQ(dc.calls()[0].points.front(), (POINT{0, 0}));
  EXPECT_EQ(dc.calls()[1].points.front(), (POINT{200, 0}));
  EXPECT_EQ(dc.calls()[1].pen, kCountyPen);

  view.m_scale = 2.0f;
  // Called after the scale is set, since the parts are projected anew with the view's current
  // scale. The east square then spans 400 to 600 by 0 to 200, and its bounds add 5 units on each
  // side.
  county.Reproject();
  EXPECT_EQ(county.ContainsPoint(POINT{500, 100}), 1);
  // Still a hit, as the west square now spans 0 to 200.
  EXPECT_EQ(county.ContainsPoint(POINT{50, 50}), 1);
  EXPECT_EQ(county.parts()[1]->map_bounds(), (RECT{395, -5, 605, 205}));

  CMapCounty empty("Empty", "01003", nullptr, 0, &view);
  EXPECT_TRUE(empty.parts().empty());
  EXPECT_EQ(empty.ContainsPoint(POINT{0, 0}), 0);
}

}  // namespace
}  // namespace kestrand::solvaire
