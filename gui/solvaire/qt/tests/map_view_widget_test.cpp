#include "solvaire/qt/map_view_widget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>

#include "picker_fixture.h"
#include "solvaire/core/window_texts.h"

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

}  // namespace
}  // namespace kestrand::solvaire::qt
