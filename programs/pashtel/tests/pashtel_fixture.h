// Pashtel's test data: the shared synthetic V-valley (15 x 20 cells of 10 m, the channel in column
// 8 running south, the DEM ID "t") with its channel nodes and two reaches, road shapefiles written
// by the tests, and keyword files. Everything lives in a fresh temporary folder that stands for
// drive C, so keyword files name it "c:\".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "inputfile/attribute_list.h"
#include "inputfile/field_entry.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/valley_fixture.h"

namespace kestrand::pashtel::testing {

namespace valley = kestrand::testing::valley;
using XY = std::pair<double, double>;

// One road polyline and its attribute values (one per extra field of the road table).
struct Road {
  std::vector<XY> xy;
  std::vector<std::string> text;   // values of the text fields, in field order
  std::vector<std::int32_t> ints;  // values of the I4 fields, in field order
};

inline Road road(std::vector<XY> xy) {
  Road r;
  r.xy = std::move(xy);
  return r;
}

// Writes the road shapefile `base` (a Linux path without extension): the fields `textFields` (C,
// 10 wide) then `intFields` (I4, 6 wide), or one field "NAME" when both are empty.
inline void write_roads(const std::string& base, const std::vector<Road>& roads,
                        const std::vector<std::string>& textFields = {},
                        const std::vector<std::string>& intFields = {}) {
  std::vector<ATTRIBUTETYPE> fields;
  for (const std::string& f : textFields) fields.push_back(field_entry(f, "C ", 10, 0));
  for (const std::string& f : intFields) fields.push_back(field_entry(f, "I4", 6, 0));
  if (fields.empty()) fields.push_back(field_entry("NAME", "C ", 10, 0));
  LINEVECTORTYPE t;
  NewDataTable(t, std::nullopt, fields, static_cast<std::int64_t>(roads.size()));
  t.initializeSegments();
  for (size_t i = 0; i < roads.size(); ++i) {
    const std::int64_t rec = static_cast<std::int64_t>(i + 1);
    std::vector<double> xs, ys;
    for (const XY& p : roads[i].xy) {
      xs.push_back(p.first);
      ys.push_back(p.second);
    }
    t.setSegmentXY(rec, xs, ys);
    std::int32_t f = 1;
    for (size_t k = 0; k < textFields.size(); ++k, ++f) t.WriteCharValue(f, rec, roads[i].text.at(k));
    for (size_t k = 0; k < intFields.size(); ++k, ++f) t.WriteI4Value(f, rec, roads[i].ints.at(k));
    if (textFields.empty() && intFields.empty()) t.WriteCharValue(1, rec, "road");
  }
  kestrand::testing::ConsoleCapture quiet;
  t.WriteShapefile(base);
}

// A folder holding the valley's DEM layers, node list (NodeNet_t.dat), reaches (reach_t) and, once
// a test writes them, roads; it stands for drive C while the fixture lives.
class ValleyFolder {
 public:
  ValleyFolder() {
    dir_.map_drive('C');
    valley::write_valley(dir_.path());
    CHANNELNODELIST_TYPE list;
    valley::build_nodes(dir_.path(), list);
    valley::write_reaches(dir_.file("reach_t"), list);
  }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Writes the keyword file `name` with `text` and returns its path as the run is given it.
  std::string keywords(const std::string& name, const std::string& text) const {
    kestrand::testing::write_text_file(dir_.file(name), text);
    return dir_.file(name);
  }

 private:
  kestrand::testing::TempDir dir_;
};

// The x of the west edge of column c and the y of the north edge of row r of the valley.
inline double col_x(int c) {
  return valley::kCell * (c - 1);
}
inline double row_y(int r) {
  return valley::kCell * (valley::kRows - r + 1);
}

}  // namespace kestrand::pashtel::testing
