/*
 * Widens the 4-byte inputs to double before any arithmetic, so the result is rounded only once, by
 * the final truncation to an integer.
 */
#include "solvaire/core/map_point.h"

#include "platform/wrap.h"

namespace kestrand::solvaire {

std::int32_t project_x(float lon, float scale) {
  return real_to_int<std::int32_t>(((static_cast<double>(lon) + 130.0) * static_cast<double>(scale)) * 10.0);
}

std::int32_t project_y(float lat, float scale) {
  return real_to_int<std::int32_t>(((static_cast<double>(lat) - 50.0) * static_cast<double>(scale)) * 15.0);
}

}  // namespace kestrand::solvaire
