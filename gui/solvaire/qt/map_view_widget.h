// The map view's window: a scroll area over the map of `CSolvaireView`. The map is painted into a
// cached image of the client area (repainted after every change of scale, layer, scroll position,
// size or station mark); the cursor label and the rubber band of a rectangle zoom are overlays
// painted over it, so moving them never repaints the map. Mouse and wheel events drive the cursor
// label, the rectangle zoom and the pick, which runs the Climate Station dialog. Client
// coordinates are viewport pixels; nothing here reports failures.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <functional>
#include <optional>

#include "solvaire/core/cursor_label.h"
#include "solvaire/core/map_view.h"
#include "solvaire/core/services.h"

namespace kestrand::solvaire::qt {

class CMainFrame;

class MapViewWidget : public QAbstractScrollArea, public ViewWindow, public MapRepaintService {
 public:
  MapViewWidget(CSolvaireDoc& document, CMainFrame* frame, QWidget* parent = nullptr);

  CSolvaireView& view() { return view_; }
  const CSolvaireView& view() const { return view_; }

  // The switches and the message boxes the pick's dialog uses.
  void set_application(const CPickerCommandLineInfo* cmdInfo, MessageBoxService* boxes) {
    cmdInfo_ = cmdInfo;
    boxes_ = boxes;
  }
  // Called after every change of the view's state that the toolbar shows (scale, flags, history).
  void set_state_changed(std::function<void()> changed) { stateChanged_ = std::move(changed); }

  // The first update of the view, with the switches.
  void OnInitialUpdate(const CPickerCommandLineInfo& cmdInfo);
  // The label at the cursor: shown at (x, y) (its lower-left corner) or removed (`hide`).
  void ShowCursorStatus(int x, int y, const std::string& text, bool hide);

  // The label's remembered box and the rubber band on the screen (client pixels).
  const CursorLabel& label() const { return label_; }
  std::optional<RECT> rubber_band() const { return band_; }
  const QFont& label_font() const { return labelFont_; }

  // ViewWindow.
  RECT client_rect() const override;
  POINT scroll_position() const override;
  void set_scroll_sizes(std::int32_t width, std::int32_t height) override;
  void scroll_to_position(POINT position) override;
  void invalidate_map() override;
  std::int32_t scroll_bar_size() const override;
  void show_zoom_scale(float scale) override;
  void show_state(const std::string& code) override;
  void place_frame(std::int32_t width, std::int32_t height) override;

  // MapRepaintService, for the Climate Station dialog.
  void repaint_map() override;
  void repaint_mark(POINT logical) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Paints the map into the cache: the view's `OnDraw` over a `QtCanvas`.
  void render_map();
  // Scroll bars and ranges for the present size and total size.
  void apply_layout();
  void state_changed();
  // The cursor left the client area: the label goes.
  void leave_client();
  void pick(POINT client);
  TextExtent measure(std::string_view line) const;

  CSolvaireDoc& document_;
  CMainFrame* frame_;
  CSolvaireView view_;
  const CPickerCommandLineInfo* cmdInfo_ = nullptr;
  MessageBoxService* boxes_ = nullptr;
  std::function<void()> stateChanged_;

  std::int32_t totalWidth_ = 0;
  std::int32_t totalHeight_ = 0;
  bool applyingLayout_ = false;
  QImage cache_;
  bool cacheValid_ = false;
  CursorLabel label_;
  QFont labelFont_;
  std::optional<RECT> band_;
};

}  // namespace kestrand::solvaire::qt
