/*
 * Derives what the window shows from the zoom scale. A change of scale goes through `rescale`,
 * which reprojects the model and resizes the scroll area; the zoom operations then scroll to their
 * centre and push a history entry, while undo and redo return to an entry without pushing one.
 * Painting works the other way: it reads the scroll position back into `m_center` and the current
 * history entry. Zoom steps and toolbar scales start from that centre.
 */
#include "solvaire/core/map_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/fortran_format.h"
#include "platform/wrap.h"
#include "solvaire/core/map_document.h"

namespace kestrand::solvaire {

namespace {

constexpr float kLonPerUnit = 0.1f;         // degrees of longitude per map unit at scale 1
constexpr float kLatPerUnit = 0.06666667f;  // degrees of latitude per map unit at scale 1 (1/15)
constexpr double kZoomInFactor = 1.25;
constexpr double kZoomOutFactor = 0.8;

std::int32_t trunc_int(double v) {
  return real_to_int<std::int32_t>(v);
}

std::string degrees_text(double lon, double lat) {
  return " " + fixed_minimal(lon, 3) + "," + fixed_minimal(lat, 3);
}

}  // namespace

// The fraction is dropped: at scale 1.25 the map is 875 wide and 562 high, from 562.5.
std::int32_t map_width(float scale) {
  return trunc_int(700.0 * static_cast<double>(scale));
}
std::int32_t map_height(float scale) {
  return trunc_int(450.0 * static_cast<double>(scale));
}

float clamp_scale(double scale) {
  // The negated comparison also catches NaN, for which every ordered comparison is false.
  if (!(scale >= static_cast<double>(kMinScale))) return kMinScale;
  if (scale > static_cast<double>(kMaxScale)) return kMaxScale;
  const float s = static_cast<float>(scale);
  return std::clamp(s, kMinScale, kMaxScale);
}

// Inverse of `project_x` up to its truncation: x = 300 at scale 1 gives about -100 degrees. The
// scale must not be zero.
double map_longitude(std::int32_t x, float scale) {
  return static_cast<double>(x) * static_cast<double>(kLonPerUnit) / static_cast<double>(scale) - 130.0;
}

double map_latitude(std::int32_t y, float scale) {
  return static_cast<double>(y) * static_cast<double>(kLatPerUnit) / static_cast<double>(scale) + 50.0;
}

// A map smaller than the window is centred on the map, not on the empty space beside it. At scale
// 1, a 1000 x 400 client scrolled to (0, 25) is cut to 700 x 400; its middle (350, 200) is map
// point (350, -225).
POINT visible_center(RECT client, POINT scroll, float scale) {
  const std::int32_t w = map_width(scale);
  const std::int32_t h = map_height(scale);
  if (w < client.right - client.left) client.right = client.left + w;
  if (h < client.bottom - client.top) client.bottom = client.top + h;
  const POINT middle{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  return client_to_map(middle, scroll);
}

// The bars depend on each other, so the horizontal one is decided twice. A 700 x 450 window over a
// 700 x 460 total with 16-pixel bars needs no horizontal bar at first; the vertical bar then
// leaves 684 pixels, which forces one. The client becomes 684 x 434 and the maxima 16 and 26.
ScrollLayout scroll_layout(std::int32_t width, std::int32_t height, std::int32_t totalWidth,
                           std::int32_t totalHeight, std::int32_t barSize) {
  ScrollLayout l;
  l.horizontalBar = totalWidth > width;
  const std::int32_t rangeY = totalHeight - (l.horizontalBar ? height - barSize : height);
  l.verticalBar = rangeY > 0;
  const std::int32_t rangeX = totalWidth - (l.verticalBar ? width - barSize : width);
  // A vertical bar can leave too little width for the map: then it needs a horizontal one too.
  if (l.verticalBar && !l.horizontalBar && rangeX > 0) l.horizontalBar = true;
  l.clientWidth = std::max<std::int32_t>(0, width - (l.verticalBar ? barSize : 0));
  l.clientHeight = std::max<std::int32_t>(0, height - (l.horizontalBar ? barSize : 0));
  // Floored at 0 because `clamp_scroll` needs an upper limit that is not below its lower one.
  l.maxX = std::max<std::int32_t>(0, totalWidth - l.clientWidth);
  l.maxY = std::max<std::int32_t>(0, totalHeight - l.clientHeight);
  return l;
}

POINT clamp_scroll(POINT position, const ScrollLayout& layout) {
  return POINT{std::clamp(position.x, 0, layout.maxX), std::clamp(position.y, 0, layout.maxY)};
}

std::string zoom_scale_text(float scale) {
  return fixed_minimal(static_cast<double>(scale) * 100.0, 1) + "%";
}

// The totals are kept even without a window, since `OnInitialUpdate` and `ZoomToState` read them.
void CSolvaireView::set_scroll_sizes() {
  totalWidth_ = map_width(m_scale);
  totalHeight_ = map_height(m_scale);
  if (window_ != nullptr) window_->set_scroll_sizes(totalWidth_, totalHeight_);
}

void CSolvaireView::OnInitialUpdate(const CPickerCommandLineInfo& cmdInfo) {
  if (window_ != nullptr && cmdInfo.m_nWndWidth > 0 && cmdInfo.m_nWndHeight > 0)
    window_->place_frame(cmdInfo.m_nWndWidth, cmdInfo.m_nWndHeight);
  set_scroll_sizes();
  if (window_ != nullptr) window_->show_zoom_scale(m_scale);
  // The first entry is the middle of the whole map, (350, -225) at scale 1; y is negated because
  // the map extends south from its origin. It must precede the state zoom, which pushes its own
  // entry, so that undo can return to the full map.
  m_history.Start(totalWidth_ / 2, -(totalHeight_ / 2), m_scale);
  if (!cmdInfo.m_strState.empty()) {
    ZoomToState(cmdInfo.m_strState);
    if (window_ != nullptr) window_->show_state(cmdInfo.m_strState);
    m_bShowCountyLine = 1;
    m_bShowClimateStation = 1;
    m_currentState = cmdInfo.m_strState;
  }
}

void CSolvaireView::OnDraw(Canvas& dc, const Canvas* symbol) {
  // A repaint puts any rectangle drag back to idle.
  m_dragState = 2;
  if (window_ != nullptr)
    m_center = visible_center(window_->client_rect(), window_->scroll_position(), m_scale);
  if (document_ != nullptr) {
    // Every county line lies under every state line; each state's stations lie over its own
    // outline and under the outlines of the states after it.
    if (m_bShowCountyLine == 1) {
      for (const auto& record : document_->m_stateList) {
        if (record->AnyOutlineVisible(dc) != 0) record->DrawCounties(dc, 0);
      }
    }
    for (const auto& record : document_->m_stateList) {
      // A state with no visible outline is skipped whole, its stations included.
      if (record->AnyOutlineVisible(dc) == 0) continue;
      if (m_bShowStateLine != 0) record->Draw(dc, 0);
      if (m_bShowClimateStation != 0) record->DrawStations(dc, symbol);
    }
  }
  if (m_bPicked != 0) {
    // The picked point's cross, with the default pen: black, one pixel.
    const POINT p = m_pickedPoint.GetPosition();
    const Pen pen{Rgb{0, 0, 0}, 0};
    const POINT across[] = {{p.x - 5, p.y}, {p.x + 5, p.y}};
    const POINT up[] = {{p.x, p.y - 5}, {p.x, p.y + 5}};
    dc.polyline(across, pen);
    dc.polyline(up, pen);
  }
  m_bDrawn = 1;
  // Scrolling changes the centre without adding an entry, so each painting updates the current
  // one. Undo and redo then return to the place last seen at that scale, not to the centre held
  // when the entry was pushed.
  if (CZoomEntry* current = m_history.current(); current != nullptr) {
    current->m_centerX = m_center.x;
    current->m_centerY = m_center.y;
  }
}

void CSolvaireView::ReprojectAll() {
  if (document_ == nullptr) return;
  for (const auto& record : document_->m_stateList) record->Reproject();
}

// The scale is stored first because the model projects with it through its view pointer. The
// scroll sizes must be set before a caller scrolls, since the window limits positions to the
// current range.
void CSolvaireView::rescale(float scale) {
  m_scale = scale;
  ReprojectAll();
  set_scroll_sizes();
  m_bDrawn = 0;
  if (window_ != nullptr) window_->invalidate_map();
}

// Takes `m_center` as it stands. `ZoomToState` and `ZoomToRect` do not compute it, so their
// entries receive the new centre from the next `OnDraw`.
void CSolvaireView::PushZoomHistory() {
  m_history.Push(m_center.x, m_center.y, m_scale);
}

void CSolvaireView::ZoomToState(std::string code) {
  if (document_ == nullptr || window_ == nullptr) return;
  // The fitting area: the client area less a scroll bar in each direction that will need one.
  const RECT client = window_->client_rect();
  const std::int32_t w0 = client.right - client.left;
  const std::int32_t h0 = client.bottom - client.top;
  const std::int32_t bar = window_->scroll_bar_size();
  // A total larger than the client already has its bar, which `client_rect` leaves out; only a
  // direction that still fits gives up the bar's thickness.
  const std::int32_t w = totalWidth_ <= w0 ? w0 - bar : w0;
  const std::int32_t h = totalHeight_ <= h0 ? h0 - bar : h0;

  CStateRecord* record = document_->find_state(code);
  if (record == nullptr) return;
  // A state without a drawable outline part has no extent to fit.
  const bool drawable = std::any_of(record->outline_parts().begin(), record->outline_parts().end(),
                                    [](const auto& part) { return !part->vertices().empty(); });
  if (!drawable) return;
  const StateBounds geo = record->GetOutlineBounds(0);

  // The fitting area's extent in degrees at scale 1, by the inverse projection of its edges.
  const double lonLeft = 0.0 * static_cast<double>(kLonPerUnit) - 130.0;
  const double lonRight = static_cast<double>(w) * static_cast<double>(kLonPerUnit) - 130.0;
  const double across = lonRight - lonLeft;
  const float latTop = static_cast<float>(0.0 * static_cast<double>(kLatPerUnit) + 50.0);
  const float latBottom =
      static_cast<float>(static_cast<double>(h) * static_cast<double>(kLatPerUnit) + 50.0);
  // Rows are counted upward here, so the extent comes out positive, as `north - south` does.
  const float up = latBottom - latTop;
  const float lonRatio =
      static_cast<float>(across / (static_cast<double>(geo.east) - static_cast<double>(geo.west)));
  const float latRatio = static_cast<float>(
      static_cast<double>(up) / (static_cast<double>(geo.north) - static_cast<double>(geo.south)));
  // The smaller ratio lets both directions fit. For a 700 x 450 area, about 70 by 30 degrees at
  // scale 1, a state 10 degrees wide and 5 high gives ratios 7 and 6; 6 is taken, and the 0.9
  // margin makes the scale about 5.4.
  const float ratio = lonRatio <= latRatio ? lonRatio : latRatio;
  rescale(clamp_scale(static_cast<double>(0.9f) * static_cast<double>(ratio)));

  // Read again after `rescale`, because the centre is needed in map units of the new scale.
  const RECT b = record->GetOutlineBounds(1).mapBounds;
  // The sum is formed in 64 bits so that two large edges cannot overflow.
  const std::int32_t cx = static_cast<std::int32_t>((std::int64_t{b.left} + b.right) / 2);
  const std::int32_t cy = static_cast<std::int32_t>((std::int64_t{b.top} + b.bottom) / 2);
  // Map y is negative south of 50 N, so its magnitude is the distance down from the top of the
  // scroll area.
  window_->scroll_to_position(POINT{std::abs(cx) - w / 2, std::abs(cy) - h / 2});
  window_->show_zoom_scale(m_scale);
  PushZoomHistory();
}

void CSolvaireView::SetZoomScale(float scale) {
  const float old = m_scale;
  // Here `m_prevCenter` is the centre reduced to scale 1, unlike in `zoom_step`. Truncation there
  // can shift it slightly: x = 1403 at scale 4 becomes 350, and returns as 1400.
  m_prevCenter = POINT{trunc_int(static_cast<double>(m_center.x) / static_cast<double>(old)),
                       trunc_int(static_cast<double>(m_center.y) / static_cast<double>(old))};
  rescale(clamp_scale(static_cast<double>(scale)));
  m_center = POINT{trunc_int(static_cast<double>(m_prevCenter.x) * static_cast<double>(m_scale)),
                   trunc_int(static_cast<double>(m_prevCenter.y) * static_cast<double>(m_scale))};
  if (window_ != nullptr) {
    const RECT client = window_->client_rect();
    // Half the client is taken off so the centre lands in the middle: centre (700, -450) in a 700
    // x 450 client scrolls to (350, 225).
    window_->scroll_to_position(
        POINT{m_center.x - (client.right - client.left) / 2, -m_center.y - (client.bottom - client.top) / 2});
  }
  PushZoomHistory();
}

void CSolvaireView::zoom_step(double factor) {
  const double wanted = static_cast<double>(m_scale) * factor;
  const float scale = clamp_scale(wanted);
  // At a bound the step has nothing to do.
  if (scale == m_scale) return;
  // Stopped at a bound, the centre follows the scale actually taken.
  const double f = scale == static_cast<float>(wanted) ? factor : static_cast<double>(scale) / m_scale;
  m_prevCenter = m_center;
  // Read before `rescale`, whose new scroll sizes can make the window move the position.
  const POINT pos = window_ != nullptr ? window_->scroll_position() : POINT{};
  rescale(scale);
  m_center = POINT{trunc_int(static_cast<double>(m_prevCenter.x) * f),
                   trunc_int(static_cast<double>(m_prevCenter.y) * f)};
  // Half the client size does not change, so the scroll position moves exactly as far as the
  // centre. From (350, -225), a factor of 1.25 gives (437, -281), a shift of 87 and 56. Absolute
  // values are used because map y falls while scroll y grows.
  const std::int32_t dx = std::abs(m_center.x - m_prevCenter.x);
  const std::int32_t dy = std::abs(m_center.y - m_prevCenter.y);
  if (window_ != nullptr) {
    window_->scroll_to_position(f > 1.0 ? POINT{pos.x + dx, pos.y + dy} : POINT{pos.x - dx, pos.y - dy});
    window_->show_zoom_scale(m_scale);
  }
  PushZoomHistory();
}

void CSolvaireView::OnZoomIn() {
  zoom_step(kZoomInFactor);
}
void CSolvaireView::OnZoomOut() {
  zoom_step(kZoomOutFactor);
}

bool CSolvaireView::ZoomToRect(const RECT& drag) {
  const std::int32_t width = drag.right - drag.left;
  const std::int32_t height = drag.bottom - drag.top;
  if (width <= 0 || height <= 0 || window_ == nullptr) return false;
  const POINT scroll = window_->scroll_position();
  // This centre is in scroll coordinates, with y downward, so it is scaled and scrolled to without
  // a sign change.
  const POINT c{(drag.left + drag.right) / 2 + scroll.x, (drag.top + drag.bottom) / 2 + scroll.y};
  const RECT client = window_->client_rect();
  const std::int32_t w = client.right - client.left;
  const std::int32_t h = client.bottom - client.top;
  // The smaller ratio keeps the whole rectangle in view: 100 x 100 in a 700 x 450 client gives
  // 4.5. A centre of (200, 150) then moves to (900, 675), and the scroll target is (550, 450).
  float factor = std::min(static_cast<float>(w) / static_cast<float>(width),
                          static_cast<float>(h) / static_cast<float>(height));
  const float wanted = m_scale * factor;
  const float scale = clamp_scale(static_cast<double>(wanted));
  // When the scale stops at a bound, the centre must move by the factor really applied.
  if (scale != wanted) factor = scale / m_scale;
  rescale(scale);
  window_->scroll_to_position(
      POINT{trunc_int(static_cast<double>(c.x) * static_cast<double>(factor)) - w / 2,
            trunc_int(static_cast<double>(c.y) * static_cast<double>(factor)) - h / 2});
  window_->show_zoom_scale(m_scale);
  PushZoomHistory();
  return true;
}

// Pushes nothing, so stepping through the history adds no entries.
void CSolvaireView::go_to_entry(const CZoomEntry& entry) {
  rescale(entry.m_zoomScale);
  if (window_ == nullptr) return;
  const RECT client = window_->client_rect();
  window_->scroll_to_position(POINT{entry.m_centerX - (client.right - client.left) / 2,
                                    -entry.m_centerY - (client.bottom - client.top) / 2});
  window_->show_zoom_scale(m_scale);
}

void CSolvaireView::OnUndoZoom() {
  if (const CZoomEntry* entry = m_history.Undo(); entry != nullptr) go_to_entry(*entry);
}

void CSolvaireView::OnRedoZoom() {
  if (const CZoomEntry* entry = m_history.Redo(); entry != nullptr) go_to_entry(*entry);
}

void CSolvaireView::OnShowStateLine() {
  m_bShowStateLine = m_bShowStateLine == 0 ? 1 : 0;
  if (window_ != nullptr) window_->invalidate_map();
}

void CSolvaireView::OnShowCountyLine() {
  // The result must be exactly 1 when on, because `OnDraw` compares this flag with 1.
  m_bShowCountyLine = m_bShowCountyLine == 0 ? 1 : 0;
  if (window_ != nullptr) window_->invalidate_map();
}

void CSolvaireView::OnShowClimateStation() {
  m_bShowClimateStation = m_bShowClimateStation == 0 ? 1 : 0;
  if (window_ != nullptr) window_->invalidate_map();
}

void CSolvaireView::OnRefresh() {
  if (window_ != nullptr) window_->invalidate_map();
}

// States are searched in list order and the first hit ends the search; within a state, its
// stations are tested before its area. A station replaces the degrees text, while a state or
// county is appended to it.
CursorStatus CSolvaireView::CursorStatusAt(POINT map) {
  CursorStatus status;
  status.text = degrees_text(map_longitude(map.x, m_scale), map_latitude(map.y, m_scale));
  if (document_ == nullptr) return status;
  for (const auto& record : document_->m_stateList) {
    if (m_bShowClimateStation != 0) {
      std::array<float, 2> lonLat{};
      std::string label;
      if (record->GetStationAt(map, &lonLat, &label) != 0) {
        status.text = " CLIMATE STATION\n" + degrees_text(lonLat[0], lonLat[1]) + "\n " + label;
        status.onStation = true;
        return status;
      }
    }
    std::string county;
    // A null name pointer tells the record that only the state is wanted; `county` then stays
    // empty and just the code is added.
    if (record->GetCountyAt(map, m_bShowCountyLine != 0 ? &county : nullptr) != 0) {
      if (!county.empty()) {
        status.text += "\n " + county + ", " + record->GetCode();
      } else {
        status.text += ", " + record->GetCode();
      }
      m_currentState = record->GetCode();
      return status;
    }
  }
  return status;
}

// The degrees are computed at the present scale, so the point must come from the map as now
// projected.
void CSolvaireView::SetPickedPoint(POINT map) {
  m_pickedPoint.SetPosition(map.x, map.y);
  m_pickedPoint.m_lon = static_cast<float>(map_longitude(map.x, m_scale));
  m_pickedPoint.m_lat = static_cast<float>(map_latitude(map.y, m_scale));
}

}  // namespace kestrand::solvaire
