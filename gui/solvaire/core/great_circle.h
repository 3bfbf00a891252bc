// Degrees, minutes and seconds, and the great-circle distance behind the Climate Station dialog:
// `ToDegMinSec` takes the magnitudes of a latitude and a longitude apart into whole degrees,
// minutes and seconds (truncated); `GreatCircleDistance` gives the distance of two such positions
// on a sphere, in kilometres ('k'), statute miles ('m') or nautical miles ('n'). The cosine of the
// central angle is held as a 4-byte float, so distances come in steps (0 below about 0.97 mile,
// then 1.368 miles). Pure functions; an unknown unit letter gives -1.
#pragma once

#include <cstdint>

namespace kestrand::solvaire {

struct DegMinSec {
  std::int32_t latDegrees = 0;
  std::int32_t latMinutes = 0;
  std::int32_t latSeconds = 0;
  std::int32_t lonDegrees = 0;
  std::int32_t lonMinutes = 0;
  std::int32_t lonSeconds = 0;
  friend bool operator==(const DegMinSec&, const DegMinSec&) = default;
};

// Latitude first. Signs are dropped: -93.5 gives the fields of 93.5.
DegMinSec ToDegMinSec(float latitude, float longitude);

// Earth radii by unit letter, as 4-byte floats: 6378 for 'k', 3963 for 'm', 3444 for 'n' (lower
// case only).
float GreatCircleDistance(DegMinSec first, DegMinSec second, char unit);

}  // namespace kestrand::solvaire
