// `Canvas` over a QPainter: the map model's drawing calls in map units (y north) mapped to device
// pixels by the painter's QTransform, so that map point (x, y) lands on pixel (x - sx, -y - sy) at
// scroll position (sx, sy). Width 0 pens are cosmetic (one pixel at every scale); XOR copies use
// RasterOp_SourceXorDestination. Drawing is aliased, as the picker's lines are. Nothing fails.
#pragma once

#include <QImage>
#include <QPainter>
#include <QTransform>

#include "solvaire/core/canvas.h"

namespace kestrand::solvaire::qt {

// The transform from map units to the client pixels of a view scrolled to `scroll`.
QTransform map_transform(POINT scroll);

class QtCanvas : public Canvas {
 public:
  // Draws with `painter` (whose transform maps logical units to device pixels; null for a canvas
  // that is only copied from); `visible` is the client rectangle in logical units; `pixels` is
  // what this canvas shows when it is the source of a block copy (may be null).
  QtCanvas(QPainter* painter, RECT visible, const QImage* pixels = nullptr)
      : painter_(painter), visible_(visible), pixels_(pixels) {}

  RECT visible_area() const override { return visible_; }
  void polyline(std::span<const POINT> points, const Pen& pen) override;
  void bit_blt(int x, int y, int width, int height, const Canvas& source, int src_x, int src_y,
               RasterOp op) override;
  void arc(const RECT& box, POINT start, POINT end) override;

  const QImage* pixels() const { return pixels_; }

 private:
  QPainter* painter_;
  RECT visible_;
  const QImage* pixels_;
};

// The 10 x 16 station symbol on the background colour `background`: an orange disc in the lower
// half and a violet mark from the top corner down and back, as the map copies it (upside down).
QImage station_symbol(const QColor& background);

}  // namespace kestrand::solvaire::qt
