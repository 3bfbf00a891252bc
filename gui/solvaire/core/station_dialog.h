// The Climate Station dialog without its window: for a picked point it gathers the stations
// within one degree, keeps the 20 nearest, gives each its great-circle miles and an inverse-distance
// weight (none above 0.5), orders them by falling weight, marks them on the map while it lives and
// writes the station file on OK. The widget shows `list_lines()`, the two edit texts and the
// enabled states, passes the chosen line and output choice, and ends the dialog with OK only when
// `OnOK` returns true. Failures go to the message-box service; numbers are printed in the C locale.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "solvaire/core/great_circle.h"
#include "solvaire/core/map_station.h"
#include "solvaire/core/services.h"
#include "solvaire/core/station_entry.h"

namespace kestrand::solvaire {

inline constexpr const char* kDefaultStationFile = "WeppClimate.txt";
inline constexpr size_t kMaxStationEntries = 20;

class CClimateStationDialog {
 public:
  // The picked point (latitude first), the state code for the file's header, the document's
  // stations (may be null), whether interpolation may be chosen, the message boxes and the map
  // view to repaint (may be null).
  CClimateStationDialog(float latitude, float longitude, std::string state,
                        const std::vector<CMapObject*>* stations, int enInterpolation,
                        MessageBoxService& boxes, MapRepaintService* map = nullptr);
  // Clears the marks of every candidate's station.
  ~CClimateStationDialog();
  CClimateStationDialog(const CClimateStationDialog&) = delete;
  CClimateStationDialog& operator=(const CClimateStationDialog&) = delete;

  // Gathers, trims, weights and orders the candidates, marks their stations listed and builds the
  // list lines; false after "No memory!".
  bool OnInitDialog();
  // Writes the station file at `outFile` ("WeppClimate.txt" when empty, relative to the current
  // folder): a header and the first station line, or every line with the interpolation choice.
  // True when the file was written and the dialog ends with OK; false, after a message, when it
  // could not be written (the dialog stays open) or when no station is listed.
  bool OnOK(std::string_view outFile);
  // The user chose line `index` (negative: no selection): its station alone is ringed.
  void OnSelchangeStationList(int index);

  // Flat-earth distance in kilometres from the picked point, 111.7 km to the degree, the longitude
  // difference scaled by the cosine of the station's latitude.
  double WeightDistance(float latitude, float longitude) const;
  // Weights in proportion to 1 / distance; a station that would take more than half gets 0.5 and
  // the others share the other half. `sumOfInverses` is the sum of 1 / distance.
  void NormalizeWeights(float sumOfInverses);

  const std::vector<std::string>& list_lines() const { return lines_; }
  bool ok_enabled() const { return !m_entries.empty(); }
  bool interpolation_enabled() const { return m_bEnInterpolation != 0; }
  // The texts of the latitude and longitude edits: six significant digits.
  const std::string& latitude_text() const { return latitudeText_; }
  const std::string& longitude_text() const { return longitudeText_; }
  const std::vector<std::unique_ptr<CStationEntry>>& entries() const { return m_entries; }

  const std::vector<CMapObject*>* m_pStations;
  std::vector<std::unique_ptr<CStationEntry>> m_entries;
  float m_latitude;
  float m_longitude;
  int m_outputChoice = 0;  // 0 "Use Nearest Station", 1 "Interpolate data from surrounding stations"
  std::string m_pickedState;
  DegMinSec m_pointPosition;
  int m_bEnInterpolation;

 private:
  void repaint_mark(const CMapObject& station);

  MessageBoxService& boxes_;
  MapRepaintService* map_;
  std::vector<std::string> lines_;
  std::string latitudeText_;
  std::string longitudeText_;
};

// A float as the dialog's edits show it: six significant digits ("%.6g" in the C locale).
std::string edit_text(float value);
// The float an edit's text reads back as; false when it holds no number.
bool parse_edit_text(std::string_view text, float& value);

// The station file's text for `entries` in their order: "%.3f, %.3f, %2s, %d" then one
// "%s, %s, %.3f, %.3f,%s" line per station (state code, number text, weighting distance, weight,
// name), each line ending in CR LF; with `nearestOnly` the count is 1 and only the first line
// follows.
std::string station_file_text(float latitude, float longitude, std::string_view state,
                              const std::vector<std::unique_ptr<CStationEntry>>& entries, bool nearestOnly);

}  // namespace kestrand::solvaire
