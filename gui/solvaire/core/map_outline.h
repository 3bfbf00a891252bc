// Outline polygons of the map: `CMapPolygon` holds one closed ring of `CGeoPoint` vertices with
// its map bounds and the hit tests; `CMapOutline`, the only concrete kind, is built from the
// coordinates of the map files, projects them with its owner view's scale, keeps its geographic
// bounds and draws itself in the state or county pen. Map positions are integer map units (y
// north); builders report 0 when given no coordinates, and an outline without vertices is never
// drawn and contains no point.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "solvaire/core/canvas.h"
#include "solvaire/core/map_point.h"

namespace kestrand::solvaire {

class CSolvaireView;

// One 8-byte coordinate record of states.bin and counties_n.bin, decoded: little-endian 4-byte
// float longitude, then latitude, in degrees.
struct CoordinateRecord {
  float lon = 0.0f;
  float lat = 0.0f;
  friend bool operator==(const CoordinateRecord&, const CoordinateRecord&) = default;
};

inline constexpr int kCoordinateRecordBytes = 8;

// Decodes `count` records from their file bytes.
std::vector<CoordinateRecord> decode_records(const unsigned char* bytes, size_t count);

// Pens of the map lines: state outlines red, 2 logical units wide; county lines blue, one pixel.
inline constexpr Pen kStatePen{Rgb{255, 0, 0}, 2};
inline constexpr Pen kCountyPen{Rgb{0, 0, 255}, 0};

// The line test of `OnEdge`: (a, b) is the point less the edge's start, (c, d) the edge's end less
// the point. 1 when the point lies on the edge's line, or when a step of 2 units toward the line's
// other side crosses it; else 0. Products are formed in 128 bits, so no coordinate overflows.
int NearLine(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d);

class CMapPolygon {
 public:
  virtual ~CMapPolygon() = default;
  CMapPolygon(const CMapPolygon&) = delete;
  CMapPolygon& operator=(const CMapPolygon&) = delete;

  // Draws the outline; 0 when it was skipped as not visible or has no vertices, else 1.
  virtual int Draw(Canvas& dc, int highlight) = 0;

  // 1 when the point lies on an edge, near a vertex, or inside the ring by the nonzero winding
  // rule (tested within the map bounds only); else 0.
  int ContainsPoint(POINT point) const;
  // 1 when the point lies within the vertex tolerance (a square, sides inclusive) of a vertex.
  int NearVertex(std::int32_t x, std::int32_t y) const;
  // 1 when the point lies on an edge of the ring and is not near a vertex.
  int OnEdge(std::int32_t x, std::int32_t y) const;
  // The vertices' map positions in list order (the closing vertex included).
  std::vector<POINT> GetPointArray() const;

  const std::vector<CGeoPoint>& vertices() const { return m_vertices; }
  // The map bounds as last computed: the vertices' box widened by 5 on every side.
  const RECT& map_bounds() const { return m_mapBounds; }
  float vertex_tolerance_factor() const { return m_vertexTolerance; }

 protected:
  CMapPolygon() = default;

  std::vector<CGeoPoint> m_vertices;  // the ring; its last vertex repeats its first
  RECT m_mapBounds;
  // Sets the tolerance of `NearVertex`: 2 map units for a factor of 1 or more, else 2 / factor.
  float m_vertexTolerance = 1.0f;
};

class CMapOutline : public CMapPolygon {
 public:
  // From two arrays of `count` longitudes and latitudes (a county's rings).
  CMapOutline(const float* longitudes, const float* latitudes, int count, int countyLineStyle,
              const CSolvaireView* ownerView);
  // From `count` coordinate records (a block of states.bin).
  CMapOutline(const CoordinateRecord* records, int count, int countyLineStyle,
              const CSolvaireView* ownerView);

  // Build the vertex list: the ring put in the winding whose longitude-latitude area sum is not
  // negative, starting and ending at the first coordinate; a last coordinate equal to the first
  // is dropped first. 1 when complete, 0 when count is 0 or less (nothing added).
  int BuildFromArrays(const float* longitudes, const float* latitudes, int count);
  int BuildFromRecords(const CoordinateRecord* records, int count);

  // Sets a vertex's map position at the owner view's scale; without a view it stays unchanged.
  void ProjectVertex(CGeoPoint& vertex) const;
  // Every vertex, then the map bounds; always 1.
  int Reproject();
  // Recomputes, stores and returns the map bounds (all zero for an outline without vertices).
  RECT GetMapBounds();
  void ComputeGeoBounds();
  void GetGeoBounds(float* west, float* north, float* east, float* south) const;

  int Draw(Canvas& dc, int highlight) override;
  // Nonzero when the map bounds meet the canvas's visible area with a positive area.
  int IsVisible(const Canvas& dc) const;

  int county_line_style() const { return m_countyLineStyle; }
  const CSolvaireView* owner_view() const { return m_pView; }

 private:
  template <typename Coord>
  int build(int count, Coord coord);

  int m_countyLineStyle = 0;  // 1 a county part, 0 a state outline part
  const CSolvaireView* m_pView = nullptr;
  float m_west = 0.0f;
  float m_east = 0.0f;
  float m_north = 0.0f;
  float m_south = 0.0f;
};

}  // namespace kestrand::solvaire
