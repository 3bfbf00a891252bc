// solvaire-demo-shots <window png> <dialog png> [picker switches...]: starts the picker in this
// process with the switches (which must include "-state <code>"), double-clicks the station of that
// state nearest the middle of its outline, and while the Climate Station dialog is open saves the
// main window and the dialog, each grabbed as its own window; then cancels the dialog and ends.
// Used by tools/solvaire-screenshot for the demo's pictures. Exit status 0 when both PNGs were
// written, 1 otherwise (a message on standard error).
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "solvaire/qt/map_view_widget.h"
#include "solvaire/qt/qt_services.h"
#include "solvaire/qt/solvaire_app.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "solvaire-demo-shots: %s\n", message.c_str());
  return 1;
}

// Lets pending paints and layouts happen for a while.
void settle(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrand::solvaire;
  if (argc < 3) return fail("usage: solvaire-demo-shots <window png> <dialog png> [picker switches...]");
  const std::vector<std::string> args(argv + 3, argv + argc);
  QApplication application(argc, argv);
  const QString windowPng = QString::fromLocal8Bit(argv[1]);
  const QString dialogPng = QString::fromLocal8Bit(argv[2]);
  qt::QtMessageBox boxes;
  qt::DesktopHelp help;
  qt::CSolvaireApp picker(boxes, help, QCoreApplication::applicationFilePath().toStdString());
  if (!picker.InitInstance(args)) return fail("the picker did not start");
  settle(1000);

  qt::CMainFrame* frame = picker.main_window();
  qt::MapViewWidget* map = frame->map_view();
  CStateRecord* state = picker.document().find_state(picker.m_cmdInfo.m_strState);
  if (state == nullptr || state->stations().empty()) return fail("no state with stations given by -state");
  const RECT bounds = state->GetOutlineBounds(1).mapBounds;
  const double midX = (bounds.left + bounds.right) / 2.0;
  const double midY = (bounds.top + bounds.bottom) / 2.0;
  const CMapObject* pick = nullptr;
  double best = std::numeric_limits<double>::max();
  for (const auto& s : state->stations()) {
    const double d = (s->m_mapX - midX) * (s->m_mapX - midX) + (s->m_mapY - midY) * (s->m_mapY - midY);
    if (d < best) {
      best = d;
      pick = s.get();
    }
  }
  // Map point (x, y) lies at viewport pixel (x - scroll x, -y - scroll y).
  const POINT scroll = map->scroll_position();
  const QPointF at(pick->m_mapX - scroll.x, -pick->m_mapY - scroll.y);
  QWidget* viewport = map->viewport();
  if (!viewport->rect().contains(at.toPoint())) return fail("the chosen station lies outside the view");

  bool saved = false;
  QTimer poll;
  poll.setInterval(100);
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    settle(500);
    saved = frame->grab().save(windowPng, "PNG") && dialog->grab().save(dialogPng, "PNG");
    dialog->reject();
  });
  poll.start();
  QTimer::singleShot(30000, [&]() {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  // The cursor first passes over the point, so the state under it is the one the dialog names.
  for (int i = 0; i < 2; ++i) {
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  QMouseEvent click(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &click);
  if (!saved) return fail("the Climate Station dialog did not open, or a PNG could not be written");
  std::printf("picked %s at %.3f, %.3f\n", pick->m_name.c_str(), pick->m_lat, pick->m_lon);
  return 0;
}
