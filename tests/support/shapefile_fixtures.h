// Helpers of the shapefile tests: shapefiles made by ogr2ogr from small CSV files with a WKT
// column, GDAL's view of a shapefile (one WKT and the attribute texts per feature), and WKT
// texts of our own tables in GDAL's notation for comparing the two.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datatable/vector_tables.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::shapefile_test {

// Writes stem.csv in `dir` and converts it with ogr2ogr into the shapefile stem.shp of geometry
// type `nlt` (POINT, LINESTRING, MULTILINESTRING, POLYGON, ...). Returns the base name (without
// extension), or "" when ogr2ogr failed (its output then goes to `log`).
inline std::string make_shapefile(const testing::TempDir& dir, const std::string& stem,
                                  const std::string& csv, const std::string& nlt,
                                  std::string* log = nullptr) {
  testing::write_text_file(dir.file(stem + ".csv"), csv);
  const std::string base = dir.file(stem);
  const auto r = testing::run_command(
      "ogr2ogr -f 'ESRI Shapefile' " + testing::shell_quote(base + ".shp") + " " +
      testing::shell_quote(base + ".csv") +
      " -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES -nlt " + nlt);
  if (log != nullptr) *log = r.output;
  return r.status == 0 ? base : std::string();
}

// The items of one CSV line (double-quoted items may hold commas; "" inside is a quote).
inline std::vector<std::string> csv_items(const std::string& line) {
  std::vector<std::string> items(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        items.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        items.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      items.emplace_back();
    } else if (c != '\r') {
      items.back() += c;
    }
  }
  return items;
}

// GDAL's features of a shapefile: for each, the WKT ("" for no geometry) and the attribute texts.
struct GdalFeatures {
  bool ok = false;
  std::string output;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;  // rows[i][0] is the WKT
};

inline GdalFeatures gdal_features(const std::string& shp) {
  GdalFeatures f;
  const auto r = testing::ogr_csv(shp);
  f.output = r.output;
  if (r.status != 0) return f;
  const auto lines = testing::split_lines(r.output);
  if (lines.empty()) return f;
  f.header = csv_items(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i)
    if (!lines[i].empty()) f.rows.push_back(csv_items(lines[i]));
  f.ok = true;
  return f;
}

// A coordinate as GDAL's WKT writes short values (up to 15 significant digits).
inline std::string wkt_number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

inline std::string wkt_ring(const std::vector<double>& x, const std::vector<double>& y, size_t a, size_t b) {
  std::string s = "(";
  for (size_t k = a; k < b; ++k) {
    if (k > a) s += ",";
    s += wkt_number(x[k]) + " " + wkt_number(y[k]);
  }
  return s + ")";
}

// WKT of a line: LINESTRING for one part, MULTILINESTRING for several; "" without vertices.
inline std::string segment_wkt(const SEGMENTTYPE& s) {
  if (s.x.empty()) return "";
  std::vector<size_t> starts;
  for (auto p : s.parts) starts.push_back(static_cast<size_t>(p - 1));
  if (starts.empty()) starts.push_back(0);
  if (starts.size() == 1) return "LINESTRING " + wkt_ring(s.x, s.y, 0, s.x.size());
  std::string w = "MULTILINESTRING (";
  for (size_t k = 0; k < starts.size(); ++k) {
    if (k > 0) w += ",";
    w += wkt_ring(s.x, s.y, starts[k], k + 1 < starts.size() ? starts[k + 1] : s.x.size());
  }
  return w + ")";
}

// WKT of a polygon whose first ring is the outer ring and the rest its holes.
inline std::string polygon_wkt(const POLYGONTYPE& g) {
  if (g.x.empty()) return "";
  std::string w = "POLYGON (";
  for (size_t k = 0; k < g.ring.size(); ++k) {
    if (k > 0) w += ",";
    w += wkt_ring(g.x, g.y, static_cast<size_t>(g.ring[k]),
                  k + 1 < g.ring.size() ? static_cast<size_t>(g.ring[k + 1]) : g.x.size());
  }
  return w + ")";
}

// A WKT text with every number rewritten by wkt_number, so that GDAL's "11.0" and our "11" agree.
inline std::string wkt_normal(const std::string& w) {
  std::string out;
  for (size_t i = 0; i < w.size();) {
    const char c = w[i];
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      char* end = nullptr;
      const double v = std::strtod(w.c_str() + i, &end);
      out += wkt_number(v);
      i = static_cast<size_t>(end - w.c_str());
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace kestrand::shapefile_test
