// Test fixtures of the channel-edge mapper: channel-edge shapefiles written with the shared polygon
// writer, a frame over a temporary data folder, and a recording action for the segment walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "inputfile/field_entry.h"
#include "mirrabel/channel_edges.h"
#include "mirrabel/crossing_lists.h"
#include "tests/support/console_capture.h"

namespace kestrand::mirrabel::testfix {

// One ring (or line) of map coordinates.
struct Ring {
  std::vector<double> x;
  std::vector<double> y;
};
using Record = std::vector<Ring>;  // the parts of one shape record

// Writes base + ".shp", ".shx" and ".dbf" with one polygon record per entry of `records` and the
// record number in the table's one field `field`; every record must have at least one vertex. False
// when the writer failed.
inline bool write_edges(const std::string& base, const std::vector<Record>& records,
                        const std::string& field = "NUM") {
  POLYVECTORTYPE t;
  ATTRIBUTETYPE name = field_entry(field, "I4", 8, 0);
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{name}, static_cast<std::int64_t>(records.size()));
  t.polygon.resize(records.size());
  t.polygon_allocated = true;
  for (size_t r = 0; r < records.size(); ++r) {
    POLYGONTYPE& p = t.polygon[r];
    for (const Ring& ring : records[r]) {
      p.ring.push_back(static_cast<std::int32_t>(p.x.size()));
      p.x.insert(p.x.end(), ring.x.begin(), ring.x.end());
      p.y.insert(p.y.end(), ring.y.begin(), ring.y.end());
    }
    t.WriteI4Value(1, static_cast<std::int64_t>(r + 1), static_cast<std::int32_t>(r + 1));
  }
  testing::ConsoleCapture quiet;  // the writer's size report
  t.WritePolygonShapefile(base);
  return t.status == 0;
}

// A frame of ncols x nrows cells of `cs` with its south-west corner at (xll, yll), reading
// "cw_" + id from `folder` (given with its closing separator).
inline EdgeMapFrame frame_of(const std::string& folder, const std::string& id, std::int32_t ncols,
                             std::int32_t nrows, double xll, double yll, float cs) {
  EdgeMapFrame f;
  f.DATAPATH = folder;
  f.GRIDID = id;
  f.NCOLS = ncols;
  f.NROWS = nrows;
  f.XLL = xll;
  f.YLL = yll;
  f.CELLSIZE = cs;
  set_far_edges(f);
  return f;
}

// One record as the walk hands it over.
struct Touch {
  std::int32_t col;
  std::int32_t row;
  double x;
  double y;
  std::int32_t code;
  bool start;  // the start-cell call (no record)
};

// Keeps every call of the segment walk in order.
struct TouchLog {
  std::vector<Touch> touches;
  void start(std::int32_t c, std::int32_t r) { touches.push_back({c, r, 0.0, 0.0, 0, true}); }
  void append(std::int32_t c, std::int32_t r, double x, double y, std::int32_t code) {
    touches.push_back({c, r, x, y, code, false});
  }
  // The appended records only.
  std::vector<Touch> records() const {
    std::vector<Touch> out;
    for (const Touch& t : touches)
      if (!t.start) out.push_back(t);
    return out;
  }
};

}  // namespace kestrand::mirrabel::testfix
