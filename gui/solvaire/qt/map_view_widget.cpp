#include "solvaire/qt/map_view_widget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include "solvaire/core/map_document.h"
#include "solvaire/core/station_dialog.h"
#include "solvaire/qt/main_frame.h"
#include "solvaire/qt/qt_canvas.h"
#include "solvaire/qt/qt_services.h"
#include "solvaire/qt/station_dialog_widget.h"

namespace kestrand::solvaire::qt {

namespace {

const QColor kMapBackground(255, 255, 255);
const QColor kLabelFill(255, 255, 0);

QRect to_qrect(const RECT& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// The label font: "Arial" whose line height is at most 14 pixels (the height of its character
// cell, as the picker asks for it), or the nearest family the system has.
QFont make_label_font() {
  QFont f(QStringLiteral("Arial"));
  for (int px = 14; px > 6; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).height() <= 14) break;
  }
  return f;
}

}  // namespace

MapViewWidget::MapViewWidget(CSolvaireDoc& document, CMainFrame* frame, QWidget* parent)
    : QAbstractScrollArea(parent), document_(document), frame_(frame), labelFont_(make_label_font()) {
  setObjectName("CSolvaireView");
  view_.attach(&document_, this);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------------------------
// The scroll view.

RECT MapViewWidget::client_rect() const {
  const ScrollLayout l = scroll_layout(width(), height(), totalWidth_, totalHeight_, scroll_bar_size());
  return RECT{0, 0, l.clientWidth, l.clientHeight};
}

POINT MapViewWidget::scroll_position() const {
  return POINT{horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

std::int32_t MapViewWidget::scroll_bar_size() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void MapViewWidget::apply_layout() {
  const ScrollLayout l = scroll_layout(width(), height(), totalWidth_, totalHeight_, scroll_bar_size());
  applyingLayout_ = true;
  setHorizontalScrollBarPolicy(l.horizontalBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(l.verticalBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Page and line as a scroll view's defaults: a tenth of the total, a tenth of a page.
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setRange(0, l.maxX);
  v->setRange(0, l.maxY);
  h->setPageStep(std::max(1, totalWidth_ / 10));
  v->setPageStep(std::max(1, totalHeight_ / 10));
  h->setSingleStep(std::max(1, totalWidth_ / 100));
  v->setSingleStep(std::max(1, totalHeight_ / 100));
  applyingLayout_ = false;
}

void MapViewWidget::set_scroll_sizes(std::int32_t width, std::int32_t height) {
  totalWidth_ = width;
  totalHeight_ = height;
  apply_layout();
}

void MapViewWidget::scroll_to_position(POINT position) {
  const ScrollLayout l = scroll_layout(width(), height(), totalWidth_, totalHeight_, scroll_bar_size());
  const POINT p = clamp_scroll(position, l);
  horizontalScrollBar()->setValue(p.x);
  verticalScrollBar()->setValue(p.y);
}

void MapViewWidget::invalidate_map() {
  cacheValid_ = false;
  viewport()->update();
}

void MapViewWidget::show_zoom_scale(float scale) {
  if (frame_ != nullptr) frame_->ShowZoomScale(scale);
}

void MapViewWidget::show_state(const std::string& code) {
  if (frame_ != nullptr) frame_->ShowState(code);
}

void MapViewWidget::place_frame(std::int32_t width, std::int32_t height) {
  QWidget* top = window();
  top->move(0, 0);
  top->resize(width, height);
  top->raise();
  // The frame lays its bars and this view out at once, as a window placed by the system would
  // before the placement returns: the view's next steps read the new client area.
  if (QLayout* layout = top->layout(); layout != nullptr) {
    layout->invalidate();
    layout->activate();
  }
}

void MapViewWidget::repaint_map() {
  // The dialog's whole-map repaint: the map with its listed stations marked.
  invalidate_map();
}

void MapViewWidget::repaint_mark(POINT logical) {
  const POINT s = scroll_position();
  const int x = logical.x - s.x;
  const int y = logical.y - s.y;
  cacheValid_ = false;
  viewport()->update(QRect(QPoint(x - 30, y - 48), QPoint(x + 30 - 1, y + 48 - 1)));
}

void MapViewWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  apply_layout();
  invalidate_map();
}

void MapViewWidget::scrollContentsBy(int /*dx*/, int /*dy*/) {
  // A scroll repaints the map, as a paint of the uncovered strip would.
  invalidate_map();
}

void MapViewWidget::state_changed() {
  if (stateChanged_) stateChanged_();
}

void MapViewWidget::OnInitialUpdate(const CPickerCommandLineInfo& cmdInfo) {
  view_.OnInitialUpdate(cmdInfo);
  state_changed();
}

// ---------------------------------------------------------------------------------------------
// Painting.

void MapViewWidget::render_map() {
  const QSize size = viewport()->size();
  if (cache_.size() != size) cache_ = QImage(size, QImage::Format_RGB32);
  cache_.fill(kMapBackground);
  const POINT scroll = scroll_position();
  const RECT visible{scroll.x, -scroll.y, scroll.x + size.width(), -(scroll.y + size.height())};
  std::optional<QImage> symbol;
  if (view_.m_bShowClimateStation != 0) symbol = station_symbol(kMapBackground);
  {
    QPainter painter(&cache_);
    painter.setTransform(map_transform(scroll));
    QtCanvas dc(&painter, visible);
    std::optional<QtCanvas> symbolCanvas;
    if (symbol) symbolCanvas.emplace(nullptr, RECT{0, 0, 10, 16}, &*symbol);
    QtWaitCursor wait;
    wait.begin_wait();
    view_.OnDraw(dc, symbolCanvas ? &*symbolCanvas : nullptr);
    wait.end_wait();
  }
  cacheValid_ = true;
  // The map painted afresh: a rubber band drawn over the old one is gone.
  band_.reset();
}

void MapViewWidget::paintEvent(QPaintEvent* /*event*/) {
  if (!cacheValid_ || cache_.size() != viewport()->size()) render_map();
  QPainter p(viewport());
  p.drawImage(0, 0, cache_);
  if (band_) {
    // The rubber band: a frame 2 pixels thick inside the rectangle, the map's pixels inverted.
    const QRect r = to_qrect(*band_).intersected(cache_.rect());
    const int t = 2;
    const QRect edges[] = {QRect(r.left(), r.top(), r.width(), t),
                           QRect(r.left(), r.bottom() - t + 1, r.width(), t),
                           QRect(r.left(), r.top() + t, t, r.height() - 2 * t),
                           QRect(r.right() - t + 1, r.top() + t, t, r.height() - 2 * t)};
    for (const QRect& e : edges) {
      if (e.width() <= 0 || e.height() <= 0) continue;
      QImage piece = cache_.copy(e);
      piece.invertPixels();
      p.drawImage(e.topLeft(), piece);
    }
  }
  if (label_.shown()) {
    const RECT& r = label_.rect();
    const QRect box = to_qrect(r);
    p.fillRect(box, kLabelFill);
    p.setClipRect(box);
    p.setFont(labelFont_);
    p.setPen(Qt::black);
    const QFontMetrics fm(labelFont_);
    const int h = label_.line_height();
    int top = r.top;
    for (const std::string& line : label_.lines()) {
      p.drawText(QPoint(r.left, top + fm.ascent()), to_qstring(line));
      top += h;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The cursor label.

TextExtent MapViewWidget::measure(std::string_view line) const {
  const QFontMetrics fm(labelFont_);
  return TextExtent{fm.horizontalAdvance(to_qstring(line)), fm.height()};
}

void MapViewWidget::ShowCursorStatus(int x, int y, const std::string& text, bool hide) {
  const CursorLabel::Change change = label_.Show(x, y, text, hide, view_.m_bDrawn != 0,
                                                 [this](std::string_view line) { return measure(line); });
  if (change.removed) viewport()->update(to_qrect(*change.removed));
  if (change.shown) {
    QToolTip::hideText();
    viewport()->update(to_qrect(*change.shown));
  }
}

void MapViewWidget::leave_client() {
  view_.m_bCursorInView = 0;
  ShowCursorStatus(0, 0, std::string(), true);
}

// ---------------------------------------------------------------------------------------------
// Mouse.

void MapViewWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint q = event->position().toPoint();
  const POINT pt{q.x(), q.y()};
  if (view_.m_dragState == 0) {
    // The rubber band, drawn only while the point lies right of and below the press point.
    view_.m_dragRect.right = pt.x;
    view_.m_dragRect.bottom = pt.y;
    const RECT& d = view_.m_dragRect;
    if (d.right - d.left > 0 && d.bottom - d.top > 0) {
      if (band_) viewport()->update(to_qrect(*band_));
      band_ = d;
      viewport()->update(to_qrect(d));
      view_.m_lastDragRect = d;
    }
    return;
  }
  viewport()->setCursor(Qt::ArrowCursor);
  const QSize size = viewport()->size();
  if (!point_in_rect(RECT{0, 0, size.width(), size.height()}, pt.x, pt.y)) {
    leave_client();
    return;
  }
  const CursorStatus status = view_.CursorStatusAt(client_to_map(pt, scroll_position()));
  if (status.onStation) viewport()->setCursor(Qt::PointingHandCursor);
  if (view_.m_bCursorInView == 0) {
    // The first move inside since the cursor came in: any label left on the screen goes.
    if (pt.y < 50) QToolTip::hideText();
    ShowCursorStatus(pt.x, pt.y, status.text, true);
    view_.m_bCursorInView = 1;
  } else {
    ShowCursorStatus(pt.x, pt.y, status.text, false);
  }
}

void MapViewWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (view_.m_dragState != 2) return;  // a press during a drag changes nothing
  const QPoint q = event->position().toPoint();
  ShowCursorStatus(0, 0, std::string(), true);
  view_.m_dragState = 0;
  view_.m_lastDragRect = RECT{q.x(), q.y(), q.x(), q.y()};
  view_.m_dragRect.left = q.x();
  view_.m_dragRect.top = q.y();
}

void MapViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint q = event->position().toPoint();
  view_.m_dragRect.right = q.x();
  view_.m_dragRect.bottom = q.y();
  const bool dragging = view_.m_dragState == 0;
  view_.m_dragState = 2;
  if (dragging && view_.ZoomToRect(view_.m_dragRect)) state_changed();
}

void MapViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint q = event->position().toPoint();
  pick(POINT{q.x(), q.y()});
}

void MapViewWidget::wheelEvent(QWheelEvent* event) {
  ShowCursorStatus(0, 0, std::string(), true);
  QAbstractScrollArea::wheelEvent(event);
}

bool MapViewWidget::viewportEvent(QEvent* event) {
  // The cursor leaving the client area ends the label's tracking (no drag holds the mouse).
  if (event->type() == QEvent::Leave && view_.m_dragState != 0) leave_client();
  return QAbstractScrollArea::viewportEvent(event);
}

void MapViewWidget::changeEvent(QEvent* event) {
  // Activation of the view's window: the next move inside starts the label afresh.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) view_.m_bCursorInView = 0;
  QAbstractScrollArea::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The pick.

void MapViewWidget::pick(POINT client) {
  view_.SetPickedPoint(client_to_map(client, scroll_position()));
  view_.m_bPicked = 1;
  static const CPickerCommandLineInfo kNoSwitches;
  const CPickerCommandLineInfo& cmd = cmdInfo_ != nullptr ? *cmdInfo_ : kNoSwitches;
  QtMessageBox ownBoxes;
  MessageBoxService& boxes = boxes_ != nullptr ? *boxes_ : ownBoxes;
  int result = QDialog::Rejected;
  {
    CClimateStationDialog model(view_.m_pickedPoint.m_lat, view_.m_pickedPoint.m_lon, view_.m_currentState,
                                &document_.m_stationList, cmd.m_bEnInterpolation, boxes, this);
    ClimateStationDialog dialog(model, cmd.m_strOutFile, this);
    result = dialog.exec();
  }
  if (result == QDialog::Accepted) {
    // The main window closes once this handler and the dialog have ended.
    QWidget* top = window();
    QTimer::singleShot(0, top, [top]() { top->close(); });
    return;
  }
  view_.m_bPicked = 0;
  invalidate_map();
}

}  // namespace kestrand::solvaire::qt
