// One county of a state: its name, its code (the first two characters are the state's county
// code) and its outline parts, the rings of its coordinate records, each a `CMapOutline` drawn with
// the county pen. A ring ends at the first later record equal to its first record in both
// coordinates (not stored); records after the last closing form one more ring.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "solvaire/core/map_outline.h"

namespace kestrand::solvaire {

class CMapCounty {
 public:
  CMapCounty(std::string name, std::string code, const CoordinateRecord* records, int count,
             const CSolvaireView* view);

  // Replaces the parts by the rings of the records; 1 when every record was used.
  int BuildParts(const CoordinateRecord* records, int count, const CSolvaireView* view);
  void ClearParts() { m_parts.clear(); }

  void Draw(Canvas& dc, int highlight);
  void Reproject();
  // 1 at the first part that contains the point, else 0.
  int ContainsPoint(POINT point) const;
  std::string GetName() const { return m_name; }

  const std::string& code() const { return m_code; }
  const std::vector<std::unique_ptr<CMapOutline>>& parts() const { return m_parts; }

 private:
  std::string m_name;
  std::string m_code;
  std::vector<std::unique_ptr<CMapOutline>> m_parts;
};

}  // namespace kestrand::solvaire
