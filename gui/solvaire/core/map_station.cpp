/*
 * Keeps a station's map position in step with its degrees; the position holds for one scale only,
 * so `ProjectPoint` must run again after the scale changes.
 */
#include "solvaire/core/map_station.h"

#include "solvaire/core/map_view.h"

namespace kestrand::solvaire {

CMapObject::CMapObject(float latitude, float longitude, int number, std::string_view name,
                       const CSolvaireView* view)
    : m_name(name), m_number(number), m_pView(view) {
  m_lon = longitude;
  m_lat = latitude;
  ProjectPoint();
}

void CMapObject::ProjectPoint() {
  if (m_pView == nullptr) return;
  SetPosition(project_x(m_lon, m_pView->m_scale), project_y(m_lat, m_pView->m_scale));
}

}  // namespace kestrand::solvaire
