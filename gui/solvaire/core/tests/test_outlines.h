// Test helpers of the station picker's core: coordinates that project to chosen map units at
// scale 1, and outlines built from them.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "solvaire/core/map_outline.h"
#include "solvaire/core/map_point.h"

namespace kestrand::solvaire::maptest {

// The 4-byte longitude nearest -130 + x / 10 that projects to exactly x at scale 1.
inline float lon_for(int x) {
  float f = static_cast<float>(x / 10.0 - 130.0);
  const float away = x >= 0 ? 1.0e9f : -1.0e9f;
  for (int i = 0; i < 64 && project_x(f, 1.0f) != x; ++i) f = std::nextafter(f, away);
  return f;
}

// The 4-byte latitude nearest 50 + y / 15 that projects to exactly y at scale 1.
inline float lat_for(int y) {
  float f = static_cast<float>(y / 15.0 + 50.0);
  const float away = y >= 0 ? 1.0e9f : -1.0e9f;
  for (int i = 0; i < 64 && project_y(f, 1.0f) != y; ++i) f = std::nextafter(f, away);
  return f;
}

// Coordinate records whose map positions at scale 1 are `pts`.
inline std::vector<CoordinateRecord> records_at(const std::vector<POINT>& pts) {
  std::vector<CoordinateRecord> r;
  for (const POINT& p : pts) r.push_back(CoordinateRecord{lon_for(p.x), lat_for(p.y)});
  return r;
}

// An outline through map positions `pts` (scale 1 of `view`).
inline std::unique_ptr<CMapOutline> outline_at(const std::vector<POINT>& pts, int style,
                                               const CSolvaireView* view) {
  const std::vector<CoordinateRecord> r = records_at(pts);
  return std::make_unique<CMapOutline>(r.data(), static_cast<int>(r.size()), style, view);
}

}  // namespace kestrand::solvaire::maptest
