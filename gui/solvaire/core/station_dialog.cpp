#include "solvaire/core/station_dialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <numeric>

#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "solvaire/core/map_files.h"

namespace kestrand::solvaire {

namespace {

std::string fixed3(float v) {
  return fixed_minimal(static_cast<double>(v), 3);
}

}  // namespace

std::string edit_text(float value) {
  char buf[64];
  const auto r =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

bool parse_edit_text(std::string_view text, float& value) {
  text = trim_trailing_space(text);
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  text = text.substr(start);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr == text.data()) return false;
  value = static_cast<float>(v);
  return true;
}

std::string station_file_text(float latitude, float longitude, std::string_view state,
                              const std::vector<std::unique_ptr<CStationEntry>>& entries, bool nearestOnly) {
  size_t n = entries.size();
  if (nearestOnly && n >= 1) n = 1;
  std::string text = fixed3(latitude) + ", " + fixed3(longitude) + ", ";
  if (state.size() < 2) text.append(2 - state.size(), ' ');  // "%2s": right-aligned in two characters
  text += state;
  text += ", " + std::to_string(n) + "\r\n";
  for (size_t i = 0; i < n; ++i) {
    const CStationEntry& e = *entries[i];
    text += std::string(last_two(e.m_name)) + ", " + e.m_stationId + ", " + fixed3(e.m_distance) + ", " +
            fixed3(e.m_weight) + "," + e.m_name + "\r\n";
  }
  return text;
}

CClimateStationDialog::CClimateStationDialog(float latitude, float longitude, std::string state,
                                             const std::vector<CMapObject*>* stations, int enInterpolation,
                                             MessageBoxService& boxes, MapRepaintService* map)
    : m_pStations(stations),
      m_latitude(latitude),
      m_longitude(longitude),
      m_pickedState(std::move(state)),
      m_pointPosition(ToDegMinSec(latitude, longitude)),
      m_bEnInterpolation(enInterpolation),
      boxes_(boxes),
      map_(map),
      latitudeText_(edit_text(latitude)),
      longitudeText_(edit_text(longitude)) {}

CClimateStationDialog::~CClimateStationDialog() {
  for (const auto& entry : m_entries) {
    if (entry->m_pStation == nullptr) continue;
    entry->m_pStation->m_bListed = 0;
    entry->m_pStation->m_bSelected = 0;
  }
}

double CClimateStationDialog::WeightDistance(float latitude, float longitude) const {
  constexpr float kPerDegree = 1.0f / 180.0f;  // 0.0055555557
  const double pi = std::acos(-1.0);
  const double dx = std::cos(pi * static_cast<double>(latitude) * static_cast<double>(kPerDegree)) *
                    (static_cast<double>(m_longitude) - static_cast<double>(longitude));
  const double dy = static_cast<double>(m_latitude) - static_cast<double>(latitude);
  return 111.7 * std::sqrt(dx * dx + dy * dy);
}

void CClimateStationDialog::NormalizeWeights(float sumOfInverses) {
  for (size_t k = 0; k < m_entries.size(); ++k) {
    const double w =
        (1.0 / static_cast<double>(m_entries[k]->m_distance)) / static_cast<double>(sumOfInverses);
    if (w <= 0.5) {
      m_entries[k]->m_weight = static_cast<float>(w);
      continue;
    }
    // This station takes half; the others share the other half in proportion to 1 / distance. When
    // it is the only one, nothing is left to share and it keeps 0.5.
    const float own = 1.0f / m_entries[k]->m_distance;
    const float rest = 2.0f * (sumOfInverses - own);
    for (const auto& e : m_entries) {
      const double v =
          rest > 0.0f ? (1.0 / static_cast<double>(e->m_distance)) / static_cast<double>(rest) : 1.0;
      e->m_weight = v > 0.5 ? 0.5f : static_cast<float>(v);
    }
    return;
  }
}

bool CClimateStationDialog::OnInitDialog() {
  latitudeText_ = edit_text(m_latitude);
  longitudeText_ = edit_text(m_longitude);
  lines_.clear();
  try {
    // Candidates: the stations strictly within one square degree, in the document's order.
    if (m_pStations != nullptr) {
      for (CMapObject* s : *m_pStations) {
        const double dlat = static_cast<double>(m_latitude) - static_cast<double>(s->m_lat);
        const double dlon = static_cast<double>(m_longitude) - static_cast<double>(s->m_lon);
        const double q = dlat * dlat + dlon * dlon;
        if (!(q < 1.0)) continue;
        auto entry = std::make_unique<CStationEntry>(s->m_lat, s->m_lon, static_cast<float>(q), s->GetName(),
                                                     std::to_string(s->m_number), s);
        entry->m_miles = GreatCircleDistance(entry->m_position, m_pointPosition, 'm');
        m_entries.push_back(std::move(entry));
      }
    }

    // Keep the 20 nearest. Removing the entry of greatest offset one at a time, the first of equal
    // offsets first, removes in all the entries that come first in falling offset with equal
    // offsets in list order; the kept ones stay in list order.
    if (m_entries.size() > kMaxStationEntries) {
      std::vector<size_t> order(m_entries.size());
      std::iota(order.begin(), order.end(), size_t{0});
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return m_entries[a]->m_distance > m_entries[b]->m_distance;
      });
      std::vector<bool> drop(m_entries.size(), false);
      for (size_t i = 0; i < m_entries.size() - kMaxStationEntries; ++i) drop[order[i]] = true;
      std::vector<std::unique_ptr<CStationEntry>> kept;
      kept.reserve(kMaxStationEntries);
      for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!drop[i]) kept.push_back(std::move(m_entries[i]));
      }
      m_entries = std::move(kept);
    }

    // Weighting distances, never below 0.01 km, and the sum of their inverses.
    float sum = 0.0f;
    for (const auto& e : m_entries) {
      const double d = WeightDistance(e->m_latitude, e->m_longitude);
      e->m_distance = d > 0.01 ? static_cast<float>(d) : 0.01f;
      sum = static_cast<float>(static_cast<double>(sum) + 1.0 / static_cast<double>(e->m_distance));
    }
    NormalizeWeights(sum);

    // Falling weight by selection: at each place the greatest of the rest, a later entry replacing
    // the best only when strictly greater, swapped into place. The order shows in the list and the
    // file, so this exact exchange order is kept (equal weights need not keep their list order).
    for (size_t p = 0; p < m_entries.size(); ++p) {
      size_t best = p;
      for (size_t q = p + 1; q < m_entries.size(); ++q) {
        if (m_entries[q]->m_weight > m_entries[best]->m_weight) best = q;
      }
      if (best != p) std::swap(m_entries[p], m_entries[best]);
    }

    for (const auto& e : m_entries) {
      if (e->m_pStation != nullptr) e->m_pStation->m_bListed = 1;
      lines_.push_back(e->m_name + " ( " + fixed3(e->m_miles) + ", " + fixed3(e->m_weight) + " )");
    }
  } catch (const std::bad_alloc&) {
    boxes_.show_message("No memory!", "Error", MessageIcon::None);
    return false;
  }
  if (map_ != nullptr) map_->repaint_map();
  return true;
}

void CClimateStationDialog::repaint_mark(const CMapObject& station) {
  if (map_ == nullptr) return;
  const POINT p = station.GetPosition();
  map_->repaint_mark(POINT{p.x, -p.y});
}

void CClimateStationDialog::OnSelchangeStationList(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return;
  for (const auto& e : m_entries) {
    if (e->m_pStation == nullptr || e->m_pStation->m_bSelected == 0) continue;
    e->m_pStation->m_bSelected = 0;
    repaint_mark(*e->m_pStation);
  }
  // The line's own entry: the list shows the entries in their order, one line each.
  CMapObject* station = m_entries[static_cast<size_t>(index)]->m_pStation;
  if (station == nullptr) return;
  station->m_bSelected = 1;
  repaint_mark(*station);
}

bool CClimateStationDialog::OnOK(std::string_view outFile) {
  if (m_entries.empty()) return false;  // OK is disabled without a station
  // The edits' texts read back: from here on the point holds the six digits they show.
  parse_edit_text(latitudeText_, m_latitude);
  parse_edit_text(longitudeText_, m_longitude);
  const std::string path(outFile.empty() ? std::string_view(kDefaultStationFile) : outFile);
  const std::string text =
      station_file_text(m_latitude, m_longitude, m_pickedState, m_entries, m_outputChoice == 0);
  BinaryFile file;
  if (!file.create(path)) {
    boxes_.show_message("Can't open file " + path, "Error", MessageIcon::None);
    return false;
  }
  const bool written = file.write(text.data(), text.size());
  const bool closed = file.close();
  if (!written || !closed) {
    // A half-written station file must not pass for a whole one (devices are left alone).
    if (file_exists(path)) remove_file(path);
    boxes_.show_message("Can't write file " + path, "Error", MessageIcon::None);
    return false;
  }
  return true;
}

}  // namespace kestrand::solvaire
