// The toolkit-free part of the map view `CSolvaireView`: the zoom scale that projects every outline
// and station, the display flags, the picked point, the drag and label tracking state, the zoom
// history, and the view arithmetic of painting, zooming, scrolling and picking. Map points are
// integer map units (x east, y north, (0, 0) at 130 W 50 N); client points are pixels of the
// view's client area; a client pixel (px, py) at scroll position (sx, sy) shows the map point
// (px + sx, -(py + sy)). The window behind the view is reached through `ViewWindow`; nothing here
// fails or reports. Model objects keep a pointer to the view for its scale and never own it.
#pragma once

#include <cstdint>
#include <string>

#include "solvaire/core/canvas.h"
#include "solvaire/core/command_line.h"
#include "solvaire/core/geometry.h"
#include "solvaire/core/map_point.h"
#include "solvaire/core/zoom_history.h"

namespace kestrand::solvaire {

class CSolvaireDoc;

// The scale stays within these bounds; a zoom that would pass one stops at it.
inline constexpr float kMinScale = 0.01f;
inline constexpr float kMaxScale = 1000.0f;

// The scroll area of the map at a scale: trunc(700 x scale) by trunc(450 x scale) pixels.
std::int32_t map_width(float scale);
std::int32_t map_height(float scale);

// The scale limited to the bounds (NaN gives the lower one).
float clamp_scale(double scale);

// The map point shown at a client pixel.
inline POINT client_to_map(POINT client, POINT scroll) {
  return POINT{client.x + scroll.x, -(client.y + scroll.y)};
}

// Degrees of a map point at a scale: x x 0.1 / scale - 130 and y x 0.06666667 / scale + 50, formed
// left to right in double precision from the single-precision constants.
double map_longitude(std::int32_t x, float scale);
double map_latitude(std::int32_t y, float scale);

// The map coordinates of the centre of the visible map: the middle of the client rectangle, whose
// right and bottom edges are first limited to the map's width and height, converted to a map point.
POINT visible_center(RECT client, POINT scroll, float scale);

// Scroll bars of a scroll view whose window is width x height pixels over a total size: a bar shows
// where the total does not fit, taking room from the other direction; the client area is what the
// bars leave, and the scroll position runs from 0 to the maxima.
struct ScrollLayout {
  bool horizontalBar = false;
  bool verticalBar = false;
  std::int32_t clientWidth = 0;
  std::int32_t clientHeight = 0;
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
};
ScrollLayout scroll_layout(std::int32_t width, std::int32_t height, std::int32_t totalWidth,
                           std::int32_t totalHeight, std::int32_t barSize);
// A scroll position kept within the layout's range.
POINT clamp_scroll(POINT position, const ScrollLayout& layout);

// The toolbar's scale text: scale x 100 with one decimal and the per-cent sign ("125.0%").
std::string zoom_scale_text(float scale);

// What the view's window does for the view: its client area and scrolling, repainting, and the
// relays through the main frame.
class ViewWindow {
 public:
  virtual ~ViewWindow() = default;
  // The client area, (0, 0, width, height), without the scroll bars that show.
  virtual RECT client_rect() const = 0;
  virtual POINT scroll_position() const = 0;
  // The scrollable total size in pixels; the position is kept within the new range.
  virtual void set_scroll_sizes(std::int32_t width, std::int32_t height) = 0;
  // Scrolls to a position, limited to the scroll range.
  virtual void scroll_to_position(POINT position) = 0;
  // Drops the cached map and repaints the whole client area on the erased background.
  virtual void invalidate_map() = 0;
  // The thickness of a scroll bar in pixels.
  virtual std::int32_t scroll_bar_size() const = 0;
  // The main frame's `ShowZoomScale` and `ShowState`.
  virtual void show_zoom_scale(float scale) = 0;
  virtual void show_state(const std::string& code) = 0;
  // Puts the main window at the top-left corner of the screen with this size, on top.
  virtual void place_frame(std::int32_t width, std::int32_t height) = 0;
};

// The label text of the cursor status and whether a station is under the cursor.
struct CursorStatus {
  std::string text;
  bool onStation = false;
};

class CSolvaireView {
 public:
  // The document drawn and the window that shows it; either may be null (then the operations
  // that need it do nothing).
  void attach(CSolvaireDoc* document, ViewWindow* window) {
    document_ = document;
    window_ = window;
  }
  CSolvaireDoc* GetDocument() const { return document_; }

  // The first update: the "size" switch, the scroll area, the scale text, the first zoom-history
  // entry and, with the "state" switch, the zoom to that state with county lines and stations on.
  void OnInitialUpdate(const CPickerCommandLineInfo& cmdInfo);
  // Paints the map into `dc` (logical units are map units; its visible area is the client area):
  // counties, then state outlines and stations state by state, then the picked cross; sets the
  // visible centre, the map-drawn flag and the current history entry's centre. `symbol` holds the
  // 10 x 16 station symbol while stations are shown.
  void OnDraw(Canvas& dc, const Canvas* symbol);

  // Every outline, county and station at the present scale.
  void ReprojectAll();
  // Fits the first state whose code equals `code` ignoring case into the client area.
  void ZoomToState(std::string code);
  // Takes a scale chosen in the toolbar about the centre of what the view shows.
  void SetZoomScale(float scale);
  // Zoom steps about the visible centre: x 1.25 and x 0.8.
  void OnZoomIn();
  void OnZoomOut();
  // Zooms so that the dragged client rectangle (right and bottom beyond left and top) fills the
  // client area, centred on its centre. False, and nothing changes, for an empty rectangle.
  bool ZoomToRect(const RECT& drag);
  void OnUndoZoom();
  void OnRedoZoom();
  bool CanUndoZoom() const { return m_history.can_undo(); }
  bool CanRedoZoom() const { return m_history.can_redo(); }
  // Records the present scale and visible centre as the newest history entry.
  void PushZoomHistory();

  // The display toggles: each flips its flag and repaints; nothing else changes.
  void OnShowStateLine();
  void OnShowCountyLine();
  void OnShowClimateStation();
  void OnRefresh();

  // The label text for the map point under the cursor: its degrees, then the station under it
  // (while stations are shown) or the state (and, while county lines are shown, the county)
  // holding it. A state hit makes that state current; a station hit leaves it as it was.
  CursorStatus CursorStatusAt(POINT map);
  // Sets the picked point from a map point: its position, and its degrees as 4-byte floats.
  void SetPickedPoint(POINT map);

  // The zoom scale (1.0 = 100 %): map x = trunc(((lon + 130) x scale) x 10), map y =
  // trunc(((lat - 50) x scale) x 15).
  float m_scale = 1.0f;
  // 1 while the view draws the whole map into its back buffer, 0 while it draws into the window.
  int m_backBufferDrawing = 0;

  int m_bShowStateLine = 1;
  int m_bShowCountyLine = 0;
  int m_bShowClimateStation = 0;
  int m_bCursorInView = 0;  // the cursor moved inside the client area since it came in
  std::string m_currentState;
  int m_bPicked = 0;
  CGeoPoint m_pickedPoint;
  POINT m_prevCenter;
  POINT m_center;       // map coordinates of the visible centre, set by every painting
  int m_bDrawn = 0;     // the map was painted at the present scale
  int m_dragState = 2;  // 2 idle, 0 a zoom rectangle is being dragged
  RECT m_lastDragRect;
  RECT m_dragRect;
  ZoomHistory m_history;

  std::int32_t total_width() const { return totalWidth_; }
  std::int32_t total_height() const { return totalHeight_; }

 private:
  // Sets the scroll sizes of the present scale.
  void set_scroll_sizes();
  // The steps every change of scale takes before it scrolls: the scale, the projection, the
  // scroll sizes, the map-drawn flag and the repaint.
  void rescale(float scale);
  void zoom_step(double factor);
  void go_to_entry(const CZoomEntry& entry);

  CSolvaireDoc* document_ = nullptr;
  ViewWindow* window_ = nullptr;
  std::int32_t totalWidth_ = 700;
  std::int32_t totalHeight_ = 450;
};

}  // namespace kestrand::solvaire
