#include "solvaire/core/map_view.h"

#include <gtest/gtest.h>

#include "solvaire/core/map_document.h"
#include "solvaire/core/recording_canvas.h"
#include "solvaire/core/recording_services.h"
#include "solvaire/core/sample_data.h"
#include "test_view_window.h"
#include "tests/support/temp_dir.h"

namespace kestrand::solvaire {
namespace {

using maptest::TestViewWindow;

// The generated sample (49 states 7 degrees wide and 3 high) in a view whose window is `width` x
// `height` pixels with 16-pixel scroll bars.
class ViewFixture {
 public:
  ViewFixture(int width, int height) : window(width, height) {
    std::string error;
    EXPECT_TRUE(write_sample_data(dir.path(), SampleVariant::Good, &error)) << error;
    EXPECT_TRUE(doc.OnNewDocument(dir.path(), &view, boxes));
    view.attach(&doc, &window);
  }

  // A paint of the whole map, which sets the visible centre.
  RecordingCanvas paint() {
    RecordingCanvas dc;
    view.OnDraw(dc, &symbol);
    return dc;
  }

  kestrand::testing::TempDir dir;
  RecordingMessageBox boxes;
  CSolvaireDoc doc;
  CSolvaireView view;
  TestViewWindow window;
  RecordingCanvas symbol;
};

TEST(ViewArithmetic, ScrollSizesCentreAndScaleText) {
  EXPECT_EQ(map_width(1.0f), 700);
  EXPECT_EQ(map_height(1.0f), 450);
  EXPECT_EQ(map_width(1.25f), 875);
  EXPECT_EQ(map_height(1.25f), 562);
  EXPECT_EQ(map_height(0.01f), 4);
  EXPECT_EQ(zoom_scale_text(1.0f), "100.0%");
  EXPECT_EQ(zoom_scale_text(1.25f), "125.0%");
  EXPECT_EQ(zoom_scale_text(0.8f), "80.0%");
  EXPECT_EQ(zoom_scale_text(10.0f), "1000.0%");
  // A client area larger than the map: the centre is the map's middle, not the client area's.
  EXPECT_EQ(visible_center(RECT{0, 0, 1000, 800}, POINT{}, 1.0f), (POINT{350, -225}));
  EXPECT_EQ(visible_center(RECT{0, 0, 401, 301}, POINT{100, 40}, 1.0f), (POINT{300, -190}));
  EXPECT_EQ(clamp_scale(0.001), kMinScale);
  EXPECT_EQ(clamp_scale(5000.0), kMaxScale);
  EXPECT_EQ(clamp_scale(2.5), 2.5f);
}

TEST(ViewArithmetic, ScrollBarsComeWithTheTotalSize) {
  struct Case {
    int w, h, tw, th;
    bool hbar, vbar;
    int cw, ch, maxX, maxY;
  };
  const Case cases[] = {
      {800, 600, 700, 450, false, false, 800, 600, 0, 0},
      {700, 450, 700, 450, false, false, 700, 450, 0, 0},
      {800, 600, 2800, 1800, true, true, 784, 584, 2016, 1216},
      {800, 600, 2800, 500, true, false, 800, 584, 2000, 0},
      // The horizontal bar takes the room the height needed: a vertical bar follows.
      {800, 600, 2800, 590, true, true, 784, 584, 2016, 6},
      // A vertical bar leaves too little width: a horizontal bar follows.
      {800, 600, 790, 900, true, true, 784, 584, 6, 316},
      {800, 600, 780, 900, false, true, 784, 600, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " over " + std::to_string(c.tw) + "x" +
                 std::to_string(c.th));
    const ScrollLayout l = scroll_layout(c.w, c.h, c.tw, c.th, 16);
    EXPECT_EQ(l.horizontalBar, c.hbar);
    EXPECT_EQ(l.verticalBar, c.vbar);
    EXPECT_EQ(l.clientWidth, c.cw);
    EXPECT_EQ(l.clientHeight, c.ch);
    EXPECT_EQ(l.maxX, c.maxX);
    EXPECT_EQ(l.maxY, c.maxY);
    EXPECT_EQ(clamp_scroll(POINT{-5, 100000}, l), (POINT{0, c.maxY}));
  }
}

TEST(ViewArithmetic, ClientPixelsToMapAndDegrees) {
  EXPECT_EQ(client_to_map(POINT{350, 225}, POINT{}), (POINT{350, -225}));
  EXPECT_EQ(client_to_map(POINT{10, 20}, POINT{100, 200}), (POINT{110, -220}));
  EXPECT_EQ(static_cast<float>(map_longitude(350, 1.0f)), -95.0f);
  EXPECT_EQ(static_cast<float>(map_latitude(-225, 1.0f)), 35.0f);
  EXPECT_EQ(static_cast<float>(map_longitude(0, 1.0f)), -130.0f);
  EXPECT_EQ(static_cast<float>(map_latitude(0, 1.0f)), 50.0f);
  EXPECT_EQ(static_cast<float>(map_longitude(700, 1.0f)), -60.0f);
  // The single-precision fifteenth shows.
  EXPECT_EQ(static_cast<float>(map_latitude(-450, 1.0f)), 19.999998f);
  EXPECT_NEAR(map_longitude(500, 1.0f), -80.0, 1e-5);
  EXPECT_NEAR(map_latitude(-150, 1.0f), 40.0, 1e-5);
}

TEST(MapViewStart, FirstUpdateWithoutState) {
  ViewFixture f(800, 600);
  CPickerCommandLineInfo cmd;
  EXPECT_FALSE(f.view.CanUndoZoom());
  EXPECT_FALSE(f.view.CanRedoZoom());
  f.view.PushZoomHistory();  // before the first update nothing is recorded
  EXPECT_FALSE(f.view.m_history.started());
  f.view.OnInitialUpdate(cmd);
  EXPECT_EQ(f.window.total_width(), 700);
  EXPECT_EQ(f.window.total_height(), 450);
  EXPECT_EQ(f.window.scaleTexts, std::vector<std::string>{"100.0%"});
  EXPECT_TRUE(f.window.frames.empty());
  EXPECT_TRUE(f.window.states.empty());
  ASSERT_EQ(f.view.m_history.count(), 1);
  const CZoomEntry* e = f.view.m_history.current();
  EXPECT_EQ(e->m_centerX, 350);
  EXPECT_EQ(e->m_centerY, -225);
  EXPECT_EQ(e->m_zoomScale, 1.0f);
  EXPECT_FALSE(f.view.CanUndoZoom());
  EXPECT_FALSE(f.view.CanRedoZoom());
  EXPECT_EQ(f.view.m_bShowStateLine, 1);
  EXPECT_EQ(f.view.m_bShowCountyLine, 0);
  EXPECT_EQ(f.view.m_bShowClimateStation, 0);
  EXPECT_EQ(f.view.m_currentState, "");
}

TEST(MapViewStart, SizeSwitchPlacesTheFrameOnlyWithBothValues) {
  ViewFixture f(800, 600);
  CPickerCommandLineInfo cmd;
  ParseCommandLine({"-size", "800"}, cmd);
  f.view.OnInitialUpdate(cmd);
  EXPECT_TRUE(f.window.frames.empty());
  CPickerCommandLineInfo both;
  ParseCommandLine({"-size", "800", "600"}, both);
  f.view.OnInitialUpdate(both);
  EXPECT_EQ(f.window.frames, std::vector<POINT>{(POINT{800, 600})});
}

TEST(MapViewStart, StateSwitchZoomsAndUndoReturnsToTheWholeMap) {
  ViewFixture f(800, 600);
  CPickerCommandLineInfo cmd;
  ParseCommandLine({"-state", "co"}, cmd);
  f.view.OnInitialUpdate(cmd);
  EXPECT_EQ(f.view.m_history.count(), 2);
  EXPECT_TRUE(f.view.CanUndoZoom());
  EXPECT_GT(f.view.m_scale, 9.0f);
  EXPECT_EQ(f.window.states, std::vector<std::string>{"co"});
  EXPECT_EQ(f.view.m_bShowCountyLine, 1);
  EXPECT_EQ(f.view.m_bShowClimateStation, 1);
  EXPECT_EQ(f.view.m_currentState, "co");  // the text as given
  f.paint();
  f.view.OnUndoZoom();
  EXPECT_EQ(f.view.m_scale, 1.0f);
  EXPECT_EQ(f.window.scaleTexts.back(), "100.0%");
  EXPECT_EQ(f.window.scroll_position(), (POINT{0, 0}));  // (350 - W/2, 225 - H/2) within the range
  EXPECT_FALSE(f.view.CanUndoZoom());
  EXPECT_TRUE(f.view.CanRedoZoom());
}

TEST(MapViewStart, UnknownStateSwitchStillTurnsLayersOn) {
  ViewFixture f(800, 600);
  CPickerCommandLineInfo cmd;
  ParseCommandLine({"-state", "AK"}, cmd);
  f.view.OnInitialUpdate(cmd);
  EXPECT_EQ(f.view.m_scale, 1.0f);
  EXPECT_EQ(f.view.m_history.count(), 1);
  EXPECT_EQ(f.window.states, std::vector<std::string>{"AK"});
  EXPECT_EQ(f.view.m_bShowCountyLine, 1);
  EXPECT_EQ(f.view.m_bShowClimateStation, 1);
  EXPECT_EQ(f.view.m_currentState, "AK");
}

TEST(MapViewZoom, ZoomToStateFitsSevenByThreeDegrees) {
  // A 716 x 466 window over the 700 x 450 map: no bars, and the fitting area is 700 x 450.
  ViewFixture f(716, 466);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  f.paint();
  const int invalidations = f.window.invalidations;
  f.view.ZoomToState("CO");
  EXPECT_EQ(f.view.m_scale, 9.0f);
  EXPECT_EQ(f.window.total_width(), 6300);
  EXPECT_EQ(f.window.total_height(), 4050);
  EXPECT_EQ(f.window.scaleTexts.back(), "900.0%");
  EXPECT_EQ(f.view.m_history.count(), 2);
  EXPECT_EQ(f.view.m_bDrawn, 0);
  EXPECT_EQ(f.window.invalidations, invalidations + 1);
  // CO spans 90 W to 83 W and 49 N to 46 N: map bounds (3595, -545)-(4235, -130) at scale 9.
  EXPECT_EQ(f.window.scroll_position(), (POINT{3915 - 350, 337 - 225}));
  // Its stations were reprojected: the first at 89 W 46.5 N.
  const CMapObject* s = f.doc.find_state("CO")->stations().front().get();
  EXPECT_EQ(s->GetPosition(), (POINT{3690, -472}));
}

TEST(MapViewZoom, ZoomToStateIgnoresCaseAndUnknownCodes) {
  ViewFixture f(716, 466);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  f.view.ZoomToState("ak");
  f.view.ZoomToState("");
  f.view.ZoomToState("CAL");
  EXPECT_EQ(f.view.m_scale, 1.0f);
  EXPECT_EQ(f.view.m_history.count(), 1);
  EXPECT_EQ(f.window.scaleTexts.size(), 1u);
  f.view.ZoomToState("al");
  EXPECT_EQ(f.view.m_scale, 9.0f);
  // AL lies at the map's north-west corner: 128 W to 121 W, 49 N to 46 N.
  EXPECT_EQ(f.window.scroll_position(), (POINT{(175 + 815) / 2 - 350, 337 - 225}));
}

TEST(MapViewZoom, SetZoomScaleKeepsTheCentre) {
  ViewFixture f(800, 600);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  f.view.SetZoomScale(2.0f);
  f.view.m_center = POINT{1001, -601};
  f.view.SetZoomScale(4.0f);
  EXPECT_EQ(f.view.m_prevCenter, (POINT{500, -300}));
  EXPECT_EQ(f.view.m_center, (POINT{2000, -1200}));
  const RECT c = f.window.client_rect();
  EXPECT_EQ(f.window.scroll_position(), (POINT{2000 - c.right / 2, 1200 - c.bottom / 2}));
  const CZoomEntry* e = f.view.m_history.current();
  EXPECT_EQ(e->m_centerX, 2000);
  EXPECT_EQ(e->m_centerY, -1200);
  EXPECT_EQ(e->m_zoomScale, 4.0f);
  EXPECT_EQ(f.view.m_history.count(), 3);
  // The scale text comes from the toolbar's own list, not back from the view.
  EXPECT_EQ(f.window.scaleTexts, std::vector<std::string>{"100.0%"});
  // The same scale again still pushes an entry.
  f.view.SetZoomScale(4.0f);
  EXPECT_EQ(f.view.m_history.count(), 4);
}

TEST(MapViewZoom, ZoomInAndOutAboutTheVisibleCentre) {
  ViewFixture f(716, 466);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  f.paint();
  EXPECT_EQ(f.view.m_center, (POINT{350, -225}));
  f.view.OnZoomIn();
  EXPECT_EQ(f.view.m_scale, 1.25f);
  EXPECT_EQ(f.window.total_width(), 875);
  EXPECT_EQ(f.window.total_height(), 562);
  EXPECT_EQ(f.window.scaleTexts.back(), "125.0%");
  EXPECT_EQ(f.view.m_center, (POINT{437, -281}));
  EXPECT_EQ(f.window.scroll_position(), (POINT{87, 56}));
  EXPECT_EQ(f.view.m_history.count(), 2);
  f.view.OnZoomOut();
  EXPECT_EQ(f.view.m_scale, 1.0f);
  EXPECT_EQ(f.window.total_width(), 700);
  EXPECT_EQ(f.window.total_height(), 450);
  EXPECT_EQ(f.window.scaleTexts.back(), "100.0%");
  EXPECT_EQ(f.window.scroll_position(), (POINT{0, 0}));
}

TEST(MapViewZoom, ZoomOutFromTheMiddleScrollsBackWithinRange) {
  ViewFixture f(716, 466);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  f.view.m_center = POINT{350, -225};
  f.view.OnZoomOut();
  EXPECT_EQ(f.view.m_center, (POINT{280, -180}));
  EXPECT_EQ(f.window.scroll_position(), (POINT{0, 0}));
}

TEST(MapViewZoom, ScaleStopsAtItsBounds) {
  ViewFixture f(800, 600);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  for (int i = 0; i < 40; ++i) f.view.OnZoomOut();
  EXPECT_EQ(f.view.m_scale, kMinScale);
  EXPECT_EQ(f.window.scaleTexts.back(), "1.0%");
  EXPECT_EQ(f.window.total_width(), 6);  // 700 x 0.01f truncates to 6
  EXPECT_EQ(f.window.total_height(), 4);
  const int entries = f.view.m_history.count();
  f.view.OnZoomOut();  // at the bound a step does nothing, not even an entry
  EXPECT_EQ(f.view.m_history.count(), entries);
  for (int i = 0; i < 80; ++i) f.view.OnZoomIn();
  EXPECT_EQ(f.view.m_scale, kMaxScale);
  EXPECT_EQ(f.window.total_width(), 700000);
  f.view.SetZoomScale(5000.0f);
  EXPECT_EQ(f.view.m_scale, kMaxScale);
  // The map stays projectable at the upper bound: 83 W at scale 1000.
  EXPECT_EQ(f.doc.find_state("CO")->GetOutlineBounds(1).mapBounds.right, 470005);
}

TEST(MapViewZoom, RectangleZoomFillsTheClientArea) {
  ViewFixture f(800, 600);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  f.paint();
  EXPECT_FALSE(f.view.ZoomToRect(RECT{300, 200, 100, 100}));  // dragged up and to the left
  EXPECT_FALSE(f.view.ZoomToRect(RECT{100, 100, 300, 100}));  // no height
  EXPECT_EQ(f.view.m_scale, 1.0f);
  EXPECT_EQ(f.view.m_history.count(), 1);
  EXPECT_TRUE(f.view.ZoomToRect(RECT{100, 100, 300, 200}));
  EXPECT_EQ(f.view.m_scale, 4.0f);
  EXPECT_EQ(f.window.total_width(), 2800);
  EXPECT_EQ(f.window.total_height(), 1800);
  EXPECT_EQ(f.window.scroll_position(), (POINT{400, 300}));
  EXPECT_EQ(f.window.scaleTexts.back(), "400.0%");
  EXPECT_EQ(f.view.m_history.count(), 2);
  // The client area is now 784 x 584 between the scroll bars.
  EXPECT_TRUE(f.view.ZoomToRect(RECT{10, 10, 110, 110}));
  EXPECT_EQ(f.view.m_scale, 4.0f * 5.84f);
  // One pixel right and one down zooms by the smaller of the client sides; the bound stops it.
  EXPECT_TRUE(f.view.ZoomToRect(RECT{10, 10, 11, 11}));
  EXPECT_EQ(f.view.m_scale, kMaxScale);
}

TEST(MapViewZoom, RectangleLargerThanTheClientZoomsOut) {
  ViewFixture f(800, 600);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  EXPECT_TRUE(f.view.ZoomToRect(RECT{0, 0, 1600, 1000}));
  EXPECT_EQ(f.view.m_scale, 0.5f);
}

TEST(MapViewZoom, ToggleChangesOnlyItsFlag) {
  ViewFixture f(800, 600);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  f.view.OnZoomIn();
  const POINT pos = f.window.scroll_position();
  const int entries = f.view.m_history.count();
  const float scale = f.view.m_scale;
  f.paint();
  f.view.OnShowCountyLine();
  EXPECT_EQ(f.view.m_bShowCountyLine, 1);
  f.view.OnShowClimateStation();
  EXPECT_EQ(f.view.m_bShowClimateStation, 1);
  f.view.OnShowStateLine();
  EXPECT_EQ(f.view.m_bShowStateLine, 0);
  f.view.OnShowStateLine();
  EXPECT_EQ(f.view.m_bShowStateLine, 1);
  EXPECT_EQ(f.view.m_bDrawn, 1);
  EXPECT_EQ(f.view.m_scale, scale);
  EXPECT_EQ(f.window.scroll_position(), pos);
  EXPECT_EQ(f.view.m_history.count(), entries);
}

// What one paint drew: polylines by pen, blits by raster operation, arcs.
struct Drawn {
  int state = 0;
  int county = 0;
  int black = 0;
  int copies = 0;
  int xors = 0;
  int arcs = 0;
  bool countiesFirst = true;
};

Drawn count(const RecordingCanvas& dc) {
  Drawn d;
  bool seenOther = false;
  for (const auto& c : dc.calls()) {
    if (c.kind == RecordingCanvas::Kind::Polyline) {
      if (c.pen == kStatePen) ++d.state;
      if (c.pen == kCountyPen) {
        ++d.county;
        if (seenOther) d.countiesFirst = false;
      }
      if (c.pen == (Pen{Rgb{0, 0, 0}, 0})) ++d.black;
      if (!(c.pen == kCountyPen)) seenOther = true;
    } else if (c.kind == RecordingCanvas::Kind::BitBlt) {
      (c.op == RasterOp::SrcInvert ? d.xors : d.copies)++;
      seenOther = true;
    } else {
      ++d.arcs;
      seenOther = true;
    }
  }
  return d;
}

TEST(MapViewPaint, LayersFollowTheirFlags) {
  ViewFixture f(800, 600);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  int parts = 0;
  int rings = 0;
  int stations = 0;
  for (const auto& r : f.doc.m_stateList) {
    parts += static_cast<int>(r->outline_parts().size());
    for (const auto& c : r->counties()) rings += static_cast<int>(c->parts().size());
    stations += static_cast<int>(r->stations().size());
  }
  Drawn d = count(f.paint());
  EXPECT_EQ(d.state, parts);
  EXPECT_EQ(d.county + d.copies + d.xors + d.black + d.arcs, 0);
  EXPECT_EQ(f.view.m_bDrawn, 1);
  EXPECT_EQ(f.view.m_dragState, 2);

  f.view.OnShowCountyLine();
  f.view.OnShowClimateStation();
  d = count(f.paint());
  EXPECT_EQ(d.state, parts);
  EXPECT_EQ(d.county, rings);
  EXPECT_TRUE(d.countiesFirst);
  EXPECT_EQ(d.copies, stations);

  // Without state lines, counties and stations are still drawn.
  f.view.OnShowStateLine();
  d = count(f.paint());
  EXPECT_EQ(d.state, 0);
  EXPECT_EQ(d.county, rings);
  EXPECT_EQ(d.copies, stations);

  // A listed station is XOR-combined; listed and selected, ringed as well; the picked point's cross.
  CMapObject* s = f.doc.m_stationList.front();
  s->m_bListed = 1;
  s->m_bSelected = 1;
  f.view.m_bPicked = 1;
  f.view.SetPickedPoint(POINT{350, -225});
  const RecordingCanvas dc = f.paint();
  d = count(dc);
  EXPECT_EQ(d.xors, 1);
  EXPECT_EQ(d.copies, stations - 1);
  EXPECT_EQ(d.arcs, 1);
  EXPECT_EQ(d.black, 2);
  EXPECT_EQ(dc.calls().back().points, (std::vector<POINT>{{350, -230}, {350, -220}}));
}

TEST(MapViewPaint, StatesOutsideTheClientAreaAreSkipped) {
  ViewFixture f(800, 600);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  // Only the map's north-west corner is visible: AL (128 W to 121 W, 49 N to 46 N) alone.
  RecordingCanvas dc(RECT{0, 0, 60, -30});
  f.view.OnDraw(dc, nullptr);
  EXPECT_EQ(count(dc).state, static_cast<int>(f.doc.find_state("AL")->outline_parts().size()));
}

TEST(MapViewPaint, EachPaintWritesTheVisibleCentreIntoTheCurrentEntry) {
  ViewFixture f(400, 300);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  f.window.scroll_to_position(POINT{100, 50});
  f.paint();
  const RECT c = f.window.client_rect();
  const POINT expected{c.right / 2 + 100, -(c.bottom / 2 + 50)};
  EXPECT_EQ(f.view.m_center, expected);
  EXPECT_EQ(f.view.m_history.current()->m_centerX, expected.x);
  EXPECT_EQ(f.view.m_history.current()->m_centerY, expected.y);
}

TEST(MapViewCursor, LabelTexts) {
  ViewFixture f(800, 600);
  f.view.OnInitialUpdate(CPickerCommandLineInfo{});
  // Outside every state: the degrees alone, and the current state stays.
  f.view.m_currentState = "XX";
  CursorStatus s = f.view.CursorStatusAt(POINT{105, -150});
  EXPECT_EQ(s.text, " -119.500,40.000");
  EXPECT_FALSE(s.onStation);
  EXPECT_EQ(f.view.m_currentState, "XX");
  // Inside CO (90 W to 83 W, 49 N to 46 N), in its second county strip.
  s = f.view.CursorStatusAt(POINT{440, -30});
  EXPECT_EQ(s.text, " -86.000,48.000, CO");
  EXPECT_EQ(f.view.m_currentState, "CO");
  f.view.m_bShowCountyLine = 1;
  s = f.view.CursorStatusAt(POINT{440, -30});
  EXPECT_EQ(s.text, " -86.000,48.000\n Colorado B County, CO");
  // CO's first station stands at 89 W 46.5 N, map point (410, -52); stations shown only.
  f.view.m_currentState = "XX";
  s = f.view.CursorStatusAt(POINT{410, -52});
  EXPECT_EQ(s.text, " -89.000,46.533\n Colorado A County, CO");  // the cursor's own degrees
  f.view.m_bShowClimateStation = 1;
  f.view.m_currentState = "XX";
  s = f.view.CursorStatusAt(POINT{405, -60});
  EXPECT_EQ(s.text, " CLIMATE STATION\n -89.000,46.500\n COLORADO 1 CO--000501");
  EXPECT_TRUE(s.onStation);
  EXPECT_EQ(f.view.m_currentState, "XX");
  s = f.view.CursorStatusAt(POINT{415, -52});  // the symbol's right edge is outside
  EXPECT_FALSE(s.onStation);
}

TEST(MapViewPick, PickedPointInDegrees) {
  CSolvaireView view;
  view.SetPickedPoint(client_to_map(POINT{350, 225}, POINT{}));
  EXPECT_EQ(view.m_pickedPoint.GetPosition(), (POINT{350, -225}));
  EXPECT_EQ(view.m_pickedPoint.m_lon, -95.0f);
  EXPECT_EQ(view.m_pickedPoint.m_lat, 35.0f);
  view.SetPickedPoint(client_to_map(POINT{700, 450}, POINT{}));
  EXPECT_EQ(view.m_pickedPoint.m_lon, -60.0f);
  EXPECT_EQ(view.m_pickedPoint.m_lat, 19.999998f);
  view.m_scale = 2.0f;
  view.SetPickedPoint(client_to_map(POINT{0, 0}, POINT{700, 450}));
  EXPECT_EQ(view.m_pickedPoint.m_lon, -95.0f);
  EXPECT_EQ(view.m_pickedPoint.m_lat, 35.0f);
}

}  // namespace
}  // namespace kestrand::solvaire
