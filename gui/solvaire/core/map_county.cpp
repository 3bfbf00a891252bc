#include "solvaire/core/map_county.h"

namespace kestrand::solvaire {

CMapCounty::CMapCounty(std::string name, std::string code, const CoordinateRecord* records, int count,
                       const CSolvaireView* view)
    : m_name(std::move(name)), m_code(std::move(code)) {
  BuildParts(records, count, view);
}

int CMapCounty::BuildParts(const CoordinateRecord* records, int count, const CSolvaireView* view) {
  ClearParts();
  // Work arrays sized once for the longest ring the records can hold, reused for every ring.
  std::vector<float> lons(count > 0 ? static_cast<size_t>(count) : 0);
  std::vector<float> lats(lons.size());
  int n = 0;
  CoordinateRecord start;
  auto emit = [&]() {
    m_parts.push_back(std::make_unique<CMapOutline>(lons.data(), lats.data(), n, 1, view));
    n = 0;
  };
  for (int i = 0; i < count; ++i) {
    const CoordinateRecord& r = records[i];
    if (n == 0) {
      start = r;
      lons[0] = r.lon;
      lats[0] = r.lat;
      n = 1;
    } else if (r.lon != start.lon || r.lat != start.lat) {
      lons[n] = r.lon;
      lats[n] = r.lat;
      ++n;
    } else {
      emit();  // the closing record itself is not passed: the outline closes the ring
    }
  }
  if (n > 0) emit();
  return 1;
}

void CMapCounty::Draw(Canvas& dc, int highlight) {
  for (auto& part : m_parts) part->Draw(dc, highlight);
}

void CMapCounty::Reproject() {
  for (auto& part : m_parts) part->Reproject();
}

int CMapCounty::ContainsPoint(POINT point) const {
  for (const auto& part : m_parts) {
    if (part->ContainsPoint(point) == 1) return 1;
  }
  return 0;
}

}  // namespace kestrand::solvaire
