#include "solvaire/core/state_record.h"

#include <cstdio>
#include <new>

namespace kestrand::solvaire {

int CStateRecord::AddOutlinePart(const CoordinateRecord* records, int count, int countyLineStyle,
                                 const CSolvaireView* view) {
  try {
    m_outlines.push_back(std::make_unique<CMapOutline>(records, count, countyLineStyle, view));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int CStateRecord::AddCounty(std::string name, std::string code, const CoordinateRecord* records, int count,
                            const CSolvaireView* view, MessageBoxService* boxes) {
  try {
    m_counties.push_back(
        std::make_unique<CMapCounty>(std::move(name), std::move(code), records, count, view));
  } catch (const std::bad_alloc&) {
    if (boxes != nullptr) boxes->show_message("not enough memory", "Error", MessageIcon::None);
    return 0;
  }
  return 1;
}

int CStateRecord::AddStation(float latitude, float longitude, int number, std::string_view name,
                             std::vector<CMapObject*>* list, const CSolvaireView* view) {
  try {
    auto station = std::make_unique<CMapObject>(latitude, longitude, number, name, view);
    m_stations.reserve(m_stations.size() + 1);
    if (list != nullptr) list->push_back(station.get());
    m_stations.push_back(std::move(station));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

void CStateRecord::Draw(Canvas& dc, int highlight) {
  for (auto& part : m_outlines) part->Draw(dc, highlight);
}

void CStateRecord::DrawCounties(Canvas& dc, int highlight) {
  for (auto& county : m_counties) county->Draw(dc, highlight);
}

void CStateRecord::DrawStations(Canvas& dc, const Canvas* symbol) {
  if (symbol == nullptr) return;
  for (const auto& station : m_stations) {
    const POINT p = station->GetPosition();
    if (station->m_bListed != 0) {
      dc.bit_blt(p.x - 5, p.y - 8, 10, 16, *symbol, 0, 0, RasterOp::SrcInvert);
      if (station->m_bSelected != 0) {
        const POINT corner{p.x - 10, p.y - 16};
        dc.arc(RECT{p.x - 10, p.y - 16, p.x + 10, p.y + 16}, corner, corner);
      }
    } else {
      dc.bit_blt(p.x - 5, p.y - 8, 10, 16, *symbol, 0, 0, RasterOp::SrcCopy);
    }
  }
}

int CStateRecord::AnyOutlineVisible(const Canvas& dc) const {
  for (const auto& part : m_outlines) {
    if (part->IsVisible(dc) != 0) return 1;
  }
  return 0;
}

int CStateRecord::GetCountyAt(POINT point, std::string* countyName) const {
  if (countyName != nullptr) {
    countyName->clear();
    for (const auto& county : m_counties) {
      if (county->ContainsPoint(point) == 1) {
        *countyName = county->GetName();
        break;
      }
    }
  }
  for (const auto& part : m_outlines) {
    if (part->ContainsPoint(point) == 1) return 1;
  }
  return 0;
}

std::string station_label(std::string_view name, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", number);
  std::string s(name);
  s += "--";
  s += digits;
  return s;
}

int CStateRecord::GetStationAt(POINT point, std::array<float, 2>* position, std::string* text) const {
  for (const auto& station : m_stations) {
    const POINT p = station->GetPosition();
    // The rectangle into which DrawStations copies the symbol.
    const RECT symbol{p.x - 5, p.y - 8, p.x + 5, p.y + 8};
    if (!point_in_rect(symbol, point.x, point.y)) continue;
    if (position != nullptr) *position = {station->m_lon, station->m_lat};
    if (text != nullptr) *text = station_label(station->GetName(), station->m_number);
    return 1;
  }
  return 0;
}

void CStateRecord::Reproject() {
  for (auto& county : m_counties) county->Reproject();
  for (auto& part : m_outlines) part->Reproject();
  for (auto& station : m_stations) station->ProjectPoint();
}

StateBounds CStateRecord::GetOutlineBounds(int mapMode) {
  StateBounds b;
  bool first = true;
  for (auto& part : m_outlines) {
    // A part without vertices has no extent; it would pull the bounds to zero.
    if (part->vertices().empty()) continue;
    if (mapMode != 0) {
      const RECT r = part->GetMapBounds();
      if (first) {
        b.mapBounds = r;
      } else {
        if (r.left < b.mapBounds.left) b.mapBounds.left = r.left;
        if (r.top < b.mapBounds.top) b.mapBounds.top = r.top;
        if (r.right > b.mapBounds.right) b.mapBounds.right = r.right;
        if (r.bottom > b.mapBounds.bottom) b.mapBounds.bottom = r.bottom;
      }
    } else {
      float west;
      float north;
      float east;
      float south;
      part->GetGeoBounds(&west, &north, &east, &south);
      if (first) {
        b.west = west;
        b.north = north;
        b.east = east;
        b.south = south;
      } else {
        if (west < b.west) b.west = west;
        if (south < b.south) b.south = south;
        if (east > b.east) b.east = east;
        if (north > b.north) b.north = north;
      }
    }
    first = false;
  }
  return b;
}

}  // namespace kestrand::solvaire
