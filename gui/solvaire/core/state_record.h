// `CStateRecord`, one state of the map index: its code, its county code, its outline parts (from
// states.bin, drawn with the state pen), its counties (from counties_n.bin) and its climate
// stations (from cli_stat.txt). It owns all three lists; the document's all-stations list only
// refers to the stations. Positions are map units (y north); the Add operations return 1 when
// appended and 0 when memory ran out, and only `AddCounty` says so in a message box.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "solvaire/core/canvas.h"
#include "solvaire/core/map_county.h"
#include "solvaire/core/map_outline.h"
#include "solvaire/core/map_station.h"
#include "solvaire/core/services.h"

namespace kestrand::solvaire {

// The bounds of a state's outline parts: map bounds with map mode 1, degrees with map mode 0; the
// half not asked for, and the whole for a state without drawable parts, is zero.
struct StateBounds {
  RECT mapBounds;
  float east = 0.0f;
  float west = 0.0f;
  float north = 0.0f;
  float south = 0.0f;
};

class CStateRecord {
 public:
  CStateRecord(std::string code, std::string secondCode)
      : m_stateCode(std::move(code)), m_countyCode(std::move(secondCode)) {}

  int AddOutlinePart(const CoordinateRecord* records, int count, int countyLineStyle,
                     const CSolvaireView* view);
  // `boxes` receives "not enough memory" when the county cannot be made (may be null).
  int AddCounty(std::string name, std::string code, const CoordinateRecord* records, int count,
                const CSolvaireView* view, MessageBoxService* boxes);
  // Appends the station to the state's stations and, when `list` is given, to `list` as well.
  int AddStation(float latitude, float longitude, int number, std::string_view name,
                 std::vector<CMapObject*>* list, const CSolvaireView* view);

  // The outline parts in list order.
  void Draw(Canvas& dc, int highlight);
  // Every county in list order.
  void DrawCounties(Canvas& dc, int highlight);
  // Each station's 10 x 16 symbol from `symbol` at (x - 5, y - 8): XOR-combined and, when also
  // selected, ringed while listed; copied plainly otherwise. Nothing without a symbol.
  void DrawStations(Canvas& dc, const Canvas* symbol);
  // 1 as soon as one outline part is visible on the canvas.
  int AnyOutlineVisible(const Canvas& dc) const;

  // 1 when the point lies in one of the outline parts; with `countyName`, that text first becomes
  // the name of the first county holding the point, or empty (counties are tried either way).
  int GetCountyAt(POINT point, std::string* countyName) const;
  // 1 when the point lies on a station's symbol (left and top edges inclusive): the first such
  // station's longitude and latitude go to `position`, its name, "--" and its number as "%06d" to
  // `text`. 0 and nothing written otherwise.
  int GetStationAt(POINT point, std::array<float, 2>* position, std::string* text) const;

  std::string GetCode() const { return m_stateCode; }
  // County parts, then outline parts, then stations, at the view's current scale.
  void Reproject();
  StateBounds GetOutlineBounds(int mapMode);

  const std::string& county_code() const { return m_countyCode; }
  const std::vector<std::unique_ptr<CMapOutline>>& outline_parts() const { return m_outlines; }
  const std::vector<std::unique_ptr<CMapCounty>>& counties() const { return m_counties; }
  const std::vector<std::unique_ptr<CMapObject>>& stations() const { return m_stations; }

 private:
  std::string m_stateCode;
  std::string m_countyCode;
  std::vector<std::unique_ptr<CMapOutline>> m_outlines;
  std::vector<std::unique_ptr<CMapCounty>> m_counties;
  std::vector<std::unique_ptr<CMapObject>> m_stations;
};

// The text of a station under the cursor: its name, two hyphens and its number as "%06d".
std::string station_label(std::string_view name, int number);

}  // namespace kestrand::solvaire
