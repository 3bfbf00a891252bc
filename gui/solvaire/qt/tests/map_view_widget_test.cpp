#include "solvaire/qt/map_view_widget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include "picker_fixture.h"
#include "solvaire/core/window_texts.h"
#include "solvaire/qt/station_dialog_widget.h"

namespace kestrand::solvaire::qt {
namespace {

using testing::count_colour;
using testing::kBlack;
using testing::kBlue;
using testing::kOrange;
using testing::kRed;
using testing::kViolet;
using testing::kWhite;
using testing::Picker;

// The pixels of one row between two columns (inclusive) that have a colour.
std::vector<int> columns_with(const QImage& image, int row, int from, int to, QRgb colour) {
  std::vector<int> r;
  for (int x = from; x <= to; ++x) {
    if ((image.pixel(x, row) & 0xFFFFFF) == colour) r.push_back(x);
  }
  return r;
}

TEST(MapViewWindow, WholeMapAtScaleOne) {
  Picker p;
  ASSERT_TRUE(p.started);
  const CSolvaireView& v = p.view();
  EXPECT_EQ(v.total_width(), 700);
  EXPECT_EQ(v.total_height(), 450);
  const CZoomEntry* first = v.m_history.first();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(v.m_history.count(), 1);
  EXPECT_EQ(first->m_zoomScale, 1.0f);
  // The client area holds the whole map: no scroll bars, and the centre is the map's middle.
  const RECT c = p.view_widget()->client_rect();
  EXPECT_GE(c.right, 700);
  EXPECT_GE(c.bottom, 450);
  EXPECT_EQ(p.viewport()->size(), QSize(c.right, c.bottom));
  EXPECT_FALSE(p.view_widget()->horizontalScrollBar()->isVisible());
  p.grab_map();
  EXPECT_EQ(first->m_centerX, 350);
  EXPECT_EQ(first->m_centerY, -225);
  EXPECT_EQ(v.m_bDrawn, 1);
}

TEST(MapViewWindow, StatesRedTwoPixelsCountiesBlueOnePixel) {
  Picker p;
  ASSERT_TRUE(p.started);
  QImage map = p.grab_map();
  // AL's west edge (128 W) is map x 20; CO's county strips meet at 87.75 W (x 422) and 85.25 W
  // (x 447); row 30 is 48 N. Map point (x, y) is client pixel (x, -y).
  EXPECT_EQ(columns_with(map, 30, 10, 30, kRed).size(), 2u);
  const std::vector<int> red = columns_with(map, 30, 10, 30, kRed);
  EXPECT_TRUE(red.front() == 19 || red.front() == 20);
  EXPECT_EQ(count_colour(map, kBlue), 0);
  EXPECT_EQ(count_colour(map, kOrange), 0);
  EXPECT_EQ(count_colour(map, kWhite, QRect(420, 25, 30, 10)), 300);

  CMapToolBar* tb = p.frame()->map_toolbar();
  tb->command(kCmdShowCountyLine)->trigger();
  EXPECT_TRUE(tb->command(kCmdShowCountyLine)->isChecked());
  map = p.grab_map();
  EXPECT_EQ(columns_with(map, 30, 415, 455, kBlue), (std::vector<int>{422, 447}));
  EXPECT_EQ(columns_with(map, 30, 10, 30, kRed).size(), 2u);  // state lines over county lines

  // Without state lines the counties stay.
  tb->command(kCmdShowStateLine)->trigger();
  map = p.grab_map();
  EXPECT_EQ(count_colour(map, kRed), 0);
  EXPECT_EQ(columns_with(map, 30, 415, 455, kBlue), (std::vector<int>{422, 447}));
  EXPECT_EQ(columns_with(map, 30, 10, 30, kBlue).size(), 1u);  // AL's outer county line, one pixel

  // Stations: CO's first stands at map point (410, -52): its symbol covers client (405..414, 45..60),
  // the orange disc above the station point, the violet mark below it.
  tb->command(kCmdShowClimateStation)->trigger();
  map = p.grab_map();
  const QRect box(405, 45, 10, 16);
  EXPECT_GT(count_colour(map, kOrange, QRect(405, 45, 10, 8)), 20);
  EXPECT_EQ(count_colour(map, kOrange, QRect(405, 53, 10, 8)), 0);
  EXPECT_GT(count_colour(map, kViolet, QRect(405, 53, 10, 8)), 5);
  EXPECT_EQ(count_colour(map, kOrange, box.adjusted(-3, -3, 3, 3)), count_colour(map, kOrange, box));

  tb->command(kCmdShowCountyLine)->trigger();
  tb->command(kCmdShowClimateStation)->trigger();
  tb->command(kCmdShowStateLine)->trigger();
  map = p.grab_map();
  EXPECT_EQ(count_colour(map, kBlue), 0);
  EXPECT_EQ(count_colour(map, kOrange), 0);
  EXPECT_EQ(columns_with(map, 30, 10, 30, kRed).size(), 2u);
}

TEST(MapViewWindow, ListedStationsAreXorCombinedAndThePickShowsACross) {
  Picker p;
  ASSERT_TRUE(p.started);
  const QRect box(405, 45, 10, 16);
  const QImage bare = p.grab_map();
  p.frame()->OnCommand(kCmdShowClimateStation);
  const QImage plain = p.grab_map();
  CMapObject* station = p.app->document().find_state("CO")->stations().front().get();
  station->m_bListed = 1;
  p.view().OnRefresh();
  const QImage listed = p.grab_map();
  // Every pixel of the box is the map's XOR the symbol's (which a plain copy shows): black where
  // the symbol's background lies over the white map, red turned cyan where CO's south edge runs.
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      ASSERT_EQ(listed.pixel(x, y) & 0xFFFFFF, (bare.pixel(x, y) ^ plain.pixel(x, y)) & 0xFFFFFF)
          << x << "," << y;
    }
  }
  EXPECT_GT(count_colour(listed, kBlack, box), 60);
  EXPECT_GT(count_colour(listed, 0x007FFF, box), 20);  // orange XOR white
  // Listed and selected: ringed (black) around the symbol, outside its box.
  station->m_bSelected = 1;
  p.view().OnRefresh();
  const QImage ringed = p.grab_map();
  EXPECT_GT(count_colour(ringed, kBlack, QRect(399, 36, 22, 34)) - count_colour(ringed, kBlack, box), 30);
  station->m_bListed = 0;
  station->m_bSelected = 0;

  // The picked point's cross: ten units across and up at (350, -225).
  p.view().SetPickedPoint(POINT{350, -225});
  p.view().m_bPicked = 1;
  p.view().OnRefresh();
  const QImage cross = p.grab_map();
  // Lines stop one pixel short of one end, as the picker's do: 345..354 across, ten rows up.
  EXPECT_EQ(columns_with(cross, 225, 340, 360, kBlack),
            (std::vector<int>{345, 346, 347, 348, 349, 350, 351, 352, 353, 354}));
  EXPECT_EQ(count_colour(cross, kBlack, QRect(350, 218, 1, 15)), 10);
  EXPECT_EQ(count_colour(cross, kBlack, QRect(340, 215, 21, 21)), 19);
}

TEST(MapToolbar, ZoomScaleText) {
  Picker p;
  ASSERT_TRUE(p.started);
  CMapToolBar* tb = p.frame()->map_toolbar();
  tb->zoom_scale_list()->setCurrentIndex(2);
  tb->SetZoomScaleText(1.25f);
  EXPECT_EQ(tb->zoom_scale_list()->lineEdit()->text(), "125.0%");
  tb->SetZoomScaleText(0.8f);
  EXPECT_EQ(tb->zoom_scale_list()->lineEdit()->text(), "80.0%");
  p.frame()->ShowZoomScale(1.0f);
  EXPECT_EQ(tb->zoom_scale_list()->lineEdit()->text(), "100.0%");
  EXPECT_EQ(tb->zoom_scale_list()->currentIndex(), 2);  // the selected entry stays
  EXPECT_EQ(zoom_entry_factor("1000%"), 10.0f);
  EXPECT_EQ(zoom_entry_factor("100%"), 1.0f);
  EXPECT_EQ(zoom_entry_factor("x%"), 0.0f);
}

TEST(MapToolbar, ChoosingAScaleZoomsAboutTheCentre) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.grab_map();
  QComboBox* scales = p.frame()->map_toolbar()->zoom_scale_list();
  emit scales->activated(5);  // "1000%"
  EXPECT_EQ(p.view().m_scale, 10.0f);
  EXPECT_EQ(p.view().m_center, (POINT{3500, -2250}));
  EXPECT_EQ(p.view().m_history.count(), 2);
  EXPECT_TRUE(p.frame()->map_toolbar()->command(kCmdUndoZoom)->isEnabled());
  emit scales->activated(0);  // "100%"
  EXPECT_EQ(p.view().m_scale, 1.0f);
  // Text typed into the field is never read.
  scales->lineEdit()->setText("400%");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(scales->lineEdit(), &enter);
  EXPECT_EQ(p.view().m_scale, 1.0f);
}

TEST(MapToolbar, ChoosingAStateZoomsToIt) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.grab_map();
  QComboBox* states = p.frame()->map_toolbar()->state_list();
  ASSERT_EQ(states->itemText(47), "WV ( West Verginia )");
  states->setCurrentIndex(47);
  emit states->activated(47);
  EXPECT_GT(p.view().m_scale, 5.0f);
  EXPECT_EQ(p.view().m_history.count(), 2);
  EXPECT_EQ(p.frame()->map_toolbar()->zoom_scale_list()->lineEdit()->text().toStdString(),
            zoom_scale_text(p.view().m_scale));
  // WV's outline lies in the middle of the client area now.
  const RECT b = p.app->document().find_state("WV")->GetOutlineBounds(1).mapBounds;
  const POINT s = p.view_widget()->scroll_position();
  const RECT c = p.view_widget()->client_rect();
  EXPECT_NEAR((b.left + b.right) / 2 - s.x, c.right / 2, 1);
  EXPECT_NEAR(-(b.top + b.bottom) / 2 - s.y, c.bottom / 2, 1);
}

TEST(MapToolbar, SelectStateNeverZooms) {
  Picker p;
  ASSERT_TRUE(p.started);
  CMapToolBar* tb = p.frame()->map_toolbar();
  tb->SelectState("ca");
  EXPECT_EQ(tb->state_list()->currentIndex(), 3);
  EXPECT_EQ(p.view().m_scale, 1.0f);
  EXPECT_EQ(p.view().m_history.count(), 1);
  for (const char* code : {"AK", "CAL", "C", ""}) {
    tb->SelectState(code);
    EXPECT_EQ(tb->state_list()->currentIndex(), 3) << code;
  }
  p.frame()->ShowState("DC");
  EXPECT_EQ(tb->state_list()->currentText(), "DC ( Washington DC )");
}

TEST(MapViewWindow, StartOnAStateSelectsItAndShowsItsLayers) {
  Picker p({"-state", "co"});
  ASSERT_TRUE(p.started);
  CMapToolBar* tb = p.frame()->map_toolbar();
  EXPECT_EQ(tb->state_list()->currentText(), "CO ( Colorado )");
  EXPECT_TRUE(tb->command(kCmdShowCountyLine)->isChecked());
  EXPECT_TRUE(tb->command(kCmdShowClimateStation)->isChecked());
  EXPECT_TRUE(tb->command(kCmdUndoZoom)->isEnabled());
  EXPECT_EQ(p.view().m_history.count(), 2);
  EXPECT_EQ(tb->zoom_scale_list()->lineEdit()->text().toStdString(), zoom_scale_text(p.view().m_scale));
  const QImage map = p.grab_map();
  EXPECT_GT(count_colour(map, kRed), 1000);
  EXPECT_GT(count_colour(map, kBlue), 500);
  EXPECT_GT(count_colour(map, kOrange), 20);
}

// ---------------------------------------------------------------------------------------------
// The cursor label.

TEST(CursorLabelWindow, TextsFollowWhatLiesUnderTheCursor) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.grab_map();
  MapViewWidget* w = p.view_widget();
  // Map point (x, -y) lies under client pixel (x, y) at scale 1.
  p.move(105, 150);
  EXPECT_FALSE(w->label().shown());  // the first move shows no box
  p.move(105, 150);
  ASSERT_TRUE(w->label().shown());
  EXPECT_EQ(w->label().text(), " -119.500,40.000");
  EXPECT_EQ(p.viewport()->cursor().shape(), Qt::ArrowCursor);
  p.move(440, 30);
  EXPECT_EQ(w->label().text(), " -86.000,48.000, CO");
  EXPECT_EQ(p.view().m_currentState, "CO");
  p.frame()->OnCommand(kCmdShowCountyLine);
  p.grab_map();
  p.move(440, 30);
  EXPECT_EQ(w->label().text(), " -86.000,48.000\n Colorado B County, CO");
  p.frame()->OnCommand(kCmdShowClimateStation);
  p.grab_map();
  p.view().m_currentState = "XX";
  p.move(410, 52);
  EXPECT_EQ(w->label().text(), " CLIMATE STATION\n -89.000,46.500\n COLORADO 1 CO--000501");
  EXPECT_EQ(w->label().lines().size(), 3u);
  EXPECT_EQ(p.viewport()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(p.view().m_currentState, "XX");
  p.move(440, 30);
  EXPECT_EQ(p.viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST(CursorLabelWindow, BoxGeometryByTheFontMetrics) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.grab_map();
  p.frame()->OnCommand(kCmdShowClimateStation);
  p.grab_map();
  MapViewWidget* w = p.view_widget();
  const QFontMetrics fm(w->label_font());
  EXPECT_LE(fm.height(), 14);
  p.move(410, 52);
  p.move(410, 52);
  ASSERT_TRUE(w->label().shown());
  int widest = 0;
  for (const std::string& line : w->label().lines())
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(line)));
  EXPECT_EQ(w->label().rect(), (RECT{410, 52 - 3 * fm.height(), 410 + widest + 4, 52}));
  // On the screen: a yellow box with black text, the cursor at its lower-left corner.
  const QImage map = p.grab_map();
  const QRect box(410, 52 - 3 * fm.height(), widest + 4, 3 * fm.height());
  EXPECT_GT(testing::count_colour(map, testing::kYellow, box), box.width() * box.height() / 2);
  // Black text, whatever font the machine gives the label: pixels at most a quarter as bright as
  // black on yellow can be (anti-aliasing leaves some fonts hardly a pure black pixel).
  EXPECT_GT(testing::count_dark(map, 64, box), 20);
  EXPECT_EQ(testing::count_colour(map, testing::kYellow, box.adjusted(-2, -2, 2, 2)),
            testing::count_colour(map, testing::kYellow, box));
}

TEST(CursorLabelWindow, EdgesWheelPressAndLeaveRemoveTheBox) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.grab_map();
  MapViewWidget* w = p.view_widget();
  const QSize size = p.viewport()->size();
  auto show = [&]() {
    p.move(100, 100);
    p.move(101, 100);
    ASSERT_TRUE(w->label().shown());
  };
  show();
  p.move(size.width(), 100);  // the right edge counts as outside
  EXPECT_FALSE(w->label().shown());
  EXPECT_EQ(p.view().m_bCursorInView, 0);
  show();
  p.move(100, size.height());  // and so does the bottom edge
  EXPECT_FALSE(w->label().shown());
  show();
  p.move(size.width() - 1, size.height() - 1);  // the last pixel inside is inside
  EXPECT_TRUE(w->label().shown());
  p.wheel(100, 100, -120);
  EXPECT_FALSE(w->label().shown());
  EXPECT_EQ(p.view().m_bCursorInView, 1);  // the next move brings it back
  p.move(102, 100);
  EXPECT_TRUE(w->label().shown());
  p.press(102, 100);
  EXPECT_FALSE(w->label().shown());
  p.release(102, 100);
  show();
  p.leave();
  EXPECT_FALSE(w->label().shown());
  EXPECT_EQ(p.view().m_bCursorInView, 0);
  // While the map is not yet painted after a zoom, no box is drawn.
  show();
  p.frame()->OnCommand(kCmdZoomIn);
  p.move(103, 100);
  EXPECT_FALSE(w->label().shown());
}

TEST(CursorLabelWindow, AnOverlappingBoxLeavesNoTrace) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.frame()->OnCommand(kCmdShowCountyLine);
  const QImage clean = p.grab_map();
  MapViewWidget* w = p.view_widget();
  p.move(430, 40);
  p.move(430, 40);
  ASSERT_TRUE(w->label().shown());
  const RECT first = w->label().rect();
  p.move(440, 30);  // overlaps the first box
  const RECT second = w->label().rect();
  ASSERT_TRUE(rects_intersect(first, second));
  const QImage now = p.grab_map();
  for (int y = 0; y < clean.height(); ++y) {
    for (int x = 0; x < clean.width(); ++x) {
      if (point_in_rect(second, x, y)) continue;
      ASSERT_EQ(now.pixel(x, y), clean.pixel(x, y)) << x << "," << y;
    }
  }
  p.leave();
  EXPECT_EQ(p.grab_map(), clean);
}

// ---------------------------------------------------------------------------------------------
// The rectangle zoom and the zoom buttons.

TEST(RectangleZoomWindow, DragDownRightZoomsToTheRectangle) {
  Picker p;
  ASSERT_TRUE(p.started);
  const QImage clean = p.grab_map();
  const RECT client = p.view_widget()->client_rect();
  p.press(100, 100);
  EXPECT_EQ(p.view().m_dragState, 0);
  p.drag_to(300, 200);
  ASSERT_TRUE(p.view_widget()->rubber_band());
  EXPECT_EQ(*p.view_widget()->rubber_band(), (RECT{100, 100, 300, 200}));
  // The band inverts the map's pixels in a frame 2 pixels thick.
  const QImage band = p.grab_map();
  EXPECT_EQ(band.pixel(150, 100) & 0xFFFFFF, (clean.pixel(150, 100) ^ 0xFFFFFF) & 0xFFFFFF);
  EXPECT_EQ(band.pixel(150, 101) & 0xFFFFFF, (clean.pixel(150, 101) ^ 0xFFFFFF) & 0xFFFFFF);
  EXPECT_EQ(band.pixel(150, 102), clean.pixel(150, 102));
  EXPECT_EQ(band.pixel(150, 150), clean.pixel(150, 150));
  p.release(300, 200);
  const float factor =
      std::min(static_cast<float>(client.right) / 200.0f, static_cast<float>(client.bottom) / 100.0f);
  EXPECT_EQ(p.view().m_scale, factor);
  EXPECT_EQ(p.view().m_dragState, 2);
  EXPECT_EQ(p.view().m_history.count(), 2);
  EXPECT_TRUE(p.frame()->map_toolbar()->command(kCmdUndoZoom)->isEnabled());
  p.grab_map();
  EXPECT_FALSE(p.view_widget()->rubber_band());
}

TEST(RectangleZoomWindow, UpLeftDragsAClickAndARepaintDoNotZoom) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.grab_map();
  p.press(300, 200);
  p.drag_to(100, 100);
  EXPECT_FALSE(p.view_widget()->rubber_band());
  p.release(100, 100);
  p.press(50, 50);
  p.release(50, 50);
  // Down-right, then back up-left: the last band stays, and the release does not zoom.
  p.press(100, 100);
  p.drag_to(200, 200);
  p.drag_to(90, 90);
  EXPECT_EQ(*p.view_widget()->rubber_band(), (RECT{100, 100, 200, 200}));
  p.release(90, 90);
  EXPECT_TRUE(p.view_widget()->rubber_band());
  // A repaint during a drag returns to idle.
  p.press(100, 100);
  p.drag_to(200, 200);
  p.view().OnRefresh();
  p.grab_map();
  EXPECT_EQ(p.view().m_dragState, 2);
  p.release(200, 200);
  EXPECT_EQ(p.view().m_scale, 1.0f);
  EXPECT_EQ(p.view().m_history.count(), 1);
}

TEST(ZoomButtons, InOutUndoRedo) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.grab_map();
  CMapToolBar* tb = p.frame()->map_toolbar();
  tb->command(kCmdZoomIn)->trigger();
  EXPECT_EQ(p.view().m_scale, 1.25f);
  EXPECT_EQ(tb->zoom_scale_list()->lineEdit()->text(), "125.0%");
  EXPECT_TRUE(tb->command(kCmdUndoZoom)->isEnabled());
  EXPECT_FALSE(tb->command(kCmdRedoZoom)->isEnabled());
  p.grab_map();
  tb->command(kCmdUndoZoom)->trigger();
  EXPECT_EQ(p.view().m_scale, 1.0f);
  EXPECT_EQ(tb->zoom_scale_list()->lineEdit()->text(), "100.0%");
  EXPECT_FALSE(tb->command(kCmdUndoZoom)->isEnabled());
  EXPECT_TRUE(tb->command(kCmdRedoZoom)->isEnabled());
  tb->command(kCmdRedoZoom)->trigger();
  EXPECT_EQ(p.view().m_scale, 1.25f);
  tb->command(kCmdZoomOut)->trigger();
  EXPECT_EQ(p.view().m_scale, 1.0f);
  EXPECT_EQ(p.view().m_history.count(), 3);
  // Each toggle flips only its own layer.
  const int state = p.view().m_bShowStateLine;
  const int county = p.view().m_bShowCountyLine;
  const int stations = p.view().m_bShowClimateStation;
  tb->command(kCmdShowCountyLine)->trigger();
  EXPECT_EQ(p.view().m_bShowCountyLine, 1 - county);
  EXPECT_EQ(p.view().m_bShowStateLine, state);
  EXPECT_EQ(p.view().m_bShowClimateStation, stations);
  tb->command(kCmdRefresh)->trigger();
  EXPECT_EQ(p.view().m_scale, 1.0f);
  EXPECT_EQ(p.view().m_history.count(), 3);
}

// ---------------------------------------------------------------------------------------------
// The pick.

// Runs `act` on the modal dialog once it shows.
void on_dialog(std::function<void(ClimateStationDialog&)> act) {
  QTimer::singleShot(0, [act]() {
    auto* d = dynamic_cast<ClimateStationDialog*>(QApplication::activeModalWidget());
    if (d == nullptr) {
      ADD_FAILURE() << "no Climate Station dialog";
      return;
    }
    act(*d);
  });
}

TEST(PickWindow, CancelRemovesTheCross) {
  Picker p;
  ASSERT_TRUE(p.started);
  const QImage clean = p.grab_map();
  bool seen = false;
  on_dialog([&](ClimateStationDialog& d) {
    seen = true;
    EXPECT_EQ(d.windowTitle(), "Climate Station");
    EXPECT_EQ(d.latitude_edit()->text(), "35");
    EXPECT_EQ(d.longitude_edit()->text(), "-95");
    EXPECT_FALSE(d.latitude_edit()->isEnabled());
    EXPECT_EQ(d.pos(), QPoint(10, 10));
    // No station lies within one degree of 95 W 35 N in the sample: OK stays disabled.
    EXPECT_EQ(d.station_list()->count(), 0);
    EXPECT_FALSE(d.ok_button()->isEnabled());
    EXPECT_TRUE(p.view().m_bPicked);
    const QImage withCross = p.grab_map();
    EXPECT_EQ(testing::count_colour(withCross, kBlack, QRect(340, 215, 21, 21)), 19);
    d.reject();
  });
  p.double_click(350, 225);
  EXPECT_TRUE(seen);
  EXPECT_EQ(p.view().m_bPicked, 0);
  EXPECT_EQ(p.view().m_pickedPoint.m_lon, -95.0f);
  EXPECT_EQ(p.view().m_pickedPoint.m_lat, 35.0f);
  EXPECT_EQ(p.view().m_scale, 1.0f);
  EXPECT_EQ(p.view().m_history.count(), 1);
  EXPECT_TRUE(p.frame()->isVisible());
  EXPECT_EQ(p.grab_map(), clean);
}

TEST(PickWindow, OkWritesTheStationFileAndTheProgramEnds) {
  Picker p({"-OutFile", "{dir}/stations.txt"});
  ASSERT_TRUE(p.started);
  p.grab_map();
  // MT's second station stands at 97.25 W 35 N: client pixel (327, 225) lies 0.05 degree west.
  p.move(327, 225);
  p.move(327, 225);
  EXPECT_EQ(p.view().m_currentState, "MT");
  bool seen = false;
  auto check_and_confirm = [&](ClimateStationDialog& d) {
    seen = true;
    ASSERT_EQ(d.station_list()->count(), 1);
    EXPECT_TRUE(d.station_list()->item(0)->text().startsWith("MONTANA 2 MT ( "));
    EXPECT_TRUE(d.station_list()->item(0)->text().endsWith(", 0.500 )"));
    EXPECT_TRUE(d.ok_button()->isEnabled());
    EXPECT_FALSE(d.interpolate_choice()->isEnabled());
    const CMapObject* s = p.app->document().find_state("MT")->stations()[1].get();
    EXPECT_EQ(s->m_bListed, 1);
    d.ok_button()->click();
  };
  // The pick runs inside the program's event loop, which ends when the main window has closed.
  QTimer::singleShot(0, [&]() {
    on_dialog(check_and_confirm);
    p.double_click(327, 225);
  });
  QTimer::singleShot(20000, []() { QApplication::exit(2); });
  const int status = QApplication::exec();
  EXPECT_TRUE(seen);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(p.frame()->isVisible());
  EXPECT_EQ(p.view().m_bPicked, 1);
  const std::vector<std::string> lines =
      kestrand::testing::split_lines(kestrand::testing::read_text_file(p.dir.file("stations.txt")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "35.000, -97.300, MT, 1");
  EXPECT_EQ(lines[1].substr(0, 10), "MT, 2502, ");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 20), ", 0.500,MONTANA 2 MT");
  // The dialog is gone and took its marks with it.
  for (const CMapObject* s : p.app->document().m_stationList) EXPECT_EQ(s->m_bListed, 0);
}

}  // namespace
}  // namespace kestrand::solvaire::qt
