#include "solvaire/core/great_circle.h"

#include <cmath>

#include "platform/wrap.h"

namespace kestrand::solvaire {

namespace {

// The magnitude of `value` in whole degrees, minutes and seconds, each truncated; exact in double
// precision for a 4-byte input (45.1, held as 45.0999985, gives 45 5 59).
void split_degrees(float value, std::int32_t& degrees, std::int32_t& minutes, std::int32_t& seconds) {
  const double magnitude = std::fabs(static_cast<double>(value));
  degrees = real_to_int<std::int32_t>(magnitude);
  const double r = (magnitude - degrees) * 60.0;
  minutes = real_to_int<std::int32_t>(r);
  seconds = real_to_int<std::int32_t>((r - minutes) * 60.0);
}

// One coordinate in radians from its fields; the sign is carried by the degrees alone, and the
// constants are the 4-byte values 1/60, 1/3600 and pi/180.
double to_radians(std::int32_t degrees, std::int32_t minutes, std::int32_t seconds) {
  constexpr float kPerMinute = 1.0f / 60.0f;    // 0.016666668
  constexpr float kPerSecond = 1.0f / 3600.0f;  // 0.00027777778
  constexpr float kPerDegree = 0.017453292f;    // pi / 180
  const double a = (std::fabs(static_cast<double>(degrees)) + minutes * static_cast<double>(kPerMinute) +
                    seconds * static_cast<double>(kPerSecond)) *
                   static_cast<double>(kPerDegree);
  return degrees < 0 ? -a : a;
}

}  // namespace

DegMinSec ToDegMinSec(float latitude, float longitude) {
  DegMinSec p;
  split_degrees(latitude, p.latDegrees, p.latMinutes, p.latSeconds);
  split_degrees(longitude, p.lonDegrees, p.lonMinutes, p.lonSeconds);
  return p;
}

float GreatCircleDistance(DegMinSec first, DegMinSec second, char unit) {
  float radius;
  switch (unit) {
    case 'k':
      radius = 6378.0f;
      break;
    case 'm':
      radius = 3963.0f;
      break;
    case 'n':
      radius = 3444.0f;
      break;
    default:
      return -1.0f;
  }
  const double lat1 = to_radians(first.latDegrees, first.latMinutes, first.latSeconds);
  const double lon1 = to_radians(first.lonDegrees, first.lonMinutes, first.lonSeconds);
  const double lat2 = to_radians(second.latDegrees, second.latMinutes, second.latSeconds);
  const double lon2 = to_radians(second.lonDegrees, second.lonMinutes, second.lonSeconds);
  // The spherical law of cosines; the cosine is kept as a 4-byte float.
  float c = static_cast<float>(std::cos(lat1) * std::cos(lat2) * std::cos(lon2 - lon1) +
                               std::sin(lat1) * std::sin(lat2));
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return static_cast<float>(static_cast<double>(radius) * std::acos(static_cast<double>(c)));
}

}  // namespace kestrand::solvaire
