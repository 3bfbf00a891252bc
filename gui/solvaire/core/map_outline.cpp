#include "solvaire/core/map_outline.h"

#include "platform/endian.h"
#include "platform/wrap.h"
#include "solvaire/core/map_view.h"

namespace kestrand::solvaire {

std::vector<CoordinateRecord> decode_records(const unsigned char* bytes, size_t count) {
  std::vector<CoordinateRecord> r(count);
  for (size_t i = 0; i < count; ++i) {
    r[i].lon = get_le<float>(bytes + i * kCoordinateRecordBytes);
    r[i].lat = get_le<float>(bytes + i * kCoordinateRecordBytes + 4);
  }
  return r;
}

int NearLine(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  using Wide = __int128;
  const Wide e = Wide(a) * d - Wide(b) * c;
  if (e == 0) return 1;
  // A step of 2 units in x and y that would carry a point lying just beside the line over to its
  // other side; the signs of e, b and a say which way that is.
  std::int64_t sx;
  std::int64_t sy;
  if (e > 0) {
    if (b > 0) {
      sx = -2;
      sy = a <= 0 ? -2 : 2;
    } else {
      sx = 2;
      sy = a >= 0 ? 2 : -2;
    }
  } else {
    if (b > 0) {
      sx = 2;
      sy = a <= 0 ? 2 : -2;
    } else {
      sx = -2;
      sy = a >= 0 ? -2 : 2;
    }
  }
  const Wide r = Wide(a + sx) * (d - sy) - Wide(b + sy) * (c - sx);
  return ((r > 0 && e < 0) || (r < 0 && e > 0)) ? 1 : 0;
}

namespace {

// Nonzero winding number of the pixel whose top-left corner is (x, y) in the polygon region of
// `ring` (implicitly closed): the region test of a polygon region with the winding fill mode, in
// which a pixel belongs to the region when its centre lies inside. The centre (x + 0.5, y + 0.5)
// is taken in doubled coordinates, so no vertex ever lies on the test ray.
bool winding_contains(std::span<const POINT> ring, std::int32_t x, std::int32_t y) {
  using Wide = __int128;
  const std::int64_t px = 2 * std::int64_t(x) + 1;
  const std::int64_t py = 2 * std::int64_t(y) + 1;
  const size_t n = ring.size();
  int winding = 0;
  for (size_t i = 0; i < n; ++i) {
    const POINT& p = ring[i];
    const POINT& q = ring[(i + 1) % n];
    const std::int64_t ax = 2 * std::int64_t(p.x);
    const std::int64_t ay = 2 * std::int64_t(p.y);
    const std::int64_t bx = 2 * std::int64_t(q.x);
    const std::int64_t by = 2 * std::int64_t(q.y);
    const Wide side = Wide(bx - ax) * (py - ay) - Wide(px - ax) * (by - ay);
    if (ay < py) {
      if (by > py && side > 0) ++winding;
    } else {
      if (by < py && side < 0) --winding;
    }
  }
  return winding != 0;
}

}  // namespace

int CMapPolygon::NearVertex(std::int32_t x, std::int32_t y) const {
  std::int64_t t = 2;
  if (!(m_vertexTolerance >= 1.0f))
    t = real_to_int<std::int32_t>(2.0 / static_cast<double>(m_vertexTolerance));
  for (const CGeoPoint& v : m_vertices) {
    if (v.m_mapX - t <= x && x <= v.m_mapX + t && v.m_mapY - t <= y && y <= v.m_mapY + t) return 1;
  }
  return 0;
}

int CMapPolygon::OnEdge(std::int32_t x, std::int32_t y) const {
  if (NearVertex(x, y) != 0) return 0;
  for (size_t i = 0; i + 1 < m_vertices.size(); ++i) {
    const CGeoPoint& p = m_vertices[i];
    const CGeoPoint& q = m_vertices[i + 1];
    // The edge's box, without margin: a horizontal or vertical edge accepts points on its line only.
    const bool y_between = (p.m_mapY <= y && y <= q.m_mapY) || (q.m_mapY <= y && y <= p.m_mapY);
    const bool x_between = (p.m_mapX <= x && x <= q.m_mapX) || (q.m_mapX <= x && x <= p.m_mapX);
    if (!y_between || !x_between) continue;
    if (NearLine(std::int64_t(x) - p.m_mapX, std::int64_t(y) - p.m_mapY, std::int64_t(q.m_mapX) - x,
                 std::int64_t(q.m_mapY) - y) == 1)
      return 1;
  }
  return 0;
}

int CMapPolygon::ContainsPoint(POINT point) const {
  if (OnEdge(point.x, point.y) == 1) return 1;
  if (NearVertex(point.x, point.y) == 1) return 1;
  if (!point_in_rect(m_mapBounds, point.x, point.y)) return 0;
  if (m_vertices.empty()) return 0;
  return winding_contains(GetPointArray(), point.x, point.y) ? 1 : 0;
}

std::vector<POINT> CMapPolygon::GetPointArray() const {
  std::vector<POINT> pts;
  pts.reserve(m_vertices.size());
  for (const CGeoPoint& v : m_vertices) pts.push_back(v.GetPosition());
  return pts;
}

CMapOutline::CMapOutline(const float* longitudes, const float* latitudes, int count, int countyLineStyle,
                         const CSolvaireView* ownerView)
    : m_countyLineStyle(countyLineStyle), m_pView(ownerView) {
  BuildFromArrays(longitudes, latitudes, count);
  GetMapBounds();
  ComputeGeoBounds();
}

CMapOutline::CMapOutline(const CoordinateRecord* records, int count, int countyLineStyle,
                         const CSolvaireView* ownerView)
    : m_countyLineStyle(countyLineStyle), m_pView(ownerView) {
  BuildFromRecords(records, count);
  GetMapBounds();
  ComputeGeoBounds();
}

int CMapOutline::BuildFromArrays(const float* longitudes, const float* latitudes, int count) {
  return build(count, [&](int i) { return CoordinateRecord{longitudes[i], latitudes[i]}; });
}

int CMapOutline::BuildFromRecords(const CoordinateRecord* records, int count) {
  return build(count, [&](int i) { return records[i]; });
}

template <typename Coord>
int CMapOutline::build(int count, Coord coord) {
  if (count <= 0) return 0;
  const CoordinateRecord first = coord(0);
  const CoordinateRecord last = coord(count - 1);
  // A closing coordinate that repeats the first is dropped; the ring is closed below.
  const int m = (first.lon == last.lon && first.lat == last.lat) ? count - 1 : count;
  // The integral of latitude over longitude along the closed ring: not negative for a ring that
  // runs clockwise with north up.
  double sum = 0.0;
  for (int i = 1; i <= m; ++i) {
    const CoordinateRecord p0 = coord(i - 1);
    const CoordinateRecord p1 = coord(i == m ? 0 : i);
    const double a0 = p0.lon;
    const double b0 = p0.lat;
    const double a1 = p1.lon;
    const double b1 = p1.lat;
    if (a1 == a0) continue;
    const double k = (b1 - b0) / (a1 - a0);
    const double c = b0 - k * a0;
    sum += a1 * (c + k * a1 * 0.5) - a0 * (c + k * a0 * 0.5);
  }
  m_vertices.reserve(m_vertices.size() + static_cast<size_t>(m) + 1);
  auto append = [&](const CoordinateRecord& r) {
    CGeoPoint v;
    v.m_lon = r.lon;
    v.m_lat = r.lat;
    ProjectVertex(v);
    m_vertices.push_back(v);
  };
  append(first);
  if (sum >= 0.0) {
    for (int i = 1; i <= m - 1; ++i) append(coord(i));
  } else {
    for (int i = m - 1; i >= 1; --i) append(coord(i));
  }
  append(first);
  return 1;
}

void CMapOutline::ProjectVertex(CGeoPoint& vertex) const {
  if (m_pView == nullptr) return;
  vertex.SetPosition(project_x(vertex.m_lon, m_pView->m_scale), project_y(vertex.m_lat, m_pView->m_scale));
}

int CMapOutline::Reproject() {
  for (CGeoPoint& v : m_vertices) ProjectVertex(v);
  GetMapBounds();
  return 1;
}

RECT CMapOutline::GetMapBounds() {
  if (m_vertices.empty()) {
    // No vertex to bound: an empty rectangle, which meets no visible area and holds no point.
    m_mapBounds = RECT{};
    return m_mapBounds;
  }
  std::int32_t min_x = m_vertices.front().m_mapX;
  std::int32_t max_x = min_x;
  std::int32_t min_y = m_vertices.front().m_mapY;
  std::int32_t max_y = min_y;
  for (const CGeoPoint& v : m_vertices) {
    if (v.m_mapX < min_x) min_x = v.m_mapX;
    if (v.m_mapX > max_x) max_x = v.m_mapX;
    if (v.m_mapY < min_y) min_y = v.m_mapY;
    if (v.m_mapY > max_y) max_y = v.m_mapY;
  }
  m_mapBounds = RECT{wrap_sub<std::int32_t>(min_x, 5), wrap_sub<std::int32_t>(min_y, 5),
                     wrap_add<std::int32_t>(max_x, 5), wrap_add<std::int32_t>(max_y, 5)};
  return m_mapBounds;
}

void CMapOutline::ComputeGeoBounds() {
  if (m_vertices.empty()) {
    m_west = m_east = m_north = m_south = 0.0f;
    return;
  }
  m_west = m_east = m_vertices.front().m_lon;
  m_north = m_south = m_vertices.front().m_lat;
  for (const CGeoPoint& v : m_vertices) {
    if (v.m_lon < m_west) {
      m_west = v.m_lon;
    } else if (v.m_lon > m_east) {
      m_east = v.m_lon;
    }
    if (v.m_lat < m_south) {
      m_south = v.m_lat;
    } else if (v.m_lat > m_north) {
      m_north = v.m_lat;
    }
  }
}

void CMapOutline::GetGeoBounds(float* west, float* north, float* east, float* south) const {
  *west = m_west;
  *north = m_north;
  *east = m_east;
  *south = m_south;
}

int CMapOutline::IsVisible(const Canvas& dc) const {
  const RECT client = normalized(dc.visible_area());
  const RECT bounds = normalized(m_mapBounds);
  return rects_intersect(client, bounds) ? 1 : 0;
}

int CMapOutline::Draw(Canvas& dc, int /*highlight*/) {
  if ((m_pView == nullptr || m_pView->m_backBufferDrawing == 0) && IsVisible(dc) == 0) return 0;
  if (m_vertices.empty()) return 0;
  const std::vector<POINT> pts = GetPointArray();
  dc.polyline(pts, m_countyLineStyle != 0 ? kCountyPen : kStatePen);
  return 1;
}

}  // namespace kestrand::solvaire
