/*
 * Checks a state record that holds outline parts, counties and stations: hit tests, drawing,
 * bounds and reprojection. The fixture turns chosen pixels at scale 1 into degrees, and the record
 * projects them back through the view, so the expected results can be written as plain pixels. The
 * tests then query the record or draw it into a recording canvas and inspect the calls. After a
 * change of the view's scale, Reproject must run before the new pixels are read.
 */
#include "solvaire/core/state_record.h"

#include <gtest/gtest.h>

#include "solvaire/core/map_view.h"
#include "solvaire/core/recording_canvas.h"
#include "solvaire/core/recording_services.h"
#include "test_outlines.h"

namespace kestrand::solvaire {
namespace {

using maptest::lat_for;
using maptest::lon_for;
using maptest::records_at;

// A state whose one outline part is the map square (0, 0)-(100, 100) at scale 1 with a county over
// its west half and another county outside it to the east.
class StateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto part = records_at({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    record.AddOutlinePart(part.data(), static_cast<int>(part.size()), 0, &view);
    auto west = records_at({{0, 0}, {0, 100}, {50, 100}, {50, 0}});
    record.AddCounty("West County", "01001", west.data(), static_cast<int>(west.size()), &view, &boxes);
    // This county lies wholly outside the outline, which lets the tests tell a county hit from a
    // state hit.
    auto beyond = records_at({{200, 0}, {200, 100}, {300, 100}, {300, 0}});
    record.AddCounty("Beyond County", "01002", beyond.data(), static_cast<int>(beyond.size()), &view, &boxes);
  }

  // The returned reference is to the station itself, not to its slot in the list, so a test can
  // keep it while later calls add more stations.
  CMapObject& add_station_at(int x, int y, int number, const std::string& name) {
    EXPECT_EQ(record.AddStation(lat_for(y), lon_for(x), number, name, &all, &view), 1);
    return *record.stations().back();
  }

  // The record's points keep using this view, since Reproject reads its scale without being handed
  // it again. Declared before the record, the view is also destroyed after it.
  CSolvaireView view;
  RecordingMessageBox boxes;
  CStateRecord record{"CO", "08"};
  std::vector<CMapObject*> all;
};

TEST_F(StateFixture, StationSymbolBoxIsHalfOpen) {
  add_station_at(100, -200, 7, "RIDGE CO");
  ASSERT_EQ(record.stations().front()->GetPosition(), (POINT{100, -200}));
  struct Case {
    int x, y, hit;
  };
  // The symbol is 10 x 16 about its station, so at (100, -200) it covers x from 95 up to but not
  // including 105, and y from -208 up to but not including -192.
  const Case cases[] = {{95, -208, 1},  {104, -193, 1}, {100, -200, 1}, {105, -200, 0},
                        {100, -192, 0}, {94, -200, 0},  {100, -209, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
    // Both outputs start from marker values in every case, so a miss that wrote to either of them
    // would show.
    std::array<float, 2> pos{-1.0f, -1.0f};
    std::string text = "untouched";
    EXPECT_EQ(record.GetStationAt(POINT{c.x, c.y}, &pos, &text), c.hit);
    if (c.hit == 1) {
      EXPECT_EQ(pos[0], lon_for(100));  // longitude first
      EXPECT_EQ(pos[1], lat_for(-200));
      EXPECT_EQ(text, "RIDGE CO--000007");
    } else {
      EXPECT_EQ(pos[0], -1.0f);
      EXPECT_EQ(text, "untouched");
    }
  }
}

TEST_F(StateFixture, FirstStationOfOverlappingSymbolsAnswers) {
  add_station_at(100, -200, 1, "FIRST CO");
  add_station_at(104, -200, 2, "SECOND CO");
  std::string text;
  // The symbols cover x 95 to 104 and 99 to 108. Pixel 103 lies in both and goes to the station
  // added first; 106 lies in the second alone. The position output may be null.
  EXPECT_EQ(record.GetStationAt(POINT{103, -200}, nullptr, &text), 1);
  EXPECT_EQ(text, "FIRST CO--000001");
  EXPECT_EQ(record.GetStationAt(POINT{106, -200}, nullptr, &text), 1);
  EXPECT_EQ(text, "SECOND CO--000002");
}

TEST(StationLabel, SixDigitsWithLeadingZerosAndTheSignInside) {
  EXPECT_EQ(station_label("X", 7), "X--000007");
  EXPECT_EQ(station_label("X", 1234), "X--001234");
  EXPECT_EQ(station_label("X", 1234567), "X--1234567");
  // The sign counts as one of the six characters: -42 becomes -00042 after the two dashes, which
  // makes three dashes in a row.
  EXPECT_EQ(station_label("X", -42), "X---00042");
}

TEST_F(StateFixture, StationSymbolsByMark) {
  CMapObject& neither = add_station_at(10, -20, 1, "A CO");
  CMapObject& listed = add_station_at(30, -40, 2, "B CO");
  CMapObject& both = add_station_at(50, -60, 3, "C CO");
  CMapObject& selected = add_station_at(70, -80, 4, "D CO");
  (void)neither;
  listed.m_bListed = 1;
  both.m_bListed = 1;
  both.m_bSelected = 1;
  selected.m_bSelected = 1;
  RecordingCanvas symbol;
  RecordingCanvas dc;
  record.DrawStations(dc, &symbol);
  using Kind = RecordingCanvas::Kind;
  const auto& c = dc.calls();
  // Four blits and one ring. Calls come in the order the stations were added, with a ring directly
  // after its own station's blit, so the indexes below depend on that order.
  ASSERT_EQ(c.size(), 5u) << dc.describe();
  auto expect_blit = [&](const RecordingCanvas::Call& call, int x, int y, RasterOp op) {
    EXPECT_EQ(call.kind, Kind::BitBlt);
    EXPECT_EQ(call.box, (RECT{x - 5, y - 8, x + 5, y + 8}));  // 10 x 16 at (x - 5, y - 8)
    EXPECT_EQ(call.source, &symbol);
    EXPECT_EQ(call.source_origin, (POINT{0, 0}));
    EXPECT_EQ(call.op, op);
  };
  expect_blit(c[0], 10, -20, RasterOp::SrcCopy);
  expect_blit(c[1], 30, -40, RasterOp::SrcInvert);
  expect_blit(c[2], 50, -60, RasterOp::SrcInvert);
  EXPECT_EQ(c[3].kind, Kind::Arc);
  // The ring reaches 10 pixels sideways and 16 up and down from (50, -60), twice the symbol's
  // reach in both directions.
  EXPECT_EQ(c[3].box, (RECT{40, -76, 60, -44}));
  EXPECT_EQ(c[3].points, (std::vector<POINT>{{40, -76}, {40, -76}}));  // a whole ellipse
  expect_blit(c[4], 70, -80, RasterOp::SrcCopy);                       // selected without listed: no ring

  // With no symbol to copy from, nothing is drawn, not even the ring of the station that is both
  // listed and selected.
  RecordingCanvas nothing;
  record.DrawStations(nothing, nullptr);
  EXPECT_TRUE(nothing.calls().empty());
}

TEST_F(StateFixture, LinesByLayerAndOnlyWhenVisible) {
  RecordingCanvas dc;
  record.Draw(dc, 0);
  record.DrawCounties(dc, 0);
  ASSERT_EQ(dc.calls().size(), 3u) << dc.describe();
  EXPECT_EQ(dc.calls()[0].pen, (Pen{Rgb{255, 0, 0}, 2}));
  EXPECT_EQ(dc.calls()[1].pen, (Pen{Rgb{0, 0, 255}, 0}));
  EXPECT_EQ(dc.calls()[2].pen, (Pen{Rgb{0, 0, 255}, 0}));
  EXPECT_EQ(record.AnyOutlineVisible(dc), 1);

  // The clip starts at x = 150, past the outline's right edge at 100 and the west county's at 50.
  // AnyOutlineVisible looks at the state's outline alone, so a visible county does not make it
  // return 1.
  RecordingCanvas east(RECT{150, -50, 400, 150});  // shows only the county beyond the state
  record.Draw(east, 0);
  record.DrawCounties(east, 0);
  ASSERT_EQ(east.calls().size(), 1u) << east.describe();
  EXPECT_EQ(east.calls()[0].points.front(), (POINT{200, 0}));
  EXPECT_EQ(record.AnyOutlineVisible(east), 0);

  CStateRecord empty("AL", "01");
  EXPECT_EQ(empty.AnyOutlineVisible(dc), 0);
}

TEST_F(StateFixture, CountyNameIsFilledBeforeTheOutlineTest) {
  std::string name = "stale";
  EXPECT_EQ(record.GetCountyAt(POINT{25, 50}, &name), 1);
  EXPECT_EQ(name, "West County");
  EXPECT_EQ(record.GetCountyAt(POINT{75, 50}, &name), 1);  // in the state, in no county
  EXPECT_EQ(name, "");
  // The return value answers for the state outline and the name for the counties, so a filled name
  // does not mean a hit. Callers have to check the result before they use the name.
  EXPECT_EQ(record.GetCountyAt(POINT{250, 50}, &name), 0);  // in a county, outside the state
  EXPECT_EQ(name, "Beyond County");
  EXPECT_EQ(record.GetCountyAt(POINT{25, 50}, nullptr), 1);
  EXPECT_EQ(record.GetCountyAt(POINT{250, 50}, nullptr), 0);
  EXPECT_EQ(record.GetCountyAt(POINT{500, 50}, &name), 0);
  EXPECT_EQ(name, "");
}

TEST_F(StateFixture, OutlineBoundsEncloseEveryPartInTheModeAsked) {
  StateBounds one = record.GetOutlineBounds(1);
  // Mode 1 gives pixels with a margin of 5 on each side; mode 0 below gives degrees with no
  // margin.
  EXPECT_EQ(one.mapBounds, (RECT{-5, -5, 105, 105}));
  StateBounds geo = record.GetOutlineBounds(0);
  EXPECT_EQ(geo.west, lon_for(0));
  EXPECT_EQ(geo.east, lon_for(100));
  EXPECT_EQ(geo.south, lat_for(0));
  EXPECT_EQ(geo.north, lat_for(100));

  auto second = records_at({{-50, -20}, {-50, 10}, {10, 10}, {10, -20}});
  record.AddOutlinePart(second.data(), static_cast<int>(second.size()), 0, &view);
  // If the empty part counted as a box of zeros, the pixel bounds would not change, as (0, 0) is
  // already inside them. The degree checks would catch it, because east would move to 0.
  record.AddOutlinePart(nullptr, 0, 0, &view);  // no vertices: no extent
  EXPECT_EQ(record.GetOutlineBounds(1).mapBounds, (RECT{-55, -25, 105, 105}));
  geo = record.GetOutlineBounds(0);
  EXPECT_EQ(geo.west, lon_for(-50));
  EXPECT_EQ(geo.south, lat_for(-20));
  EXPECT_EQ(geo.east, lon_for(100));
  EXPECT_EQ(geo.north, lat_for(100));

  view.m_scale = 2.0f;
  record.Reproject();
  // The margin does not grow with the scale: -50 * 2 - 5 = -105 on the left and 100 * 2 + 5 = 205
  // on the right.
  EXPECT_EQ(record.GetOutlineBounds(1).mapBounds, (RECT{-105, -45, 205, 205}));

  CStateRecord empty("AL", "01");
  StateBounds z = empty.GetOutlineBounds(0);
  EXPECT_EQ(z.west, 0.0f);
  EXPECT_EQ(z.north, 0.0f);
  EXPECT_EQ(empty.GetOutlineBounds(1).mapBounds, RECT{});
}

TEST_F(StateFixture, StationsJoinTheSecondListOnlyWhenGivenAndFollowTheScale) {
  CMapObject& a = add_station_at(10, -20, 1, "A CO");
  EXPECT_EQ(record.AddStation(40.0f, -100.0f, 2, "B CO", nullptr, &view), 1);
  ASSERT_EQ(record.stations().size(), 2u);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], &a);
  view.m_scale = 2.0f;
  record.Reproject();
  EXPECT_EQ(a.GetPosition(), (POINT{20, -40}));
  EXPECT_EQ(record.stations()[1]->GetPosition(), (POINT{600, -300}));
  // One Reproject call reaches stations, counties and outline parts alike; here the county's right
  // edge becomes 50 * 2 + 5 = 105.
  EXPECT_EQ(record.counties()[0]->parts()[0]->map_bounds(), (RECT{-5, -5, 105, 205}));
  EXPECT_EQ(record.outline_parts()[0]->map_bounds(), (RECT{-5, -5, 205, 205}));
  EXPECT_EQ(record.GetCode(), "CO");
  EXPECT_EQ(record.county_code(), "08");
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace kestrand::solvaire
