// The one screenshot test: the picker itself, started under xvfb-run with
// "-size 800 600 -state CO -DataDir <generated>", photographed from the X display; the picture
// must show CO zoomed to fit, its red outline, its blue counties and its station marks where the
// view arithmetic puts them. The view's place in the frame and its scroll position come from the
// same start made in-process. The PNG is left in the build folder for a person to open.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "picker_fixture.h"
#include "tests/support/gdal_probe.h"

namespace kestrand::solvaire::qt {
namespace {

using kestrand::testing::run_command;
using kestrand::testing::shell_quote;
using testing::kBlue;
using testing::kOrange;
using testing::kRed;
using testing::kViolet;
using testing::Picker;

// True when a pixel within `reach` of (x, y) has the colour.
bool colour_near(const QImage& image, int x, int y, QRgb colour, int reach = 1) {
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const int px = x + dx;
      const int py = y + dy;
      if (image.rect().contains(px, py) && (image.pixel(px, py) & 0xFFFFFF) == colour) return true;
    }
  }
  return false;
}

TEST(PickerScreenshot, StartedOnColoradoUnderXvfb) {
  const std::string xvfb = XVFB_RUN;
  if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed (tools/install-deps installs it)";

  // The same start in-process: where the view lies in the frame, its scale and scroll position.
  Picker p({"-size", "800", "600", "-state", "CO"});
  ASSERT_TRUE(p.started);
  ASSERT_EQ(p.frame()->size(), QSize(800, 600));
  const QPoint origin = p.viewport()->mapTo(p.frame(), QPoint(0, 0));
  const CSolvaireView& v = p.view();
  const POINT scroll = p.view_widget()->scroll_position();

  // The scale the view arithmetic gives for CO (7 x 3 degrees) in the fitting area: the client
  // area less a scroll bar each way, since the whole map fitted before the zoom.
  const ScrollLayout before = scroll_layout(p.view_widget()->width(), p.view_widget()->height(), 700, 450,
                                            p.view_widget()->scroll_bar_size());
  ASSERT_FALSE(before.horizontalBar);
  const int w = before.clientWidth - p.view_widget()->scroll_bar_size();
  const int h = before.clientHeight - p.view_widget()->scroll_bar_size();
  const float lonRatio = static_cast<float>(w * static_cast<double>(0.1f) / 7.0);
  const float latRatio = static_cast<float>(
      static_cast<double>(static_cast<float>(h * static_cast<double>(0.06666667f) + 50.0) - 50.0f) / 3.0);
  EXPECT_EQ(v.m_scale, static_cast<float>(0.9 * static_cast<double>(std::min(lonRatio, latRatio))));

  const std::string png = p.dir.file("solvaire-co.png");
  const std::string command = "env QT_QPA_PLATFORM=xcb " + shell_quote(xvfb) +
                              " -a -s '-screen 0 1024x768x24' " + shell_quote(SOLVAIRE_SNAPSHOT_EXE) + " " +
                              shell_quote(png) + " 800 600 " + shell_quote(SOLVAIRE_EXE) +
                              " -size 800 600 -state CO -DataDir " + shell_quote(p.dir.path()) + " 2>&1";
  const auto result = run_command(command);
  ASSERT_EQ(result.status, 0) << result.output;
  QImage shot(QString::fromStdString(png));
  ASSERT_FALSE(shot.isNull());
  shot = shot.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(800, 600));
  std::error_code ec;
  std::filesystem::copy_file(png, SOLVAIRE_SCREENSHOT_PNG, std::filesystem::copy_options::overwrite_existing,
                             ec);

  // Map point (x, y) is screen pixel origin + (x - sx, -y - sy).
  auto at = [&](POINT m) { return QPoint(origin.x() + m.x - scroll.x, origin.y() - m.y - scroll.y); };
  CStateRecord* co = p.app->document().find_state("CO");
  ASSERT_NE(co, nullptr);

  // The red outline along every edge of CO's parts.
  int redChecked = 0;
  for (const auto& part : co->outline_parts()) {
    const std::vector<POINT> pts = part->GetPointArray();
    for (size_t i = 1; i < pts.size(); ++i) {
      const QPoint a = at(pts[i - 1]);
      const QPoint b = at(pts[i]);
      for (int k = 1; k < 20; ++k) {
        const QPoint q(a.x() + (b.x() - a.x()) * k / 20, a.y() + (b.y() - a.y()) * k / 20);
        EXPECT_TRUE(colour_near(shot, q.x(), q.y(), kRed)) << q.x() << "," << q.y();
        ++redChecked;
      }
    }
  }
  EXPECT_GE(redChecked, 76);

  // The blue county lines inside CO: the strips' meeting lines, away from the red outline.
  const RECT bounds = co->GetOutlineBounds(1).mapBounds;
  const QPoint topLeft = at(POINT{bounds.left, bounds.bottom});
  const QPoint bottomRight = at(POINT{bounds.right, bounds.top});
  int blueChecked = 0;
  for (const auto& county : co->counties()) {
    for (const auto& ring : county->parts()) {
      const std::vector<POINT> pts = ring->GetPointArray();
      for (size_t i = 1; i < pts.size(); ++i) {
        const QPoint a = at(pts[i - 1]);
        const QPoint b = at(pts[i]);
        for (int k = 1; k < 10; ++k) {
          const QPoint q(a.x() + (b.x() - a.x()) * k / 10, a.y() + (b.y() - a.y()) * k / 10);
          if (q.x() < topLeft.x() + 12 || q.x() > bottomRight.x() - 12 || q.y() < topLeft.y() + 12 ||
              q.y() > bottomRight.y() - 12)
            continue;
          EXPECT_TRUE(colour_near(shot, q.x(), q.y(), kBlue, 0)) << q.x() << "," << q.y();
          ++blueChecked;
        }
      }
    }
  }
  EXPECT_GE(blueChecked, 18);

  // Each station's symbol: the orange disc above the station point, the violet mark below it.
  for (const auto& station : co->stations()) {
    const QPoint s = at(station->GetPosition());
    int orange = 0;
    int violet = 0;
    for (int y = s.y() - 7; y <= s.y(); ++y) {
      for (int x = s.x() - 5; x < s.x() + 5; ++x) orange += (shot.pixel(x, y) & 0xFFFFFF) == kOrange ? 1 : 0;
    }
    for (int y = s.y() + 1; y <= s.y() + 8; ++y) {
      for (int x = s.x() - 5; x < s.x() + 5; ++x) violet += (shot.pixel(x, y) & 0xFFFFFF) == kViolet ? 1 : 0;
    }
    EXPECT_GT(orange, 20) << station->GetName();
    EXPECT_GT(violet, 5) << station->GetName();
  }

  // Outside CO's outline the map is white (no other state is near enough to show).
  EXPECT_EQ(shot.pixel(origin.x() + 5, topLeft.y() - 10) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace kestrand::solvaire::qt
