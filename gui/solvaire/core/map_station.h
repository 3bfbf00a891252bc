// `CMapObject`, one climate station of the map: a `CGeoPoint` with its name (as in cli_stat.txt,
// trailing white space removed, ending with the state's code), its number, the view whose scale
// projects it, and the listed and selected marks that the Climate Station dialog sets and the map
// drawing shows. Nothing fails.
#pragma once

#include <string>
#include <string_view>

#include "solvaire/core/map_point.h"

namespace kestrand::solvaire {

class CSolvaireView;

class CMapObject : public CGeoPoint {
 public:
  // Latitude first, as in cli_stat.txt; the station is projected at once.
  CMapObject(float latitude, float longitude, int number, std::string_view name, const CSolvaireView* view);

  // Recomputes the map position at the view's scale; without a view it stays unchanged.
  void ProjectPoint();
  std::string GetName() const { return m_name; }

  std::string m_name;
  int m_number = 0;
  const CSolvaireView* m_pView = nullptr;
  int m_bListed = 0;    // one of the Climate Station dialog's candidates: drawn inverted
  int m_bSelected = 0;  // the candidate selected in that dialog: ringed
};

}  // namespace kestrand::solvaire
