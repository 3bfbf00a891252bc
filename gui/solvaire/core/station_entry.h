// `CStationEntry`, one candidate station of the Climate Station dialog: the station's position in
// decimal degrees and in degrees, minutes and seconds, its own copies of the name and the number
// text, the distances and the weight the dialog works out, and the station object it stands for
// (not owned). Nothing fails.
#pragma once

#include <string>

#include "solvaire/core/great_circle.h"

namespace kestrand::solvaire {

class CMapObject;

class CStationEntry {
 public:
  // Latitude, longitude and the squared offset from the picked point in square degrees.
  CStationEntry(float latitude, float longitude, float distance, std::string name, std::string stationId,
                CMapObject* station)
      : m_latitude(latitude),
        m_longitude(longitude),
        m_position(ToDegMinSec(latitude, longitude)),
        m_distance(distance),
        m_name(std::move(name)),
        m_stationId(std::move(stationId)),
        m_pStation(station) {}

  float m_latitude;
  float m_longitude;
  DegMinSec m_position;
  // The squared offset while candidates are gathered and trimmed; then the weighting distance in
  // kilometres (at least 0.01), which the station file records.
  float m_distance;
  float m_weight = 0.0f;
  float m_miles = 0.0f;  // great-circle distance from the picked point, statute miles
  std::string m_name;
  std::string m_stationId;  // the station number in decimal
  CMapObject* m_pStation;
};

}  // namespace kestrand::solvaire
