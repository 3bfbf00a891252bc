// Test helpers of the picker's widgets: the generated sample data in a temporary folder, a picker
// started on it in-process with recording services, synthetic mouse events and grabs of the map.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <vector>

#include "solvaire/core/recording_services.h"
#include "solvaire/core/sample_data.h"
#include "solvaire/qt/solvaire_app.h"
#include "tests/support/temp_dir.h"

namespace kestrand::solvaire::qt::testing {

class Picker {
 public:
  // Writes the sample (`variant`) and starts the picker with "-DataDir <folder>" (unless
  // `withDataDir` is false) followed by `args`, in which "{dir}" stands for the folder.
  explicit Picker(std::vector<std::string> args = {}, SampleVariant variant = SampleVariant::Good,
                  bool withDataDir = true)
      : help(true) {
    std::string error;
    write_sample_data(dir.path(), variant, &error);
    for (std::string& a : args) {
      if (const size_t k = a.find("{dir}"); k != std::string::npos) a.replace(k, 5, dir.path());
    }
    if (withDataDir) args.insert(args.begin(), {"-DataDir", dir.path()});
    app = std::make_unique<CSolvaireApp>(boxes, help, dir.file("solvaire"));
    started = app->InitInstance(args);
    settle();
  }

  CMainFrame* frame() const { return app->main_window(); }
  MapViewWidget* view_widget() const { return frame()->map_view(); }
  CSolvaireView& view() const { return frame()->map_view()->view(); }
  QWidget* viewport() const { return view_widget()->viewport(); }

  // Runs the event loop until nothing is pending, so pending paints and layouts happen.
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // The client area as the map view paints it now (the map, then the overlays).
  QImage grab_map() const {
    QWidget* vp = viewport();
    vp->repaint();
    return vp->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  void send_mouse(QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::NoButton,
                  Qt::MouseButtons buttons = Qt::NoButton) const {
    const QPointF local(x, y);
    QMouseEvent event(type, local, viewport()->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &event);
  }
  void move(int x, int y) const { send_mouse(QEvent::MouseMove, x, y); }
  void drag_to(int x, int y) const { send_mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton); }
  void press(int x, int y) const {
    send_mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
  }
  void release(int x, int y) const {
    send_mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
  }
  void double_click(int x, int y) const {
    send_mouse(QEvent::MouseButtonDblClick, x, y, Qt::LeftButton, Qt::LeftButton);
  }
  void wheel(int x, int y, int delta) const {
    const QPointF local(x, y);
    QWheelEvent event(local, viewport()->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport(), &event);
  }
  void leave() const {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(viewport(), &event);
  }

  kestrand::testing::TempDir dir;
  RecordingMessageBox boxes;
  RecordingHelp help;
  std::unique_ptr<CSolvaireApp> app;
  bool started = false;
};

// Counts of pixels of one colour.
inline int count_colour(const QImage& image, QRgb colour, QRect area = QRect()) {
  if (area.isNull()) area = image.rect();
  area = area.intersected(image.rect());
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    }
  }
  return n;
}

// Counts of pixels darker than a level in each of red, green and blue: text drawn in black, whose
// anti-aliased edges blend into the background by amounts that depend on the font installed.
inline int count_dark(const QImage& image, int level, QRect area = QRect()) {
  if (area.isNull()) area = image.rect();
  area = area.intersected(image.rect());
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) <= level && qGreen(p) <= level && qBlue(p) <= level) ++n;
    }
  }
  return n;
}

inline constexpr QRgb kRed = 0xFF0000;
inline constexpr QRgb kBlue = 0x0000FF;
inline constexpr QRgb kWhite = 0xFFFFFF;
inline constexpr QRgb kBlack = 0x000000;
inline constexpr QRgb kOrange = 0xFF8000;
inline constexpr QRgb kViolet = 0x8000FF;
inline constexpr QRgb kYellow = 0xFFFF00;

}  // namespace kestrand::solvaire::qt::testing
