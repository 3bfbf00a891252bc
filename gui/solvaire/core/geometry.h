// Integer geometry of the station picker's map: points and rectangles in map units (x grows east,
// y grows north; one unit is one pixel at the view's scale) with the rectangle rules the map
// relies on: normalising, intersecting with a positive area, and half-open point tests.
// Colours are (red, green, blue). Nothing here fails or reports.
#pragma once

#include <cstdint>

namespace kestrand::solvaire {

struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct RECT {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The rectangle with left <= right and top <= bottom.
inline RECT normalized(RECT r) {
  if (r.left > r.right) {
    std::int32_t t = r.left;
    r.left = r.right;
    r.right = t;
  }
  if (r.top > r.bottom) {
    std::int32_t t = r.top;
    r.top = r.bottom;
    r.bottom = t;
  }
  return r;
}

// True when two normalised rectangles share an area of positive width and height; rectangles that
// only touch along a side or at a corner do not.
inline bool rects_intersect(const RECT& a, const RECT& b) {
  std::int32_t left = a.left > b.left ? a.left : b.left;
  std::int32_t right = a.right < b.right ? a.right : b.right;
  std::int32_t top = a.top > b.top ? a.top : b.top;
  std::int32_t bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  return left < right && top < bottom;
}

// Point in rectangle: left and top edges belong to it, right and bottom edges do not.
inline bool point_in_rect(const RECT& r, std::int32_t x, std::int32_t y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

}  // namespace kestrand::solvaire
