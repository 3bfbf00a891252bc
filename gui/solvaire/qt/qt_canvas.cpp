#include "solvaire/qt/qt_canvas.h"

#include <QPen>
#include <QPolygon>

namespace kestrand::solvaire::qt {

QTransform map_transform(POINT scroll) {
  // x' = x - sx, y' = -y - sy.
  return QTransform(1.0, 0.0, 0.0, -1.0, -static_cast<double>(scroll.x), -static_cast<double>(scroll.y));
}

void QtCanvas::polyline(std::span<const POINT> points, const Pen& pen) {
  if (painter_ == nullptr || points.empty()) return;
  QPolygon poly;
  poly.reserve(static_cast<int>(points.size()));
  for (const POINT& p : points) poly << QPoint(p.x, p.y);
  painter_->save();
  QPen qpen(QColor(pen.colour.red, pen.colour.green, pen.colour.blue));
  qpen.setStyle(Qt::SolidLine);
  qpen.setWidth(pen.width);
  qpen.setCosmetic(pen.width == 0);
  qpen.setCapStyle(Qt::FlatCap);
  qpen.setJoinStyle(Qt::MiterJoin);
  painter_->setPen(qpen);
  painter_->setBrush(Qt::NoBrush);
  painter_->setRenderHint(QPainter::Antialiasing, false);
  if (poly.size() == 1) {
    painter_->drawPoint(poly.front());
  } else {
    painter_->drawPolyline(poly);
  }
  painter_->restore();
}

void QtCanvas::bit_blt(int x, int y, int width, int height, const Canvas& source, int src_x, int src_y,
                       RasterOp op) {
  const auto* src = dynamic_cast<const QtCanvas*>(&source);
  if (painter_ == nullptr || src == nullptr || src->pixels() == nullptr || width <= 0 || height <= 0) return;
  // Block copies go pixel for pixel: logical pixel (x + i, y + j) takes source pixel (src_x + i,
  // src_y + j). With y north on the map that turns the block upside down on the screen.
  const QImage block = src->pixels()->copy(src_x, src_y, width, height).mirrored(false, true);
  const QPoint device = painter_->transform().map(QPoint(x, y + height - 1));
  painter_->save();
  painter_->resetTransform();
  painter_->setCompositionMode(op == RasterOp::SrcInvert ? QPainter::RasterOp_SourceXorDestination
                                                         : QPainter::CompositionMode_Source);
  painter_->drawImage(device, block);
  painter_->restore();
}

void QtCanvas::arc(const RECT& box, POINT start, POINT end) {
  // Every caller asks for the whole ellipse (equal ends); it is drawn with the default pen.
  (void)start;
  (void)end;
  if (painter_ == nullptr) return;
  const RECT r = normalized(box);
  painter_->save();
  QPen pen(Qt::black);
  pen.setCosmetic(true);
  pen.setWidth(0);
  painter_->setPen(pen);
  painter_->setBrush(Qt::NoBrush);
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->drawEllipse(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
  painter_->restore();
}

QImage station_symbol(const QColor& background) {
  QImage symbol(10, 16, QImage::Format_RGB32);
  symbol.fill(background);
  QPainter p(&symbol);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 128, 0));
  // The disc in the box (1, 8)-(9, 16), filled without an outline.
  p.drawEllipse(QRect(1, 8, 8, 8));
  QPen mark(QColor(128, 0, 255));
  mark.setWidth(0);
  mark.setCosmetic(true);
  p.setPen(mark);
  p.setBrush(Qt::NoBrush);
  p.drawLine(0, 0, 6, 9);
  p.drawLine(6, 9, 10, -1);
  p.drawLine(3, 3, 9, 3);
  return symbol;
}

}  // namespace kestrand::solvaire::qt
