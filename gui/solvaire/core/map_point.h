// Map points: `CMapPoint` holds a position in integer map units (x east, y north, (0, 0) at
// 130 W 50 N, -1 until set), `CGeoPoint` adds longitude and latitude in degrees as 4-byte floats.
// The map projection rule lives here. Nothing fails; coordinates that project outside the 32-bit
// range give the type's minimum.
#pragma once

#include <cstdint>

#include "solvaire/core/geometry.h"

namespace kestrand::solvaire {

class CMapPoint {
 public:
  POINT GetPosition() const { return POINT{m_mapX, m_mapY}; }
  void SetPosition(std::int32_t x, std::int32_t y) {
    m_mapX = x;
    m_mapY = y;
  }

  std::int32_t m_mapX = -1;
  std::int32_t m_mapY = -1;
};

class CGeoPoint : public CMapPoint {
 public:
  float m_lon = 0.0f;  // degrees east, negative in the west
  float m_lat = 0.0f;  // degrees north
};

// The map projection rule: ((lon + 130) x scale) x 10 and ((lat - 50) x scale) x 15, each formed in
// double precision from the 4-byte values in that order and truncated toward zero (-142.5 gives
// -142, 299.49997 gives 299).
std::int32_t project_x(float lon, float scale);
std::int32_t project_y(float lat, float scale);

}  // namespace kestrand::solvaire
